// SvgScanTest.cpp - the references of standalone SVG files: href and
// xlink:href, style attributes and elements, the xml-stylesheet instruction,
// and the XML constructs that hold none.
#include "ScanTestSupport.h"

#include <gtest/gtest.h>

namespace {

struct SvgCase {
    const char* svg;
    Texts expected;
};

TEST(SvgScan, FindsHrefsStylesAndStylesheets)
{
    const SvgCase cases[] = {
        {"<svg><image href='a.png'/><image xlink:href=\"b.png\"/></svg>", {"a.png I", "b.png I"}},
        {"<svg><use xl:href='s.svg#i'/><script xlink:href='s.js'/><a href='p.html'>x</a></svg>",
         {"s.svg#i I", "s.js D", "p.html R link"}},
        {"<svg:svg><svg:image svg:href='c.png'/><svg:a xlink:href='q.html'/></svg:svg>", {"c.png I", "q.html R link"}},
        {"<?xml-stylesheet type='text/css' href='s.css'?><svg/>", {"s.css D"}},
        {"<svg><rect style='fill:url(p.svg#g)'/><style>@import 'i.css'; r{f:url(t.png)}</style></svg>",
         {"p.svg#g I", "i.css D", "t.png I"}},
        {"<svg><style type='text/css'><![CDATA[ r{f:url(c.png)} ]]></style></svg>", {"c.png I"}},
        {"<svg><rect fill='url(p.svg#g) red' stroke=\"url('s.svg#g')\" filter='url(r/fx.svg#f)' mask='url(m.svg#m)'"
         " clip-path='url(c.svg#c)' cursor='url(c.cur), auto'/><path marker-start='url(k.svg#a)'"
         " marker-mid='url(k.svg#b)' marker-end='url(k.svg#c)' fill='url(#local)' stop-color='url(no.svg)'/></svg>",
         {"p.svg#g I", "s.svg#g I", "r/fx.svg#f I", "m.svg#m I", "c.svg#c I", "c.cur I", "k.svg#a I", "k.svg#b I",
          "k.svg#c I", "#local I"}},
    };
    for (const SvgCase& c : cases)
        EXPECT_EQ(describeUse(BxRefScan::scanSvg(c.svg)), c.expected) << c.svg;
}

// Each element is read by the rules of its namespace: XHTML inside
// <foreignObject> by those of HTML, SVG by those of SVG; an unbound prefix
// falls back on the document's own namespace, an unknown one gives nothing.
TEST(SvgScan, ReadsEachElementByItsNamespace)
{
    const SvgCase cases[] = {
        {"<svg xmlns='http://www.w3.org/2000/svg'><foreignObject><img xmlns='http://www.w3.org/1999/xhtml' "
         "src='c.png' srcset='d.png 2x'/><img src='no.png' href='e.png'/></foreignObject></svg>",
         {"c.png I", "d.png I", "e.png I"}},
        {"<svg xmlns:h='http://www.w3.org/1999/xhtml'><foreignObject><h:div><h:a href='p.html'>p</h:a>"
         "<h:style>x{y:url(s.png)}</h:style></h:div></foreignObject><h:img href='no.png'/></svg>",
         {"p.html R link", "s.png I"}},
        {"<svg><foreignObject><body xmlns='http://www.w3.org/1999/xhtml'><p background='no.png'><svg "
         "xmlns='http://www.w3.org/2000/svg'><image href='i.png'/></svg><img src='j.png'/></p></body>"
         "</foreignObject><image href='k.png'/></svg>",
         {"i.png I", "j.png I", "k.png I"}},
        {"<svg><x:thing xmlns:x='urn:other' href='no.png' style='f:url(no.png)'/><g xmlns='urn:other'>"
         "<image href='no.png'/></g><image href='yes.png'/></svg>",
         {"yes.png I"}},
    };
    for (const SvgCase& c : cases)
        EXPECT_EQ(describeUse(BxRefScan::scanSvg(c.svg)), c.expected) << c.svg;
}

// Internal entities are the document's own text; external ones are never
// read, and expansion is bounded.
TEST(SvgScan, ExpandsTheDocumentsOwnEntitiesWithinBounds)
{
    const SvgCase cases[] = {
        {"<!DOCTYPE svg [<!ENTITY pic \"b.png\"><!ENTITY dir 'img/'>]><svg><image href='&pic;'/>"
         "<image href='&dir;&pic;'/></svg>",
         {"&pic; => b.png", "&dir;&pic; => img/b.png"}},
        {"<!DOCTYPE svg [<!ENTITY a \"x&#46;png\"><!ENTITY b \"&a;\"><!ENTITY a 'second.png'>]>"
         "<svg><image href='&b;'/><style>r{f:url(&a;)}</style></svg>",
         {"&b; => x.png", "&a; => x.png"}},
        {"<!DOCTYPE svg [<!ENTITY ext SYSTEM 'file:///etc/passwd'><!ENTITY % p 'no.png'>"
         "<!ENTITY self '&self;'>]><svg><image href='&ext;'/><image href='&p;'/><image href='&self;'/>"
         "<image href='&none;'/></svg>",
         {"&ext;", "&p;", "&self;", "&none;"}},
    };
    for (const SvgCase& c : cases)
        EXPECT_EQ(describe(c.svg, BxRefScan::scanSvg(c.svg)), c.expected) << c.svg;

    // Ten levels of ten references each would stand for 10^10 bytes.
    std::string bomb = "<!DOCTYPE svg [<!ENTITY e0 'ha'>";
    for (int level = 1; level <= 10; ++level) {
        bomb += "<!ENTITY e" + std::to_string(level) + " '";
        for (int k = 0; k < 10; ++k)
            bomb += "&e" + std::to_string(level - 1) + ";";
        bomb += "'>";
    }
    bomb += "]><svg><image href='&e10;'/><image href='&e2;.png'/></svg>";
    const std::vector<BxFoundRef> refs = BxRefScan::scanSvg(bomb);
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[0].url, "&e10;");
    std::string hundredHas;
    for (int i = 0; i < 100; ++i)
        hundredHas += "ha";
    EXPECT_EQ(refs[1].url, hundredHas + ".png");  // a small one still expands
}

TEST(XhtmlScan, ReadsXhtmlAsXmlWithTheRulesOfHtml)
{
    const SvgCase cases[] = {
        {"<?xml-stylesheet href='x.css'?><html xmlns='http://www.w3.org/1999/xhtml' "
         "xmlns:svg='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'><head>"
         "<link rel='stylesheet' href='s.css'/></head><body><svg:svg><svg:image xlink:href='i.png'/>"
         "</svg:svg><a href='p.html'>p</a><img src='a.png' srcset='b.png 2x'/><IMG src='no.png'/></body></html>",
         {"x.css D", "s.css D", "i.png I", "p.html R link", "a.png I", "b.png I"}},
        {"<html xmlns='http://www.w3.org/1999/xhtml'><style>p{b:url(b&#46;png)}</style>"
         "<style><![CDATA[q{b:url(c&#46;png)}]]></style><script><![CDATA[var s='<img src=\"no.png\"/>']]></script></html>",
         {"b.png I", "c&#46;png I"}},
        {"<html><base href='sub/'/><base href='no/'/><meta http-equiv='refresh' content='0; url=n.html'/>"
         "<picture><source srcset='p.webp'/></picture></html>",
         {"sub/ base", "n.html R", "p.webp I"}},
    };
    for (const SvgCase& c : cases)
        EXPECT_EQ(describeUse(BxRefScan::scanXhtml(c.svg)), c.expected) << c.svg;
}

TEST(SvgScan, SkipsCommentsCdataInstructionsAndDeclarations)
{
    const char* const documents[] = {
        "<!-- <image href='no.png'/> -->",
        "<svg><![CDATA[ <image href='no.png'/> ]]></svg>",
        "<?other href='no.css'?>",
        "<?xml-stylesheet href=no.css?>",  // a pseudo-attribute's value is quoted
        "<!DOCTYPE svg [ <!ENTITY e \"<image href='no.png'/>\"> <!-- ] > --> ]>",
        "<svg><text>href='no.png' url(no.png)</text><image title=\"href='no.png'\"/></svg>",
        "<svg xmlns:xlink='http://www.w3.org/1999/xlink'><g hrefx='no.png' data-href='x'/></svg>",
        "<svg><style><!-- r{f:url(no.png)} --></style></svg>",
        "<svg><stylesheet>r{f:url(no.png)}</stylesheet></svg>",
        "<svg><style>r{f:url('no<!-- c -->.png')}</style></svg>",  // one URL across markup
    };
    for (const char* svg : documents)
        EXPECT_EQ(describe(svg, BxRefScan::scanSvg(svg)), Texts{}) << svg;
}

TEST(SvgScan, DecodesXmlReferencesOnly)
{
    const SvgCase cases[] = {
        {"<image href='a&amp;b.png'/>", {"a&amp;b.png => a&b.png"}},
        {"<image href='&#x61;&#98;.png'/>", {"&#x61;&#98;.png => ab.png"}},
        {"<image href='&eacute;.png'/>", {"&eacute;.png"}},     // no such entity in XML
        {"<image href='a&amp.png'/>", {"a&amp.png"}},           // XML needs the ";"
        {"<image href=' a.png '/>", {"a.png"}},
        {"<rect style='fill:url(&quot;q.png&quot;)'/>", {"q.png"}},
        {"<style>r{f:url(a&amp;b.png)} <![CDATA[s{f:url(c&amp;d.png)}]]></style>",
         {"a&amp;b.png => a&b.png", "c&amp;d.png"}},
        {"<style>\n r{f:url(x.png)}\n</style>", {"x.png"}},
    };
    for (const SvgCase& c : cases)
        EXPECT_EQ(describe(c.svg, BxRefScan::scanSvg(c.svg)), c.expected) << c.svg;
}

TEST(SvgRewrite, EscapesTheNewTextForXml)
{
    struct Case {
        const char* svg;
        const char* url;
        const char* expected;
    };
    const Case cases[] = {
        {"<image href='a.png'/>", "it's&<.png", "<image href='it&apos;s&amp;%3C.png'/>"},
        {"<image xlink:href=\"a.png\"/>", "b c.png", "<image xlink:href=\"b%20c.png\"/>"},
        {"<style>r{f:url(a.png)}</style>", "x&y.png", "<style>r{f:url(x&amp;y.png)}</style>"},
        {"<style><![CDATA[r{f:url(a.png)}]]></style>", "x&y.png", "<style><![CDATA[r{f:url(x&y.png)}]]></style>"},
        {"<rect style=\"fill:url('a.png')\"/>", "it's.png", "<rect style=\"fill:url('it\\'s.png')\"/>"},
        {"<?xml-stylesheet href=\"a.css\"?>", "sub/b.css", "<?xml-stylesheet href=\"sub/b.css\"?>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rewriteAll(c.svg, BxRefScan::scanSvg(c.svg), c.url), c.expected) << c.svg;
}

TEST(SvgScan, TruncatedDocumentsGiveWhatWasRead)
{
    const SvgCase cases[] = {
        {"<svg><image href='a.png'/><image href='b.p", {"a.png"}},
        {"<svg><image href='a.png' <image", {"a.png"}},
        {"<svg><style>r{f:url(a.png)}", {"a.png"}},
        {"<svg><!-- <image href='a.png'/>", {}},
        {"<?xml-stylesheet href='a.css'", {"a.css"}},
        {"<!DOCTYPE svg [ <image href='a.png'/>", {}},
        {"<", {}},
        {"<image href=", {}},
    };
    for (const SvgCase& c : cases)
        EXPECT_EQ(describe(c.svg, BxRefScan::scanSvg(c.svg)), c.expected) << c.svg;
}

}  // namespace
