// EngineRefsBench.cpp - the engine's work per reference, on document sets of
// 2,500 and 25,000 references, 250 to a document: in discovery (resolving the
// reference, its canonical form, the part lookup, the reference kept or
// dropped as a duplicate) and in packaging (resolving it again, the part
// lookup, the relative path and the remapped text).
//
// The handlers report and patch references from a table and read or write no
// file, so the time is the engine's alone. The documents lie in ten folders
// and refer to each other as relative paths ("p3.html", "../d4/p17.html#s6",
// "../img/i5.png?v=1"), to shared images and to a few remote pages, some
// several times over with other fragments. A fifth of each document's
// references are those of every document (the navigation of a real set, and
// its style sheets and images); the others are its own.
#include <BxEngine.h>
#include <BxError.h>
#include <BxErrorList.h>
#include <BxLocalPart.h>
#include <BxPacker.h>
#include <BxPart.h>
#include <BxRef.h>
#include <QuorlUrl.h>

#include <benchmark/benchmark.h>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

const int kRefsPerDocument = 250;
const int kFolders = 10;
const int kImages = 20;

typedef std::chrono::steady_clock Clock;

// What each document refers to, by its file path.
struct Table {
    std::unordered_map<std::string, std::vector<std::string>> refs;
    long patched = 0;
};

class TablePacker : public BxPacker {
public:
    TablePacker(Table* table, BxEngine* engine, const BxEngine* constEngine, BxErrorList& errors)
        : BxPacker(engine, constEngine, errors, nullptr, nullptr, 0), table_(table)
    {
    }

    JnBool discoverFile(const char* fromPath, const char*) override
    {
        auto found = table_->refs.find(fromPath);
        if (found != table_->refs.end()) {
            for (const std::string& ref : found->second)
                addRef(ref.c_str(), BxRef::REFERENCES);
        }
        return true;
    }

    JnBool packageFile(const char* fromPath, const char*) override
    {
        auto found = table_->refs.find(fromPath);
        if (found == table_->refs.end())
            return true;
        JnString out;
        for (const std::string& ref : found->second)
            table_->patched += patchRef(ref.c_str(), out);
        return true;
    }

private:
    Table* table_;
};

JnBool discoverTable(BxEngine* engine, BxErrorList& errors, void* data, BxProgressCB, void*, int)
{
    TablePacker packer(static_cast<Table*>(data), engine, engine, errors);
    return packer.doDiscover();
}

JnBool packageTable(const BxEngine* engine, BxErrorList& errors, void* data, BxProgressCB, void*, int)
{
    TablePacker packer(static_cast<Table*>(data), nullptr, engine, errors);
    return packer.doPackage();
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    remove(path);
    return 0;
}

// A document set on disk (empty files) and its table, removed at the end.
class DocumentSet {
public:
    explicit DocumentSet(int refs) : documents_(refs / kRefsPerDocument)
    {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/bxrefs.XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data()))
            return;
        root_ = buffer.data();
        mkdir((root_ + "/src").c_str(), 0755);
        mkdir((root_ + "/src/img").c_str(), 0755);
        for (int k = 0; k < kFolders; ++k)
            mkdir((root_ + "/src/d" + std::to_string(k)).c_str(), 0755);
        for (int j = 0; j < kImages; ++j)
            touch(root_ + "/src/img/i" + std::to_string(j) + ".png");
        for (int p = 0; p < documents_; ++p) {
            touch(document(p));
            std::vector<std::string>& refs = table.refs[document(p)];
            // The next document first, so that every one is reached.
            refs.push_back(relative(p, (p + 1) % documents_));
            for (int i = 1; i < kRefsPerDocument; ++i) {
                std::string ref;
                if (i % 10 == 0)
                    ref = "../img/i" + std::to_string(i / 10 % kImages) + ".png";
                else if (i % 50 == 7)
                    ref = "https://example.com/docs/page" + std::to_string(i % 5) + ".html";
                else if (i < kRefsPerDocument / 5)
                    ref = relative(p, i * 13 % documents_);
                else
                    ref = relative(p, (p * 31 + i * 7) % documents_);
                if (i % 3 == 0)
                    ref += "#s" + std::to_string(i);
                else if (i % 11 == 0)
                    ref += "?v=1";
                refs.push_back(ref);
            }
        }
    }
    ~DocumentSet()
    {
        if (!root_.empty())
            nftw(root_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }

    bool ok() const { return !root_.empty(); }
    int references() const { return documents_ * kRefsPerDocument; }
    std::string pkgDir() const { return root_ + "/pkg"; }

    // A new engine with the set's handlers, root and package directory.
    BxEngine* newEngine(BxErrorList& errors)
    {
        BxEngine* engine = BxEngine::create(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
        if (access(pkgDir().c_str(), F_OK) != 0)
            BxEngine::createPkgDir(pkgDir().c_str(), errors);
        engine->setPkgDir(pkgDir().c_str(), BxEngine::DISCARD_SCRATCH, errors);
        engine->prep(errors);
        engine->registerHandlers("*", discoverTable, &table, packageTable, &table);
        std::unique_ptr<QuorlUrl> first(BxLocalPart::makeFileUrl(document(0).c_str()));
        engine->addRoot(engine->getPart(first.get()));
        return engine;
    }

    Table table;

private:
    static void touch(const std::string& path)
    {
        if (FILE* file = fopen(path.c_str(), "w"))
            fclose(file);
    }
    int folder(int p) const { return p % kFolders; }
    std::string name(int p) const { return "p" + std::to_string(p) + ".html"; }
    std::string document(int p) const
    {
        return root_ + "/src/d" + std::to_string(folder(p)) + "/" + name(p);
    }
    std::string relative(int from, int to) const
    {
        return folder(from) == folder(to) ? name(to)
                                          : "../d" + std::to_string(folder(to)) + "/" + name(to);
    }

    int documents_;
    std::string root_;
};

void setPerReference(benchmark::State& state, const DocumentSet& set)
{
    state.counters["refs"] = set.references();
    state.counters["per_ref"] = benchmark::Counter(
        set.references(), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DiscoveryPerReference(benchmark::State& state)
{
    DocumentSet set(static_cast<int>(state.range(0)));
    if (!set.ok()) {
        state.SkipWithError("no temporary directory");
        return;
    }
    for (auto _ : state) {
        BxErrorList errors;
        std::unique_ptr<BxEngine> engine(set.newEngine(errors));
        const Clock::time_point start = Clock::now();
        engine->discover(errors, nullptr, nullptr, 0);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (errors.anyFatal()) {
            state.SkipWithError(errors.getIth(0)->toString().getString());
            return;
        }
    }
    setPerReference(state, set);
}

void BM_PackagingPerReference(benchmark::State& state)
{
    DocumentSet set(static_cast<int>(state.range(0)));
    if (!set.ok()) {
        state.SkipWithError("no temporary directory");
        return;
    }
    for (auto _ : state) {
        BxErrorList errors;
        std::unique_ptr<BxEngine> engine(set.newEngine(errors));
        engine->discover(errors, nullptr, nullptr, 0);
        engine->setOutputLocations(errors);
        set.table.patched = 0;
        const Clock::time_point start = Clock::now();
        engine->package(errors, nullptr, nullptr, 0);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (errors.anyFatal() || set.table.patched != set.references()) {
            state.SkipWithError(errors.getLength() ? errors.getIth(0)->toString().getString()
                                                   : "not every reference was patched");
            return;
        }
    }
    setPerReference(state, set);
}

BENCHMARK(BM_DiscoveryPerReference)->Arg(2500)->Arg(25000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackagingPerReference)->Arg(2500)->Arg(25000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
