// discovery_fuzz.cpp - libFuzzer target for discovery on small random graphs
// of real files: references in every spelling of a file URL (absolute, with
// netlocs, relative, through links, with dot segments and escapes), loops,
// dangling links, missing files and generated parts.
//
// After each discovery, every local document reached must be one part per
// file, registered under its canonical URL, and exactly the reached documents
// that lie inside the package directory must be reported as such.
#include <BxEngine.h>
#include <BxError.h>
#include <BxErrorList.h>
#include <BxLocalPart.h>
#include <BxLocalRealPart.h>
#include <BxPacker.h>
#include <BxRef.h>
#include <QuorlUrl.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

void require(bool holds)
{
    if (!holds)
        __builtin_trap();
}

// The file set, made once per process: documents, a folder with a space and a
// "#" in its name, links to a folder and to a file, a dangling link, and a
// package directory holding a document.
struct Site {
    std::string root;
    std::vector<std::string> files;  // relative to root; "" for missing ones

    Site()
    {
        char pattern[] = "/tmp/bxdiscoveryfuzz.XXXXXX";
        char* made = mkdtemp(pattern);
        require(made != nullptr);
        char* real = realpath(made, nullptr);
        root = real;
        free(real);
        for (const char* dir : {"d", "d/sub", "d/x #y", "pkg", "pkg/stage"})
            mkdir((root + "/" + dir).c_str(), 0755);
        for (const char* file : {"d/a.html", "d/b.html", "d/sub/c.html", "d/x #y/e.html",
                                 "pkg/stage/in.html", "d/img.png"}) {
            FILE* f = fopen((root + "/" + file).c_str(), "w");
            if (f)
                fclose(f);
            files.push_back(file);
        }
        symlink((root + "/d/sub").c_str(), (root + "/d/linkdir").c_str());
        symlink((root + "/d/a.html").c_str(), (root + "/d/linkleaf.html").c_str());
        symlink((root + "/nowhere.html").c_str(), (root + "/d/dangling.html").c_str());
        symlink("../pkg", (root + "/d/pkglink").c_str());
        for (const char* file : {"d/linkdir/c.html", "d/linkleaf.html", "d/dangling.html",
                                 "d/missing.html", "d/pkglink/stage/in.html", "d/sub"})
            files.push_back(file);
    }

    ~Site()
    {
        // The fuzzer stops the process; what is in /tmp goes with the machine.
        std::string command = "rm -rf '" + root + "'";
        if (system(command.c_str()) != 0)
            fprintf(stderr, "could not remove %s\n", root.c_str());
    }
};

Site& site()
{
    static Site made;
    return made;
}

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool atEnd() const { return at_ >= size_; }
    unsigned next() { return at_ < size_ ? data_[at_++] : 0; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// A spelling of file (relative to the site's root), as a document at
// fromDir (an absolute directory) may write it.
std::string spell(const std::string& file, const std::string& fromDir, unsigned how)
{
    const std::string absolute = site().root + "/" + file;
    std::string escaped;
    for (char c : absolute) {
        if (c == ' ')
            escaped += "%20";
        else if (c == '#')
            escaped += "%23";
        else if (c == 'a' && how & 8)
            escaped += "%61";
        else
            escaped += c;
    }
    std::string text;
    switch (how % 8) {
    case 0: text = "file:" + escaped; break;
    case 1: text = "file://" + escaped; break;
    case 2: text = "file://localhost" + escaped; break;
    case 3: text = "file://LocalHost" + escaped; break;
    case 4: text = "file:" + site().root + "/d/./../" + escaped.substr(site().root.size() + 1); break;
    default: {
        // Relative to fromDir: climb to the root, then down.
        std::string up;
        for (size_t at = site().root.size(); at < fromDir.size(); ++at) {
            if (fromDir[at] == '/')
                up += "../";
        }
        text = up + escaped.substr(site().root.size() + 1);
        break;
    }
    }
    if (how & 16)
        text += "#frag";
    return text;
}

struct Script {
    std::map<std::string, std::vector<std::string>> refs;  // by document path
    std::set<std::string> generating;                       // documents that make a generated part
};

class ScriptPacker : public BxPacker {
public:
    ScriptPacker(Script& script, BxEngine* engine, BxErrorList& errors)
        : BxPacker(engine, engine, errors, nullptr, nullptr, 0), script_(script)
    {
    }

    JnBool discoverFile(const char* fromPath, const char*) override
    {
        for (const std::string& ref : script_.refs[fromPath])
            addRef(ref.c_str(), BxRef::REFERENCES);
        if (script_.generating.count(fromPath)) {
            BxRef** refs = new BxRef*[2]{new BxRef(nullptr, part, BxRef::GEN_FROM, "g"), nullptr};
            BxPart* gen = getEngine()->getGenPart(refs, "gen.html");
            if (gen)
                part->addReference(new BxRef(part, gen, BxRef::INLINES, nullptr));
        }
        return true;
    }
    JnBool packageFile(const char*, const char*) override { return false; }

private:
    Script& script_;
};

JnBool discoverScript(BxEngine* engine, BxErrorList& errors, void* data, BxProgressCB, void*, int)
{
    ScriptPacker packer(*static_cast<Script*>(data), engine, errors);
    return packer.doDiscover();
}

JnBool packageNothing(const BxEngine*, BxErrorList&, void*, BxProgressCB, void*, int)
{
    return false;
}

std::string realPathOf(const std::string& path)
{
    char* real = realpath(path.c_str(), nullptr);
    std::string text = real ? real : "";
    free(real);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Site& files = site();
    Reader in(data, size);
    Script script;
    const int documents = 5;  // the existing documents come first in files
    for (int d = 0; d < documents; ++d) {
        const std::string path = files.root + "/" + files.files[d];
        const std::string dir = path.substr(0, path.rfind('/'));
        for (unsigned n = in.next() % 5; n > 0; --n)
            script.refs[path].push_back(spell(files.files[in.next() % files.files.size()], dir, in.next()));
        if (in.next() % 4 == 0)
            script.generating.insert(path);
    }

    std::unique_ptr<BxEngine> engine(BxEngine::create(nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr, nullptr, nullptr));
    const unsigned pkgSpelling = in.next() % 3;
    const char* pkgDirs[] = {"pkg", "d/pkglink", "d/../pkg/"};
    engine->quiteSetPkgDir((files.root + "/" + pkgDirs[pkgSpelling]).c_str());
    engine->registerHandlers("*", discoverScript, &script, packageNothing, nullptr);
    for (unsigned n = 1 + in.next() % 3; n > 0; --n) {
        QuorlUrl url(spell(files.files[in.next() % documents], files.root, in.next() % 5).c_str());
        if (BxPart* root = engine->getPart(&url))
            engine->addRoot(root);
    }
    BxErrorList errors;
    engine->discover(errors, nullptr, nullptr, 0);

    // One part per file, under the canonical URL of its real path.
    Vector<BxPart> reached;
    engine->collectAllParts(reached);
    std::set<std::string> realPaths;
    std::set<std::string> inside;
    const std::string pkgReal = realPathOf(files.root + "/pkg") + "/";
    for (int i = 0; i < reached.getLength(); ++i) {
        const BxPart* part = reached[i];
        if (!part->getTypeId().isDerivedFrom(BxLocalRealPart::getClassTypeId()))
            continue;
        const std::string filePath = BxLocalPart::getFilePath(part->getUrl()).getString();
        const std::string real = realPathOf(filePath);
        require(!real.empty() && real == filePath);
        require(realPaths.insert(real).second);
        std::unique_ptr<QuorlUrl> canonical(BxLocalPart::makeFileUrl(real.c_str()));
        require(std::strcmp(canonical->text, part->getUrl()->text) == 0);
        if (real.compare(0, pkgReal.size(), pkgReal) == 0)
            inside.insert(part->getUrl()->text);
    }
    std::set<std::string> reported;
    for (int i = 0; i < errors.getLength(); ++i) {
        const std::string text = errors.getIth(i)->toString().getString();
        const std::string prefix = "FATAL: Document \"";
        if (text.compare(0, prefix.size(), prefix) == 0)
            reported.insert(text.substr(prefix.size(), text.find('"', prefix.size()) - prefix.size()));
    }
    require(reported == inside);
    return 0;
}
