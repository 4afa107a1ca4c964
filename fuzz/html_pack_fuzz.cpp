// html_pack_fuzz.cpp - libFuzzer target for the HTML handler driven by an
// engine: the input is an HTML page, index.html of a small site (see
// PackFuzz.h), discovered and packaged as the root of a new package.
//
// Neither pass may crash or leak. The packaged copy of the page must scan to
// as many references as the page, each of the same role and flags, and every
// byte outside the references must be the page's own, in order. The one
// change allowed outside a reference: an unquoted attribute value whose new
// text needs quotes gets quotes around the whole value (BxFoundRef::valueBegin
// and valueEnd), single ones when it holds a double quote; only a value
// holding both has its double quotes escaped. A <base href> becoming "./" and
// references made absolute are changes of reference texts. The target traps
// on the first violation.
#include "PackFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    packfuzz::packAndCheck(data, size, "index.html", BxRefFormat::HTML);
    return 0;
}
