// BxCanonicalForm.h - the canonical form of "file" URLs with a replaceable
// real-path lookup. Not API: BxLocalPart::makeCanonicalUrl uses realpath(3)
// itself; the engine's passes use a lookup that remembers directories.
#ifndef BX_CANONICAL_FORM_H
#define BX_CANONICAL_FORM_H

#include <string>

class QuorlUrl;

// Puts the real path of an existing file path into real; false when there is
// none.
typedef bool (*BxRealPathFunction)(void* data, const char* path, std::string& real);

// BxLocalPart::makeCanonicalUrl with realPath in place of realpath(3).
// *resolved tells whether the path went through realPath successfully.
QuorlUrl* bxMakeCanonicalFileUrl(const QuorlUrl* url, bool useRealPath,
                                 BxRealPathFunction realPath, void* data, bool* resolved);

#endif
