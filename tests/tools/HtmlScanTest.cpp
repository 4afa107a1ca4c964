// HtmlScanTest.cpp - the references of HTML documents: which attributes and
// elements hold them, how their values are decoded and split, where they are
// written, and how a rewrite escapes new texts for their attribute.
#include "ScanTestSupport.h"

#include <gtest/gtest.h>

namespace {

// One document and the texts its references must give. Two notations share this struct: a table
// passed to expectUses holds the URL with its use, as in "a.png I", while a table compared through
// describe holds the URL alone or "written => url". A row moved between the two kinds of table has
// to change notation.
struct HtmlCase {
    // Read as a C string, so a case ends at its first NUL byte. A document that holds one has to
    // be built as a std::string with its length, as in MalformedDocumentsScanWithoutHarm.
    const char* html;
    // Compared as a whole vector, so order and repeats count as much as content. An empty list
    // says that the scan must find nothing.
    Texts expected;
};

// Takes a pointer range so that tables of different lengths share one loop. A failed case prints
// its document and the loop goes on, so one run shows every case that broke.
void expectUses(const HtmlCase* begin, const HtmlCase* end)
{
    for (const HtmlCase* c = begin; c != end; ++c)
        EXPECT_EQ(describeUse(BxRefScan::scanHtml(c->html)), c->expected) << c->html;
}

// The text after the URL pins down how the scan classes the reference. Script sources, style sheet
// links and @import give D; images, media, frames and icons give I; a, area and form targets give
// "R link"; other link relations and a refresh give a bare R; the first base gives "base".
TEST(HtmlScan, FindsTheReferenceOfEachElementWithItsUse)
{
    // In this table a file named no.png or no.html is a decoy that must stay out of the result. It
    // sits beside a reference that is found, so a case shows both that the element is read and
    // that the attribute is turned down: an imagesrcset, for instance, counts with rel=preload
    // as=image but not with as=font or rel=icon.
    const HtmlCase cases[] = {
        {"<img src=a.png srcset='b.png 2x'>", {"a.png I", "b.png I"}},
        {"<script src=s.js></script>", {"s.js D"}},
        {"<iframe src=f.html></iframe>", {"f.html I"}},
        {"<frameset><frame src=f.html></frameset>", {"f.html I"}},
        {"<embed src=e.swf>", {"e.swf I"}},
        {"<audio src=a.ogg></audio>", {"a.ogg I"}},
        {"<video src=v.mp4 poster=p.jpg><source src=s.webm><track src=t.vtt></video>",
         {"v.mp4 I", "p.jpg I", "s.webm I", "t.vtt I"}},
        {"<picture><source srcset='p.webp 1x, q.webp 2x'><img src=i.png></picture>",
         {"p.webp I", "q.webp I", "i.png I"}},
        {"<video><source src=s.webm srcset=no.png></video>", {"s.webm I"}},  // srcset counts in picture only
        {"<input type=image src=b.png><input type=IMAGE src=c.png><input src=no.png>", {"b.png I", "c.png I"}},
        {"<link rel=stylesheet href=a.css><link rel='alternate stylesheet' href=b.css>", {"a.css D", "b.css D"}},
        {"<link rel=icon href=i.ico><link rel='shortcut icon' href=j.ico><link rel=preload href=f.woff2>",
         {"i.ico I", "j.ico I", "f.woff2 I"}},
        {"<link rel=alternate href=feed.xml><link rel=search href=os.xml><link href=none.html>",
         {"feed.xml R", "os.xml R", "none.html R"}},
        {"<a href=x.html>x</a><map><area href=y.html></map>", {"x.html R link", "y.html R link"}},
        {"<object data=o.svg></object>", {"o.svg I"}},
        {"<body background=bg.gif><table background=t.gif><tr><td background=c.gif>", {"bg.gif I", "t.gif I", "c.gif I"}},
        {"<meta http-equiv=Refresh content='5; url=next.html'><meta http-equiv=x content='1; url=no.html'>",
         {"next.html R"}},
        {"<base href=sub/><base href=ignored/>", {"sub/ base"}},
        {"<p style='background:url(p.png)'><style>@import 'i.css'; a{b:url(s.png)}</style>",
         {"p.png I", "i.css D", "s.png I"}},
        {"<svg><image href=i.png /><use xlink:href=u.svg#x /><a href=l.html>t</a><script href=s.js /></svg>",
         {"i.png I", "u.svg#x I", "l.html R link", "s.js D"}},
        {"<svg><g style='fill:url(g.svg#p)'><style>x{y:url(st.png)}</style></g></svg>", {"g.svg#p I", "st.png I"}},
        {"<template><img src=t.png></template><noscript><img src=n.png></noscript>", {"t.png I", "n.png I"}},
        {"<link rel=preload as=image href=a.png imagesrcset='b.png 1x, c.png 2x'><link rel=preload as=font "
         "href=f.woff imagesrcset=no.png><link rel=icon href=i.png imagesrcset=no.png>",
         {"a.png I", "b.png I", "c.png I", "f.woff I", "i.png I"}},
        {"<form action=../search.html><button formaction=b.html>b</button><input type=submit formaction=i.html>"
         "</form>",
         {"../search.html R link", "b.html R link", "i.html R link"}},
        {"<table><thead background=h.gif><tbody background=b.gif><tr><th background=th.gif><tfoot background=f.gif>",
         {"h.gif I", "b.gif I", "th.gif I", "f.gif I"}},
    };
    expectUses(std::begin(cases), std::end(cases));
}

// The counterpart of the tables with results: nothing here may be reported, since a rewrite would
// then change text that no browser loads. The cases cover text inside comments, scripts, textarea
// and title, attributes on elements that give them no meaning, and url() inside a CSS comment or
// string.
TEST(HtmlScan, IgnoresTextThatIsNoAttributeOrStyle)
{
    const char* const documents[] = {
        "<!-- <img src=no.png> -->",
        "<script>document.write('<img src=no.png>')</script>",
        "<textarea><img src=no.png></textarea>",
        "<title><img src=no.png></title>",
        "<p>url(no.png) <a>no href</a> <img alt=no.png> <img src> <img src=>",
        "<img src=''><a href=' '>",       // an empty reference names the document itself
        "<div src=no.png href=no.html data=no.svg poster=no.jpg background=no.gif>",
        "<p background=no.gif><img background=no.gif><span action=no.html formaction=no.html>",
        "<style>/* url(no.png) */ a{content:'url(no.png)'}</style>",
        "<svg><style>a{b:url('x<![CDATA[y]]>z')}</style></svg>",  // one URL across markup: no text to replace
        "<svg><style>a{b:url('x</q>y')}</style></svg>",            // the parser drops </q> and joins the text
    };
    // Comparing the described list with an empty one, rather than testing a count, makes a failure
    // print what was wrongly found.
    for (const char* html : documents)
        EXPECT_EQ(describe(html, BxRefScan::scanHtml(html)), Texts{}) << html;
}

// A reference has two forms: the bytes between begin and end, and the decoded URL. They are listed
// as "written => url" where they differ and as one text where they agree. For a&amp;b.png the
// written form is 11 bytes and the URL a&b.png is 7, so a rewrite has to go by the positions and
// never by the URL's length.
TEST(HtmlScan, DecodesCharacterReferencesAndKeepsTheirWrittenBytes)
{
    // Decoding depends on the place. Attribute values are decoded before their CSS is read, so
    // &quot; can open a quoted url(). The text of an HTML style element is not decoded, that of an
    // SVG one is, and a CDATA section within it is not. The literal "\xC2\xA9" "b" is split
    // because b is a hex digit and would otherwise join the escape before it.
    const HtmlCase cases[] = {
        {"<img src=\"a&amp;b.png\">", {"a&amp;b.png => a&b.png"}},
        {"<img src=\"caf&eacute;.png\">", {"caf&eacute;.png => caf\xC3\xA9.png"}},
        {"<img src=\"&#x61;&#98;.png\">", {"&#x61;&#98;.png => ab.png"}},
        {"<img src=\"&#128;.png\">", {"&#128;.png => \xE2\x82\xAC.png"}},  // C1 controls read as windows-1252
        {"<img src=\"&#0;.png\">", {"&#0;.png => \xEF\xBF\xBD.png"}},
        {"<a href=\"?a=1&copy=2\">", {"?a=1&copy=2"}},             // no ";" and "=" next: not a reference
        {"<a href=\"?a=1&copyb\">", {"?a=1&copyb"}},
        {"<a href=\"?a&copy;b\">", {"?a&copy;b => ?a\xC2\xA9" "b"}},
        {"<a href=\"?a&copy b\">", {"?a&copy b => ?a\xC2\xA9 b"}},
        {"<img src=\"a&notit;.png\">", {"a&notit;.png"}},
        {"<img src=\"a&bogus;.png\">", {"a&bogus;.png"}},
        {"<img src=\"caf\xE9.png\">", {"caf\xE9.png"}},           // not UTF-8: the bytes stay
        {"<img src=\" a.png \">", {"a.png"}},                     // white space around is not part of it
        {"<img src=\"a\n.png\">", {"a\n.png => a.png"}},         // line breaks inside are dropped
        {"<img src='a b.png'>", {"a b.png"}},
        {"<svg><image xlink:href=\"&lt;x&gt;.png\"/></svg>", {"&lt;x&gt;.png => <x>.png"}},
        {"<p style=\"background:url(&quot;a b.png&quot;)\">", {"a b.png"}},
        {"<p style=\"background:url(a&amp;b.png)\">", {"a&amp;b.png => a&b.png"}},
        {"<style>a{b:url(x&amp;y.png)}</style>", {"x&amp;y.png"}},  // style text has no references
        {"<svg><style>a{b:url(&quot;s.png&quot;)}</style></svg>", {"s.png"}},
        {"<svg><style><![CDATA[a{b:url(c&amp;.png)}]]></style></svg>", {"c&amp;.png"}},
    };
    for (const HtmlCase& c : cases)
        EXPECT_EQ(describe(c.html, BxRefScan::scanHtml(c.html)), c.expected) << c.html;
}

// White space ends a candidate's URL, and so does a comma at its end; a comma with more text right
// after it belongs to the URL, which is what keeps the data: URL whole. Only the URLs are
// reported, so the descriptors lie outside the replaced bytes and survive a rewrite.
TEST(HtmlScan, SplitsSrcsetIntoCandidatesAndKeepsDescriptors)
{
    // In the case with &#32; the value decodes to "a b.png 2x": the URL is "a", and "b.png 2x" is
    // left as its descriptors. Splitting the written bytes first would give one URL with a space
    // in it. The value of commas and spaces alone has no candidate at all.
    const HtmlCase cases[] = {
        {"<img srcset='a.png 1x, b.png 2x'>", {"a.png", "b.png"}},
        {"<img srcset='a.png 1x,b.png 2x'>", {"a.png", "b.png"}},
        {"<img srcset='a.png, b.png'>", {"a.png", "b.png"}},      // a trailing comma ends a URL
        {"<img srcset='a.png,b.png'>", {"a.png,b.png"}},          // but one inside belongs to it
        {"<img srcset=' a.png 100w , b.png  200w '>", {"a.png", "b.png"}},
        {"<img srcset='a.png (x, y) 1x, b.png 2x'>", {"a.png", "b.png"}},  // commas in parentheses
        {"<img srcset='data:image/png;base64,AA== 1x, b.png 2x'>", {"data:image/png;base64,AA==", "b.png"}},
        {"<img srcset='a&#32;b.png 2x'>", {"a"}},                 // the value is decoded first
        {"<img srcset=', ,'>", {}},
    };
    for (const HtmlCase& c : cases)
        EXPECT_EQ(describe(c.html, BxRefScan::scanHtml(c.html)), c.expected) << c.html;
}

// The content must start with a time, then a separator, then the URL with or without "url=".
// Without a valid time nothing is reported, and a time alone reloads the page itself, so it names
// no other document.
TEST(HtmlScan, ReadsTheUrlOfARefreshAsBrowsersDo)
{
    // "5x" fails because the digits must be followed by white space, ";" or ",". "urn=x.html"
    // departs from "url" at its third letter, so the whole text is taken as the URL. A quoted URL
    // stops at its closing quote, which drops "junk".
    const HtmlCase cases[] = {
        {"<meta http-equiv=refresh content='5; url=next.html'>", {"next.html"}},
        {"<meta http-equiv=refresh content='0;URL=\"n x.html\"'>", {"n x.html"}},
        {"<meta http-equiv=refresh content='3;url = q.html '>", {"q.html"}},
        {"<meta http-equiv=refresh content='3, u.html'>", {"u.html"}},
        {"<meta http-equiv=refresh content='.5; url=a.html'>", {"a.html"}},
        {"<meta http-equiv=refresh content=\"1; url='a.html'junk\">", {"a.html"}},
        {"<meta http-equiv=refresh content='5; urn=x.html'>", {"urn=x.html"}},
        {"<meta http-equiv=refresh content='5'>", {}},
        {"<meta http-equiv=refresh content='x; url=a.html'>", {}},
        {"<meta http-equiv=refresh content='5x; url=a.html'>", {}},
    };
    for (const HtmlCase& c : cases)
        EXPECT_EQ(describe(c.html, BxRefScan::scanHtml(c.html)), c.expected) << c.html;
}

// Where the tokenizer's state decides whether markup is markup.
TEST(HtmlScan, ReadsEachContentModelAsTheStandardTokenizes)
{
    // Most cases end with an image that must be found. Without it, a scanner that stayed too long
    // in a comment or raw text would pass as well, because the decoy would be missing either way.
    // In the double-escaped script, "<!--" and the inner <script> make the first </script> only
    // step back one level; the second one ends the element, and a.png is markup again.
    const HtmlCase cases[] = {
        {"<title><img src=no.png></title><img src=a.png>", {"a.png I"}},                  // RCDATA
        {"<textarea></textareax><img src=no.png></textarea x><img src=a.png>", {"a.png I"}},  // only its own end tag
        {"<xmp><img src=no.png></xmp><iframe><img src=no.png></iframe><img src=a.png>", {"a.png I"}},  // RAWTEXT
        {"<noembed><img src=no.png></noembed><noframes><img src=no.png></noframes><img src=a.png>", {"a.png I"}},
        {"<noscript><img src=n.png></noscript>", {"n.png I"}},                           // scripting disabled
        {"<plaintext></plaintext><img src=no.png>", {}},
        {"<script><!--<script></script><img src=no.png></script>--></script><img src=a.png>", {"a.png I"}},
        {"<script><!--</script><img src=a.png>", {"a.png I"}},                            // escaped, not double
        {"<script><!--<scriptx></script><img src=a.png>", {"a.png I"}},
        {"<!--><img src=a.png>", {"a.png I"}},                                             // abrupt empty comment
        {"<!---><img src=a.png>", {"a.png I"}},
        {"<!-- --!><img src=a.png>", {"a.png I"}},
        {"<!-- <!-- --><img src=a.png>", {"a.png I"}},
        {"<!x <img src=no.png>><img src=a.png>", {"a.png I"}},                            // bogus comment
        {"<?x <img src=no.png>><img src=a.png>", {"a.png I"}},
        {"<![CDATA[<img src=no.png>]]><img src=a.png>", {"a.png I"}},                     // no CDATA in HTML
        {"<svg><![CDATA[<image href=no.png/>]]><image href=a.png /></svg>", {"a.png I"}},  // CDATA in SVG
        {"<!DOCTYPE html PUBLIC \"<img src=no.png>\"><img src=a.png>", {"a.png I"}},
        {"</><img src=a.png></ x><img src=b.png>", {"a.png I", "b.png I"}},
        {"<img src='a.png'src=b.png>", {"a.png I"}},                                       // the first of a repeat
        {"<img SRC=a.png Src=b.png>", {"a.png I"}},
        {"<img/src=a.png>", {"a.png I"}},
        {"<img src=a.png", {}},                                                            // the input ends in the tag
        {"<img =src=a.png src=b.png>", {"b.png I"}},
    };
    expectUses(std::begin(cases), std::end(cases));
}

// The facts of tree construction that change what is a reference.
TEST(HtmlScan, TreatsStartTagsAsTreeConstructionDoes)
{
    // Names starting with "no" are decoys here too, with one exception: the img before a frameset
    // is reported. That image makes the parser ignore the frameset, so its frame f.html is the one
    // that goes missing. An empty div and span do not prevent the frameset, which then replaces
    // the body and takes the span's style with it. A repeated body or html tag adds only
    // attributes that the first one lacks, hence s.png but not the second background.
    const HtmlCase cases[] = {
        {"<image src=i.png>", {"i.png I"}},                                                    // read as img
        {"<form style='a:url(f.png)'><form style='a:url(no.png)'></form><form style='a:url(g.png)'>",
         {"f.png I", "g.png I"}},                                                             // a form in a form
        {"<template><form><form style='a:url(t.png)'></form></template>", {"t.png I"}},
        {"<body background=a.png><p><body background=no.png style='a:url(s.png)'>", {"a.png I", "s.png I"}},
        {"<html><html style='a:url(h.png)' background=no.png>", {"h.png I"}},  // no background on html
        {"<template><body background=no.png></template>", {}},
        {"<head style='a:url(h.png)'></head><head style='a:url(no.png)'>", {"h.png I"}},
        {"<td background=no.png><table><td background=c.png></table><tr style='a:url(no.png)'>", {"c.png I"}},
        {"<template><td background=t.png></template>", {"t.png I"}},
        {"<frame src=no.html><frameset><frame src=f.html></frameset><frame src=no.html>", {"f.html I"}},
        {"<link rel=stylesheet href=a.css><img src=no.png><frameset><frame src=f.html>", {"a.css D", "no.png I"}},
        {"<link rel=stylesheet href=a.css><div><span style='a:url(no.png)'></span></div><frameset><frame src=f.html>",
         {"a.css D", "f.html I"}},                                                            // the frameset takes the body
        {"<p>text<frameset><frame src=no.html></frameset><img src=i.png>", {"i.png I"}},
        {"<template><base href=no/></template><base href=b/>", {"b/ base"}},                 // template contents are inert
        {"<picture><p><source srcset=no.png></p><source srcset=p.png></picture>", {"p.png I"}},
        {"<picture><table><source srcset=f.png>", {"f.png I"}},                              // fostered into the picture
        {"<picture><table><table><source srcset=t.png>", {"t.png I"}},                       // the second table ends the first
        {"<select><option><img src=i.png style='a:url(s.png)'></select>", {"i.png I", "s.png I"}},
        {"<svg><g></p><img src=i.png>", {"i.png I"}},                                         // </p> ends foreign content
        {"<svg><g></br><a href=h.html>", {"h.html R link"}},
        {"<svg><p><a href=h.html>", {"h.html R link"}},                                       // a breakout tag
        {"<svg><font><image href=s.png /></font><font color=red><image src=h.png>", {"s.png I", "h.png I"}},
        {"<svg><foreignObject><img src=i.png><svg><a href=s.html>", {"i.png I", "s.html R link"}},
        {"<math><mi><img src=i.png></mi><a href=m.html style='a:url(s.png)'>", {"i.png I", "s.png I"}},
        {"<math><annotation-xml encoding=text/html><img src=i.png>", {"i.png I"}},
        {"<math><annotation-xml><svg><a href=s.html>", {"s.html R link"}},
        {"<svg><title><a href=h.html>x</a></title><script xlink:href=s.js /><script href=t.js>", {"h.html R link", "s.js D", "t.js D"}},
        {"<svg><style><a href=l.html>x</a></style></svg><style><a href=no.html></style>", {"l.html R link"}},
        {"<svg><desc></svg><a href=h.html>", {"h.html R link"}},
    };
    expectUses(std::begin(cases), std::end(cases));
}

// Checks that results follow the order of the bytes and not that of the finished tree, where the
// clone would otherwise give x.html a second time. Rewriting depends on this, since one written
// value can be replaced only once.
TEST(HtmlScan, ReportsEachAttributeOnceAndInDocumentOrder)
{
    // The parser clones the a element into the paragraph; its href is one reference.
    const char* html = "<a href=x.html><p>y</a>z<img src=late.png>\n<img src=second.png>";
    const std::vector<BxFoundRef> refs = BxRefScan::scanHtml(html);
    EXPECT_EQ(describe(html, refs), (Texts{"x.html", "late.png", "second.png"}));
    // Has to be an ASSERT: the lines below index the vector, and the EXPECT above lets the test
    // continue after a mismatch.
    ASSERT_EQ(refs.size(), 3u);
    EXPECT_EQ(refs[0].line, 1);
    EXPECT_EQ(refs[2].line, 2);
}

// Input, new text and exact output of a rewrite. The output is compared byte for byte, so a case
// also checks that nothing around the reference was normalized.
struct RewriteCase {
    const char* html;
    // The text given to every reference of the document. It is null in the table for
    // rewriteNumbered, which takes no URL and makes a different text for each reference.
    const char* url;
    const char* expected;
};

// A new text passes through up to three layers: percent-encoding for the URL, a backslash escape
// where an unquoted url() needs it, and character references for the markup. Their order matters,
// as the outer layer must also protect what the inner ones wrote.
TEST(HtmlRewrite, EscapesTheNewTextForItsAttribute)
{
    // In "caf\xC3\xA9 100%25.png" the two bytes of the accented letter and the space are
    // percent-encoded, but %25 stays: a "%" is taken as already encoded. "<" becomes %3C, which is
    // why a new text cannot close a style element or open a tag. In the last case b is written
    // &#98;, its decimal code, because "&quotb" would no longer read as a quote followed by b.
    const RewriteCase cases[] = {
        {"<img src=a.png>", "b.png", "<img src=b.png>"},
        {"<img src=a.png alt=x>", "new dir/b.png", "<img src=new%20dir/b.png alt=x>"},
        {"<img src=a.png alt=x>", "it's.png", "<img src=\"it's.png\" alt=x>"},   // quoted when it must be
        {"<img src=a.png>", "a=b.png", "<img src=\"a=b.png\">"},
        {"<img src=\"a.png\">", "a\"b.png", "<img src=\"a%22b.png\">"},
        {"<img src='a.png'>", "it's.png", "<img src='it&#39;s.png'>"},
        {"<a href=\"a.html\">", "x.html?a=1&b=2#f", "<a href=\"x.html?a=1&amp;b=2#f\">"},
        {"<a href=a.html>", "x.html?a#f", "<a href=x.html?a#f>"},
        {"<a href=a.html>", "x.html?a=1&b=2", "<a href=\"x.html?a=1&amp;b=2\">"},  // "=" is not for unquoted values
        {"<img src=\" a&amp;b.png \">", "c.png", "<img src=\" c.png \">"},
        {"<img src=\"x.png\">", "caf\xC3\xA9 100%25.png", "<img src=\"caf%C3%A9%20100%25.png\">"},
        {"<img src=\"x.png\">", "<tag>`{|}^\\.png", "<img src=\"%3Ctag%3E%60%7B%7C%7D%5E%5C.png\">"},
        {"<meta http-equiv=refresh content=\"5; url=a.html\">", "b&c.html",
         "<meta http-equiv=refresh content=\"5; url=b&amp;c.html\">"},
        {"<p style=\"background:url(&quot;a.png&quot;)\">", "it's \"x\".png",
         "<p style=\"background:url(&quot;it's%20%22x%22.png&quot;)\">"},
        {"<p style='background:url(\"a.png\")'>", "it's.png", "<p style='background:url(\"it&#39;s.png\")'>"},
        {"<p style=background:url(a.png)>", "it's.png", "<p style=\"background:url(it\\'s.png)\">"},
        {"<svg><style>a{b:url(&quot;x.png&quot;)}</style></svg>", "a&b.png",
         "<svg><style>a{b:url(&quot;a&amp;b.png&quot;)}</style></svg>"},
        {"<svg><style><![CDATA[a{b:url(x.png)}]]></style></svg>", "a&b<.png",
         "<svg><style><![CDATA[a{b:url(a&b%3C.png)}]]></style></svg>"},
        {"<style>a{b:url(x.png)}</style>", "</style>.png", "<style>a{b:url(%3C/style%3E.png)}</style>"},
        // "&quot" without its ";" reads as a quote only while no letter follows it.
        {"<p style=\"background:url(&quot a.png&quot;)\">", "b.png",
         "<p style=\"background:url(&quot&#98;.png&quot;)\">"},
    };
    for (const RewriteCase& c : cases) {
        // The positions in refs hold only for the document they were scanned from, so each case
        // scans and rewrites the same text.
        const std::vector<BxFoundRef> refs = BxRefScan::scanHtml(c.html);
        EXPECT_EQ(rewriteAll(c.html, refs, c.url), c.expected) << c.html << " with " << c.url;
    }
}

// The number in N0, N1 and so on is the reference's index in scan order, so a swapped or skipped
// reference shows in the output. In the first case the two srcset candidates take 0 and 1, and
// src, which is written after them, takes 2.
TEST(HtmlRewrite, ReplacesEachCandidateAndKeepsEverythingElse)
{
    // The untouched parts are chosen to reveal a document written anew from a tree: a lowercase
    // doctype, missing end tags, double spaces, and &amp; and &copy; in text. They have to come
    // back exactly as they were written.
    const RewriteCase cases[] = {
        {"<img srcset=\"a.png 1x, b&amp;.png 2x\" src=c.png>", nullptr,
         "<img srcset=\"N0 1x, N1 2x\" src=N2>"},
        {"<p style=\"a:url(x.png); b:url(&quot;y.png&quot;)\" title=\"url(z.png)\">", nullptr,
         "<p style=\"a:url(N0); b:url(&quot;N1&quot;)\" title=\"url(z.png)\">"},
        {"<!doctype html>\n<title>&amp;</title>\n<body>  <a href=x>&copy;</a>\n", nullptr,
         "<!doctype html>\n<title>&amp;</title>\n<body>  <a href=N0>&copy;</a>\n"},
    };
    for (const RewriteCase& c : cases)
        EXPECT_EQ(rewriteNumbered(c.html, BxRefScan::scanHtml(c.html)), c.expected) << c.html;
}

// An unquoted value that needs quotes for one new text gets them around the
// whole value, quotes that it does not hold where it can, so that its other
// bytes stay as they are.
TEST(HtmlRewrite, QuotesAnUnquotedValueAsAWhole)
{
    // The first new text holds a single quote, so double quotes go around the value. In the second
    // the value already holds a double quote and the "=" of the new text forces quoting, so single
    // quotes are used and nothing inside needs escaping.
    const RewriteCase cases[] = {
        {"<img srcset=a.png>", "x y'z.png", "<img srcset=\"x%20y'z.png\">"},
        {"<meta http-equiv=refresh content=5;\"a.html>", "b=c.html",
         "<meta http-equiv=refresh content='5;\"b=c.html'>"},
        // Holding both, it is the double quotes that are escaped.
        {"<meta http-equiv=refresh content=5;\"a.html>", "it's.html",
         "<meta http-equiv=refresh content=\"5;&quot;it's.html\">"},
    };
    for (const RewriteCase& c : cases)
        EXPECT_EQ(rewriteAll(c.html, BxRefScan::scanHtml(c.html), c.url), c.expected) << c.html << " with " << c.url;
    const char* styled = "<p style=a:url(x.png);b:url(y.png)>";
    const std::vector<BxFoundRef> refs = BxRefScan::scanHtml(styled);
    // The callback fills out for both references but returns true only for index 1. The first URL
    // must therefore stay x.png: the return value decides, not whether out was set. The added
    // quotes still enclose the whole attribute, and the apostrophe gets a backslash because it
    // stands in an unquoted url().
    const std::string copy = BxRefScan::rewrite(styled, refs, [](size_t i, std::string& out) {
        out = "it's.png";
        return i == 1;
    });
    EXPECT_EQ(copy, "<p style=\"a:url(x.png);b:url(it\\'s.png)\">");
}

// The document of a srcdoc is read as a document of its own: its references
// are placed at the bytes they are written as in the page, and new texts are
// escaped for that document, then for the attribute.
TEST(HtmlScan, ReadsTheDocumentOfASrcdoc)
{
    // Each level of nesting decodes once: &amp;quot; becomes &quot; in the outer srcdoc and a
    // plain quote in the inner one. The srcdoc of the first case is written before src, so its
    // references come first. A framed document with its own base, or an unquoted srcdoc, reports
    // nothing.
    const HtmlCase cases[] = {
        {"<iframe srcdoc=\"<img src=&quot;e.png&quot;><a href='p.html'>p</a>\" src=f.html></iframe>",
         {"e.png I", "p.html R link", "f.html I"}},
        {"<iframe srcdoc='<iframe srcdoc=\"<img src=&amp;quot;deep.png&amp;quot;>\"></iframe>'></iframe>",
         {"deep.png I"}},
        {"<iframe srcdoc='<base href=sub/><img src=no.png>'></iframe><iframe srcdoc=<img/src=no.png>></iframe>",
         {}},  // a base of its own; unquoted
        {"<div srcdoc='<img src=no.png>'></div>", {}},
    };
    expectUses(std::begin(cases), std::end(cases));

    // The new text "it's a&b.png" is escaped twice. Its "&" becomes &amp; for the framed document
    // and then &amp;amp; for the attribute around it. The srcset is unquoted inside the frame and
    // needs quotes for the apostrophe; they are written as &quot;, since a bare one would end the
    // srcdoc.
    const char* html = "<iframe srcdoc=\"<p>&amp;amp; &lt;b&gt;</p><img src=&quot;e.png&quot; srcset=a.png>\">";
    EXPECT_EQ(describe(html, BxRefScan::scanHtml(html)), (Texts{"e.png", "a.png"}));
    EXPECT_EQ(rewriteAll(html, BxRefScan::scanHtml(html), "it's a&b.png"),
              "<iframe srcdoc=\"<p>&amp;amp; &lt;b&gt;</p><img src=&quot;it's%20a&amp;amp;b.png&quot; "
              "srcset=&quot;it's%20a&amp;amp;b.png&quot;>\">");
    // With the quotes the other way round, the apostrophe is harmless to the inner src but would
    // end the outer srcdoc, so it is written as &#39;.
    const char* single = "<iframe srcdoc='<img src=\"e.png\">'>";
    EXPECT_EQ(rewriteAll(single, BxRefScan::scanHtml(single), "it's.png"),
              "<iframe srcdoc='<img src=\"it&#39;s.png\">'>");
    // writeRef gives just the text that replaces one reference, escaped for its place: the double
    // quote is percent-encoded, "&" goes through both documents, and the apostrophe is escaped for
    // the outer attribute alone.
    EXPECT_EQ(BxRefScan::writeRef(BxRefScan::scanHtml(single)[0], "a\"&'.png"), "a%22&amp;amp;&#39;.png");
}

// Whatever the bytes, a scan ends and gives references inside the document.
TEST(HtmlScan, MalformedDocumentsScanWithoutHarm)
{
    const char nulBytes[] = "<img src=\"a\0b.png\"><img src=c.png>";
    // sizeof counts the terminating zero, hence the - 1. Built from the pointer alone, the string
    // would stop at the NUL inside the first URL.
    const std::string nul(nulBytes, sizeof nulBytes - 1);
    const std::string documents[] = {
        "",
        nul,
        "<img src=\"a.png",
        "<img src=a.png",
        "<img src=\"ok.png\"><img src=\"trunc",
        "<img src=\"\xFF\xFE.png\"><p \xC3>",
        "<svg><style><![CDATA[a{b:url(x.png)",
        "<meta http-equiv=refresh content=\"5; url='",
        "<img srcset=\"a.png (((((\">",
        "\xEF\xBB\xBF<img src=bom.png>",
        std::string(1000, '<') + "<img src=x.png>",
    };
    for (const std::string& html : documents) {
        // What callers rely on for any input is begin <= end <= size, since they cut and copy the
        // document at these positions. How many references a broken document gives is left open
        // here.
        for (const BxFoundRef& ref : BxRefScan::scanHtml(html)) {
            EXPECT_LE(ref.begin, ref.end);
            EXPECT_LE(ref.end, html.size());
        }
    }
    // The NUL stays in the URL and does not cut it short. The expected text needs its length of 7
    // for the same reason: a, NUL, b and ".png".
    EXPECT_EQ(describe(nul, BxRefScan::scanHtml(nul)), (Texts{std::string("a\0b.png", 7), "c.png"}));
    // Positions count the three bytes of the byte order mark. Were they counted from behind it,
    // the written bytes would differ from the URL and the description would no longer be a plain
    // "bom.png".
    EXPECT_EQ(describe("\xEF\xBB\xBF<img src=bom.png>", BxRefScan::scanHtml("\xEF\xBB\xBF<img src=bom.png>")),
              Texts{"bom.png"});
}

// 200,000 nested elements (a tree builder's worst case) scan in linear time.
TEST(HtmlScan, DeepNestingScansInOnePass)
{
    std::string html;
    // A div start tag ends the svg and g left open before it. When the loop is done, 200,000 div
    // elements are open, with only the last svg and g inside them.
    for (int i = 0; i < 200000; ++i)
        html += "<div><svg><g>";
    html += "<image href=deep.png />";
    // Only the first round finds a g and an svg to close; in later rounds those end tags match
    // nothing, and </span> never does. Searching all open elements for each stray tag would make
    // the work grow with the square of the depth. No time limit is set, so such a change shows
    // only as a much longer run.
    for (int i = 0; i < 200000; ++i)
        html += "</g></svg></span></div>";
    // Found only if the end tags led out of the SVG content again, because img is a reference as
    // an HTML element.
    html += "<img src=after.png>";
    EXPECT_EQ(describeUse(BxRefScan::scanHtml(html)), (Texts{"deep.png I", "after.png I"}));
}

// About 2 MB without a line break. Finding each reference's line by counting from the start of the
// document would read the text 100,000 times over, so this also watches how positions are turned
// into lines.
TEST(HtmlScan, LongSingleLineDocument)
{
    std::string html;
    for (int i = 0; i < 100000; ++i)
        html += "<img src=i" + std::to_string(i) + ".png>";
    const std::vector<BxFoundRef> refs = BxRefScan::scanHtml(html);
    // Stops the test before back() is called on a list that might be empty.
    ASSERT_EQ(refs.size(), 100000u);
    EXPECT_EQ(refs.back().url, "i99999.png");
    EXPECT_EQ(refs.back().line, 1);
}

}  // namespace
