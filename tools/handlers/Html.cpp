// Html.cpp - the references of an HTML document: the tokenizer's tags, read
// with the few facts of tree construction that change what is a reference.
//
// No tree is built. A stack of the open elements (name and namespace, a few
// bytes each) keeps what the rules and the tokenizer depend on: foreign
// content (SVG and MathML, their integration points and the tags that break
// out of them), template contents, the parent of a <source>, and the
// elements that scope an end tag. Each entry links to the entry below it of
// the same name and to the nearest special and scope-bounding ones, so an
// end tag finds what it closes in constant time and each element is popped
// once: the scan is linear whatever the nesting. Start tags that tree
// construction ignores (a form inside a form, table parts outside a table,
// frames outside a frameset, a second head), merges (a second html or body)
// or renames (image, read as img) are treated as it does.
#include "HtmlRefRules.h"
#include "HtmlTokenizer.h"
#include "ScanInternal.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <type_traits>
#include <string>

namespace bxscan {

namespace {

// A tag name, any case, as a number.
constexpr uint64_t nameKey(std::string_view name)
{
    uint64_t h = 1469598103934665603ull;
    for (char c : name) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return h;
}

// The key of a name written in the source, always computed by the compiler.
#define KEY(name) (std::integral_constant<uint64_t, nameKey(name)>::value)

// A map from a nonzero 64-bit key to a number, 0 for a key not in it, that
// only grows.
class FlatMap {
public:
    FlatMap() : slots_(64) {}

    // 0 marks a free slot: key 0 is read as 1.
    uint32_t find(uint64_t key) const
    {
        key = key ? key : 1;
        for (size_t i = key & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i].key == key)
                return slots_[i].at;
            if (slots_[i].key == 0)
                return 0;
        }
    }
    uint32_t& operator[](uint64_t key)
    {
        key = key ? key : 1;
        if (2 * (used_ + 1) > slots_.size())
            grow();
        size_t i = key & (slots_.size() - 1);
        while (slots_[i].key != key && slots_[i].key != 0)
            i = (i + 1) & (slots_.size() - 1);
        if (slots_[i].key == 0) {
            slots_[i].key = key;
            ++used_;
        }
        return slots_[i].at;
    }

private:
    struct Slot {
        uint64_t key = 0;
        uint32_t at = 0;
    };
    void grow()
    {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        used_ = 0;
        for (const Slot& slot : old) {
            if (slot.key)
                (*this)[slot.key] = slot.at;
        }
    }

    std::vector<Slot> slots_;
    size_t used_ = 0;
};

// Traits of element names, one bit per list below.
enum Trait : unsigned {
    VOID = 1u << 0,
    SPECIAL = 1u << 1,
    SCOPE_BOUNDARY = 1u << 2,
    BREAKOUT = 1u << 3,
    CLOSES_P = 1u << 4,
    ENDS_FRAMESET_OK = 1u << 5,
    KEPT_IN_OLD_SELECT = 1u << 6,
    FORMATTING = 1u << 7,
    GOES_IN_HEAD = 1u << 8,
    TABLE_PART = 1u << 9,
    OTHER_KNOWN_ELEMENT = 1u << 10,
};

// Elements whose start tag tree construction inserts and pops at once.
const char* const kVoid[] = {
    "area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "img", "image", "input",
    "keygen", "link", "meta", "param", "source", "track", "wbr",
};

// The HTML elements of the special category.
const char* const kSpecial[] = {
    "address", "applet", "area", "article", "aside", "base", "basefont", "bgsound", "blockquote", "body",
    "br", "button", "caption", "center", "col", "colgroup", "dd", "details", "dir", "div", "dl", "dt",
    "embed", "fieldset", "figcaption", "figure", "footer", "form", "frame", "frameset", "h1", "h2", "h3",
    "h4", "h5", "h6", "head", "header", "hgroup", "hr", "html", "iframe", "img", "input", "keygen", "li",
    "link", "listing", "main", "marquee", "menu", "meta", "nav", "noembed", "noframes", "noscript", "object",
    "ol", "p", "param", "plaintext", "pre", "script", "search", "section", "select", "source", "style",
    "summary", "table", "tbody", "td", "template", "textarea", "tfoot", "th", "thead", "title", "tr", "track",
    "ul", "wbr", "xmp",
};

// The HTML elements that bound "has an element in scope".
const char* const kScopeBoundary[] = {
    "applet", "caption", "html", "table", "td", "th", "marquee", "object", "template",
};

// Start tags that end foreign content (the "font" case is checked apart).
const char* const kBreakout[] = {
    "b", "big", "blockquote", "body", "br", "center", "code", "dd", "div", "dl", "dt", "em", "embed", "h1",
    "h2", "h3", "h4", "h5", "h6", "head", "hr", "i", "img", "li", "listing", "menu", "meta", "nobr", "ol",
    "p", "pre", "ruby", "s", "small", "span", "strong", "strike", "sub", "sup", "table", "tt", "u", "ul",
    "var",
};

// Start tags that close an open p element in button scope first.
const char* const kClosesP[] = {
    "address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div", "dl",
    "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "main", "menu", "nav", "ol", "p",
    "search", "section", "summary", "ul", "h1", "h2", "h3", "h4", "h5", "h6", "pre", "listing", "form",
    "plaintext", "table", "hr", "xmp", "li", "dd", "dt",
};

// Start tags after which a frameset no longer replaces the body.
const char* const kEndsFramesetOk[] = {
    "pre", "listing", "li", "dd", "dt", "button", "applet", "marquee", "object", "table", "area", "br",
    "embed", "img", "image", "keygen", "wbr", "input", "hr", "textarea", "xmp", "iframe", "select", "body",
};

// The elements the old select content model kept.
const char* const kKeptInOldSelect[] = {
    "option", "optgroup", "select", "input", "keygen", "textarea", "script", "template", "html",
};

// The formatting elements, which the adoption agency closes.
const char* const kFormatting[] = {
    "a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u",
};

// Start tags that the head takes before the body begins.
const char* const kGoesInHead[] = {
    "base", "basefont", "bgsound", "link", "meta", "noframes", "script", "style", "template", "title",
    "noscript", "head",
};

const char* const kTablePart[] = {
    "caption", "col", "colgroup", "tbody", "td", "tfoot", "th", "thead", "tr",
};

// Elements of the HTML standard, past and present, that are not special.
const char* const kOtherKnownElement[] = {
    "a", "abbr", "acronym", "audio", "b", "bdi", "bdo", "big", "blink", "canvas", "cite", "code", "data",
    "datalist", "del", "dfn", "dialog", "em", "font", "i", "image", "ins", "isindex", "kbd", "label",
    "legend", "map", "mark", "menuitem", "meter", "multicol", "nobr", "noscript", "optgroup", "option",
    "output", "picture", "progress", "q", "rb", "rp", "rt", "rtc", "ruby", "s", "samp", "slot", "small",
    "spacer", "span", "strike", "strong", "sub", "sup", "time", "tt", "u", "var", "video", "math", "svg",
};

// The traits of each name of the lists, in a map built once and only read
// after (scans run in several threads at once).
class NameTraits {
public:
    NameTraits()
    {
        add(kVoid, VOID);
        add(kSpecial, SPECIAL);
        add(kScopeBoundary, SCOPE_BOUNDARY);
        add(kBreakout, BREAKOUT);
        add(kClosesP, CLOSES_P);
        add(kEndsFramesetOk, ENDS_FRAMESET_OK);
        add(kKeptInOldSelect, KEPT_IN_OLD_SELECT);
        add(kFormatting, FORMATTING);
        add(kGoesInHead, GOES_IN_HEAD);
        add(kTablePart, TABLE_PART);
        add(kOtherKnownElement, OTHER_KNOWN_ELEMENT);
    }
    unsigned of(uint64_t name) const { return traits_.find(name); }

private:
    template <size_t n>
    void add(const char* const (&names)[n], unsigned trait)
    {
        for (const char* name : names)
            traits_[nameKey(name)] |= trait;
    }

    FlatMap traits_;
};

unsigned traits(uint64_t name)
{
    static const NameTraits table;
    return table.of(name);
}

bool isBreakout(uint64_t name) { return traits(name) & BREAKOUT; }
bool isKnownElement(uint64_t name) { return traits(name) & (SPECIAL | OTHER_KNOWN_ELEMENT); }

// What a table's own content may hold, which is not foster parented.
bool isTableContent(std::string_view name)
{
    for (const char* part : {"table", "tbody", "thead", "tfoot", "tr", "td", "th", "caption", "colgroup", "col",
                             "style", "script", "template", "input", "form"}) {
        if (name == part)
            return true;
    }
    return false;
}

// Known elements that parsers built on an older element list do not know.
bool olderParsersKnow(uint64_t name)
{
    return isKnownElement(name) && name != KEY("picture") && name != KEY("dialog") && name != KEY("slot")
           && name != KEY("search");
}

// Kinds of foreign elements that hand their content back to HTML.
enum : unsigned char {
    HTML_INTEGRATION_POINT = 1,
    MATHML_TEXT_INTEGRATION_POINT = 2,
    ANNOTATION_XML = 4
};

class HtmlScanner {
public:
    HtmlScanner(std::string_view document, HtmlDepartures* departures, int srcdocDepth = 0)
        : doc_(document), departures_(departures)
    {
        rules_.srcdocDepth = srcdocDepth;
    }

    std::vector<BxFoundRef> scan();

    // The tokenizer's sink.
    HtmlState startTag(const HtmlTag& tag);
    void endTag(const HtmlTag& tag);
    void text(size_t begin, size_t end);
    void cdata(size_t begin, size_t end);
    void comment(size_t begin, size_t end);
    // "</>" leaves no trace in the tree; a text node it ends with runs up to it.
    void dropped(size_t begin, size_t)
    {
        droppedAt_ = begin;
        if (styleTextOpen_)
            note(STYLE_TEXT_EXTENT);
    }
    // The token at begin starts: the text node being read ends before it.
    void tokenAt(size_t begin)
    {
        tokenBegin_ = droppedAt_ != std::string::npos ? droppedAt_ : begin;
        if (droppedAt_ != std::string::npos && droppedAt_ + 3 == begin && begin < doc_.size() && doc_[begin] == '<')
            note(EMPTY_END_TAG_BEFORE_TAG);
        droppedAt_ = std::string::npos;
    }
    bool cdataAllowed() const { return !open_.empty() && open_.back().ns != HtmlNamespace::HTML; }

private:
    // One open element. Positions are stack indexes plus one; 0 is none.
    struct OpenElement {
        uint64_t name;
        unsigned traits;  // of the name, for HTML elements
        HtmlNamespace ns;
        unsigned char kind;
        uint32_t sameBelow;   // the next lower entry of the same name and namespace
        uint32_t specialAt;   // the nearest special element at or below
        uint32_t scopeAt;     // the nearest scope boundary at or below
        uint32_t htmlAt;      // the nearest HTML element at or below
        uint32_t styleBelow = 0;  // a foreign style: the open foreign style it is inside
    };

    static uint64_t key(uint64_t name, HtmlNamespace ns) { return name + static_cast<uint64_t>(ns); }
    uint32_t topmost(uint64_t name, HtmlNamespace ns = HtmlNamespace::HTML) const
    {
        return topByKey_.find(key(name, ns));
    }
    uint32_t depth() const { return static_cast<uint32_t>(open_.size()); }
    bool topIs(uint64_t name, HtmlNamespace ns = HtmlNamespace::HTML) const
    {
        return !open_.empty() && open_.back().name == name && open_.back().ns == ns;
    }
    bool templateOpen() const { return templates_ != 0; }
    // Whether the element of a start tag goes into an element of that name:
    // the current node, except that what a table may not hold is foster
    // parented before the table, into the element below it.
    bool fostersContent() const
    {
        if (open_.empty())
            return false;
        const OpenElement& current = open_.back();
        return current.ns == HtmlNamespace::HTML
               && (current.name == KEY("table") || current.name == KEY("tbody") || current.name == KEY("tfoot")
                   || current.name == KEY("thead") || current.name == KEY("tr"));
    }
    bool parentIs(uint64_t name) const
    {
        if (!fostersContent())
            return topIs(name);
        const uint32_t table = topmost(KEY("table"));
        if (table < 2 || topmost(KEY("template")) > table)
            return false;
        return open_[table - 2].name == name && open_[table - 2].ns == HtmlNamespace::HTML;
    }
    void push(uint64_t name, HtmlNamespace ns, unsigned char kind);
    void pop();
    void popThrough(uint32_t at)
    {
        while (at && depth() >= at) {
            // A formatting element closed by another's end is reopened by the
            // standard, which this scan does not model.
            if (depth() > at && (open_.back().traits & FORMATTING))
                note(MISNESTED_FORMATTING);
            pop();
        }
    }
    // Pops foreign elements until the current node is HTML or an integration point.
    void popForeign();
    bool inHtmlContent(uint64_t startTagName) const;

    HtmlState htmlStartTag(const HtmlTag& tag, uint64_t name);
    HtmlState foreignStartTag(const HtmlTag& tag, uint64_t name);
    void htmlEndTag(uint64_t name);
    void foreignEndTag(uint64_t name);

    void addRefs(const HtmlTag& tag, HtmlNamespace ns, std::string_view name);
    // A second html or body tag: its attributes that the element lacks.
    void addMergedRefs(const HtmlTag& tag, std::vector<std::string_view>& present);
    void flushForeignStyleText();
    // The body begins (explicitly or not): a frameset replacing it takes what it found since.
    void startBody()
    {
        if (bodyRefs_ == std::string::npos)
            bodyRefs_ = refs_.size();
    }

    // The first numeric character reference of 7 digits or more in text, or npos.
    static size_t longNumericReference(std::string_view text)
    {
        for (size_t at = text.find("&#"); at != std::string_view::npos; at = text.find("&#", at + 2)) {
            size_t digits = at + 2 + (at + 2 < text.size() && (text[at + 2] | 0x20) == 'x');
            const size_t first = digits;
            while (digits < text.size() && isxdigit(static_cast<unsigned char>(text[digits])))
                ++digits;
            if (digits - first >= 7)
                return at;
        }
        return std::string_view::npos;
    }
    static bool hasLongNumericReference(std::string_view text)
    {
        return longNumericReference(text) != std::string_view::npos;
    }
    static bool isUtf8(std::string_view bytes)
    {
        for (size_t i = 0; i < bytes.size();) {
            const unsigned char c = static_cast<unsigned char>(bytes[i]);
            const size_t length = c < 0x80 ? 1 : c >= 0xC2 && c < 0xE0 ? 2 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xF0 && c < 0xF5 ? 4 : 0;
            if (!length || i + length > bytes.size())
                return false;
            for (size_t k = 1; k < length; ++k) {
                if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80)
                    return false;
            }
            i += length;
        }
        return true;
    }
    void noteTagDepartures(const HtmlTag& tag)
    {
        if (!isUtf8(doc_.substr(tag.begin, tag.end - tag.begin)))
            note(INVALID_UTF8_IN_TAG);
        if (tag.name.find('\0') != std::string_view::npos)
            note(NULL_IN_TAG);
        for (const HtmlAttribute& attribute : tag.attributes) {
            if (attribute.name.find('\0') != std::string_view::npos)
                note(NULL_IN_TAG);
            if (attribute.hasValue && !attribute.quote && doc_[attribute.valueBegin] == '&')
                note(VALUE_STARTS_WITH_REFERENCE);
            if (hasLongNumericReference(doc_.substr(attribute.valueBegin, attribute.valueEnd - attribute.valueBegin)))
                note(LONG_NUMERIC_REFERENCE);
        }
        for (size_t i = 1; i + 1 < tag.attributes.size(); ++i) {
            for (size_t j = 0; j < i && !tag.attributes[i].hasValue; ++j) {
                if (sameNameIgnoringCase(tag.attributes[i].name, tag.attributes[j].name))
                    return note(REPEATED_BARE_ATTRIBUTE);
            }
        }
    }
    // Parsers built on an older element list match an end tag of a name
    // they do not know with the nearest open element they do not know,
    // whatever its name; the scan closes the element of that name, if any.
    void noteEndTagOlderParsersMatchOtherwise(uint64_t name, uint32_t at)
    {
        if (olderParsersKnow(name))
            return;
        if (!at && !isKnownElement(name)) {
            note(UNKNOWN_END_TAG);
            return;
        }
        for (uint32_t k = depth(); k > at; --k) {
            const OpenElement& open = open_[k - 1];
            if (open.ns == HtmlNamespace::HTML && !olderParsersKnow(open.name) && open.name != name) {
                note(UNKNOWN_END_TAG);
                return;
            }
        }
    }

    void note(HtmlDeparture what)
    {
        // An open text node takes its place: where it ends decides its references.
        if (departures_)
            departures_->note(what, styleTextOpen_ ? std::min(styleTextBegin_, tokenBegin_) : tokenBegin_);
    }

    std::string_view doc_;
    HtmlDepartures* departures_;
    std::vector<BxFoundRef> refs_;
    HtmlRuleState rules_;
    std::vector<OpenElement> open_;
    FlatMap topByKey_;  // the topmost open element of each key; a closed one keeps its slot, set to 0
    uint32_t templates_ = 0;  // open template elements

    bool beforeHead_ = true;   // nothing but html tags, comments and white space yet
    bool framesetOk_ = true;
    bool formOpen_ = false;    // the form element pointer is set
    bool inFrameset_ = false;  // the document is a frameset document
    uint32_t framesetDepth_ = 0;
    size_t bodyRefs_ = std::string::npos;  // how many references were found before the body
    bool rawStyle_ = false;    // reading the content of an HTML <style>
    bool rawContent_ = false;  // reading RCDATA, RAWTEXT, script data or PLAINTEXT
    std::vector<std::string_view> htmlAttributes_;
    std::vector<std::string_view> bodyAttributes_;
    // The text node of an SVG or MathML <style> being read: its element's
    // position, and where the node begins.
    uint32_t foreignStyleAt_ = 0;
    bool styleTextOpen_ = false;
    size_t styleTextBegin_ = 0;
    size_t tokenBegin_ = 0;  // the "<" of the token being read
    size_t droppedAt_ = std::string::npos;  // a "</>" right before it
};

void HtmlScanner::push(uint64_t name, HtmlNamespace ns, unsigned char kind)
{
    const bool html = ns == HtmlNamespace::HTML;
    const uint32_t at = depth() + 1;
    const OpenElement* below = open_.empty() ? nullptr : &open_.back();
    const unsigned nameTraits = html ? traits(name) : 0;
    const bool special = html ? nameTraits & SPECIAL : kind & (HTML_INTEGRATION_POINT | MATHML_TEXT_INTEGRATION_POINT | ANNOTATION_XML);
    const bool scope = html ? nameTraits & SCOPE_BOUNDARY : special;
    if (name == KEY("template") && html)
        ++templates_;
    uint32_t& top = topByKey_[key(name, ns)];
    open_.push_back(OpenElement{name, nameTraits, ns, kind, top, special ? at : below ? below->specialAt : 0,
                                scope ? at : below ? below->scopeAt : 0, html ? at : below ? below->htmlAt : 0});
    top = at;
}

void HtmlScanner::pop()
{
    if (foreignStyleAt_ == depth()) {
        flushForeignStyleText();
        foreignStyleAt_ = open_.back().styleBelow;
    }
    const OpenElement& element = open_.back();
    if (element.name == KEY("template") && element.ns == HtmlNamespace::HTML)
        --templates_;
    topByKey_[key(element.name, element.ns)] = element.sameBelow;
    open_.pop_back();
}

void HtmlScanner::popForeign()
{
    while (!open_.empty() && open_.back().ns != HtmlNamespace::HTML
           && !(open_.back().kind & (HTML_INTEGRATION_POINT | MATHML_TEXT_INTEGRATION_POINT)))
        pop();
}

// Tree construction's dispatcher: whether a start tag is read by the HTML
// insertion modes, or as foreign content.
bool HtmlScanner::inHtmlContent(uint64_t name) const
{
    if (open_.empty())
        return true;
    const OpenElement& current = open_.back();
    if (current.ns == HtmlNamespace::HTML || (current.kind & HTML_INTEGRATION_POINT))
        return true;
    if ((current.kind & MATHML_TEXT_INTEGRATION_POINT) && name != KEY("mglyph") && name != KEY("malignmark"))
        return true;
    return (current.kind & ANNOTATION_XML) && name == KEY("svg");
}

void HtmlScanner::addRefs(const HtmlTag& tag, HtmlNamespace ns, std::string_view name)
{
    HtmlElement element;
    element.ns = ns;
    element.name = name;
    element.attributes = tag.attributes.data();
    element.attributeCount = tag.attributes.size();
    element.parentIsPicture = parentIs(KEY("picture"));
    if (departures_ && ns == HtmlNamespace::HTML && fostersContent() && !isTableContent(name))
        note(FOSTER_PARENTED);
    element.inTemplate = templateOpen();
    addElementRefs(doc_, element, rules_, refs_);
}

void HtmlScanner::addMergedRefs(const HtmlTag& tag, std::vector<std::string_view>& present)
{
    std::vector<HtmlAttribute> added;
    for (const HtmlAttribute& attribute : tag.attributes) {
        bool there = false;
        for (std::string_view name : present)
            there = there || sameNameIgnoringCase(name, attribute.name);
        if (there)
            continue;
        present.push_back(attribute.name);
        added.push_back(attribute);
    }
    HtmlElement element;
    element.name = tag.name;
    element.attributes = added.data();
    element.attributeCount = added.size();
    addElementRefs(doc_, element, rules_, refs_);
}

HtmlState HtmlScanner::startTag(const HtmlTag& tag)
{
    tokenAt(tag.begin);
    flushForeignStyleText();  // an element inserted or foreign content left: the text node ends
    if (departures_)
        noteTagDepartures(tag);
    const uint64_t name = nameKey(tag.name);
    if (!inHtmlContent(name)) {
        const bool fontBreaksOut = name == KEY("font")
                                   && (findAttribute(tag.attributes, "color") || findAttribute(tag.attributes, "face")
                                       || findAttribute(tag.attributes, "size"));
        if (!isBreakout(name) && !fontBreaksOut)
            return foreignStartTag(tag, name);
        popForeign();
    }
    const HtmlState state = htmlStartTag(tag, name);
    rawContent_ = state != HtmlState::Data;
    return state;
}

// A start tag in foreign content: an element of the current node's namespace.
HtmlState HtmlScanner::foreignStartTag(const HtmlTag& tag, uint64_t name)
{
    const HtmlNamespace ns = open_.back().ns;
    addRefs(tag, ns, tag.name);
    if (tag.selfClosing)
        return HtmlState::Data;
    unsigned char kind = 0;
    if (ns == HtmlNamespace::SVG) {
        if (name == KEY("foreignobject") || name == KEY("desc") || name == KEY("title"))
            kind = HTML_INTEGRATION_POINT;
    } else if (name == KEY("mi") || name == KEY("mo") || name == KEY("mn") || name == KEY("ms") || name == KEY("mtext")) {
        kind = MATHML_TEXT_INTEGRATION_POINT;
    } else if (name == KEY("annotation-xml")) {
        kind = ANNOTATION_XML;
        const std::string encoding = attributeText(doc_, tag.attributes, "encoding");
        if (equalsIgnoreCase(encoding, "text/html") || equalsIgnoreCase(encoding, "application/xhtml+xml"))
            kind |= HTML_INTEGRATION_POINT;
    }
    push(name, ns, kind);
    if (name == KEY("style")) {
        open_.back().styleBelow = foreignStyleAt_;
        foreignStyleAt_ = depth();
    }
    return HtmlState::Data;
}

// A start tag read by the HTML insertion modes.
HtmlState HtmlScanner::htmlStartTag(const HtmlTag& tag, uint64_t name)
{
    if (name == KEY("html")) {
        // A second html tag adds the attributes the element lacks; none inside a template.
        if (!templateOpen())
            addMergedRefs(tag, htmlAttributes_);
        return HtmlState::Data;
    }
    if (inFrameset_) {
        // In and after a frameset, only frames and noframes are read.
        if (name == KEY("frameset") && framesetDepth_ > 0) {
            ++framesetDepth_;
            addRefs(tag, HtmlNamespace::HTML, tag.name);
        } else if (name == KEY("frame") && framesetDepth_ > 0) {
            addRefs(tag, HtmlNamespace::HTML, tag.name);
        } else if (name == KEY("noframes")) {
            push(name, HtmlNamespace::HTML, 0);
            return HtmlState::RAWTEXT;
        }
        return HtmlState::Data;
    }

    const unsigned nameTraits = traits(name);
    if (departures_ && topmost(KEY("select")) > topmost(KEY("template")) && !(nameTraits & KEPT_IN_OLD_SELECT))
        note(SELECT_CONTENT);
    const bool wasBeforeHead = beforeHead_;
    beforeHead_ = false;
    if (!(nameTraits & GOES_IN_HEAD) && name != KEY("frameset"))
        startBody();
    if ((nameTraits & ENDS_FRAMESET_OK) && !(name == KEY("input") && equalsIgnoreCase(attributeText(doc_, tag.attributes, "type"), "hidden")))
        framesetOk_ = false;
    switch (name) {
    case KEY("head"):
        if (!wasBeforeHead)
            return HtmlState::Data;  // a second head is ignored
        addRefs(tag, HtmlNamespace::HTML, tag.name);
        return HtmlState::Data;
    case KEY("body"):
        if (!templateOpen())
            addMergedRefs(tag, bodyAttributes_);
        return HtmlState::Data;
    case KEY("frameset"):
        if (!framesetOk_ || templateOpen())
            return HtmlState::Data;
        // The frameset takes the body's place, with all the body held.
        inFrameset_ = true;
        framesetDepth_ = 1;
        popThrough(1);
        if (bodyRefs_ < refs_.size())
            refs_.resize(bodyRefs_);
        addRefs(tag, HtmlNamespace::HTML, tag.name);
        return HtmlState::Data;
    case KEY("frame"):
        return HtmlState::Data;  // outside a frameset
    case KEY("form"):
        if (formOpen_ && !templateOpen())
            return HtmlState::Data;  // a form inside a form
        if (!templateOpen())
            formOpen_ = true;
        break;
    default:
        if ((nameTraits & TABLE_PART) && !topmost(KEY("table")) && !templateOpen())
            return HtmlState::Data;  // outside a table
        break;
    }

    // The elements this tag closes first.
    if ((nameTraits & CLOSES_P)) {
        const uint32_t p = topmost(KEY("p"));
        if (p && p >= open_.back().scopeAt)
            popThrough(p);
    }
    if (!open_.empty() && open_.back().ns == HtmlNamespace::HTML) {
        const uint64_t current = open_.back().name;
        const bool listItem = current == KEY("dd") || current == KEY("dt") || current == KEY("li");
        if ((name == KEY("li") && current == KEY("li")) || ((name == KEY("dd") || name == KEY("dt")) && listItem)
            || ((name == KEY("option") || name == KEY("optgroup")) && current == KEY("option")))
            pop();
    }
    // A table started in a table's own content (not in a cell) ends the open
    // table first.
    if (name == KEY("table") && !open_.empty() && open_.back().ns == HtmlNamespace::HTML) {
        const uint64_t current = open_.back().name;
        const uint32_t table = topmost(KEY("table"));
        if ((current == KEY("table") || current == KEY("tbody") || current == KEY("thead") || current == KEY("tfoot")
             || current == KEY("tr") || current == KEY("caption") || current == KEY("colgroup"))
            && table > topmost(KEY("template")))
            popThrough(table);
    }
    if ((name == KEY("td") || name == KEY("th") || name == KEY("tr")) && !open_.empty()) {
        const uint32_t table = std::max(topmost(KEY("table")), topmost(KEY("template")));
        for (uint64_t cell : {KEY("td"), KEY("th"), name == KEY("tr") ? KEY("tr") : KEY("td")}) {
            const uint32_t at = topmost(cell);
            if (at > table)
                popThrough(at);
        }
    }

    const std::string_view elementName = name == KEY("image") ? std::string_view("img") : tag.name;
    if (name == KEY("svg") || name == KEY("math")) {
        const HtmlNamespace ns = name == KEY("svg") ? HtmlNamespace::SVG : HtmlNamespace::MATHML;
        addRefs(tag, ns, elementName);
        if (!tag.selfClosing)
            push(name, ns, 0);
        return HtmlState::Data;
    }
    addRefs(tag, HtmlNamespace::HTML, elementName);
    if ((nameTraits & VOID))
        return HtmlState::Data;
    push(name, HtmlNamespace::HTML, 0);
    switch (name) {
    case KEY("title"):
    case KEY("textarea"):
        return HtmlState::RCDATA;
    case KEY("style"):
        rawStyle_ = true;
        return HtmlState::RAWTEXT;
    case KEY("xmp"):
    case KEY("iframe"):
    case KEY("noembed"):
    case KEY("noframes"):
        return HtmlState::RAWTEXT;
    case KEY("script"):
        return HtmlState::ScriptData;
    case KEY("plaintext"):
        return HtmlState::PLAINTEXT;
    default:
        return HtmlState::Data;  // noscript too: scripting is disabled
    }
}

void HtmlScanner::endTag(const HtmlTag& tag)
{
    rawStyle_ = false;
    rawContent_ = false;
    tokenAt(tag.begin);
    if (departures_)
        noteTagDepartures(tag);
    const uint64_t name = nameKey(tag.name);
    if (open_.empty() || open_.back().ns == HtmlNamespace::HTML) {
        htmlEndTag(name);
        return;
    }
    const bool bare = tag.end == tag.begin + 3 + tag.name.size();  // "</" name ">"
    if (!bare || topmost(name))
        note(FOREIGN_END_TAG);
    const uint32_t depthBefore = depth();
    foreignEndTag(name);
    if (styleTextOpen_ && depth() == depthBefore)
        note(STYLE_TEXT_EXTENT);  // an end tag dropped inside the text
}

void HtmlScanner::foreignEndTag(uint64_t name)
{
    if (name == KEY("br") || name == KEY("p")) {
        // These end foreign content, then are read as HTML.
        note(FOREIGN_P_BR_END_TAG);
        popForeign();
        htmlEndTag(name);
        return;
    }
    // Any other end tag closes the nearest foreign element of its name
    // above the nearest HTML element, or is read as HTML.
    const uint32_t at = std::max(topmost(name, HtmlNamespace::SVG), topmost(name, HtmlNamespace::MATHML));
    if (at > open_.back().htmlAt) {
        popThrough(at);
        return;
    }
    htmlEndTag(name);
}

void HtmlScanner::htmlEndTag(uint64_t name)
{
    if (open_.empty() && name != KEY("frameset"))
        return;
    switch (name) {
    case KEY("html"):
    case KEY("body"):
    case KEY("br"):
        return;
    case KEY("frameset"):
        if (framesetDepth_ > 0)
            --framesetDepth_;
        return;
    case KEY("template"):
        popThrough(topmost(name));
        return;
    case KEY("form"):
        if (!templateOpen()) {
            formOpen_ = false;
            if (topIs(name))
                pop();
            return;
        }
        break;
    case KEY("table"): case KEY("caption"): case KEY("colgroup"): case KEY("tbody"): case KEY("thead"): case KEY("tfoot"):
    case KEY("tr"): case KEY("td"): case KEY("th"): {
        const uint32_t at = topmost(name);
        const uint32_t bound = std::max(topmost(KEY("template")), name == KEY("table") ? 0 : topmost(KEY("table")));
        if (at && at >= bound)
            popThrough(at);
        return;
    }
    default:
        break;
    }
    const uint32_t at = topmost(name);
    if (departures_)
        noteEndTagOlderParsersMatchOtherwise(name, at);
    if (!at)
        return;
    const unsigned nameTraits = open_[at - 1].traits;
    if ((nameTraits & FORMATTING) && depth() != at)
        note(MISNESTED_FORMATTING);
    // A special element closes when in scope; any other when no special
    // element is open above it.
    if (at >= ((nameTraits & SPECIAL) ? open_.back().scopeAt : open_.back().specialAt))
        popThrough(at);
}

void HtmlScanner::text(size_t begin, size_t end)
{
    droppedAt_ = std::string::npos;
    if (rawStyle_) {
        addStyleElementRefs(doc_, begin, end, refs_);
        return;
    }
    if (foreignStyleAt_ && foreignStyleAt_ == depth() && !styleTextOpen_) {
        styleTextOpen_ = true;
        styleTextBegin_ = begin;
    }
    if (rawContent_ || !(beforeHead_ || framesetOk_))
        return;
    // White space stays in the head; U+0000 NULL starts the body and is dropped there.
    bool nul = false;
    for (size_t p = begin; p < end; ++p) {
        const char c = doc_[p];
        if (c == '\0') {
            nul = true;
        } else if (!isHtmlSpace(c)) {
            framesetOk_ = false;
            nul = true;
            break;
        }
    }
    if (nul) {
        beforeHead_ = false;
        startBody();
    }
}

void HtmlScanner::cdata(size_t begin, size_t end)
{
    text(begin, end);
}

void HtmlScanner::comment(size_t begin, size_t end)
{
    // A DOCTYPE after the start is ignored; a comment is inserted and ends a text node.
    tokenAt(begin);
    if (styleTextOpen_)
        note(STYLE_TEXT_EXTENT);
    if (!equalsIgnoreCase(doc_.substr(begin, std::min<size_t>(end - begin, 9)), "<!doctype"))
        flushForeignStyleText();
}

// The text node runs up to the token that ends it, across the tags that
// tree construction dropped in between.
void HtmlScanner::flushForeignStyleText()
{
    if (!styleTextOpen_)
        return;
    addForeignStyleTextRefs(doc_, styleTextBegin_, tokenBegin_, refs_);
    styleTextOpen_ = false;
}

std::vector<BxFoundRef> HtmlScanner::scan()
{
    HtmlTokenizer<HtmlScanner> tokenizer(doc_, *this);
    tokenizer.run();
    tokenAt(tokenizer.endOfFile());
    if (departures_ && hasLongNumericReference(doc_.substr(tokenizer.endOfFile())))
        note(LONG_NUMERIC_REFERENCE);  // in the tag the input ends in
    const size_t longReference = departures_ ? longNumericReference(doc_) : std::string_view::npos;
    if (longReference != std::string_view::npos)
        departures_->note(LONG_NUMERIC_REFERENCE, longReference);  // in text
    if (styleTextOpen_)
        note(STYLE_TEXT_EXTENT);
    flushForeignStyleText();
    finish(doc_, refs_);
    return std::move(refs_);
}

}  // namespace

}  // namespace bxscan

std::vector<BxFoundRef> bxscan::scanHtml(std::string_view document, HtmlDepartures* departures)
{
    return HtmlScanner(document, departures).scan();
}

std::vector<BxFoundRef> bxscan::scanSrcdocDocument(std::string_view document, int srcdocDepth)
{
    return HtmlScanner(document, nullptr, srcdocDepth).scan();
}

std::vector<BxFoundRef> BxRefScan::scanHtml(std::string_view document)
{
    return bxscan::scanHtml(document, nullptr);
}
