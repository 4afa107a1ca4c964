// HtmlScanDifference.h - the tokenizer's HTML scan held against the
// gumbo-based one: every reference with its bytes, URL, use, syntax,
// container, quotes, value and line. Answers "" when they agree, or the
// first difference.
#ifndef BX_HTML_SCAN_DIFFERENCE_H
#define BX_HTML_SCAN_DIFFERENCE_H

#include "BxRefScan.h"
#include "GumboHtmlScan.h"
#include "ScanInternal.h"

#include <string>
#include <string_view>
#include <vector>

inline std::string describeRef(std::string_view document, const BxFoundRef& ref)
{
    std::string out = "[" + std::to_string(ref.begin) + "," + std::to_string(ref.end) + ") \"";
    if (ref.begin <= ref.end && ref.end <= document.size())
        out.append(document.substr(ref.begin, ref.end - ref.begin));
    out += "\" url \"" + ref.url + "\" flags " + std::to_string(ref.flags) + " role "
           + std::to_string(static_cast<int>(ref.role)) + " syntax " + std::to_string(static_cast<int>(ref.syntax))
           + " container " + std::to_string(static_cast<int>(ref.container)) + " quotes "
           + std::to_string(ref.stringQuote) + "/" + std::to_string(ref.attributeQuote) + " value ["
           + std::to_string(ref.valueBegin) + "," + std::to_string(ref.valueEnd) + ") line "
           + std::to_string(ref.line);
    return out;
}

inline bool sameRef(const BxFoundRef& a, const BxFoundRef& b)
{
    return a.begin == b.begin && a.end == b.end && a.url == b.url && a.flags == b.flags && a.role == b.role
           && a.syntax == b.syntax && a.stringQuote == b.stringQuote && a.container == b.container
           && a.attributeQuote == b.attributeQuote && a.valueBegin == b.valueBegin && a.valueEnd == b.valueEnd
           && a.line == b.line;
}

// The first difference between two lists of references, or "".
inline std::string refsDifference(std::string_view document, const std::vector<BxFoundRef>& ours,
                                  const std::vector<BxFoundRef>& gumbo)
{
    const size_t common = std::min(ours.size(), gumbo.size());
    for (size_t i = 0; i < common; ++i) {
        if (!sameRef(ours[i], gumbo[i]))
            return "reference " + std::to_string(i) + ": scan " + describeRef(document, ours[i]) + ", gumbo "
                   + describeRef(document, gumbo[i]);
    }
    if (ours.size() > common)
        return "only the scan finds " + describeRef(document, ours[common]);
    if (gumbo.size() > common)
        return "only gumbo finds " + describeRef(document, gumbo[common]);
    return "";
}

// The references written wholly before offset end: one that runs across it
// holds the place where the parsers part.
inline std::vector<BxFoundRef> refsBefore(std::vector<BxFoundRef> refs, size_t end)
{
    size_t kept = 0;
    while (kept < refs.size() && refs[kept].end <= end)
        ++kept;
    refs.resize(kept);
    return refs;
}

// The difference up to the first place where gumbo departs from the
// current standard (see bxscan::HtmlDeparture).
inline std::string htmlScanDifference(std::string_view document)
{
    bxscan::HtmlDepartures departures;
    const std::vector<BxFoundRef> ours = bxscan::scanHtml(document, &departures);
    return refsDifference(document, refsBefore(ours, departures.first),
                          refsBefore(gumboScanHtml(document), departures.first));
}

#endif
