// xhtml_pack_fuzz.cpp - libFuzzer target for the XHTML handler driven by an
// engine: the input is an XHTML page, index.xhtml of a small site (see
// PackFuzz.h), discovered and packaged as the root of a new package.
//
// The checks are those of html_pack_fuzz.cpp, with the document read as XML.
#include "PackFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    packfuzz::packAndCheck(data, size, "index.xhtml", BxRefFormat::XHTML);
    return 0;
}
