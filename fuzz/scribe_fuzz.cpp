// scribe_fuzz.cpp - feeds arbitrary bytes to the attribute scribe's reader as
// the body of a file with a good header; whatever it accepts must survive a
// second write and read unchanged.
#include "JnAttributeDict.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

static const char kHeader[] = "#scribe fuzz";

// Per-process names, so that parallel fuzzing jobs and test runs do not meet.
static std::string scratchPath(const char* suffix)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = tmp && *tmp ? tmp : "/tmp";
    return dir + "/scribe_fuzz." + std::to_string(getpid()) + suffix;
}

static bool writeInput(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp)
        return false;
    bool written = std::fprintf(fp, "%s\n", kHeader) > 0
                   && std::fwrite(data, 1, size, fp) == size;
    return std::fclose(fp) == 0 && written;
}

static std::unique_ptr<JnAttributeDict> readDict(const std::string& path, const int* leftOut = nullptr)
{
    std::unique_ptr<JnInput> in(JnInput::create(path.c_str(), kHeader));
    if (!in)
        return nullptr;
    return std::unique_ptr<JnAttributeDict>(leftOut ? JnAttrScribe::read(in.get(), *leftOut)
                                                    : JnAttrScribe::read(in.get()));
}

static bool writeDict(const std::string& path, const JnAttributeDict& dict)
{
    std::unique_ptr<JnOutput> out(JnOutput::create(path.c_str(), kHeader));
    if (!out)
        return false;
    bool written = JnAttrScribe::write(&dict, out.get()) != 0;
    return out->close() && written;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string inputPath = scratchPath(".in");
    static const std::string outputPath = scratchPath(".out");
    if (!writeInput(inputPath, data, size))
        return 0;
    std::unique_ptr<JnAttributeDict> dict = readDict(inputPath);
    // Leaving a top-level attribute out refuses what the whole read refuses,
    // and takes that attribute alone away.
    const int leftOut = dict && dict->getCount() > 0 ? dict->getAttributeId(0) : 1;
    std::unique_ptr<JnAttributeDict> without = readDict(inputPath, &leftOut);
    unlink(inputPath.c_str());
    if (!dict != !without)
        __builtin_trap();
    if (!dict)
        return 0;
    int values = 0;
    const int present = dict->getNumValues(leftOut, values) ? 1 : 0;
    if (without->getCount() != dict->getCount() - present || without->getNumValues(leftOut, values))
        __builtin_trap();
    for (int a = 0; a < without->getCount(); ++a) {
        if (without->getAttributeId(a) != dict->getAttributeId(a + present))
            __builtin_trap();
    }

    // What was read came from a valid file, so it must write and read back equal.
    if (!writeDict(outputPath, *dict))
        __builtin_trap();
    std::unique_ptr<JnAttributeDict> again = readDict(outputPath);
    unlink(outputPath.c_str());
    if (!again || !(*again == *dict))
        __builtin_trap();
    return 0;
}
