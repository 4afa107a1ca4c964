// Encoding.cpp - the encodings of the Encoding standard and their labels,
// finding a document's encoding as a browser does, its text with marks for
// the scanners, and the document's references scanned and rewritten in it.
// Conversions go through the C library's iconv.
#include "Encoding.h"

#include "ScanInternal.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace bxweb {

// How an encoding's bytes are read.
enum class EncodingKind {
    // Browsers read a document with this encoding when nothing says otherwise, and so does
    // sniffEncoding. Its text needs no marks.
    UTF8,
    SINGLE_BYTE,   // one byte a character, ASCII as itself (iconv)
    MULTI_BYTE,    // ASCII as itself at a character's start, others of one to four bytes (iconv)
    ISO_2022_JP,   // ASCII until an escape sequence switches to another set
    // Both UTF-16 kinds are read and written by the code below, two bytes at a time, without
    // iconv.
    UTF16LE,
    UTF16BE,
    USER_DEFINED,  // 0x80 to 0xFF as U+F780 to U+F7FF
    REPLACEMENT    // labels of encodings that browsers refuse to read
};

// Encodings are handed about as pointers to the constant rows below, and scanDocument and
// planDocumentEdits compare such a pointer with &kUtf8. A second row for UTF-8 would make that
// comparison miss.
struct Encoding {
    // The spelling that encodingName returns and that named() matches, capitals included.
    const char* name;
    // The name given to iconv_open. Only the single-byte, multi-byte and ISO-2022-JP kinds get
    // that far, which is why the rows for replacement and x-user-defined can leave it empty.
    const char* iconvName;
    EncodingKind kind;
};

namespace {

// The encodings of the Encoding standard, and the iconv names of the
// C library's converters that decode them as it does.
const Encoding kUtf8 = {"UTF-8", "UTF-8", EncodingKind::UTF8};
// Rows may share a converter, as ISO-8859-8 and ISO-8859-8-I do, so the name and not the iconv
// name tells them apart. UTF-8 has no row here because named() falls back to it.
const Encoding kEncodings[] = {
    {"IBM866", "IBM866", EncodingKind::SINGLE_BYTE},
    {"ISO-8859-2", "ISO-8859-2", EncodingKind::SINGLE_BYTE},
    {"ISO-8859-3", "ISO-8859-3", EncodingKind::SINGLE_BYTE},
    {"ISO-8859-4", "ISO-8859-4", EncodingKind::SINGLE_BYTE},
    {"ISO-8859-5", "ISO-8859-5", EncodingKind::SINGLE_BYTE},
    {"ISO-8859-6", "ISO-8859-6", EncodingKind::SINGLE_BYTE},
    {"ISO-8859-7", "ISO-8859-7", EncodingKind::SINGLE_BYTE},
    {"ISO-8859-8", "ISO-8859-8", EncodingKind::SINGLE_BYTE},
    {"ISO-8859-8-I", "ISO-8859-8", EncodingKind::SINGLE_BYTE},
    {"ISO-8859-10", "ISO-8859-10", EncodingKind::SINGLE_BYTE},
    {"ISO-8859-13", "ISO-8859-13", EncodingKind::SINGLE_BYTE},
    {"ISO-8859-14", "ISO-8859-14", EncodingKind::SINGLE_BYTE},
    {"ISO-8859-15", "ISO-8859-15", EncodingKind::SINGLE_BYTE},
    {"ISO-8859-16", "ISO-8859-16", EncodingKind::SINGLE_BYTE},
    {"KOI8-R", "KOI8-R", EncodingKind::SINGLE_BYTE},
    {"KOI8-U", "KOI8-U", EncodingKind::SINGLE_BYTE},
    {"macintosh", "MACINTOSH", EncodingKind::SINGLE_BYTE},
    {"windows-874", "CP874", EncodingKind::SINGLE_BYTE},
    {"windows-1250", "CP1250", EncodingKind::SINGLE_BYTE},
    {"windows-1251", "CP1251", EncodingKind::SINGLE_BYTE},
    {"windows-1252", "CP1252", EncodingKind::SINGLE_BYTE},
    {"windows-1253", "CP1253", EncodingKind::SINGLE_BYTE},
    {"windows-1254", "CP1254", EncodingKind::SINGLE_BYTE},
    {"windows-1255", "CP1255", EncodingKind::SINGLE_BYTE},
    {"windows-1256", "CP1256", EncodingKind::SINGLE_BYTE},
    {"windows-1257", "CP1257", EncodingKind::SINGLE_BYTE},
    {"windows-1258", "CP1258", EncodingKind::SINGLE_BYTE},
    {"x-mac-cyrillic", "MAC-CYRILLIC", EncodingKind::SINGLE_BYTE},
    {"GBK", "GB18030", EncodingKind::MULTI_BYTE},  // the standard decodes GBK as gb18030
    {"gb18030", "GB18030", EncodingKind::MULTI_BYTE},
    {"Big5", "BIG5-HKSCS", EncodingKind::MULTI_BYTE},
    {"EUC-JP", "EUC-JP", EncodingKind::MULTI_BYTE},
    {"ISO-2022-JP", "ISO-2022-JP", EncodingKind::ISO_2022_JP},
    {"Shift_JIS", "CP932", EncodingKind::MULTI_BYTE},
    {"EUC-KR", "CP949", EncodingKind::MULTI_BYTE},
    {"replacement", "", EncodingKind::REPLACEMENT},
    {"UTF-16BE", "UTF-16BE", EncodingKind::UTF16BE},
    {"UTF-16LE", "UTF-16LE", EncodingKind::UTF16LE},
    {"x-user-defined", "", EncodingKind::USER_DEFINED},
};

// Searches the table for the exact name. UTF-8 is not in the table and is reached by falling
// through to the last line, so the result is not null. A name misspelled in kLabels would likewise
// come back as UTF-8, without any error.
const Encoding* named(const char* name)
{
    for (const Encoding& encoding : kEncodings) {
        if (strcmp(encoding.name, name) == 0)
            return &encoding;
    }
    return &kUtf8;
}

// Every label of the Encoding standard, with the encoding it names.
const struct {
    // Must be in lower case: encodingForLabel lowers the label it is asked for and then tests for
    // equality, so a row with a capital letter could not be found.
    const char* label;
    // One of the names in kEncodings, letter for letter, or UTF-8.
    const char* encoding;
} kLabels[] = {
    {"unicode-1-1-utf-8", "UTF-8"}, {"unicode11utf8", "UTF-8"}, {"unicode20utf8", "UTF-8"}, {"utf-8", "UTF-8"},
    {"utf8", "UTF-8"}, {"x-unicode20utf8", "UTF-8"},
    {"866", "IBM866"}, {"cp866", "IBM866"}, {"csibm866", "IBM866"}, {"ibm866", "IBM866"},
    {"csisolatin2", "ISO-8859-2"}, {"iso-8859-2", "ISO-8859-2"}, {"iso-ir-101", "ISO-8859-2"},
    {"iso8859-2", "ISO-8859-2"}, {"iso88592", "ISO-8859-2"}, {"iso_8859-2", "ISO-8859-2"},
    {"iso_8859-2:1987", "ISO-8859-2"}, {"l2", "ISO-8859-2"}, {"latin2", "ISO-8859-2"},
    {"csisolatin3", "ISO-8859-3"}, {"iso-8859-3", "ISO-8859-3"}, {"iso-ir-109", "ISO-8859-3"},
    {"iso8859-3", "ISO-8859-3"}, {"iso88593", "ISO-8859-3"}, {"iso_8859-3", "ISO-8859-3"},
    {"iso_8859-3:1988", "ISO-8859-3"}, {"l3", "ISO-8859-3"}, {"latin3", "ISO-8859-3"},
    {"csisolatin4", "ISO-8859-4"}, {"iso-8859-4", "ISO-8859-4"}, {"iso-ir-110", "ISO-8859-4"},
    {"iso8859-4", "ISO-8859-4"}, {"iso88594", "ISO-8859-4"}, {"iso_8859-4", "ISO-8859-4"},
    {"iso_8859-4:1988", "ISO-8859-4"}, {"l4", "ISO-8859-4"}, {"latin4", "ISO-8859-4"},
    {"csisolatincyrillic", "ISO-8859-5"}, {"cyrillic", "ISO-8859-5"}, {"iso-8859-5", "ISO-8859-5"},
    {"iso-ir-144", "ISO-8859-5"}, {"iso8859-5", "ISO-8859-5"}, {"iso88595", "ISO-8859-5"},
    {"iso_8859-5", "ISO-8859-5"}, {"iso_8859-5:1988", "ISO-8859-5"},
    {"arabic", "ISO-8859-6"}, {"asmo-708", "ISO-8859-6"}, {"csiso88596e", "ISO-8859-6"},
    {"csiso88596i", "ISO-8859-6"}, {"csisolatinarabic", "ISO-8859-6"}, {"ecma-114", "ISO-8859-6"},
    {"iso-8859-6", "ISO-8859-6"}, {"iso-8859-6-e", "ISO-8859-6"}, {"iso-8859-6-i", "ISO-8859-6"},
    {"iso-ir-127", "ISO-8859-6"}, {"iso8859-6", "ISO-8859-6"}, {"iso88596", "ISO-8859-6"},
    {"iso_8859-6", "ISO-8859-6"}, {"iso_8859-6:1987", "ISO-8859-6"},
    {"csisolatingreek", "ISO-8859-7"}, {"ecma-118", "ISO-8859-7"}, {"elot_928", "ISO-8859-7"},
    {"greek", "ISO-8859-7"}, {"greek8", "ISO-8859-7"}, {"iso-8859-7", "ISO-8859-7"}, {"iso-ir-126", "ISO-8859-7"},
    {"iso8859-7", "ISO-8859-7"}, {"iso88597", "ISO-8859-7"}, {"iso_8859-7", "ISO-8859-7"},
    {"iso_8859-7:1987", "ISO-8859-7"}, {"sun_eu_greek", "ISO-8859-7"},
    {"csiso88598e", "ISO-8859-8"}, {"csisolatinhebrew", "ISO-8859-8"}, {"hebrew", "ISO-8859-8"},
    {"iso-8859-8", "ISO-8859-8"}, {"iso-8859-8-e", "ISO-8859-8"}, {"iso-ir-138", "ISO-8859-8"},
    {"iso8859-8", "ISO-8859-8"}, {"iso88598", "ISO-8859-8"}, {"iso_8859-8", "ISO-8859-8"},
    {"iso_8859-8:1988", "ISO-8859-8"}, {"visual", "ISO-8859-8"},
    {"csiso88598i", "ISO-8859-8-I"}, {"iso-8859-8-i", "ISO-8859-8-I"}, {"logical", "ISO-8859-8-I"},
    {"csisolatin6", "ISO-8859-10"}, {"iso-8859-10", "ISO-8859-10"}, {"iso-ir-157", "ISO-8859-10"},
    {"iso8859-10", "ISO-8859-10"}, {"iso885910", "ISO-8859-10"}, {"l6", "ISO-8859-10"}, {"latin6", "ISO-8859-10"},
    {"iso-8859-13", "ISO-8859-13"}, {"iso8859-13", "ISO-8859-13"}, {"iso885913", "ISO-8859-13"},
    {"iso-8859-14", "ISO-8859-14"}, {"iso8859-14", "ISO-8859-14"}, {"iso885914", "ISO-8859-14"},
    {"csisolatin9", "ISO-8859-15"}, {"iso-8859-15", "ISO-8859-15"}, {"iso8859-15", "ISO-8859-15"},
    {"iso885915", "ISO-8859-15"}, {"iso_8859-15", "ISO-8859-15"}, {"l9", "ISO-8859-15"},
    {"iso-8859-16", "ISO-8859-16"},
    {"cskoi8r", "KOI8-R"}, {"koi", "KOI8-R"}, {"koi8", "KOI8-R"}, {"koi8-r", "KOI8-R"}, {"koi8_r", "KOI8-R"},
    {"koi8-ru", "KOI8-U"}, {"koi8-u", "KOI8-U"},
    {"csmacintosh", "macintosh"}, {"mac", "macintosh"}, {"macintosh", "macintosh"}, {"x-mac-roman", "macintosh"},
    {"dos-874", "windows-874"}, {"iso-8859-11", "windows-874"}, {"iso8859-11", "windows-874"},
    {"iso885911", "windows-874"}, {"tis-620", "windows-874"}, {"windows-874", "windows-874"},
    {"cp1250", "windows-1250"}, {"windows-1250", "windows-1250"}, {"x-cp1250", "windows-1250"},
    {"cp1251", "windows-1251"}, {"windows-1251", "windows-1251"}, {"x-cp1251", "windows-1251"},
    {"ansi_x3.4-1968", "windows-1252"}, {"ascii", "windows-1252"}, {"cp1252", "windows-1252"},
    {"cp819", "windows-1252"}, {"csisolatin1", "windows-1252"}, {"ibm819", "windows-1252"},
    {"iso-8859-1", "windows-1252"}, {"iso-ir-100", "windows-1252"}, {"iso8859-1", "windows-1252"},
    {"iso88591", "windows-1252"}, {"iso_8859-1", "windows-1252"}, {"iso_8859-1:1987", "windows-1252"},
    {"l1", "windows-1252"}, {"latin1", "windows-1252"}, {"us-ascii", "windows-1252"},
    {"windows-1252", "windows-1252"}, {"x-cp1252", "windows-1252"},
    {"cp1253", "windows-1253"}, {"windows-1253", "windows-1253"}, {"x-cp1253", "windows-1253"},
    {"cp1254", "windows-1254"}, {"csisolatin5", "windows-1254"}, {"iso-8859-9", "windows-1254"},
    {"iso-ir-148", "windows-1254"}, {"iso8859-9", "windows-1254"}, {"iso88599", "windows-1254"},
    {"iso_8859-9", "windows-1254"}, {"iso_8859-9:1989", "windows-1254"}, {"l5", "windows-1254"},
    {"latin5", "windows-1254"}, {"windows-1254", "windows-1254"}, {"x-cp1254", "windows-1254"},
    {"cp1255", "windows-1255"}, {"windows-1255", "windows-1255"}, {"x-cp1255", "windows-1255"},
    {"cp1256", "windows-1256"}, {"windows-1256", "windows-1256"}, {"x-cp1256", "windows-1256"},
    {"cp1257", "windows-1257"}, {"windows-1257", "windows-1257"}, {"x-cp1257", "windows-1257"},
    {"cp1258", "windows-1258"}, {"windows-1258", "windows-1258"}, {"x-cp1258", "windows-1258"},
    {"x-mac-cyrillic", "x-mac-cyrillic"}, {"x-mac-ukrainian", "x-mac-cyrillic"},
    {"chinese", "GBK"}, {"csgb2312", "GBK"}, {"csiso58gb231280", "GBK"}, {"gb2312", "GBK"}, {"gb_2312", "GBK"},
    {"gb_2312-80", "GBK"}, {"gbk", "GBK"}, {"iso-ir-58", "GBK"}, {"x-gbk", "GBK"},
    {"gb18030", "gb18030"},
    {"big5", "Big5"}, {"big5-hkscs", "Big5"}, {"cn-big5", "Big5"}, {"csbig5", "Big5"}, {"x-x-big5", "Big5"},
    {"cseucpkdfmtjapanese", "EUC-JP"}, {"euc-jp", "EUC-JP"}, {"x-euc-jp", "EUC-JP"},
    {"csiso2022jp", "ISO-2022-JP"}, {"iso-2022-jp", "ISO-2022-JP"},
    {"csshiftjis", "Shift_JIS"}, {"ms932", "Shift_JIS"}, {"ms_kanji", "Shift_JIS"}, {"shift-jis", "Shift_JIS"},
    {"shift_jis", "Shift_JIS"}, {"sjis", "Shift_JIS"}, {"windows-31j", "Shift_JIS"}, {"x-sjis", "Shift_JIS"},
    {"cseuckr", "EUC-KR"}, {"csksc56011987", "EUC-KR"}, {"euc-kr", "EUC-KR"}, {"iso-ir-149", "EUC-KR"},
    {"korean", "EUC-KR"}, {"ks_c_5601-1987", "EUC-KR"}, {"ks_c_5601-1989", "EUC-KR"}, {"ksc5601", "EUC-KR"},
    {"ksc_5601", "EUC-KR"}, {"windows-949", "EUC-KR"},
    {"csiso2022kr", "replacement"}, {"hz-gb-2312", "replacement"}, {"iso-2022-cn", "replacement"},
    {"iso-2022-cn-ext", "replacement"}, {"iso-2022-kr", "replacement"}, {"replacement", "replacement"},
    {"unicodefffe", "UTF-16BE"}, {"utf-16be", "UTF-16BE"},
    {"csunicode", "UTF-16LE"}, {"iso-10646-ucs-2", "UTF-16LE"}, {"ucs-2", "UTF-16LE"}, {"unicode", "UTF-16LE"},
    {"unicodefeff", "UTF-16LE"}, {"utf-16", "UTF-16LE"}, {"utf-16le", "UTF-16LE"},
    {"x-user-defined", "x-user-defined"},
};

// The whitespace of the HTML and Encoding standards. Vertical tab is not part of it, and unlike
// isspace the answer does not depend on the C locale.
bool isAsciiSpace(char c)
{
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// Changes A to Z alone and leaves bytes from 0x80 up as they are, so no locale can alter how a
// label or a tag name compares.
char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c;
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The word must already be in lower case, since only s is lowered. An offset beyond the end of s
// counts as no room left; without the min the subtraction would wrap round to a huge size and the
// loop would read outside s.
bool startsWithNoCase(std::string_view s, size_t at, std::string_view word)
{
    if (s.size() - std::min(at, s.size()) < word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i) {
        if (lower(s[at + i]) != word[i])
            return false;
    }
    return true;
}

bool isUtf16(const Encoding* encoding)
{
    return encoding->kind == EncodingKind::UTF16LE || encoding->kind == EncodingKind::UTF16BE;
}

// ---- the prescan of an HTML document ---------------------------------------

// The HTML standard's prescan of a byte stream for its encoding, over the
// first 1024 bytes. A label of no encoding is passed over as browsers do,
// and the first one that would have been taken is kept for the warning.
class Prescan {
public:
    // s_ is a view of the caller's bytes, which must outlive the Prescan. The cut at 1024 may fall
    // inside a tag, and ended_ then keeps the half-read tag from counting.
    explicit Prescan(std::string_view bytes) : s_(bytes.substr(0, 1024)) {}

    const Encoding* run();
    // The label of the encoding found, or else the first unknown label.
    const std::string& label() const { return label_; }

private:
    // p_ may stand one past the end, because run() steps over a '>' that need not be there.
    // Reading at() or comparing at p_ therefore needs more() to be true first.
    bool more() const { return p_ < s_.size(); }
    char at() const { return s_[p_]; }
    // "Get an attribute": false when there is none, at a '>' or at the end.
    bool getAttribute(std::string& name, std::string& value);
    // Reads a <meta> element's attributes: its encoding, or null.
    const Encoding* meta();
    void skipTo(char c);

    std::string_view s_;
    size_t p_ = 0;
    bool ended_ = false;  // an attribute ran into the end of the bytes
    std::string label_;
    // Set once label_ holds an unknown label, so that later unknown ones leave it alone. A label
    // that does name an encoding still replaces it.
    bool unknown_ = false;
};

// Stops on the character itself, or at the end if it does not occur; the caller steps over it.
void Prescan::skipTo(char c)
{
    const size_t found = s_.find(c, p_);
    p_ = found == std::string_view::npos ? s_.size() : found;
}

// Names and values come out in lower case, so meta() can compare them directly. At a '>' p_ stays
// where it is, which makes a further call return false too and lets run() step over it. Running
// out of bytes also returns false but sets ended_, and that is how meta() tells a cut tag from a
// complete one.
bool Prescan::getAttribute(std::string& name, std::string& value)
{
    name.clear();
    value.clear();
    while (more() && (isAsciiSpace(at()) || at() == '/'))
        ++p_;
    if (!more()) {
        ended_ = true;
        return false;
    }
    if (at() == '>')
        return false;
    // The name.
    for (;; ++p_) {
        if (!more()) {
            ended_ = true;
            return false;
        }
        const char c = at();
        // An '=' with nothing before it belongs to the name: '=a=b' gives the name '=a' and the
        // value 'b'.
        if (c == '=' && !name.empty()) {
            ++p_;
            break;
        }
        // Spaces may stand between a name and its '='. If something else follows them, the
        // attribute has no value and p_ is already at the next one: 'a b=c' gives 'a' with an
        // empty value, and the next call gives 'b' with 'c'.
        if (isAsciiSpace(c)) {
            while (more() && isAsciiSpace(at()))
                ++p_;
            if (!more()) {
                ended_ = true;
                return false;
            }
            if (at() != '=')
                return true;
            ++p_;
            break;
        }
        if (c == '/' || c == '>')
            return true;
        name += lower(c);
    }
    // The value.
    while (more() && isAsciiSpace(at()))
        ++p_;
    if (!more()) {
        ended_ = true;
        return false;
    }
    const char first = at();
    if (first == '"' || first == '\'') {
        // Within quotes a space, a '>' or the other kind of quote is part of the value. If the
        // closing quote is missing, the rest of the bytes is used up and the attribute is not
        // reported.
        for (++p_; more(); ++p_) {
            if (at() == first) {
                ++p_;
                return true;
            }
            value += lower(at());
        }
        ended_ = true;
        return false;
    }
    // An '=' directly before the '>' gives an empty value. The '>' is left in place, so the next
    // call ends the tag there.
    if (first == '>')
        return true;
    // A '/' does not end an unquoted value: 'charset=utf-8/' directly before the '>' gives
    // 'utf-8/', which is no known label.
    for (; more(); ++p_) {
        if (isAsciiSpace(at()) || at() == '>')
            return true;
        value += lower(at());
    }
    ended_ = true;
    return false;
}

// The label of the content attribute of a <meta http-equiv>: the HTML
// standard's "extracting a character encoding from a meta element". False
// when it gives none.
bool charsetOfContent(std::string_view s, std::string& label)
{
    size_t p = 0;
    // The word may occur without an '=' after it. In 'charset; charset=koi8-r' the first one is
    // passed over, the search goes on behind it, and the second gives 'koi8-r'.
    while (true) {
        size_t found = std::string_view::npos;
        for (size_t i = p; i + 7 <= s.size(); ++i) {
            if (startsWithNoCase(s, i, "charset")) {
                found = i;
                break;
            }
        }
        if (found == std::string_view::npos)
            return false;
        p = found + 7;
        while (p < s.size() && isAsciiSpace(s[p]))
            ++p;
        if (p < s.size() && s[p] == '=')
            break;
    }
    ++p;
    while (p < s.size() && isAsciiSpace(s[p]))
        ++p;
    // Nothing after the '=' is no label, and neither is an opening quote that has no partner.
    if (p == s.size())
        return false;
    if (s[p] == '"' || s[p] == '\'') {
        const size_t close = s.find(s[p], p + 1);
        if (close == std::string_view::npos)
            return false;
        label = std::string(s.substr(p + 1, close - p - 1));
        return true;
    }
    // Without quotes the label runs to a space, a ';' or the end: 'text/html; charset=koi8-r; x'
    // gives 'koi8-r'.
    size_t end = p;
    while (end < s.size() && !isAsciiSpace(s[end]) && s[end] != ';')
        ++end;
    label = std::string(s.substr(p, end - p));
    return true;
}

const Encoding* Prescan::meta()
{
    // Names already met in this element. The first attribute of a name wins, and a repeated one is
    // skipped whatever its value.
    std::vector<std::string> seen;
    bool gotPragma = false;
    // A label from content counts only together with http-equiv=content-type, one from a charset
    // attribute by itself. Attributes come in any order, so this is noted here and judged once all
    // of them are read.
    enum { NONE, NEEDED, NOT_NEEDED } needPragma = NONE;
    bool haveCharset = false;
    std::string label;
    std::string unknownContent;  // a content charset of no encoding, which sets nothing
    std::string name, value;
    while (getAttribute(name, value)) {
        if (std::find(seen.begin(), seen.end(), name) != seen.end())
            continue;
        seen.push_back(name);
        if (name == "http-equiv") {
            gotPragma = gotPragma || value == "content-type";
        } else if (name == "content") {
            std::string candidate;
            if (!haveCharset && charsetOfContent(value, candidate)) {
                if (encodingForLabel(candidate)) {
                    label = candidate;
                    haveCharset = true;
                    needPragma = NEEDED;
                } else {
                    unknownContent = candidate;
                }
            }
        } else if (name == "charset") {
            if (!haveCharset) {
                label = value;
                haveCharset = true;
                needPragma = NOT_NEEDED;
            }
        }
    }
    if (!ended_ && !haveCharset && gotPragma && !unknownContent.empty()) {
        haveCharset = true;
        needPragma = NEEDED;
        label = unknownContent;
    }
    if (ended_ || needPragma == NONE || (needPragma == NEEDED && !gotPragma))
        return nullptr;
    const Encoding* encoding = encodingForLabel(label);
    if (!encoding) {
        if (!unknown_)
            label_ = label;
        unknown_ = true;
        return nullptr;
    }
    // Takes the place of an unknown label kept from an earlier element, so that label() belongs to
    // the encoding returned. It remains the declared label even where the encoding is exchanged
    // below.
    label_ = label;
    if (isUtf16(encoding))
        return &kUtf8;  // a document whose declaration can be read as ASCII is none of them
    // The HTML standard has a declared x-user-defined read as windows-1252, so the prescan itself
    // does not return the user-defined kind.
    if (encoding->kind == EncodingKind::USER_DEFINED)
        return named("windows-1252");
    return encoding;
}

// Goes through the markup one construct at a time, so that a meta element counts only where a
// parser would see a tag. The order of the tests matters: comments come before other '<!'
// constructs, and meta before tags in general. Each branch moves p_ forward, which ends the loop.
const Encoding* Prescan::run()
{
    std::string name, value;
    while (more() && !ended_) {
        if (s_.compare(p_, 4, "<!--") == 0) {
            // The search starts within the opening, whose two dashes may serve for the close as
            // well. A comment that is not closed hides all that follows, hence the null.
            const size_t close = s_.find("-->", p_ + 2);
            if (close == std::string_view::npos)
                return nullptr;
            p_ = close + 3;
            continue;
        }
        // The byte after the name must be a space or a '/', so a longer name such as 'metadata'
        // goes to the general tag branch. p_ is moved onto that byte, where getAttribute takes
        // over.
        if (startsWithNoCase(s_, p_, "<meta") && p_ + 5 < s_.size()
            && (isAsciiSpace(s_[p_ + 5]) || s_[p_ + 5] == '/')) {
            p_ += 5;
            if (const Encoding* found = meta())
                return found;
            // The element gave nothing usable, and getAttribute stopped on its '>' or at the end
            // of the bytes.
            ++p_;
            continue;
        }
        const bool endTag = s_.compare(p_, 2, "</") == 0;
        const size_t letter = p_ + (endTag ? 2 : 1);
        // The attributes are read only to be thrown away. Skipping to the next '>' would not do,
        // because a quoted value may itself hold a '>' or something that looks like a meta
        // element.
        if (at() == '<' && letter < s_.size() && isAsciiLetter(s_[letter])) {
            while (more() && !isAsciiSpace(at()) && at() != '>')
                ++p_;
            while (getAttribute(name, value)) {
            }
            ++p_;
            continue;
        }
        // Reached by '</' without a letter, by '<!' that opens no comment, and by '<?'. These have
        // no attributes, so the first '>' ends them, quoted or not.
        if (s_.compare(p_, 2, "<!") == 0 || endTag || s_.compare(p_, 2, "<?") == 0) {
            skipTo('>');
            ++p_;
            continue;
        }
        ++p_;
    }
    return nullptr;
}

// ---- CSS and XML declarations ---------------------------------------------------

// The label of an @charset rule as CSS reads it: the exact bytes
// '@charset "' at the start, the label, then '";'.
bool cssCharset(std::string_view bytes, std::string& label)
{
    static const std::string_view open = "@charset \"";
    const std::string_view head = bytes.substr(0, 1024);
    // The comparison is exact, so capitals, single quotes or a second space make it no such rule.
    if (head.compare(0, open.size(), open) != 0)
        return false;
    const size_t close = head.find('"', open.size());
    // The ';' must follow the closing quote at once. The rule '@charset "koi8-r";' gives 'koi8-r',
    // but with a space before the ';' it gives nothing.
    if (close == std::string_view::npos || head.compare(close, 2, "\";") != 0)
        return false;
    label = std::string(head.substr(open.size(), close - open.size()));
    return true;
}

// The encoding pseudo-attribute of an XML declaration at the start.
bool xmlEncoding(std::string_view bytes, std::string& label)
{
    const std::string_view head = bytes.substr(0, 1024);
    // The space after the five bytes is needed because an xml-stylesheet instruction begins with
    // the same five.
    if (head.compare(0, 5, "<?xml") != 0 || head.size() < 6 || !isAsciiSpace(head[5]))
        return false;
    // Without a '?>' the position is npos, and substr then keeps the whole head, up to 1024 bytes.
    const size_t end = head.find("?>");
    const std::string_view declaration = head.substr(0, end);
    size_t p = declaration.find("encoding");
    if (p == std::string_view::npos)
        return false;
    p += 8;
    while (p < declaration.size() && isAsciiSpace(declaration[p]))
        ++p;
    if (p >= declaration.size() || declaration[p] != '=')
        return false;
    ++p;
    while (p < declaration.size() && isAsciiSpace(declaration[p]))
        ++p;
    if (p >= declaration.size() || (declaration[p] != '"' && declaration[p] != '\''))
        return false;
    // Only the kind of quote that opened the value closes it. The label is returned as written,
    // and encodingForLabel deals with its case and spaces.
    const size_t close = declaration.find(declaration[p], p + 1);
    if (close == std::string_view::npos)
        return false;
    label = std::string(declaration.substr(p + 1, close - p - 1));
    return true;
}

// Whether the C library can convert between UTF-8 and the encoding.
bool canConvert(const Encoding* encoding)
{
    // Refusing it here keeps sniffEncoding from choosing it: a document labelled iso-2022-kr is
    // reported through unreadable instead.
    if (encoding->kind == EncodingKind::REPLACEMENT)
        return false;
    if (encoding->kind == EncodingKind::UTF8 || isUtf16(encoding) || encoding->kind == EncodingKind::USER_DEFINED)
        return true;
    // Both directions are tried because scanning decodes the document's characters and rewriting
    // encodes new ones. These descriptors serve the test alone; a DocumentText opens its own.
    iconv_t in = iconv_open("UTF-32LE", encoding->iconvName);
    iconv_t out = iconv_open(encoding->iconvName, "UTF-8");
    const bool both = in != reinterpret_cast<iconv_t>(-1) && out != reinterpret_cast<iconv_t>(-1);
    if (in != reinterpret_cast<iconv_t>(-1))
        iconv_close(in);
    if (out != reinterpret_cast<iconv_t>(-1))
        iconv_close(out);
    return both;
}

}  // namespace

// Trims whitespace at both ends and lowers ASCII letters before looking the label up, so ' Latin1
// ' becomes 'latin1' and gives windows-1252. An empty or unknown label gives null, which callers
// must test for.
const Encoding* encodingForLabel(std::string_view label)
{
    size_t b = 0;
    size_t e = label.size();
    while (b < e && isAsciiSpace(label[b]))
        ++b;
    while (e > b && isAsciiSpace(label[e - 1]))
        --e;
    std::string key;
    for (size_t i = b; i < e; ++i)
        key += lower(label[i]);
    for (const auto& entry : kLabels) {
        if (key == entry.label)
            return named(entry.encoding);
    }
    return nullptr;
}

const char* encodingName(const Encoding* encoding)
{
    return encoding->name;
}

// Evidence is tried from strongest to weakest: a byte order mark, the format's own declaration,
// for a style sheet the referrer's encoding, and then UTF-8. The encoding returned is set in each
// case and is one that canConvert accepts.
SniffedEncoding sniffEncoding(BxRefFormat format, std::string_view bytes, std::string_view environment)
{
    SniffedEncoding sniffed;
    sniffed.encoding = &kUtf8;
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        sniffed.bomLength = 3;
        return sniffed;
    }
    // FE FF is U+FEFF with its high byte first, hence big-endian; FF FE is the same character in
    // little-endian order. A mark ends the search, so a declaration that disagrees with it is not
    // even read.
    if (bytes.compare(0, 2, "\xFE\xFF") == 0 || bytes.compare(0, 2, "\xFF\xFE") == 0) {
        sniffed.encoding = named(bytes[0] == '\xFE' ? "UTF-16BE" : "UTF-16LE");
        sniffed.bomLength = 2;
        return sniffed;
    }

    const Encoding* declared = nullptr;
    std::string label;
    switch (format) {
    case BxRefFormat::HTML: {
        Prescan prescan(bytes);
        declared = prescan.run();
        label = prescan.label();
        break;
    }
    case BxRefFormat::CSS:
        // A label without an encoding leaves declared null but label filled in, and the code after
        // the switch reads that pair as a declaration to report. UTF-16 becomes UTF-8, since the
        // rule was just read as ASCII.
        if (cssCharset(bytes, label)) {
            declared = encodingForLabel(label);
            if (declared && isUtf16(declared))
                declared = &kUtf8;
        }
        break;
    // The patterns are '<' and '?' as two-byte units. Their length of 4 is spelled out because a
    // plain literal would end at its first zero byte.
    case BxRefFormat::SVG:
    case BxRefFormat::XHTML:
        // An XML document without a mark shows UTF-16 in its first bytes.
        if (bytes.compare(0, 4, std::string_view("<\0?\0", 4)) == 0)
            declared = named("UTF-16LE");
        else if (bytes.compare(0, 4, std::string_view("\0<\0?", 4)) == 0)
            declared = named("UTF-16BE");
        else if (xmlEncoding(bytes, label)) {
            declared = encodingForLabel(label);
            if (declared && isUtf16(declared))
                declared = &kUtf8;
        }
        break;
    }
    // A usable declaration returns here, so unreadable is set only when one was made and could not
    // be followed.
    if (declared && canConvert(declared)) {
        sniffed.encoding = declared;
        return sniffed;
    }
    // The label is preferred to the encoding's name because it is what the document says. The
    // fallback below still applies: a sheet that declares 'foo' under a koi8-r referrer is read as
    // KOI8-R and has unreadable set to 'foo'.
    if (declared || !label.empty())
        sniffed.unreadable = label.empty() ? declared->name : label;
    // A style sheet that says nothing it can be read by is read as its
    // referrer is (whose UTF-16 could not be this sheet's ASCII).
    const Encoding* inherited = format == BxRefFormat::CSS ? encodingForLabel(environment) : nullptr;
    if (inherited && !isUtf16(inherited) && canConvert(inherited))
        sniffed.encoding = inherited;
    return sniffed;
}

// ---- the text of a document --------------------------------------------------------

namespace {

const unsigned char kMark = 0xF8;  // never in UTF-8
// A marked byte takes three bytes of text: kMark, then its high and its low half, each added to
// 0x80. Byte 0xE9 becomes F8 8E 89. As none of the three is ASCII, a scanner cannot take part of a
// foreign character for a quote or a bracket.
const size_t kMarkSize = 3;
// What iconv_open returns on failure. It is not null, so a slot that failed can be told from one
// not yet opened.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);
const char kHex[] = "0123456789ABCDEF";

// Checks the two bytes after kMark as well, and that they are there at all. A lone F8 is no mark
// and is treated like any other byte.
bool isMarkAt(std::string_view text, size_t i)
{
    return i + kMarkSize <= text.size() && static_cast<unsigned char>(text[i]) == kMark
           && (static_cast<unsigned char>(text[i + 1]) & 0xF0) == 0x80
           && (static_cast<unsigned char>(text[i + 2]) & 0xF0) == 0x80;
}

// The reverse of mark(): F8 8E 89 gives 0xE0 | 0x09, which is 0xE9. Call it only where isMarkAt is
// true.
unsigned char markedByte(std::string_view text, size_t i)
{
    return static_cast<unsigned char>(((text[i + 1] & 0x0F) << 4) | (text[i + 2] & 0x0F));
}

// The length of the well-formed UTF-8 character at text[i], or 0.
size_t utf8Length(std::string_view text, size_t i, unsigned long& codePoint)
{
    // Lead bytes C0, C1 and F5 to FF start no character, so kMark gives 0 here and a mark is not
    // mistaken for UTF-8.
    const unsigned char first = static_cast<unsigned char>(text[i]);
    size_t length = first < 0x80 ? 1 : first >= 0xC2 && first < 0xE0 ? 2 : first >= 0xE0 && first < 0xF0 ? 3
                                   : first >= 0xF0 && first < 0xF5 ? 4 : 0;
    if (length == 0 || i + length > text.size())
        return 0;
    // The shifted mask drops the length bits of the lead byte. For E2 82 AC the length is 3 and
    // the mask 0x0F, so the value goes 0x2, 0x82, 0x20AC.
    codePoint = length == 1 ? first : first & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // The smallest code point that needs each length, indexed by length. A smaller value is an
    // overlong form, such as E0 80 80 for zero; it is refused, as are surrogates.
    const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < least[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

// Opens a converter on first use and keeps it in the slot, a failure included, so a missing one is
// not asked for again. The names matter only on the first call, so one slot must serve a single
// pair of encodings. Const methods fill the slots and use the converters' state, so two threads
// must not share a DocumentText.
iconv_t converter(void*& slot, const char* to, const char* from)
{
    if (!slot)
        slot = iconv_open(to, from);
    return static_cast<iconv_t>(slot);
}

// One character of bytes at offset at, converted by decoder: the bytes it
// took (0: the bytes there start no character), its code points appended to
// out as UTF-8 unless out is null. There is room for one code point, so that
// no second character is taken; the second code point of the few characters
// that are two is what the converter holds back for the next call.
size_t decodeOne(iconv_t decoder, std::string_view bytes, size_t at, std::string* out)
{
    char* in = const_cast<char*>(bytes.data() + at);
    // Eight bytes are more than the longest character needs, and the limit keeps the cost of a
    // call independent of the document's length.
    size_t inLeft = std::min<size_t>(bytes.size() - at, 8);
    unsigned char units[8];
    char* to = reinterpret_cast<char*>(units);
    size_t toLeft = 4;
    // The result is not looked at. Stopping for lack of room is the normal case here, and bad or
    // cut-off input shows in how far the pointers moved.
    iconv(decoder, &in, &inLeft, &to, &toLeft);
    const size_t taken = static_cast<size_t>(in - (bytes.data() + at));
    if (taken > 0 && toLeft == 0) {
        toLeft = 4;
        // With no input, iconv writes out what it holds back. Big5 bytes 88 62 stand for U+00CA
        // and U+0304: the first fills the four bytes of room, the second comes out here, and
        // written is then 8.
        iconv(decoder, nullptr, nullptr, &to, &toLeft);
    }
    // Returns the converter to its initial state, so nothing left from this character or from a
    // failure reaches the next call.
    iconv(decoder, nullptr, nullptr, nullptr, nullptr);
    const size_t written = static_cast<size_t>(to - reinterpret_cast<char*>(units));
    if (taken == 0 || written < 4)
        return 0;
    // The units are put together from little-endian bytes by hand, so the result does not depend
    // on the machine's byte order.
    for (size_t k = 0; out && k + 4 <= written; k += 4)
        bxscan::appendUtf8(*out, units[k] | (units[k + 1] << 8) | (static_cast<unsigned long>(units[k + 2]) << 16)
                                     | (static_cast<unsigned long>(units[k + 3]) << 24));
    return taken;
}

}  // namespace

// Chooses how the scanners' text is made. UTF-8 returns before asBytes_ is cleared: its offsets
// differ from the document's by the byte order mark alone. The others get a copy in marked_ and a
// list of runs that ties its offsets to the bytes.
DocumentText::DocumentText(std::string_view bytes, const SniffedEncoding& sniffed)
    : bytes_(bytes), encoding_(sniffed.encoding ? sniffed.encoding : &kUtf8), bomLength_(sniffed.bomLength)
{
    switch (encoding_->kind) {
    case EncodingKind::UTF8:
    case EncodingKind::REPLACEMENT:
        return;
    case EncodingKind::UTF16LE:
    case EncodingKind::UTF16BE:
        markUtf16(encoding_->kind == EncodingKind::UTF16BE);
        break;
    case EncodingKind::ISO_2022_JP:
        markIso2022Jp();
        break;
    case EncodingKind::SINGLE_BYTE:
    case EncodingKind::MULTI_BYTE:
    case EncodingKind::USER_DEFINED:
        markLegacy();
        break;
    }
    asBytes_ = false;
    // A closing entry at the end of both sides. It gives map() an upper bound for the last real
    // run, and a document without content still has one entry to look at.
    runs_.push_back(Run{bytes_.size(), marked_.size(), 1, 1});
}

// A slot can be null, when no converter was needed, or hold the failure value. Neither may be
// given to iconv_close.
DocumentText::~DocumentText()
{
    for (void* slot : {decoder_, encoder_}) {
        if (slot && static_cast<iconv_t>(slot) != kNoConverter)
            iconv_close(static_cast<iconv_t>(slot));
    }
}

// Starts a new run only when the ratio of bytes to text changes. It records the present length of
// marked_, so it must be called before the unit's text is appended. For 'caf' and byte E9 the runs
// begin at byte 0 and text 0, then at byte 3 and text 3, and the closing entry is at byte 4 and
// text 6.
void DocumentText::addUnit(size_t at, size_t unitBytes, size_t unitText)
{
    if (!runs_.empty() && runs_.back().unitBytes == unitBytes && runs_.back().unitText == unitText)
        return;
    runs_.push_back(
        Run{at, marked_.size(), static_cast<unsigned char>(unitBytes), static_cast<unsigned char>(unitText)});
}

// Marks each byte by itself, so any bytes can be carried through the text and restored exactly,
// even ones that form no character.
void DocumentText::mark(size_t at, size_t size)
{
    for (size_t i = at; i < at + size; ++i) {
        addUnit(i, 1, kMarkSize);
        const unsigned char byte = static_cast<unsigned char>(bytes_[i]);
        marked_ += static_cast<char>(kMark);
        marked_ += static_cast<char>(0x80 | (byte >> 4));
        marked_ += static_cast<char>(0x80 | (byte & 0x0F));
    }
}

// Adds one ASCII character that takes unitBytes of the document: two in UTF-16, one in
// ISO-2022-JP.
void DocumentText::plain(size_t at, size_t unitBytes, char c)
{
    addUnit(at, unitBytes, 1);
    marked_ += c;
}

void DocumentText::markLegacy()
{
    // Only a multi-byte encoding needs the converter to tell where each
    // character ends: a trail byte may look like ASCII.
    const bool multiByte = encoding_->kind == EncodingKind::MULTI_BYTE;
    iconv_t decoder = multiByte ? converter(decoder_, "UTF-32LE", encoding_->iconvName) : kNoConverter;
    marked_.reserve(bytes_.size() + bytes_.size() / 4);
    size_t i = bomLength_;
    while (i < bytes_.size()) {
        size_t ascii = i;
        while (ascii < bytes_.size() && static_cast<unsigned char>(bytes_[ascii]) < 0x80)
            ++ascii;
        // A whole stretch of ASCII is copied at once. This is right only at the start of a
        // character, which holds because the branch below steps over complete ones.
        if (ascii > i) {
            addUnit(i, 1, 1);
            marked_.append(bytes_.substr(i, ascii - i));
            i = ascii;
            continue;
        }
        // In Shift_JIS the character 83 5C ends in the byte of a backslash. The converter reports
        // a length of 2, so both bytes are marked and no scanner sees an escape. Bytes that form
        // no character, or a missing converter, give length 0 and one marked byte.
        const size_t length = decoder != kNoConverter ? decodeOne(decoder, bytes_, i, nullptr) : 0;
        mark(i, std::max<size_t>(length, 1));
        i += std::max<size_t>(length, 1);
    }
}

// ISO-2022-JP is ASCII until an escape sequence switches sets: the sequences
// and every byte outside ASCII (and JIS-Roman, but for its yen sign and
// overline) are marked.
void DocumentText::markIso2022Jp()
{
    enum { ASCII, ROMAN, OTHER } state = ASCII;
    size_t i = bomLength_;
    while (i < bytes_.size()) {
        const char c = bytes_[i];
        if (c == '\x1B') {
            const std::string_view sequence = bytes_.substr(i + 1, 2);
            if (sequence == "(B" || sequence == "(J" || sequence == "(I" || sequence == "$@" || sequence == "$B") {
                // The sequence is marked like the characters after it, so decoding a stretch of
                // marks sees the switch that gives them their meaning. In the two-byte set the
                // pair 25 22 would otherwise read as a percent sign and a closing quote.
                state = sequence == "(B" ? ASCII : sequence == "(J" ? ROMAN : OTHER;
                mark(i, 3);
                i += 3;
                continue;
            }
        }
        const bool asItself = state != OTHER && static_cast<unsigned char>(c) < 0x80 && c != '\x0E' && c != '\x0F'
                              && c != '\x1B' && !(state == ROMAN && (c == '\\' || c == '~'));
        if (asItself)
            plain(i, 1, c);
        else
            mark(i, 1);
        ++i;
    }
}

void DocumentText::markUtf16(bool bigEndian)
{
    marked_.reserve(bytes_.size() / 2);
    size_t i = bomLength_;
    for (; i + 2 <= bytes_.size(); i += 2) {
        const unsigned char high = static_cast<unsigned char>(bytes_[bigEndian ? i : i + 1]);
        const unsigned char low = static_cast<unsigned char>(bytes_[bigEndian ? i + 1 : i]);
        // Bytes 3C 00 in little-endian order become a plain '<', two bytes for one of text. Any
        // other unit, surrogates included, becomes two marks of three bytes each.
        if (high == 0 && low < 0x80)
            plain(i, 2, static_cast<char>(low));
        else
            mark(i, 2);
    }
    // An odd last byte is half a unit. Marking it keeps the text's end in step with the
    // document's.
    if (i < bytes_.size())
        mark(i, 1);
}

// Serves both directions; the member pointers say which side of a run is read and which is
// returned. upper_bound finds the first run beyond the offset, so the one before it holds the
// offset. An offset before the first run gives that run's start, and one at or past the closing
// entry gives the end.
size_t DocumentText::map(size_t at, bool up, size_t Run::*from, size_t Run::*to, unsigned char Run::*fromUnit,
                         unsigned char Run::*toUnit) const
{
    auto after = std::upper_bound(runs_.begin(), runs_.end(), at,
                                  [from](size_t offset, const Run& run) { return offset < run.*from; });
    if (after == runs_.begin())
        return runs_.front().*to;
    const Run& run = *(after - 1);
    if (after == runs_.end())
        return run.*to;
    // An offset inside a unit goes to the unit's start, or to its end if up is set. With a mark at
    // text 3 to 6 for byte 3, text offset 4 gives byte 3 rounded down and byte 4 rounded up.
    const size_t offset = at - run.*from;
    const size_t mapped = run.*to + offset / (run.*fromUnit) * (run.*toUnit)
                          + (up && offset % (run.*fromUnit) != 0 ? run.*toUnit : 0);
    return std::min(mapped, (*after).*to);
}

// UTF-8 text begins after the byte order mark, so its length is added, and the result is kept
// within the document.
size_t DocumentText::toBytes(size_t at, bool up) const
{
    if (asBytes_)
        return std::min(at + bomLength_, bytes_.size());
    return map(at, up, &Run::text, &Run::bytes, &Run::unitText, &Run::unitBytes);
}

// An offset within the byte order mark has no place in the text and becomes 0; one past the end
// becomes the text's length.
size_t DocumentText::toText(size_t at, bool up) const
{
    if (asBytes_)
        return at < bomLength_ ? 0 : std::min(at, bytes_.size()) - bomLength_;
    return map(at, up, &Run::bytes, &Run::text, &Run::unitBytes, &Run::unitText);
}

void DocumentText::decodeMarked(std::string_view bytes, std::string& out) const
{
    switch (encoding_->kind) {
    case EncodingKind::UTF8:
    case EncodingKind::REPLACEMENT:
        out.append(bytes);
        return;
    case EncodingKind::USER_DEFINED:
        // Byte 0x80 gives 0xF700 + 0x80, which is U+F780, and byte 0xFF gives U+F7FF.
        for (char c : bytes)
            bxscan::appendUtf8(out, static_cast<unsigned char>(c) < 0x80 ? static_cast<unsigned char>(c)
                                                                     : 0xF700 + static_cast<unsigned char>(c));
        return;
    case EncodingKind::UTF16LE:
    case EncodingKind::UTF16BE: {
        const bool bigEndian = encoding_->kind == EncodingKind::UTF16BE;
        auto unitAt = [&](size_t i) {
            const unsigned char a = static_cast<unsigned char>(bytes[i]);
            const unsigned char b = static_cast<unsigned char>(bytes[i + 1]);
            return bigEndian ? (a << 8 | b) : (b << 8 | a);
        };
        size_t i = 0;
        for (; i + 2 <= bytes.size(); i += 2) {
            const unsigned long unit = unitAt(i);
            // A high surrogate followed by a low one makes a single character: D83D DE00 gives
            // 0x10000 + (0x3D << 10) + 0x200, which is U+1F600. The extra step of 2 passes the
            // second unit; the loop's own passes the first.
            if (unit >= 0xD800 && unit < 0xDC00 && i + 4 <= bytes.size()) {
                const unsigned long next = unitAt(i + 2);
                if (next >= 0xDC00 && next < 0xE000) {
                    bxscan::appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                    i += 2;
                    continue;
                }
            }
            bxscan::appendUtf8(out, unit);  // a lone surrogate becomes U+FFFD
        }
        if (i < bytes.size())
            bxscan::appendUtf8(out, 0xFFFD);
        return;
    }
    case EncodingKind::ISO_2022_JP:
        decodeIso2022Jp(bytes, out);
        return;
    case EncodingKind::SINGLE_BYTE:
    case EncodingKind::MULTI_BYTE:
        break;
    }
    iconv_t decoder = converter(decoder_, "UTF-32LE", encoding_->iconvName);
    size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        const size_t length = decoder != kNoConverter ? decodeOne(decoder, bytes, i, &out) : 0;
        if (length == 0)
            // Where the C library's tables leave a gap, the standard's single-byte ones have the C1 control.
            bxscan::appendUtf8(out, encoding_->kind == EncodingKind::SINGLE_BYTE && byte >= 0x80 && byte < 0xA0 ? byte : 0xFFFD);
        // At least one byte is passed even when nothing could be decoded, otherwise the loop would
        // not end.
        i += std::max<size_t>(length, 1);
    }
}

void DocumentText::decodeIso2022Jp(std::string_view bytes, std::string& out) const
{
    enum { ASCII, ROMAN, KATAKANA, JIS0208 } state = ASCII;
    iconv_t jis = kNoConverter;
    size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        // An escape that is cut off or unknown falls through to U+FFFD for its first byte alone,
        // and the bytes after it are read in the state that held before.
        if (c == 0x1B && i + 3 <= bytes.size()) {
            const std::string_view sequence = bytes.substr(i + 1, 2);
            const int next = sequence == "(B" ? ASCII : sequence == "(J" ? ROMAN : sequence == "(I" ? KATAKANA
                             : sequence == "$@" || sequence == "$B" ? JIS0208 : -1;
            if (next >= 0) {
                state = static_cast<decltype(state)>(next);
                i += 3;
                continue;
            }
        }
        unsigned long codePoint = 0xFFFD;
        size_t length = 1;
        if (c == 0x0E || c == 0x0F || c == 0x1B || c >= 0x80) {
            // no character
        } else if (state == ASCII) {
            codePoint = c;
        } else if (state == ROMAN) {
            codePoint = c == '\\' ? 0xA5 : c == '~' ? 0x203E : c;
        } else if (state == KATAKANA) {
            // Moves 0x21 to 0x5F onto the halfwidth katakana U+FF61 to U+FF9F: 0x31 gives U+FF71.
            if (c >= 0x21 && c <= 0x5F)
                codePoint = 0xFF61 - 0x21 + c;
        } else if (c >= 0x21 && c <= 0x7E && i + 1 < bytes.size()) {
            // A JIS X 0208 pair is EUC-JP's with the high bits set.
            const unsigned char d = static_cast<unsigned char>(bytes[i + 1]);
            // The pair 24 22 becomes A4 A2, which EUC-JP decodes to U+3042. If the second byte is
            // out of range only the first is used up, so an escape there is still recognised. A
            // pair in range but without a character gives one U+FFFD for both bytes.
            if (d >= 0x21 && d <= 0x7E) {
                const char pair[2] = {static_cast<char>(c | 0x80), static_cast<char>(d | 0x80)};
                if (jis == kNoConverter)
                    jis = converter(decoder_, "UTF-32LE", "EUC-JP");
                length = 2;
                if (jis != kNoConverter && decodeOne(jis, std::string_view(pair, 2), 0, &out) == 2) {
                    i += length;
                    continue;
                }
            }
        }
        bxscan::appendUtf8(out, codePoint);
        i += length;
    }
}

// Replaces marks by the characters they stand for, in place. Text without the mark byte is left
// untouched, and so is that of a UTF-8 document, where an F8 is simply a stray byte.
void DocumentText::decode(std::string& text) const
{
    size_t i = text.find(static_cast<char>(kMark));
    if (asBytes_ || i == std::string::npos)
        return;
    std::string out = text.substr(0, i);
    std::string run;
    while (i < text.size()) {
        if (!isMarkAt(text, i)) {
            out += text[i++];
            continue;
        }
        // Marks that touch are gathered before decoding, since one character may be spread over
        // several: a Shift_JIS pair decoded mark by mark would be lost.
        run.clear();
        for (; isMarkAt(text, i); i += kMarkSize)
            run += static_cast<char>(markedByte(text, i));
        decodeMarked(run, out);
    }
    text.swap(out);
}

// Writes one character in the document's encoding. Where the encoding has no such character, or no
// converter opened, its UTF-8 bytes are written as percent escapes, which suits the URLs this is
// used for: U+20AC in a KOI8-R document becomes %E2%82%AC.
void DocumentText::appendEncoded(std::string_view character, unsigned long codePoint, std::string& out) const
{
    switch (encoding_->kind) {
    case EncodingKind::UTF8:
    case EncodingKind::REPLACEMENT:
        out.append(character);
        return;
    case EncodingKind::UTF16LE:
    case EncodingKind::UTF16BE: {
        const bool bigEndian = encoding_->kind == EncodingKind::UTF16BE;
        auto unit = [&](unsigned long u) {
            out += static_cast<char>(bigEndian ? u >> 8 : u & 0xFF);
            out += static_cast<char>(bigEndian ? u & 0xFF : u >> 8);
        };
        if (codePoint < 0x10000) {
            unit(codePoint);
        } else {
            // U+1F600 less 0x10000 is 0xF600; its upper ten bits 0x3D give D83D and its lower ten
            // 0x200 give DE00.
            unit(0xD800 + ((codePoint - 0x10000) >> 10));
            unit(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
        }
        return;
    }
    case EncodingKind::USER_DEFINED:
        // The reverse of decodeMarked: U+F780 to U+F7FF go back to the bytes 0x80 to 0xFF.
        if (codePoint < 0x80 || (codePoint >= 0xF780 && codePoint <= 0xF7FF)) {
            out += static_cast<char>(codePoint < 0x80 ? codePoint : codePoint - 0xF700);
            return;
        }
        break;
    case EncodingKind::SINGLE_BYTE:
    case EncodingKind::MULTI_BYTE:
    case EncodingKind::ISO_2022_JP: {
        if (codePoint < 0x80) {
            out += static_cast<char>(codePoint);
            return;
        }
        iconv_t encoder = converter(encoder_, encoding_->iconvName, "UTF-8");
        if (encoder == kNoConverter)
            break;
        char buffer[32];
        char* in = const_cast<char*>(character.data());
        size_t inLeft = character.size();
        char* to = buffer;
        size_t toLeft = sizeof buffer;
        // Then back to the initial state (ASCII, for ISO-2022-JP).
        const bool converted = iconv(encoder, &in, &inLeft, &to, &toLeft) != static_cast<size_t>(-1)
                               && iconv(encoder, nullptr, nullptr, &to, &toLeft) != static_cast<size_t>(-1);
        if (converted) {
            out.append(buffer, to - buffer);
            return;
        }
        // A failed conversion can leave the converter in another state. It is reset because the
        // next character uses the same one.
        iconv(encoder, nullptr, nullptr, nullptr, nullptr);
        break;
    }
    }
    for (char c : character) {
        out += '%';
        out += kHex[static_cast<unsigned char>(c) >> 4];
        out += kHex[static_cast<unsigned char>(c) & 15];
    }
}

// Browsers write the query of a URL in the document's encoding but use UTF-8 for UTF-16 documents,
// so those are left alone like UTF-8 ones. In windows-1252 '?q=' followed by U+00E9 becomes
// '?q=%E9'. What stands before the '?' and from the '#' on is not changed.
void DocumentText::escapeQuery(std::string& url) const
{
    const size_t query = url.find('?');
    const EncodingKind kind = encoding_->kind;
    if (query == std::string::npos || kind == EncodingKind::UTF8 || kind == EncodingKind::UTF16LE
        || kind == EncodingKind::UTF16BE || kind == EncodingKind::REPLACEMENT)
        return;
    const size_t end = std::min(url.find('#', query), url.size());
    std::string out = url.substr(0, query);
    size_t i = query;
    while (i < end) {
        unsigned long codePoint = 0;
        // ASCII gives 0 on purpose, so delimiters and escapes already in the query are copied as
        // they are, along with bytes that are not valid UTF-8.
        const size_t length = static_cast<unsigned char>(url[i]) < 0x80 ? 0 : utf8Length(url, i, codePoint);
        if (length == 0 || i + length > end) {
            out += url[i++];
            continue;
        }
        std::string bytes;
        appendEncoded(std::string_view(url).substr(i, length), codePoint, bytes);
        i += length;
        if (bytes.find('%') != std::string::npos) {  // no such character in the encoding
            out += "%26%23" + std::to_string(codePoint) + "%3B";
            continue;
        }
        for (char c : bytes) {
            out += '%';
            out += kHex[static_cast<unsigned char>(c) >> 4];
            out += kHex[static_cast<unsigned char>(c) & 15];
        }
    }
    out.append(url, end, std::string::npos);
    url.swap(out);
}

// The way back from text to document bytes. Marks are turned into their original bytes without
// decoding, so text carried over from the document survives exactly, even where it was malformed.
// Other characters are encoded anew.
std::string DocumentText::encode(std::string_view text) const
{
    if (asBytes_)
        return std::string(text);
    std::string out;
    out.reserve(text.size() * (encoding_->kind == EncodingKind::UTF16LE || encoding_->kind == EncodingKind::UTF16BE ? 2 : 1));
    size_t i = 0;
    while (i < text.size()) {
        if (isMarkAt(text, i)) {
            out += static_cast<char>(markedByte(text, i));
            i += kMarkSize;
            continue;
        }
        unsigned long codePoint = 0;
        const size_t length = utf8Length(text, i, codePoint);
        if (length == 0) {
            out += text[i++];  // no character: the byte as it is
            continue;
        }
        appendEncoded(text.substr(i, length), codePoint, out);
        i += length;
    }
    return out;
}

}  // namespace bxweb

// ---- scanning and rewriting in the document's encoding ---------------------------

void bxweb::DocumentText::move(BxFoundRef& ref, size_t (DocumentText::*to)(size_t, bool) const) const
{
    // Starts are rounded down and ends up, so a range that touches part of a unit comes to cover
    // all of it.
    ref.begin = (this->*to)(ref.begin, false);
    ref.end = (this->*to)(ref.end, true);
    ref.valueBegin = (this->*to)(ref.valueBegin, false);
    ref.valueEnd = (this->*to)(ref.valueEnd, true);
    if (ref.srcdoc) {
        // Copies of a reference share this object through the pointer. Changing it in place would
        // move it for the others as well, among them the caller's references that
        // planDocumentEdits copied.
        std::shared_ptr<BxSrcdocRef> place = std::make_shared<BxSrcdocRef>(*ref.srcdoc);
        place->valueBegin = (this->*to)(place->valueBegin, false);
        place->valueEnd = (this->*to)(place->valueEnd, true);
        ref.srcdoc = std::move(place);
    }
}

std::vector<BxFoundRef> BxRefScan::scanDocument(BxRefFormat format, std::string_view bytes, BxRefEncoding* found,
                                                std::string_view environment)
{
    const bxweb::SniffedEncoding sniffed = bxweb::sniffEncoding(format, bytes, environment);
    if (found) {
        found->name = bxweb::encodingName(sniffed.encoding);
        found->unreadable = sniffed.unreadable;
    }
    // Plain UTF-8 is scanned directly, as offsets and URLs are already right. With a byte order
    // mark it takes the longer way, so that the offsets are shifted by 3.
    if (sniffed.bomLength == 0 && sniffed.encoding == &bxweb::kUtf8)
        return scan(format, bytes);
    const bxweb::DocumentText text(bytes, sniffed);
    std::vector<BxFoundRef> refs = scan(format, text.text());
    for (BxFoundRef& ref : refs) {
        // Afterwards the offsets refer to the document's bytes while the URL is UTF-8, so for
        // other encodings the URL need not equal the bytes in its range.
        text.moveToBytes(ref);
        text.decode(ref.url);
    }
    return refs;
}

std::vector<BxRefEdit> BxRefScan::planDocumentEdits(BxRefFormat format, std::string_view bytes,
                                                    const std::vector<BxFoundRef>& refs, const Replacer& replace,
                                                    std::string_view environment)
{
    // The encoding is worked out again and not carried over from the scan. Format, bytes and
    // environment must therefore be the same as for scanDocument, or the offsets and the encoding
    // will not fit the references.
    const bxweb::SniffedEncoding sniffed = bxweb::sniffEncoding(format, bytes, environment);
    if (sniffed.encoding == &bxweb::kUtf8)
        return planEdits(bytes, refs, replace);  // the scan's offsets hold for the bytes themselves
    const bxweb::DocumentText text(bytes, sniffed);
    std::vector<BxFoundRef> inText(refs);
    // planEdits works on the marked text, so the byte offsets are moved back into it, on a copy
    // that leaves the caller's references as they were.
    for (BxFoundRef& ref : inText)
        text.moveToText(ref);
    // Wraps the caller's replacer to escape the query of the new URL before it is put into an
    // edit. The index still fits refs, because inText has the same order, and a refusal is passed
    // on without touching the URL.
    std::vector<BxRefEdit> edits = planEdits(text.text(), inText, [&](size_t i, std::string& url) {
        if (!replace(i, url))
            return false;
        text.escapeQuery(url);
        return true;
    });
    // Edits are planned in the text but applied to the document, so both offsets and the new text
    // are converted. The end is rounded up so that no part of a replaced unit is left behind.
    for (BxRefEdit& edit : edits) {
        edit.begin = text.toBytes(edit.begin);
        edit.end = text.toBytes(edit.end, true);
        edit.text = text.encode(edit.text);
    }
    return edits;
}

std::string BxRefScan::rewriteDocument(BxRefFormat format, std::string_view bytes, const std::vector<BxFoundRef>& refs,
                                       const Replacer& replace, std::string_view environment)
{
    // The edits are in byte offsets of the document, so they are applied to the original bytes,
    // and whatever lies outside them is not converted.
    return applyEdits(bytes, planDocumentEdits(format, bytes, refs, replace, environment));
}
