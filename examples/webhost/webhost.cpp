// webhost.cpp - packages an HTML page with everything it references (style
// sheets, images, scripts, linked pages) into a new package directory.
//     webhost PAGE NEW_PACKAGE_DIR        the result is NEW_PACKAGE_DIR/stage
#include <BxEngine.h>
#include <BxErrorList.h>
#include <BxLocalPart.h>
#include <BxWebHandlers.h>
#include <QuorlUrl.h>

#include <cstdio>
#include <filesystem>
#include <memory>

int main(int argc, char** argv)
{
    std::error_code missing;
    const std::filesystem::path page = argc == 3 ? std::filesystem::canonical(argv[1], missing) : "";
    if (page.empty()) {
        std::fprintf(stderr, "usage: webhost PAGE NEW_PACKAGE_DIR\n");
        return 2;
    }
    BxErrorList errors;
    if (!BxEngine::createPkgDir(argv[2], errors)) {
        std::fprintf(stderr, "%s", errors.toString().getString());
        return 1;
    }
    BxWebContext context;  // what the handlers learn on the way; outlives the engine's passes
    BxEngine engine(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    engine.setPkgDir(argv[2], BxEngine::DISCARD_SCRATCH, errors);
    engine.prep(errors);
    std::unique_ptr<QuorlUrl> url(BxLocalPart::makeFileUrl(page.c_str()));
    engine.addRoot(engine.getPart(url.get()));
    bxRegisterWebHandlers(engine, context);  // HTML, CSS, SVG, and a copy of anything else
    engine.discover(errors, nullptr, nullptr, 0);
    engine.setOutputLocations(errors);
    engine.package(errors, nullptr, nullptr, 0);
    engine.setHappiness(!errors.anyFatal());
    const bool saved = engine.save(errors);

    std::fprintf(stderr, "%s", errors.toString().getString());
    return saved && !errors.anyFatal() ? 0 : 1;
}
