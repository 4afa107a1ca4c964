/// @file
/// BxLocalRealPart.h - a local part backed by an existing author file.
#ifndef BX_LOCAL_REAL_PART_H
#define BX_LOCAL_REAL_PART_H

#include <BxLocalPart.h>

/// A local part backed by an existing author file: the kind that discovery
/// hands to the discover handlers.
class BxLocalRealPart : public BxLocalPart {
    BX_DECLARE_TYPE()

public:
    /// As the constructor.
    static BxLocalRealPart* create(QuorlUrl* url, BxPartID id, const char* authorFile, long authorTime);
    /// Takes ownership of url. Copies authorFile when it is not null; a null
    /// one is sought on first demand.
    BxLocalRealPart(QuorlUrl* url, BxPartID id, const char* authorFile, long authorTime);
    virtual ~BxLocalRealPart();
    virtual JnString getInspectName() const;  ///< "Local Document", from the catalog.

    /// A "file" URL with a path, and a file or directory of that path exists.
    static JnBool isLocalRealUrl(const QuorlUrl* url);

    const JnString& getAuthorFile() const;  ///< The file's path; empty when it was not found.
    long getAuthorTime() const;  ///< The author file's modification time when it was sought, else the time given at construction.

private:
    mutable JnString authorFile;
    mutable long authorTime;
};

#endif
