/// @file
/// i18n.h - the host's message translation hook.
#ifndef JN_I18N_H
#define JN_I18N_H

/// The host's message translation hook, through which BxPacker::TwoStringMsg
/// passes its format.
struct i18n {
    /// msg translated in domain; this build translates nothing and answers msg.
    static const char* getMsg(const char* msg, const char* domain);
};

#endif
