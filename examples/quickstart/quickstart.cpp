// quickstart.cpp - packages one document into a new package directory.
//     quickstart DOCUMENT NEW_PACKAGE_DIR
#include <BxEngine.h>
#include <BxError.h>
#include <BxErrorList.h>
#include <BxLocalPart.h>
#include <BxPacker.h>
#include <QuorlUrl.h>

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

// A handler for any file type: finds no references, packages an exact copy.
class CopyPacker : public BxPacker {
public:
    using BxPacker::BxPacker;
    JnBool discoverFile(const char*, const char*) override { return true; }
    JnBool packageFile(const char* from, const char* to) override
    {
        std::error_code failed;
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, failed);
        if (failed)
            errors.append(new BxError(failed.message().c_str(), BxError::FATAL));
        return !failed;
    }
};

static JnBool discoverCopy(BxEngine* engine, BxErrorList& errors, void*, BxProgressCB progress,
                           void* progressData, int level)
{
    return CopyPacker(engine, engine, errors, progress, progressData, level).doDiscover();
}

static JnBool packageCopy(const BxEngine* engine, BxErrorList& errors, void*,
                          BxProgressCB progress, void* progressData, int level)
{
    return CopyPacker(nullptr, engine, errors, progress, progressData, level).doPackage();
}

int main(int argc, char** argv)
{
    std::error_code missing;
    const fs::path document = argc == 3 ? fs::canonical(argv[1], missing) : fs::path();
    if (document.empty()) {
        std::fprintf(stderr, "usage: quickstart DOCUMENT NEW_PACKAGE_DIR\n");
        return 2;
    }
    BxErrorList errors;
    if (!BxEngine::createPkgDir(argv[2], errors)) {
        std::fprintf(stderr, "%s", errors.toString().getString());
        return 1;
    }
    BxEngine engine(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    engine.setPkgDir(argv[2], BxEngine::DISCARD_SCRATCH, errors);
    engine.prep(errors);

    QuorlUrl* url = BxLocalPart::makeFileUrl(document.c_str());
    BxPart* root = engine.getPart(url);  // the engine keeps a copy of url
    delete url;
    engine.addRoot(root);
    engine.registerHandlers("*", discoverCopy, nullptr, packageCopy, nullptr);
    engine.discover(errors, nullptr, nullptr, 0);
    engine.setOutputLocations(errors);
    engine.package(errors, nullptr, nullptr, 0);
    engine.setHappiness(!errors.anyFatal());
    engine.save(errors);  // writes nothing when errors holds a FATAL error

    std::printf("%s%s", root->toInspectString().getString(), errors.toString().getString());
    return engine.getState() == BxEngine::COMMITTED ? 0 : 1;
}
