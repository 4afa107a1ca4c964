// GumboHtmlScan.cpp - the references of an HTML document found in the tree
// that gumbo builds: the oracle the tokenizer's scan is held against in
// tests and fuzz targets. The same reference rules read the elements; only
// the parsing differs.
#include "GumboHtmlScan.h"

#include "HtmlRefRules.h"
#include "ScanInternal.h"

#include <gumbo.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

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

using namespace bxscan;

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

std::string_view tagName(const GumboElement& element)
{
    return element.tag == GUMBO_TAG_UNKNOWN ? writtenTagName(element) : gumbo_normalized_tagname(element.tag);
}

bool inside(std::string_view doc, const char* data, size_t length)
{
    return data && data >= doc.data() && data + length <= doc.data() + doc.size();
}

HtmlAttribute attributeOf(std::string_view doc, const GumboAttribute& attribute)
{
    HtmlAttribute out;
    const GumboStringPiece& name = attribute.original_name;
    out.name = inside(doc, name.data, name.length) ? std::string_view(name.data, name.length)
                                                   : std::string_view(attribute.name);
    const GumboStringPiece& written = attribute.original_value;
    // Without a value the parser points the written value at the name.
    if (!written.data || written.length == 0 || written.data == name.data || !inside(doc, written.data, written.length))
        return out;
    out.hasValue = true;
    out.valueBegin = static_cast<size_t>(written.data - doc.data());
    out.valueEnd = out.valueBegin + written.length;
    const char first = written.data[0];
    if (first == '"' || first == '\'') {
        out.quote = first;
        ++out.valueBegin;
        if (out.valueEnd > out.valueBegin && doc[out.valueEnd - 1] == first)
            --out.valueEnd;
    }
    return out;
}

class GumboScanner {
public:
    explicit GumboScanner(std::string_view document) : doc_(document) {}

    std::vector<BxFoundRef> scan();

private:
    void element(const GumboNode* node, bool inTemplate);
    void styleElement(const GumboElement& element, bool foreign);

    std::string_view doc_;
    std::vector<BxFoundRef> refs_;
    HtmlRuleState rules_;
};

void GumboScanner::element(const GumboNode* node, bool inTemplate)
{
    const GumboElement& gumbo = node->v.element;
    std::vector<HtmlAttribute> attributes;
    for (unsigned i = 0; i < gumbo.attributes.length; ++i)
        attributes.push_back(attributeOf(doc_, *static_cast<const GumboAttribute*>(gumbo.attributes.data[i])));
    HtmlElement element;
    element.ns = gumbo.tag_namespace == GUMBO_NAMESPACE_SVG      ? HtmlNamespace::SVG
                 : gumbo.tag_namespace == GUMBO_NAMESPACE_MATHML ? HtmlNamespace::MATHML
                                                                 : HtmlNamespace::HTML;
    element.name = tagName(gumbo);
    element.attributes = attributes.data();
    element.attributeCount = attributes.size();
    const GumboNode* parent = node->parent;
    element.parentIsPicture = parent && parent->type == GUMBO_NODE_ELEMENT
                              && parent->v.element.tag_namespace == GUMBO_NAMESPACE_HTML
                              && sameNameIgnoringCase(tagName(parent->v.element), "picture");
    element.inTemplate = inTemplate;
    addElementRefs(doc_, element, rules_, refs_);
    if (gumbo.tag == GUMBO_TAG_STYLE)
        styleElement(gumbo, element.ns != HtmlNamespace::HTML);
}

// An HTML <style> holds raw text; an SVG or MathML one holds character data
// with references and CDATA sections.
void GumboScanner::styleElement(const GumboElement& element, bool foreign)
{
    for (unsigned i = 0; i < element.children.length; ++i) {
        const GumboNode* child = static_cast<const GumboNode*>(element.children.data[i]);
        if (child->type != GUMBO_NODE_TEXT && child->type != GUMBO_NODE_CDATA
            && child->type != GUMBO_NODE_WHITESPACE)
            continue;
        const GumboStringPiece& written = child->v.text.original_text;
        if (!inside(doc_, written.data, written.length))
            continue;
        const size_t at = static_cast<size_t>(written.data - doc_.data());
        if (foreign)
            addForeignStyleTextRefs(doc_, at, at + written.length, refs_);
        else
            addStyleElementRefs(doc_, at, at + written.length, refs_);
    }
}

std::vector<BxFoundRef> GumboScanner::scan()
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
    std::vector<std::pair<const GumboNode*, bool>> pending{{output->document, false}};
    while (!pending.empty()) {
        const GumboNode* node = pending.back().first;
        bool inTemplate = pending.back().second;
        pending.pop_back();
        const GumboVector* children = nullptr;
        if (node->type == GUMBO_NODE_DOCUMENT) {
            children = &node->v.document.children;
        } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
            element(node, inTemplate);
            inTemplate = inTemplate || node->type == GUMBO_NODE_TEMPLATE;
            children = &node->v.element.children;
        }
        if (children) {
            for (unsigned i = children->length; i > 0; --i)
                pending.emplace_back(static_cast<const GumboNode*>(children->data[i - 1]), inTemplate);
        }
    }
    finish(doc_, refs_);  // the tree goes with the arena
    return std::move(refs_);
}

}  // namespace

std::vector<BxFoundRef> gumboScanHtml(std::string_view document)
{
    if (document.empty())
        return {};  // the parser wants a buffer, even an empty one
    return GumboScanner(document).scan();
}
