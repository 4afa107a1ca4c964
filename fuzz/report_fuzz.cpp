// report_fuzz.cpp - libFuzzer target for reading bxpack's saved reports, as
// verify and inspect do: any bytes are read or refused with a reason, never
// crash, and never exhaust the stack however deep they nest.
//
// Whatever reads as JSON is written out again in the report's layout; that
// text must read back to the same value, and as the same report.
#include "Json.h"
#include "Report.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

void require(bool holds)
{
    if (!holds)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SavedReport report;
    std::string why;
    const bool read = parseReport(text, report, why);
    require(read || !why.empty());

    Json value;
    if (!parseJson(text, value, why)) {
        require(!read);
        return 0;
    }
    const std::string written = jsonText(value, {"/parts/*/mapping", "/parts/*/references/*"});
    Json again;
    require(parseJson(written, again, why) && again == value);
    SavedReport reportAgain;
    require(parseReport(written, reportAgain, why) == read && reportAgain.brokenRefs == report.brokenRefs);
    return 0;
}
