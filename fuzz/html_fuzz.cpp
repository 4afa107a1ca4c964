// html_fuzz.cpp - libFuzzer target for the HTML, SVG and XHTML reference
// scanners and the rewriter.
//
// The input is scanned as an HTML document, as an SVG file and as an XHTML
// one. Each scan must give references in order, inside the document and on
// their lines. Rewritten with a new text for each reference (some refused,
// some needing percent, entity and CSS escapes or quotes), the copy must be
// the document with only those references changed. With plain new texts, the
// copy must scan back to exactly the new texts. The target traps on the
// first violation.
#include "BxRefScan.h"
#include "BxRefScanCheck.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

void require(const std::string& problem)
{
    if (!problem.empty()) {
        fprintf(stderr, "%s\n", problem.c_str());
        __builtin_trap();
    }
}

bool awkward(size_t i, std::string& url)
{
    if (i % 3 == 2)
        return false;
    url = i % 3 ? "it's a \"b\"&<c>=(" + std::to_string(i) + ").png" : "\xC3\xA9" + std::to_string(i) + "?x=1&y#f";
    return true;
}

void check(std::string_view document, std::vector<BxFoundRef> (*scan)(std::string_view))
{
    const std::vector<BxFoundRef> refs = scan(document);
    require(checkScan(document, refs));

    std::vector<bool> replaced(refs.size());
    const std::vector<BxRefEdit> edits = BxRefScan::planEdits(document, refs, [&](size_t i, std::string& url) {
        replaced[i] = awkward(i, url);
        return replaced[i];
    });
    require(checkRewrite(document, refs, replaced, edits, BxRefScan::applyEdits(document, edits)));

    const std::string plain = BxRefScan::rewrite(document, refs, [](size_t i, std::string& url) {
        url = "R" + std::to_string(i);
        return true;
    });
    const std::vector<BxFoundRef> again = scan(plain);
    if (again.size() != refs.size())
        require("the rewritten document has " + std::to_string(again.size()) + " references, not "
                + std::to_string(refs.size()));
    for (size_t i = 0; i < again.size(); ++i) {
        if (again[i].url != "R" + std::to_string(i) || again[i].flags != refs[i].flags
            || again[i].role != refs[i].role)
            require("reference " + std::to_string(i) + " reads back as " + again[i].url);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view document(reinterpret_cast<const char*>(data), size);
    check(document, BxRefScan::scanHtml);
    check(document, BxRefScan::scanSvg);
    check(document, BxRefScan::scanXhtml);
    return 0;
}
