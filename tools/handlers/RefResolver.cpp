// RefResolver.cpp - the base element, bare fragments, backslashes and ";" in
// the references of a web document.
#include "BxRefResolver.h"

#include <BxPart.h>

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// The scheme a URL text starts with ("" when it has none), as URL parsers
// read it: a letter, then letters, digits, "+", "-" or ".", then ":".
std::string_view schemeOf(std::string_view text)
{
    if (text.empty() || !isalpha(static_cast<unsigned char>(text[0])))
        return std::string_view();
    // The first character outside the scheme set ends the search, so "a/b:c" has no scheme
    // although a colon follows later.
    for (size_t i = 1; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ':')
            return text.substr(0, i);
        if (!isalnum(c) && c != '+' && c != '-' && c != '.')
            break;
    }
    return std::string_view();
}

bool isSpecialScheme(std::string_view scheme)
{
    // The sizes are compared first because a string_view has no terminating NUL; case is ignored,
    // so "HTTP" matches.
    for (const char* special : {"file", "http", "https", "ws", "wss", "ftp"}) {
        if (scheme.size() == strlen(special) && strncasecmp(scheme.data(), special, scheme.size()) == 0)
            return true;
    }
    return false;
}

std::string withSlashes(const std::string& text, const QuorlUrl& base)
{
    // With no "?" or "#", find_first_of gives npos, which min turns into the text's length, so
    // that end can bound the replace below.
    const size_t end = std::min(text.find_first_of("?#"), text.size());
    if (text.find('\\') >= end)
        return text;
    const std::string_view scheme = schemeOf(text);
    // A text without a scheme takes that of base: "a\b?c\d" becomes "a/b?c\d" under http, but
    // stays as written under a scheme not in the list.
    if (!isSpecialScheme(scheme.empty() ? std::string_view(base.scheme ? base.scheme : "") : scheme))
        return text;
    std::string slashed = text;
    std::replace(slashed.begin(), slashed.begin() + static_cast<std::ptrdiff_t>(end), '\\', '/');
    return slashed;
}

}  // namespace

BxRefResolver::BxRefResolver(const QuorlUrl& document, const std::vector<BxFoundRef>& refs) : document_(document)
{
    for (const BxFoundRef& ref : refs) {
        if (ref.role != BxRefRole::BASE)
            continue;
        std::unique_ptr<QuorlUrl> candidate(new QuorlUrl(withSlashes(ref.url, document).c_str(), &document));
        // The candidate was parsed from c_str(), which stops at a NUL, so a text holding one is
        // refused rather than used cut short.
        if (candidate->scheme && !BxPart::isImmediateDataUrl(candidate.get())
            && ref.url.find('\0') == std::string::npos)
            base_ = std::move(candidate);
        // The first base element decides even when it was refused: base_ then stays null and later
        // ones are not tried.
        break;
    }
}

BxRefResolver::~BxRefResolver() = default;

// Once base_ is set, a hyperlink "#x" no longer counts as self, while other roles still do. An
// empty url gives false, as url[0] is then NUL.
bool BxRefResolver::isSelf(const BxFoundRef& ref) const
{
    return ref.url[0] == '#' && !(base_ && ref.role == BxRefRole::HYPERLINK);
}

std::string BxRefResolver::localText(const std::string& written)
{
    const size_t end = written.find_first_of("?#");
    // This also holds when there is no ";" at all, since npos is never below end.
    if (written.find(';') >= end)
        return written;
    std::string out;
    for (size_t i = 0; i < written.size(); ++i) {
        if (written[i] == '?' || written[i] == '#')
            return out + written.substr(i);
        if (written[i] == ';')
            out += "%3B";
        else
            out += written[i];
    }
    return out;
}

std::string BxRefResolver::asBrowsersRead(const std::string& written) const
{
    return withSlashes(written, getBase());
}

// Both steps leave the query and fragment alone: under an http base, "a\b;c?d;e" becomes
// "a/b;c?d;e", then "a/b%3Bc?d;e".
QuorlUrl BxRefResolver::resolveLocal(const std::string& written) const
{
    return QuorlUrl(localText(asBrowsersRead(written)).c_str(), &getBase());
}
