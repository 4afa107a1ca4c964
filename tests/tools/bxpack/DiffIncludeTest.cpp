// DiffIncludeTest.cpp - "bxpack pack --dry-run --diff", what a save would do
// to the saved stage, and "--include", files no document refers to.
#include "BxpackHarness.h"

namespace {

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A package directory's tree without the scratch copy.
std::map<std::string, std::string> savedTree(const std::string& pkgDir)
{
    // The keys are paths relative to pkgDir, and ".scratch" is 8 characters long, so the
    // comparison drops the directory's own entry and what lies below it. A sibling whose name
    // merely begins with ".scratch" would go too. erase returns the next entry, which keeps the
    // iterator valid while the map shrinks.
    std::map<std::string, std::string> entries = tree(pkgDir);
    for (auto it = entries.begin(); it != entries.end();)
        it = it->first.compare(0, 8, ".scratch") == 0 ? entries.erase(it) : std::next(it);
    return entries;
}

// The paths of the files in a stage.
std::vector<std::string> stageFiles(const std::string& stage)
{
    std::vector<std::string> files;
    // The map iterates in key order, so the result is sorted and can be compared with a literal
    // list, provided that list is sorted as well. A directory is an entry whose contents are the
    // marker "<dir>", and is left out.
    for (const auto& [path, contents] : tree(stage)) {
        if (contents != "<dir>")
            files.push_back(path);
    }
    return files;
}

class DiffTest : public BxpackTest {
protected:
    // The order matters: the package is saved from the first version of the site, then the sources
    // are edited, so a later dry run has something to differ from. If that first pack fails, the
    // ASSERT stops the set-up and GoogleTest skips the test body.
    void SetUp() override
    {
        write("site/index.html", "<link rel=stylesheet href=style.css><img src=img/logo.png><img src=old.png>\n");
        write("site/style.css", "p { color: red }\n");
        write("site/img/logo.png", "logo");
        write("site/old.png", "old");
        ASSERT_EQ(run({"pack", "-q", "pkg", "site/index.html"}).status, 0);
        // One file changes, one reference goes and another comes, and the
        // images' folder is placed elsewhere.
        write("site/style.css", "p { color: blue }\n");
        // old.png loses its reference but stays on disk, so it counts as removed because nothing
        // leads to it, not because it is gone.
        write("site/index.html", "<link rel=stylesheet href=style.css><img src=img/logo.png><img src=new.png>\n");
        write("site/new.png", "new");
    }

    // The size of a file under the test directory as the diff prints it. The test asks for the
    // scratch copy of index.html, because packing rewrites references and the source page's size
    // need not match.
    std::string size(const std::string& name) const { return std::to_string(read(name).size()); }
};

TEST_F(DiffTest, SaysWhatASaveWouldDoAndLeavesTheSavedPackageAlone)
{
    const auto saved = savedTree(path("pkg"));
    // Giving the mapping here causes the rename: logo.png was saved at the top of the stage and
    // would now go under pics/. Lines are in order of path across the kinds of change, with a
    // rename placed by its old name: index.html, logo.png, new.png, old.png, style.css. The new
    // style sheet, "p { color: blue }" and a newline, is 18 bytes.
    const RunResult text = run({"pack", "--dry-run", "--diff", "pkg", "--map", "site/img=pics/"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, "changed index.html (" + size("pkg/.scratch/stage/index.html") + " bytes)\n"
                        "renamed logo.png -> pics/logo.png\n"
                        "added new.png (3 bytes)\n"
                        "removed old.png\n"
                        "changed style.css (18 bytes)\n"
                        "1 added, 2 changed, 1 renamed, 1 removed\n");
    EXPECT_EQ(savedTree(path("pkg")), saved);

    // No --map this time, yet the rename is expected again: the first dry run left the mapping in
    // the scratch copy, and this run carries on from there.
    const RunResult json = run({"pack", "--dry-run", "--diff", "--json", "pkg"});
    ASSERT_EQ(json.status, 0) << json.err;
    const Json diff = Json::parse(json.out);
    ASSERT_EQ(diff["added"].size(), 1u);
    EXPECT_EQ(diff["added"][0]["path"].string, "new.png");
    EXPECT_EQ(diff["added"][0]["size"].number, 3);
    ASSERT_EQ(diff["changed"].size(), 2u);
    EXPECT_EQ(diff["changed"][0]["path"].string, "index.html");
    EXPECT_EQ(diff["changed"][1]["path"].string, "style.css");
    EXPECT_EQ(diff["changed"][1]["size"].number, 18);
    ASSERT_EQ(diff["renamed"].size(), 1u);
    EXPECT_EQ(diff["renamed"][0]["from"].string, "logo.png");
    EXPECT_EQ(diff["renamed"][0]["to"].string, "pics/logo.png");
    ASSERT_EQ(diff["removed"].size(), 1u);
    EXPECT_EQ(diff["removed"][0].string, "old.png");
    EXPECT_EQ(savedTree(path("pkg")), saved);

    // Once saved, nothing is left to differ.
    ASSERT_EQ(run({"pack", "-q", "pkg"}).status, 0);
    // The save before this took over the scratch work, mapping included, so the stage and the
    // sources agree. The summary line is printed even when its counts are all zero.
    EXPECT_EQ(run({"pack", "--dry-run", "--diff", "pkg"}).out, "0 added, 0 changed, 0 renamed, 0 removed\n");
}

TEST_F(DiffTest, ARunWithErrorsStillSaysWhatItWouldDoAndExitsOne)
{
    // The page now refers to one file that does not exist. Of the four files saved, index.html
    // changes, while logo.png, old.png and style.css are no longer reached, which makes 3 removed.
    // new.png is not reached either, so nothing is added, and the edited style sheet counts as
    // removed instead of changed.
    write("site/index.html", "<img src=gone.png>\n");
    // --strict makes the broken reference an error, hence status 1; the diff must be printed all
    // the same.
    const RunResult result = run({"pack", "--dry-run", "--diff", "--strict", "pkg"});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_TRUE(contains(result.out, "changed index.html")) << result.out;
    EXPECT_TRUE(contains(result.out, "0 added, 1 changed, 0 renamed, 3 removed")) << result.out;
}

TEST_F(DiffTest, DiffWithoutDryRunAndJsonWithoutDiffAreUsageErrors)
{
    const auto before = tree(path("pkg"));
    // The first list spells out its type because the bare braced lists after it give the compiler
    // nothing to deduce an element type from.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"pack", "--diff", "pkg"}, {"pack", "--dry-run", "--json", "pkg"},
          {"pack", "--watch", "--dry-run", "pkg"}}) {
        const RunResult result = run(args);
        EXPECT_EQ(result.status, 2) << args[1] << ": " << result.err;
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(tree(path("pkg")), before);
}

class IncludeTest : public BxpackTest {
protected:
    // The files are laid out to tell the patterns apart: zip files at two depths, one in a hidden
    // directory, one outside the site, a page that brings in a picture of its own, and a text file
    // beside the zips.
    void SetUp() override
    {
        write("site/index.html", "<p>home</p>\n");
        write("site/robots.txt", "User-agent: *\n");
        write("site/extra.html", "<img src=extra.png>\n");
        write("site/extra.png", "png");
        write("site/dl/a/x.zip", "x");
        write("site/dl/y.zip", "y");
        write("site/dl/.cache/z.zip", "z");
        write("site/dl/notes.txt", "n");
        write("elsewhere/w.zip", "w");
    }
};

// The package directory inside the site is never entered: its own copies
// would otherwise be packed again on the second run.
TEST_F(IncludeTest, PatternsAddFilesAsRootsAndAreKeptWithThePackage)
{
    // Files land at the top of the stage by base name, so dl/a/x.zip becomes x.zip. extra.png
    // matches no pattern and comes in through extra.html, which is scanned like any root. z.zip is
    // absent because ** does not enter .cache. The list is sorted, as stageFiles returns it.
    const std::vector<std::string> included = {"extra.html", "extra.png", "index.html", "robots.txt", "x.zip",
                                               "y.zip"};
    // The patterns cover a single-character wildcard, a search through directories, an absolute
    // path and one that matches nothing. The absolute one also matches index.html, already given
    // as a root, and it is still packed once. The one without a match draws a message but leaves
    // the status at 0.
    const RunResult first = run({"pack", "site/pkg", "site/index.html", "--include", "site/robot?.txt",
                                 "--include", "site/**/*.zip", "--include", path("site") + "/*.html",
                                 "--include", "site/none-*.txt"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(stageFiles(path("site/pkg/stage")), included);
    EXPECT_TRUE(contains(first.err, "site/none-*.txt\" matches no file")) << first.err;
    EXPECT_TRUE(contains(first.out, "Root page: site/pkg/stage/index.html\n")) << first.out;

    // From another directory, with no argument: the same patterns, the same
    // files, and a new file they name.
    write("site/dl/a/b/v.zip", "v");
    // The package is named relative to elsewhere, while the patterns were given relative to the
    // test directory. Finding the same files shows that saved patterns do not depend on where a
    // later run starts.
    const RunResult again = runBxpack({"pack", "-q", "../site/pkg"}, path("elsewhere"));
    ASSERT_EQ(again.status, 0) << again.err;
    std::vector<std::string> withNew = included;
    withNew.push_back("v.zip");
    std::sort(withNew.begin(), withNew.end());
    EXPECT_EQ(stageFiles(path("site/pkg/stage")), withNew);

    // --no-include drops the saved patterns; one given with it is kept.
    ASSERT_EQ(run({"pack", "-q", "site/pkg", "--no-include", "--include", "elsewhere/*.zip"}).status, 0);
    // index.html survives because it was given as a root and not by a pattern; extra.html goes
    // with the dropped patterns, and extra.png with it.
    EXPECT_EQ(stageFiles(path("site/pkg/stage")), (std::vector<std::string>{"index.html", "w.zip"}));
    ASSERT_EQ(run({"pack", "-q", "site/pkg", "--no-include"}).status, 0);
    EXPECT_EQ(stageFiles(path("site/pkg/stage")), std::vector<std::string>{"index.html"});
}

TEST_F(IncludeTest, PatternsAloneMakeAPackage)
{
    // A single * stays within one directory and skips names with a leading dot, so neither a/x.zip
    // nor .cache/z.zip is packed.
    const RunResult result = run({"pack", "-q", "pkg", "--include", "site/dl/*"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(stageFiles(path("pkg/stage")), (std::vector<std::string>{"notes.txt", "y.zip"}));
    // The saved pattern is enough for a run with no arguments; a package with neither roots nor
    // patterns would be a usage error.
    EXPECT_EQ(run({"pack", "-q", "pkg"}).status, 0);
}

}  // namespace
