// BxLocalGenPart.cpp - local parts that a handler generates from other parts.
#include <BxLocalGenPart.h>

#include <BxMsgs.h>

BX_DEFINE_TYPE(BxLocalGenPart, BxLocalPart::getClassTypeId(), "BxLocalGenPart")

BxLocalGenPart* BxLocalGenPart::create(QuorlUrl* url, BxPartID id)
{
    return new BxLocalGenPart(url, id);
}

BxLocalGenPart::BxLocalGenPart(QuorlUrl* url, BxPartID id) : BxLocalPart(url, id) {}

BxLocalGenPart::~BxLocalGenPart() = default;

JnString BxLocalGenPart::getInspectName() const
{
    return BxMsgs::getMsg(BxMsgs::BX_LOCAL_GEN_PART, 1000, 0);
}
