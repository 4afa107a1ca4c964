// main.cpp - a host outside the tree: builds against the installed package
// only, discovers a two-document set and prints what the engine found.
static_assert(__cplusplus >= 201703L, "bx::bx and bx.pc must ask for C++17");
#include <BxEngine.h>
#include <BxError.h>
#include <BxErrorList.h>
#include <BxMsgs.h>
#include <BxPacker.h>
#include <BxPart.h>
#include <QuorlUrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

// Reports one reference per line of the document.
class LinePacker : public BxPacker {
public:
    using BxPacker::BxPacker;
    JnBool discoverFile(const char* fromPath, const char*) override
    {
        std::ifstream in(fromPath);
        std::string line;
        while (std::getline(in, line))
            addRef(line.c_str(), 0);
        return true;
    }
    JnBool packageFile(const char*, const char*) override { return false; }
};

static JnBool discoverLines(BxEngine* engine, BxErrorList& errors, void*, BxProgressCB progress,
                            void* progressData, int level)
{
    LinePacker packer(engine, engine, errors, progress, progressData, level);
    return packer.doDiscover();
}

static JnBool packageNothing(const BxEngine*, BxErrorList&, void*, BxProgressCB, void*, int)
{
    return false;
}

int main()
{
    char dirTemplate[] = "/tmp/bx-host-XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    if (!dir)
        return 1;
    std::string root = std::string(dir) + "/index.txt";
    std::string leaf = std::string(dir) + "/leaf.txt";
    std::ofstream(root) << "leaf.txt\n";
    std::ofstream(leaf) << "";

    BxEngine* engine = BxEngine::create(nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
    BxErrorList errors;
    std::string rootUrl = "file:" + root;
    QuorlUrl url(rootUrl.c_str());
    engine->quiteSetPkgDir((std::string(dir) + "/pkg").c_str());
    engine->addRoot(engine->getPart(&url));
    engine->registerHandlers("*", discoverLines, nullptr, packageNothing, nullptr);
    engine->discover(errors, nullptr, nullptr, 0);

    bool ok = engine->getState() == BxEngine::DISCOVERED && errors.getLength() == 0
              && engine->getNumRoots() == 1
              && engine->getIthRoot(0)->getNumReferences() == 1;
    std::printf("%s", engine->toString().getString());
    std::printf("%s\n", BxMsgs::getMsg(BxMsgs::CANT_MAKE_DIR, 1000, 1, dir));
    delete engine;
    unlink(root.c_str());
    unlink(leaf.c_str());
    rmdir(dir);
    std::printf("%s\n", ok ? "host: ok" : "host: FAILED");
    return ok ? 0 : 1;
}
