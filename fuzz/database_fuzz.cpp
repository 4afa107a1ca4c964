// database_fuzz.cpp - reads arbitrary bytes as a packaging database into a
// fresh engine, then checks what it restored: the roots are all it holds, a
// new id is free, and its own database writes and reads back into a second
// engine without a diagnostic and with the same roots, mappings, trusted
// prefixes and settings.
//
// An input that starts with '#' is the whole file, header line included (the
// seeds are real databases); any other input is the body under a good header.
#include <BxEngine.h>
#include <BxErrorList.h>
#include <BxLocalRealPart.h>
#include <BxPart.h>
#include <BxRemotePart.h>
#include <JnDebug.h>
#include <QuorlUrl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

static const char kHeader[] = "#BxEngine v1.0\n";

// One directory per process, so that parallel jobs and test runs do not meet.
struct ScratchDir {
    std::string path;
    std::string input;
    std::string output;

    ScratchDir()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/database_fuzz.XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data()))
            std::abort();
        path = buffer.data();
        input = path + "/in";
        output = path + "/out";
    }

    ~ScratchDir()
    {
        unlink(input.c_str());
        unlink(output.c_str());
        rmdir(path.c_str());
    }
};

static const ScratchDir& scratch()
{
    static const ScratchDir dir;  // removed at exit
    return dir;
}

static void ignoreWarning(const char*, int, const char*) {}

static bool writeInput(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp)
        return false;
    bool written = true;
    if (size == 0 || data[0] != '#')
        written = std::fputs(kHeader, fp) >= 0;
    written = written && std::fwrite(data, 1, size, fp) == size;
    return std::fclose(fp) == 0 && written;
}

static void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

static BxEngine* newEngine()
{
    return BxEngine::create(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr);
}

static std::string mappingText(const BxEngine& engine, int i)
{
    const QuorlUrl* from = nullptr;
    const QuorlUrl* to = nullptr;
    engine.getIthMapping(i, &from, &to);
    return std::string(from->text) + "\n" + to->text;
}

// The kind-specific values of a restored part, as text.
static std::string kindValues(BxPart* part)
{
    if (part->getTypeId().isDerivedFrom(BxRemotePart::getClassTypeId())) {
        auto* remote = static_cast<BxRemotePart*>(part);
        return std::to_string(remote->getTestFetchState()) + " "
               + std::to_string(remote->getTestFetchTime());
    }
    if (part->getTypeId().isDerivedFrom(BxLocalRealPart::getClassTypeId())) {
        auto* local = static_cast<BxLocalRealPart*>(part);
        return std::string(local->getAuthorFile().getString()) + " "
               + std::to_string(local->getAuthorTime());
    }
    return "";
}

static void checkSameConfiguration(BxEngine& first, BxEngine& second)
{
    check(first.getNumRoots() == second.getNumRoots());
    for (int i = 0; i < first.getNumRoots(); ++i) {
        BxPart* a = first.getIthRoot(i);
        BxPart* b = second.getIthRoot(i);
        check(a->getId() == b->getId());
        check(a->getTypeId() == b->getTypeId());
        check(std::strcmp(a->getUrl()->text, b->getUrl()->text) == 0);
        check(kindValues(a) == kindValues(b));
    }
    check(first.getNumMappings() == second.getNumMappings());
    for (int i = 0; i < first.getNumMappings(); ++i)
        check(mappingText(first, i) == mappingText(second, i));
    check(first.getNumTrustMes() == second.getNumTrustMes());
    for (int i = 0; i < first.getNumTrustMes(); ++i)
        check(std::strcmp(first.getIthTrustMe(i), second.getIthTrustMe(i)) == 0);
    check(first.getDefaultMappingType() == second.getDefaultMappingType());
    check(first.getAutoDupHandling() == second.getAutoDupHandling());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ScratchDir& dir = scratch();
    JnDebug::setWarnHandler(ignoreWarning);  // author files are sought on the real disk
    if (!writeInput(dir.input, data, size))
        return 0;

    std::unique_ptr<BxEngine> first(newEngine());
    BxErrorList errors;
    const JnBool read = first->readFrom(dir.input.c_str(), errors);
    check(first->getState() == (read ? BxEngine::PREPPED : BxEngine::CANCELLED));
    check(read == (errors.getLength() == 0));  // every diagnostic fails the read

    // Only roots are restored, and with no references: the walk lists them alone.
    Vector<BxPart> reachable;
    first->collectAllParts(reachable);
    check(reachable.getLength() == first->getNumRoots());
    BxPartID maxId = BxPart::NoPart;
    for (int i = 0; i < first->getNumRoots(); ++i) {
        check(first->getIthRoot(i)->getNumReferences() == 0);
        if (first->getIthRoot(i)->getId() > maxId)
            maxId = first->getIthRoot(i)->getId();
    }

    BxErrorList writeErrors;
    check(first->writeTo(dir.output.c_str(), writeErrors));
    std::unique_ptr<BxEngine> second(newEngine());
    BxErrorList secondErrors;
    check(second->readFrom(dir.output.c_str(), secondErrors));
    check(secondErrors.getLength() == 0);
    checkSameConfiguration(*first, *second);

    // Both hand out the same next id, and it is free unless no id lies above the largest.
    const BxPartID id = first->getPartId();
    check(second->getPartId() == id);
    check(id != BxPart::NoPart);
    check(maxId == UINT32_MAX || !first->find(id));
    return 0;
}
