// css_fuzz.cpp - libFuzzer target for the CSS reference scanner and rewriter.
//
// The input is a style sheet. Its scan must give references in order, inside
// the sheet and on their lines. Rewritten with a new text for each reference
// (some refused, some needing escapes), the copy must be the sheet with only
// those references changed. With plain new texts, the copy must scan back to
// exactly the new texts. The target traps on the first violation.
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

// Every third reference keeps its text; the others get texts that need
// percent, CSS and quote escapes.
bool awkward(size_t i, std::string& url)
{
    if (i % 3 == 2)
        return false;
    url = i % 3 ? "a b(" + std::to_string(i) + ")'\"\\.png?q=1&r#f" : "\xC3\xA9/" + std::to_string(i);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view sheet(reinterpret_cast<const char*>(data), size);
    const std::vector<BxFoundRef> refs = BxRefScan::scanCss(sheet);
    require(checkScan(sheet, refs));

    std::vector<bool> replaced(refs.size());
    const std::vector<BxRefEdit> edits = BxRefScan::planEdits(sheet, refs, [&](size_t i, std::string& url) {
        replaced[i] = awkward(i, url);
        return replaced[i];
    });
    require(checkRewrite(sheet, refs, replaced, edits, BxRefScan::applyEdits(sheet, edits)));

    const std::string plain = BxRefScan::rewrite(sheet, refs, [](size_t i, std::string& url) {
        url = "R" + std::to_string(i);
        return true;
    });
    const std::vector<BxFoundRef> again = BxRefScan::scanCss(plain);
    if (again.size() != refs.size())
        require("the rewritten sheet has " + std::to_string(again.size()) + " references, not "
                + std::to_string(refs.size()));
    for (size_t i = 0; i < again.size(); ++i) {
        if (again[i].url != "R" + std::to_string(i) || again[i].flags != refs[i].flags)
            require("reference " + std::to_string(i) + " reads back as " + again[i].url);
    }
    return 0;
}
