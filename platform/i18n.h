// i18n.h - the host's message translation hook.
#ifndef JN_I18N_H
#define JN_I18N_H

struct i18n {
    static const char* getMsg(const char* msg, const char* domain);
};

#endif
