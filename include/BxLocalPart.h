/// @file
/// BxLocalPart.h - the base of the two local kinds, and the canonical form of
/// "file" URLs that makes two ways of writing one local file one part.
#ifndef BX_LOCAL_PART_H
#define BX_LOCAL_PART_H

#include <BxPart.h>

/// The base of the two local kinds, BxLocalRealPart and BxLocalGenPart: a
/// part named by a "file" URL, which the engine packages.
class BxLocalPart : public BxPart {
    BX_DECLARE_TYPE()

public:
    BxLocalPart(QuorlUrl* url, BxPartID id);  ///< Takes ownership of url.
    virtual ~BxLocalPart();

    /// The scheme is exactly "file".
    static JnBool isLocalUrl(const QuorlUrl* url);

    /// A new URL owned by the caller: real path (when asked and the file
    /// exists), no "/tmp_mnt" prefix, "/hosts/" paths with the official host
    /// name, no "localhost" or empty netloc.
    static QuorlUrl* makeCanonicalUrl(const QuorlUrl* url, char useRealPath);

    /// The file-system path that a "file" URL's path names: its percent
    /// escapes decoded, so that "a%20b.png" and "100%25.png" name "a b.png"
    /// and "100%.png". The escapes of "/" and of NUL stay as written, since no
    /// file name holds either. The empty text for a URL without a path.
    static JnString getFilePath(const QuorlUrl* url);

    /// The "file" URL for a file-system path, with "%", "#", "?" and ";"
    /// escaped so that getFilePath gives path back. A new URL owned by the
    /// caller.
    static QuorlUrl* makeFileUrl(const char* path);
    static JnString escapeFilePath(const char* path);  ///< The URL path of makeFileUrl, as text.
};

#endif
