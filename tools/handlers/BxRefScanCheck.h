// BxRefScanCheck.h - checks of what a scan and a rewrite promise, for fuzz
// targets and tests: references in order, inside the document and on their
// lines; a rewritten copy that is the document with the edits applied and
// with every other byte unchanged. Each check answers "" or what is wrong.
#ifndef BX_REF_SCAN_CHECK_H
#define BX_REF_SCAN_CHECK_H

#include "BxRefScan.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

inline std::string checkScan(std::string_view document, const std::vector<BxFoundRef>& refs)
{
    size_t previousEnd = 0;
    size_t lineAt = 0;
    int line = 1;
    for (size_t i = 0; i < refs.size(); ++i) {
        const BxFoundRef& ref = refs[i];
        const std::string at = "reference " + std::to_string(i) + ": ";
        if (ref.begin > ref.end || ref.end > document.size())
            return at + "outside the document";
        if (ref.begin < previousEnd)
            return at + "overlaps or precedes the one before";
        if (ref.url.empty())
            return at + "empty URL";
        const bool unquoted = ref.attributeQuote == 0
                              && (ref.container == BxRefContainer::HTML_ATTRIBUTE
                                  || ref.container == BxRefContainer::XML_ATTRIBUTE);
        if (unquoted && (ref.valueBegin > ref.begin || ref.end > ref.valueEnd || ref.valueEnd > document.size()))
            return at + "not inside its attribute value";
        line += static_cast<int>(std::count(document.begin() + lineAt, document.begin() + ref.begin, '\n'));
        lineAt = ref.begin;
        if (ref.line != line)
            return at + "on line " + std::to_string(ref.line) + ", not " + std::to_string(line);
        previousEnd = ref.end;
    }
    return "";
}

// replaced[i] tells whether reference i was given a new text.
inline std::string checkRewrite(std::string_view document, const std::vector<BxFoundRef>& refs,
                                const std::vector<bool>& replaced, const std::vector<BxRefEdit>& edits,
                                std::string_view copy)
{
    size_t in = 0;   // document bytes before this are accounted for
    size_t out = 0;  // and so are copy bytes before this
    size_t next = 0; // the first reference not yet covered by an edit
    for (size_t e = 0; e < edits.size(); ++e) {
        const BxRefEdit& edit = edits[e];
        const std::string at = "edit " + std::to_string(e) + ": ";
        if (edit.begin < in || edit.begin > edit.end || edit.end > document.size())
            return at + "out of order or outside the document";
        // The unchanged bytes before the edit.
        const size_t gap = edit.begin - in;
        if (copy.substr(out, gap) != document.substr(in, gap))
            return at + "bytes before it changed";
        out += gap;
        if (copy.substr(out, edit.text.size()) != edit.text)
            return at + "its text is not in the copy";
        out += edit.text.size();
        in = edit.end;

        // The references it covers: one exactly, or some of one unquoted value.
        while (next < refs.size() && refs[next].end <= edit.begin) {
            if (replaced[next])
                return "reference " + std::to_string(next) + " was replaced but no edit covers it";
            ++next;
        }
        size_t covered = 0;
        bool anyReplaced = false;
        while (next < refs.size() && refs[next].begin >= edit.begin && refs[next].end <= edit.end) {
            anyReplaced = anyReplaced || replaced[next];
            ++covered;
            ++next;
        }
        if (!anyReplaced)
            return at + "covers no replaced reference";
        const BxFoundRef& first = refs[next - covered];
        const bool exact = covered == 1 && first.begin == edit.begin && first.end == edit.end;
        const bool wholeValue = first.attributeQuote == 0 && first.valueBegin == edit.begin
                                && first.valueEnd == edit.end;
        if (!exact && !wholeValue)
            return at + "covers more than its references";
        if (next < refs.size() && refs[next].begin < edit.end)
            return at + "cuts through a reference";
    }
    for (; next < refs.size(); ++next) {
        if (replaced[next])
            return "reference " + std::to_string(next) + " was replaced but no edit covers it";
    }
    if (copy.substr(out) != document.substr(in))
        return "bytes after the last edit changed";
    return "";
}

#endif
