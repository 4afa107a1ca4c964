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

TEST(SvgScan, SkipsCommentsCdataInstructionsAndDeclarations)
{
    const char* const documents[] = {
        "<!-- <image href='no.png'/> -->",
        "<svg><![CDATA[ <image href='no.png'/> ]]></svg>",
        "<?other href='no.css'?>",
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
