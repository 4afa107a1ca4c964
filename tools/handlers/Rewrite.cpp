// Rewrite.cpp - putting new URL texts in place of references: the escapes a
// text needs for its place, and the edits that leave every other byte alone.
#include "ScanInternal.h"

namespace {

// Upper-case digits, so a byte such as 0xE9 is written as "%E9".
const char kHex[] = "0123456789ABCDEF";

// Tells which bytes cannot stand in a URL as they are: controls, space, everything from 0x7F up,
// and a few printable delimiters. "%" is not among them, so text that is already escaped passes
// unchanged, and neither are "&", "'", "(" or ")", which writeAs has to deal with.
bool mustPercentEncode(unsigned char c)
{
    if (c <= 0x20 || c >= 0x7F)
        return true;
    switch (c) {
    case '"': case '<': case '>': case '\\': case '^': case '`': case '{': case '|': case '}':
        return true;
    default:
        return false;
    }
}

// c as written in an attribute value between quote (0: none).
void appendQuoted(std::string& out, char c, char quote, BxRefContainer container)
{
    if (quote == 0 || c != quote)
        out += c;
    else if (quote == '"')
        out += "&quot;";
    else
        out += container == BxRefContainer::XML_ATTRIBUTE ? "&apos;" : "&#39;";
}

// Escapes url for its syntax and container; quote is the attribute quote
// the text goes between (0: none).
std::string writeAs(const BxFoundRef& ref, std::string_view url, char quote)
{
    const std::string encoded = BxRefScan::encodeUrl(url);
    std::string syntax;
    syntax.reserve(encoded.size());
    for (char c : encoded) {
        const bool escape = ref.syntax == BxRefSyntax::CSS_URL
                                ? (c == '(' || c == ')' || c == '\'' || c == '"' || c == '\\')
                                : ref.syntax == BxRefSyntax::CSS_STRING && (c == ref.stringQuote || c == '\\');
        if (escape)
            syntax += '\\';
        syntax += c;
    }

    std::string out;
    out.reserve(syntax.size());
    for (char c : syntax) {
        switch (ref.container) {
        case BxRefContainer::RAW:
            out += c;
            break;
        case BxRefContainer::HTML_ATTRIBUTE:
            if (c == '&')
                out += "&amp;";
            else
                appendQuoted(out, c, quote, ref.container);
            break;
        case BxRefContainer::XML_ATTRIBUTE:
            if (c == '&')
                out += "&amp;";
            else if (c == '<')
                out += "&lt;";
            else
                appendQuoted(out, c, quote, ref.container);
            break;
        case BxRefContainer::XML_TEXT:
            if (c == '&')
                out += "&amp;";
            else if (c == '<')
                out += "&lt;";
            else if (c == '>')
                out += "&gt;";
            else
                out += c;
            break;
        }
    }
    return out;
}

// A quote of 0 is not enough by itself, since it only says that no quote surrounds the text; the
// container must be an attribute too.
bool isUnquotedAttribute(const BxFoundRef& ref)
{
    return ref.attributeQuote == 0
           && (ref.container == BxRefContainer::HTML_ATTRIBUTE || ref.container == BxRefContainer::XML_ATTRIBUTE);
}

// Whether text may stand as (part of) an unquoted attribute value.
bool needsQuotes(std::string_view text)
{
    // With nothing after the "=", a parser would take whatever follows as the value.
    if (text.empty())
        return true;
    for (char c : text) {
        // The characters HTML does not allow in an unquoted value. "=" is a common one in URLs:
        // "a.png?v=2" makes planEdits quote the value.
        if (bxscan::isHtmlSpace(c) || c == '"' || c == '\'' || c == '=' || c == '<' || c == '>' || c == '`')
            return true;
    }
    return false;
}

bool isAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether the written bytes before at end in what reads as the start of a
// character reference ("&", "&#", "&am", ...), which a new text starting
// with a name character, "#", ";" or "=" would complete or change.
bool endsInOpenReference(std::string_view document, size_t at)
{
    // Steps back over letters and digits, then over one "#", and looks for "&". For "x&am" with at
    // = 4, p stops at 2 and finds the "&" at 1. The limit of 40 keeps a long run of letters from
    // being walked in full for each edit.
    size_t p = at;
    while (p > 0 && at - p < 40 && isAlnum(document[p - 1]))
        --p;
    if (p > 0 && document[p - 1] == '#')
        --p;
    return p > 0 && document[p - 1] == '&';
}

// The text of an edit at document offset begin: its first character written
// as a numeric reference where it would run into a reference before it.
std::string guardStart(std::string_view document, size_t begin, BxRefContainer container, std::string text)
{
    // RAW text has no character references, so nothing before it can be completed by accident.
    if (container == BxRefContainer::RAW || text.empty())
        return text;
    const char first = text[0];
    if (!(isAlnum(first) || first == '#' || first == ';' || first == '='))
        return text;
    if (!endsInOpenReference(document, begin))
        return text;
    // After a written "&am", the new text "page" would read as "&amp;age"; it becomes "&#112;age"
    // instead, which ends the open reference and still decodes to "page".
    return "&#" + std::to_string(static_cast<int>(first)) + ";" + text.substr(1);
}

// text escaped for an HTML attribute value quoted with quote.
std::string escapeForAttribute(std::string_view text, char quote)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else
            appendQuoted(out, c, quote, BxRefContainer::HTML_ATTRIBUTE);
    }
    return out;
}

// The edits for refs[i, j), the references of one srcdoc document: planned
// in that document, then placed where their bytes are written in this one
// and escaped for the attribute.
void planSrcdocEdits(std::string_view document, const std::vector<BxFoundRef>& refs, size_t i, size_t j,
                     const BxRefScan::Replacer& replace, std::vector<BxRefEdit>& edits)
{
    const BxSrcdocRef& place = *refs[i].srcdoc;
    std::vector<BxFoundRef> inner;
    std::vector<std::string> urls(j - i);
    std::vector<bool> replaced(j - i);
    bool any = false;
    for (size_t k = i; k < j; ++k) {
        inner.push_back(refs[k].srcdoc->inner);
        replaced[k - i] = replace(k, urls[k - i]);
        any = any || replaced[k - i];
    }
    if (!any || place.valueEnd > document.size() || place.valueBegin > place.valueEnd)
        return;
    const bxscan::DecodedText decoded = bxscan::decodeHtml(
        document.substr(place.valueBegin, place.valueEnd - place.valueBegin), place.valueBegin, true, false);
    const std::vector<BxRefEdit> innerEdits
        = BxRefScan::planEdits(decoded.text(), inner, [&](size_t k, std::string& url) {
              url = urls[k];
              return replaced[k];
          });
    for (const BxRefEdit& edit : innerEdits) {
        const size_t begin = decoded.writtenBegin(edit.begin);
        edits.push_back(BxRefEdit{begin, decoded.writtenEnd(edit.end),
                                  guardStart(document, begin, BxRefContainer::HTML_ATTRIBUTE,
                                             escapeForAttribute(edit.text, place.quote))});
    }
}

}  // namespace

std::string BxRefScan::encodeUrl(std::string_view url)
{
    std::string out;
    out.reserve(url.size());
    for (char c : url) {
        // Without the cast, a byte above 0x7F could be negative, and the shift would give a bad
        // index into kHex.
        const unsigned char u = static_cast<unsigned char>(c);
        // Encoding a result a second time changes nothing, as neither "%" nor the hex digits are
        // escaped.
        if (mustPercentEncode(u)) {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::string BxRefScan::writeRef(const BxFoundRef& ref, std::string_view url)
{
    if (ref.srcdoc)
        return escapeForAttribute(writeRef(ref.srcdoc->inner, url), ref.srcdoc->quote);
    return writeAs(ref, url, ref.attributeQuote);
}

std::vector<BxRefEdit> BxRefScan::planEdits(std::string_view document, const std::vector<BxFoundRef>& refs,
                                            const Replacer& replace)
{
    std::vector<BxRefEdit> edits;
    size_t done = 0;  // edits never go back before this
    size_t i = 0;
    while (i < refs.size()) {
        const BxFoundRef& ref = refs[i];
        if (ref.srcdoc) {
            // The references of one srcdoc document go together.
            size_t j = i + 1;
            while (j < refs.size() && refs[j].srcdoc && refs[j].srcdoc->valueBegin == ref.srcdoc->valueBegin)
                ++j;
            if (ref.srcdoc->valueBegin >= done) {
                planSrcdocEdits(document, refs, i, j, replace, edits);
                done = ref.srcdoc->valueEnd;
            }
            i = j;
            continue;
        }
        if (!isUnquotedAttribute(ref)) {
            std::string url;
            if (replace(i, url) && ref.begin >= done && ref.end <= document.size()) {
                edits.push_back(BxRefEdit{ref.begin, ref.end,
                                          guardStart(document, ref.begin, ref.container,
                                                     writeAs(ref, url, ref.attributeQuote))});
                done = ref.end;
            }
            ++i;
            continue;
        }

        // The references of one unquoted value: if one new text needs quotes,
        // the whole value gets them.
        size_t j = i;
        while (j < refs.size() && isUnquotedAttribute(refs[j]) && refs[j].valueBegin == ref.valueBegin
               && refs[j].valueEnd == ref.valueEnd)
            ++j;
        std::vector<std::string> urls(j - i);
        std::vector<bool> replaced(j - i);
        bool quote = false;
        for (size_t k = i; k < j; ++k) {
            replaced[k - i] = replace(k, urls[k - i]);
            quote = quote || (replaced[k - i] && needsQuotes(writeAs(refs[k], urls[k - i], 0)));
        }
        if (ref.valueBegin < done || ref.valueEnd > document.size() || ref.valueBegin > ref.begin) {
            i = j;
            continue;
        }
        if (!quote) {
            for (size_t k = i; k < j; ++k) {
                if (replaced[k - i])
                    edits.push_back(BxRefEdit{refs[k].begin, refs[k].end,
                                              guardStart(document, refs[k].begin, refs[k].container,
                                                         writeAs(refs[k], urls[k - i], 0))});
            }
        } else {
            // The value with the new texts in place goes between a quote it
            // does not hold: double, single when it holds double ones. Only
            // a value holding both has its double quotes escaped.
            std::string value;
            size_t at = ref.valueBegin;
            for (size_t k = i; k < j; ++k) {
                value.append(document.substr(at, refs[k].begin - at));
                if (replaced[k - i])
                    value += guardStart(document, refs[k].begin, refs[k].container, writeAs(refs[k], urls[k - i], 0));
                else
                    value.append(document.substr(refs[k].begin, refs[k].end - refs[k].begin));
                at = refs[k].end;
            }
            value.append(document.substr(at, ref.valueEnd - at));
            const char quote =
                value.find('"') != std::string::npos && value.find('\'') == std::string::npos ? '\'' : '"';
            std::string text(1, quote);
            for (char c : value)
                appendQuoted(text, c, quote, ref.container);
            text += quote;
            edits.push_back(BxRefEdit{ref.valueBegin, ref.valueEnd, std::move(text)});
        }
        done = ref.valueEnd;
        i = j;
    }
    return edits;
}

std::vector<std::string_view> BxRefScan::editedPieces(std::string_view document, const std::vector<BxRefEdit>& edits)
{
    std::vector<std::string_view> pieces;
    pieces.reserve(2 * edits.size() + 1);
    size_t at = 0;
    for (const BxRefEdit& edit : edits) {
        if (edit.begin < at || edit.end > document.size() || edit.begin > edit.end)
            continue;
        pieces.push_back(document.substr(at, edit.begin - at));
        pieces.push_back(edit.text);
        at = edit.end;
    }
    pieces.push_back(document.substr(at));
    return pieces;
}

std::string BxRefScan::applyEdits(std::string_view document, const std::vector<BxRefEdit>& edits)
{
    const std::vector<std::string_view> pieces = editedPieces(document, edits);
    size_t size = 0;
    for (std::string_view piece : pieces)
        size += piece.size();
    std::string out;
    out.reserve(size);
    for (std::string_view piece : pieces)
        out.append(piece);
    return out;
}

// document must be the text the refs were found in, as their offsets are used directly.
std::string BxRefScan::rewrite(std::string_view document, const std::vector<BxFoundRef>& refs,
                               const Replacer& replace)
{
    return applyEdits(document, planEdits(document, refs, replace));
}
