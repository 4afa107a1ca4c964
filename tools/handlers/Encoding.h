// Encoding.h - what a web document is written in, found as a browser finds
// it, and the document's text in the form the scanners read. Not installed;
// not API.
//
// The scanners read UTF-8. A document in another encoding is given to them
// as a text in which every ASCII character stands as itself and every other
// byte of the document as an opaque mark of three bytes (0xF8, then its two
// halves as 0x80 | nibble): no scanner takes a mark for markup, not even a
// trail byte that is '\' or '"' in ASCII, and each mark says which byte it
// stands for, so every byte of the text goes back to the document exactly.
// The URL of a reference has its marks decoded from the document's
// encoding, and a new text goes back into the document in its encoding.
#ifndef BX_ENCODING_H
#define BX_ENCODING_H

#include "BxRefScan.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace bxweb {

struct Encoding;

// The encoding of the Encoding standard that a label names (white space
// around it and case ignored); null when none does.
const Encoding* encodingForLabel(std::string_view label);
// Its name in the Encoding standard: "UTF-8", "windows-1252", "Shift_JIS".
const char* encodingName(const Encoding* encoding);

// What a document is read as.
struct SniffedEncoding {
    const Encoding* encoding = nullptr;  // never null once sniffed
    size_t bomLength = 0;                // the byte order mark, which is no text
    // The encoding the document declares when it can't be read: a label of
    // no encoding, or of one this system can't decode. The document is read
    // as if it declared none then.
    std::string unreadable;
};

// The byte order mark, then what the format declares: for HTML a <meta>
// charset in the first 1024 bytes (the HTML standard's prescan), for CSS an
// @charset rule at the very start, for SVG and XHTML the XML declaration
// (or UTF-16 without a mark, which the declaration's first bytes show); then
// for CSS environment, the encoding of the document referring to the sheet;
// else UTF-8.
SniffedEncoding sniffEncoding(BxRefFormat format, std::string_view bytes, std::string_view environment = {});

// A document's text as the scanners read it, with the way back to its bytes.
class DocumentText {
public:
    // The bytes must outlive the text.
    DocumentText(std::string_view bytes, const SniffedEncoding& sniffed);
    ~DocumentText();

    std::string_view text() const { return asBytes_ ? bytes_.substr(bomLength_) : std::string_view(marked_); }

    // The document offset where text offset at was written; an offset inside
    // the text of one byte (or one UTF-16 unit) goes to its start, or with
    // up to its end.
    size_t toBytes(size_t at, bool up = false) const;
    // The text offset of document offset at, rounded the same way.
    size_t toText(size_t at, bool up = false) const;
    // ref's offsets (those of its srcdoc attribute too) taken from the text
    // to the document, or the other way.
    void moveToBytes(BxFoundRef& ref) const { move(ref, &DocumentText::toBytes); }
    void moveToText(BxFoundRef& ref) const { move(ref, &DocumentText::toText); }

    // Decodes the marks in text (a piece of this text, or any UTF-8) from the
    // document's encoding: what a browser reads there.
    void decode(std::string& text) const;
    // Percent-escapes the characters outside ASCII in the query of url (a
    // new URL text) in the document's encoding, as a browser sends the query
    // of a reference written in it; one the encoding has no such character
    // for as the escaped "&#N;". UTF-8 and UTF-16 documents' queries are
    // UTF-8, and stay.
    void escapeQuery(std::string& url) const;
    // The document bytes that stand for text: a mark as the byte it stands
    // for, any other character in the document's encoding, percent-escaped
    // (as UTF-8) where the encoding has no such character.
    std::string encode(std::string_view text) const;

private:
    void move(BxFoundRef& ref, size_t (DocumentText::*to)(size_t, bool) const) const;

    // Runs of units of one shape: from document offset bytes and text offset
    // text on, units of unitBytes document bytes written as unitText bytes
    // of text each. The last run is the end of both.
    struct Run {
        size_t bytes;
        size_t text;
        unsigned char unitBytes;
        unsigned char unitText;
    };
    // Starts a run at document offset at for a unit of the shape, unless the
    // last run has it.
    void addUnit(size_t at, size_t unitBytes, size_t unitText);
    // Appends the text of the unit of unitBytes document bytes at offset at,
    // the ASCII character c; or the marks of the size bytes there.
    void plain(size_t at, size_t unitBytes, char c);
    void mark(size_t at, size_t size);
    void markLegacy();
    void markIso2022Jp();
    void markUtf16(bool bigEndian);
    // Maps offset at of one side (bytes or text) to the other.
    size_t map(size_t at, bool up, size_t Run::*from, size_t Run::*to, unsigned char Run::*fromUnit,
               unsigned char Run::*toUnit) const;
    // Appends what bytes of the document (those of a run of marks) read as.
    void decodeMarked(std::string_view bytes, std::string& out) const;
    void decodeIso2022Jp(std::string_view bytes, std::string& out) const;
    // Appends the document bytes of one UTF-8 character.
    void appendEncoded(std::string_view character, unsigned long codePoint, std::string& out) const;

    DocumentText(const DocumentText&) = delete;
    DocumentText& operator=(const DocumentText&) = delete;

    std::string_view bytes_;
    const Encoding* encoding_;
    size_t bomLength_ = 0;
    bool asBytes_ = true;
    std::string marked_;
    std::vector<Run> runs_;
    // The converters the document's encoding needs, opened when first used
    // (iconv_t, which the header does not include).
    mutable void* decoder_ = nullptr;
    mutable void* encoder_ = nullptr;
};

}  // namespace bxweb

#endif
