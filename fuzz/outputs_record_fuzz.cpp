// outputs_record_fuzz.cpp - libFuzzer target for reading the record of a
// package's outputs, which a later run trusts only as far as it checks it:
// any bytes after the record's header are read or refused with a reason,
// never crash, and every reference of an entry whose scan is handed on lies
// within its source's size.
#include "Reuse.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

void require(bool holds)
{
    if (!holds)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/outputs_record_fuzz." + std::to_string(getpid());
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    fputs(bxweb::kRecordHeader, file);
    fwrite(data, 1, size, file);
    fclose(file);

    bxweb::Reuse reuse;
    std::string why;
    const bool read = reuse.open(path, "/nonexistent/stage", "/nonexistent/scratch", false, why);
    require(read || !why.empty());
    for (const auto& [source, entry] : reuse.savedEntries()) {
        if (!reuse.scanFits(entry))
            continue;  // never handed to a document's rewriting
        size_t previousEnd = 0;
        for (const BxFoundRef& ref : reuse.refsOf(entry)) {
            require(ref.begin >= previousEnd && ref.begin <= ref.end
                    && ref.end <= static_cast<size_t>(entry.source.size));
            previousEnd = ref.end;
        }
        require(entry.texts.empty() || entry.texts.size() == reuse.refsOf(entry).size());
    }
    unlink(path.c_str());
    return 0;
}
