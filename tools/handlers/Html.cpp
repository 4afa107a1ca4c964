// Html.cpp - the references of an HTML document, found in the tree that the
// HTML parser builds and placed at the bytes where the parser read them.
//
// The parser gives each attribute's value as written; the scanner decodes
// the character references itself, keeping every other byte as it is (so
// file names in a legacy encoding survive), and knows for each decoded byte
// where it was written. A reference inside a value (one candidate of a
// srcset, the URL of a refresh, a url() in a style attribute) therefore maps
// back to its own bytes, and a rewrite replaces only those.
#include "ScanInternal.h"

#include <BxRef.h>

#include <gumbo.h>
#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace bxscan {

namespace {

// The parser's memory for one parse. It makes a great many small blocks and
// frees nearly all of them only with the tree, so blocks are cut from large
// chunks and freeing is a no-op, except for the block made last (a buffer
// that grew). Everything goes with the arena, tree included. The parser
// allocates about ten times the document's size in all; what a no-op free
// keeps beyond that is small.
class ParseArena {
public:
    explicit ParseArena(size_t documentSize)
        : chunkSize_(std::min(std::max(documentSize * 4, kMinChunk), kMaxChunk))
    {
    }
    ~ParseArena()
    {
        for (void* chunk : chunks_)
            std::free(chunk);
    }
    ParseArena(const ParseArena&) = delete;
    ParseArena& operator=(const ParseArena&) = delete;

    static void* allocate(void* arena, size_t size) { return static_cast<ParseArena*>(arena)->allocate(size); }
    static void release(void* arena, void* block) { static_cast<ParseArena*>(arena)->release(block); }

private:
    static constexpr size_t kAlign = alignof(std::max_align_t);
    static constexpr size_t kMinChunk = size_t(64) << 10;
    static constexpr size_t kMaxChunk = size_t(4) << 20;

    void* allocate(size_t size)
    {
        size = (std::max(size, size_t(1)) + kAlign - 1) & ~(kAlign - 1);
        if (size > static_cast<size_t>(end_ - next_)) {
            // A block too large for a chunk gets one of its own, and the
            // current chunk stays in use.
            if (size > chunkSize_ / 4)
                return own(size);
            char* chunk = static_cast<char*>(own(chunkSize_));
            if (!chunk)
                return nullptr;
            next_ = chunk;
            end_ = chunk + chunkSize_;
            chunkSize_ = std::min(chunkSize_ * 2, kMaxChunk);
        }
        last_ = next_;
        next_ += size;
        return last_;
    }

    void release(void* block)
    {
        if (block && block == last_) {
            next_ = last_;
            last_ = nullptr;
        }
    }

    void* own(size_t size)
    {
        void* block = std::malloc(size);
        if (block)
            chunks_.push_back(block);
        return block;
    }

    std::vector<void*> chunks_;
    char* next_ = nullptr;
    char* end_ = nullptr;
    char* last_ = nullptr;
    size_t chunkSize_;
};

bool equalsIgnoreCase(std::string_view a, const char* b)
{
    return a.size() == strlen(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

// The element's name as written, for elements the parser has no constant for.
std::string_view writtenTagName(const GumboElement& element)
{
    std::string_view tag(element.original_tag.data ? element.original_tag.data : "",
                         element.original_tag.length);
    if (tag.empty() || tag[0] != '<')
        return std::string_view();
    size_t end = 1;
    while (end < tag.size() && !isHtmlSpace(tag[end]) && tag[end] != '/' && tag[end] != '>')
        ++end;
    return tag.substr(1, end - 1);
}

const GumboAttribute* findAttribute(const GumboElement& element, const char* name)
{
    for (unsigned i = 0; i < element.attributes.length; ++i) {
        const GumboAttribute* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
        if (attribute->attr_namespace == GUMBO_ATTR_NAMESPACE_NONE && strcmp(attribute->name, name) == 0)
            return attribute;
    }
    return nullptr;
}

// Whether the written text of a node holds a tag outside its CDATA
// sections, as it does when the parser drops a stray end tag between two
// pieces of text and joins them.
bool holdsMarkup(std::string_view raw)
{
    for (size_t p = raw.find('<'); p != std::string_view::npos; p = raw.find('<', p + 1)) {
        if (raw.compare(p, 9, "<![CDATA[") == 0) {
            p = raw.find("]]>", p + 9);
            if (p == std::string_view::npos)
                return false;
            continue;
        }
        const char next = p + 1 < raw.size() ? raw[p + 1] : ' ';
        if (next == '/' || next == '!' || next == '?' || ((next | 0x20) >= 'a' && (next | 0x20) <= 'z'))
            return true;
    }
    return false;
}

// The flags of a link element's target, by its link types.
int linkFlags(std::string_view rel)
{
    bool resource = false;
    size_t at = 0;
    while (at < rel.size()) {
        while (at < rel.size() && isHtmlSpace(rel[at]))
            ++at;
        size_t end = at;
        while (end < rel.size() && !isHtmlSpace(rel[end]))
            ++end;
        const std::string_view type = rel.substr(at, end - at);
        if (equalsIgnoreCase(type, "stylesheet"))
            return BxRef::DEPENDS_UPON;
        for (const char* used : {"icon", "apple-touch-icon", "apple-touch-icon-precomposed", "mask-icon",
                                 "preload", "modulepreload", "prefetch", "manifest"}) {
            if (equalsIgnoreCase(type, used))
                resource = true;
        }
        at = end;
    }
    return resource ? BxRef::INLINES : BxRef::REFERENCES;
}

class HtmlScanner {
public:
    explicit HtmlScanner(std::string_view document) : doc_(document) {}

    std::vector<BxFoundRef> scan();

private:
    // The inside of an attribute value as written (without its quotes).
    struct Value {
        size_t begin = 0;
        size_t end = 0;
        char quote = 0;
    };

    bool valueOf(const GumboAttribute* attribute, Value& value) const;
    DecodedText decode(const Value& value) const
    {
        return decodeHtml(doc_.substr(value.begin, value.end - value.begin), value.begin, true, false);
    }
    BxFoundRef makeRef(const Value& value, const DecodedText& decoded, size_t b, size_t e) const;

    void addUrl(const GumboAttribute* attribute, int flags, BxRefRole role);
    void addSrcset(const GumboAttribute* attribute, int flags);
    void addRefresh(const GumboAttribute* attribute);
    void addStyleAttribute(const GumboAttribute* attribute);
    void addStyleElement(const GumboElement& element, bool foreign);

    void htmlElement(const GumboNode* node);
    void foreignElement(const GumboElement& element);

    std::string_view doc_;
    std::vector<BxFoundRef> refs_;
    bool baseSeen_ = false;
};

bool HtmlScanner::valueOf(const GumboAttribute* attribute, Value& value) const
{
    if (!attribute)
        return false;
    const GumboStringPiece& written = attribute->original_value;
    // Without a value the parser points the written value at the name.
    if (!written.data || written.length == 0 || written.data == attribute->original_name.data
        || written.data < doc_.data() || written.data + written.length > doc_.data() + doc_.size())
        return false;
    value.begin = static_cast<size_t>(written.data - doc_.data());
    value.end = value.begin + written.length;
    const char first = written.data[0];
    if (first == '"' || first == '\'') {
        value.quote = first;
        ++value.begin;
        if (value.end > value.begin && doc_[value.end - 1] == first)
            --value.end;
    }
    return true;
}

// The reference at decoded bytes [b, e) of value.
BxFoundRef HtmlScanner::makeRef(const Value& value, const DecodedText& decoded, size_t b, size_t e) const
{
    BxFoundRef ref = refIn(decoded, b, e);
    ref.container = BxRefContainer::HTML_ATTRIBUTE;
    ref.attributeQuote = value.quote;
    ref.valueBegin = value.begin;
    ref.valueEnd = value.end;
    return ref;
}

void HtmlScanner::addUrl(const GumboAttribute* attribute, int flags, BxRefRole role)
{
    Value value;
    if (!valueOf(attribute, value))
        return;
    const DecodedText decoded = decode(value);
    BxFoundRef ref = makeRef(value, decoded, 0, decoded.text().size());
    ref.flags = flags;
    ref.role = role;
    refs_.push_back(std::move(ref));
}

// Each image candidate: a URL, then descriptors up to a comma outside
// parentheses. Trailing commas of a URL are separators.
void HtmlScanner::addSrcset(const GumboAttribute* attribute, int flags)
{
    Value value;
    if (!valueOf(attribute, value))
        return;
    const DecodedText decoded = decode(value);
    const std::string& text = decoded.text();
    size_t p = 0;
    while (p < text.size()) {
        while (p < text.size() && (isHtmlSpace(text[p]) || text[p] == ','))
            ++p;
        if (p >= text.size())
            break;
        const size_t urlStart = p;
        while (p < text.size() && !isHtmlSpace(text[p]))
            ++p;
        size_t urlEnd = p;
        if (text[urlEnd - 1] == ',') {
            while (urlEnd > urlStart && text[urlEnd - 1] == ',')
                --urlEnd;
        } else {
            bool inParens = false;
            for (; p < text.size(); ++p) {
                if (inParens) {
                    inParens = text[p] != ')';
                } else if (text[p] == '(') {
                    inParens = true;
                } else if (text[p] == ',') {
                    ++p;
                    break;
                }
            }
        }
        BxFoundRef ref = makeRef(value, decoded, urlStart, urlEnd);
        ref.flags = flags;
        refs_.push_back(std::move(ref));
    }
}

// The URL of <meta http-equiv="refresh" content="5; url=next.html">, parsed
// the way browsers do.
void HtmlScanner::addRefresh(const GumboAttribute* attribute)
{
    Value value;
    if (!valueOf(attribute, value))
        return;
    const DecodedText decoded = decode(value);
    const std::string& t = decoded.text();
    const size_t n = t.size();
    auto skipSpace = [&](size_t& p) {
        while (p < n && isHtmlSpace(t[p]))
            ++p;
    };
    auto isLetter = [&](size_t p, char lower) { return p < n && (t[p] | 0x20) == lower; };

    size_t p = 0;
    skipSpace(p);
    const size_t timeStart = p;
    while (p < n && t[p] >= '0' && t[p] <= '9')
        ++p;
    if (p == timeStart && !(p < n && t[p] == '.'))
        return;
    while (p < n && ((t[p] >= '0' && t[p] <= '9') || t[p] == '.'))
        ++p;
    if (p < n && t[p] != ';' && t[p] != ',' && !isHtmlSpace(t[p]))
        return;
    skipSpace(p);
    if (p < n && (t[p] == ';' || t[p] == ','))
        ++p;
    skipSpace(p);
    if (p >= n)
        return;  // a refresh of the document itself

    size_t urlStart = p;  // where "parse" starts when "url=" is incomplete
    size_t urlEnd = n;
    bool skipQuotes = false;
    if (isLetter(p, 'u')) {
        ++p;
        if (isLetter(p, 'r') && isLetter(p + 1, 'l')) {
            p += 2;
            skipSpace(p);
            if (p < n && t[p] == '=') {
                ++p;
                skipSpace(p);
                skipQuotes = true;
            }
        }
    } else {
        skipQuotes = true;
    }
    if (skipQuotes) {
        char quote = 0;
        if (p < n && (t[p] == '"' || t[p] == '\''))
            quote = t[p++];
        urlStart = p;
        if (quote) {
            const size_t close = t.find(quote, p);
            if (close != std::string::npos)
                urlEnd = close;
        }
    }
    BxFoundRef ref = makeRef(value, decoded, urlStart, urlEnd);
    ref.flags = BxRef::REFERENCES;
    refs_.push_back(std::move(ref));
}

void HtmlScanner::addStyleAttribute(const GumboAttribute* attribute)
{
    Value value;
    if (!valueOf(attribute, value))
        return;
    const DecodedText decoded = decode(value);
    addCssRefs(decoded.text(), &decoded, 0, BxRefContainer::HTML_ATTRIBUTE, value.quote, value.begin, value.end,
               refs_);
}

// An HTML <style> holds raw text; an SVG or MathML one holds character data
// with references and CDATA sections.
void HtmlScanner::addStyleElement(const GumboElement& element, bool foreign)
{
    for (unsigned i = 0; i < element.children.length; ++i) {
        const GumboNode* child = static_cast<const GumboNode*>(element.children.data[i]);
        if (child->type != GUMBO_NODE_TEXT && child->type != GUMBO_NODE_CDATA
            && child->type != GUMBO_NODE_WHITESPACE)
            continue;
        const GumboStringPiece& written = child->v.text.original_text;
        if (!written.data || written.data < doc_.data() || written.data + written.length > doc_.data() + doc_.size())
            continue;
        const size_t at = static_cast<size_t>(written.data - doc_.data());
        const std::string_view raw = doc_.substr(at, written.length);
        if (!foreign) {
            addCssRefs(raw, nullptr, at, BxRefContainer::RAW, 0, 0, 0, refs_);
            continue;
        }
        if (holdsMarkup(raw))
            continue;  // the parser merged text around a tag it dropped: no text to rewrite
        DecodedText decoded = decodeHtml(raw, at, false, true);
        std::vector<BxFoundRef> found;
        addCssRefs(decoded.text(), &decoded, 0, BxRefContainer::XML_TEXT, 0, 0, 0, found);
        for (BxFoundRef& ref : found) {
            if (decoded.isCdata(ref.begin, ref.end))
                ref.container = BxRefContainer::RAW;
            refs_.push_back(std::move(ref));
        }
    }
}

void HtmlScanner::htmlElement(const GumboNode* node)
{
    const GumboElement& element = node->v.element;
    switch (element.tag) {
    case GUMBO_TAG_IMG:
        addUrl(findAttribute(element, "src"), BxRef::INLINES, BxRefRole::RESOURCE);
        addSrcset(findAttribute(element, "srcset"), BxRef::INLINES);
        break;
    case GUMBO_TAG_SCRIPT:
        addUrl(findAttribute(element, "src"), BxRef::DEPENDS_UPON, BxRefRole::RESOURCE);
        break;
    case GUMBO_TAG_VIDEO:
        addUrl(findAttribute(element, "poster"), BxRef::INLINES, BxRefRole::RESOURCE);
        addUrl(findAttribute(element, "src"), BxRef::INLINES, BxRefRole::RESOURCE);
        break;
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_FRAME:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_AUDIO:
    case GUMBO_TAG_TRACK:
        addUrl(findAttribute(element, "src"), BxRef::INLINES, BxRefRole::RESOURCE);
        break;
    case GUMBO_TAG_SOURCE: {
        addUrl(findAttribute(element, "src"), BxRef::INLINES, BxRefRole::RESOURCE);
        const GumboNode* parent = node->parent;
        if (parent && parent->type == GUMBO_NODE_ELEMENT
            && equalsIgnoreCase(writtenTagName(parent->v.element), "picture"))
            addSrcset(findAttribute(element, "srcset"), BxRef::INLINES);
        break;
    }
    case GUMBO_TAG_INPUT: {
        const GumboAttribute* type = findAttribute(element, "type");
        if (type && strcasecmp(type->value, "image") == 0)
            addUrl(findAttribute(element, "src"), BxRef::INLINES, BxRefRole::RESOURCE);
        break;
    }
    case GUMBO_TAG_LINK: {
        const GumboAttribute* rel = findAttribute(element, "rel");
        addUrl(findAttribute(element, "href"), linkFlags(rel ? rel->value : ""), BxRefRole::RESOURCE);
        break;
    }
    case GUMBO_TAG_A:
    case GUMBO_TAG_AREA:
        addUrl(findAttribute(element, "href"), BxRef::REFERENCES, BxRefRole::HYPERLINK);
        break;
    case GUMBO_TAG_OBJECT:
        addUrl(findAttribute(element, "data"), BxRef::INLINES, BxRefRole::RESOURCE);
        break;
    case GUMBO_TAG_META: {
        const GumboAttribute* equiv = findAttribute(element, "http-equiv");
        if (equiv && strcasecmp(equiv->value, "refresh") == 0)
            addRefresh(findAttribute(element, "content"));
        break;
    }
    case GUMBO_TAG_BASE: {
        // Only the first <base> with an href counts.
        const GumboAttribute* href = findAttribute(element, "href");
        if (href && !baseSeen_) {
            baseSeen_ = true;
            addUrl(href, 0, BxRefRole::BASE);
        }
        break;
    }
    case GUMBO_TAG_STYLE:
        addStyleElement(element, false);
        break;
    default:
        break;
    }
    addUrl(findAttribute(element, "background"), BxRef::INLINES, BxRefRole::RESOURCE);
    addStyleAttribute(findAttribute(element, "style"));
}

// SVG and MathML inside HTML: href and xlink:href, style attributes and
// elements.
void HtmlScanner::foreignElement(const GumboElement& element)
{
    if (element.tag_namespace == GUMBO_NAMESPACE_SVG) {
        const bool link = element.tag == GUMBO_TAG_A;
        const int flags = link ? BxRef::REFERENCES
                               : element.tag == GUMBO_TAG_SCRIPT ? BxRef::DEPENDS_UPON : BxRef::INLINES;
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            const GumboAttribute* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
            if (strcmp(attribute->name, "href") == 0
                && (attribute->attr_namespace == GUMBO_ATTR_NAMESPACE_NONE
                    || attribute->attr_namespace == GUMBO_ATTR_NAMESPACE_XLINK))
                addUrl(attribute, flags, link ? BxRefRole::HYPERLINK : BxRefRole::RESOURCE);
        }
    }
    if (element.tag == GUMBO_TAG_STYLE)
        addStyleElement(element, true);
    addStyleAttribute(findAttribute(element, "style"));
}

std::vector<BxFoundRef> HtmlScanner::scan()
{
    ParseArena arena(doc_.size());
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;  // each recorded error copies the open elements: quadratic on deep nesting
    options.allocator = ParseArena::allocate;
    options.deallocator = ParseArena::release;
    options.userdata = &arena;
    const GumboOutput* output = gumbo_parse_with_options(&options, doc_.data(), doc_.size());
    if (!output)
        return refs_;

    // Depth first in document order, without recursion: nesting is unbounded.
    std::vector<const GumboNode*> pending{output->document};
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        const GumboVector* children = nullptr;
        if (node->type == GUMBO_NODE_DOCUMENT) {
            children = &node->v.document.children;
        } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
            if (node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML)
                htmlElement(node);
            else
                foreignElement(node->v.element);
            children = &node->v.element.children;
        }
        if (children) {
            for (unsigned i = children->length; i > 0; --i)
                pending.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
        }
    }
    finish(doc_, refs_);  // the tree goes with the arena
    return std::move(refs_);
}

}  // namespace

}  // namespace bxscan

std::vector<BxFoundRef> BxRefScan::scanHtml(std::string_view document)
{
    if (document.empty())
        return {};  // the parser wants a buffer, even an empty one
    return bxscan::HtmlScanner(document).scan();
}
