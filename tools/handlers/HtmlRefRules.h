// HtmlRefRules.h - which attributes and element contents of an HTML
// document hold references, and how each value holds them. Not installed;
// not API.
//
// The rules are data (the table in HtmlRefRules.cpp), kept apart from the
// parsing that finds the elements: a scanner hands over each element it
// finds, with its namespace, name and attributes as written, and gets the
// references its attributes hold.
#ifndef BX_HTML_REF_RULES_H
#define BX_HTML_REF_RULES_H

#include "BxRefScan.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace bxscan {

enum class HtmlNamespace : unsigned char { HTML, SVG, MATHML };

// One attribute of a tag as written. The value is the inside of the quotes;
// without a value, hasValue is false.
struct HtmlAttribute {
    std::string_view name;  // as written, any case; "xlink:href" for the adjusted XLink href
    size_t valueBegin = 0;
    size_t valueEnd = 0;
    char quote = 0;
    bool hasValue = false;
};

// One element as tree construction makes it.
struct HtmlElement {
    HtmlNamespace ns = HtmlNamespace::HTML;
    std::string_view name;  // as written, any case; "img" for an <image> read as img
    const HtmlAttribute* attributes = nullptr;  // in the order written, repeats included
    size_t attributeCount = 0;
    bool parentIsPicture = false;
    bool inTemplate = false;  // template contents, which set no base
};

class XmlEntities;

// What the rules remember from element to element of one document, and how
// its attribute values are read.
struct HtmlRuleState {
    bool baseSeen = false;  // only the first <base href> counts
    // The elements of an XML document (XHTML, or SVG in a file of its own):
    // names match with their case, values decode as XML, with the
    // document's own entities.
    bool xml = false;
    XmlEntities* entities = nullptr;
    int srcdocDepth = 0;  // how many srcdoc attributes the document lies in
};

// Adds the references held by the attributes of element (only the first of
// a repeated attribute counts).
void addElementRefs(std::string_view document, const HtmlElement& element, HtmlRuleState& state,
                    std::vector<BxFoundRef>& out);

// Adds the one URL that the value of attribute is, with flags and role.
void addUrlAttribute(std::string_view document, const HtmlAttribute& attribute, const HtmlRuleState& state,
                     int flags, BxRefRole role, std::vector<BxFoundRef>& out);

// The references of the HTML document that a srcdoc attribute holds, one
// that lies in srcdocDepth of them.
std::vector<BxFoundRef> scanSrcdocDocument(std::string_view document, int srcdocDepth);

// The first attribute named name (lowercase), with or without a value, or null.
const HtmlAttribute* findAttribute(const std::vector<HtmlAttribute>& attributes, std::string_view name);

// The decoded value of the first attribute named name, "" without one.
std::string attributeText(std::string_view document, const std::vector<HtmlAttribute>& attributes,
                          std::string_view name);

// The content of an HTML <style> element, written at [begin, end): raw CSS.
void addStyleElementRefs(std::string_view document, size_t begin, size_t end, std::vector<BxFoundRef>& out);

// One text node of an SVG or MathML <style> element, written at [begin,
// end): character data with character references and CDATA sections.
void addForeignStyleTextRefs(std::string_view document, size_t begin, size_t end, std::vector<BxFoundRef>& out);

// Whether a, any case, is the lowercase text.
bool equalsIgnoreCase(std::string_view a, std::string_view lowercase);
bool sameNameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace bxscan

#endif
