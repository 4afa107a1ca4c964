/// @file
/// BxTrustedPart.h - a part under a trusted prefix: left where it is, never packaged.
#ifndef BX_TRUSTED_PART_H
#define BX_TRUSTED_PART_H

#include <BxPart.h>

/// A part under a trusted prefix (BxEngine::addTrustMe): left where it is,
/// never packaged; references to it keep its URL.
class BxTrustedPart : public BxPart {
    BX_DECLARE_TYPE()

public:
    static BxTrustedPart* create(QuorlUrl* url, BxPartID id);  ///< As the constructor.
    BxTrustedPart(QuorlUrl* url, BxPartID id);  ///< Takes ownership of url.
    virtual ~BxTrustedPart();
    virtual JnString getInspectName() const;  ///< "Trusted Reference", from the catalog.
};

#endif
