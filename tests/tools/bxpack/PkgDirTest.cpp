// PkgDirTest.cpp - what bxpack does with the package directory it is given:
// it makes a new one, refuses anything that is not one without touching it,
// and leaves the layout of a saved package behind.
#include "BxpackHarness.h"

namespace {

const char kPage[] = "<link rel=stylesheet href=\"css/a.css\"><img src=\"img/b.png\">\n";

class PkgDirTest : public BxpackTest {
protected:
    void SetUp() override
    {
        write("site/index.html", kPage);
        write("site/css/a.css", "body { background: url(../img/b.png) }\n");
        write("site/img/b.png", "png");
    }
};

TEST_F(PkgDirTest, SavedPackageHasItsLayoutAndNoBackup)
{
    const RunResult result = run({"pack", "pkg", "site/index.html"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "Packaged 3 files into pkg/stage\nRoot page: pkg/stage/index.html\n");

    EXPECT_EQ(read("pkg/stage/index.html"), "<link rel=stylesheet href=\"a.css\"><img src=\"b.png\">\n");
    EXPECT_EQ(read("pkg/stage/a.css"), "body { background: url(b.png) }\n");
    EXPECT_EQ(read("pkg/stage/b.png"), "png");
    for (const char* entry : {"pkg/.zarnupackage", "pkg/.happy", "pkg/.prefs", "pkg/.src/bxpack-report.json",
                              "pkg/.src/bxpack-report.txt", "pkg/.scratch/.zarnupackage", "pkg/.scratch/.src"})
        EXPECT_TRUE(has(entry)) << entry;
    EXPECT_EQ(read("pkg/.happy"), "");
    EXPECT_FALSE(has("pkg/.backup"));
    EXPECT_EQ(tree(path("pkg/.scratch"))["stage"], "-> ../stage");
    // After a save the scratch copy holds no unsaved work.
    EXPECT_FALSE(has("pkg/.scratch/.prefs"));
}

TEST_F(PkgDirTest, EmptyDirectoryBecomesAPackage)
{
    mkdir(path("pkg").c_str(), 0755);
    const RunResult result = run({"pack", "pkg", "site/index.html"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read("pkg/stage/b.png"), "png");
}

struct RefusalCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // what pkg holds; "<dir>" makes a directory
    const char* because;
};

void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

class PkgDirRefusalTest : public PkgDirTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(PkgDirRefusalTest, RefusesAndChangesNothing)
{
    for (const auto& [name, contents] : GetParam().files) {
        if (contents == "<dir>")
            mkdir(path(name).c_str(), 0755);
        else
            write(name, contents);
    }
    const auto before = tree(dir.path());
    const RunResult result = run({"pack", "pkg", "site/index.html"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("\"pkg\""), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(GetParam().because), std::string::npos) << result.err;
    EXPECT_EQ(tree(dir.path()), before);

    EXPECT_EQ(run({"inspect", "pkg"}).status, 1);
}

const RefusalCase kRefusals[] = {
    {"File", {{"pkg", "not a directory"}}, "is not a directory"},
    {"DirectoryWithOtherThings", {{"pkg/notes.txt", "mine"}}, "neither empty nor a package directory"},
    {"LayoutWithoutDatabase",
     {{"pkg", "<dir>"}, {"pkg/.src", "<dir>"}, {"pkg/.scratch", "<dir>"}, {"pkg/stage", "<dir>"}},
     "cannot be read"},
    {"DamagedDatabase",
     {{"pkg/.src/x", ""}, {"pkg/.scratch/.zarnupackage", ""}, {"pkg/stage/a", ""}, {"pkg/.zarnupackage", "garbage\n"}},
     "another version, or it is damaged"},
    {"DatabaseOfAnotherVersion",
     {{"pkg/.src/x", ""},
      {"pkg/.scratch/x", ""},
      {"pkg/stage/x", ""},
      {"pkg/.zarnupackage", "#BxEngine v9.0\nversion 1\ndict 0\nend\n"}},
     "another version"},
};

INSTANTIATE_TEST_SUITE_P(Cases, PkgDirRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST_F(PkgDirTest, NoPackageIsMadeInsideAnother)
{
    ASSERT_EQ(run({"pack", "pkg", "site/index.html"}).status, 0);
    const auto before = tree(path("pkg"));
    const RunResult result = run({"pack", "pkg/stage/inner", "site/index.html"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("inside another package directory"), std::string::npos) << result.err;
    EXPECT_EQ(tree(path("pkg")), before);
}

TEST_F(PkgDirTest, MissingRootIsNamedAndNothingIsMade)
{
    const RunResult result = run({"pack", "pkg", "site/index.html", "site/nowhere.html"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("\"site/nowhere.html\" does not exist"), std::string::npos) << result.err;
    EXPECT_FALSE(has("pkg"));
}

TEST_F(PkgDirTest, MissingRootLeavesTheSavedPackageAlone)
{
    ASSERT_EQ(run({"pack", "pkg", "site/index.html"}).status, 0);
    const auto before = tree(path("pkg"));
    const RunResult result = run({"pack", "pkg", "site/gone.html"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("site/gone.html"), std::string::npos);
    EXPECT_EQ(tree(path("pkg")), before);

    // A saved root that has gone since is named too.
    unlink(path("site/index.html").c_str());
    const RunResult again = run({"pack", "pkg"});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find(path("site/index.html") + "\" does not exist"), std::string::npos) << again.err;
    EXPECT_EQ(tree(path("pkg")), before);
}

TEST_F(PkgDirTest, UnreadableFilesAreNamed)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    ASSERT_EQ(run({"pack", "pkg", "site/index.html"}).status, 0);
    const auto before = tree(path("pkg"));
    chmod(path("site/index.html").c_str(), 0);
    const RunResult root = run({"pack", "pkg", "site/index.html"});
    EXPECT_EQ(root.status, 1);
    EXPECT_NE(root.err.find("\"site/index.html\" cannot be read"), std::string::npos) << root.err;
    EXPECT_EQ(tree(path("pkg")), before);

    chmod(path("site/index.html").c_str(), 0644);
    chmod(path("site/css/a.css").c_str(), 0);
    const RunResult referenced = run({"pack", "pkg"});
    EXPECT_EQ(referenced.status, 1);
    EXPECT_NE(referenced.err.find(path("site/css/a.css")), std::string::npos) << referenced.err;
    EXPECT_FALSE(has("pkg/.happy"));
}

TEST_F(PkgDirTest, RootsMayBeFileUrlsAndDirectoriesAreNoRoots)
{
    const RunResult url = run({"pack", "pkg", "file://" + path("site/index.html")});
    ASSERT_EQ(url.status, 0) << url.err;
    EXPECT_EQ(read("pkg/stage/b.png"), "png");

    const RunResult directory = run({"pack", "pkg", "site"});
    EXPECT_EQ(directory.status, 1);
    EXPECT_NE(directory.err.find("is a directory"), std::string::npos) << directory.err;
}

TEST_F(PkgDirTest, UnreadableUnsavedWorkFallsBackToTheSavedPackage)
{
    ASSERT_EQ(run({"pack", "--dry-run", "pkg", "site/index.html"}).status, 0);
    ASSERT_EQ(run({"pack", "pkg"}).status, 0);
    // An interrupted run that left a damaged scratch database behind.
    write("pkg/.scratch/.prefs", "#bxpack prefs v1\nversion 1\ndict 0\nend\n");
    write("pkg/.scratch/.zarnupackage", "damaged");
    const RunResult result = run({"pack", "pkg"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("cannot be read; packing from the saved package"), std::string::npos) << result.err;
    EXPECT_EQ(read("pkg/stage/index.html"), "<link rel=stylesheet href=\"a.css\"><img src=\"b.png\">\n");
}

}  // namespace
