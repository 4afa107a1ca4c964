// BxMsgsP.h - the private half of BxMsgs: catalog access, the built-in texts
// and the check that a catalog text is safe to format with the caller's arguments.
// Not API: used by BxMsgs.cpp only and never installed.
#ifndef BX_MSGS_P_H
#define BX_MSGS_P_H

#include <BxMsgs.h>

#include <nl_types.h>

struct BxMsgsP {
    // Opens the catalog on the first call only; (nl_catd)-1 when that failed.
    static nl_catd getCatalog();

    // Arguments text consumes: one per '%' that does not start "%%".
    static int countArgs(const char* text);

    // A key's built-in text and name; null outside the table.
    static const char* getDefault(BxMsgs::msgKey key);
    static const char* getKey(BxMsgs::msgKey key);

    // True when text reads only arguments that reference reads, each as the
    // same kind (string, integer, floating), so that the arguments passed for
    // reference can be formatted with text. A null text or reference reads none.
    static bool conversionsAgree(const char* text, const char* reference);
};

#endif
