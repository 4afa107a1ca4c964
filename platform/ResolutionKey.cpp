// ResolutionKey.cpp - the parts of a base URL that RFC 1808 resolution reads.
#include "internal/ResolutionKey.h"

#include "QuorlUrl.h"

#include <cstring>

bool resolvesFromFolder(std::string_view ref)
{
    return !ref.empty() && ref[0] != ';' && ref[0] != '?' && ref[0] != '#';
}

// A reference with a path takes nothing of the base's params, query or
// fragment, and of its path (step 6) only what it holds up to its last "/":
// an absent path, an empty one and one without a "/" all resolve it as the
// root of the netloc, if any. An empty base resolves nothing. Each component
// ends in a NUL, which no URL holds, and a mark tells the forms apart.
void appendResolutionKey(std::string& key, const QuorlUrl& base, bool fromFolder)
{
    if (!fromFolder) {
        key += '\1';
        key += base.text;
        key += '\0';
        return;
    }
    if (!*base.text) {
        key += '\3';
        return;
    }
    key += '\2';
    for (const char* component : {base.scheme, base.netloc}) {
        key += component ? '\1' : '\0';
        if (component)
            key += component;
        key += '\0';
    }
    const char* slash = base.path ? strrchr(base.path, '/') : nullptr;
    if (slash)
        key.append(base.path, static_cast<size_t>(slash + 1 - base.path));
    key += '\0';
}
