// Database.cpp - the packaging database: the engine's state as one attribute
// dictionary, written to and read from ".zarnupackage".
#include "BxEngineRep.h"

#include <JnAttributeDict.h>

JnBool BxEngineRep::writeTo(const JnString&, BxErrorList&) const
{
    return false;
}

JnBool BxEngineRep::readFrom(const JnString&, BxErrorList&)
{
    return false;
}

JnAttributeDict* BxEngineRep::createDB() const
{
    return new JnAttributeDict();
}

void BxEngineRep::addValuesFor(JnAttributeDict*, int, BxPart*) const {}

JnBool BxEngineRep::setupFromDB(const JnAttributeDict*, BxErrorList&)
{
    return false;
}

BxPart* BxEngineRep::partFromId(const JnAttributeDict*, int, int, BxErrorList&) const
{
    return nullptr;
}
