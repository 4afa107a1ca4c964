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
std::optional<std::string> splitOffAfter(std::string_view& text, char separator)
{
    size_t at = text.find(separator);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string after(text.substr(at + 1));
    text = text.substr(0, at);
    return after;
}

// Copies the runs between reserved characters whole: most texts hold none.
// Answers whether any character was escaped.
bool appendEscaped(std::string& out, const std::string& value, const char* reserved)
{
    static const char hexDigits[] = "0123456789ABCDEF";
    size_t from = 0;
    const bool escapes = value.find_first_of(reserved) != std::string::npos;
    for (size_t at = value.find_first_of(reserved); at != std::string::npos;
         at = value.find_first_of(reserved, from)) {
        out.append(value, from, at - from);
        unsigned char byte = static_cast<unsigned char>(value[at]);
        out += '%';
        out += hexDigits[byte >> 4];
        out += hexDigits[byte & 0xF];
        from = at + 1;
    }
    out.append(value, from, std::string::npos);
    return escapes;
}

// Step 6's merge: the base path without its last segment, then the reference
// path. A base with a netloc and no path stands for the root, so the join
// keeps a "/" between netloc and path.
std::string mergePaths(const std::optional<std::string>& baseNetloc,
                       const std::optional<std::string>& basePath, const std::string& refPath)
{
    if (!basePath || basePath->empty())
        return baseNetloc ? "/" + refPath : refPath;
    size_t lastSlash = basePath->rfind('/');
    if (lastSlash == std::string::npos)
        return refPath;
    return basePath->substr(0, lastSlash + 1) + refPath;
}

// Step 6 (a) to (d) over a merged path. A leading "/" is the root and no
// segment; every other piece between slashes, empty ones included, is.
std::string removeDotSegments(const std::string& path)
{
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
    return result;
}

}  // namespace

QuorlUrl::QuorlUrl(const char* text)
{
    parse(text);
    finish();
}

QuorlUrl::QuorlUrl(const char* text, const char* /*baseText*/)
{
    parse(text);
    finish();
}

QuorlUrl::QuorlUrl(const char* text, const QuorlUrl* base)
{
    parse(text);
    if (!base) {
        finish();
        return;
    }
    resolveAgainst(*base);
    // Step 7 recombines the components into the text. When the assembly had
    // to adjust a component, reading the text back gives components that
    // always survive another round trip.
    if (finish())
        return;
    std::string resolved = text_;
    parse(resolved.c_str());
    finish();
}

QuorlUrl::QuorlUrl(const char* scheme, const char* netloc, const char* path,
                   const char* params, const char* query, const char* fragment)
{
    const char* given[COMPONENT_COUNT] = {scheme, netloc, path, params, query, fragment};
    for (int i = 0; i < COMPONENT_COUNT; ++i) {
        if (given[i])
            parts_[i] = given[i];
    }
    finish();
}

QuorlUrl::QuorlUrl(const QuorlUrl& other) : parts_(other.parts_)
{
    finish();
}

QuorlUrl::~QuorlUrl() = default;

bool QuorlUrl::operator==(const QuorlUrl& other) const
{
    return text_ == other.text_;
}

bool QuorlUrl::operator!=(const QuorlUrl& other) const
{
    return !(*this == other);
}

// RFC 1808 section 2.4: fragment, scheme, netloc, query, params, and what is
// left is the path. A component is present exactly when its separator is,
// the path when it is not empty.
void QuorlUrl::parse(const char* text)
{
    parts_ = {};
    std::string_view rest(text ? text : "");

    parts_[FRAGMENT] = splitOffAfter(rest, '#');

    size_t schemeEnd = schemeLength(rest);
    if (schemeEnd > 0) {
        parts_[SCHEME] = std::string(rest.substr(0, schemeEnd));
        rest.remove_prefix(schemeEnd + 1);
    }

    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        size_t slash = rest.find('/');
        parts_[NETLOC] = std::string(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }

    parts_[QUERY] = splitOffAfter(rest, '?');
    parts_[PARAMS] = splitOffAfter(rest, ';');
    if (!rest.empty())
        parts_[PATH] = std::string(rest);
}

// RFC 1808 section 4, steps 1 to 6; the caller recombines (step 7). An empty
// component that is present counts as given: "//" names an empty netloc and
// "?" an empty query, neither inherits the base's.
void QuorlUrl::resolveAgainst(const QuorlUrl& base)
{
    if (base.text_.empty())
        return;  // step 1: no base, the reference stands alone
    bool referenceEmpty = true;
    for (const Component& part : parts_)
        referenceEmpty = referenceEmpty && !part;
    if (referenceEmpty) {
        parts_ = base.parts_;  // step 2a
        return;
    }
    if (parts_[SCHEME])
        return;  // step 2b
    parts_[SCHEME] = base.parts_[SCHEME];
    if (parts_[NETLOC])
        return;  // step 3
    parts_[NETLOC] = base.parts_[NETLOC];
    Component& path = parts_[PATH];
    if (path && !path->empty() && (*path)[0] == '/')
        return;  // step 4
    if (!path || path->empty()) {
        // step 5
        path = base.parts_[PATH];
        if (parts_[PARAMS])
            return;
        parts_[PARAMS] = base.parts_[PARAMS];
        if (parts_[QUERY])
            return;
        parts_[QUERY] = base.parts_[QUERY];
        return;
    }
    path = removeDotSegments(mergePaths(base.parts_[NETLOC], base.parts_[PATH], *path));
}

bool QuorlUrl::finish()
{
    const Component& schemePart = parts_[SCHEME];
    const Component& netlocPart = parts_[NETLOC];
    const Component& pathPart = parts_[PATH];

    size_t length = 8;  // separators
    for (const Component& part : parts_)
        length += part ? part->size() : 0;
    text_.clear();
    text_.reserve(length);
    bool adjusted = false;  // the text does not parse back to the components
    if (schemePart) {
        text_ += *schemePart;
        text_ += ':';
        adjusted = schemeLength(text_) != schemePart->size();
    }
    if (netlocPart) {
        text_ += "//";
        adjusted |= appendEscaped(text_, *netlocPart, "/#");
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
            text_ += lead;
            adjusted = true;
        }
        adjusted |= appendEscaped(text_, *pathPart, ";?#");
    } else {
        adjusted |= pathPart.has_value();  // an empty path reads back absent
        if (netlocPart && (parts_[PARAMS] || parts_[QUERY])) {
            text_ += '/';  // otherwise the netloc would run on into them
            adjusted = true;
        }
    }
    if (parts_[PARAMS]) {
        text_ += ';';
        adjusted |= appendEscaped(text_, *parts_[PARAMS], "?#");
    }
    if (parts_[QUERY]) {
        text_ += '?';
        adjusted |= appendEscaped(text_, *parts_[QUERY], "#");
    }
    if (parts_[FRAGMENT]) {
        text_ += '#';
        text_ += *parts_[FRAGMENT];
    }

    const char** exposed[COMPONENT_COUNT] = {&scheme, &netloc, &path, &params, &query, &fragment};
    for (int i = 0; i < COMPONENT_COUNT; ++i)
        *exposed[i] = parts_[i] ? parts_[i]->c_str() : nullptr;
    text = text_.c_str();
    return !adjusted;
}
