/// @file
/// BxRefScan.h - finding the references in web documents and rewriting them
/// in place, without an engine.
///
/// A scan lists every reference of an HTML, CSS, SVG or XHTML document with the
/// exact bytes where it is written and the URL text it stands for (entities
/// and CSS escapes decoded, surrounding white space dropped). A rewrite puts
/// new URL texts in place of some of them and leaves every other byte of the
/// document as it was; each new text is escaped for the place it goes to
/// (percent escapes for what a URL may not hold raw, then CSS and HTML/XML
/// escapes). Scans never fail: whatever the bytes, they give the references
/// they can recognise. The document of an HTML `<iframe srcdoc>` is scanned as
/// a document of its own, whose references are the page's.
#ifndef BX_REF_SCAN_H
#define BX_REF_SCAN_H

#include "BxWebExport.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

/// The document formats the scanners read. XHTML is read as XML, with the
/// element rules of HTML.
enum class BxRefFormat { HTML, CSS, SVG, XHTML };

/// How a URL is written in its own syntax.
enum class BxRefSyntax {
    PLAIN,       ///< the bytes are the URL (HTML and XML attributes, srcset, refresh)
    CSS_URL,     ///< the inside of an unquoted CSS url(...)
    CSS_STRING   ///< the inside of a CSS string, quoted with BxFoundRef::stringQuote
};

/// What the URL's syntax is itself embedded in.
enum class BxRefContainer {
    RAW,             ///< nothing: a CSS file, the text of an HTML `<style>` element, CDATA
    HTML_ATTRIBUTE,  ///< an HTML attribute value quoted with attributeQuote (0: unquoted)
    XML_ATTRIBUTE,   ///< an XML (SVG, XHTML) attribute value quoted with attributeQuote
    XML_TEXT         ///< XML character data (an SVG or XHTML `<style>` element outside CDATA)
};

/// What the reference does for its document.
enum class BxRefRole {
    RESOURCE,   ///< something the document uses: image, script, stylesheet, frame, ...
    HYPERLINK,  ///< a link the reader may follow (a and area elements, SVG a)
    BASE        ///< the document's `<base href>`, which other references resolve against
};

struct BxSrcdocRef;

/// One reference of a document, where it is written and what it stands for.
struct BxFoundRef {
    size_t begin = 0;  ///< the reference as written: document bytes [begin, end)
    size_t end = 0;    ///< \copydoc begin
    std::string url;   ///< the URL text it stands for
    int flags = 0;     ///< BxRef flags: INLINES, DEPENDS_UPON or REFERENCES
    BxRefRole role = BxRefRole::RESOURCE;     ///< what it does for the document
    BxRefSyntax syntax = BxRefSyntax::PLAIN;  ///< how the URL is written
    char stringQuote = 0;  ///< CSS_STRING: '"' or '\''
    BxRefContainer container = BxRefContainer::RAW;  ///< what the URL's syntax is embedded in
    char attributeQuote = 0;  ///< attribute containers: '"', '\'' or 0 when unquoted
    /// The whole value of an unquoted attribute, which gets quotes around it
    /// when a new text needs them (single ones when it holds double ones).
    size_t valueBegin = 0;
    size_t valueEnd = 0;  ///< \copydoc valueBegin
    int line = 1;  ///< the line of begin, counting from 1
    /// A reference of the document that an `<iframe srcdoc>` holds: the fields
    /// above place it in this document (what its text is written as there,
    /// before the attribute's escapes); this places it in the attribute and
    /// in that document. Null for every other reference.
    std::shared_ptr<const BxSrcdocRef> srcdoc;
};

/// Where a reference inside the document of a srcdoc attribute lies.
struct BxSrcdocRef {
    size_t valueBegin = 0;  ///< the attribute's value as written, inside its quotes
    size_t valueEnd = 0;    ///< \copydoc valueBegin
    char quote = '"';       ///< the attribute's quote
    BxFoundRef inner;       ///< the reference in the attribute's decoded value
};

/// One change of a rewrite: document bytes [begin, end) become text.
struct BxRefEdit {
    size_t begin = 0;  ///< the first byte replaced
    size_t end = 0;    ///< the byte after the last one replaced
    std::string text;  ///< what the bytes become
};

/// What a document is read as, which BxRefScan::scanDocument finds as a
/// browser does.
struct BxRefEncoding {
    std::string name = "UTF-8";  ///< the encoding's name in the Encoding standard ("windows-1252", "Shift_JIS", ...)
    /// The encoding the document declares when it can't be read: a label of
    /// no encoding, or of one this system can't decode. The document is then
    /// read as if it declared none. Empty otherwise.
    std::string unreadable;
};

/// The scanners and the rewriter.
class BXWEB_API BxRefScan {
public:
    /// The references of a whole document, in document order, never
    /// overlapping.
    static std::vector<BxFoundRef> scanHtml(std::string_view document);
    static std::vector<BxFoundRef> scanCss(std::string_view document);  ///< \copydoc scanHtml
    static std::vector<BxFoundRef> scanSvg(std::string_view document);  ///< \copydoc scanHtml
    static std::vector<BxFoundRef> scanXhtml(std::string_view document);  ///< \copydoc scanHtml
    /// The references of a whole document of the given format.
    static std::vector<BxFoundRef> scan(BxRefFormat format, std::string_view document);

    /// Asked once for each reference, by its index in refs: true when the
    /// reference becomes the URL text written into url.
    typedef std::function<bool(size_t index, std::string& url)> Replacer;

    /// The edits that put the replacements in place, in document order and
    /// never overlapping. An edit covers one reference, or the whole value of
    /// an unquoted attribute that has to be quoted for its new text.
    static std::vector<BxRefEdit> planEdits(std::string_view document,
                                            const std::vector<BxFoundRef>& refs,
                                            const Replacer& replace);
    /// The document with the edits made.
    static std::string applyEdits(std::string_view document, const std::vector<BxRefEdit>& edits);
    /// The same as the pieces it is made of, in order: runs of document and
    /// the edits' texts, each pointing into document or edits.
    static std::vector<std::string_view> editedPieces(std::string_view document,
                                                      const std::vector<BxRefEdit>& edits);
    /// applyEdits of planEdits.
    static std::string rewrite(std::string_view document, const std::vector<BxFoundRef>& refs,
                               const Replacer& replace);

    /// The references of a whole document as a browser reads it: in the
    /// encoding its byte order mark, else its declaration (HTML: a
    /// `<meta charset>` in its first 1024 bytes; CSS: `@charset`; SVG and
    /// XHTML: the XML declaration) says; else, for a style sheet, in environment (the
    /// encoding, by any of its labels, of the document that refers to the
    /// sheet); else in UTF-8. Offsets are of the document's bytes; URLs are
    /// UTF-8, as a browser asks for them. encoding, when given, is set to
    /// what the document was read as.
    static std::vector<BxFoundRef> scanDocument(BxRefFormat format, std::string_view bytes,
                                                BxRefEncoding* encoding = nullptr,
                                                std::string_view environment = {});
    /// rewrite of a document that scanDocument scanned (with the same
    /// environment): the new texts are written in the document's encoding,
    /// and every other byte stays.
    static std::string rewriteDocument(BxRefFormat format, std::string_view bytes,
                                       const std::vector<BxFoundRef>& refs, const Replacer& replace,
                                       std::string_view environment = {});
    /// The edits of rewriteDocument, in offsets of bytes and texts in the
    /// document's encoding: rewriteDocument is applyEdits of them.
    static std::vector<BxRefEdit> planDocumentEdits(BxRefFormat format, std::string_view bytes,
                                                    const std::vector<BxFoundRef>& refs, const Replacer& replace,
                                                    std::string_view environment = {});

    /// url with spaces, control characters, non-ASCII bytes and the
    /// characters a URL may not hold raw percent-encoded; existing "%XX"
    /// escapes, "#", "?" and every other URL delimiter are kept.
    static std::string encodeUrl(std::string_view url);

    /// The written form of url in the place of ref: encodeUrl, then the
    /// escapes of ref's syntax and container (quoted as ref's attribute is).
    static std::string writeRef(const BxFoundRef& ref, std::string_view url);
};

#endif
