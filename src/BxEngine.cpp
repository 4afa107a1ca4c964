// BxEngine.cpp - the engine facade: every operation forwards to BxEngineRep.
#include <BxEngine.h>

#include "engine/BxEngineRep.h"

// ---- the engine object and its state ---------------------------------------

void BxEngine::initClass()
{
    BxEngineRep::initClass();
}

BxEngine* BxEngine::create(BxSavePrefsCB savePrefs, void* savePrefsData,
                           BxRestorePrefsCB restorePrefs, void* restorePrefsData,
                           BxGetPrefsCB getPrefs, void* getPrefsData, BxSetPrefsCB setPrefs,
                           void* setPrefsData)
{
    return new BxEngine(savePrefs, savePrefsData, restorePrefs, restorePrefsData, getPrefs,
                        getPrefsData, setPrefs, setPrefsData);
}

BxEngine::BxEngine(BxSavePrefsCB savePrefs, void* savePrefsData, BxRestorePrefsCB restorePrefs,
                   void* restorePrefsData, BxGetPrefsCB getPrefs, void* getPrefsData,
                   BxSetPrefsCB setPrefs, void* setPrefsData)
    : rep(new BxEngineRep(this, savePrefs, savePrefsData, restorePrefs, restorePrefsData,
                          getPrefs, getPrefsData, setPrefs, setPrefsData))
{
}

BxEngine::~BxEngine()
{
    delete rep;
}

BxEngine::State BxEngine::getState() const
{
    return rep->getState();
}

BxPart* BxEngine::getCurrentPart() const
{
    return rep->getCurrentPart();
}

JnBool BxEngine::callAtPassEnd(BxPassEndCB callback, void* data) const
{
    return rep->callAtPassEnd(callback, data);
}

void BxEngine::setCurrentPart(BxPart* part)
{
    rep->setCurrentPart(part);
}

char BxEngine::getHappiness()
{
    return rep->happiness;
}

void BxEngine::setHappiness(char happy)
{
    rep->happiness = happy;
}

JnString BxEngine::toString() const
{
    return rep->toString();
}

// ---- parts, roots and trusted prefixes --------------------------------------

BxPartID BxEngine::getPartId()
{
    return rep->getPartId();
}

JnBool BxEngine::addPart(BxPart* part)
{
    return rep->addPart(part);
}

JnBool BxEngine::isKnownPart(const BxPart* part) const
{
    return rep->isKnownPart(part);
}

BxPart* BxEngine::find(BxPartID id) const
{
    return rep->find(id);
}

BxPart* BxEngine::findPart(const QuorlUrl* url) const
{
    return rep->findPart(url);
}

BxPart* BxEngine::getPart(const QuorlUrl* url)
{
    return rep->getPart(url);
}

// The implementation leaves the templates alone; the facade consumes them, as
// getGenPart does.
BxPart* BxEngine::findGenPart(BxRef** refs) const
{
    BxPart* found = rep->findGenPart(refs);
    BxEngineRep::deleteRefs(refs);
    return found;
}

BxPart* BxEngine::getGenPart(BxRef** refs, const char* name)
{
    return rep->getGenPart(refs, name);
}

JnBool BxEngine::addRoot(const BxPart* part)
{
    return rep->addRoot(part);
}

JnBool BxEngine::removeRoot(BxPart* part)
{
    return rep->removeRoot(part);
}

void BxEngine::removeAllRoots()
{
    rep->removeAllRoots();
}

int BxEngine::getNumRoots() const
{
    return rep->getNumRoots();
}

BxPart* BxEngine::getIthRoot(int i) const
{
    return rep->getIthRoot(i);
}

QuorlUrl* BxEngine::makeCanonicalUrl(const QuorlUrl* url, char useRealPath)
{
    return BxEngineRep::makeCanonicalUrl(url, useRealPath);
}

QuorlUrl* BxEngine::makeDocumentUrl(const QuorlUrl* url)
{
    return BxEngineRep::makeDocumentUrl(url);
}

int BxEngine::getNumTrustMes() const
{
    return rep->getNumTrustMes();
}

const char* BxEngine::getIthTrustMe(int i) const
{
    return rep->getIthTrustMe(i);
}

JnBool BxEngine::addTrustMe(const char* prefix)
{
    return rep->addTrustMe(prefix);
}

JnBool BxEngine::removeTrustMe(const char* prefix)
{
    return rep->removeTrustMe(prefix);
}

void BxEngine::removeAllTrustMes()
{
    rep->removeAllTrustMes();
}

JnBool BxEngine::isTrustedRef(const char* ref) const
{
    return rep->isTrustedRef(ref);
}

void BxEngine::collectAllParts(Vector<BxPart>& out) const
{
    rep->collectAllParts(out);
}

// ---- handlers and discovery --------------------------------------------------

JnBool BxEngine::registerHandlers(const char* type, BxDiscoverCB discover, void* discoverData,
                                  BxPackageCB package, void* packageData)
{
    return rep->registerHandlers(type, discover, discoverData, package, packageData);
}

void BxEngine::discover(BxErrorList& errors, BxProgressCB progress, void* progressData, int level)
{
    rep->discover(errors, progress, progressData, level);
}

QuorlUrl* BxEngine::getDiscoverFrom(BxPart* part) const
{
    return rep->getDiscoverFrom(part);
}

QuorlUrl* BxEngine::getDiscoverTo(BxPart* part) const
{
    return rep->getDiscoverTo(part);
}

// ---- mappings ------------------------------------------------------------------

JnBool BxEngine::addMapping(const QuorlUrl* from, const QuorlUrl* to, BxErrorList& errors)
{
    return rep->addMapping(from, to, errors);
}

JnBool BxEngine::removeMapping(const QuorlUrl* from, BxErrorList& errors)
{
    return rep->removeMapping(from, errors);
}

int BxEngine::getNumMappings() const
{
    return rep->getNumMappings();
}

void BxEngine::getIthMapping(int i, const QuorlUrl** from, const QuorlUrl** to) const
{
    rep->getIthMapping(i, from, to);
}

int BxEngine::indexOfMappingFrom(const QuorlUrl* from) const
{
    return rep->indexOfMappingFrom(from);
}

void BxEngine::setDefaultMappingType(DefaultMappingType type)
{
    rep->setDefaultMappingType(type);
}

BxEngine::DefaultMappingType BxEngine::getDefaultMappingType()
{
    return rep->getDefaultMappingType();
}

void BxEngine::setAutoDupHandling(char on)
{
    rep->setAutoDupHandling(on);
}

char BxEngine::getAutoDupHandling() const
{
    return rep->getAutoDupHandling();
}

JnBool BxEngine::checkMappings(BxErrorList& errors) const
{
    return rep->checkMappings(errors);
}

// ---- output locations and packaging ------------------------------------------

JnBool BxEngine::setOutputLocations(BxErrorList& errors)
{
    return rep->setOutputLocations(errors);
}

void BxEngine::package(BxErrorList& errors, BxProgressCB progress, void* progressData, int level)
{
    rep->package(errors, progress, progressData, level);
}

QuorlUrl* BxEngine::getPackageFrom(BxPart* part) const
{
    return rep->getPackageFrom(part);
}

QuorlUrl* BxEngine::getPackageTo(BxPart* part) const
{
    return rep->getPackageTo(part);
}

QuorlUrl* BxEngine::getOutputAt(BxPart* part) const
{
    return rep->getOutputAt(part);
}

JnString BxEngine::remapReference(const BxPart* from, const QuorlUrl* ref) const
{
    return rep->remapReference(from, ref);
}

JnString BxEngine::remapReference(const BxPart* from, const QuorlUrl* ref, const BxPart* to) const
{
    return rep->remapReference(from, ref, to);
}

// ---- package directory ---------------------------------------------------------

JnBool BxEngine::isPkgDir(const char* path)
{
    return BxEngineRep::isPkgDir(path);
}

JnBool BxEngine::isInsidePkgDir(const char* path)
{
    return BxEngineRep::isInsidePkgDir(path);
}

// Hosts always get a scratch copy in a new package directory.
JnBool BxEngine::createPkgDir(const char* path, BxErrorList& errors)
{
    return BxEngineRep::createPkgDir(path, errors, true);
}

JnBool BxEngine::setPkgDir(const char* dir, ScratchDisposition disposition, BxErrorList& errors)
{
    return rep->setPkgDir(dir, disposition, errors);
}

void BxEngine::quiteSetPkgDir(const char* dir)
{
    rep->quiteSetPkgDir(dir);
}

const char* BxEngine::getPkgDir() const
{
    return rep->getPkgDir();
}

JnBool BxEngine::prep(BxErrorList& errors)
{
    return rep->prep(errors);
}

JnBool BxEngine::save(BxErrorList& errors)
{
    return rep->save(errors);
}

void BxEngine::setBackupRemover(BxRemoveBackupCB remove, void* data)
{
    rep->backupRemover = remove;
    rep->backupRemoverData = data;
}

JnBool BxEngine::updateScratch(BxErrorList& errors)
{
    return rep->updateScratch(errors);
}

JnBool BxEngine::getHappinessOfSaved(char& happy, BxErrorList& errors)
{
    return rep->getHappinessOfSaved(happy, errors);
}

// ---- packaging database ----------------------------------------------------------

JnBool BxEngine::writeTo(const JnString& path, BxErrorList& errors) const
{
    return rep->writeTo(path, errors);
}

JnBool BxEngine::readFrom(const JnString& path, BxErrorList& errors)
{
    return rep->readFrom(path, errors);
}
