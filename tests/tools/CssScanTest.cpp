// CssScanTest.cpp - the references of style sheets: url(...) in its forms,
// @import, what is no reference (comments, strings, other names), and the
// escaping of new texts.
#include "ScanTestSupport.h"

#include <gtest/gtest.h>

namespace {

struct CssCase {
    const char* css;
    Texts refs;  // as describe() prints them
};

TEST(CssScan, FindsEveryFormOfUrlAndImport)
{
    const CssCase cases[] = {
        {"a{background:url(a.png)}", {"a.png"}},
        {"a{background:url( a.png )}", {"a.png"}},
        {"a{background:url(\"a b.png\")}", {"a b.png"}},
        {"a{background:url('a.png')}", {"a.png"}},
        {"a{background:url(  \"a.png\"  )}", {"a.png"}},
        {"a{background:URL(a.png) Url('b.png')}", {"a.png", "b.png"}},
        {"a{b:u\\72l(a.png)}", {"a.png"}},                 // the name itself escaped
        {"a{b:url(a\\29 .png)}", {"a\\29 .png => a).png"}},  // hex escape and its space
        {"a{b:url(a\\(b.png)}", {"a\\(b.png => a(b.png"}},
        {"a{b:url(\"a\\\"b.png\")}", {"a\\\"b.png => a\"b.png"}},
        {"a{b:url('a\\\nb.png')}", {"a\\\nb.png => ab.png"}},  // an escaped newline continues a string
        {"a{b:url(caf\\E9.png)}", {"caf\\E9.png => caf\xC3\xA9.png"}},
        {"a{b:url(caf\xC3\xA9.png)}", {"caf\xC3\xA9.png"}},
        {"a{b:url(data:image/png;base64,AAAA)}", {"data:image/png;base64,AAAA"}},
        {"@font-face{src:url(f.woff2) format('woff2'), url(f.woff)}", {"f.woff2", "f.woff"}},
        {"@import url(a.css);", {"a.css"}},
        {"@import url(\"a.css\") screen and (min-width: 1px);", {"a.css"}},
        {"@import 'a.css' print;", {"a.css"}},
        {"@IMPORT \"a.css\";", {"a.css"}},
        {"@import /* why */ \"a.css\";", {"a.css"}},
        {"a{b:url(/*kept*/x.png)}", {"/*kept*/x.png"}},  // no comments inside an unquoted url
        {"<!--a{b:url(x.png)}-->", {"x.png"}},
        {"a{b:url(a.png)}/* unterminated", {"a.png"}},
        {"a{b:url(a.png", {"a.png"}},                   // the end of the sheet closes it
        {"a{b:url(\"a.png", {"a.png"}},
        {"a{b:url(a.png)}\r\nc{d:url(b.png)}", {"a.png", "b.png"}},
        {"a{b:image-set(\"a.png\" 1x, 'b.png' 2x)}", {"a.png", "b.png"}},
        {"a{b:-webkit-image-set(\"a.png\" 1x, url(b.png) 2x)}", {"a.png", "b.png"}},
        {"a{b:Image-Set(\"a.avif\" type(\"image/avif\"), \"a.png\" type('image/png'))}", {"a.avif", "a.png"}},
        {"a{b:image-set(linear-gradient(red, blue) 1x, \"a.png\" 2x)}", {"a.png"}},
    };
    for (const CssCase& c : cases) {
        const std::vector<BxFoundRef> refs = BxRefScan::scanCss(c.css);
        EXPECT_EQ(describe(c.css, refs), c.refs) << c.css;
    }
}

TEST(CssScan, IgnoresWhatOnlyLooksLikeAReference)
{
    const char* const sheets[] = {
        "/* url(a.png) */",
        "/* @import 'a.css'; */",
        "a{content:\"url(a.png)\"}",
        "a{content:'url(a.png)'}",
        "a{b:xurl(a.png) -url(b.png) url-x(c.png) #url(d.png) 1url(e.png) \\75 x(f.png)}",
        "a{b:url(a b.png)}",             // white space inside: a bad url
        "a{b:image-set(x 1x}c{content:\"no.png\"}",  // an unclosed image-set ends with its rule
        "a{b:my-image-set(\"no.png\") image(\"no.png\") image-set(x(\"no.png\"))}",
        "a{b:url(a\"b.png)}",            // a quote inside: a bad url
        "a{b:url(a(b.png)}",
        "a{b:url(a\\\nb.png)}",          // an escaped newline: a bad url
        "a{b:url(\"a\nb.png\")}",        // a newline ends the string: a bad string
        "a{b:url()}",
        "a{b:url(  )}",
        "a{b:url('')}",
        "@namespace svg url(http://www.w3.org/2000/svg);",
        "a{content:'a.css'}",            // a string is no reference outside url() and @import
        "@media print{} 'a.css'",
    };
    for (const char* css : sheets)
        EXPECT_EQ(describe(css, BxRefScan::scanCss(css)), Texts{}) << css;
}

TEST(CssScan, ImportsDependAndOtherUrlsInline)
{
    const char* css = "@import 'a.css'; @import url(b.css); a{b:url(c.png)} @media print{d{e:url(f.png)}}";
    EXPECT_EQ(describeUse(BxRefScan::scanCss(css)), (Texts{"a.css D", "b.css D", "c.png I", "f.png I"}));
}

TEST(CssScan, AfterABadUrlTheRestIsStillScanned)
{
    const char* css = "a{b:url(x y.png) url(a'b) url(after.png)} c{d:url('e.png')}";
    EXPECT_EQ(describe(css, BxRefScan::scanCss(css)), (Texts{"after.png", "e.png"}));
}

TEST(CssScan, LinesCountFromOne)
{
    const char* css = "a{b:url(one.png)}\nc{\n d:url(three.png)}\r\n\r\ne{f:url(five.png)}";
    const std::vector<BxFoundRef> refs = BxRefScan::scanCss(css);
    ASSERT_EQ(refs.size(), 3u);
    EXPECT_EQ(refs[0].line, 1);
    EXPECT_EQ(refs[1].line, 3);
    EXPECT_EQ(refs[2].line, 5);
}

// The new text is escaped for the syntax it lands in; the rest of the sheet
// keeps its bytes.
TEST(CssRewrite, EscapesTheNewTextForItsSyntax)
{
    struct Case {
        const char* css;
        const char* url;
        const char* expected;
    };
    const Case cases[] = {
        {"a{b:url(x.png)}", "../img/y.png", "a{b:url(../img/y.png)}"},
        {"a{b:url( x.png )}", "y.png", "a{b:url( y.png )}"},
        {"a{b:url(x.png)}", "a b(1)'s.png", "a{b:url(a%20b\\(1\\)\\'s.png)}"},
        {"a{b:url(\"x.png\")}", "it's \"q\".png", "a{b:url(\"it's%20%22q%22.png\")}"},
        {"a{b:url('x.png')}", "it's.png", "a{b:url('it\\'s.png')}"},
        {"a{b:url(x.png)}", "back\\slash.png", "a{b:url(back%5Cslash.png)}"},
        {"a{b:url(x.png)}", "caf\xC3\xA9.png", "a{b:url(caf%C3%A9.png)}"},
        {"a{b:url(x.png)}", "100%25.png?q=1#f", "a{b:url(100%25.png?q=1#f)}"},
        {"a{b:url(x\\29 .png)}", "y.png", "a{b:url(y.png)}"},
        {"@import 'x.css' screen;", "sub/y.css", "@import 'sub/y.css' screen;"},
    };
    for (const Case& c : cases) {
        const std::vector<BxFoundRef> refs = BxRefScan::scanCss(c.css);
        EXPECT_EQ(rewriteAll(c.css, refs, c.url), c.expected) << c.css << " with " << c.url;
    }
}

TEST(CssRewrite, RewrittenTextScansBackToTheNewUrls)
{
    const std::string css = "/* url(no.png) */ a{b:url('q.png') url(r\\29 .png)} @import \"s.css\";";
    const std::vector<BxFoundRef> refs = BxRefScan::scanCss(css);
    const std::string copy = BxRefScan::rewrite(css, refs, [](size_t i, std::string& out) {
        out = i == 1 ? "keep" : "new dir/(" + std::to_string(i) + ").png";
        return i != 1;
    });
    EXPECT_EQ(copy, "/* url(no.png) */ a{b:url('new%20dir/(0).png') url(r\\29 .png)} "
                    "@import \"new%20dir/(2).png\";");
    const std::vector<BxFoundRef> again = BxRefScan::scanCss(copy);
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[0].url, "new%20dir/(0).png");
    EXPECT_EQ(again[1].url, "r).png");
}

}  // namespace
