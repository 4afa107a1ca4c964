// BxCanonicalForm.h - the canonical form of "file" URLs with a replaceable
// real-path lookup. Not API: BxLocalPart::makeCanonicalUrl uses realpath(3)
// itself; the engine's passes use a lookup that remembers directories.
#ifndef BX_CANONICAL_FORM_H
#define BX_CANONICAL_FORM_H

#include <string>

class QuorlUrl;

// What a look-up found for a file path: no file (the access check fails), a
// file whose real path it put into real, or a file without a real path.
enum class BxRealPath { MISSING, RESOLVED, UNRESOLVED };
typedef BxRealPath (*BxRealPathFunction)(void* data, const char* path, std::string& real);

// The look-up of BxLocalPart::makeCanonicalUrl: access(2), then realpath(3).
BxRealPath bxSystemRealPath(void* data, const char* path, std::string& real);

// BxLocalPart::makeCanonicalUrl with realPath in place of its look-up.
// *resolved tells whether the path was replaced by a real path.
QuorlUrl* bxMakeCanonicalFileUrl(const QuorlUrl* url, bool useRealPath,
                                 BxRealPathFunction realPath, void* data, bool* resolved);

#endif
