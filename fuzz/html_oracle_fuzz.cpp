// html_oracle_fuzz.cpp - libFuzzer target holding the tokenizer's HTML scan
// against the scan of the tree gumbo builds: on every input both give the
// same references (bytes, URL, use, syntax, container, quotes, value, line),
// apart from the documented places where gumbo departs from the current HTML
// standard. The target traps on the first difference.
#include "HtmlScanDifference.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view document(reinterpret_cast<const char*>(data), size);
    const std::string difference = htmlScanDifference(document);
    if (!difference.empty()) {
        fprintf(stderr, "%s\n", difference.c_str());
        __builtin_trap();
    }
    return 0;
}
