// VerifyTest.cpp - "bxpack verify": a package as packed passes; a stage
// damaged by hand fails, naming the document, the line and the reference;
// references broken in the original are inherited; JSON for scripts; usage
// errors and directories that are no package.
#include "BxpackHarness.h"

#include <functional>

namespace {

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A site whose documents of every kind reference local files, and also a
// remote page, inline data, a fragment and a mail address (none of which is
// checked): 4 documents, 8 local references.
class VerifyTest : public BxpackTest {
public:
    using BxpackTest::path;
    using BxpackTest::write;

    void SetUp() override
    {
        write("site/index.html",
              "<link rel=\"stylesheet\" href=\"css/site.css\">\n"
              "<img src=\"img/a.png\"> <img src=\"img/d.svg\">\n"
              "<a href=\"docs/guide.html#top\">guide</a> <a href=\"https://example.com/\">remote</a>\n"
              "<img src=\"data:image/gif;base64,R0lGOD\"> <a href=\"#x\">x</a> <a href=\"mailto:w@example.com\">w</a>\n");
        write("site/docs/guide.html", "<p>guide</p>\n<img src=\"../img/b.png\"> <a href=\"../index.html\">home</a>\n");
        write("site/css/site.css", "body { background: url(../img/c.png) }\n");
        write("site/img/d.svg",
              "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
              "<image xlink:href=\"e.png\"/></svg>\n");
        for (const char* image : {"a", "b", "c", "e"})
            write(std::string("site/img/") + image + ".png", image);
    }

    // Packs the site with the stage laid out as the site is.
    void pack() const { ASSERT_EQ(run({"pack", "--map", "site=.", "pkg", "site/index.html"}).status, 0); }

    // Replaces the first from in the packaged file name by to.
    void edit(const std::string& name, const std::string& from, const std::string& to) const
    {
        const std::string file = "pkg/stage/" + name;
        std::string text = read(file);
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from << " is not in " << name;
        write(file, text.replace(at, from.size(), to));
    }
};

TEST_F(VerifyTest, PackageAsPackedPassesAndIsLeftAsItWas)
{
    pack();
    const auto before = tree(path("pkg"));
    const RunResult result = run({"verify", "pkg"});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "verified 4 documents, 8 references: 0 problems, 0 inherited\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(tree(path("pkg")), before);
}

TEST_F(BxpackTest, PackagedExampleSitePasses)
{
    copyTree(std::string(BX_SOURCE_DIR) + "/examples/site", path("site"));
    ASSERT_EQ(run({"pack", "pkg", "site/index.html"}).status, 0);
    const RunResult result = run({"verify", "pkg"});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_TRUE(contains(result.out, "verified 13 documents, ")) << result.out;
    EXPECT_TRUE(contains(result.out, ": 0 problems, 0 inherited\n")) << result.out;
    EXPECT_EQ(result.err, "");
}

// A stage damaged by hand, and the problem verify reports; "@" stands for
// the test's directory.
struct DamageCase {
    const char* name;
    std::function<void(const VerifyTest&)> damage;
    const char* problem;
};

void PrintTo(const DamageCase& c, std::ostream* out)
{
    *out << c.name;
}

std::string expand(const std::string& text, const std::string& dir)
{
    std::string out;
    for (const char c : text)
        out += c == '@' ? dir : std::string(1, c);
    return out;
}

class DamagedStageTest : public VerifyTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedStageTest, FailsNamingTheDocumentLineAndReference)
{
    pack();
    GetParam().damage(*this);
    const RunResult result = run({"verify", "pkg"});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.out, expand(GetParam().problem, dir.path()) + "\n"
                              + "verified 4 documents, 8 references: 1 problem, 0 inherited\n");
}

const DamageCase kDamages[] = {
    {"PackagedFileRemoved", [](const VerifyTest& t) { unlink(t.path("pkg/stage/img/b.png").c_str()); },
     "stage/docs/guide.html:2: \"../img/b.png\" names no file in the package"},
    {"AbsoluteFileUrlOutside",
     [](const VerifyTest& t) { t.edit("docs/guide.html", "../img/b.png", "file://" + t.path("site/img/b.png")); },
     "stage/docs/guide.html:2: \"file://@/site/img/b.png\" resolves outside the package: @/site/img/b.png"},
    {"RelativePathOutside",
     [](const VerifyTest& t) { t.edit("css/site.css", "../img/c.png", "../../../site/img/c.png"); },
     "stage/css/site.css:1: \"../../../site/img/c.png\" resolves outside the package: @/site/img/c.png"},
    // Beside the stage, in a name that starts like the stage's own.
    {"FileBesideTheStage",
     [](const VerifyTest& t) {
         t.write("pkg/stage.png", "png");
         t.edit("index.html", "img/a.png", "../stage.png");
     },
     "stage/index.html:2: \"../stage.png\" resolves outside the package: @/pkg/stage.png"},
    {"SymbolicLinkOutOfTheStage",
     [](const VerifyTest& t) {
         const std::string link = t.path("pkg/stage/img/e.png");
         unlink(link.c_str());
         ASSERT_EQ(symlink(t.path("site/img/e.png").c_str(), link.c_str()), 0);
     },
     "stage/img/d.svg:1: \"e.png\" resolves outside the package: @/site/img/e.png"},
};

INSTANTIATE_TEST_SUITE_P(Cases, DamagedStageTest, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

TEST_F(VerifyTest, JsonHoldsTheCountsAndEveryProblem)
{
    pack();
    unlink(path("pkg/stage/img/a.png").c_str());
    edit("css/site.css", "../img/c.png", "file://" + path("site/img/c.png"));
    const RunResult result = run({"verify", "--json", "pkg"});
    EXPECT_EQ(result.status, 1) << result.err;
    const Json report = Json::parse(result.out);
    EXPECT_FALSE(report["passed"].boolean);
    EXPECT_EQ(report["savedReport"].string, "read");
    EXPECT_EQ(report["documentsChecked"].number, 4);
    EXPECT_EQ(report["referencesChecked"].number, 8);
    EXPECT_EQ(report["inherited"].size(), 0u);
    const Json& problems = report["problems"];
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0]["kind"].string, "outside");
    EXPECT_EQ(problems[0]["document"].string, "css/site.css");
    EXPECT_EQ(problems[0]["line"].number, 1);
    EXPECT_EQ(problems[0]["reference"].string, "file://" + path("site/img/c.png"));
    EXPECT_EQ(problems[0]["target"].string, path("site/img/c.png"));
    EXPECT_EQ(problems[1]["kind"].string, "missing");
    EXPECT_EQ(problems[1]["document"].string, "index.html");
    EXPECT_EQ(problems[1]["line"].number, 2);
    EXPECT_EQ(problems[1]["reference"].string, "img/a.png");
    EXPECT_EQ(problems[1]["target"].string, path("pkg/stage/img/a.png"));
}

// The original guide misses a picture. Packed flat, the guide lands at the
// top of the stage: the report's parts say so.
TEST_F(VerifyTest, ReferenceBrokenInTheOriginalIsInheritedInItsDocumentOnly)
{
    write("site/docs/guide.html", "<p>guide</p>\n<img src=\"gone.png\">\n");
    ASSERT_EQ(run({"pack", "pkg", "site/index.html"}).status, 0);
    const std::string inherited =
        "stage/guide.html:2: \"gone.png\" names no file in the package (inherited: broken in the original already)\n";
    RunResult result = run({"verify", "pkg"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, inherited + "verified 4 documents, 7 references: 0 problems, 1 inherited\n");

    Json report = Json::parse(run({"verify", "--json", "pkg"}).out);
    EXPECT_TRUE(report["passed"].boolean);
    EXPECT_EQ(report["problems"].size(), 0u);
    ASSERT_EQ(report["inherited"].size(), 1u);
    EXPECT_EQ(report["inherited"][0]["kind"].string, "missing");
    EXPECT_EQ(report["inherited"][0]["document"].string, "guide.html");
    EXPECT_EQ(report["inherited"][0]["reference"].string, "gone.png");

    // The same reference written into another document is a problem of its own.
    edit("index.html", "<img src=\"a.png\">", "<img src=\"gone.png\">");
    result = run({"verify", "pkg"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "stage/index.html:2: \"gone.png\" names no file in the package\n" + inherited
                              + "verified 4 documents, 7 references: 1 problem, 1 inherited\n");
}

// Under a base a link's bare fragment names what the base names; the copy's
// base is its own folder.
TEST_F(BxpackTest, BareFragmentsResolveAgainstTheBase)
{
    write("site/index.html", "<base href=\"docs/\">\n<a href=\"../index.html#s\">s</a> <a href=\"guide.html\">g</a>\n");
    write("site/docs/guide.html", "<p id=s>guide</p>\n");
    ASSERT_EQ(run({"pack", "--map", "site=.", "pkg", "site/index.html"}).status, 0);
    const std::string packed = read("pkg/stage/index.html");
    EXPECT_EQ(packed, "<base href=\"./\">\n<a href=\"index.html#s\">s</a> <a href=\"docs/guide.html\">g</a>\n");
    RunResult result = run({"verify", "pkg"});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "verified 2 documents, 2 references: 0 problems, 0 inherited\n");

    const struct {
        const char* base;
        const char* link;
        const char* problem;  // "": none
    } cases[] = {
        {"./", "#s", "stage/index.html:2: \"#s\" names no file in the package\n"},
        {"docs/", "#s", "stage/index.html:2: \"#s\" names no file in the package\n"},
        {"gone.html", "#s", "stage/index.html:2: \"#s\" names no file in the package\n"},
        {"docs/guide.html", "#s", ""},
        {"https://example.com/", "#s", ""},
    };
    for (const auto& c : cases) {
        write("pkg/stage/index.html", "<base href=\"" + std::string(c.base) + "\">\n<a href=\"" + c.link
                                          + "\">s</a>\n");
        result = run({"verify", "pkg"});
        EXPECT_EQ(result.status, *c.problem ? 1 : 0) << c.base;
        EXPECT_TRUE(contains(result.out, std::string(c.problem) + "verified 2 documents, ")) << c.base << result.out;
    }
}

// The report writes each byte that is not UTF-8 as U+FFFD.
TEST_F(VerifyTest, ReferenceInheritedWhateverItsBytes)
{
    write("site/index.html", "<img src=\"caf\xE9" ".png\">\n");
    ASSERT_EQ(run({"pack", "pkg", "site/index.html"}).status, 0);
    const RunResult result = run({"verify", "pkg"});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_TRUE(contains(result.out, "0 problems, 1 inherited\n")) << result.out;
}

TEST_F(VerifyTest, WithoutTheReportNothingIsInheritedAndVerifySaysSo)
{
    write("site/index.html", "<img src=\"gone.png\">\n");
    ASSERT_EQ(run({"pack", "pkg", "site/index.html"}).status, 0);
    for (const char* name : {"bxpack-report.json", "bxpack-report.txt"})
        unlink(path(std::string("pkg/.src/") + name).c_str());
    const RunResult result = run({"verify", "pkg"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "stage/index.html:1: \"gone.png\" names no file in the package\n"
                          "verified 1 document, 1 reference: 1 problem, 0 inherited\n");
    EXPECT_TRUE(contains(result.err, "is missing: no reference counts as inherited")) << result.err;

    write("pkg/.src/bxpack-report.json", "{\"parts\": [");
    const Json report = Json::parse(run({"verify", "--json", "pkg"}).out);
    EXPECT_EQ(report["savedReport"].string, "unreadable");
    EXPECT_EQ(report["problems"].size(), 1u);
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* message;  // part of what is printed to standard error
};

void PrintTo(const UsageCase& c, std::ostream* out)
{
    *out << c.name;
}

class VerifyRefusalTest : public BxpackTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(VerifyRefusalTest, ExitsWithItsStatusPrintingOnlyWhy)
{
    mkdir(path("empty").c_str(), 0755);
    write("file", "x");
    write("other/notes.txt", "x");
    const auto before = tree(dir.path());
    const RunResult result = run(GetParam().args);
    EXPECT_EQ(result.status, GetParam().status) << result.err;
    EXPECT_TRUE(contains(result.err, GetParam().message)) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(tree(dir.path()), before);
}

const UsageCase kRefusals[] = {
    {"WithoutPkgDir", {"verify"}, 2, "PKGDIR is required"},
    {"UnknownOption", {"verify", "--xml", "other"}, 2, "--xml"},
    {"TwoPkgDirs", {"verify", "other", "file"}, 2, "file"},
    {"MissingPkgDir", {"verify", "pkg"}, 1, "\"pkg\" does not exist"},
    {"EmptyDirectory", {"verify", "empty"}, 1, "\"empty\" is an empty directory, not a package directory"},
    {"File", {"verify", "file"}, 1, "\"file\" is not a directory"},
    {"DirectoryOfOtherThings", {"verify", "--json", "other"}, 1, "\"other\" is neither empty nor a package directory"},
};

INSTANTIATE_TEST_SUITE_P(Cases, VerifyRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

TEST_F(BxpackTest, VerifyHelpSaysWhatIsCheckedAndTheTopHelpNamesIt)
{
    const RunResult help = run({"verify", "--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* word : {"PKGDIR", "--json", "outside", "inherited", "data: URLs", "manifest", "Exit status"})
        EXPECT_TRUE(contains(help.out, word)) << word;
    EXPECT_TRUE(contains(run({"--help"}).out, "verify")) << "the top help";
}

}  // namespace
