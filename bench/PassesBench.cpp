// PassesBench.cpp - the output-naming and packaging passes on document sets
// of 1,000, 10,000 and 100,000 parts, half of them sharing one base name, and
// generated parts made and found again 10,000 and 100,000 times.
//
// Every part is a real 1 KB file; the package handler copies its bytes, so
// the packaging figure is set against `cp -r` of the same files in the same
// run. Passes that scale linearly give time(100,000)/time(10,000) near 10.
#include <BxEngine.h>
#include <BxError.h>
#include <BxErrorList.h>
#include <BxLocalPart.h>
#include <BxPacker.h>
#include <BxPart.h>
#include <BxRef.h>
#include <QuorlUrl.h>

#include <fcntl.h>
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

const int kFilesPerDir = 1000;
const int kRefsPerPart = 4;
const size_t kFileSize = 1024;

typedef std::chrono::steady_clock Clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Corpus {
    std::unordered_map<std::string, std::vector<std::string>> refs;
};

class TablePacker : public BxPacker {
public:
    TablePacker(Corpus* corpus, BxEngine* engine, const BxEngine* constEngine, BxErrorList& errors)
        : BxPacker(engine, constEngine, errors, nullptr, nullptr, 0), corpus_(corpus)
    {
    }

    JnBool discoverFile(const char* fromPath, const char*) override
    {
        for (const std::string& ref : corpus_->refs[fromPath])
            addRef(ref.c_str(), BxRef::REFERENCES);
        return true;
    }

    // Copies the bytes, as a copying handler does.
    JnBool packageFile(const char* fromPath, const char* toPath) override
    {
        const int in = open(fromPath, O_RDONLY);
        const int out = open(toPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        char buffer[64 * 1024];
        ssize_t n = 0;
        while (in >= 0 && out >= 0 && (n = read(in, buffer, sizeof buffer)) > 0) {
            if (write(out, buffer, static_cast<size_t>(n)) != n)
                break;
        }
        if (in >= 0)
            close(in);
        if (out >= 0)
            close(out);
        return n == 0;
    }

private:
    Corpus* corpus_;
};

JnBool discoverTable(BxEngine* engine, BxErrorList& errors, void* data, BxProgressCB, void*, int)
{
    TablePacker packer(static_cast<Corpus*>(data), engine, engine, errors);
    return packer.doDiscover();
}

JnBool packageCopy(const BxEngine* engine, BxErrorList& errors, void* data, BxProgressCB, void*, int)
{
    TablePacker packer(static_cast<Corpus*>(data), nullptr, engine, errors);
    return packer.doPackage();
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
    return mkdtemp(buffer.data()) ? std::string(buffer.data()) : std::string();
}

// Every other part is named "same.png", each in a folder of its own.
std::string partDir(const std::string& root, int i)
{
    const std::string dir = root + "/src/d" + std::to_string(i / kFilesPerDir);
    return i % 2 ? dir + "/s" + std::to_string(i) : dir;
}

std::string partPath(const std::string& root, int i)
{
    return partDir(root, i) + (i % 2 ? "/same.png" : "/f" + std::to_string(i) + ".png");
}

bool buildCorpus(const std::string& root, int parts, Corpus& corpus)
{
    mkdir((root + "/src").c_str(), 0755);
    for (int i = 0; i < parts; ++i) {
        if (i % kFilesPerDir == 0)
            mkdir(partDir(root, i & ~1).c_str(), 0755);
        if (i % 2)
            mkdir(partDir(root, i).c_str(), 0755);
    }
    const std::string bytes(kFileSize, 'x');
    for (int i = 0; i < parts; ++i) {
        FILE* file = fopen(partPath(root, i).c_str(), "w");
        if (!file)
            return false;
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
        // The next part (so that every part is reached) and a few others.
        std::vector<std::string>& refs = corpus.refs[partPath(root, i)];
        refs.push_back("file:" + partPath(root, (i + 1) % parts));
        for (int r = 1; r < kRefsPerPart; ++r)
            refs.push_back("file:" + partPath(root, (i * 7 + r * 131) % parts));
    }
    return true;
}

struct Figures {
    double naming = -1;
    double packaging = -1;
    double copy = -1;
    double makeGen = -1;
    double findGen = -1;
};

Figures run(int parts)
{
    Figures figures;
    const std::string root = makeTempDir();
    Corpus corpus;
    if (root.empty() || !buildCorpus(root, parts, corpus))
        return figures;

    BxEngine* engine = BxEngine::create(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
    BxErrorList errors;
    const std::string pkg = root + "/pkg";
    BxEngine::createPkgDir(pkg.c_str(), errors);
    engine->setPkgDir(pkg.c_str(), BxEngine::DISCARD_SCRATCH, errors);
    engine->prep(errors);
    engine->registerHandlers("*", discoverTable, &corpus, packageCopy, &corpus);
    std::unique_ptr<QuorlUrl> first(BxLocalPart::makeFileUrl(partPath(root, 0).c_str()));
    engine->addRoot(engine->getPart(first.get()));
    engine->discover(errors, nullptr, nullptr, 0);

    Clock::time_point start = Clock::now();
    engine->setOutputLocations(errors);
    figures.naming = secondsSince(start);

    start = Clock::now();
    engine->package(errors, nullptr, nullptr, 0);
    figures.packaging = secondsSince(start);

    start = Clock::now();
    const std::string copy = "cp -r '" + root + "/src' '" + root + "/copy'";
    if (system(copy.c_str()) == 0)
        figures.copy = secondsSince(start);

    // Generated parts: one per part from a template naming it, then each
    // found again by equal templates.
    Vector<BxPart> reached;
    engine->collectAllParts(reached);
    for (int pass = 0; pass < 2; ++pass) {
        start = Clock::now();
        for (int i = 0; i < reached.getLength(); ++i) {
            BxRef** refs = new BxRef*[2]{new BxRef(nullptr, reached[i], BxRef::GEN_FROM, "gen"),
                                         nullptr};
            engine->getGenPart(refs, "gen.out");
        }
        (pass == 0 ? figures.makeGen : figures.findGen) = secondsSince(start);
    }

    if (errors.anyFatal() || reached.getLength() != parts) {
        fprintf(stderr, "%d parts: %d reached, %d diagnostics, the first:\n%s\n", parts,
                reached.getLength(), errors.getLength(),
                errors.getLength() ? errors.getIth(0)->toString().getString() : "");
        figures = Figures();
    }
    delete engine;
    nftw(root.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    return figures;
}

void printRatio(const char* what, double small, double large)
{
    printf("%-28s time(100000) / time(10000) = %5.2f (linear: 10)\n", what, large / small);
}

}  // namespace

int main()
{
    const int sizes[] = {1000, 10000, 100000};
    Figures figures[3];
    for (int s = 0; s < 3; ++s) {
        figures[s] = run(sizes[s]);
        if (figures[s].naming < 0) {
            fprintf(stderr, "the run with %d parts failed\n", sizes[s]);
            return 1;
        }
        const double us = 1e6 / sizes[s];
        printf("%7d parts: naming %6.2f us/part, packaging %6.2f us/part (cp -r %6.2f us/part, "
               "ratio %.2f), getGenPart %5.2f us/call made, %5.2f us/call found\n",
               sizes[s], figures[s].naming * us, figures[s].packaging * us, figures[s].copy * us,
               figures[s].packaging / figures[s].copy, figures[s].makeGen * us,
               figures[s].findGen * us);
    }
    printRatio("naming:", figures[1].naming, figures[2].naming);
    printRatio("packaging:", figures[1].packaging, figures[2].packaging);
    printRatio("getGenPart (made):", figures[1].makeGen, figures[2].makeGen);
    printRatio("getGenPart (found):", figures[1].findGen, figures[2].findGen);
    return 0;
}
