// PackTest.cpp - packing with bxpack: broken references and --strict, what a
// second run reuses, dry runs, malformed documents, and the progress bar.
#include "BxpackHarness.h"
#include "Utf16.h"

namespace {

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A package directory's tree without the scratch copy.
std::map<std::string, std::string> withoutScratch(std::map<std::string, std::string> entries)
{
    for (auto it = entries.begin(); it != entries.end();)
        it = it->first.compare(0, 8, ".scratch") == 0 ? entries.erase(it) : std::next(it);
    return entries;
}

// A literal's bytes, NULs included.
template <size_t N>
std::string bytes(const char (&text)[N])
{
    return std::string(text, N - 1);
}

TEST_F(BxpackTest, BrokenLocalReferenceIsAWarningAndStaysAsWritten)
{
    write("site/index.html", "<img src=\"gone.png\"> <img src=\"here.png\">\n");
    write("site/here.png", "png");
    const RunResult result = run({"pack", "pkg", "site/index.html"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(contains(result.err, "WARNING: ")) << result.err;
    EXPECT_TRUE(contains(result.err, path("site/index.html"))) << result.err;
    EXPECT_TRUE(contains(result.err, "\"gone.png\"")) << result.err;
    EXPECT_EQ(read("pkg/stage/index.html"), "<img src=\"gone.png\"> <img src=\"here.png\">\n");
    EXPECT_TRUE(has("pkg/.happy"));
}

// Pages in Latin-1, Shift_JIS and UTF-16 name their files as a browser asks
// for them, and their moved references are written back in their encoding;
// a page declaring an encoding that can't be read is a warning naming both.
TEST_F(BxpackTest, PagesInOtherEncodingsArePackagedWithTheirFiles)
{
    write("site/index.html", "<a href=latin1.html>1</a> <a href=sjis.html>2</a> <a href=le.html>3</a> "
                             "<a href=be.html>4</a> <a href=klingon.html>5</a>");
    write("site/latin1.html", "<meta charset=iso-8859-1>\n<link rel=stylesheet href=\"\xE9.css\"><img src=\"img/\xE9.png\">");
    write("site/\xC3\xA9.css", "@charset \"latin1\";\na { background: url(img/\xE7" "a.png) }");
    write("site/sjis.html", "<meta http-equiv=content-type content='text/html; charset=Shift_JIS'><img src=img/\x95\x5C.png>");
    write("site/le.html", utf16("<img src=\"img/\xC3\xA9.png\">", false));
    write("site/be.html", utf16("<img src='img/\xC3\xA7" "a.png'>", true));
    write("site/klingon.html", "<meta charset=x-klingon><img src=img/a.png>");
    for (const char* image : {"\xC3\xA9.png", "\xC3\xA7" "a.png", "\xE8\xA1\xA8.png", "a.png"})
        write(std::string("site/img/") + image, image);

    const RunResult result = run({"pack", "--map", "site/img=pictures", "pkg", "site/index.html"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "WARNING: Document \"file:" + path("site/klingon.html")
                              + "\" declares the encoding \"x-klingon\", which can't be read; it is read as UTF-8\n");
    EXPECT_EQ(read("pkg/stage/latin1.html"),
              "<meta charset=iso-8859-1>\n<link rel=stylesheet href=\"\xE9.css\"><img src=\"pictures/%C3%A9.png\">");
    EXPECT_EQ(read("pkg/stage/\xC3\xA9.css"), "@charset \"latin1\";\na { background: url(pictures/%C3%A7a.png) }");
    EXPECT_EQ(read("pkg/stage/sjis.html"),
              "<meta http-equiv=content-type content='text/html; charset=Shift_JIS'><img src=pictures/%E8%A1%A8.png>");
    EXPECT_EQ(read("pkg/stage/le.html"), utf16("<img src=\"pictures/%C3%A9.png\">", false));
    EXPECT_EQ(read("pkg/stage/be.html"), utf16("<img src='pictures/%C3%A7a.png'>", true));
    EXPECT_EQ(read("pkg/stage/klingon.html"), "<meta charset=x-klingon><img src=pictures/a.png>");
    for (const char* image : {"\xC3\xA9.png", "\xC3\xA7" "a.png", "\xE8\xA1\xA8.png", "a.png"})
        EXPECT_EQ(read(std::string("pkg/stage/pictures/") + image), image);

    const RunResult verified = run({"verify", "pkg"});
    EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
    EXPECT_TRUE(contains(verified.out, ": 0 problems, 0 inherited\n")) << verified.out;
}

TEST_F(BxpackTest, ManyWarningsArePrintedUpToAScreenfulAndCounted)
{
    std::string page;
    for (int i = 0; i < 25; ++i)
        page += "<img src=\"gone" + std::to_string(i) + ".png\">\n";
    write("site/index.html", page);
    const RunResult result = run({"pack", "pkg", "site/index.html"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(contains(result.err, "gone19.png")) << result.err;
    EXPECT_FALSE(contains(result.err, "gone20.png")) << result.err;
    EXPECT_TRUE(contains(result.err, "and 5 more warnings")) << result.err;
    EXPECT_TRUE(contains(run({"inspect", "--json", "pkg"}).out, "gone24.png"));
}

// Each diagnostic takes its own lines, the further ones indented, with no
// empty line between two.
TEST_F(BxpackTest, DiagnosticsFollowOneAnotherWithTheirFurtherLinesIndented)
{
    write("site/index.html", "<img src=\"gone1.png\"><img src=\"gone2.png\">\n");
    ASSERT_EQ(run({"pack", "pkg", "site/index.html"}).status, 0);
    ASSERT_EQ(run({"pack", "--dry-run", "pkg"}).status, 0);
    write("pkg/.scratch/.prefs", "damaged");  // the unsaved work does not read
    const RunResult result = run({"pack", "pkg"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(contains(result.err, "\n\n")) << result.err;
    EXPECT_TRUE(contains(result.err, "\nWARNING: Can't read preferences from \"" + path("pkg/.scratch/.prefs")
                                         + "\":\n  it cannot be opened, or was not written by bxpack\n"))
        << result.err;
    const size_t first = result.err.find("WARNING: Document");
    ASSERT_NE(first, std::string::npos) << result.err;
    const size_t second = result.err.find('\n', first) + 1;
    EXPECT_EQ(result.err.compare(second, 18, "WARNING: Document "), 0) << result.err;
    EXPECT_TRUE(contains(result.err.substr(first, second - first), "gone1.png"));
    EXPECT_TRUE(contains(result.err.substr(second, result.err.find('\n', second) - second), "gone2.png"));
}

// The engine knows no type for a file without an extension; the copying
// handler takes it, so that is a warning, not a failure.
TEST_F(BxpackTest, FileOfNoKnownTypeIsCopiedWithAWarning)
{
    write("site/index.html", "<a href=\"LICENSE\">licence</a>\n");
    write("site/LICENSE", "MIT");
    const RunResult result = run({"pack", "pkg", "site/index.html"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(contains(result.err, "WARNING: Can't type \"file:" + path("site/LICENSE"))) << result.err;
    EXPECT_FALSE(contains(result.err, "FATAL")) << result.err;
    EXPECT_EQ(result.err.find("Can't type"), result.err.rfind("Can't type")) << result.err;  // once
    EXPECT_EQ(read("pkg/stage/LICENSE"), "MIT");
    EXPECT_TRUE(has("pkg/.happy"));
}

// Browsers render these names as HTML or XHTML: their references are
// followed and rewritten like those of any page.
TEST_F(BxpackTest, PagesOfEveryHtmlNameAreTypedAsPages)
{
    write("site/index.html", "<a href=\"ssi/a.shtml\">a</a><a href=\"ssi/b.shtm\">b</a><a href=\"ssi/c.xht\">c</a>\n");
    write("site/ssi/a.shtml", "<img src=\"img/a.png\">\n");
    write("site/ssi/b.shtm", "<img src=\"img/b.png\">\n");
    write("site/ssi/c.xht", "<html xmlns=\"http://www.w3.org/1999/xhtml\"><img src=\"img/c.png\"/></html>\n");
    for (const char* image : {"site/ssi/img/a.png", "site/ssi/img/b.png", "site/ssi/img/c.png"})
        write(image, "png");
    const RunResult result = run({"pack", "pkg", "site/index.html"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read("pkg/stage/a.shtml"), "<img src=\"a.png\">\n");
    EXPECT_EQ(read("pkg/stage/b.shtm"), "<img src=\"b.png\">\n");
    EXPECT_EQ(read("pkg/stage/c.xht"), "<html xmlns=\"http://www.w3.org/1999/xhtml\"><img src=\"c.png\"/></html>\n");
}

TEST_F(BxpackTest, StrictMakesABrokenReferenceAnErrorAndTheSaveUnaccepted)
{
    write("site/index.html", "<img src=\"gone.png\">\n");
    const RunResult result = run({"pack", "--strict", "pkg", "site/index.html"});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(contains(result.err, "FATAL: ")) << result.err;
    EXPECT_TRUE(contains(result.err, "\"gone.png\"")) << result.err;
    EXPECT_TRUE(contains(result.err, "saved as not accepted")) << result.err;
    // Packaged with the reference left as written, and saved as not accepted.
    EXPECT_FALSE(has("pkg/.happy"));
    EXPECT_EQ(read("pkg/stage/index.html"), "<img src=\"gone.png\">\n");
    // The options and roots were saved all the same: the next run is strict too.
    EXPECT_EQ(run({"pack", "pkg"}).status, 1);
    // Until the command line says otherwise.
    // Of a pair of switches the last one given wins.
    EXPECT_EQ(run({"pack", "--no-strict", "--strict", "pkg"}).status, 1);
    const RunResult relaxed = run({"pack", "--strict", "--no-strict", "pkg"});
    EXPECT_EQ(relaxed.status, 0) << relaxed.err;
    EXPECT_TRUE(has("pkg/.happy"));
}

TEST_F(BxpackTest, SecondRunReusesSavedOptionsRootsAndMappings)
{
    write("site/index.html", "<img src=\"img/a.png\"> <a href=\"more.html\">more</a>\n");
    write("site/more.html", "<p>more</p>\n");
    write("site/img/a.png", "png");
    ASSERT_EQ(run({"pack", "--no-links", "--map", "site/img=pictures", "pkg", "site/index.html"}).status, 0);
    const std::string first = "<img src=\"pictures/a.png\"> <a href=\"more.html\">more</a>\n";
    EXPECT_EQ(read("pkg/stage/index.html"), first);
    EXPECT_FALSE(has("pkg/stage/more.html"));

    // Everything comes from the package: roots, mapping, --no-links.
    write("site/img/a.png", "png, changed");
    const RunResult again = run({"pack", "pkg"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(read("pkg/stage/index.html"), first);
    EXPECT_EQ(read("pkg/stage/pictures/a.png"), "png, changed");
    EXPECT_FALSE(has("pkg/stage/more.html"));
    EXPECT_EQ(again.out, "Packaged 2 files into pkg/stage\nRoot page: pkg/stage/index.html\n");

    // --links overrides the saved option, and is saved in its turn.
    ASSERT_EQ(run({"pack", "--links", "pkg"}).status, 0);
    EXPECT_EQ(read("pkg/stage/more.html"), "<p>more</p>\n");
    ASSERT_EQ(run({"pack", "pkg"}).status, 0);
    EXPECT_TRUE(has("pkg/stage/more.html"));

    // Roots on the command line replace the saved ones.
    ASSERT_EQ(run({"pack", "pkg", "site/more.html"}).status, 0);
    EXPECT_FALSE(has("pkg/stage/index.html"));
    EXPECT_EQ(read("pkg/stage/more.html"), "<p>more</p>\n");
}

TEST_F(BxpackTest, MappingsPlaceFilesAndDirectories)
{
    write("site/index.html", "<link rel=stylesheet href=\"css/a.css\"><img src=\"img/deep/b.png\">\n");
    write("site/css/a.css", "body { background: url(../img/deep/b.png) }\n");
    write("site/img/deep/b.png", "png");
    const RunResult result = run({"pack", "--full-path", "--map", "site/index.html=home.html", "--map",
                                  "site/css/=styles", "--map", "file://" + path("site/img") + "=.", "--map",
                                  "site/typo=x", "pkg", "site/index.html"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("\"site/typo=x\" does not exist"), std::string::npos) << result.err;
    EXPECT_EQ(read("pkg/stage/home.html"), "<link rel=stylesheet href=\"styles/a.css\"><img src=\"deep/b.png\">\n");
    EXPECT_EQ(read("pkg/stage/styles/a.css"), "body { background: url(../deep/b.png) }\n");
    EXPECT_EQ(result.out, "Packaged 3 files into pkg/stage\nRoot page: pkg/stage/home.html\n");
}

TEST_F(BxpackTest, PoliciesAndTrustedPrefixesAreSavedWithThePackage)
{
    write("site/index.html", "<img src=\"a/x.png\"><img src=\"b/x.png\"><img src=\"lib/y.png\">\n");
    write("site/a/x.png", "a");
    write("site/b/x.png", "b");
    write("site/lib/y.png", "y");
    const RunResult clash = run({"pack", "--no-auto-dup", "pkg", "site/index.html"});
    EXPECT_EQ(clash.status, 1);
    EXPECT_TRUE(contains(clash.err, "x.png")) << clash.err;
    EXPECT_FALSE(has("pkg/.happy"));

    const RunResult full = run({"pack", "--full-path", "--trust", "site/lib/", "pkg"});
    ASSERT_EQ(full.status, 0) << full.err;
    const std::string site = path("site").substr(1);
    const std::string trusted = "file:" + path("site/lib/y.png");
    EXPECT_EQ(read("pkg/stage/" + site + "/index.html"),
              "<img src=\"a/x.png\"><img src=\"b/x.png\"><img src=\"" + trusted + "\">\n");
    EXPECT_EQ(read("pkg/stage/" + site + "/b/x.png"), "b");
    EXPECT_FALSE(has("pkg/stage/" + site + "/lib/y.png"));  // trusted: left where it is

    ASSERT_EQ(run({"pack", "--flat", "--auto-dup", "pkg"}).status, 0);
    EXPECT_EQ(read("pkg/stage/index.html"), "<img src=\"x.png\"><img src=\"x__2.png\"><img src=\"" + trusted + "\">\n");
}

TEST_F(BxpackTest, DryRunLeavesTheSavedPackageAloneAndItsWorkForTheNextRun)
{
    write("site/index.html", "<img src=\"a.png\">\n");
    write("site/a.png", "one");
    ASSERT_EQ(run({"pack", "pkg", "site/index.html"}).status, 0);
    const auto saved = tree(path("pkg"));

    write("site/a.png", "two");
    write("site/other.html", "<img src=\"a.png\"><img src=\"b.png\">\n");
    write("site/b.png", "b");
    const RunResult dry = run({"pack", "--dry-run", "pkg", "site/other.html"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(dry.out, "Dry run: packaged 3 files into pkg/.scratch/stage\nRoot page: pkg/.scratch/stage/other.html\n");
    EXPECT_EQ(read("pkg/.scratch/stage/a.png"), "two");
    EXPECT_EQ(withoutScratch(tree(path("pkg"))), withoutScratch(saved));

    // The next run continues the unsaved work: its root is other.html.
    const RunResult next = run({"pack", "pkg"});
    ASSERT_EQ(next.status, 0) << next.err;
    EXPECT_TRUE(contains(next.err, "continuing the unsaved work")) << next.err;
    EXPECT_EQ(next.out, "Packaged 3 files into pkg/stage\nRoot page: pkg/stage/other.html\n");

    // --discard-scratch drops a dry run's work.
    ASSERT_EQ(run({"pack", "--dry-run", "pkg", "site/index.html"}).status, 0);
    const RunResult discarded = run({"pack", "--discard-scratch", "pkg"});
    ASSERT_EQ(discarded.status, 0) << discarded.err;
    EXPECT_EQ(discarded.out, "Packaged 3 files into pkg/stage\nRoot page: pkg/stage/other.html\n");
}

struct MalformedCase {
    const char* name;
    std::string document;
    std::string packaged;  // "" for a copy of document
};

void PrintTo(const MalformedCase& c, std::ostream* out)
{
    *out << c.name;
}

class MalformedDocumentTest : public BxpackTest, public ::testing::WithParamInterface<MalformedCase> {};

// Whatever the bytes, the references the handlers recognise are rewritten,
// everything else is copied, and nothing fails.
TEST_P(MalformedDocumentTest, IsPackagedWithoutFailing)
{
    write("site/img/ok.png", "png");
    write("site/page.html", GetParam().document);
    const RunResult result = run({"pack", "pkg", "site/page.html"});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string& expected = GetParam().packaged.empty() ? GetParam().document : GetParam().packaged;
    EXPECT_EQ(read("pkg/stage/page.html"), expected);
    EXPECT_EQ(read("pkg/stage/ok.png"), "png");
    // The report stays valid JSON whatever the document held.
    const RunResult inspect = run({"inspect", "--json", "pkg"});
    ASSERT_EQ(inspect.status, 0);
    EXPECT_NO_THROW(Json::parse(inspect.out)) << inspect.out;
}

const std::string kLong(2 * 1024 * 1024, 'x');

const MalformedCase kMalformed[] = {
    {"TruncatedTag", "<p><img src=\"img/ok.png\"><img src=\"img/ok.p", "<p><img src=\"ok.png\"><img src=\"img/ok.p"},
    {"TruncatedComment", "<img src='img/ok.png'><!-- <img src=\"img/ok.png\">", "<img src='ok.png'><!-- <img src=\"img/ok.png\">"},
    {"InvalidUtf8", "<p>\xff\xfe caf\xe9 <img src=\"img/ok.png\"> <img src=\"img/b\xe9.png\">",
     "<p>\xff\xfe caf\xe9 <img src=\"ok.png\"> <img src=\"img/b\xe9.png\">"},
    {"NulBytes", bytes("<p>a\0b <img src=\"img/ok.png\"> <img src=\"n\0l.png\">"),
     bytes("<p>a\0b <img src=\"ok.png\"> <img src=\"n\0l.png\">")},
    {"LongSingleLine", "<p>" + kLong + "<img src=\"img/ok.png\">" + kLong,
     "<p>" + kLong + "<img src=\"ok.png\">" + kLong},
};

INSTANTIATE_TEST_SUITE_P(Cases, MalformedDocumentTest, ::testing::ValuesIn(kMalformed),
                         [](const ::testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

// A document as pieces, each repeated, written and compared a piece at a
// time: a huge one is never held in memory whole.
struct Piece {
    std::string text;
    size_t times;
};

void writePieces(const std::string& path, const std::vector<Piece>& pieces)
{
    std::ofstream file(path, std::ios::binary);
    for (const Piece& piece : pieces) {
        for (size_t i = 0; i < piece.times; ++i)
            file.write(piece.text.data(), piece.text.size());
    }
    if (!file.flush())
        throw std::runtime_error("cannot write " + path);
}

// "" when the file at path holds exactly the pieces, else where it differs.
std::string differenceFromPieces(const std::string& path, const std::vector<Piece>& pieces)
{
    std::ifstream file(path, std::ios::binary);
    std::string buffer;
    size_t offset = 0;
    for (const Piece& piece : pieces) {
        buffer.resize(piece.text.size());
        for (size_t i = 0; i < piece.times; ++i, offset += buffer.size()) {
            if (!file.read(buffer.data(), buffer.size()) || buffer != piece.text)
                return "differs from the expected bytes within the " + std::to_string(buffer.size())
                       + " bytes at offset " + std::to_string(offset);
        }
    }
    if (file.peek() != std::char_traits<char>::eof())
        return "goes on past the expected " + std::to_string(offset) + " bytes";
    return std::string();
}

// The line is the 100 MB of the issue (about 8 s and 350 MB in a
// RelWithDebInfo build); in the sanitizer build, where bxpack runs several
// times slower with several times the memory, 16 MiB, so that the suite
// stays quick on 2-core CI machines.
const size_t kHugeLineMiB = kSanitized ? 16 : 100;

TEST_F(BxpackTest, HugeSingleLineIsPackagedWithOnlyItsReferenceRewritten)
{
    std::string chunk;
    while (chunk.size() < 64 * 1024)
        chunk += "lorem ipsum dolor sit amet, " + std::to_string(chunk.size()) + "; ";
    chunk.resize(64 * 1024);
    const size_t chunks = kHugeLineMiB * 1024 * 1024 / chunk.size();
    write("site/img/ok.png", "png");
    writePieces(path("site/page.html"), {{"<p>", 1}, {chunk, chunks}, {"<img src=\"img/ok.png\"> end</p>", 1}});

    const RunResult result = run({"pack", "pkg", "site/page.html"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(differenceFromPieces(path("pkg/stage/page.html"),
                                   {{"<p>", 1}, {chunk, chunks}, {"<img src=\"ok.png\"> end</p>", 1}}),
              "");
    EXPECT_EQ(read("pkg/stage/ok.png"), "png");
}

TEST_F(BxpackTest, MalformedStylesheetAndSvgAreHandled)
{
    write("site/page.html", "<link rel=stylesheet href=\"a.css\"><object data=\"b.svg\"></object>");
    write("site/a.css", "@import url(img/c.png");
    write("site/b.svg", "<svg><image href=\"img/c.png\"/><image href=\"");
    write("site/img/c.png", "png");
    const RunResult result = run({"pack", "pkg", "site/page.html"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read("pkg/stage/b.svg"), "<svg><image href=\"c.png\"/><image href=\"");
    EXPECT_TRUE(has("pkg/stage/a.css"));
}

// site/docs is a link to elsewhere/docs and site/solo.html one to a file
// there. A browser opening a page through a link resolves its references,
// and its base element, from the link's folder: site/img/x.png, never the
// decoy beside the real one.
class LinkedSiteTest : public BxpackTest, public ::testing::WithParamInterface<const char*> {
protected:
    LinkedSiteTest()
    {
        write("site/index.html", "<a href=\"docs/page.html\">docs</a> <a href=\"solo.html\">solo</a>"
                                 " <a href=\"docs/based.html\">based</a>\n");
        write("site/img/x.png", "site png");
        write("elsewhere/img/x.png", "decoy png");
        write("elsewhere/docs/page.html", "<img src=\"../img/x.png\"> <a href=\"../index.html\">home</a>\n");
        write("elsewhere/docs/solo.html", "<img src=\"img/x.png\">\n");
        write("elsewhere/docs/based.html", "<base href=\"../\"><img src=\"img/x.png\">\n");
        dir.makeSymlink("../elsewhere/docs", "site/docs");
        dir.makeSymlink("../elsewhere/docs/solo.html", "site/solo.html");
    }

    std::vector<std::string> stagedImages() const
    {
        std::vector<std::string> images;
        for (const auto& entry : tree(path("pkg/stage"))) {
            if (entry.first.size() > 4 && entry.first.compare(entry.first.size() - 4, 4, ".png") == 0)
                images.push_back(entry.second);
        }
        return images;
    }
};

TEST_P(LinkedSiteTest, PagesReachedThroughLinksKeepTheirImages)
{
    const RunResult result = run({"pack", "pkg", GetParam()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(stagedImages(), std::vector<std::string>{"site png"});
    const std::map<std::string, std::string> packaged = tree(path("pkg/stage"));

    const RunResult verified = run({"verify", "pkg"});
    EXPECT_EQ(verified.status, 0) << verified.out << verified.err;

    // The saved roots resolve from where they were reached again.
    const RunResult again = run({"pack", "pkg"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(tree(path("pkg/stage")), packaged);
}

INSTANTIATE_TEST_SUITE_P(Roots, LinkedSiteTest,
                         ::testing::Values("site/index.html", "site/docs/page.html", "site/solo.html"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.index == 0   ? "ReferringPage"
                                                : info.index == 1 ? "InLinkedFolder"
                                                                  : "LinkedFile");
                         });

TEST_F(LinkedSiteTest, PageReachedFromASecondFolderIsWarnedOfOnce)
{
    write("site/both.html", "<a href=\"docs/page.html\">a</a> <a href=\"../elsewhere/docs/page.html\">b</a>\n");
    const RunResult result = run({"pack", "pkg", "site/both.html"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string warning = "WARNING: Document \"file:" + path("site/docs/page.html")
                                + "\" is also reached as \"file:" + path("elsewhere/docs/page.html") + "\"";
    EXPECT_TRUE(contains(result.err, warning)) << result.err;
    EXPECT_EQ(result.err.find("is also reached"), result.err.rfind("is also reached")) << result.err;
    EXPECT_EQ(stagedImages(), std::vector<std::string>{"site png"});
}

TEST_F(BxpackTest, ProgressBarOnlyOnATerminal)
{
    write("site/index.html", "<img src=\"a.png\">\n");
    write("site/a.png", "png");
    const RunResult piped = run({"pack", "pkg", "site/index.html"});
    ASSERT_EQ(piped.status, 0);
    EXPECT_FALSE(contains(piped.err, "\r"));

    const RunResult shown = runBxpackOnTerminal({"pack", "shown", "site/index.html"}, dir.path());
    ASSERT_EQ(shown.status, 0) << shown.out;
    EXPECT_TRUE(contains(shown.out, "\rdiscovering [")) << shown.out;
    EXPECT_TRUE(contains(shown.out, "\rpackaging [")) << shown.out;
    EXPECT_TRUE(contains(shown.out, "index.html")) << shown.out;
    // Cleared before the summary, which ends the output.
    const size_t summary = shown.out.find("Packaged 2 files");
    ASSERT_NE(summary, std::string::npos) << shown.out;
    EXPECT_EQ(shown.out.rfind('\r', summary - 1), summary - 1);
    EXPECT_EQ(shown.out.compare(summary - 2, 2, " \r"), 0);

    const RunResult quiet = runBxpackOnTerminal({"pack", "--quiet", "pkg", "site/index.html"}, dir.path());
    ASSERT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
}

}  // namespace
