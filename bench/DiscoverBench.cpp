// DiscoverBench.cpp - discovery time on synthetic document sets of 1,000,
// 10,000 and 100,000 parts with ten references each.
//
// The documents are empty files in a temporary directory (removed at the
// end); the handler reports each document's references from memory, so the
// figures measure the engine: registry lookups, queuing and the final check.
// Discovery that scales linearly gives a ratio time(100,000)/time(10,000)
// near 10.
#include <BxEngine.h>
#include <BxErrorList.h>
#include <BxPacker.h>
#include <BxPart.h>
#include <QuorlUrl.h>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

const int kRefsPerPart = 10;
const int kFilesPerDir = 1000;

typedef std::unordered_map<std::string, std::vector<std::string>> RefTable;

struct Corpus {
    RefTable refs;
    int handled = 0;
};

class TablePacker : public BxPacker {
public:
    TablePacker(Corpus& corpus, BxEngine* engine, BxErrorList& errors)
        : BxPacker(engine, engine, errors, nullptr, nullptr, 0), corpus_(corpus)
    {
    }

    JnBool discoverFile(const char* fromPath, const char*) override
    {
        ++corpus_.handled;
        auto found = corpus_.refs.find(fromPath);
        if (found == corpus_.refs.end())
            return false;
        for (const std::string& ref : found->second)
            addRef(ref.c_str(), 8);
        return true;
    }
    JnBool packageFile(const char*, const char*) override { return false; }

private:
    Corpus& corpus_;
};

JnBool discoverFromTable(BxEngine* engine, BxErrorList& errors, void* data, BxProgressCB, void*,
                         int)
{
    TablePacker packer(*static_cast<Corpus*>(data), engine, errors);
    return packer.doDiscover();
}

JnBool packageNothing(const BxEngine*, BxErrorList&, void*, BxProgressCB, void*, int)
{
    return false;
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    remove(path);
    return 0;
}

std::string makeTempDir()
{
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/bxbench.XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        return std::string();
    char* real = realpath(buffer.data(), nullptr);
    std::string path = real ? real : buffer.data();
    free(real);
    return path;
}

std::string documentPath(const std::string& root, int i)
{
    return root + "/d" + std::to_string(i / kFilesPerDir) + "/f" + std::to_string(i) + ".html";
}

// Makes the files and the reference table: each part refers to the next one
// (so every part is reachable from part 0) and to nine others at random, some
// through relative references, some with a fragment.
bool buildCorpus(const std::string& root, int parts, Corpus& corpus)
{
    for (int d = 0; d * kFilesPerDir < parts; ++d) {
        if (mkdir((root + "/d" + std::to_string(d)).c_str(), 0755) != 0)
            return false;
    }
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> anyPart(0, parts - 1);
    for (int i = 0; i < parts; ++i) {
        const std::string path = documentPath(root, i);
        FILE* file = fopen(path.c_str(), "w");
        if (!file)
            return false;
        fclose(file);

        std::vector<std::string>& refs = corpus.refs[path];
        refs.push_back("file:" + documentPath(root, (i + 1) % parts));
        for (int r = 1; r < kRefsPerPart; ++r) {
            const int target = anyPart(random);
            if (r % 3 == 0)
                refs.push_back("../d" + std::to_string(target / kFilesPerDir) + "/f"
                               + std::to_string(target) + ".html#part" + std::to_string(r));
            else
                refs.push_back("file:" + documentPath(root, target));
        }
    }
    return true;
}

// Seconds spent in discover, or a negative value when the run went wrong.
double timeDiscovery(int parts)
{
    const std::string root = makeTempDir();
    if (root.empty())
        return -1;
    Corpus corpus;
    double seconds = -1;
    if (buildCorpus(root, parts, corpus)) {
        BxEngine* engine = BxEngine::create(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
        engine->quiteSetPkgDir((root + "/pkg").c_str());
        engine->registerHandlers("*", discoverFromTable, &corpus, packageNothing, nullptr);
        QuorlUrl first(("file:" + documentPath(root, 0)).c_str());
        engine->addRoot(engine->getPart(&first));
        BxErrorList errors;

        auto start = std::chrono::steady_clock::now();
        engine->discover(errors, nullptr, nullptr, 0);
        auto end = std::chrono::steady_clock::now();

        if (corpus.handled == parts && errors.getLength() == 0)
            seconds = std::chrono::duration<double>(end - start).count();
        else
            fprintf(stderr, "%d parts: handled %d, %d errors\n", parts, corpus.handled,
                    errors.getLength());
        delete engine;
    }
    nftw(root.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    return seconds;
}

}  // namespace

int main()
{
    const int sizes[] = {1000, 10000, 100000};
    double seconds[3] = {0, 0, 0};
    for (int s = 0; s < 3; ++s) {
        seconds[s] = timeDiscovery(sizes[s]);
        if (seconds[s] < 0) {
            fprintf(stderr, "discovery of %d parts failed\n", sizes[s]);
            return 1;
        }
        printf("%7d parts: %8.3f s total, %7.2f us per part\n", sizes[s], seconds[s],
               seconds[s] / sizes[s] * 1e6);
    }
    printf("time(100000) / time(10000) = %.2f (linear: 10)\n", seconds[2] / seconds[1]);
    return 0;
}
