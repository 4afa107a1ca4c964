// Svg.cpp - the references of a standalone SVG file: href and xlink:href
// attributes, style attributes and elements, the url() of presentation
// attributes (fill, filter, mask, ...) and the xml-stylesheet processing
// instruction.
//
// A small XML scanner is enough: it skips comments, CDATA sections,
// processing instructions and the document type declaration (with an
// internal subset), and reads start tags and their attributes. It does not
// check well-formedness; a truncated document gives the references read up
// to where it ends. Entities other than the five predefined ones and
// character references are left as written.
#include "ScanInternal.h"

#include <BxRef.h>

namespace bxscan {

namespace {

// The presentation attributes whose value may hold a url(): their values are
// CSS, as in a style attribute.
bool isUrlPresentationAttribute(std::string_view name)
{
    for (const char* property :
         {"fill", "stroke", "filter", "mask", "clip-path", "marker-start", "marker-mid", "marker-end", "cursor"}) {
        if (name == property)
            return true;
    }
    return false;
}

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view localName(std::string_view name)
{
    const size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

class SvgScanner {
public:
    explicit SvgScanner(std::string_view document) : doc_(document), n_(document.size()) {}

    std::vector<BxFoundRef> scan();

private:
    struct Attribute {
        std::string_view name;
        size_t valueBegin = 0;  // the value as written, without quotes
        size_t valueEnd = 0;
        char quote = 0;
    };

    // Reads the attributes of a start tag (or the pseudo-attributes of a
    // processing instruction) from p_; stops at ">" / "/>" (or "?>" for a
    // processing instruction) and leaves p_ after it. False when the
    // document ends first.
    bool readAttributes(std::vector<Attribute>& attributes, bool& selfClosing, bool instruction);
    void skipDeclaration();  // p_ at "<!"
    void startTag();         // p_ at "<" and a name character
    void instruction();      // p_ at "<?"

    void addUrl(const Attribute& attribute, int flags, BxRefRole role);
    // A style attribute, or a presentation attribute that takes a url().
    void addCssAttribute(const Attribute& attribute);
    void addStyleContent(std::string_view qualifiedName);

    size_t find(std::string_view what, size_t from) const
    {
        const size_t at = doc_.find(what, from);
        return at == std::string_view::npos ? n_ : at;
    }

    std::string_view doc_;
    size_t n_;
    size_t p_ = 0;
    std::vector<BxFoundRef> refs_;
};

bool SvgScanner::readAttributes(std::vector<Attribute>& attributes, bool& selfClosing, bool instruction)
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
        }
        attributes.push_back(attribute);
    }
}

// "<!DOCTYPE ...>" and the like; quoted texts and an internal subset in
// brackets may hold ">".
void SvgScanner::skipDeclaration()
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
        ++p_;
        if (c == '[')
            ++depth;
        else if (c == ']' && depth > 0)
            --depth;
        else if (c == '>' && depth == 0)
            return;
    }
}

void SvgScanner::addUrl(const Attribute& attribute, int flags, BxRefRole role)
{
    DecodedText decoded = decodeXml(doc_.substr(attribute.valueBegin, attribute.valueEnd - attribute.valueBegin),
                                    attribute.valueBegin, false);
    BxFoundRef ref = refIn(decoded, 0, decoded.text().size());
    ref.flags = flags;
    ref.role = role;
    ref.container = BxRefContainer::XML_ATTRIBUTE;
    ref.attributeQuote = attribute.quote;
    ref.valueBegin = attribute.valueBegin;
    ref.valueEnd = attribute.valueEnd;
    refs_.push_back(std::move(ref));
}

void SvgScanner::addCssAttribute(const Attribute& attribute)
{
    DecodedText decoded = decodeXml(doc_.substr(attribute.valueBegin, attribute.valueEnd - attribute.valueBegin),
                                    attribute.valueBegin, false);
    addCssRefs(decoded.text(), &decoded, 0, BxRefContainer::XML_ATTRIBUTE, attribute.quote, attribute.valueBegin,
               attribute.valueEnd, refs_);
}

// The content of a <style> element up to its end tag, p_ just after the
// start tag.
void SvgScanner::addStyleContent(std::string_view qualifiedName)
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
    DecodedText decoded = decodeXml(doc_.substr(p_, end - p_), p_, true);
    std::vector<BxFoundRef> found;
    addCssRefs(decoded.text(), &decoded, 0, BxRefContainer::XML_TEXT, 0, 0, 0, found);
    for (BxFoundRef& ref : found) {
        if (decoded.isCdata(ref.begin, ref.end))
            ref.container = BxRefContainer::RAW;
        refs_.push_back(std::move(ref));
    }
    p_ = end;
}

void SvgScanner::startTag()
{
    const size_t nameStart = ++p_;
    while (p_ < n_ && !isXmlSpace(doc_[p_]) && doc_[p_] != '>' && doc_[p_] != '/')
        ++p_;
    const std::string_view name = doc_.substr(nameStart, p_ - nameStart);
    std::vector<Attribute> attributes;
    bool selfClosing = false;
    const bool complete = readAttributes(attributes, selfClosing, false);

    const std::string_view element = localName(name);
    const bool link = element == "a";
    const int flags = link ? BxRef::REFERENCES : element == "script" ? BxRef::DEPENDS_UPON : BxRef::INLINES;
    for (const Attribute& attribute : attributes) {
        if (localName(attribute.name) == "href")
            addUrl(attribute, flags, link ? BxRefRole::HYPERLINK : BxRefRole::RESOURCE);
        else if (attribute.name == "style" || isUrlPresentationAttribute(attribute.name))
            addCssAttribute(attribute);
    }
    if (complete && !selfClosing && element == "style")
        addStyleContent(name);
}

// <?xml-stylesheet href="style.css" type="text/css"?>
void SvgScanner::instruction()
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
            addUrl(attribute, BxRef::DEPENDS_UPON, BxRefRole::RESOURCE);
    }
}

std::vector<BxFoundRef> SvgScanner::scan()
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
            skipDeclaration();
        } else if (doc_.compare(p_, 2, "</") == 0) {
            p_ = std::min(n_, find(">", p_ + 2) + 1);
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
    return bxscan::SvgScanner(document).scan();
}
