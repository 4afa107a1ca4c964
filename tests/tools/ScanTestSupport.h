// ScanTestSupport.h - short printed forms of scan results, so that tables of
// documents and the references found in them read at a glance.
#ifndef BX_TEST_SCAN_TEST_SUPPORT_H
#define BX_TEST_SCAN_TEST_SUPPORT_H

#include "BxRefScan.h"

#include <BxRef.h>

#include <string>
#include <string_view>
#include <vector>

// Each reference as "written", or "written => url" when the URL differs
// from the bytes it is written as.
inline std::vector<std::string> describe(std::string_view document, const std::vector<BxFoundRef>& refs)
{
    std::vector<std::string> out;
    for (const BxFoundRef& ref : refs) {
        std::string text(document.substr(ref.begin, ref.end - ref.begin));
        if (ref.url != text)
            text += " => " + ref.url;
        out.push_back(text);
    }
    return out;
}

// Each reference as "url flags role": flags I, D, R for INLINES,
// DEPENDS_UPON, REFERENCES; role "link" or "base" when it is one.
inline std::vector<std::string> describeUse(const std::vector<BxFoundRef>& refs)
{
    std::vector<std::string> out;
    for (const BxFoundRef& ref : refs) {
        std::string text = ref.url;
        if (ref.flags)
            text += " ";
        if (ref.flags & BxRef::INLINES)
            text += "I";
        if (ref.flags & BxRef::DEPENDS_UPON)
            text += "D";
        if (ref.flags & BxRef::REFERENCES)
            text += "R";
        if (ref.role == BxRefRole::HYPERLINK)
            text += " link";
        if (ref.role == BxRefRole::BASE)
            text += " base";
        out.push_back(text);
    }
    return out;
}

// Every reference replaced by the same URL text.
inline std::string rewriteAll(std::string_view document, const std::vector<BxFoundRef>& refs,
                              const std::string& url)
{
    return BxRefScan::rewrite(document, refs, [&](size_t, std::string& out) {
        out = url;
        return true;
    });
}

// The i-th reference replaced by "N<i>" (0, 1, ...).
inline std::string rewriteNumbered(std::string_view document, const std::vector<BxFoundRef>& refs)
{
    return BxRefScan::rewrite(document, refs, [](size_t i, std::string& out) {
        out = "N" + std::to_string(i);
        return true;
    });
}

typedef std::vector<std::string> Texts;

#endif
