// PackageDir.cpp - the engine's package directory: where it is, and the
// trailing-slash rule that every directory path of the engine follows.
#include "BxEngineRep.h"

#include <cstdlib>
#include <cstring>

void BxEngineRep::ensureSlash(JnString& text)
{
    const int length = text.getLength();
    if (length == 0 || text.getString()[length - 1] != '/')
        text += "/";
}

// Stores the directory without checking or reading it; a null dir leaves the
// engine without a package directory.
void BxEngineRep::quiteSetPkgDir(const char* dir)
{
    free(pkgDir);
    pkgDir = nullptr;
    if (!dir)
        return;
    JnString withSlash(dir);
    ensureSlash(withSlash);
    pkgDir = strdup(withSlash.getString());
}

const char* BxEngineRep::getPkgDir() const
{
    return pkgDir;
}

JnBool BxEngineRep::isPkgDir(const char*) { return false; }
JnBool BxEngineRep::isInsidePkgDir(const char*) { return false; }
JnBool BxEngineRep::createPkgDir(const char*, BxErrorList&, char) { return false; }
JnBool BxEngineRep::setPkgDir(const char* dir, BxEngine::ScratchDisposition, BxErrorList&)
{
    quiteSetPkgDir(dir);
    return false;
}
JnBool BxEngineRep::prep(BxErrorList&) { return false; }
void BxEngineRep::save(BxErrorList&) {}
JnBool BxEngineRep::updateScratch(BxErrorList&) { return false; }
JnBool BxEngineRep::getHappinessOfSaved(char&, BxErrorList&) { return false; }
