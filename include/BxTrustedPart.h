// BxTrustedPart.h - a part under a trusted prefix: left where it is, never packaged.
#ifndef BX_TRUSTED_PART_H
#define BX_TRUSTED_PART_H

#include <BxPart.h>

class BxTrustedPart : public BxPart {
    BX_DECLARE_TYPE()

public:
    static BxTrustedPart* create(QuorlUrl* url, BxPartID id);
    BxTrustedPart(QuorlUrl* url, BxPartID id);
    virtual ~BxTrustedPart();
    virtual JnString getInspectName() const;
};

#endif
