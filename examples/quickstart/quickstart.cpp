// quickstart.cpp - packages one document into a new package directory.
//     quickstart DOCUMENT NEW_PACKAGE_DIR
#include <BxEngine.h>
#include <BxErrorList.h>
#include <BxLocalPart.h>
#include <BxWebHandlers.h>
#include <QuorlUrl.h>

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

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
    bxRegisterCopyHandler(engine);  // every file: no references, an exact copy
    engine.discover(errors, nullptr, nullptr, 0);
    engine.setOutputLocations(errors);
    engine.package(errors, nullptr, nullptr, 0);
    engine.setHappiness(!errors.anyFatal());
    const bool saved = engine.save(errors);  // writes nothing when errors holds a FATAL error

    std::printf("%s%s", root->toInspectString().getString(), errors.toString().getString());
    return saved && !errors.anyFatal() ? 0 : 1;
}
