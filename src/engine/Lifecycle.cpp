// Lifecycle.cpp - construction and destruction of the engine, the
// process-wide class initialisation, the engine state and its names.
#include "BxEngineRep.h"

#include <BxLocalGenPart.h>
#include <BxLocalPart.h>
#include <BxLocalRealPart.h>
#include <BxMappingTree.h>
#include <BxPart.h>
#include <BxRemotePart.h>
#include <BxTrustedPart.h>
#include <JnAttributeDict.h>
#include <QuorlUrl.h>

#include <algorithm>
#include <cstdlib>

// Indexed by BxEngine::State.
static const char* const stateNames[] = {
    "CANCELLED", "VIRGIN",     "PREPPING", "PREPPED",   "READING_DB", "READ_DB",
    "DISCOVERING", "DISCOVERED", "PACKAGING", "PACKAGED", "COMMITTING", "COMMITTED",
};

BxEngineRep::BxEngineRep(BxEngine* engine, BxSavePrefsCB savePrefs, void* savePrefsData,
                         BxRestorePrefsCB restorePrefs, void* restorePrefsData,
                         BxGetPrefsCB getPrefs, void* getPrefsData, BxSetPrefsCB setPrefs,
                         void* setPrefsData)
    : parts(251)
{
    initClass();

    state = BxEngine::VIRGIN;
    pkgDir = nullptr;
    currentPart = nullptr;
    this->engine = engine;
    nextId = BxPart::NoPart + 1;
    savePrefsCB = savePrefs;
    this->savePrefsData = savePrefsData;
    restorePrefsCB = restorePrefs;
    this->restorePrefsData = restorePrefsData;
    getPrefsCB = getPrefs;
    this->getPrefsData = getPrefsData;
    setPrefsCB = setPrefs;
    this->setPrefsData = setPrefsData;

    mappingTree = new BxMappingTree();
    trustTree = new BxMappingTree();

    happiness = false;
    autoDupHandling = true;
    defaultMappingType = BxEngine::MAP_FLAT;
    scratchDisposition = BxEngine::USE_SCRATCH;
}

BxEngineRep::~BxEngineRep()
{
    roots.truncate(0);
    queue.truncate(0);

    // Each part deletes its own references.
    JnVoidList ids;
    JnVoidList registered;
    parts.makePList(ids, registered);
    for (int i = 0; i < registered.getLength(); ++i)
        delete static_cast<BxPart*>(registered[i]);
    parts.clear();

    for (int i = 0; i < handlerTypes.getLength(); ++i)
        free(handlerTypes[i]);

    free(pkgDir);

    delete mappingTree;
    delete trustTree;

    for (int i = mapTos.getLength() - 1; i >= 0; --i)
        delete mapTos[i];
    for (int i = mapFroms.getLength() - 1; i >= 0; --i)
        delete mapFroms[i];
    for (int i = trustMes.getLength() - 1; i >= 0; --i)
        delete trustMes[i];
}

// Runs its body once per process.
void BxEngineRep::initClass()
{
    static bool inited = false;
    if (inited)
        return;

    JnAttrRegistry::bind(61001, "DB_VERSION");
    JnAttrRegistry::bind(61002, "DB_PKG_DIR");
    JnAttrRegistry::bind(61003, "DB_PARTS");
    JnAttrRegistry::bind(61004, "DB_REFS");
    JnAttrRegistry::bind(61005, "DB_ROOTS");

    BxPart::initClass();
    BxRemotePart::initClass();
    BxTrustedPart::initClass();
    BxLocalPart::initClass();
    BxLocalRealPart::initClass();
    BxLocalGenPart::initClass();

    inited = true;
}

// A value outside the enumeration reads as "UNKNOWN" rather than past the table.
const char* BxEngineRep::getStateName(BxEngine::State state)
{
    const int count = static_cast<int>(sizeof stateNames / sizeof stateNames[0]);
    if (state < 0 || state >= count)
        return "UNKNOWN";
    return stateNames[state];
}

BxEngine::State BxEngineRep::getState() const
{
    return state;
}

void BxEngineRep::setState(BxEngine::State newState)
{
    state = newState;
}

BxPart* BxEngineRep::getCurrentPart() const
{
    return currentPart;
}

void BxEngineRep::setCurrentPart(BxPart* part)
{
    currentPart = part;
}

JnBool BxEngineRep::callAtPassEnd(BxPassEndCB callback, void* data) const
{
    if (!passMemo || !callback)
        return false;
    const std::pair<BxPassEndCB, void*> asked(callback, data);
    std::vector<std::pair<BxPassEndCB, void*>>& atEnd = passMemo->atEnd;
    if (std::find(atEnd.begin(), atEnd.end(), asked) == atEnd.end())
        atEnd.push_back(asked);
    return true;
}
