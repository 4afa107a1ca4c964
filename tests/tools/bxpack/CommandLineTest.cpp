// CommandLineTest.cpp - bxpack's command line: usage errors exit 2 and
// change nothing, and the help names every option.
#include "BxpackHarness.h"

namespace {

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const UsageCase& c, std::ostream* out)
{
    *out << c.name;
}

class UsageErrorTest : public BxpackTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageErrorTest, ExitsTwoAndMakesNothing)
{
    write("site/index.html", "<p>hi</p>");
    const RunResult result = run(GetParam().args);
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_FALSE(result.err.empty());
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(has("pkg"));
}

const UsageCase kUsageCases[] = {
    {"NoCommand", {}},
    {"UnknownCommand", {"unpack", "pkg"}},
    {"PackWithoutPkgDir", {"pack"}},
    {"UnknownOption", {"pack", "--frobnicate", "pkg", "site/index.html"}},
    {"MappingWithoutEquals", {"pack", "--map", "site", "pkg", "site/index.html"}},
    {"MappingWithEmptyFrom", {"pack", "--map", "=x", "pkg", "site/index.html"}},
    {"MappingWithEmptyTo", {"pack", "--map", "site/index.html=", "pkg", "site/index.html"}},
    {"NewPkgDirWithoutRoot", {"pack", "pkg"}},
    {"RootOfAnotherScheme", {"pack", "pkg", "https://example.com/index.html"}},
    {"InspectWithoutPkgDir", {"inspect"}},
    {"InspectUnknownOption", {"inspect", "--xml", "pkg"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, UsageErrorTest, ::testing::ValuesIn(kUsageCases),
                         [](const ::testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

TEST_F(BxpackTest, PackageWithoutSavedRootsAndNoRootIsAUsageError)
{
    write("empty.html", "");
    ASSERT_EQ(run({"pack", "--dry-run", "pkg", "empty.html"}).status, 0);
    // A dry run of a new package leaves its root as unsaved work only.
    const auto before = tree(path("pkg"));
    ASSERT_EQ(run({"pack", "--discard-scratch", "pkg"}).status, 2);
    EXPECT_EQ(tree(path("pkg")), before);
}

TEST_F(BxpackTest, HelpNamesEveryOptionAndExitsZero)
{
    const RunResult top = run({"--help"});
    EXPECT_EQ(top.status, 0);
    for (const char* word : {"pack", "inspect", "Exit status"})
        EXPECT_NE(top.out.find(word), std::string::npos) << word;

    const RunResult pack = run({"pack", "--help"});
    EXPECT_EQ(pack.status, 0);
    for (const char* option : {"PKGDIR", "ROOT", "--map", "FROM=TO", "--trust", "--full-path", "--flat", "--auto-dup",
                               "--no-auto-dup", "--links", "--no-links", "--strict", "--no-strict", "--dry-run",
                               "--discard-scratch", "--quiet"})
        EXPECT_NE(pack.out.find(option), std::string::npos) << option;
    EXPECT_EQ(pack.out.find("{false}"), std::string::npos);

    const RunResult inspect = run({"inspect", "--help"});
    EXPECT_EQ(inspect.status, 0);
    EXPECT_NE(inspect.out.find("--json"), std::string::npos);
}

}  // namespace
