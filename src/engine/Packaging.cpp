// Packaging.cpp - where parts are read and written, how references are
// remapped, and the packaging pass.
#include "BxEngineRep.h"

#include <QuorlUrl.h>

void BxEngineRep::package(BxErrorList&, BxProgressCB, void*, int) {}

QuorlUrl* BxEngineRep::getPackageFrom(BxPart* part) const
{
    return new QuorlUrl(*part->getUrl());
}

QuorlUrl* BxEngineRep::getPackageTo(BxPart*) const
{
    return new QuorlUrl("file:///dev/null");
}

QuorlUrl* BxEngineRep::getOutputAt(BxPart*) const
{
    return new QuorlUrl("file:///dev/null");
}

const BxPart* BxEngineRep::traverseAliasIfAny(const BxPart* part) const
{
    return part;
}

JnString BxEngineRep::remapReference(const BxPart*, const QuorlUrl*) const
{
    return JnString();
}

JnString BxEngineRep::remapReference(const BxPart*, const QuorlUrl*, const BxPart*) const
{
    return JnString();
}
