// BxTrustedPart.cpp - parts under a trusted prefix, which stay where they are.
#include <BxTrustedPart.h>

#include <BxMsgs.h>

BX_DEFINE_TYPE(BxTrustedPart, BxPart::getClassTypeId(), "BxTrustedPart")

BxTrustedPart* BxTrustedPart::create(QuorlUrl* url, BxPartID id)
{
    return new BxTrustedPart(url, id);
}

BxTrustedPart::BxTrustedPart(QuorlUrl* url, BxPartID id) : BxPart(url, id) {}

BxTrustedPart::~BxTrustedPart() = default;

JnString BxTrustedPart::getInspectName() const
{
    return BxMsgs::getMsg(BxMsgs::BX_TRUSTED_PART, 1000, 0);
}
