// WebHandlersTest.cpp - the web handlers driven by a real engine: what
// discovery finds, what the packaged copies hold byte for byte, broken
// references, <base>, links left alone, and scans that are done once.
#include "BxWebHandlers.h"
#include "EngineHarness.h"
#include "Utf16.h"
#include "TempDir.h"
#include "Unprivileged.h"
#include "WebInternal.h"

#include <BxError.h>
#include <DruDir.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

namespace {

typedef std::vector<std::string> Texts;

std::string readAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// A site under src/, a package directory made by hand, and an engine with the
// web handlers; parts land flat at the top of the stage.
class WebHandlersTest : public ::testing::Test {
protected:
    WebHandlersTest() : engine(newEngine())
    {
        dir.makeDir("pkg");
        dir.makeDir("pkg/.scratch");
        dir.makeDir("pkg/.scratch/stage");
        dir.makeDir("src");
        engine->quiteSetPkgDir(dir.at("pkg").c_str());
    }

    // Writes src/<name>, making its directories.
    std::string file(const std::string& name, const std::string& contents = "x")
    {
        for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
            if (access(dir.at("src/" + name.substr(0, slash)).c_str(), F_OK) != 0)
                dir.makeDir("src/" + name.substr(0, slash));
        }
        return dir.writeFile("src/" + name, contents);
    }

    void discover(const std::string& root)
    {
        ASSERT_TRUE(bxRegisterWebHandlers(*engine, context));
        BxPart* part = partFor(*engine, fileUrl(dir.at("src/" + root)));
        ASSERT_NE(part, nullptr);
        engine->addRoot(part);
        engine->discover(errors, nullptr, nullptr, 0);
    }

    void package()
    {
        engine->setOutputLocations(errors);
        engine->package(errors, nullptr, nullptr, 0);
    }

    void discoverAndPackage(const std::string& root)
    {
        discover(root);
        package();
    }

    std::string packaged(const std::string& name) const { return readAll(dir.at("pkg/.scratch/stage/" + name)); }
    bool isPackaged(const std::string& name) const
    {
        return access(dir.at("pkg/.scratch/stage/" + name).c_str(), F_OK) == 0;
    }

    // The URLs of every part discovery reached.
    std::set<std::string> partUrls() const
    {
        Vector<BxPart> parts;
        engine->collectAllParts(parts);
        std::set<std::string> urls;
        for (int i = 0; i < parts.getLength(); ++i)
            urls.insert(parts[i]->getUrl()->text);
        return urls;
    }

    std::string src(const std::string& name) const { return fileUrl(dir.at("src/" + name)); }

    TempDir dir;
    std::unique_ptr<BxEngine> engine;
    BxWebContext context;
    BxErrorList errors;
};

TEST_F(WebHandlersTest, PackagedCopiesDifferOnlyInTheirReferences)
{
    file("index.html",
         "<!DOCTYPE html>\n"
         "<link rel=stylesheet href=\"css/site.css\">\n"
         "<img src=\"img/sea%20view.png\" alt=\"&amp; more\"> <img src='img/caf&eacute;.png'>\n"
         "<img src=img/dots.png srcset=\"img/dots.png 1x, img/dots-2x.png 2x\">\n"
         "<a href=\"docs/guide.html?x=1&amp;y=2#top\">guide</a> <a href=\"#top\">top</a>\n"
         "<a href=\"https://example.com/t?a=1&amp;b=2\">remote</a> <a href=\"mailto:w@example.com\">mail</a>\n"
         "<img src=\"data:image/gif;base64,R0lGOD\"> <a href=\"javascript:void(0)\">script</a>\n"
         "<div style=\"background: url('img/stripe.gif')\"></div>\n");
    file("css/site.css", "@import url(\"base.css\");\nbody { background: url(../img/paper.png) }\n");
    file("css/base.css", "/* url(none.png) */ ul { list-style-image: url('../img/bullet.gif') }\n");
    file("docs/guide.html", "<a href=\"../index.html#top\">home</a> <img src=\"img/dots.png\">\n");
    for (const char* image : {"img/sea view.png", "img/caf\xC3\xA9.png", "img/dots.png", "img/dots-2x.png",
                              "img/stripe.gif", "img/paper.png", "img/bullet.gif", "docs/img/dots.png"})
        file(image, std::string("image ") + image);

    discoverAndPackage("index.html");

    EXPECT_EQ(errorTexts(errors), Texts{});
    EXPECT_EQ(packaged("index.html"),
              "<!DOCTYPE html>\n"
              "<link rel=stylesheet href=\"site.css\">\n"
              "<img src=\"sea%20view.png\" alt=\"&amp; more\"> <img src='caf%C3%A9.png'>\n"
              "<img src=dots.png srcset=\"dots.png 1x, dots-2x.png 2x\">\n"
              "<a href=\"guide.html?x=1&amp;y=2#top\">guide</a> <a href=\"#top\">top</a>\n"
              "<a href=\"https://example.com/t?a=1&amp;b=2\">remote</a> <a href=\"mailto:w@example.com\">mail</a>\n"
              "<img src=\"data:image/gif;base64,R0lGOD\"> <a href=\"javascript:void(0)\">script</a>\n"
              "<div style=\"background: url('stripe.gif')\"></div>\n");
    EXPECT_EQ(packaged("site.css"), "@import url(\"base.css\");\nbody { background: url(paper.png) }\n");
    EXPECT_EQ(packaged("base.css"), "/* url(none.png) */ ul { list-style-image: url('bullet.gif') }\n");
    // Two files named dots.png: the second gets another name.
    EXPECT_EQ(packaged("guide.html"), "<a href=\"index.html#top\">home</a> <img src=\"dots__2.png\">\n");
    EXPECT_EQ(packaged("sea view.png"), "image img/sea view.png");
    EXPECT_EQ(packaged("dots__2.png"), "image docs/img/dots.png");
    EXPECT_EQ(partUrls().count("https://example.com/t"), 1u);  // remote: a part, left outside
}

TEST_F(WebHandlersTest, AwkwardFileNamesArePackagedUnderEscapedReferences)
{
    file("index.html",
         "<img src=\"100%25.png\"> <img src=\"a%23b.png\"> <img src=\"semi;colon.png\">\n"
         "<img src=\"caf\xC3\xA9.png\"> <img src=\"caf%C3%A9.png\"> <img src=\"it's.png\">\n"
         "<img src=\"caf&eacute;.png\">");
    for (const char* name : {"100%.png", "a#b.png", "semi;colon.png", "caf\xC3\xA9.png", "it's.png"})
        file(name, name);

    discoverAndPackage("index.html");

    EXPECT_EQ(errorTexts(errors), Texts{});
    EXPECT_EQ(packaged("index.html"),
              "<img src=\"100%25.png\"> <img src=\"a%23b.png\"> <img src=\"semi%3Bcolon.png\">\n"
              "<img src=\"caf\xC3\xA9.png\"> <img src=\"caf%C3%A9.png\"> <img src=\"it's.png\">\n"
              "<img src=\"caf&eacute;.png\">");  // a reference already right keeps its bytes
    for (const char* name : {"100%.png", "a#b.png", "semi;colon.png", "caf\xC3\xA9.png", "it's.png"})
        EXPECT_EQ(packaged(name), name) << name;
}

// A page in another encoding names its files as a browser asks for them: by
// the UTF-8 of its characters, percent-escaped. New texts go back in the
// page's encoding.
TEST_F(WebHandlersTest, DocumentsInOtherEncodingsReachTheirFilesAndAreRewrittenInThem)
{
    BxWebOptions options;
    options.threads = 3;  // documents scanned ahead are read the same way
    context.setOptions(options);
    file("index.html", "<a href=latin1.html>1</a> <a href=sjis.html>2</a> <a href=le.html>3</a> "
                       "<a href=be.html>4</a> <a href=klingon.html>5</a>");
    file("latin1.html", "<meta charset=iso-8859-1><link rel=stylesheet href=\"css/\xE9.css\"><img src=\"img/\xE9.png\">"
                        "<link rel=stylesheet href=css/plain.css>");
    file("css/\xC3\xA9.css", "@charset \"iso-8859-1\";\na { background: url(../img/\xE7" "a.png) }");
    // Sheets that declare nothing are read as their referrers are.
    file("css/plain.css", "@import 'imported.css';\nb { background: url(../img/\xE9.png) }");
    file("css/imported.css", "c { background: url(../img/\xE7" "a.png) }");
    file("sjis.html", "<meta charset=shift_jis><img src=\"img/\x95\x5C.png\">");
    file("le.html", utf16("<img src=\"img/\xC3\xA9.png\">", false));
    file("be.html", utf16("<img src=img/\xC3\xA7" "a.png>", true));
    file("klingon.html", "<meta charset=x-klingon><img src=img/a.png>");
    for (const char* image : {"img/\xC3\xA9.png", "img/\xC3\xA7" "a.png", "img/\xE8\xA1\xA8.png", "img/a.png"})
        file(image, image);

    discoverAndPackage("index.html");

    EXPECT_EQ(errorTexts(errors), Texts{"WARNING: Document \"" + src("klingon.html")
                                        + "\" declares the encoding \"x-klingon\", which can't be read; it is "
                                          "read as UTF-8"});
    EXPECT_EQ(packaged("latin1.html"),
              "<meta charset=iso-8859-1><link rel=stylesheet href=\"%C3%A9.css\"><img src=\"%C3%A9.png\">"
              "<link rel=stylesheet href=plain.css>");
    EXPECT_EQ(packaged("\xC3\xA9.css"), "@charset \"iso-8859-1\";\na { background: url(%C3%A7a.png) }");
    EXPECT_EQ(packaged("plain.css"), "@import 'imported.css';\nb { background: url(%C3%A9.png) }");
    EXPECT_EQ(packaged("imported.css"), "c { background: url(%C3%A7a.png) }");
    EXPECT_EQ(packaged("sjis.html"), "<meta charset=shift_jis><img src=\"%E8%A1%A8.png\">");
    EXPECT_EQ(packaged("le.html"), utf16("<img src=\"%C3%A9.png\">", false));
    EXPECT_EQ(packaged("be.html"), utf16("<img src=%C3%A7a.png>", true));
    EXPECT_EQ(packaged("klingon.html"), "<meta charset=x-klingon><img src=a.png>");
    for (const char* image : {"\xC3\xA9.png", "\xC3\xA7" "a.png", "\xE8\xA1\xA8.png", "a.png"})
        EXPECT_TRUE(isPackaged(image)) << image;
}

TEST_F(WebHandlersTest, CopiesOtherFilesByteForByteWithTheirPermissions)
{
    std::string bytes;
    for (int i = 0; i < 300000; ++i)
        bytes += static_cast<char>(i * 7);
    file("index.html", "<script src=run.js></script><img src=data.gif><img src=empty.gif>");
    const std::string script = file("run.js", "run()");
    file("data.gif", bytes);
    file("empty.gif", "");
    chmod(script.c_str(), 0751);

    discoverAndPackage("index.html");

    EXPECT_EQ(errorTexts(errors), Texts{});
    EXPECT_TRUE(packaged("data.gif") == bytes);  // not printed: the bytes are binary
    EXPECT_TRUE(isPackaged("empty.gif"));
    EXPECT_EQ(packaged("empty.gif"), "");
    struct stat status;
    ASSERT_EQ(stat(dir.at("pkg/.scratch/stage/run.js").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0751u);
}

TEST_F(WebHandlersTest, BrokenReferencesAreWarningsLeftAsWrittenAndListed)
{
    file("index.html", "<p>\n<img src=\"/img/x.png\">\n<img src=gone.png><img src=ok.png>\n<a href=sub>dir</a>");
    file("ok.png");
    dir.makeDir("src/sub");

    discoverAndPackage("index.html");

    const std::string page = src("index.html");
    EXPECT_EQ(errorTexts(errors),
              (Texts{"WARNING: Document \"" + page
                         + "\" has a broken reference \"/img/x.png\" (line 2): there is no file \"/img/x.png\"; "
                           "it is left as written",
                     "WARNING: Document \"" + page + "\" has a broken reference \"gone.png\" (line 3): there is no "
                         "file \"" + dir.at("src/gone.png") + "\"; it is left as written",
                     "WARNING: Document \"" + page + "\" has a broken reference \"sub\" (line 4): \""
                         + dir.at("src/sub") + "\" is a directory; it is left as written"}));
    EXPECT_EQ(packaged("index.html"), "<p>\n<img src=\"/img/x.png\">\n<img src=gone.png><img src=ok.png>\n<a href=sub>dir</a>");
    const std::vector<BxBrokenRef>& broken = context.getBrokenRefs();
    ASSERT_EQ(broken.size(), 3u);
    EXPECT_EQ(broken[0].document, page);
    EXPECT_EQ(broken[0].reference, "/img/x.png");
    EXPECT_EQ(broken[0].target, "/img/x.png");
    EXPECT_EQ(broken[0].line, 2);
    EXPECT_EQ(broken[0].offset, 14u);
    EXPECT_FALSE(broken[0].isDirectory);
    EXPECT_TRUE(broken[2].isDirectory);
}

// A device or a pipe is no file to package: reading /dev/zero never ends,
// and opening a pipe waits for a writer. References to them are broken, and
// a document that is one is refused at once.
TEST_F(WebHandlersTest, DevicesAndPipesAreNeverRead)
{
    ASSERT_EQ(mkfifo(dir.at("src/pipe.png").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(dir.at("src/pipe.html").c_str(), 0644), 0);
    const std::string page = "<img src=\"/dev/zero\"><img src=pipe.png><a href=pipe.html>p</a>";
    file("index.html", page);

    discoverAndPackage("index.html");

    Texts expected;
    const std::pair<std::string, std::string> broken[] = {
        {"/dev/zero", "/dev/zero"}, {"pipe.png", dir.at("src/pipe.png")}, {"pipe.html", dir.at("src/pipe.html")}};
    for (const auto& [reference, target] : broken)
        expected.push_back("WARNING: Document \"" + src("index.html") + "\" has a broken reference \"" + reference
                           + "\" (line 1): \"" + target + "\" is not a regular file; it is left as written");
    EXPECT_EQ(errorTexts(errors), expected);
    EXPECT_EQ(packaged("index.html"), page);
    ASSERT_EQ(context.getBrokenRefs().size(), 3u);
    EXPECT_TRUE(context.getBrokenRefs()[1].isSpecial);
    EXPECT_FALSE(context.getBrokenRefs()[1].isDirectory);

    for (const char* document : {"pipe.html", "pipe.png"}) {
        SCOPED_TRACE(document);
        BxErrorList refused;
        engine.reset(newEngine());
        engine->quiteSetPkgDir(dir.at("pkg").c_str());
        ASSERT_TRUE(bxRegisterWebHandlers(*engine, context));
        engine->addRoot(partFor(*engine, fileUrl(dir.at("src/") + document)));
        engine->discover(refused, nullptr, nullptr, 0);
        EXPECT_EQ(errorTexts(refused), Texts{"FATAL: Can't read \"" + dir.at("src/") + document
                                             + "\": it is not a regular file"});
    }
}

TEST_F(WebHandlersTest, StrictMakesABrokenReferenceFatal)
{
    context.setOptions(BxWebOptions{true, true});
    file("index.html", "<img src=gone.png>");

    discoverAndPackage("index.html");

    ASSERT_EQ(errors.getLength(), 1);
    EXPECT_EQ(errors.getIth(0)->getSeverity(), BxError::FATAL);
    EXPECT_FALSE(isPackaged("index.html"));  // a fatal error stops packaging
}

TEST_F(WebHandlersTest, BaseIsHonouredAndBecomesTheDocumentsOwnDirectory)
{
    file("index.html",
         "<base href=\"assets/\"><img src=\"a.png\"><a href=\"../index.html\">me</a><a href=\"#x\">x</a>");
    file("assets/a.png", "a");

    discoverAndPackage("index.html");

    // The link's bare fragment names the base's folder, in the original as in the copy.
    EXPECT_EQ(errorTexts(errors), Texts{"WARNING: Document \"" + src("index.html")
                                        + "\" has a broken reference \"#x\" (line 1): \"" + dir.at("src/assets/")
                                        + "\" is a directory; it is left as written"});
    EXPECT_TRUE(partUrls().count(src("assets/a.png")));
    EXPECT_EQ(packaged("index.html"),
              "<base href=\"./\"><img src=\"a.png\"><a href=\"index.html\">me</a><a href=\"#x\">x</a>");
}

// The copy's base is its own folder, against which a bare fragment would
// name the folder; without a base a bare fragment is right.
TEST_F(WebHandlersTest, UnderABaseAReferenceIntoTheDocumentKeepsItsName)
{
    file("index.html",
         "<base href=\"assets/\"><a href=\"../index.html#s\">s</a><a href=\"../index.html?q=1#s\">q</a>"
         "<a href=\"../self.html\">self</a><a href=\"../plain.html\">plain</a>");
    file("self.html", "<base href=\"self.html\"><a href=#s>s</a><svg><use href=\"#i\"/></svg>");
    file("plain.html", "<a href=\"plain.html#s\">s</a>");

    discoverAndPackage("index.html");

    EXPECT_EQ(errorTexts(errors), Texts{});
    EXPECT_EQ(packaged("index.html"),
              "<base href=\"./\"><a href=\"index.html#s\">s</a><a href=\"index.html?q=1#s\">q</a>"
              "<a href=\"self.html\">self</a><a href=\"plain.html\">plain</a>");
    EXPECT_EQ(packaged("self.html"), "<base href=\"./\"><a href=self.html#s>s</a><svg><use href=\"#i\"/></svg>");
    EXPECT_EQ(packaged("plain.html"), "<a href=\"#s\">s</a>");
}

TEST_F(WebHandlersTest, RemoteBaseMakesRelativeReferencesAbsolute)
{
    file("index.html",
         "<base href=\"https://example.com/dir/\"><img src=\"pic.png\"><a href=\"mailto:a@b\">m</a>"
         "<img src=\"//cdn.example/x.png\"><a href=\"#x\">x</a>");

    discoverAndPackage("index.html");

    EXPECT_EQ(errorTexts(errors), Texts{});
    EXPECT_TRUE(partUrls().count("https://example.com/dir/pic.png"));
    EXPECT_EQ(packaged("index.html"),
              "<base href=\"./\"><img src=\"https://example.com/dir/pic.png\"><a href=\"mailto:a@b\">m</a>"
              "<img src=\"https://cdn.example/x.png\"><a href=\"https://example.com/dir/#x\">x</a>");
}

TEST_F(WebHandlersTest, FileUrlsOfOtherHostsAreLeftAlone)
{
    file("index.html", "<img src=\"//cdn.example/x.png\"><img src=\"file://localhost" + dir.at("src/y.png")
                           + "\">");
    file("y.png");

    discoverAndPackage("index.html");

    EXPECT_EQ(errorTexts(errors), Texts{});
    EXPECT_EQ(partUrls(), (std::set<std::string>{src("index.html"), src("y.png")}));
    EXPECT_EQ(packaged("index.html"), "<img src=\"//cdn.example/x.png\"><img src=\"y.png\">");
}

TEST_F(WebHandlersTest, LinksNotFollowedStayUnlessTheirTargetIsAPartAnyway)
{
    context.setOptions(BxWebOptions{false, false});
    file("index.html",
         "<a href=\"page.html\">p</a><a href=\"style.css\">s</a><link rel=stylesheet href=\"style.css\">"
         "<a href=\"gone.html\">g</a>");
    file("page.html", "<img src=never.png>");
    file("style.css", "");

    discoverAndPackage("index.html");

    EXPECT_EQ(errorTexts(errors), Texts{});
    EXPECT_EQ(partUrls(), (std::set<std::string>{src("index.html"), src("style.css")}));
    EXPECT_EQ(packaged("index.html"),
              "<a href=\"page.html\">p</a><a href=\"style.css\">s</a><link rel=stylesheet href=\"style.css\">"
              "<a href=\"gone.html\">g</a>");
    EXPECT_TRUE(context.getBrokenRefs().empty());
}

TEST_F(WebHandlersTest, StandaloneSvgAndInlineSvgAreRewritten)
{
    file("index.html",
         "<object data=\"img/badge.svg\"></object><svg><use xlink:href=\"img/icons.svg#i\"/></svg>");
    file("img/badge.svg",
         "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\">"
         "<style>@font-face{src:url(\"../fonts/f.woff\")}</style><image href=\"pin.png\"/></svg>");
    file("img/icons.svg", "<svg/>");
    file("img/pin.png");
    file("fonts/f.woff");

    discoverAndPackage("index.html");

    EXPECT_EQ(errorTexts(errors), Texts{});
    EXPECT_EQ(packaged("index.html"),
              "<object data=\"badge.svg\"></object><svg><use xlink:href=\"icons.svg#i\"/></svg>");
    EXPECT_EQ(packaged("badge.svg"),
              "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\">"
              "<style>@font-face{src:url(\"f.woff\")}</style><image href=\"pin.png\"/></svg>");
}

TEST_F(WebHandlersTest, ImageSetStringsArePackagedWhereverCssIs)
{
    file("index.html",
         "<link rel=stylesheet href=css/site.css><style>p{b:-webkit-image-set(\"img/a.png\" 1x)}</style>"
         "<div style='background:image-set(&quot;img/b.png&quot; 1x, \"img/c.png\" 2x)'></div>");
    file("css/site.css", "h1{background:image-set('../img/d.png' 1x, url(../img/e.png) 2x)}");
    for (const char* image : {"img/a.png", "img/b.png", "img/c.png", "img/d.png", "img/e.png"})
        file(image);

    discoverAndPackage("index.html");

    EXPECT_EQ(errorTexts(errors), Texts{});
    EXPECT_EQ(packaged("index.html"),
              "<link rel=stylesheet href=site.css><style>p{b:-webkit-image-set(\"a.png\" 1x)}</style>"
              "<div style='background:image-set(&quot;b.png&quot; 1x, \"c.png\" 2x)'></div>");
    EXPECT_EQ(packaged("site.css"), "h1{background:image-set('d.png' 1x, url(e.png) 2x)}");
}

// Paint servers, filters, masks, clip paths, markers: fetched by browsers
// from presentation attributes, in SVG files and in SVG inside HTML.
TEST_F(WebHandlersTest, PresentationAttributeUrlsArePackaged)
{
    file("index.html",
         "<img src=\"art/a.svg\"><svg><path stroke=\"url(r/paint.svg#g)\" clip-path=\"url('r/clip.svg#c')\" "
         "fill=\"url(#here)\"/></svg><p fill=\"url(r/not-svg.png)\">");
    file("art/a.svg",
         "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect filter=\"url(r/fx.svg#f)\" mask=\"url(r/mask.svg#m)\" "
         "marker-end=\"url(r/marks.svg#arrow)\" fill=\"url(#here) blue\"/></svg>");
    for (const char* name : {"r/paint.svg", "r/clip.svg", "r/not-svg.png", "art/r/fx.svg", "art/r/mask.svg",
                             "art/r/marks.svg"})
        file(name, "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");

    discoverAndPackage("index.html");

    EXPECT_EQ(errorTexts(errors), Texts{});
    EXPECT_EQ(packaged("index.html"),
              "<img src=\"a.svg\"><svg><path stroke=\"url(paint.svg#g)\" clip-path=\"url('clip.svg#c')\" "
              "fill=\"url(#here)\"/></svg><p fill=\"url(r/not-svg.png)\">");
    EXPECT_EQ(packaged("a.svg"),
              "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect filter=\"url(fx.svg#f)\" mask=\"url(mask.svg#m)\" "
              "marker-end=\"url(marks.svg#arrow)\" fill=\"url(#here) blue\"/></svg>");
    EXPECT_FALSE(isPackaged("not-svg.png"));
}

// Browsers read a backslash as a slash in file and http(s) URLs, up to the
// query: the copy says what they read, with slashes (and the backslashes of
// a query or fragment escaped).
TEST_F(WebHandlersTest, BackslashesAreReadAsSlashes)
{
    file("index.html",
         "<img src=\"img\\d.png\"><a href=\"docs\\p.html?q=a\\b#x\\y\">p</a>"
         "<a href=\"https://example.com\\x\">r</a><a href=\"javascript:f('\\n')\">j</a>"
         "<div style=\"background:url(img\\\\e.png)\"></div>");
    file("img/d.png");
    file("img/e.png");
    file("docs/p.html");

    discoverAndPackage("index.html");

    EXPECT_EQ(errorTexts(errors), Texts{});
    EXPECT_EQ(packaged("index.html"),
              "<img src=\"d.png\"><a href=\"p.html?q=a%5Cb#x%5Cy\">p</a>"
              "<a href=\"https://example.com\\x\">r</a><a href=\"javascript:f('\\n')\">j</a>"
              "<div style=\"background:url(e.png)\"></div>");
    EXPECT_TRUE(partUrls().count("https://example.com/x"));
}

TEST_F(WebHandlersTest, SvgFilesGiveTheirXhtmlAndTheirEntities)
{
    file("index.html", "<img src=\"art/card.svg\">");
    file("art/card.svg",
         "<!DOCTYPE svg [<!ENTITY pic \"img/b.png\">]>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\"><image href=\"&pic;\"/><foreignObject>"
         "<img xmlns=\"http://www.w3.org/1999/xhtml\" src=\"img/c.png\"/></foreignObject></svg>");
    file("art/img/b.png");
    file("art/img/c.png");

    discoverAndPackage("index.html");

    EXPECT_EQ(errorTexts(errors), Texts{});
    EXPECT_EQ(packaged("card.svg"),
              "<!DOCTYPE svg [<!ENTITY pic \"img/b.png\">]>\n"
              "<svg xmlns=\"http://www.w3.org/2000/svg\"><image href=\"b.png\"/><foreignObject>"
              "<img xmlns=\"http://www.w3.org/1999/xhtml\" src=\"c.png\"/></foreignObject></svg>");
}

TEST_F(WebHandlersTest, XhtmlIsReadAsXml)
{
    file("index.html", "<a href=\"doc/page.xhtml\">x</a>");
    file("doc/page.xhtml",
         "<?xml-stylesheet href=\"css/x.css\"?>\n"
         "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:svg=\"http://www.w3.org/2000/svg\" "
         "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><head><style>p{background:url(img/b&#46;png)}</style></head>"
         "<body><svg:svg><svg:image xlink:href=\"img/a.png\"/></svg:svg><img src=\"img/c.png\"/></body></html>");
    for (const char* name : {"doc/css/x.css", "doc/img/a.png", "doc/img/b.png", "doc/img/c.png"})
        file(name, "");

    discoverAndPackage("index.html");

    EXPECT_EQ(errorTexts(errors), Texts{});
    EXPECT_EQ(packaged("page.xhtml"),
              "<?xml-stylesheet href=\"x.css\"?>\n"
              "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:svg=\"http://www.w3.org/2000/svg\" "
              "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><head><style>p{background:url(b.png)}</style></head>"
              "<body><svg:svg><svg:image xlink:href=\"a.png\"/></svg:svg><img src=\"c.png\"/></body></html>");
}

TEST_F(WebHandlersTest, PreloadedImageCandidatesAndBackgroundsWhereBrowsersLoadThem)
{
    file("index.html",
         "<link rel=\"preload\" as=\"image\" href=\"img/a.png\" imagesrcset=\"img/b.png 1x, img/c.png 2x\">"
         "<table background=\"img/t.png\"><tr><td background=\"img/d.png\"></table>"
         "<div background=\"img/none.png\"></div>");
    for (const char* image : {"img/a.png", "img/b.png", "img/c.png", "img/t.png", "img/d.png", "img/none.png"})
        file(image);

    discoverAndPackage("index.html");

    EXPECT_EQ(errorTexts(errors), Texts{});
    EXPECT_EQ(packaged("index.html"),
              "<link rel=\"preload\" as=\"image\" href=\"a.png\" imagesrcset=\"b.png 1x, c.png 2x\">"
              "<table background=\"t.png\"><tr><td background=\"d.png\"></table>"
              "<div background=\"img/none.png\"></div>");
    EXPECT_FALSE(isPackaged("none.png"));
}

// A form submits to its action like a link: followed, and rewritten when its
// target is packaged; without links followed, only then.
TEST_F(WebHandlersTest, FormActionsAreHyperlinks)
{
    const std::string page = "<form action=\"../search.html\"><button formaction=\"find.html\">f</button>"
                             "<input type=submit formaction=\"gone.html\"></form>";
    file("doc/index.html", page);
    file("search.html", "<img src=\"logo.png\">");
    file("logo.png");
    file("doc/find.html");
    file("doc/gone.html");

    discoverAndPackage("doc/index.html");

    EXPECT_EQ(errorTexts(errors), Texts{});
    EXPECT_EQ(packaged("index.html"),
              "<form action=\"search.html\"><button formaction=\"find.html\">f</button>"
              "<input type=submit formaction=\"gone.html\"></form>");
    EXPECT_TRUE(isPackaged("logo.png"));

    SCOPED_TRACE("links not followed");
    TempDir other;
    engine.reset(newEngine());
    BxWebContext notFollowing(BxWebOptions{false, false});
    other.makeDir("pkg");
    other.makeDir("pkg/.scratch");
    other.makeDir("pkg/.scratch/stage");
    engine->quiteSetPkgDir(other.at("pkg").c_str());
    ASSERT_TRUE(bxRegisterWebHandlers(*engine, notFollowing));
    engine->addRoot(partFor(*engine, src("doc/index.html")));
    BxErrorList quiet;
    engine->discover(quiet, nullptr, nullptr, 0);
    engine->setOutputLocations(quiet);
    engine->package(quiet, nullptr, nullptr, 0);
    EXPECT_EQ(errorTexts(quiet), Texts{});
    EXPECT_EQ(readAll(other.at("pkg/.scratch/stage/index.html")), page);
    EXPECT_EQ(access(other.at("pkg/.scratch/stage/search.html").c_str(), F_OK), -1);
}

// The document of a srcdoc resolves against the page: its references are
// packaged and rewritten in place, escaped for the attribute.
TEST_F(WebHandlersTest, SrcdocDocumentsArePackaged)
{
    file("doc/index.html",
         "<iframe srcdoc=\"<p>Tom &amp;amp; Jerry</p><img src=&quot;img/e.png&quot;>"
         "<link rel=stylesheet href='../css/s.css'>\"></iframe>");
    file("doc/img/e.png");
    file("css/s.css", "p{background:url(f.png)}");
    file("css/f.png");

    discoverAndPackage("doc/index.html");

    EXPECT_EQ(errorTexts(errors), Texts{});
    EXPECT_EQ(packaged("index.html"),
              "<iframe srcdoc=\"<p>Tom &amp;amp; Jerry</p><img src=&quot;e.png&quot;>"
              "<link rel=stylesheet href='s.css'>\"></iframe>");
    EXPECT_EQ(packaged("s.css"), "p{background:url(f.png)}");
}

TEST_F(WebHandlersTest, EachDocumentIsParsedOnceUnlessItChanges)
{
    file("index.html", "<link rel=stylesheet href=a.css><img src=b.png>");
    file("a.css", "x{y:url(b.png)}");
    file("b.png");

    discover("index.html");
    EXPECT_EQ(context.getScanCount(), 2);
    package();
    EXPECT_EQ(context.getScanCount(), 2);
    EXPECT_EQ(errorTexts(errors), Texts{});
    EXPECT_EQ(packaged("index.html"), "<link rel=stylesheet href=a.css><img src=b.png>");
}

TEST_F(WebHandlersTest, ADocumentChangedSinceDiscoveryIsReadAgain)
{
    file("index.html", "<img src=b.png>");
    file("b.png");
    discover("index.html");
    file("index.html", "<p>moved on</p>\n<img src=b.png>");

    package();

    EXPECT_EQ(context.getScanCount(), 2);
    EXPECT_EQ(errorTexts(errors),
              Texts{"WARNING: Document \"" + src("index.html")
                    + "\" changed on disk since it was discovered; it was read again"});
    EXPECT_EQ(packaged("index.html"), "<p>moved on</p>\n<img src=b.png>");
}

TEST_F(WebHandlersTest, AFileThatCannotBeReadIsAFatalErrorNamingIt)
{
    file("index.html", "<img src=b.png>");
    const std::string image = file("b.png");
    discover("index.html");
    unlink(image.c_str());

    package();

    const Texts texts = errorTexts(errors);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0].rfind("FATAL: Can't copy \"" + image + "\" to \"", 0), 0u) << texts[0];
    EXPECT_NE(texts[0].find("No such file or directory"), std::string::npos);
}

TEST_F(WebHandlersTest, AnUnreadableDocumentIsAFatalErrorNamingIt)
{
    const std::string page = file("index.html", "<img src=b.png>");
    chmod(page.c_str(), 0);
    runUnprivileged(dir.path(), [&] {
        discover("index.html");
        EXPECT_EQ(errorTexts(errors), Texts{"FATAL: Can't read \"" + page + "\": Permission denied"});
    });
}

TEST(WebHandlersRegistration, RegistersFiveTypesAndKeepsEarlierOnes)
{
    std::unique_ptr<BxEngine> engine(newEngine());
    HandlerScript script;
    registerScript(*engine, "text/css", script);
    BxWebContext context;
    EXPECT_FALSE(bxRegisterWebHandlers(*engine, context));  // text/css was taken
    for (const char* type : {"text/html", "image/svg+xml", "application/xhtml+xml", "*"})
        EXPECT_FALSE(engine->registerHandlers(type, scriptedDiscover, &script, packageNothing, nullptr)) << type;
}

}  // namespace

namespace {

// A file's inode, 0 when there is none.
ino_t inodeOf(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

}  // namespace

TEST_F(WebHandlersTest, OutputsAreNewFilesNeverWrittenIntoOneThatExists)
{
    // A packaged file may share its inode with the saved package.
    const std::string saved = dir.writeFile("saved", "saved");
    const std::string source = file("b.png", "copied");
    std::string why;
    for (const char* name : {"pkg/written", "pkg/copied", "pkg/linked"}) {
        ASSERT_EQ(link(saved.c_str(), dir.at(name).c_str()), 0);
        const std::string output = dir.at(name);
        const std::string suffix = std::string(name).substr(4);
        const bool done = suffix == "written" ? bxweb::writeFile(output.c_str(), "written", 0644, why)
                          : suffix == "copied" ? bxweb::copyFile(source.c_str(), output.c_str(), why)
                                               : bxweb::linkFile(source.c_str(), output.c_str(), why);
        ASSERT_TRUE(done) << name << ": " << why;
        EXPECT_EQ(readAll(saved), "saved") << name;
        EXPECT_NE(inodeOf(output), inodeOf(saved)) << name;
    }
    EXPECT_EQ(readAll(dir.at("pkg/written")), "written");
    EXPECT_EQ(readAll(dir.at("pkg/copied")), "copied");
    EXPECT_EQ(inodeOf(dir.at("pkg/linked")), inodeOf(source));
}

namespace {

// The names in folder, sorted.
std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* listing = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(listing)) {
            if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
                names.insert(entry->d_name);
        }
        closedir(listing);
    }
    return names;
}

}  // namespace

// A file made unnamed and linked in ends up as one made by its name: its
// bytes and permission bits, a new inode where a file was, the same failure
// where a directory is in the way or the folder is missing, and no
// temporary left behind.
TEST_F(WebHandlersTest, OutputsMadeUnnamedEndUpAsThoseMadeByName)
{
    const std::string source = file("b.png", "copied");
    ASSERT_EQ(chmod(source.c_str(), 0640), 0);
    const std::string saved = dir.writeFile("saved", "saved");
    struct Outcome {
        bool done;
        std::string why;
        std::string bytes;
        mode_t mode;
        bool newInode;
    };
    auto make = [&](bxweb::Creation creation, bool copy, const std::string& output) {
        std::string why;
        const bool done = copy ? bxweb::copyFile(source.c_str(), output.c_str(), why, creation)
                               : bxweb::writeFile(output.c_str(), {"writ", "ten"}, 0604, why, creation);
        struct stat status = {};
        stat(output.c_str(), &status);
        return Outcome{done, why, done ? readAll(output) : std::string(), status.st_mode & 07777,
                       status.st_ino != inodeOf(saved)};
    };
    for (const bool copy : {false, true}) {
        std::vector<Outcome> outcomes[2];
        for (const bxweb::Creation creation : {bxweb::Creation::NAMED, bxweb::Creation::UNNAMED}) {
            const std::string name = std::string(copy ? "copy" : "write") + std::to_string(int(creation));
            const std::string folder = dir.makeDir(name);
            dir.makeDir(name + "/directory");
            ASSERT_EQ(link(saved.c_str(), (folder + "/existing").c_str()), 0);
            for (const char* name : {"fresh", "existing", "directory", "missing/file"})
                outcomes[int(creation)].push_back(make(creation, copy, folder + "/" + name));
            EXPECT_EQ(namesIn(folder), (std::set<std::string>{"directory", "existing", "fresh"}));
            EXPECT_EQ(readAll(saved), "saved");
        }
        SCOPED_TRACE(copy ? "copied" : "written");
        const std::vector<Outcome>& named = outcomes[0];
        const std::vector<Outcome>& unnamed = outcomes[1];
        for (size_t i = 0; i < named.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(unnamed[i].done, named[i].done);
            EXPECT_EQ(unnamed[i].why, named[i].why);
            EXPECT_EQ(unnamed[i].bytes, named[i].bytes);
            EXPECT_EQ(unnamed[i].mode, named[i].mode);
            EXPECT_EQ(unnamed[i].newInode, named[i].newInode);
        }
        EXPECT_TRUE(named[0].done && named[1].done && !named[2].done && !named[3].done);
        EXPECT_EQ(named[1].bytes, copy ? "copied" : "written");
        EXPECT_EQ(named[1].mode, copy ? 0640u : 0604u);
        EXPECT_TRUE(named[1].newInode);
        EXPECT_EQ(named[2].why, "Is a directory");
    }
}

TEST_F(WebHandlersTest, ARecordedRunIsTakenOverWithoutParsingWhatDidNotChange)
{
    // Stamps of the last seconds prove nothing: the files are made older.
    for (const auto& [name, contents] : {std::make_pair("index.html", "<link rel=stylesheet href=a.css><img src=b.png>"),
                                         std::make_pair("a.css", "x{y:url(b.png)}"), std::make_pair("b.png", "b")}) {
        const struct timespec old[2] = {{time(nullptr) - 600, 0}, {time(nullptr) - 600, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, file(name, contents).c_str(), old, 0), 0);
    }
    std::string why;
    ASSERT_TRUE(context.usePackage(dir.at("record").c_str(), dir.at("pkg/stage").c_str(),
                                   dir.at("pkg/.scratch/stage").c_str(), why)) << why;  // none yet
    discoverAndPackage("index.html");
    ASSERT_TRUE(context.writeRecord(dir.at("record").c_str(), why)) << why;
    // As a save leaves it: the scratch stage becomes the saved one.
    ASSERT_EQ(rename(dir.at("pkg/.scratch/stage").c_str(), dir.at("pkg/stage").c_str()), 0);
    dir.makeDir("pkg/.scratch/stage");

    auto again = [&](BxWebContext& next) {
        engine.reset(newEngine());
        engine->quiteSetPkgDir(dir.at("pkg").c_str());
        ASSERT_TRUE(next.usePackage(dir.at("record").c_str(), dir.at("pkg/stage").c_str(),
                                    dir.at("pkg/.scratch/stage").c_str(), why)) << why;
        ASSERT_TRUE(bxRegisterWebHandlers(*engine, next));
        engine->addRoot(partFor(*engine, src("index.html")));
        engine->discover(errors, nullptr, nullptr, 0);
        package();
    };
    BxWebContext unchanged;
    again(unchanged);
    EXPECT_EQ(unchanged.getScanCount(), 0);
    EXPECT_EQ(unchanged.getSavedOutputPath(dir.at("src/a.css").c_str()), std::string("a.css"));
    for (const char* name : {"index.html", "a.css", "b.png"})
        EXPECT_EQ(inodeOf(dir.at("pkg/.scratch/stage/") + name), inodeOf(dir.at("pkg/stage/") + name)) << name;

    // A saved file edited since is written again; a changed document is parsed.
    DruUnlinkDirRecursive(dir.at("pkg/.scratch/stage").c_str(), nullptr);
    dir.makeDir("pkg/.scratch/stage");
    dir.writeFile("pkg/stage/a.css", "edited");
    file("index.html", "<link rel=stylesheet href=a.css>");
    BxWebContext changed;
    again(changed);
    EXPECT_EQ(changed.getScanCount(), 1);
    EXPECT_EQ(packaged("a.css"), "x{y:url(b.png)}");
    EXPECT_EQ(packaged("index.html"), "<link rel=stylesheet href=a.css>");
    EXPECT_EQ(errorTexts(errors), Texts{});
}
