// css_pack_fuzz.cpp - libFuzzer target for the CSS handler driven by an
// engine: the input is a style sheet, style.css of a small site (see
// PackFuzz.h), discovered and packaged as the root of a new package.
//
// Neither pass may crash or leak. The packaged copy of the sheet must scan to
// as many references as the sheet, each of the same role and flags, and every
// byte outside the references (url(...) insides and @import strings) must be
// the sheet's own, in order. The target traps on the first violation.
#include "PackFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    packfuzz::packAndCheck(data, size, "style.css", BxRefFormat::CSS);
    return 0;
}
