// BxMsgsP.h - the private half of BxMsgs: catalog access, the built-in texts
// and the checks that a site-supplied text is safe to use as a printf format.
// Not API: used by the library's own sources and its tests, never installed.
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
    // same kind (string, integer, floating) and with the same field width and
    // precision, so that the arguments passed for reference can be formatted
    // with text and come out no wider. A null text or reference reads none.
    static bool conversionsAgree(const char* text, const char* reference);

    // True when format holds nothing but "%%" and plain string conversions
    // ("%s", or "%n$s" with n from 1), reading the arguments 1..k without a
    // gap for some k <= maxStrings, either all positional or all sequential:
    // then it is safe to format with maxStrings const char* arguments. False
    // for a null format.
    static bool isPlainStringFormat(const char* format, int maxStrings);

    // The format getMsg uses for key when the catalog answered catalogText
    // (catgets' answer: the catalog's text, else the built-in one, else null)
    // and numArgs arguments were passed: catalogText, the built-in text, the
    // key's name, or null when there is none (getMsg then shows the bad-key text).
    static const char* chooseFormat(BxMsgs::msgKey key, const char* catalogText, int numArgs);

    // getMsg with catalogText standing for the catalog's answer, so that tests
    // can try any catalog text without a catalog file.
    static const char* getMsgFrom(const char* catalogText, BxMsgs::msgKey key, int maxLength,
                                  int numArgs, ...);
};

#endif
