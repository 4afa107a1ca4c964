// BxLocalGenPart.h - a local part that a handler generates from other parts.
#ifndef BX_LOCAL_GEN_PART_H
#define BX_LOCAL_GEN_PART_H

#include <BxLocalPart.h>

class BxLocalGenPart : public BxLocalPart {
    BX_DECLARE_TYPE()

public:
    static BxLocalGenPart* create(QuorlUrl* url, BxPartID id);
    BxLocalGenPart(QuorlUrl* url, BxPartID id);
    virtual ~BxLocalGenPart();
    virtual JnString getInspectName() const;
};

#endif
