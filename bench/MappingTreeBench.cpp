// MappingTreeBench.cpp - memory and time of the mapping tree for from URLs of
// 40 KB and 1 MB (one node per two-character path segment).
//
// Heap use is counted by replacing the global allocation functions: for each
// step the figure is the peak of live heap bytes above what was live when the
// step began. A tree whose memory is linear in its text shows a peak for 1 MB
// about 25 times the one for 40 KB. The process's maximum resident size is
// printed at the end. Other sizes, in bytes, may be given as arguments.
#include <BxMappingTree.h>
#include <JnString.h>
#include <QuorlUrl.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

size_t liveBytes = 0;
size_t peakBytes = 0;

// Each block carries its size in front, so that deletion can count it.
const size_t kHeader = 16;

void* countedAlloc(size_t size)
{
    void* block = std::malloc(size + kHeader);
    if (!block)
        throw std::bad_alloc();
    *static_cast<size_t*>(block) = size;
    liveBytes += size;
    if (liveBytes > peakBytes)
        peakBytes = liveBytes;
    return static_cast<char*>(block) + kHeader;
}

void countedFree(void* pointer)
{
    if (!pointer)
        return;
    void* block = static_cast<char*>(pointer) - kHeader;
    liveBytes -= *static_cast<size_t*>(block);
    std::free(block);
}

}  // namespace

void* operator new(size_t size) { return countedAlloc(size); }
void* operator new[](size_t size) { return countedAlloc(size); }
void operator delete(void* pointer) noexcept { countedFree(pointer); }
void operator delete[](void* pointer) noexcept { countedFree(pointer); }
void operator delete(void* pointer, size_t) noexcept { countedFree(pointer); }
void operator delete[](void* pointer, size_t) noexcept { countedFree(pointer); }

namespace {

struct Step {
    std::chrono::steady_clock::time_point start;
    size_t liveAtStart;

    Step() : start(std::chrono::steady_clock::now()), liveAtStart(liveBytes) { peakBytes = liveBytes; }

    void report(const char* name) const
    {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double megabytes = static_cast<double>(peakBytes - liveAtStart) / (1024.0 * 1024.0);
        std::printf("    %-8s %10.3f ms  peak %9.2f MB above start\n", name, seconds * 1e3, megabytes);
    }
};

long maxResidentKilobytes()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Builds, applies, removes, prunes and destroys a tree whose one mapping has
// a from URL of about the given size. False when an answer is wrong.
bool measure(size_t bytes)
{
    std::string fromText = "file:/";
    while (fromText.size() < bytes)
        fromText += "a/";
    const std::string urlText = fromText + "x.gif";
    const QuorlUrl from(fromText.c_str());
    const QuorlUrl to("pkg/");
    const QuorlUrl url(urlText.c_str());
    // "file:" and the segments "/", "a/", "a/", ...
    std::printf("from URL of %zu bytes (%zu segments):\n", fromText.size(), (fromText.size() - 4) / 2);

    BxMappingTree* tree;
    {
        Step step;
        tree = new BxMappingTree;
        tree->addMapping(&from, &to);
        step.report("add");
    }
    bool right = true;
    {
        Step step;
        JnString mappingFrom;
        JnString mappingTo;
        QuorlUrl* mapped = tree->applyMappingsTo(&url, &mappingFrom, &mappingTo);
        step.report("apply");
        right = mapped && std::strcmp(mapped->text, "pkg/x.gif") == 0 && mappingFrom == fromText.c_str();
        delete mapped;
    }
    {
        Step step;
        right = tree->removeMapping(&from) && right;
        step.report("remove");
    }
    {
        Step step;
        right = !tree->pruneUnusedSubTrees() && right;
        step.report("prune");
    }
    tree->addMapping(&from, &to);
    {
        Step step;
        delete tree;
        step.report("destroy");
    }
    if (!right)
        std::fprintf(stderr, "wrong answer for a from URL of %zu bytes\n", fromText.size());
    return right;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<size_t> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::strtoul(argv[i], nullptr, 10));
    if (sizes.empty())
        sizes = {40 * 1024, 1024 * 1024};
    bool right = true;
    for (size_t bytes : sizes)
        right = measure(bytes) && right;
    std::printf("maximum resident size %.1f MB\n", maxResidentKilobytes() / 1024.0);
    return right ? 0 : 1;
}
