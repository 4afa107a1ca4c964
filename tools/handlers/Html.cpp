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
#include <cstdint>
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

constexpr uint64_t N(const char* name) { return nameKey(std::string_view(name)); }

// Elements whose start tag tree construction inserts and pops at once.
bool isVoid(uint64_t name)
{
    switch (name) {
    case N("area"): case N("base"): case N("basefont"): case N("bgsound"): case N("br"): case N("col"):
    case N("embed"): case N("frame"): case N("hr"): case N("img"): case N("image"): case N("input"):
    case N("keygen"): case N("link"): case N("meta"): case N("param"): case N("source"): case N("track"):
    case N("wbr"):
        return true;
    default:
        return false;
    }
}

// The HTML elements of the special category.
bool isSpecial(uint64_t name)
{
    switch (name) {
    case N("address"): case N("applet"): case N("area"): case N("article"): case N("aside"): case N("base"):
    case N("basefont"): case N("bgsound"): case N("blockquote"): case N("body"): case N("br"): case N("button"):
    case N("caption"): case N("center"): case N("col"): case N("colgroup"): case N("dd"): case N("details"):
    case N("dir"): case N("div"): case N("dl"): case N("dt"): case N("embed"): case N("fieldset"):
    case N("figcaption"): case N("figure"): case N("footer"): case N("form"): case N("frame"):
    case N("frameset"): case N("h1"): case N("h2"): case N("h3"): case N("h4"): case N("h5"): case N("h6"):
    case N("head"): case N("header"): case N("hgroup"): case N("hr"): case N("html"): case N("iframe"):
    case N("img"): case N("input"): case N("keygen"): case N("li"): case N("link"): case N("listing"):
    case N("main"): case N("marquee"): case N("menu"): case N("meta"): case N("nav"): case N("noembed"):
    case N("noframes"): case N("noscript"): case N("object"): case N("ol"): case N("p"): case N("param"):
    case N("plaintext"): case N("pre"): case N("script"): case N("search"): case N("section"):
    case N("select"): case N("source"): case N("style"): case N("summary"): case N("table"): case N("tbody"):
    case N("td"): case N("template"): case N("textarea"): case N("tfoot"): case N("th"): case N("thead"):
    case N("title"): case N("tr"): case N("track"): case N("ul"): case N("wbr"): case N("xmp"):
        return true;
    default:
        return false;
    }
}

// The HTML elements that bound "has an element in scope".
bool isScopeBoundary(uint64_t name)
{
    switch (name) {
    case N("applet"): case N("caption"): case N("html"): case N("table"): case N("td"): case N("th"):
    case N("marquee"): case N("object"): case N("template"):
        return true;
    default:
        return false;
    }
}

// Start tags that end foreign content (the "font" case is checked apart).
bool isBreakout(uint64_t name)
{
    switch (name) {
    case N("b"): case N("big"): case N("blockquote"): case N("body"): case N("br"): case N("center"):
    case N("code"): case N("dd"): case N("div"): case N("dl"): case N("dt"): case N("em"): case N("embed"):
    case N("h1"): case N("h2"): case N("h3"): case N("h4"): case N("h5"): case N("h6"): case N("head"):
    case N("hr"): case N("i"): case N("img"): case N("li"): case N("listing"): case N("menu"): case N("meta"):
    case N("nobr"): case N("ol"): case N("p"): case N("pre"): case N("ruby"): case N("s"): case N("small"):
    case N("span"): case N("strong"): case N("strike"): case N("sub"): case N("sup"): case N("table"):
    case N("tt"): case N("u"): case N("ul"): case N("var"):
        return true;
    default:
        return false;
    }
}

// Start tags that close an open p element in button scope first.
bool closesP(uint64_t name)
{
    switch (name) {
    case N("address"): case N("article"): case N("aside"): case N("blockquote"): case N("center"):
    case N("details"): case N("dialog"): case N("dir"): case N("div"): case N("dl"): case N("fieldset"):
    case N("figcaption"): case N("figure"): case N("footer"): case N("header"): case N("hgroup"):
    case N("main"): case N("menu"): case N("nav"): case N("ol"): case N("p"): case N("search"):
    case N("section"): case N("summary"): case N("ul"): case N("h1"): case N("h2"): case N("h3"):
    case N("h4"): case N("h5"): case N("h6"): case N("pre"): case N("listing"): case N("form"):
    case N("plaintext"): case N("table"): case N("hr"): case N("xmp"): case N("li"): case N("dd"):
    case N("dt"):
        return true;
    default:
        return false;
    }
}

// Start tags after which a frameset no longer replaces the body.
bool endsFramesetOk(uint64_t name)
{
    switch (name) {
    case N("pre"): case N("listing"): case N("li"): case N("dd"): case N("dt"): case N("button"):
    case N("applet"): case N("marquee"): case N("object"): case N("table"): case N("area"): case N("br"):
    case N("embed"): case N("img"): case N("image"): case N("keygen"): case N("wbr"): case N("input"):
    case N("hr"): case N("textarea"): case N("xmp"): case N("iframe"): case N("select"): case N("body"):
        return true;
    default:
        return false;
    }
}

// The formatting elements, which the adoption agency closes.
bool isFormatting(uint64_t name)
{
    switch (name) {
    case N("a"): case N("b"): case N("big"): case N("code"): case N("em"): case N("font"): case N("i"):
    case N("nobr"): case N("s"): case N("small"): case N("strike"): case N("strong"): case N("tt"): case N("u"):
        return true;
    default:
        return false;
    }
}

// Start tags that the head takes before the body begins.
bool goesInHead(uint64_t name)
{
    switch (name) {
    case N("base"): case N("basefont"): case N("bgsound"): case N("link"): case N("meta"): case N("noframes"):
    case N("script"): case N("style"): case N("template"): case N("title"): case N("noscript"): case N("head"):
        return true;
    default:
        return false;
    }
}

bool isTablePart(uint64_t name)
{
    switch (name) {
    case N("caption"): case N("col"): case N("colgroup"): case N("tbody"): case N("td"): case N("tfoot"):
    case N("th"): case N("thead"): case N("tr"):
        return true;
    default:
        return false;
    }
}

// The elements the old select content model kept.
bool keptInOldSelect(uint64_t name)
{
    switch (name) {
    case N("option"): case N("optgroup"): case N("select"): case N("input"): case N("keygen"):
    case N("textarea"): case N("script"): case N("template"): case N("html"):
        return true;
    default:
        return false;
    }
}

// Elements of the HTML standard, past and present, that are not special.
bool isKnownElement(uint64_t name)
{
    if (isSpecial(name))
        return true;
    switch (name) {
    case N("a"): case N("abbr"): case N("acronym"): case N("audio"): case N("b"): case N("bdi"): case N("bdo"):
    case N("big"): case N("blink"): case N("canvas"): case N("cite"): case N("code"): case N("data"):
    case N("datalist"): case N("del"): case N("dfn"): case N("dialog"): case N("em"): case N("font"):
    case N("i"): case N("image"): case N("ins"): case N("isindex"): case N("kbd"): case N("label"):
    case N("legend"): case N("map"): case N("mark"): case N("menuitem"): case N("meter"): case N("multicol"):
    case N("nobr"): case N("noscript"): case N("optgroup"): case N("option"): case N("output"):
    case N("picture"): case N("progress"): case N("q"): case N("rb"): case N("rp"): case N("rt"):
    case N("rtc"): case N("ruby"): case N("s"): case N("samp"): case N("slot"): case N("small"):
    case N("spacer"): case N("span"): case N("strike"): case N("strong"): case N("sub"): case N("sup"):
    case N("time"): case N("tt"): case N("u"): case N("var"): case N("video"): case N("math"): case N("svg"):
        return true;
    default:
        return false;
    }
}

bool isWhitespaceOnly(std::string_view text)
{
    for (char c : text) {
        if (!isHtmlSpace(c))
            return false;
    }
    return true;
}

// Kinds of foreign elements that hand their content back to HTML.
enum : unsigned char {
    HTML_INTEGRATION_POINT = 1,
    MATHML_TEXT_INTEGRATION_POINT = 2,
    ANNOTATION_XML = 4
};

// The topmost open element of each name: a map from key to stack
// position that only grows (a closed name keeps its slot, set to 0).
class TopByKey {
public:
    TopByKey() : slots_(64) {}

    uint32_t find(uint64_t key) const
    {
        for (size_t i = key & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i].key == key)
                return slots_[i].at;
            if (slots_[i].key == 0)
                return 0;
        }
    }
    uint32_t& operator[](uint64_t key)
    {
        if (key == 0)
            key = 1;  // 0 marks a free slot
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

class HtmlScanner {
public:
    HtmlScanner(std::string_view document, HtmlDepartures* departures) : doc_(document), departures_(departures) {}

    std::vector<BxFoundRef> scan();

    // The tokenizer's sink.
    HtmlState startTag(const HtmlTag& tag);
    void endTag(const HtmlTag& tag);
    void text(size_t begin, size_t end);
    void cdata(size_t begin, size_t end);
    void comment(size_t begin, size_t end);
    bool cdataAllowed() const { return !open_.empty() && open_.back().ns != HtmlNamespace::HTML; }

private:
    // One open element. Positions are stack indexes plus one; 0 is none.
    struct OpenElement {
        uint64_t name;
        HtmlNamespace ns;
        unsigned char kind;
        uint32_t sameBelow;   // the next lower entry of the same name and namespace
        uint32_t specialAt;   // the nearest special element at or below
        uint32_t scopeAt;     // the nearest scope boundary at or below
        uint32_t htmlAt;      // the nearest HTML element at or below
    };

    static uint64_t key(uint64_t name, HtmlNamespace ns) { return name + static_cast<uint64_t>(ns); }
    uint32_t topmost(uint64_t name, HtmlNamespace ns = HtmlNamespace::HTML) const
    {
        const uint64_t k = key(name, ns);
        return topByKey_.find(k ? k : 1);
    }
    uint32_t depth() const { return static_cast<uint32_t>(open_.size()); }
    bool topIs(uint64_t name, HtmlNamespace ns = HtmlNamespace::HTML) const
    {
        return !open_.empty() && open_.back().name == name && open_.back().ns == ns;
    }
    bool templateOpen() const { return templates_ != 0; }
    void push(uint64_t name, HtmlNamespace ns, unsigned char kind);
    void pop();
    void popThrough(uint32_t at)
    {
        while (at && depth() >= at)
            pop();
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

    void noteTagDepartures(const HtmlTag& tag)
    {
        if (tag.name.find('\0') != std::string_view::npos)
            note(NULL_IN_TAG);
        for (const HtmlAttribute& attribute : tag.attributes) {
            if (attribute.name.find('\0') != std::string_view::npos)
                note(NULL_IN_TAG);
        }
        for (size_t i = 1; i + 1 < tag.attributes.size(); ++i) {
            for (size_t j = 0; j < i && !tag.attributes[i].hasValue; ++j) {
                if (sameNameIgnoringCase(tag.attributes[i].name, tag.attributes[j].name))
                    return note(REPEATED_BARE_ATTRIBUTE);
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
    TopByKey topByKey_;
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
};

void HtmlScanner::push(uint64_t name, HtmlNamespace ns, unsigned char kind)
{
    const bool html = ns == HtmlNamespace::HTML;
    const uint32_t at = depth() + 1;
    const OpenElement* below = open_.empty() ? nullptr : &open_.back();
    const bool special = html ? isSpecial(name) : kind & (HTML_INTEGRATION_POINT | MATHML_TEXT_INTEGRATION_POINT | ANNOTATION_XML);
    const bool scope = html ? isScopeBoundary(name) : special;
    if (name == N("template") && html)
        ++templates_;
    uint32_t& top = topByKey_[key(name, ns)];
    open_.push_back(OpenElement{name, ns, kind, top, special ? at : below ? below->specialAt : 0,
                                scope ? at : below ? below->scopeAt : 0, html ? at : below ? below->htmlAt : 0});
    top = at;
}

void HtmlScanner::pop()
{
    if (foreignStyleAt_ == depth()) {
        flushForeignStyleText();
        foreignStyleAt_ = 0;
    }
    const OpenElement& element = open_.back();
    if (element.name == N("template") && element.ns == HtmlNamespace::HTML)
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
    if ((current.kind & MATHML_TEXT_INTEGRATION_POINT) && name != N("mglyph") && name != N("malignmark"))
        return true;
    return (current.kind & ANNOTATION_XML) && name == N("svg");
}

void HtmlScanner::addRefs(const HtmlTag& tag, HtmlNamespace ns, std::string_view name)
{
    HtmlElement element;
    element.ns = ns;
    element.name = name;
    element.attributes = tag.attributes.data();
    element.attributeCount = tag.attributes.size();
    element.parentIsPicture = topIs(N("picture"));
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
    tokenBegin_ = tag.begin;
    flushForeignStyleText();  // an element inserted or foreign content left: the text node ends
    if (departures_)
        noteTagDepartures(tag);
    const uint64_t name = nameKey(tag.name);
    if (!inHtmlContent(name)) {
        const bool fontBreaksOut = name == N("font")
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
        if (name == N("foreignobject") || name == N("desc") || name == N("title"))
            kind = HTML_INTEGRATION_POINT;
    } else if (name == N("mi") || name == N("mo") || name == N("mn") || name == N("ms") || name == N("mtext")) {
        kind = MATHML_TEXT_INTEGRATION_POINT;
    } else if (name == N("annotation-xml")) {
        kind = ANNOTATION_XML;
        const std::string encoding = attributeText(doc_, tag.attributes, "encoding");
        if (equalsIgnoreCase(encoding, "text/html") || equalsIgnoreCase(encoding, "application/xhtml+xml"))
            kind |= HTML_INTEGRATION_POINT;
    }
    push(name, ns, kind);
    if (name == N("style"))
        foreignStyleAt_ = depth();
    return HtmlState::Data;
}

// A start tag read by the HTML insertion modes.
HtmlState HtmlScanner::htmlStartTag(const HtmlTag& tag, uint64_t name)
{
    if (name == N("html")) {
        // A second html tag adds the attributes the element lacks; none inside a template.
        if (!templateOpen())
            addMergedRefs(tag, htmlAttributes_);
        return HtmlState::Data;
    }
    if (inFrameset_) {
        // In and after a frameset, only frames and noframes are read.
        if (name == N("frameset") && framesetDepth_ > 0) {
            ++framesetDepth_;
            addRefs(tag, HtmlNamespace::HTML, tag.name);
        } else if (name == N("frame") && framesetDepth_ > 0) {
            addRefs(tag, HtmlNamespace::HTML, tag.name);
        } else if (name == N("noframes")) {
            push(name, HtmlNamespace::HTML, 0);
            return HtmlState::RAWTEXT;
        }
        return HtmlState::Data;
    }

    if (departures_ && topmost(N("select")) > topmost(N("template")) && !keptInOldSelect(name))
        note(SELECT_CONTENT);
    const bool wasBeforeHead = beforeHead_;
    beforeHead_ = false;
    if (!goesInHead(name) && name != N("frameset"))
        startBody();
    if (endsFramesetOk(name) && !(name == N("input") && equalsIgnoreCase(attributeText(doc_, tag.attributes, "type"), "hidden")))
        framesetOk_ = false;
    switch (name) {
    case N("head"):
        if (!wasBeforeHead)
            return HtmlState::Data;  // a second head is ignored
        addRefs(tag, HtmlNamespace::HTML, tag.name);
        return HtmlState::Data;
    case N("body"):
        if (!templateOpen())
            addMergedRefs(tag, bodyAttributes_);
        return HtmlState::Data;
    case N("frameset"):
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
    case N("frame"):
        return HtmlState::Data;  // outside a frameset
    case N("form"):
        if (formOpen_ && !templateOpen())
            return HtmlState::Data;  // a form inside a form
        if (!templateOpen())
            formOpen_ = true;
        break;
    default:
        if (isTablePart(name) && !topmost(N("table")) && !templateOpen())
            return HtmlState::Data;  // outside a table
        break;
    }

    // The elements this tag closes first.
    if (closesP(name)) {
        const uint32_t p = topmost(N("p"));
        if (p && p >= open_.back().scopeAt)
            popThrough(p);
    }
    if (!open_.empty() && open_.back().ns == HtmlNamespace::HTML) {
        const uint64_t current = open_.back().name;
        const bool listItem = current == N("dd") || current == N("dt") || current == N("li");
        if ((name == N("li") && current == N("li")) || ((name == N("dd") || name == N("dt")) && listItem)
            || ((name == N("option") || name == N("optgroup")) && current == N("option")))
            pop();
    }
    if ((name == N("td") || name == N("th") || name == N("tr")) && !open_.empty()) {
        const uint32_t table = std::max(topmost(N("table")), topmost(N("template")));
        for (uint64_t cell : {N("td"), N("th"), name == N("tr") ? N("tr") : N("td")}) {
            const uint32_t at = topmost(cell);
            if (at > table)
                popThrough(at);
        }
    }

    const std::string_view elementName = name == N("image") ? std::string_view("img") : tag.name;
    if (name == N("svg") || name == N("math")) {
        const HtmlNamespace ns = name == N("svg") ? HtmlNamespace::SVG : HtmlNamespace::MATHML;
        addRefs(tag, ns, elementName);
        if (!tag.selfClosing)
            push(name, ns, 0);
        return HtmlState::Data;
    }
    addRefs(tag, HtmlNamespace::HTML, elementName);
    if (isVoid(name))
        return HtmlState::Data;
    push(name, HtmlNamespace::HTML, 0);
    switch (name) {
    case N("title"):
    case N("textarea"):
        return HtmlState::RCDATA;
    case N("style"):
        rawStyle_ = true;
        return HtmlState::RAWTEXT;
    case N("xmp"):
    case N("iframe"):
    case N("noembed"):
    case N("noframes"):
        return HtmlState::RAWTEXT;
    case N("script"):
        return HtmlState::ScriptData;
    case N("plaintext"):
        return HtmlState::PLAINTEXT;
    default:
        return HtmlState::Data;  // noscript too: scripting is disabled
    }
}

void HtmlScanner::endTag(const HtmlTag& tag)
{
    rawStyle_ = false;
    rawContent_ = false;
    tokenBegin_ = tag.begin;
    if (departures_)
        noteTagDepartures(tag);
    const uint64_t name = nameKey(tag.name);
    if (open_.empty() || open_.back().ns == HtmlNamespace::HTML) {
        htmlEndTag(name);
        return;
    }
    if (!tag.attributes.empty() || tag.selfClosing || topmost(name))
        note(FOREIGN_END_TAG);
    foreignEndTag(name);
}

void HtmlScanner::foreignEndTag(uint64_t name)
{
    if (name == N("br") || name == N("p")) {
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
    if (open_.empty() && name != N("frameset"))
        return;
    switch (name) {
    case N("html"):
    case N("body"):
    case N("br"):
        return;
    case N("frameset"):
        if (framesetDepth_ > 0)
            --framesetDepth_;
        return;
    case N("template"):
        popThrough(topmost(name));
        return;
    case N("form"):
        if (!templateOpen()) {
            formOpen_ = false;
            if (topIs(name))
                pop();
            return;
        }
        break;
    case N("table"): case N("caption"): case N("colgroup"): case N("tbody"): case N("thead"): case N("tfoot"):
    case N("tr"): case N("td"): case N("th"): {
        const uint32_t at = topmost(name);
        const uint32_t bound = std::max(topmost(N("template")), name == N("table") ? 0 : topmost(N("table")));
        if (at && at >= bound)
            popThrough(at);
        return;
    }
    default:
        break;
    }
    const uint32_t at = topmost(name);
    if (!at) {
        if (!isKnownElement(name))
            note(UNKNOWN_END_TAG);
        return;
    }
    if (isFormatting(name) && depth() != at)
        note(MISNESTED_FORMATTING);
    // A special element closes when in scope; any other when no special
    // element is open above it.
    if (at >= (isSpecial(name) ? open_.back().scopeAt : open_.back().specialAt))
        popThrough(at);
}

void HtmlScanner::text(size_t begin, size_t end)
{
    if (rawStyle_) {
        addStyleElementRefs(doc_, begin, end, refs_);
        return;
    }
    if (foreignStyleAt_ && foreignStyleAt_ == depth() && !styleTextOpen_) {
        styleTextOpen_ = true;
        styleTextBegin_ = begin;
    }
    if (!rawContent_ && (beforeHead_ || framesetOk_) && !isWhitespaceOnly(doc_.substr(begin, end - begin))) {
        beforeHead_ = false;
        framesetOk_ = false;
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
    tokenBegin_ = begin;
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
    tokenBegin_ = tokenizer.endOfFile();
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

std::vector<BxFoundRef> BxRefScan::scanHtml(std::string_view document)
{
    return bxscan::scanHtml(document, nullptr);
}
