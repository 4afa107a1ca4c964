// BxLocalRealPart.h - a local part backed by an existing author file.
#ifndef BX_LOCAL_REAL_PART_H
#define BX_LOCAL_REAL_PART_H

#include <BxLocalPart.h>

class BxLocalRealPart : public BxLocalPart {
    BX_DECLARE_TYPE()

public:
    // Copies authorFile when it is not null; a null one is sought on first demand.
    static BxLocalRealPart* create(QuorlUrl* url, BxPartID id, const char* authorFile, long authorTime);
    BxLocalRealPart(QuorlUrl* url, BxPartID id, const char* authorFile, long authorTime);
    virtual ~BxLocalRealPart();
    virtual JnString getInspectName() const;

    // A "file" URL with a path, and a file or directory of that path exists.
    static JnBool isLocalRealUrl(const QuorlUrl* url);

    const JnString& getAuthorFile() const;  // empty when it was not found
    long getAuthorTime() const;

private:
    mutable JnString authorFile;
    mutable long authorTime;
};

#endif
