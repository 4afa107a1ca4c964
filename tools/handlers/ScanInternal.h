// ScanInternal.h - pieces the format scanners share: decoded texts that know
// where each decoded byte was written, character reference decoding, the CSS
// reference finder and the finishing of a scan. Not installed; not API.
#ifndef BX_SCAN_INTERNAL_H
#define BX_SCAN_INTERNAL_H

#include "BxRefScan.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace bxscan {

// A text decoded from the bytes it was written as (character references,
// CDATA sections). Plain runs map byte for byte; a decoded reference maps as
// a whole to the bytes it was written as, so a range that starts or ends
// inside one grows to cover all of it.
class DecodedText {
public:
    explicit DecodedText(size_t writtenStart) : writtenEnd_(writtenStart) {}

    // cdata: the bytes are the content of a CDATA section.
    void appendVerbatim(std::string_view bytes, size_t writtenAt, bool cdata = false);
    void appendDecoded(std::string_view expansion, size_t writtenBegin, size_t writtenEnd);
    // Written bytes that decode to nothing (the markup of a CDATA section).
    void skipWritten(size_t writtenEnd) { writtenEnd_ = writtenEnd; }

    const std::string& text() const { return text_; }

    // The written offset of the start of decoded range [b, ...) and of the
    // end of decoded range [..., e).
    size_t writtenBegin(size_t b) const;
    size_t writtenEnd(size_t e) const;

    // Whether written range [b, e) lies inside one CDATA section.
    bool isCdata(size_t b, size_t e) const;

    // Whether decoded range [b, e) was written without markup in between
    // (it does not run across the end of a CDATA section, say).
    bool isContiguous(size_t b, size_t e) const;
    // Whether decoded range [b, e) has written bytes of its own: it is
    // contiguous, and begins and ends where what it decodes from does (not
    // inside the expansion of a reference that stands for more than it).
    bool isWrittenExactly(size_t b, size_t e) const;

private:
    struct Piece {
        size_t decoded;     // first decoded byte
        size_t written;     // where it was written
        size_t writtenEnd;  // end of what it was written as
        bool verbatim;
        bool cdata;
    };
    size_t pieceAt(size_t decodedPos) const;

    std::string text_;
    std::vector<Piece> pieces_;
    size_t writtenEnd_;
};

// Decodes HTML character references in raw, written at document offset
// base. In an attribute value a named reference without its ";" is kept when
// "=" or an alphanumeric follows, as HTML parsers do. With cdata, CDATA
// sections are taken verbatim (text of SVG and MathML inside HTML).
DecodedText decodeHtml(std::string_view raw, size_t base, bool inAttribute, bool cdata);

// The general entities that an XML document declares in its internal
// subset, expanded on demand. External entities are never read. Expansion is
// bounded: an entity whose replacement would grow too large or nest too deep,
// or that refers to itself, has none, and a document's expansions together
// have a budget; what is not expanded stays as written.
class XmlEntities {
public:
    // The first declaration of a name binds; literal is the quoted value as
    // written, external is a SYSTEM or PUBLIC one.
    void declare(std::string_view name, std::string_view literal, bool external);
    bool empty() const { return entities_.empty(); }

    // The text &name; stands for, or null when it stays as written. Each
    // answer is charged to the document's budget.
    const std::string* expand(std::string_view name);

private:
    enum class State { DECLARED, EXPANDING, EXPANDED, UNUSABLE };
    struct Entity {
        std::string text;  // the replacement text; once EXPANDED, what it stands for
        State state;
    };
    std::unordered_map<std::string, Entity> entities_;
    size_t budget_ = size_t(4) << 20;
    int depth_ = 0;
};

// Decodes the five XML entities and numeric character references, and those
// of entities when given; any other reference stays as written. With content
// (raw is the content of an element), CDATA sections are taken verbatim and
// comments and processing instructions decode to nothing.
DecodedText decodeXml(std::string_view raw, size_t base, bool content, XmlEntities* entities = nullptr);

// Appends the UTF-8 form of a code point (U+FFFD for what no character is).
void appendUtf8(std::string& out, unsigned long codePoint);

// One reference found by the CSS tokenizer, in the coordinates of its input.
struct CssRef {
    size_t begin;
    size_t end;
    std::string url;
    BxRefSyntax syntax;  // CSS_URL or CSS_STRING
    char quote;
    bool import;  // the target of an @import
};

// The url(...), @import and image-set() references of a style sheet or
// declaration list.
void findCssRefs(std::string_view css, std::vector<CssRef>& out);

// Adds the references of CSS text that lies in the document as decoded
// (null: written verbatim at offset base), placed in container.
void addCssRefs(std::string_view css, const DecodedText* decoded, size_t base,
                BxRefContainer container, char attributeQuote, size_t valueBegin,
                size_t valueEnd, std::vector<BxFoundRef>& out);

// The URL a text stands for: leading and trailing ASCII white space dropped
// and tabs and line breaks inside removed, as URL parsers do.
std::string cleanUrl(std::string_view text);

// The reference that decoded range [b, e) holds, without the white space
// around it: its written bytes and its URL.
BxFoundRef refIn(const DecodedText& decoded, size_t b, size_t e);

bool isHtmlSpace(char c);

// Where the HTML scan meets a construct on which parsers built on an older
// tree construction part from the current HTML standard, which the scan
// follows, or on which gumbo misplaces what it read: tests hold such a
// parser's scan against this one up to the first of them.
enum HtmlDeparture : unsigned {
    SELECT_CONTENT = 1,          // an element inside select other than the few the old select kept
    UNKNOWN_END_TAG = 2,         // an end tag of a name an older parser does not know, which it
                                 // matches with another element it does not know
    FOREIGN_P_BR_END_TAG = 4,    // </p> or </br> in SVG or MathML, which now ends it
    REPEATED_BARE_ATTRIBUTE = 8, // a repeated attribute without a value, then another attribute
    NULL_IN_TAG = 16,            // U+0000 NULL in a tag's or an attribute's name
    FOREIGN_END_TAG = 32,        // in SVG or MathML, an end tag with more than its name, or that
                                 // names both an open foreign element and an open HTML one
    MISNESTED_FORMATTING = 64,   // a formatting element closed out of order, which the adoption
                                 // agency and the reopening of formatting elements rework
    VALUE_STARTS_WITH_REFERENCE = 128,  // an unquoted value that begins with "&" (gumbo places it after)
    INVALID_UTF8_IN_TAG = 256,   // bytes that are no UTF-8 in a tag (gumbo decodes them first)
    LONG_NUMERIC_REFERENCE = 512,  // a numeric character reference of 7 digits or more
    EMPTY_END_TAG_BEFORE_TAG = 2048,  // "</>" right before a tag, which gumbo reads as part of it
    FOSTER_PARENTED = 4096,      // an element a table may not hold, placed before the table: the
                                 // scan follows the table's insertion modes only roughly
    STYLE_TEXT_EXTENT = 1024,    // an SVG or MathML style's text around dropped markup or at the
                                 // end of the input, whose written extent gumbo gives otherwise
};

struct HtmlDepartures {
    size_t first = std::string_view::npos;  // the written offset of the first
    unsigned seen = 0;                      // HtmlDeparture bits
    void note(HtmlDeparture what, size_t at)
    {
        seen |= what;
        first = std::min(first, at);
    }
};

// scanHtml, noting the departures it meets.
std::vector<BxFoundRef> scanHtml(std::string_view document, HtmlDepartures* departures);

// Sorts by position, drops repeats and overlaps, and numbers the lines.
void finish(std::string_view document, std::vector<BxFoundRef>& refs);

}  // namespace bxscan

#endif
