// BxLocalPart.h - the base of the two local kinds, and the canonical form of
// "file" URLs that makes two ways of writing one local file one part.
#ifndef BX_LOCAL_PART_H
#define BX_LOCAL_PART_H

#include <BxPart.h>

class BxLocalPart : public BxPart {
    BX_DECLARE_TYPE()

public:
    BxLocalPart(QuorlUrl* url, BxPartID id);
    virtual ~BxLocalPart();

    // The scheme is exactly "file".
    static JnBool isLocalUrl(const QuorlUrl* url);

    // A new URL owned by the caller: real path (when asked and the file
    // exists), no "/tmp_mnt" prefix, "/hosts/" paths with the official host
    // name, no "localhost" netloc.
    static QuorlUrl* makeCanonicalUrl(const QuorlUrl* url, char useRealPath);
};

#endif
