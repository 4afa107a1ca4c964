// QuorlUrl.cpp - parsing, assembly and RFC 1808 resolution of URLs.
//
// Every step is a single pass over its input: parsing splits at the first
// separator of each kind, and dot segments are removed with a segment stack,
// so long paths full of "../" cost linear time.
#include "QuorlUrl.h"

#include <string_view>
#include <vector>

namespace {

bool isSchemeChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '+' || c == '-' || c == '.';
}

// Length of the scheme that text starts with (the characters before its ':'),
// or 0 when it starts with none.
size_t schemeLength(std::string_view text)
{
    size_t length = 0;
    while (length < text.size() && isSchemeChar(text[length]))
        ++length;
    if (length == 0 || length == text.size() || text[length] != ':')
        return 0;
    return length;
}

// Removes from text everything from the first separator on and returns what
// followed the separator, or nothing when text holds no separator.
std::optional<std::string_view> splitOffAfter(std::string_view& text, char separator)
{
    size_t at = text.find(separator);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view after = text.substr(at + 1);
    text = text.substr(0, at);
    return after;
}

bool isReserved(char c, const char* reserved)
{
    for (; *reserved; ++reserved) {
        if (*reserved == c)
            return true;
    }
    return false;
}

// Copies the runs between reserved characters whole: most texts hold none.
// Answers whether any character was escaped.
bool appendEscaped(std::string& out, std::string_view value, const char* reserved)
{
    static const char hexDigits[] = "0123456789ABCDEF";
    size_t from = 0;
    for (size_t at = 0; at < value.size(); ++at) {
        if (!isReserved(value[at], reserved))
            continue;
        out.append(value, from, at - from);
        unsigned char byte = static_cast<unsigned char>(value[at]);
        out += '%';
        out += hexDigits[byte >> 4];
        out += hexDigits[byte & 0xF];
        from = at + 1;
    }
    out.append(value, from, std::string_view::npos);
    return from > 0;
}

// Step 6's merge into merged: the base path without its last segment, then
// the reference path. A base with a netloc and no path stands for the root,
// so the join keeps a "/" between netloc and path.
void mergePaths(const std::optional<std::string_view>& baseNetloc,
                const std::optional<std::string_view>& basePath, std::string_view refPath,
                std::string& merged)
{
    merged.clear();
    if (!basePath || basePath->empty()) {
        if (baseNetloc)
            merged += '/';
    } else {
        size_t lastSlash = basePath->rfind('/');
        if (lastSlash != std::string_view::npos)
            merged.append(basePath->substr(0, lastSlash + 1));
    }
    merged.append(refPath);
}

// Whether a piece between slashes of path is "." or "..".
bool hasDotSegment(std::string_view path)
{
    for (size_t start = 0; start < path.size(); ++start) {
        if (start > 0 && path[start - 1] != '/')
            continue;
        size_t dots = 0;
        while (start + dots < path.size() && dots < 3 && path[start + dots] == '.')
            ++dots;
        if ((dots == 1 || dots == 2) && (start + dots == path.size() || path[start + dots] == '/'))
            return true;
    }
    return false;
}

// Step 6 (a) to (d) over a merged path. A leading "/" is the root and no
// segment; every other piece between slashes, empty ones included, is.
void removeDotSegments(std::string& path)
{
    if (!hasDotSegment(path))
        return;  // splitting and joining again gives the path as it is
    std::string_view rest(path);
    bool rooted = !rest.empty() && rest[0] == '/';
    if (rooted)
        rest.remove_prefix(1);

    std::vector<std::string_view> segments;
    for (;;) {
        size_t slash = rest.find('/');
        segments.push_back(rest.substr(0, slash));
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }

    std::vector<std::string_view> kept;
    for (size_t i = 0; i < segments.size(); ++i) {
        std::string_view segment = segments[i];
        bool last = i + 1 == segments.size();
        if (segment == ".") {
            // (a) drops "./"; (b) drops a final "." and keeps its slash.
            if (last)
                kept.push_back("");
            continue;
        }
        if (segment == ".." && !kept.empty() && kept.back() != "..") {
            // (c) drops "<segment>/../"; (d) drops a final "<segment>/.." and
            // keeps the slash before it. The stack gives the same result as
            // removing the leftmost pattern again and again.
            kept.pop_back();
            if (last)
                kept.push_back("");
            continue;
        }
        kept.push_back(segment);
    }

    std::string result = rooted ? "/" : "";
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i > 0)
            result += '/';
        result += kept[i];
    }
    path = std::move(result);
}

}  // namespace

QuorlUrl::QuorlUrl(const char* text)
{
    finish(parse(text ? text : ""));
}

QuorlUrl::QuorlUrl(const char* text, const char* /*baseText*/)
{
    finish(parse(text ? text : ""));
}

QuorlUrl::QuorlUrl(const char* text, const QuorlUrl* base)
{
    Pieces parts = parse(text ? text : "");
    if (!base) {
        finish(parts);
        return;
    }
    std::string merged;
    base->resolve(parts, merged);
    // Step 7 recombines the components into the text. When the assembly had
    // to adjust a component, reading the text back gives components that
    // always survive another round trip.
    if (finish(parts))
        return;
    const std::string resolved(data_, 0, textLength_);
    finish(parse(resolved));
}

QuorlUrl::QuorlUrl(const char* scheme, const char* netloc, const char* path,
                   const char* params, const char* query, const char* fragment)
{
    const char* given[COMPONENT_COUNT] = {scheme, netloc, path, params, query, fragment};
    Pieces parts;
    for (int i = 0; i < COMPONENT_COUNT; ++i) {
        if (given[i])
            parts[i] = std::string_view(given[i]);
    }
    finish(parts);
}

// The components lie at the same offsets in the copy of the data.
QuorlUrl::QuorlUrl(const QuorlUrl& other) : data_(other.data_), textLength_(other.textLength_)
{
    const char* const from[COMPONENT_COUNT] = {other.scheme, other.netloc, other.path,
                                               other.params, other.query, other.fragment};
    const char** to[COMPONENT_COUNT] = {&scheme, &netloc, &path, &params, &query, &fragment};
    for (int i = 0; i < COMPONENT_COUNT; ++i)
        *to[i] = from[i] ? data_.data() + (from[i] - other.data_.data()) : nullptr;
    text = data_.c_str();
}

QuorlUrl::~QuorlUrl() = default;

bool QuorlUrl::operator==(const QuorlUrl& other) const
{
    return textLength_ == other.textLength_ && data_.compare(0, textLength_, other.data_, 0, textLength_) == 0;
}

bool QuorlUrl::operator!=(const QuorlUrl& other) const
{
    return !(*this == other);
}

// RFC 1808 section 2.4: fragment, scheme, netloc, query, params, and what is
// left is the path. A component is present exactly when its separator is,
// the path when it is not empty.
QuorlUrl::Pieces QuorlUrl::parse(std::string_view rest)
{
    Pieces parts;
    parts[FRAGMENT] = splitOffAfter(rest, '#');

    size_t schemeEnd = schemeLength(rest);
    if (schemeEnd > 0) {
        parts[SCHEME] = rest.substr(0, schemeEnd);
        rest.remove_prefix(schemeEnd + 1);
    }

    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        size_t slash = rest.find('/');
        parts[NETLOC] = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }

    parts[QUERY] = splitOffAfter(rest, '?');
    parts[PARAMS] = splitOffAfter(rest, ';');
    if (!rest.empty())
        parts[PATH] = rest;
    return parts;
}

QuorlUrl::Pieces QuorlUrl::pieces() const
{
    const char* const given[COMPONENT_COUNT] = {scheme, netloc, path, params, query, fragment};
    Pieces parts;
    for (int i = 0; i < COMPONENT_COUNT; ++i) {
        if (given[i])
            parts[i] = std::string_view(given[i]);
    }
    return parts;
}

// RFC 1808 section 4, steps 1 to 6; the caller recombines (step 7). An empty
// component that is present counts as given: "//" names an empty netloc and
// "?" an empty query, neither inherits the base's.
void QuorlUrl::resolve(Pieces& parts, std::string& merged) const
{
    if (textLength_ == 0)
        return;  // step 1: no base, the reference stands alone
    const Pieces base = pieces();
    bool referenceEmpty = true;
    for (const Piece& part : parts)
        referenceEmpty = referenceEmpty && !part;
    if (referenceEmpty) {
        parts = base;  // step 2a
        return;
    }
    if (parts[SCHEME])
        return;  // step 2b
    parts[SCHEME] = base[SCHEME];
    if (parts[NETLOC])
        return;  // step 3
    parts[NETLOC] = base[NETLOC];
    Piece& path = parts[PATH];
    if (path && !path->empty() && (*path)[0] == '/')
        return;  // step 4
    if (!path || path->empty()) {
        // step 5
        path = base[PATH];
        if (parts[PARAMS])
            return;
        parts[PARAMS] = base[PARAMS];
        if (parts[QUERY])
            return;
        parts[QUERY] = base[QUERY];
        return;
    }
    mergePaths(base[NETLOC], base[PATH], *path, merged);
    removeDotSegments(merged);
    path = merged;
}

bool QuorlUrl::finish(const Pieces& parts)
{
    const Piece& schemePart = parts[SCHEME];
    const Piece& netlocPart = parts[NETLOC];
    const Piece& pathPart = parts[PATH];

    size_t length = 8;  // separators
    for (const Piece& part : parts)
        length += part ? 2 * part->size() + 1 : 0;  // in the text, and after it
    std::string data;
    data.reserve(length);
    bool adjusted = false;  // the text does not parse back to the components
    if (schemePart) {
        data += *schemePart;
        data += ':';
        adjusted = schemeLength(data) != schemePart->size();
    }
    if (netlocPart) {
        data += "//";
        adjusted |= appendEscaped(data, *netlocPart, "/#");
    }
    if (pathPart && !pathPart->empty()) {
        const char* lead = nullptr;
        if (netlocPart && (*pathPart)[0] != '/')
            lead = "/";
        else if (!netlocPart && pathPart->compare(0, 2, "//") == 0)
            lead = "/.";
        else if (!schemePart && !netlocPart && schemeLength(*pathPart) > 0)
            lead = "./";
        if (lead) {
            data += lead;
            adjusted = true;
        }
        adjusted |= appendEscaped(data, *pathPart, ";?#");
    } else {
        adjusted |= pathPart.has_value();  // an empty path reads back absent
        if (netlocPart && (parts[PARAMS] || parts[QUERY])) {
            data += '/';  // otherwise the netloc would run on into them
            adjusted = true;
        }
    }
    if (parts[PARAMS]) {
        data += ';';
        adjusted |= appendEscaped(data, *parts[PARAMS], "?#");
    }
    if (parts[QUERY]) {
        data += '?';
        adjusted |= appendEscaped(data, *parts[QUERY], "#");
    }
    if (parts[FRAGMENT]) {
        data += '#';
        data += *parts[FRAGMENT];
    }
    const size_t textLength = data.size();
    size_t offsets[COMPONENT_COUNT];
    data += '\0';
    for (int i = 0; i < COMPONENT_COUNT; ++i) {
        offsets[i] = data.size();
        if (parts[i]) {
            data += *parts[i];
            data += '\0';
        }
    }

    data_ = std::move(data);
    textLength_ = textLength;
    const char** exposed[COMPONENT_COUNT] = {&scheme, &netloc, &path, &params, &query, &fragment};
    for (int i = 0; i < COMPONENT_COUNT; ++i)
        *exposed[i] = parts[i] ? data_.data() + offsets[i] : nullptr;
    text = data_.c_str();
    return !adjusted;
}
