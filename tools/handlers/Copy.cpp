// Copy.cpp - the handler for every file that is no web document: no
// references, and a packaged copy that is the file itself, byte for byte,
// with its permission bits.
#include "BxWebHandlers.h"
#include "WebInternal.h"

#include <BxPacker.h>

#include <string>

namespace {

class CopyPacker : public BxPacker {
public:
    using BxPacker::BxPacker;

    // Nothing to find; a file that cannot be read is better known now than
    // when the package is half written.
    JnBool discoverFile(const char* fromPath, const char*) override
    {
        std::string why;
        if (bxweb::canRead(fromPath, why))
            return true;
        bxweb::fatal(errors, "Can't read \"" + bxweb::printable(fromPath) + "\": " + why);
        return false;
    }

    JnBool packageFile(const char* fromPath, const char* toPath) override
    {
        std::string why;
        if (bxweb::copyFile(fromPath, toPath, why))
            return true;
        bxweb::fatal(errors, "Can't copy \"" + bxweb::printable(fromPath) + "\" to \"" + bxweb::printable(toPath)
                                 + "\": " + why);
        return false;
    }
};

}  // namespace

JnBool bxDiscoverCopy(BxEngine* engine, BxErrorList& errors, void*, BxProgressCB progress, void* progressData,
                      int level)
{
    CopyPacker packer(engine, engine, errors, progress, progressData, level);
    return packer.doDiscover();
}

JnBool bxPackageCopy(const BxEngine* engine, BxErrorList& errors, void*, BxProgressCB progress,
                     void* progressData, int level)
{
    CopyPacker packer(nullptr, engine, errors, progress, progressData, level);
    return packer.doPackage();
}

JnBool bxRegisterCopyHandler(BxEngine& engine)
{
    return engine.registerHandlers("*", bxDiscoverCopy, nullptr, bxPackageCopy, nullptr);
}
