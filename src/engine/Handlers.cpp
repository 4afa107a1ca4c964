// Handlers.cpp - the handler registry by type name, with "*" as the default,
// and the choice of handlers for a file through its type and super types.
#include "BxEngineRep.h"

#include <BxError.h>
#include <BxErrorList.h>
#include <BxLocalPart.h>
#include <BxMsgs.h>
#include <JnHelperAppDB.h>
#include <QuorlUrl.h>
#include <Strings.h>

#include <cstdlib>
#include <cstring>

static const char* const defaultType = "*";

static int getIndex(const char* name, const JnVoidList* list)
{
    for (int i = 0; i < list->getLength(); ++i) {
        if (strcmp(static_cast<const char*>((*list)[i]), name) == 0)
            return i;
    }
    return -1;
}

// The first of type's names, most specific first, that has a registration.
static int findRegistrationForType(const char* type, const JnVoidList* handlerTypes)
{
    char** names = JnHelperAppDB::getSuperTypes(type, true);
    int found = -1;
    for (int i = 0; names && names[i] && found < 0; ++i)
        found = getIndex(names[i], handlerTypes);
    Strings::del(names);
    return found;
}

// A pass types many files of few types, so the answers are remembered until
// the pass ends or a registration is added.
int BxEngineRep::findRegistration(const char* type) const
{
    if (!passMemo)
        return findRegistrationForType(type, &handlerTypes);
    auto remembered = passMemo->registrations.find(type);
    if (remembered != passMemo->registrations.end())
        return remembered->second;
    const int found = findRegistrationForType(type, &handlerTypes);
    passMemo->registrations.emplace(type, found);
    return found;
}

JnBool BxEngineRep::registerHandlers(const char* type, BxDiscoverCB discover, void* discoverData,
                                     BxPackageCB package, void* packageData)
{
    if (!type || getIndex(type, &handlerTypes) >= 0)
        return false;
    if (passMemo)
        passMemo->registrations.clear();
    handlerTypes.append(strdup(type));
    discoverCBs.append(reinterpret_cast<void*>(discover));
    this->discoverData.append(discoverData);
    packageCBs.append(reinterpret_cast<void*>(package));
    this->packageData.append(packageData);
    return true;
}

JnBool BxEngineRep::getHandlers(const char* type, BxErrorList& errors, BxDiscoverCB* discover,
                                void** discoverData, BxPackageCB* package, void** packageData)
{
    int found = -1;
    if (strcmp(type, defaultType) != 0)
        found = findRegistration(type);
    if (found < 0)
        found = getIndex(defaultType, &handlerTypes);
    if (found < 0) {
        errors.append(new BxError(BxMsgs::getMsg(BxMsgs::CANT_FIND_DEFAULT_HANDLER, 1000, 1, type),
                                  BxError::DOA));
        return false;
    }
    *discover = reinterpret_cast<BxDiscoverCB>(discoverCBs[found]);
    *discoverData = this->discoverData[found];
    *package = reinterpret_cast<BxPackageCB>(packageCBs[found]);
    *packageData = this->packageData[found];
    return true;
}

JnBool BxEngineRep::getHandlers(const QuorlUrl* url, BxErrorList& errors, BxDiscoverCB* discover,
                                void** discoverData, BxPackageCB* package, void** packageData)
{
    const char* type =
        url->path ? JnHelperAppDB::getType(BxLocalPart::getFilePath(url).getString()) : nullptr;
    if (BxLocalPart::isLocalUrl(url) && type)
        return getHandlers(type, errors, discover, discoverData, package, packageData);

    errors.append(new BxError(BxMsgs::getMsg(BxMsgs::CANT_TYPE_FILE, 1000, 1, url->text),
                              BxError::FATAL));
    return getHandlers(defaultType, errors, discover, discoverData, package, packageData);
}
