// BxPathUtil.cpp - relative paths between files, for rewriting references in packaged documents.
#include <BxPathUtil.h>

#include "BxPathUtilP.h"

#include <Strings.h>

#include <cstring>
#include <string>

BxPathComponents::BxPathComponents(const char* path)
    : pieces(Strings::split(path, '/'))
{
    Strings::removeMatches(pieces, ".");
    count = Strings::count(pieces);
}

BxPathComponents::~BxPathComponents()
{
    Strings::del(pieces);
}

static bool endsWithSlash(const char* text)
{
    size_t length = std::strlen(text);
    return length > 0 && text[length - 1] == '/';
}

// Everything before the last "/" of path, or "/" when nothing comes before it.
static JnString directoryOf(const char* path)
{
    const char* lastSlash = std::strrchr(path, '/');
    if (!lastSlash || lastSlash == path)
        return JnString("/");
    return JnString(std::string(path, static_cast<size_t>(lastSlash - path)).c_str());
}

JnString BxPathUtil::computeRelativePath(const char* from, const char* to)
{
    if (!from)
        from = "";
    if (!to)
        to = "";

    BxPathComponents fromParts(from);
    BxPathComponents toParts(to);
    const int nf = fromParts.getLength();
    const int nt = toParts.getLength();
    if (nt == 0)
        return JnString("/");
    if (nf == 0)
        return JnString(to);

    // An absolute referrer and a relative target: the target lies under the referrer's directory.
    if (from[0] == '/' && to[0] != '/') {
        JnString result = endsWithSlash(from) ? JnString(from) : addSlash(directoryOf(from));
        result += to;
        return result;
    }

    int i = 0;
    while (i < nf && i < nt && std::strcmp(fromParts[i], toParts[i]) == 0)
        ++i;
    // A file refers to itself by its own name.
    if (i == nf && i == nt)
        return JnString(toParts[nt - 1]);
    // When the components of one path all lie along the other's, the last
    // shared one counts as differing: going on after it would drop it (a/b
    // from a/b/c.wrl would come out empty, a/b.wrl/x from a/b.wrl as x,
    // which names a/x).
    if (i == nf || i == nt)
        --i;

    JnString result;
    for (int up = i; up < nf - 1; ++up)
        result += "../";
    for (int k = i; k < nt; ++k) {
        if (result.getLength() > 0 && !endsWithSlash(result.getString()))
            result += "/";
        result += toParts[k];
    }
    return result;
}

JnString BxPathUtil::addSlash(JnString path)
{
    if (!endsWithSlash(path.getString()))
        path += "/";
    return path;
}
