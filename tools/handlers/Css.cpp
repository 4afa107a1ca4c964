// Css.cpp - the references of CSS: url(...) in all its forms, the target of
// @import and the strings of image-set(), found by a tokenizer that follows the CSS syntax rules so that
// comments, strings and names that merely contain "url(" are no references.
//
// The tokenizer works on the bytes as written: line breaks CR, FF and CR LF
// count as one newline, NUL reads as U+FFFD, and every other byte above
// ASCII is a name character, so text in any ASCII-compatible encoding scans.
// Only the tokens that matter for references are produced.
#include "ScanInternal.h"

#include <BxRef.h>

#include <strings.h>

namespace bxscan {

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";

bool isNewline(char c)
{
    return c == '\n' || c == '\r' || c == '\f';
}

bool isCssSpace(char c)
{
    return isNewline(c) || c == ' ' || c == '\t';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHex(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isNameStart(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || u >= 0x80 || c == '\0';
}

bool isNameChar(char c)
{
    return isNameStart(c) || isDigit(c) || c == '-';
}

// Characters that an unquoted url(...) may not hold.
bool isNonPrintable(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return u <= 0x08 || u == 0x0B || (u >= 0x0E && u <= 0x1F) || u == 0x7F;
}

enum class Kind { END, SPACE, STRING, BAD, URL, FUNCTION, OPEN, CLOSE, AT_KEYWORD, SEMICOLON, BLOCK, OTHER };

struct Token {
    Kind kind = Kind::END;
    std::string value;  // decoded: string content, url, function or at-keyword name
    size_t begin = 0;   // STRING and URL: where the content is written
    size_t end = 0;
    char quote = 0;
};

class Tokenizer {
public:
    explicit Tokenizer(std::string_view css) : s_(css) {}

    Token next();

private:
    char at(size_t i) const { return i < s_.size() ? s_[i] : '\0'; }
    bool more(size_t i) const { return i < s_.size(); }

    bool validEscape(size_t i) const { return more(i) && s_[i] == '\\' && !(more(i + 1) && isNewline(s_[i + 1])); }
    bool startsIdent(size_t i) const;
    bool startsNumber(size_t i) const;

    void consumeEscape(std::string& out);  // p_ at the character after the backslash
    std::string consumeName();
    void consumeNumeric();
    void consumeNewline();
    Token consumeString(char quote);
    Token consumeUrl();
    void consumeBadUrlRemnants();
    Token consumeIdentLike();

    std::string_view s_;
    size_t p_ = 0;
};

bool Tokenizer::startsIdent(size_t i) const
{
    if (!more(i))
        return false;
    if (s_[i] == '-')
        return (more(i + 1) && (isNameStart(s_[i + 1]) || s_[i + 1] == '-')) || validEscape(i + 1);
    if (s_[i] == '\\')
        return validEscape(i);
    return isNameStart(s_[i]);
}

bool Tokenizer::startsNumber(size_t i) const
{
    if (!more(i))
        return false;
    if (s_[i] == '+' || s_[i] == '-')
        return (more(i + 1) && isDigit(s_[i + 1])) || (at(i + 1) == '.' && more(i + 2) && isDigit(s_[i + 2]));
    if (s_[i] == '.')
        return more(i + 1) && isDigit(s_[i + 1]);
    return isDigit(s_[i]);
}

void Tokenizer::consumeNewline()
{
    if (s_[p_] == '\r' && at(p_ + 1) == '\n')
        ++p_;
    ++p_;
}

void Tokenizer::consumeEscape(std::string& out)
{
    if (!more(p_)) {
        out += kReplacement;
        return;
    }
    if (!isHex(s_[p_])) {
        if (s_[p_] == '\0')
            out += kReplacement;
        else
            out += s_[p_];
        ++p_;
        return;
    }
    unsigned long value = 0;
    for (int n = 0; n < 6 && more(p_) && isHex(s_[p_]); ++n, ++p_) {
        const char c = s_[p_];
        value = value * 16 + (isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    if (more(p_) && isCssSpace(s_[p_]))
        consumeNewline();  // one white space ends the escape; CR LF counts as one
    appendUtf8(out, value == 0 ? 0xFFFD : value);
}

std::string Tokenizer::consumeName()
{
    std::string name;
    while (more(p_)) {
        const char c = s_[p_];
        if (isNameChar(c)) {
            if (c == '\0')
                name += kReplacement;
            else
                name += c;
            ++p_;
        } else if (validEscape(p_)) {
            ++p_;
            consumeEscape(name);
        } else {
            break;
        }
    }
    return name;
}

void Tokenizer::consumeNumeric()
{
    if (s_[p_] == '+' || s_[p_] == '-')
        ++p_;
    while (more(p_) && isDigit(s_[p_]))
        ++p_;
    if (at(p_) == '.' && more(p_ + 1) && isDigit(s_[p_ + 1])) {
        p_ += 2;
        while (more(p_) && isDigit(s_[p_]))
            ++p_;
    }
    if (at(p_) == 'e' || at(p_) == 'E') {
        const size_t sign = (at(p_ + 1) == '+' || at(p_ + 1) == '-') ? 1 : 0;
        if (more(p_ + 1 + sign) && isDigit(s_[p_ + 1 + sign])) {
            p_ += 1 + sign;
            while (more(p_) && isDigit(s_[p_]))
                ++p_;
        }
    }
    if (startsIdent(p_))
        consumeName();  // a dimension's unit: "1url(" is no url
    else if (at(p_) == '%')
        ++p_;
}

Token Tokenizer::consumeString(char quote)
{
    Token token;
    token.kind = Kind::STRING;
    token.quote = quote;
    ++p_;
    token.begin = p_;
    while (more(p_)) {
        const char c = s_[p_];
        if (c == quote) {
            token.end = p_++;
            return token;
        }
        if (isNewline(c)) {
            token.kind = Kind::BAD;  // the newline is left for the next token
            token.end = p_;
            return token;
        }
        if (c == '\\') {
            if (!more(p_ + 1)) {
                ++p_;
            } else if (isNewline(s_[p_ + 1])) {
                ++p_;
                consumeNewline();  // an escaped newline continues the string
            } else {
                ++p_;
                consumeEscape(token.value);
            }
            continue;
        }
        if (c == '\0')
            token.value += kReplacement;
        else
            token.value += c;
        ++p_;
    }
    token.end = p_;
    return token;
}

void Tokenizer::consumeBadUrlRemnants()
{
    while (more(p_)) {
        if (s_[p_] == ')') {
            ++p_;
            return;
        }
        if (validEscape(p_)) {
            ++p_;
            std::string ignored;
            consumeEscape(ignored);
        } else {
            ++p_;
        }
    }
}

// p_ at the first character after "url(" and its white space.
Token Tokenizer::consumeUrl()
{
    Token token;
    token.kind = Kind::URL;
    token.begin = p_;
    while (true) {
        if (!more(p_)) {
            token.end = p_;
            return token;
        }
        const char c = s_[p_];
        if (c == ')') {
            token.end = p_++;
            return token;
        }
        if (isCssSpace(c)) {
            const size_t spaceStart = p_;
            while (more(p_) && isCssSpace(s_[p_]))
                ++p_;
            if (!more(p_) || s_[p_] == ')') {
                token.end = spaceStart;
                if (more(p_))
                    ++p_;
                return token;
            }
            consumeBadUrlRemnants();
            token.kind = Kind::BAD;
            return token;
        }
        if (c == '"' || c == '\'' || c == '(' || isNonPrintable(c)) {
            consumeBadUrlRemnants();
            token.kind = Kind::BAD;
            return token;
        }
        if (c == '\\') {
            if (!validEscape(p_)) {
                consumeBadUrlRemnants();
                token.kind = Kind::BAD;
                return token;
            }
            ++p_;
            consumeEscape(token.value);
            continue;
        }
        if (c == '\0')
            token.value += kReplacement;
        else
            token.value += c;
        ++p_;
    }
}

Token Tokenizer::consumeIdentLike()
{
    std::string name = consumeName();
    Token token;
    if (at(p_) != '(') {
        token.kind = Kind::OTHER;
        return token;
    }
    ++p_;
    if (strcasecmp(name.c_str(), "url") == 0 && name.size() == 3) {
        size_t q = p_;
        while (more(q) && isCssSpace(s_[q]))
            ++q;
        if (!(more(q) && (s_[q] == '"' || s_[q] == '\''))) {
            p_ = q;
            return consumeUrl();
        }
    }
    token.kind = Kind::FUNCTION;
    token.value = std::move(name);
    return token;
}

Token Tokenizer::next()
{
    Token token;
    while (more(p_)) {
        const char c = s_[p_];
        if (c == '/' && at(p_ + 1) == '*') {
            const size_t close = s_.find("*/", p_ + 2);
            p_ = close == std::string_view::npos ? s_.size() : close + 2;
            continue;  // a comment is no token at all
        }
        if (isCssSpace(c)) {
            while (more(p_) && isCssSpace(s_[p_]))
                ++p_;
            token.kind = Kind::SPACE;
            return token;
        }
        if (c == '"' || c == '\'')
            return consumeString(c);
        if (c == '#') {
            ++p_;
            if (more(p_) && (isNameChar(s_[p_]) || validEscape(p_)))
                consumeName();
            token.kind = Kind::OTHER;
            return token;
        }
        if (c == '+' || c == '.' || isDigit(c)) {
            if (startsNumber(p_))
                consumeNumeric();
            else
                ++p_;
            token.kind = Kind::OTHER;
            return token;
        }
        if (c == '-') {
            if (startsNumber(p_)) {
                consumeNumeric();
            } else if (s_.compare(p_, 3, "-->") == 0) {
                p_ += 3;
            } else if (startsIdent(p_)) {
                return consumeIdentLike();
            } else {
                ++p_;
            }
            token.kind = Kind::OTHER;
            return token;
        }
        if (c == '<') {
            p_ += s_.compare(p_, 4, "<!--") == 0 ? 4 : 1;
            token.kind = Kind::OTHER;
            return token;
        }
        if (c == '@') {
            ++p_;
            if (startsIdent(p_)) {
                token.kind = Kind::AT_KEYWORD;
                token.value = consumeName();
            } else {
                token.kind = Kind::OTHER;
            }
            return token;
        }
        if (c == '\\') {
            if (validEscape(p_))
                return consumeIdentLike();
            ++p_;
            token.kind = Kind::OTHER;
            return token;
        }
        if (isNameStart(c))
            return consumeIdentLike();
        ++p_;
        token.kind = c == ';'                ? Kind::SEMICOLON
                     : c == '{' || c == '}' ? Kind::BLOCK
                     : c == '('             ? Kind::OPEN
                     : c == ')'             ? Kind::CLOSE
                                            : Kind::OTHER;
        return token;
    }
    return token;
}

bool isImageSet(const std::string& name)
{
    return strcasecmp(name.c_str(), "image-set") == 0 || strcasecmp(name.c_str(), "-webkit-image-set") == 0;
}

}  // namespace

void findCssRefs(std::string_view css, std::vector<CssRef>& out)
{
    Tokenizer tokenizer(css);
    bool importPending = false;   // right after "@import"
    bool inNamespace = false;     // the prelude of "@namespace" names no resource
    bool urlFunction = false;     // right after "url(" followed by a string
    // The open parentheses of the current declaration, each true when it is
    // that of an image-set(), whose bare strings are URLs.
    std::vector<bool> parens;
    while (true) {
        Token token = tokenizer.next();
        if (token.kind == Kind::END)
            break;
        if (token.kind == Kind::SPACE)
            continue;
        const bool asImport = importPending;
        importPending = false;
        const bool asUrl = urlFunction;
        urlFunction = false;
        switch (token.kind) {
        case Kind::URL:
            if (!inNamespace)
                out.push_back(CssRef{token.begin, token.end, std::move(token.value), BxRefSyntax::CSS_URL, 0, asImport});
            break;
        case Kind::STRING:
            if ((asUrl || asImport || (!parens.empty() && parens.back())) && !inNamespace)
                out.push_back(CssRef{token.begin, token.end, std::move(token.value), BxRefSyntax::CSS_STRING,
                                     token.quote, asImport});
            break;
        case Kind::FUNCTION:
            if (token.value.size() == 3 && strcasecmp(token.value.c_str(), "url") == 0) {
                urlFunction = true;
                importPending = asImport;  // "@import url("x.css")"
            }
            parens.push_back(isImageSet(token.value));
            break;
        case Kind::OPEN:
            parens.push_back(false);
            break;
        case Kind::CLOSE:
            if (!parens.empty())
                parens.pop_back();
            break;
        case Kind::AT_KEYWORD:
            importPending = strcasecmp(token.value.c_str(), "import") == 0;
            inNamespace = strcasecmp(token.value.c_str(), "namespace") == 0;
            break;
        case Kind::SEMICOLON:
        case Kind::BLOCK:
            inNamespace = false;
            parens.clear();  // an unclosed parenthesis ends with its declaration
            break;
        default:
            break;
        }
    }
}

void addCssRefs(std::string_view css, const DecodedText* decoded, size_t base,
                BxRefContainer container, char attributeQuote, size_t valueBegin,
                size_t valueEnd, std::vector<BxFoundRef>& out)
{
    std::vector<CssRef> found;
    findCssRefs(css, found);
    for (const CssRef& at : found) {
        if (decoded && !decoded->isWrittenExactly(at.begin, at.end))
            continue;  // runs across markup, or lies inside an entity's text: no text of its own to replace
        BxFoundRef ref;
        ref.begin = decoded ? decoded->writtenBegin(at.begin) : base + at.begin;
        ref.end = decoded ? decoded->writtenEnd(at.end) : base + at.end;
        ref.url = cleanUrl(at.url);
        ref.flags = at.import ? BxRef::DEPENDS_UPON : BxRef::INLINES;
        ref.syntax = at.syntax;
        ref.stringQuote = at.quote;
        ref.container = container;
        ref.attributeQuote = attributeQuote;
        ref.valueBegin = valueBegin;
        ref.valueEnd = valueEnd;
        out.push_back(std::move(ref));
    }
}

}  // namespace bxscan

std::vector<BxFoundRef> BxRefScan::scanCss(std::string_view document)
{
    std::vector<BxFoundRef> refs;
    bxscan::addCssRefs(document, nullptr, 0, BxRefContainer::RAW, 0, 0, 0, refs);
    bxscan::finish(document, refs);
    return refs;
}
