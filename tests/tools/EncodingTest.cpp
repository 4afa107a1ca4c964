// EncodingTest.cpp - a document's encoding found as a browser finds it, its
// text for the scanners and the way back to its bytes, and references
// scanned and rewritten in documents of other encodings than UTF-8.
#include "BxRefScan.h"
#include "Encoding.h"
#include "Utf16.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using bxweb::DocumentText;
using bxweb::SniffedEncoding;
using bxweb::sniffEncoding;

typedef std::vector<std::string> Texts;

// A literal's bytes, NULs included.
template <size_t N>
std::string bytes(const char (&text)[N])
{
    return std::string(text, N - 1);
}

std::string nameOf(const SniffedEncoding& sniffed)
{
    return bxweb::encodingName(sniffed.encoding);
}

TEST(Encoding, IsFoundAsABrowserFindsIt)
{
    const std::string padding(1024, ' ');
    struct Case {
        BxRefFormat format;
        std::string bytes;
        std::string name;
        std::string unreadable;
    } cases[] = {
        {BxRefFormat::HTML, "<p>plain", "UTF-8", ""},
        {BxRefFormat::HTML, "\xEF\xBB\xBF<meta charset=latin1>", "UTF-8", ""},  // the mark wins
        {BxRefFormat::HTML, "\xFF\xFE<\0", "UTF-16LE", ""},
        {BxRefFormat::HTML, "\xFE\xFF\0<", "UTF-16BE", ""},
        {BxRefFormat::HTML, "<meta charset=\"ISO-8859-1\">", "windows-1252", ""},
        {BxRefFormat::HTML, "<!DOCTYPE html><html><head><META CHARSET = ' Shift_JIS '>", "Shift_JIS", ""},
        {BxRefFormat::HTML, "<meta http-equiv=Content-Type content='text/html; charset=euc-jp'>", "EUC-JP", ""},
        {BxRefFormat::HTML, "<meta content=\"text/html;charset = 'koi8-r'\" http-equiv=\"content-type\">", "KOI8-R", ""},
        // A content charset counts only with the http-equiv; an unmatched quote gives none.
        {BxRefFormat::HTML, "<meta content=\"text/html; charset=euc-jp\">", "UTF-8", ""},
        {BxRefFormat::HTML, "<meta http-equiv=content-type content=\"charset='euc-jp\">", "UTF-8", ""},
        {BxRefFormat::HTML, "<meta name=x charset=gbk charset=big5>", "GBK", ""},
        // A content charset of no encoding sets none; a charset attribute still may.
        {BxRefFormat::HTML, "<meta http-equiv=content-type content='charset=nonesuch' charset=gbk>", "GBK", ""},
        {BxRefFormat::HTML, "<meta http-equiv=content-type content='charset=nonesuch'>", "UTF-8", "nonesuch"},
        {BxRefFormat::HTML, "<!-- <meta charset=big5> --><meta charset=big5-hkscs>", "Big5", ""},
        {BxRefFormat::HTML, "<!--><meta charset=latin2>", "ISO-8859-2", ""},
        {BxRefFormat::HTML, "<title x='<meta charset=latin2>'><meta/charset=latin3>", "ISO-8859-3", ""},
        {BxRefFormat::HTML, "<?php <meta charset=latin2> ?><meta charset=latin4>", "ISO-8859-4", ""},
        {BxRefFormat::HTML, "<metastasis charset=latin2>", "UTF-8", ""},
        {BxRefFormat::HTML, padding + "<meta charset=latin2>", "UTF-8", ""},  // past the first 1024 bytes
        {BxRefFormat::HTML, "<meta charset=latin2", "UTF-8", ""},            // cut off
        {BxRefFormat::HTML, "<meta charset=utf-16le>", "UTF-8", ""},
        {BxRefFormat::HTML, "<meta charset=x-user-defined>", "windows-1252", ""},
        {BxRefFormat::HTML, "<meta charset=klingon><meta charset=latin5>", "windows-1254", ""},
        {BxRefFormat::HTML, "<meta charset=klingon><meta charset=vulcan>", "UTF-8", "klingon"},
        {BxRefFormat::HTML, "<meta charset=iso-2022-kr>", "UTF-8", "iso-2022-kr"},
        {BxRefFormat::CSS, "@charset \"iso-8859-15\";", "ISO-8859-15", ""},
        {BxRefFormat::CSS, "@charset 'iso-8859-15';", "UTF-8", ""},  // only the exact form counts
        {BxRefFormat::CSS, " @charset \"iso-8859-15\";", "UTF-8", ""},
        {BxRefFormat::CSS, "@charset \"utf-16\";", "UTF-8", ""},
        {BxRefFormat::CSS, "@charset \"nonesuch\";", "UTF-8", "nonesuch"},
        {BxRefFormat::CSS, "\xFE\xFF\0@", "UTF-16BE", ""},
        {BxRefFormat::SVG, "<?xml version=\"1.0\" encoding=\"Windows-1251\"?><svg/>", "windows-1251", ""},
        {BxRefFormat::SVG, "<?xml version='1.0' encoding = 'euc-kr' standalone='yes'?>", "EUC-KR", ""},
        {BxRefFormat::SVG, "<?xml version=\"1.0\"?><svg encoding=\"latin1\"/>", "UTF-8", ""},
        {BxRefFormat::SVG, bytes("<\0?\0x\0m\0l\0"), "UTF-16LE", ""},
        {BxRefFormat::SVG, bytes("\0<\0?\0x\0m\0l"), "UTF-16BE", ""},
        {BxRefFormat::SVG, "<?xml version=\"1.0\" encoding=\"ebcdic-cp-us\"?>", "UTF-8", "ebcdic-cp-us"},
    };
    for (const Case& c : cases) {
        const SniffedEncoding sniffed = sniffEncoding(c.format, c.bytes);
        EXPECT_EQ(nameOf(sniffed), c.name) << c.bytes;
        EXPECT_EQ(sniffed.unreadable, c.unreadable) << c.bytes;
    }
}

// A style sheet that declares nothing it can be read by is read as the
// document referring to it is.
TEST(Encoding, StyleSheetsFallBackOnTheirReferrersEncoding)
{
    struct Case {
        std::string bytes;
        std::string environment;
        std::string name;
        std::string unreadable;
    } cases[] = {
        {"a { b: url(\xE9.png) }", "windows-1252", "windows-1252", ""},
        {"a { b: url(\xE9.png) }", "latin1", "windows-1252", ""},
        {"@charset \"utf-8\";", "shift_jis", "UTF-8", ""},
        {"@charset \"utf-16\";", "shift_jis", "UTF-8", ""},
        {"\xEF\xBB\xBF", "shift_jis", "UTF-8", ""},
        {"@charset \"nonesuch\";", "euc-jp", "EUC-JP", "nonesuch"},
        {"a {}", "utf-16le", "UTF-8", ""},  // no sheet of ASCII bytes is UTF-16
        {"a {}", "nonesuch", "UTF-8", ""},
    };
    for (const Case& c : cases) {
        const SniffedEncoding sniffed = sniffEncoding(BxRefFormat::CSS, c.bytes, c.environment);
        EXPECT_EQ(nameOf(sniffed), c.name) << c.bytes << " in " << c.environment;
        EXPECT_EQ(sniffed.unreadable, c.unreadable) << c.bytes << " in " << c.environment;
    }
    EXPECT_EQ(nameOf(sniffEncoding(BxRefFormat::HTML, "<p>", "shift_jis")), "UTF-8");  // sheets only
}

// Whatever the bytes, the text goes back to them exactly, and every text
// offset maps to a document offset and back.
TEST(Encoding, TextGoesBackToTheDocumentByteForByte)
{
    std::mt19937 random(7);
    for (const char* label : {"windows-1252", "shift_jis", "euc-jp", "gb18030", "big5", "euc-kr", "iso-2022-jp",
                              "utf-16le", "utf-16be", "x-user-defined", "koi8-r"}) {
        std::string document;
        for (int i = 0; i < 4000; ++i) {
            const int pick = random() % 4;
            document += pick == 0 ? static_cast<char>(random() % 0x80) : pick == 1 ? '\x1B'
                                                                                    : static_cast<char>(random());
        }
        SniffedEncoding sniffed;
        sniffed.encoding = bxweb::encodingForLabel(label);
        ASSERT_NE(sniffed.encoding, nullptr) << label;
        const DocumentText text(document, sniffed);
        EXPECT_EQ(text.encode(text.text()), document) << label;
        size_t previous = 0;
        for (size_t at = 0; at <= text.text().size(); ++at) {
            const size_t down = text.toBytes(at);
            const size_t up = text.toBytes(at, true);
            ASSERT_LE(previous, down) << label << " at " << at;
            ASSERT_LE(down, up) << label << " at " << at;
            ASSERT_LE(up, document.size()) << label << " at " << at;
            EXPECT_EQ(text.toText(down, true) <= at && at <= text.toText(up), true) << label << " at " << at;
            previous = down;
        }
        EXPECT_EQ(text.toBytes(text.text().size()), document.size()) << label;
    }
}

TEST(Encoding, NewTextsAreWrittenInTheDocumentsEncoding)
{
    struct Case {
        const char* label;
        std::string text;
        std::string bytes;
    } cases[] = {
        {"latin1", "a/\xC3\xA9.png", "a/\xE9.png"},
        {"latin1", "\xE6\x97\xA5.png", "%E6%97%A5.png"},  // no such character
        {"shift_jis", "\xE8\xA1\xA8.png", "\x95\x5C.png"},
        {"euc-jp", "\xE8\xA1\xA8", "\xC9\xBD"},
        {"iso-2022-jp", "\xE8\xA1\xA8.png", "\x1B$BI=\x1B(B.png"},
        {"utf-16be", "\xC3\xA9\xF0\x9F\x98\x80", bytes("\0\xE9\xD8\x3D\xDE\x00")},
        {"utf-16le", "a", bytes("a\0")},
        {"x-user-defined", "\xEF\x9E\x80", "\x80"},  // U+F780
    };
    for (const Case& c : cases) {
        SniffedEncoding sniffed;
        sniffed.encoding = bxweb::encodingForLabel(c.label);
        const DocumentText text("", sniffed);
        EXPECT_EQ(text.encode(c.text), c.bytes) << c.label << " " << c.text;
    }
}

// Each reference as "written bytes => url".
std::vector<std::string> found(BxRefFormat format, const std::string& document, std::string* name = nullptr)
{
    BxRefEncoding encoding;
    std::vector<std::string> out;
    for (const BxFoundRef& ref : BxRefScan::scanDocument(format, document, &encoding))
        out.push_back(document.substr(ref.begin, ref.end - ref.begin) + " => " + ref.url + " @"
                      + std::to_string(ref.line));
    if (name)
        *name = encoding.name;
    return out;
}

TEST(EncodedScan, ReferencesAreReadAsTheBrowserAsksForThem)
{
    struct Case {
        BxRefFormat format;
        std::string document;
        std::string encoding;
        Texts refs;
    } cases[] = {
        {BxRefFormat::HTML, "<meta charset=iso-8859-1>\n<img src=\"img/\xE9.png\" alt=\xE9>", "windows-1252",
         {"img/\xE9.png => img/\xC3\xA9.png @2"}},
        // A character reference is a character whatever the encoding.
        {BxRefFormat::HTML, "<meta charset=latin1><a href='caf&eacute;\xE9&#x2603;'>", "windows-1252",
         {"caf&eacute;\xE9&#x2603; => caf\xC3\xA9\xC3\xA9\xE2\x98\x83 @1"}},
        // A trail byte that is '\' in ASCII is no escape; one that is '|' ends nothing.
        {BxRefFormat::CSS, "@charset \"shift_jis\";\na { background: url(\x95\x5C.png) } b { c: url('\x83\x7C') }",
         "Shift_JIS", {"\x95\x5C.png => \xE8\xA1\xA8.png @2", "\x83\x7C => \xE3\x83\x9D @2"}},
        {BxRefFormat::HTML, "<meta charset=shift_jis><img src=\x95\x5C.png><img src=b.png>", "Shift_JIS",
         {"\x95\x5C.png => \xE8\xA1\xA8.png @1", "b.png => b.png @1"}},
        {BxRefFormat::HTML, "<meta charset=euc-jp><img src='\xC9\xBD.png'>", "EUC-JP",
         {"\xC9\xBD.png => \xE8\xA1\xA8.png @1"}},
        // In ISO-2022-JP a JIS pair may be '"' or '<' in ASCII.
        {BxRefFormat::HTML, "<meta charset=iso-2022-jp><img src=\"\x1B$B\x24\x22\x1B(B.png\">", "ISO-2022-JP",
         {"\x1B$B\x24\x22\x1B(B.png => \xE3\x81\x82.png @1"}},
        {BxRefFormat::SVG, "<?xml version=\"1.0\" encoding=\"latin1\"?>\n<svg><image href=\"\xE9.png\"/></svg>",
         "windows-1252", {"\xE9.png => \xC3\xA9.png @2"}},
        // A few characters are two code points.
        {BxRefFormat::HTML, "<meta charset=big5-hkscs><img src='\x88\x62.png'>", "Big5",
         {"\x88\x62.png => \xC3\x8A\xCC\x84.png @1"}},
        // A byte no character starts with reads as U+FFFD.
        {BxRefFormat::HTML, "<meta charset=shift_jis><img src='\xA0x.png'>", "Shift_JIS",
         {"\xA0x.png => \xEF\xBF\xBDx.png @1"}},
        {BxRefFormat::HTML, "\xEF\xBB\xBF<img src=a.png>", "UTF-8", {"a.png => a.png @1"}},
        {BxRefFormat::CSS, "\xEF\xBB\xBF@import 'a.css';", "UTF-8", {"a.css => a.css @1"}},
    };
    for (const Case& c : cases) {
        std::string name;
        EXPECT_EQ(found(c.format, c.document, &name), c.refs) << c.document;
        EXPECT_EQ(name, c.encoding) << c.document;
    }
}

TEST(EncodedScan, Utf16DocumentsAreScannedAtTheirBytes)
{
    for (bool bigEndian : {false, true}) {
        const std::string document =
            utf16("<p>\n<img src=\"img/\xC3\xA9t\xC3\xA9.png\"> <link rel=stylesheet href=a.css>", bigEndian);
        const std::vector<BxFoundRef> refs = BxRefScan::scanDocument(BxRefFormat::HTML, document);
        ASSERT_EQ(refs.size(), 2u) << bigEndian;
        EXPECT_EQ(refs[0].url, "img/\xC3\xA9t\xC3\xA9.png");
        EXPECT_EQ(refs[0].begin, 2u + 2 * 14);
        EXPECT_EQ(refs[0].end, refs[0].begin + 2 * 11);
        EXPECT_EQ(refs[0].line, 2);
        EXPECT_EQ(refs[1].url, "a.css");
        EXPECT_EQ(refs[1].valueBegin, refs[1].begin);
        EXPECT_EQ(refs[1].valueEnd, refs[1].begin + 10);
    }
}

// Replaces every reference with url.
std::string rewriteAll(BxRefFormat format, const std::string& document, const std::string& url)
{
    const std::vector<BxFoundRef> refs = BxRefScan::scanDocument(format, document);
    return BxRefScan::rewriteDocument(format, document, refs, [&](size_t, std::string& out) {
        out = url;
        return true;
    });
}

TEST(EncodedScan, RewritesWriteNewTextsInTheDocumentsEncodingAndKeepEveryOtherByte)
{
    for (bool bigEndian : {false, true}) {
        const std::string page = "<p>\xC3\xA9\n<img src=\"a.png\"> <img src=a.png alt=x>";
        EXPECT_EQ(rewriteAll(BxRefFormat::HTML, utf16(page, bigEndian), "d\xC3\xA9/b c.png"),
                  utf16("<p>\xC3\xA9\n<img src=\"d%C3%A9/b%20c.png\"> <img src=d%C3%A9/b%20c.png alt=x>", bigEndian));
        // An unquoted value that needs quotes gets them, in UTF-16 too.
        EXPECT_EQ(rewriteAll(BxRefFormat::HTML, utf16("<p style=x:url(a.png),\xC3\xA9,url(a.png)>", bigEndian), "b'.png"),
                  utf16("<p style=\"x:url(b\\'.png),\xC3\xA9,url(b\\'.png)\">", bigEndian));
    }
    // The bytes of a value quoted as a whole stay as they were, those that
    // are no character included.
    // (0xED 0x40 is a character that the encoding also writes 0xFA 0x5C.)
    const std::string sjis = "<meta charset=shift_jis><p style=x:url(\x95\x5C.png),\xA0\x81\xED\x40,url(b.png)>";
    EXPECT_EQ(rewriteAll(BxRefFormat::HTML, sjis, "c'.png"),
              "<meta charset=shift_jis><p style=\"x:url(c\\'.png),\xA0\x81\xED\x40,url(c\\'.png)\">");
    const std::string css = "@charset \"shift_jis\";\na { background: url(\x95\x5C.png) }";
    EXPECT_EQ(rewriteAll(BxRefFormat::CSS, css, "x.png"), "@charset \"shift_jis\";\na { background: url(x.png) }");
    // A query goes in the document's encoding, as a browser sends it; the
    // path and the fragment are UTF-8 whatever the encoding.
    const std::string url = "b\xC3\xA9.html?q=\xC3\xA9\xE6\x97\xA5#\xC3\xA9";
    EXPECT_EQ(rewriteAll(BxRefFormat::HTML, "<meta charset=latin1><a href=a.html>", url),
              "<meta charset=latin1><a href=\"b%C3%A9.html?q=%E9%26%2326085%3B#%C3%A9\">");
    EXPECT_EQ(rewriteAll(BxRefFormat::HTML, "<meta charset=shift_jis><a href=a.html>", url),
              "<meta charset=shift_jis><a href=\"b%C3%A9.html?q=%26%23233%3B%93%FA#%C3%A9\">");
    EXPECT_EQ(rewriteAll(BxRefFormat::HTML, utf16("<a href=a.html>", false), url),
              utf16("<a href=\"b%C3%A9.html?q=%C3%A9%E6%97%A5#%C3%A9\">", false));
    // The document of a srcdoc is the page's text: read and written in its
    // encoding, UTF-16 included.
    const std::string framed = "<meta charset=latin1><iframe srcdoc=\"<p>\xE9</p><img src=&quot;\xE9.png&quot;>\">";
    EXPECT_EQ(found(BxRefFormat::HTML, framed), Texts{"\xE9.png => \xC3\xA9.png @1"});
    EXPECT_EQ(rewriteAll(BxRefFormat::HTML, framed, "\xC3\xA9/b'.png"),
              "<meta charset=latin1><iframe srcdoc=\"<p>\xE9</p><img src=&quot;%C3%A9/b'.png&quot;>\">");
    EXPECT_EQ(rewriteAll(BxRefFormat::HTML, utf16("<iframe srcdoc='<img src=a.png>'>", true), "b c'.png"),
              utf16("<iframe srcdoc='<img src=\"b%20c&#39;.png\">'>", true));
    EXPECT_EQ(rewriteAll(BxRefFormat::XHTML, "<?xml version='1.0' encoding='latin1'?><img src='\xE9.png'/>", "x.png"),
              "<?xml version='1.0' encoding='latin1'?><img src='x.png'/>");
    // A document that can't be read is rewritten as UTF-8.
    EXPECT_EQ(rewriteAll(BxRefFormat::HTML, "<meta charset=x-klingon><img src=\xE9>", "b.png"),
              "<meta charset=x-klingon><img src=b.png>");
}

}  // namespace
