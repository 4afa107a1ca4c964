// HtmlRefRules.cpp - the table of HTML attributes that hold references, and
// the readers of the values they hold (one URL, a srcset, a refresh, a style
// declaration list, the HTML document of a srcdoc). The same rules read the
// XHTML and SVG elements of XML documents, whose values decode as XML.
//
// Values are decoded here, keeping every byte other than a character
// reference as it is (so file names in a legacy encoding survive), with the
// way back from each decoded byte to where it was written: a reference
// inside a value (one candidate of a srcset, the URL of a refresh, a url()
// in a style attribute) maps back to its own bytes, and a rewrite replaces
// only those.
#include "HtmlRefRules.h"

#include "ScanInternal.h"

#include <BxRef.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace bxscan {

namespace {

// How an attribute's value holds its references.
enum class ValueKind {
    URL,     // the whole value is one URL
    SRCSET,  // image candidates: URLs with descriptors, comma separated
    REFRESH, // the URL of a <meta http-equiv=refresh> content
    STYLE,   // a CSS declaration list
    DOCUMENT // an HTML document (<iframe srcdoc>)
};

// When a rule applies beyond its element and attribute.
enum class Condition {
    ALWAYS,
    PARENT_IS_PICTURE,   // <source srcset> counts inside <picture> only
    TYPE_IS_IMAGE,       // <input type=image>
    HTTP_EQUIV_REFRESH,  // <meta http-equiv=refresh>
    FIRST_BASE,          // only the document's first <base href>
    FLAGS_BY_LINK_TYPES, // a <link>'s use depends on its rel
    IMAGE_PRELOAD        // <link rel=preload as=image>
};

constexpr HtmlNamespace HTML = HtmlNamespace::HTML;
constexpr HtmlNamespace SVG = HtmlNamespace::SVG;
constexpr HtmlNamespace MATHML = HtmlNamespace::MATHML;
constexpr int INLINES = BxRef::INLINES;
constexpr int DEPENDS = BxRef::DEPENDS_UPON;
constexpr int REFERENCES = BxRef::REFERENCES;
constexpr BxRefRole RESOURCE = BxRefRole::RESOURCE;
constexpr BxRefRole HYPERLINK = BxRefRole::HYPERLINK;
constexpr BxRefRole BASE = BxRefRole::BASE;

struct Rule {
    HtmlNamespace ns;
    const char* element;  // "*": any element of the namespace
    const char* attribute;
    ValueKind kind;
    int flags;
    BxRefRole role;
    Condition condition;
};

// Each attribute that holds references, by namespace and element. For one
// attribute of one element the first rule that matches wins, so an
// element's own rule comes before the "*" rule of the same attribute.
const Rule kRules[] = {
    {HTML, "img", "src", ValueKind::URL, INLINES, RESOURCE, Condition::ALWAYS},
    {HTML, "img", "srcset", ValueKind::SRCSET, INLINES, RESOURCE, Condition::ALWAYS},
    {HTML, "script", "src", ValueKind::URL, DEPENDS, RESOURCE, Condition::ALWAYS},
    {HTML, "video", "poster", ValueKind::URL, INLINES, RESOURCE, Condition::ALWAYS},
    {HTML, "video", "src", ValueKind::URL, INLINES, RESOURCE, Condition::ALWAYS},
    {HTML, "iframe", "src", ValueKind::URL, INLINES, RESOURCE, Condition::ALWAYS},
    {HTML, "iframe", "srcdoc", ValueKind::DOCUMENT, 0, RESOURCE, Condition::ALWAYS},
    {HTML, "frame", "src", ValueKind::URL, INLINES, RESOURCE, Condition::ALWAYS},
    {HTML, "embed", "src", ValueKind::URL, INLINES, RESOURCE, Condition::ALWAYS},
    {HTML, "audio", "src", ValueKind::URL, INLINES, RESOURCE, Condition::ALWAYS},
    {HTML, "track", "src", ValueKind::URL, INLINES, RESOURCE, Condition::ALWAYS},
    {HTML, "source", "src", ValueKind::URL, INLINES, RESOURCE, Condition::ALWAYS},
    {HTML, "source", "srcset", ValueKind::SRCSET, INLINES, RESOURCE, Condition::PARENT_IS_PICTURE},
    {HTML, "input", "src", ValueKind::URL, INLINES, RESOURCE, Condition::TYPE_IS_IMAGE},
    {HTML, "link", "href", ValueKind::URL, 0, RESOURCE, Condition::FLAGS_BY_LINK_TYPES},
    {HTML, "a", "href", ValueKind::URL, REFERENCES, HYPERLINK, Condition::ALWAYS},
    {HTML, "area", "href", ValueKind::URL, REFERENCES, HYPERLINK, Condition::ALWAYS},
    {HTML, "object", "data", ValueKind::URL, INLINES, RESOURCE, Condition::ALWAYS},
    {HTML, "meta", "content", ValueKind::REFRESH, REFERENCES, RESOURCE, Condition::HTTP_EQUIV_REFRESH},
    {HTML, "link", "imagesrcset", ValueKind::SRCSET, INLINES, RESOURCE, Condition::IMAGE_PRELOAD},
    {HTML, "base", "href", ValueKind::URL, 0, BASE, Condition::FIRST_BASE},
    // Form submissions go where links go.
    {HTML, "form", "action", ValueKind::URL, REFERENCES, HYPERLINK, Condition::ALWAYS},
    {HTML, "button", "formaction", ValueKind::URL, REFERENCES, HYPERLINK, Condition::ALWAYS},
    {HTML, "input", "formaction", ValueKind::URL, REFERENCES, HYPERLINK, Condition::ALWAYS},
    // background only where browsers load it
    {HTML, "body", "background", ValueKind::URL, INLINES, RESOURCE, Condition::ALWAYS},
    {HTML, "table", "background", ValueKind::URL, INLINES, RESOURCE, Condition::ALWAYS},
    {HTML, "thead", "background", ValueKind::URL, INLINES, RESOURCE, Condition::ALWAYS},
    {HTML, "tbody", "background", ValueKind::URL, INLINES, RESOURCE, Condition::ALWAYS},
    {HTML, "tfoot", "background", ValueKind::URL, INLINES, RESOURCE, Condition::ALWAYS},
    {HTML, "tr", "background", ValueKind::URL, INLINES, RESOURCE, Condition::ALWAYS},
    {HTML, "td", "background", ValueKind::URL, INLINES, RESOURCE, Condition::ALWAYS},
    {HTML, "th", "background", ValueKind::URL, INLINES, RESOURCE, Condition::ALWAYS},
    {HTML, "*", "style", ValueKind::STYLE, 0, RESOURCE, Condition::ALWAYS},

    {SVG, "a", "href", ValueKind::URL, REFERENCES, HYPERLINK, Condition::ALWAYS},
    {SVG, "a", "xlink:href", ValueKind::URL, REFERENCES, HYPERLINK, Condition::ALWAYS},
    {SVG, "script", "href", ValueKind::URL, DEPENDS, RESOURCE, Condition::ALWAYS},
    {SVG, "script", "xlink:href", ValueKind::URL, DEPENDS, RESOURCE, Condition::ALWAYS},
    {SVG, "*", "href", ValueKind::URL, INLINES, RESOURCE, Condition::ALWAYS},
    {SVG, "*", "xlink:href", ValueKind::URL, INLINES, RESOURCE, Condition::ALWAYS},
    {SVG, "*", "style", ValueKind::STYLE, 0, RESOURCE, Condition::ALWAYS},
    // The presentation attributes that may hold a url(): CSS, as in style.
    {SVG, "*", "fill", ValueKind::STYLE, 0, RESOURCE, Condition::ALWAYS},
    {SVG, "*", "stroke", ValueKind::STYLE, 0, RESOURCE, Condition::ALWAYS},
    {SVG, "*", "filter", ValueKind::STYLE, 0, RESOURCE, Condition::ALWAYS},
    {SVG, "*", "mask", ValueKind::STYLE, 0, RESOURCE, Condition::ALWAYS},
    {SVG, "*", "clip-path", ValueKind::STYLE, 0, RESOURCE, Condition::ALWAYS},
    {SVG, "*", "marker-start", ValueKind::STYLE, 0, RESOURCE, Condition::ALWAYS},
    {SVG, "*", "marker-mid", ValueKind::STYLE, 0, RESOURCE, Condition::ALWAYS},
    {SVG, "*", "marker-end", ValueKind::STYLE, 0, RESOURCE, Condition::ALWAYS},
    {SVG, "*", "cursor", ValueKind::STYLE, 0, RESOURCE, Condition::ALWAYS},

    {MATHML, "*", "style", ValueKind::STYLE, 0, RESOURCE, Condition::ALWAYS},
};

// The attributes each condition reads (at most two).
std::pair<const char*, const char*> conditionAttributes(Condition condition)
{
    switch (condition) {
    case Condition::TYPE_IS_IMAGE:
        return {"type", nullptr};
    case Condition::HTTP_EQUIV_REFRESH:
        return {"http-equiv", nullptr};
    case Condition::FLAGS_BY_LINK_TYPES:
        return {"rel", nullptr};
    case Condition::IMAGE_PRELOAD:
        return {"rel", "as"};
    default:
        return {nullptr, nullptr};
    }
}

// The distinct attribute names the rules read, so that a tag's attributes
// are matched against each name once.
class AttributeNames {
public:
    static constexpr size_t kMax = 32;

    AttributeNames()
    {
        for (const Rule& rule : kRules) {
            add(rule.attribute);
            const std::pair<const char*, const char*> read = conditionAttributes(rule.condition);
            for (const char* name : {read.first, read.second}) {
                if (name)
                    add(name);
            }
        }
        for (size_t i = 0; i < sizeof kRules / sizeof kRules[0]; ++i)
            ruleAttribute_[i] = find(kRules[i].attribute);
    }
    // The index of name, or -1.
    int find(std::string_view name) const
    {
        if (name.size() > maxLength_ || !(lengths_ & (1u << name.size())))
            return -1;
        for (size_t i = 0; i < count_; ++i) {
            if (names_[i].size() == name.size() && equalsIgnoreCase(name, names_[i]))
                return static_cast<int>(i);
        }
        return -1;
    }
    int find(const char* name) const { return find(std::string_view(name)); }
    size_t size() const { return count_; }
    std::string_view name(int index) const { return names_[index]; }
    // The index of the attribute of kRules[rule].
    int ofRule(size_t rule) const { return ruleAttribute_[rule]; }

private:
    void add(std::string_view name)
    {
        if (find(name) >= 0 || count_ == kMax)
            return;
        names_[count_++] = name;
        maxLength_ = std::max(maxLength_, name.size());
        lengths_ |= 1u << name.size();
    }

    std::string_view names_[kMax];
    int ruleAttribute_[sizeof kRules / sizeof kRules[0]] = {};
    unsigned lengths_ = 0;  // bit n: some name has n bytes (names are shorter than 32)
    size_t count_ = 0;
    size_t maxLength_ = 0;
};

const AttributeNames& attributeNames()
{
    static const AttributeNames names;
    return names;
}

// The inside of an attribute value as written (without its quotes).
struct Value {
    size_t begin = 0;
    size_t end = 0;
    char quote = 0;
};

// How many srcdoc documents inside srcdoc documents are read.
const int kSrcdocDepthLimit = 3;

DecodedText decode(std::string_view doc, const Value& value, const HtmlRuleState& state)
{
    const std::string_view raw = doc.substr(value.begin, value.end - value.begin);
    return state.xml ? decodeXml(raw, value.begin, false, state.entities) : decodeHtml(raw, value.begin, true, false);
}

BxRefContainer containerOf(const HtmlRuleState& state)
{
    return state.xml ? BxRefContainer::XML_ATTRIBUTE : BxRefContainer::HTML_ATTRIBUTE;
}

// The reference at decoded bytes [b, e) of value.
BxFoundRef makeRef(const Value& value, const DecodedText& decoded, size_t b, size_t e, const HtmlRuleState& state)
{
    BxFoundRef ref = refIn(decoded, b, e);
    ref.container = containerOf(state);
    ref.attributeQuote = value.quote;
    ref.valueBegin = value.begin;
    ref.valueEnd = value.end;
    return ref;
}

void addUrl(std::string_view doc, const Value& value, const HtmlRuleState& state, int flags, BxRefRole role,
            std::vector<BxFoundRef>& out)
{
    const DecodedText decoded = decode(doc, value, state);
    BxFoundRef ref = makeRef(value, decoded, 0, decoded.text().size(), state);
    ref.flags = flags;
    ref.role = role;
    out.push_back(std::move(ref));
}

// Each image candidate: a URL, then descriptors up to a comma outside
// parentheses. Trailing commas of a URL are separators.
void addSrcset(std::string_view doc, const Value& value, const HtmlRuleState& state, int flags,
               std::vector<BxFoundRef>& out)
{
    const DecodedText decoded = decode(doc, value, state);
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
        BxFoundRef ref = makeRef(value, decoded, urlStart, urlEnd, state);
        ref.flags = flags;
        out.push_back(std::move(ref));
    }
}

// The URL of <meta http-equiv="refresh" content="5; url=next.html">, parsed
// the way browsers do.
void addRefresh(std::string_view doc, const Value& value, const HtmlRuleState& state, std::vector<BxFoundRef>& out)
{
    const DecodedText decoded = decode(doc, value, state);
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
    BxFoundRef ref = makeRef(value, decoded, urlStart, urlEnd, state);
    ref.flags = BxRef::REFERENCES;
    out.push_back(std::move(ref));
}

void addStyleAttribute(std::string_view doc, const Value& value, const HtmlRuleState& state,
                       std::vector<BxFoundRef>& out)
{
    const DecodedText decoded = decode(doc, value, state);
    addCssRefs(decoded.text(), &decoded, 0, containerOf(state), value.quote, value.begin, value.end, out);
}

// The document of a srcdoc: its references, placed at the bytes they are
// written as in this document. Not read in XML, unquoted, nested too deep,
// or when it has a base element of its own.
void addDocument(std::string_view doc, const Value& value, const HtmlRuleState& state, std::vector<BxFoundRef>& out)
{
    if (state.xml || value.quote == 0 || state.srcdocDepth >= kSrcdocDepthLimit)
        return;
    const DecodedText decoded = decode(doc, value, state);
    std::vector<BxFoundRef> inner = scanSrcdocDocument(decoded.text(), state.srcdocDepth + 1);
    for (const BxFoundRef& ref : inner) {
        if (ref.role == BxRefRole::BASE)
            return;  // its references resolve against a base of its own
    }
    for (BxFoundRef& ref : inner) {
        std::shared_ptr<BxSrcdocRef> place = std::make_shared<BxSrcdocRef>();
        place->valueBegin = value.begin;
        place->valueEnd = value.end;
        place->quote = value.quote;
        place->inner = ref;
        ref.begin = decoded.writtenBegin(ref.begin);
        ref.end = decoded.writtenEnd(ref.end);
        ref.valueBegin = decoded.writtenBegin(ref.valueBegin);
        ref.valueEnd = decoded.writtenEnd(ref.valueEnd);
        ref.srcdoc = std::move(place);
        out.push_back(std::move(ref));
    }
}

// Whether a space-separated list of keywords holds one of keywords.
bool hasKeyword(std::string_view list, std::initializer_list<const char*> keywords)
{
    size_t at = 0;
    while (at < list.size()) {
        while (at < list.size() && isHtmlSpace(list[at]))
            ++at;
        size_t end = at;
        while (end < list.size() && !isHtmlSpace(list[end]))
            ++end;
        for (const char* keyword : keywords) {
            if (equalsIgnoreCase(list.substr(at, end - at), keyword))
                return true;
        }
        at = end;
    }
    return false;
}

// The flags of a link element's target, by its link types.
int linkFlags(std::string_view rel)
{
    if (hasKeyword(rel, {"stylesheet"}))
        return BxRef::DEPENDS_UPON;
    if (hasKeyword(rel, {"icon", "apple-touch-icon", "apple-touch-icon-precomposed", "mask-icon", "preload",
                         "modulepreload", "prefetch", "manifest"}))
        return BxRef::INLINES;
    return BxRef::REFERENCES;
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

// The first value of each attribute the rules read, by AttributeNames index.
struct FirstValues {
    unsigned seen = 0;  // bit i: of[i] is set
    const HtmlAttribute* of[AttributeNames::kMax];

    const HtmlAttribute* get(int i) const { return i >= 0 && (seen >> i & 1) ? of[i] : nullptr; }
};

// The decoded value of attribute, "" without one.
std::string valueText(std::string_view doc, const HtmlAttribute* attribute,
                      const HtmlRuleState& state = HtmlRuleState())
{
    if (!attribute || !attribute->hasValue)
        return std::string();
    return decode(doc, Value{attribute->valueBegin, attribute->valueEnd, attribute->quote}, state).text();
}

std::string decodedValue(std::string_view doc, const FirstValues& first, const char* name, const HtmlRuleState& state)
{
    return valueText(doc, first.get(attributeNames().find(name)), state);
}

// A name as the rules write it: in XML the case counts.
bool sameName(std::string_view written, std::string_view lowercase, const HtmlRuleState& state)
{
    return state.xml ? written == lowercase : equalsIgnoreCase(written, lowercase);
}

bool elementMatches(const Rule& rule, const HtmlElement& element, const HtmlRuleState& state)
{
    return rule.ns == element.ns && (rule.element[0] == '*' || sameName(element.name, rule.element, state));
}

}  // namespace

bool equalsIgnoreCase(std::string_view a, std::string_view lowercase)
{
    if (a.size() != lowercase.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
        if (c != lowercase[i])
            return false;
    }
    return true;
}

bool sameNameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && !((a[i] | 0x20) == (b[i] | 0x20) && (a[i] | 0x20) >= 'a' && (a[i] | 0x20) <= 'z'))
            return false;
    }
    return true;
}

const HtmlAttribute* findAttribute(const std::vector<HtmlAttribute>& attributes, std::string_view name)
{
    for (const HtmlAttribute& attribute : attributes) {
        if (equalsIgnoreCase(attribute.name, name))
            return &attribute;
    }
    return nullptr;
}

std::string attributeText(std::string_view doc, const std::vector<HtmlAttribute>& attributes, std::string_view name)
{
    return valueText(doc, findAttribute(attributes, name));
}

void addElementRefs(std::string_view doc, const HtmlElement& element, HtmlRuleState& state,
                    std::vector<BxFoundRef>& out)
{
    const AttributeNames& names = attributeNames();
    FirstValues first;
    for (size_t i = 0; i < element.attributeCount; ++i) {
        const int index = names.find(element.attributes[i].name);
        // find ignores case; in XML the case counts.
        const bool named = index >= 0 && (!state.xml || element.attributes[i].name == names.name(index));
        if (named && !(first.seen >> index & 1)) {
            first.of[index] = &element.attributes[i];
            first.seen |= 1u << index;
        }
    }
    if (!first.seen)
        return;

    // Each attribute once, by the first rule of its element that names it.
    unsigned done = 0;
    for (size_t r = 0; r < sizeof kRules / sizeof kRules[0]; ++r) {
        const Rule& rule = kRules[r];
        const int index = names.ofRule(r);
        const HtmlAttribute* attribute = first.get(index);
        if (!attribute || (done >> index & 1) || !elementMatches(rule, element, state))
            continue;
        done |= 1u << index;
        if (!attribute->hasValue)
            continue;
        int flags = rule.flags;
        switch (rule.condition) {
        case Condition::ALWAYS:
            break;
        case Condition::PARENT_IS_PICTURE:
            if (!element.parentIsPicture)
                continue;
            break;
        case Condition::TYPE_IS_IMAGE:
            if (!equalsIgnoreCase(decodedValue(doc, first, "type", state), "image"))
                continue;
            break;
        case Condition::HTTP_EQUIV_REFRESH:
            if (!equalsIgnoreCase(decodedValue(doc, first, "http-equiv", state), "refresh"))
                continue;
            break;
        case Condition::FIRST_BASE:
            if (state.baseSeen || element.inTemplate)
                continue;
            state.baseSeen = true;
            break;
        case Condition::FLAGS_BY_LINK_TYPES:
            flags = linkFlags(decodedValue(doc, first, "rel", state));
            break;
        case Condition::IMAGE_PRELOAD:
            if (!hasKeyword(decodedValue(doc, first, "rel", state), {"preload"})
                || !equalsIgnoreCase(decodedValue(doc, first, "as", state), "image"))
                continue;
            break;
        }
        const Value value{attribute->valueBegin, attribute->valueEnd, attribute->quote};
        switch (rule.kind) {
        case ValueKind::URL:
            addUrl(doc, value, state, flags, rule.role, out);
            break;
        case ValueKind::SRCSET:
            addSrcset(doc, value, state, flags, out);
            break;
        case ValueKind::REFRESH:
            addRefresh(doc, value, state, out);
            break;
        case ValueKind::STYLE:
            addStyleAttribute(doc, value, state, out);
            break;
        case ValueKind::DOCUMENT:
            addDocument(doc, value, state, out);
            break;
        }
    }
}

void addUrlAttribute(std::string_view doc, const HtmlAttribute& attribute, const HtmlRuleState& state, int flags,
                     BxRefRole role, std::vector<BxFoundRef>& out)
{
    addUrl(doc, Value{attribute.valueBegin, attribute.valueEnd, attribute.quote}, state, flags, role, out);
}

void addStyleElementRefs(std::string_view doc, size_t begin, size_t end, std::vector<BxFoundRef>& out)
{
    addCssRefs(doc.substr(begin, end - begin), nullptr, begin, BxRefContainer::RAW, 0, 0, 0, out);
}

void addForeignStyleTextRefs(std::string_view doc, size_t begin, size_t end, std::vector<BxFoundRef>& out)
{
    const std::string_view raw = doc.substr(begin, end - begin);
    if (holdsMarkup(raw))
        return;  // the parser merged text around a tag it dropped: no text to rewrite
    DecodedText decoded = decodeHtml(raw, begin, false, true);
    std::vector<BxFoundRef> found;
    addCssRefs(decoded.text(), &decoded, 0, BxRefContainer::XML_TEXT, 0, 0, 0, found);
    for (BxFoundRef& ref : found) {
        if (decoded.isCdata(ref.begin, ref.end))
            ref.container = BxRefContainer::RAW;
        out.push_back(std::move(ref));
    }
}

}  // namespace bxscan
