// CommandLineTest.cpp - bxpack's command line: usage errors, bad mappings
// among them, exit 2 and change nothing, and the help names every option.
#include "BxpackHarness.h"

#include <unistd.h>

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
    {"MappingOutOfTheStage", {"pack", "--map", "site/=../x/", "pkg", "site/index.html"}},
    {"MappingWithANonLeadingDot", {"pack", "--map", "site/=x/./y/", "pkg", "site/index.html"}},
    {"NewPkgDirWithoutRoot", {"pack", "pkg"}},
    {"RootOfAnotherScheme", {"pack", "pkg", "https://example.com/index.html"}},
    {"InspectWithoutPkgDir", {"inspect"}},
    {"InspectUnknownOption", {"inspect", "--xml", "pkg"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, UsageErrorTest, ::testing::ValuesIn(kUsageCases),
                         [](const ::testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

// A mapping that the engine refuses is found before anything is packed or
// touched, whether the command line gives it or the package saved it (an
// older bxpack did not check), and is reported once with the engine's reason.
TEST_F(BxpackTest, BadMappingIsAUsageErrorBeforeThePackageIsTouched)
{
    write("site/index.html", "<img src=\"img/a.png\"><img src=\"img/b.png\">\n");
    write("site/img/a.png", "a");
    write("site/img/b.png", "b");
    const std::string badMapping = "Bad mapping \"file:" + path("site/img/") + "\" --> \"../../x/\"\n"
                                   "    \"../../x/\" has a \"..\"\n";
    const RunResult fresh = run({"pack", "pkg", "site/index.html", "--map", "site/img/=../../x/"});
    EXPECT_EQ(fresh.status, 2);
    EXPECT_EQ(fresh.out, "");
    EXPECT_EQ(fresh.err, "bxpack: --map \"site/img/=../../x/\" cannot be used:\n  " + badMapping);
    EXPECT_FALSE(has("pkg"));

    ASSERT_EQ(run({"pack", "pkg", "site/index.html", "--map", "site/img/=pics/"}).status, 0);
    const auto saved = tree(path("pkg"));
    const RunResult existing = run({"pack", "pkg", "--map", "site/img/=pics/./x/"});
    EXPECT_EQ(existing.status, 2);
    EXPECT_NE(existing.err.find("has a non-leading \".\""), std::string::npos) << existing.err;
    EXPECT_EQ(tree(path("pkg")), saved);

    std::string database = read("pkg/.zarnupackage");
    const size_t to = database.find("\"pics/\"");
    ASSERT_NE(to, std::string::npos);
    write("pkg/.zarnupackage", database.replace(to, 7, "\"../../x/\""));
    // As an older bxpack left it: with no record of this one's.
    ASSERT_EQ(unlink(path("pkg/.src/bxpack-outputs.bin").c_str()), 0);
    const auto edited = tree(path("pkg"));
    const RunResult kept = run({"pack", "pkg"});
    EXPECT_EQ(kept.status, 2);
    EXPECT_EQ(kept.err, "bxpack: a mapping saved in \"pkg\" cannot be used (--map with its FROM and another TO"
                        " replaces it):\n  " + badMapping);
    EXPECT_EQ(tree(path("pkg")), edited);

    const RunResult replaced = run({"pack", "pkg", "--map", "site/img/=img/"});
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(read("pkg/stage/img/a.png"), "a");
}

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
                               "--discard-scratch", "--quiet", "--include", "--no-include", "--diff", "--json",
                               "--watch"})
        EXPECT_NE(pack.out.find(option), std::string::npos) << option;
    EXPECT_EQ(pack.out.find("{false}"), std::string::npos);

    const RunResult inspect = run({"inspect", "--help"});
    EXPECT_EQ(inspect.status, 0);
    EXPECT_NE(inspect.out.find("--json"), std::string::npos);
}

}  // namespace
