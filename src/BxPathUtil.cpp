// BxPathUtil.cpp - relative paths between files, for rewriting references in packaged documents.
#include <BxPathUtil.h>

#include "BxPathUtilP.h"

#include <Strings.h>

#include <cstring>
#include <string>
#include <string_view>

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

namespace {

// Walks the components of a path as BxPathComponents lists them, as views
// into the path: no piece is copied.
class ComponentWalk {
public:
    explicit ComponentWalk(const char* path) : rest_(path) { next(); }

    bool done() const { return current_.empty(); }
    std::string_view current() const { return current_; }
    void next()
    {
        current_ = std::string_view();
        while (*rest_ && current_.empty()) {
            const char* end = rest_;
            while (*end && *end != '/')
                ++end;
            const std::string_view piece(rest_, static_cast<size_t>(end - rest_));
            if (!piece.empty() && piece != ".")
                current_ = piece;
            rest_ = *end ? end + 1 : end;
        }
    }

private:
    const char* rest_;
    std::string_view current_;
};

int countComponents(const char* path)
{
    int count = 0;
    for (ComponentWalk walk(path); !walk.done(); walk.next())
        ++count;
    return count;
}

// Whether every piece between the slashes of path is a component: none is
// empty or ".", so that the walk writes path back as it is.
bool isAllComponents(const char* path)
{
    if (!*path)
        return false;
    for (const char* piece = path;; ++piece) {
        const char* end = std::strchr(piece, '/');
        const size_t length = end ? static_cast<size_t>(end - piece) : std::strlen(piece);
        if (length == 0 || (length == 1 && *piece == '.'))
            return false;
        if (!end)
            return true;
        piece = end;
    }
}

}  // namespace

JnString BxPathUtil::computeRelativePath(const char* from, const char* to)
{
    if (!from)
        from = "";
    if (!to)
        to = "";
    // From a file at the top (one component, no slash) to a path of
    // components alone, the walk below writes to back: the common case of a
    // flat stage, answered without it.
    if (*from && std::strcmp(from, ".") != 0 && !std::strchr(from, '/') && isAllComponents(to))
        return JnString(to);

    const int nf = countComponents(from);
    const int nt = countComponents(to);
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
    ComponentWalk fromWalk(from);
    ComponentWalk toWalk(to);
    std::string_view shared;  // the last component both have
    while (i < nf && i < nt && fromWalk.current() == toWalk.current()) {
        shared = toWalk.current();
        ++i;
        fromWalk.next();
        toWalk.next();
    }
    // A file refers to itself by its own name.
    if (i == nf && i == nt)
        return JnString(std::string(shared).c_str());
    // When the components of one path all lie along the other's, the last
    // shared one counts as differing: going on after it would drop it (a/b
    // from a/b/c.wrl would come out empty, a/b.wrl/x from a/b.wrl as x,
    // which names a/x).
    if (i == nf || i == nt)
        --i;

    std::string result;
    for (int up = i; up < nf - 1; ++up)
        result += "../";
    toWalk = ComponentWalk(to);
    for (int k = 0; k < i; ++k)
        toWalk.next();
    for (bool first = true; !toWalk.done(); toWalk.next(), first = false) {
        if (!first)
            result += '/';
        result.append(toWalk.current().data(), toWalk.current().size());
    }
    return JnString(result.c_str());
}

JnString BxPathUtil::addSlash(JnString path)
{
    if (!endsWithSlash(path.getString()))
        path += "/";
    return path;
}
