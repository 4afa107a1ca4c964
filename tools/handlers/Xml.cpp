// Xml.cpp - the references of XML documents: standalone SVG and XHTML.
//
// SVG, XHTML and MathML elements give what the HTML rule table says of
// their namespace (for SVG: href and xlink:href, style attributes and the
// url() of presentation attributes), their <style> elements their style
// sheets, and the xml-stylesheet processing instruction its style sheet. Each element
// is of the namespace its xmlns declarations put it in, so XHTML inside an
// SVG <foreignObject> and SVG inside XHTML are read by their own rules; an
// element without a declared namespace, or whose prefix nothing binds, is of
// the document's own (SVG for an SVG file, XHTML for an XHTML one).
//
// A small XML scanner is enough: it skips comments, CDATA sections,
// processing instructions and the document type declaration, from whose
// internal subset it takes the general entities, and reads start and end
// tags and their attributes. It does not check well-formedness; a truncated
// document gives the references read up to where it ends. Character
// references, the five predefined entities and the document's own internal
// entities are decoded; any other reference is left as written.
#include "HtmlRefRules.h"
#include "ScanInternal.h"

#include <BxRef.h>

#include <unordered_map>

namespace bxscan {

namespace {

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view localName(std::string_view name)
{
    const size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

enum class Namespace { SVG, XHTML, MATHML, OTHER };

Namespace namespaceNamed(std::string_view uri)
{
    if (uri == "http://www.w3.org/2000/svg")
        return Namespace::SVG;
    if (uri == "http://www.w3.org/1999/xhtml")
        return Namespace::XHTML;
    if (uri == "http://www.w3.org/1998/Math/MathML")
        return Namespace::MATHML;
    return Namespace::OTHER;
}

// Attributes as the rules read them.
typedef HtmlAttribute Attribute;

class XmlScanner {
public:
    XmlScanner(std::string_view document, Namespace documentNamespace)
        : doc_(document), n_(document.size()), documentNamespace_(documentNamespace)
    {
        rules_.xml = true;
        rules_.entities = &entities_;
    }

    std::vector<BxFoundRef> scan();

private:
    // An element whose end tag is still to come.
    struct Open {
        std::string_view name;      // as written, prefix and all
        std::string_view local;
        Namespace element;          // its own namespace
        Namespace unprefixed;       // that of the unprefixed elements inside it
        size_t prefixes;            // how many prefix bindings were made before it
    };

    // Reads the attributes of a start tag (or the pseudo-attributes of a
    // processing instruction) from p_; stops at ">" / "/>" (or "?>" for a
    // processing instruction) and leaves p_ after it. False when the
    // document ends first.
    bool readAttributes(std::vector<Attribute>& attributes, bool& selfClosing, bool instruction);
    void declaration();  // p_ at "<!"
    void entityDeclaration();  // p_ at "<!ENTITY" in the internal subset
    void startTag();     // p_ at "<" and a name character
    void endTag();       // p_ at "</"
    void instruction();  // p_ at "<?"

    std::string attributeText(const Attribute& attribute)
    {
        return decodeXml(doc_.substr(attribute.valueBegin, attribute.valueEnd - attribute.valueBegin),
                         attribute.valueBegin, false, &entities_)
            .text();
    }
    // Binds the namespace declarations among attributes; the namespace of
    // the unprefixed elements inside the element.
    Namespace declareNamespaces(const std::vector<Attribute>& attributes);
    Namespace namespaceOf(std::string_view name, Namespace unprefixed) const;

    // The references of an element of a namespace the rules know.
    void addElementRefs(Namespace ns, std::string_view local, const std::vector<Attribute>& attributes);
    void addStyleContent(std::string_view qualifiedName);

    size_t find(std::string_view what, size_t from) const
    {
        const size_t at = doc_.find(what, from);
        return at == std::string_view::npos ? n_ : at;
    }

    std::string_view doc_;
    size_t n_;
    size_t p_ = 0;
    Namespace documentNamespace_;
    std::vector<Open> open_;
    // How many of open_ have each name: an end tag that closes none is
    // ignored without a search.
    std::unordered_map<std::string_view, size_t> openNames_;
    std::vector<std::pair<std::string, Namespace>> prefixes_;  // innermost last
    XmlEntities entities_;
    std::vector<BxFoundRef> refs_;
    HtmlRuleState rules_;
};

bool XmlScanner::readAttributes(std::vector<Attribute>& attributes, bool& selfClosing, bool instruction)
{
    selfClosing = false;
    while (true) {
        while (p_ < n_ && isXmlSpace(doc_[p_]))
            ++p_;
        if (p_ >= n_)
            return false;
        const char c = doc_[p_];
        if (instruction && doc_.compare(p_, 2, "?>") == 0) {
            p_ += 2;
            return true;
        }
        if (!instruction && c == '>') {
            ++p_;
            return true;
        }
        if (!instruction && doc_.compare(p_, 2, "/>") == 0) {
            p_ += 2;
            selfClosing = true;
            return true;
        }
        const size_t nameStart = p_;
        while (p_ < n_ && !isXmlSpace(doc_[p_]) && doc_[p_] != '=' && doc_[p_] != '>' && doc_[p_] != '/'
               && doc_[p_] != '"' && doc_[p_] != '\'' && doc_[p_] != '?')
            ++p_;
        if (p_ == nameStart) {
            ++p_;  // a stray character: skip it
            continue;
        }
        Attribute attribute;
        attribute.name = doc_.substr(nameStart, p_ - nameStart);
        while (p_ < n_ && isXmlSpace(doc_[p_]))
            ++p_;
        if (p_ >= n_ || doc_[p_] != '=')
            continue;  // an attribute without a value
        ++p_;
        while (p_ < n_ && isXmlSpace(doc_[p_]))
            ++p_;
        if (p_ >= n_)
            return false;
        if (doc_[p_] == '"' || doc_[p_] == '\'') {
            attribute.quote = doc_[p_];
            const size_t close = doc_.find(attribute.quote, p_ + 1);
            if (close == std::string_view::npos)
                return false;
            attribute.valueBegin = p_ + 1;
            attribute.valueEnd = close;
            p_ = close + 1;
        } else {
            attribute.valueBegin = p_;
            while (p_ < n_ && !isXmlSpace(doc_[p_]) && doc_[p_] != '>'
                   && !(instruction && doc_.compare(p_, 2, "?>") == 0))
                ++p_;
            attribute.valueEnd = p_;
            if (instruction)
                continue;  // a pseudo-attribute's value is quoted, or it is none
        }
        attribute.hasValue = true;
        attributes.push_back(attribute);
    }
}

// "<!DOCTYPE ...>" and the like; quoted texts and an internal subset in
// brackets may hold ">".
void XmlScanner::declaration()
{
    int depth = 0;
    p_ += 2;
    while (p_ < n_) {
        const char c = doc_[p_];
        if (c == '"' || c == '\'') {
            const size_t close = doc_.find(c, p_ + 1);
            p_ = close == std::string_view::npos ? n_ : close + 1;
            continue;
        }
        if (doc_.compare(p_, 4, "<!--") == 0) {
            p_ = std::min(n_, find("-->", p_ + 4) + 3);
            continue;
        }
        if (depth > 0 && doc_.compare(p_, 8, "<!ENTITY") == 0) {
            entityDeclaration();
            continue;
        }
        ++p_;
        if (c == '[')
            ++depth;
        else if (c == ']' && depth > 0)
            --depth;
        else if (c == '>' && depth == 0)
            return;
    }
}

// <!ENTITY name "value"> declares an internal entity, <!ENTITY name SYSTEM
// "uri"> an external one; a parameter entity (<!ENTITY % name ...>) is of no
// use here. Leaves p_ at the end of the name or the value.
void XmlScanner::entityDeclaration()
{
    p_ += 8;
    const size_t afterKeyword = p_;
    while (p_ < n_ && isXmlSpace(doc_[p_]))
        ++p_;
    if (p_ == afterKeyword || p_ >= n_ || doc_[p_] == '%')
        return;
    const size_t nameStart = p_;
    while (p_ < n_ && !isXmlSpace(doc_[p_]) && doc_[p_] != '"' && doc_[p_] != '\'' && doc_[p_] != '>')
        ++p_;
    const std::string_view name = doc_.substr(nameStart, p_ - nameStart);
    while (p_ < n_ && isXmlSpace(doc_[p_]))
        ++p_;
    if (p_ >= n_ || doc_[p_] == '>')
        return;
    if (doc_[p_] != '"' && doc_[p_] != '\'') {
        entities_.declare(name, std::string_view(), true);
        return;
    }
    const size_t close = doc_.find(doc_[p_], p_ + 1);
    if (close == std::string_view::npos) {
        p_ = n_;
        return;
    }
    entities_.declare(name, doc_.substr(p_ + 1, close - p_ - 1), false);
    p_ = close + 1;
}

// The content of a <style> element up to its end tag, p_ just after the
// start tag.
void XmlScanner::addStyleContent(std::string_view qualifiedName)
{
    std::string endTag = "</";
    endTag.append(qualifiedName);
    size_t end = p_;
    while (true) {
        end = find(endTag, end);
        const size_t after = end + endTag.size();
        if (end >= n_ || after >= n_ || isXmlSpace(doc_[after]) || doc_[after] == '>')
            break;
        end = after;  // "</stylesheet" is not the end tag
    }
    DecodedText decoded = decodeXml(doc_.substr(p_, end - p_), p_, true, &entities_);
    std::vector<BxFoundRef> found;
    addCssRefs(decoded.text(), &decoded, 0, BxRefContainer::XML_TEXT, 0, 0, 0, found);
    for (BxFoundRef& ref : found) {
        if (decoded.isCdata(ref.begin, ref.end))
            ref.container = BxRefContainer::RAW;
        refs_.push_back(std::move(ref));
    }
    p_ = end;
}

Namespace XmlScanner::declareNamespaces(const std::vector<Attribute>& attributes)
{
    Namespace unprefixed = open_.empty() ? documentNamespace_ : open_.back().unprefixed;
    for (const Attribute& attribute : attributes) {
        if (attribute.name == "xmlns")
            unprefixed = namespaceNamed(attributeText(attribute));
        else if (attribute.name.compare(0, 6, "xmlns:") == 0)
            prefixes_.emplace_back(std::string(attribute.name.substr(6)), namespaceNamed(attributeText(attribute)));
    }
    return unprefixed;
}

Namespace XmlScanner::namespaceOf(std::string_view name, Namespace unprefixed) const
{
    const size_t colon = name.find(':');
    if (colon == std::string_view::npos)
        return unprefixed;
    const std::string_view prefix = name.substr(0, colon);
    for (auto bound = prefixes_.rbegin(); bound != prefixes_.rend(); ++bound) {
        if (bound->first == prefix)
            return bound->second;
    }
    return documentNamespace_;  // a prefix that nothing binds
}

void XmlScanner::addElementRefs(Namespace ns, std::string_view local, const std::vector<Attribute>& attributes)
{
    HtmlElement element;
    element.ns = ns == Namespace::SVG ? HtmlNamespace::SVG : ns == Namespace::MATHML ? HtmlNamespace::MATHML
                                                                                    : HtmlNamespace::HTML;
    element.name = local;
    // An SVG href with any prefix is the XLink one: the file may bind XLink
    // to any prefix, or (as many do) to none at all.
    std::vector<Attribute> named;
    if (ns == Namespace::SVG) {
        named = attributes;
        for (Attribute& attribute : named) {
            if (attribute.name != "href" && localName(attribute.name) == "href")
                attribute.name = "xlink:href";
        }
    }
    const std::vector<Attribute>& read = ns == Namespace::SVG ? named : attributes;
    element.attributes = read.data();
    element.attributeCount = read.size();
    element.parentIsPicture = !open_.empty() && open_.back().element == Namespace::XHTML
                              && open_.back().local == "picture";
    bxscan::addElementRefs(doc_, element, rules_, refs_);
}

void XmlScanner::startTag()
{
    const size_t nameStart = ++p_;
    while (p_ < n_ && !isXmlSpace(doc_[p_]) && doc_[p_] != '>' && doc_[p_] != '/')
        ++p_;
    const std::string_view name = doc_.substr(nameStart, p_ - nameStart);
    std::vector<Attribute> attributes;
    bool selfClosing = false;
    const bool complete = readAttributes(attributes, selfClosing, false);

    const size_t outerPrefixes = prefixes_.size();
    const Namespace unprefixed = declareNamespaces(attributes);
    const Namespace element = namespaceOf(name, unprefixed);
    const std::string_view local = localName(name);
    if (element != Namespace::OTHER)
        addElementRefs(element, local, attributes);
    if (!complete || selfClosing) {
        prefixes_.resize(outerPrefixes);
        return;
    }
    open_.push_back(Open{name, local, element, unprefixed, outerPrefixes});
    ++openNames_[name];
    if (local == "style" && element != Namespace::OTHER)
        addStyleContent(name);
}

// Closes the innermost open element of the name; an end tag that closes
// none is ignored.
void XmlScanner::endTag()
{
    const size_t nameStart = p_ + 2;
    p_ = std::min(n_, find(">", nameStart) + 1);
    size_t nameEnd = nameStart;
    while (nameEnd < n_ && !isXmlSpace(doc_[nameEnd]) && doc_[nameEnd] != '>')
        ++nameEnd;
    const std::string_view name = doc_.substr(nameStart, nameEnd - nameStart);
    const auto open = openNames_.find(name);
    if (open == openNames_.end() || open->second == 0)
        return;
    while (!open_.empty()) {
        const Open closed = open_.back();
        open_.pop_back();
        --openNames_[closed.name];
        if (closed.name == name) {
            prefixes_.resize(closed.prefixes);
            return;
        }
    }
}

// <?xml-stylesheet href="style.css" type="text/css"?>
void XmlScanner::instruction()
{
    const size_t targetStart = p_ + 2;
    size_t targetEnd = targetStart;
    while (targetEnd < n_ && !isXmlSpace(doc_[targetEnd]) && doc_.compare(targetEnd, 2, "?>") != 0)
        ++targetEnd;
    if (doc_.substr(targetStart, targetEnd - targetStart) != "xml-stylesheet") {
        p_ = std::min(n_, find("?>", targetStart) + 2);
        return;
    }
    p_ = targetEnd;
    std::vector<Attribute> attributes;
    bool selfClosing = false;
    readAttributes(attributes, selfClosing, true);
    for (const Attribute& attribute : attributes) {
        if (attribute.name == "href")
            addUrlAttribute(doc_, attribute, rules_, BxRef::DEPENDS_UPON, BxRefRole::RESOURCE, refs_);
    }
}

std::vector<BxFoundRef> XmlScanner::scan()
{
    while (p_ < n_) {
        p_ = find("<", p_);
        if (p_ >= n_)
            break;
        if (doc_.compare(p_, 4, "<!--") == 0) {
            p_ = std::min(n_, find("-->", p_ + 4) + 3);
        } else if (doc_.compare(p_, 9, "<![CDATA[") == 0) {
            p_ = std::min(n_, find("]]>", p_ + 9) + 3);
        } else if (doc_.compare(p_, 2, "<?") == 0) {
            instruction();
        } else if (doc_.compare(p_, 2, "<!") == 0) {
            declaration();
        } else if (doc_.compare(p_, 2, "</") == 0) {
            endTag();
        } else if (p_ + 1 < n_ && !isXmlSpace(doc_[p_ + 1]) && doc_[p_ + 1] != '>' && doc_[p_ + 1] != '/') {
            startTag();
        } else {
            ++p_;
        }
    }
    finish(doc_, refs_);
    return std::move(refs_);
}

}  // namespace

}  // namespace bxscan

std::vector<BxFoundRef> BxRefScan::scanSvg(std::string_view document)
{
    return bxscan::XmlScanner(document, bxscan::Namespace::SVG).scan();
}

std::vector<BxFoundRef> BxRefScan::scanXhtml(std::string_view document)
{
    return bxscan::XmlScanner(document, bxscan::Namespace::XHTML).scan();
}
