/// @file
/// BxLocalGenPart.h - a local part that a handler generates from other parts.
#ifndef BX_LOCAL_GEN_PART_H
#define BX_LOCAL_GEN_PART_H

#include <BxLocalPart.h>

/// A local part that a handler generates from other parts (see
/// BxEngine::getGenPart); it has no author file of its own.
class BxLocalGenPart : public BxLocalPart {
    BX_DECLARE_TYPE()

public:
    static BxLocalGenPart* create(QuorlUrl* url, BxPartID id);  ///< As the constructor.
    BxLocalGenPart(QuorlUrl* url, BxPartID id);  ///< Takes ownership of url.
    virtual ~BxLocalGenPart();
    virtual JnString getInspectName() const;  ///< "Local Generated Document", from the catalog.
};

#endif
