// ScanCommon.cpp - decoded texts with their way back to the written bytes,
// HTML and XML character reference decoding, URL cleaning and the finishing
// of a scan.
#include "ScanInternal.h"

#include <algorithm>
#include <cstring>

namespace bxscan {

// ---- decoded texts -----------------------------------------------------------

void DecodedText::appendVerbatim(std::string_view bytes, size_t writtenAt, bool cdata)
{
    // Returns before writtenEnd_ is touched, so an empty run leaves neither a piece nor a changed
    // end behind.
    if (bytes.empty())
        return;
    if (!pieces_.empty()) {
        Piece& last = pieces_.back();
        // Runs merge only when they adjoin in the written bytes and agree on cdata. One offset
        // then holds for the whole piece, and two CDATA sections back to back stay apart, because
        // their markup lies between them.
        if (last.verbatim && last.cdata == cdata && last.writtenEnd == writtenAt) {
            last.writtenEnd += bytes.size();
            text_.append(bytes);
            writtenEnd_ = last.writtenEnd;
            return;
        }
    }
    // The piece has to be recorded before text_ grows, since text_.size() is its first decoded
    // byte at this point.
    pieces_.push_back(Piece{text_.size(), writtenAt, writtenAt + bytes.size(), true, cdata});
    text_.append(bytes);
    writtenEnd_ = writtenAt + bytes.size();
}

void DecodedText::appendDecoded(std::string_view expansion, size_t writtenBegin, size_t writtenEnd)
{
    // An entity may stand for nothing. It gets no piece, because a piece without decoded bytes
    // would share its start with the next one and pieceAt could not tell them apart. Only the
    // written end moves on.
    if (expansion.empty()) {
        writtenEnd_ = writtenEnd;
        return;
    }
    pieces_.push_back(Piece{text_.size(), writtenBegin, writtenEnd, false, false});
    text_.append(expansion);
    writtenEnd_ = writtenEnd;
}

// Binary search for the last piece that starts at or before decodedPos. With pieces starting at 0,
// 3 and 4, position 3 finds the third as the first one after it and answers index 1. There must be
// at least one piece: with none, the subtraction wraps around.
size_t DecodedText::pieceAt(size_t decodedPos) const
{
    auto after = std::upper_bound(pieces_.begin(), pieces_.end(), decodedPos,
                                  [](size_t pos, const Piece& piece) { return pos < piece.decoded; });
    return static_cast<size_t>(after - pieces_.begin()) - 1;
}

// For "a&amp;b" written at offset 10, the pieces are "a" at 10, "&" at 11 to 16 and "b" at 16.
// Decoded position 1 maps to 11 and position 2 to 16.
size_t DecodedText::writtenBegin(size_t b) const
{
    // Covers the empty text too, which has no piece to look up.
    if (b >= text_.size())
        return writtenEnd_;
    const Piece& piece = pieces_[pieceAt(b)];
    return piece.verbatim ? piece.written + (b - piece.decoded) : piece.written;
}

size_t DecodedText::writtenEnd(size_t e) const
{
    if (e == 0)
        return pieces_.empty() ? writtenEnd_ : pieces_.front().written;
    // Looks up the last byte inside the range, not the one after it. An end on a piece boundary
    // thus stays with the piece before it and does not take in markup skipped between the two. e
    // must not exceed the size of the text.
    const Piece& piece = pieces_[pieceAt(e - 1)];
    return piece.verbatim ? piece.written + (e - piece.decoded) : piece.writtenEnd;
}

bool DecodedText::isCdata(size_t b, size_t e) const
{
    // b and e are written offsets here, unlike in the other range queries, so the search goes by
    // Piece::written. That works because pieces are appended in written order.
    auto after = std::upper_bound(pieces_.begin(), pieces_.end(), b,
                                  [](size_t pos, const Piece& piece) { return pos < piece.written; });
    if (after == pieces_.begin())
        return false;
    const Piece& piece = *(after - 1);
    return piece.cdata && e <= piece.writtenEnd;
}

bool DecodedText::isWrittenExactly(size_t b, size_t e) const
{
    if (b >= e)
        return true;
    const Piece& first = pieces_[pieceAt(b)];
    const size_t lastIndex = pieceAt(e - 1);
    // Where the last piece ends in decoded bytes; pieces store only their start, so it is the
    // start of the next one or the end of the text.
    const size_t lastEnd = lastIndex + 1 < pieces_.size() ? pieces_[lastIndex + 1].decoded : text_.size();
    // A verbatim piece may be cut anywhere, a decoded one only at its edges. If an entity expands
    // to the five bytes "a.png", [0, 5) passes but [0, 3) fails, as no written bytes stand for
    // "a.p" alone.
    return (first.verbatim || first.decoded == b) && (pieces_[lastIndex].verbatim || lastEnd == e)
           && isContiguous(b, e);
}

bool DecodedText::isContiguous(size_t b, size_t e) const
{
    if (b >= e)
        return true;
    const size_t last = pieceAt(e - 1);
    // A gap between neighbouring pieces means that something written there decoded to nothing:
    // CDATA markup, a comment, a processing instruction or an empty entity.
    for (size_t k = pieceAt(b); k < last; ++k) {
        if (pieces_[k].writtenEnd != pieces_[k + 1].written)
            return false;
    }
    return true;
}

// ---- character references --------------------------------------------------------

namespace {

struct NamedRef {
    const char* name;
    const char* expansion;
};

const NamedRef kNamedRefs[] = {
#include "HtmlCharRefs.inc"
};

const NamedRef* findNamedRef(std::string_view name)
{
    const NamedRef* end = kNamedRefs + sizeof kNamedRefs / sizeof kNamedRefs[0];
    // The binary search needs the included table sorted by name in byte order, with "amp" before
    // "amp;". Callers pass the ";" as part of the name when it was written, so the two forms are
    // separate entries.
    const NamedRef* found = std::lower_bound(
        kNamedRefs, end, name, [](const NamedRef& ref, std::string_view key) { return ref.name < key; });
    return found != end && found->name == name ? found : nullptr;
}

bool isAsciiAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// What HTML makes of numeric references to the C1 controls.
unsigned long windows1252(unsigned long c)
{
    static const unsigned short table[32] = {
        0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    // For example, 0x80 becomes 0x20AC, the euro sign, while entries such as 0x81 map to
    // themselves. Only decodeHtml applies this; XML takes the number as it is.
    return c >= 0x80 && c <= 0x9F ? table[c - 0x80] : c;
}

// A numeric reference at raw[at] ("&#..."): its length and code point, or
// length 0 when there are no digits. The ";" is optional for HTML.
size_t parseNumeric(std::string_view raw, size_t at, bool needSemicolon, unsigned long& codePoint)
{
    // Skips "&#", which the caller has already matched.
    size_t p = at + 2;
    const bool hex = p < raw.size() && (raw[p] == 'x' || raw[p] == 'X');
    if (hex)
        ++p;
    const size_t digitsStart = p;
    unsigned long value = 0;
    for (; p < raw.size(); ++p) {
        const int digit = hex ? hexDigit(raw[p]) : (raw[p] >= '0' && raw[p] <= '9' ? raw[p] - '0' : -1);
        if (digit < 0)
            break;
        // Clamping to one past the last code point keeps a long run of digits from overflowing.
        // Once there, the value stays there, whatever digits follow, and becomes U+FFFD below.
        value = std::min<unsigned long>(value * (hex ? 16 : 10) + digit, 0x110000);
    }
    if (p == digitsStart)
        return 0;
    // The ";" counts towards the length: "&#65;" answers 5, and "&#65" answers 4 for HTML but 0
    // when the ";" is required.
    if (p < raw.size() && raw[p] == ';')
        ++p;
    else if (needSemicolon)
        return 0;
    // Zero, surrogates and numbers beyond Unicode still count as references and are consumed, but
    // stand for U+FFFD.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        value = 0xFFFD;
    codePoint = value;
    return p - at;
}

// A CDATA section at raw[at]: appends its content and answers its length.
size_t takeCdata(std::string_view raw, size_t at, size_t base, DecodedText& out)
{
    static const std::string_view open = "<![CDATA[";
    const size_t contentStart = at + open.size();
    // A section that is never closed runs to the end of raw.
    size_t close = raw.find("]]>", contentStart);
    const size_t contentEnd = close == std::string_view::npos ? raw.size() : close;
    const size_t end = close == std::string_view::npos ? raw.size() : close + 3;
    out.skipWritten(base + contentStart);
    out.appendVerbatim(raw.substr(contentStart, contentEnd - contentStart), base + contentStart, true);
    // Moves the written end past "]]>", so the end of the text maps behind the section if nothing
    // follows. No piece records the markup, which leaves the gap that isContiguous looks for.
    out.skipWritten(base + end);
    return end - at;
}

bool startsCdata(std::string_view raw, size_t at)
{
    return raw.compare(at, 9, "<![CDATA[") == 0;
}

// The next position at which decoding has something to do.
size_t nextSpecial(std::string_view raw, size_t from, bool cdata)
{
    const size_t amp = raw.find('&', from);
    if (!cdata)
        return amp;
    const size_t section = raw.find("<![CDATA[", from);
    // npos is the largest size_t, so the minimum is whichever of the two was found, and npos only
    // when neither was.
    return std::min(amp, section);
}

}  // namespace

void appendUtf8(std::string& out, unsigned long c)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC takes this branch and gives the bytes E2 82 AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

DecodedText decodeHtml(std::string_view raw, size_t base, bool inAttribute, bool cdata)
{
    DecodedText out(base);
    size_t done = 0;
    while (done < raw.size()) {
        const size_t at = nextSpecial(raw, done, cdata);
        if (at == std::string_view::npos) {
            out.appendVerbatim(raw.substr(done), base + done);
            break;
        }
        out.appendVerbatim(raw.substr(done, at - done), base + done);
        // Reached only with cdata set, since nextSpecial otherwise stops at nothing but "&".
        if (raw[at] == '<') {
            done = at + takeCdata(raw, at, base, out);
            continue;
        }
        size_t length = 0;
        std::string expansion;
        if (at + 1 < raw.size() && raw[at + 1] == '#') {
            unsigned long codePoint = 0;
            length = parseNumeric(raw, at, false, codePoint);
            if (length)
                appendUtf8(expansion, windows1252(codePoint));
        } else {
            size_t runEnd = at + 1;
            while (runEnd < raw.size() && isAsciiAlnum(raw[runEnd]))
                ++runEnd;
            const std::string_view run = raw.substr(at + 1, runEnd - at - 1);
            const NamedRef* found = nullptr;
            // The whole run with its ";" is tried first, so a full name wins over a shorter one
            // that is its prefix.
            if (!run.empty() && runEnd < raw.size() && raw[runEnd] == ';'
                && (found = findNamedRef(raw.substr(at + 1, run.size() + 1)))) {
                length = run.size() + 2;
            } else {
                // The longest name that may go without its ";" (six letters at most).
                for (size_t n = std::min<size_t>(run.size(), 6); n > 0 && !found; --n) {
                    // Tries ever shorter prefixes. For "&notit;", if only "not" is in the table,
                    // length becomes 4 and "it;" is left as ordinary text.
                    found = findNamedRef(run.substr(0, n));
                    if (found)
                        length = n + 1;
                }
                const size_t next = at + length;
                // Keeps query strings whole: in an attribute, "?a=1&copy=2" keeps its "&copy"
                // because "=" follows. Clearing length as well as found sends it down the verbatim
                // path below.
                if (found && inAttribute && next < raw.size()
                    && (isAsciiAlnum(raw[next]) || raw[next] == '=')) {
                    found = nullptr;
                    length = 0;
                }
            }
            if (found)
                expansion = found->expansion;
        }
        // Only the "&" is copied, and decoding resumes right behind it, so the bytes after it are
        // still looked at. appendVerbatim joins it to the run before.
        if (!length) {
            out.appendVerbatim(raw.substr(at, 1), base + at);
            done = at + 1;
            continue;
        }
        out.appendDecoded(expansion, base + at, base + at + length);
        done = at + length;
    }
    return out;
}

// ---- XML entities -------------------------------------------------------------

namespace {

// Bounds of entity expansion: the replacement of one entity, how deep
// entities may refer to entities.
const size_t kEntityTextLimit = size_t(64) << 10;
const int kEntityDepthLimit = 16;
// Bounds how far decodeXml looks for the ";" after each "&".
const size_t kEntityNameLimit = 256;

}  // namespace

void XmlEntities::declare(std::string_view name, std::string_view literal, bool external)
{
    if (entities_.count(std::string(name)))
        return;
    Entity entity{std::string(), external ? State::UNUSABLE : State::DECLARED};
    if (!external) {
        // The replacement text: the literal with its character references
        // expanded. A parameter entity reference in it is not read, and
        // leaves the entity unusable.
        if (literal.find('%') != std::string_view::npos)
            entity.state = State::UNUSABLE;
        // Expands one level only. The literal "&#38;#60;" becomes "&#60;", which expand later
        // decodes to "<". References to other entities also wait until then.
        size_t done = 0;
        for (size_t at = literal.find("&#"); at != std::string_view::npos; at = literal.find("&#", done)) {
            unsigned long codePoint = 0;
            const size_t length = parseNumeric(literal, at, true, codePoint);
            // Without digits or the ";", the two bytes "&#" are copied as they are and the search
            // goes on behind them; otherwise it would find the same place again forever.
            entity.text.append(literal.substr(done, at - done + (length ? 0 : 2)));
            if (length)
                appendUtf8(entity.text, codePoint);
            done = at + (length ? length : 2);
        }
        entity.text.append(literal.substr(done));
    }
    // Unusable entities are stored too, so that a later declaration of the same name cannot take
    // their place.
    entities_.emplace(std::string(name), std::move(entity));
}

const std::string* XmlEntities::expand(std::string_view name)
{
    const auto found = entities_.find(std::string(name));
    Entity* entity = found == entities_.end() ? nullptr : &found->second;
    if (!entity || entity->state == State::UNUSABLE)
        return nullptr;
    // EXPANDING here means that the decoding of this very entity has led back to it. The mark set
    // below is what the outer call, still decoding it, checks once it gets control back.
    if (entity->state == State::EXPANDING || depth_ >= kEntityDepthLimit) {
        entity->state = State::UNUSABLE;  // it refers to itself, or nests too deep
        return nullptr;
    }
    if (entity->state == State::DECLARED) {
        entity->state = State::EXPANDING;
        ++depth_;
        // Passing this makes nested references come back through expand, which is how depth_ and
        // the states see them. Content is false, so "<" in the replacement is plain text.
        const DecodedText expanded = decodeXml(entity->text, 0, false, this);
        --depth_;
        if (entity->state == State::UNUSABLE || expanded.text().size() > kEntityTextLimit) {
            entity->state = State::UNUSABLE;  // too large, or it refers to itself
            return nullptr;
        }
        // Stored only after decoding is done, because the decoder reads from entity->text while it
        // runs. Later calls find the state EXPANDED and skip the decoding.
        entity->text = expanded.text();
        entity->state = State::EXPANDED;
    }
    // The entity stays EXPANDED when the budget is short, so a smaller one may still fit
    // afterwards.
    if (entity->text.size() > budget_)
        return nullptr;
    // Nested answers are charged as well: the first expansion of an entity that holds "&b;" twice
    // pays for b twice and then for its own text.
    budget_ -= entity->text.size();
    return &entity->text;
}

DecodedText decodeXml(std::string_view raw, size_t base, bool content, XmlEntities* entities)
{
    // The names include their ";", so "&lt" without it does not match. They are tried before
    // declared entities, which means a document cannot redefine them.
    static const struct {
        std::string_view name;
        char value;
    } kPredefined[] = {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};

    DecodedText out(base);
    size_t done = 0;
    while (done < raw.size()) {
        // Outside element content "<" is not looked for, so the whole branch for it below is
        // reached only with content set.
        const size_t at = content ? raw.find_first_of("&<", done) : raw.find('&', done);
        if (at == std::string_view::npos) {
            out.appendVerbatim(raw.substr(done), base + done);
            break;
        }
        out.appendVerbatim(raw.substr(done, at - done), base + done);
        if (raw[at] == '<') {
            if (startsCdata(raw, at)) {
                done = at + takeCdata(raw, at, base, out);
                continue;
            }
            const bool comment = raw.compare(at, 4, "<!--") == 0;
            if (comment || raw.compare(at, 2, "<?") == 0) {
                // A comment or processing instruction without its end swallows the rest of raw.
                const size_t close = raw.find(comment ? "-->" : "?>", at + 2);
                done = close == std::string_view::npos ? raw.size() : close + (comment ? 3 : 2);
                out.skipWritten(base + done);
                continue;
            }
            out.appendVerbatim(raw.substr(at, 1), base + at);
            done = at + 1;
            continue;
        }
        size_t length = 0;
        std::string expansion;
        if (at + 1 < raw.size() && raw[at + 1] == '#') {
            unsigned long codePoint = 0;
            length = parseNumeric(raw, at, true, codePoint);
            if (length)
                appendUtf8(expansion, codePoint);
        } else {
            for (const auto& entity : kPredefined) {
                if (raw.compare(at + 1, entity.name.size(), entity.name) == 0) {
                    length = entity.name.size() + 1;
                    expansion = entity.value;
                    break;
                }
            }
            // A declared entity's name runs up to its ";".
            size_t semicolon = at + 1;
            if (!length && entities && !entities->empty()) {
                while (semicolon < raw.size() && semicolon - at <= kEntityNameLimit
                       && std::string_view(" \t\r\n&<;").find(raw[semicolon]) == std::string_view::npos)
                    ++semicolon;
            }
            // The last condition turns away "&;", which has no name.
            if (!length && entities && semicolon < raw.size() && raw[semicolon] == ';' && semicolon > at + 1) {
                const std::string* declared = entities->expand(raw.substr(at + 1, semicolon - at - 1));
                if (declared) {
                    length = semicolon - at + 1;
                    // Copied at once, as the pointer leads into the entity's own stored text. An
                    // empty copy is still a match, because length, not expansion, decides below.
                    expansion = *declared;
                }
            }
        }
        if (!length) {
            out.appendVerbatim(raw.substr(at, 1), base + at);
            done = at + 1;
            continue;
        }
        out.appendDecoded(expansion, base + at, base + at + length);
        done = at + length;
    }
    return out;
}

// ---- URLs and finishing ----------------------------------------------------------------

bool isHtmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

std::string cleanUrl(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there and
    // be trimmed as if they were white space.
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20)
        --end;
    std::string url;
    url.reserve(end - begin);
    for (size_t i = begin; i < end; ++i) {
        // Spaces inside are kept: " a b\n.png " becomes "a b.png".
        if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r')
            url += text[i];
    }
    return url;
}

BxFoundRef refIn(const DecodedText& decoded, size_t b, size_t e)
{
    const std::string& text = decoded.text();
    // Trims the decoded text, so a space written as "&#32;" also falls outside the written range.
    // A range of nothing but white space ends with an empty URL, which finish drops.
    while (b < e && static_cast<unsigned char>(text[b]) <= 0x20)
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 0x20)
        --e;
    BxFoundRef ref;
    ref.begin = decoded.writtenBegin(b);
    ref.end = decoded.writtenEnd(e);
    ref.url = cleanUrl(std::string_view(text).substr(b, e - b));
    return ref;
}

// The line breaks in document bytes [from, to).
static int countLines(std::string_view document, size_t from, size_t to)
{
    int lines = 0;
    const char* at = document.data() + from;
    const char* end = document.data() + to;
    // Needs from <= to, or the length wraps around. "\r\n" counts once and a lone "\r" not at all.
    while ((at = static_cast<const char*>(memchr(at, '\n', static_cast<size_t>(end - at))))) {
        ++lines;
        ++at;
    }
    return lines;
}

void finish(std::string_view document, std::vector<BxFoundRef>& refs)
{
    // At the same start the shorter range comes first. The stable sort keeps equal ranges in the
    // order they were found, so the first of them is the one kept.
    const auto before = [](const BxFoundRef& a, const BxFoundRef& b) {
        return a.begin != b.begin ? a.begin < b.begin : a.end < b.end;
    };
    if (!std::is_sorted(refs.begin(), refs.end(), before))  // scans mostly find them in order
        std::stable_sort(refs.begin(), refs.end(), before);
    std::vector<BxFoundRef> kept;
    kept.reserve(refs.size());
    size_t lineAt = 0;
    int line = 1;
    for (BxFoundRef& ref : refs) {
        // Has to come before countLines, which trusts its offsets to lie inside the document.
        if (ref.end > document.size() || ref.begin > ref.end)
            continue;
        if (ref.url.empty())
            continue;  // the document itself: nothing to follow or rewrite
        // A reference may start exactly where the last kept one ends; only a real overlap is
        // dropped.
        if (!kept.empty() && ref.begin < kept.back().end)
            continue;  // the same attribute reached twice (cloned elements), or a nested find
        // Counts only from the last kept reference to this one, so the document is passed over
        // once. This relies on the sorted order.
        line += countLines(document, lineAt, ref.begin);
        lineAt = ref.begin;
        ref.line = line;
        kept.push_back(std::move(ref));
    }
    refs.swap(kept);
}

}  // namespace bxscan

std::vector<BxFoundRef> BxRefScan::scan(BxRefFormat format, std::string_view document)
{
    switch (format) {
    case BxRefFormat::HTML:
        return scanHtml(document);
    case BxRefFormat::CSS:
        return scanCss(document);
    case BxRefFormat::XHTML:
        return scanXhtml(document);
    case BxRefFormat::SVG:
        break;
    }
    // SVG arrives here by its break, as would any value outside the enumerators.
    return scanSvg(document);
}
