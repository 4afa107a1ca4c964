// FileOpsTest.cpp - the package directory's file helpers and the link
// between the scratch stage and the saved stage. No removal may follow a
// symbolic link.
#include "EngineHarness.h"
#include "TempDir.h"
#include "Unprivileged.h"

// White box: the helpers are private to the engine.
#include "../../src/engine/BxEngineRep.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

bool exists(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

bool isLink(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

std::string linkText(const std::string& path)
{
    std::vector<char> buffer(4096);
    ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
    return n < 0 ? "" : std::string(buffer.data(), static_cast<size_t>(n));
}

class FileOpsTest : public ::testing::Test {
protected:
    FileOpsTest()
    {
        // Content outside the package that links inside it point at.
        dir.makeDir("outside");
        dir.writeFile("outside/keep.txt", "keep");
    }

    bool outsideIntact() const
    {
        return exists(dir.at("outside/keep.txt")) && exists(dir.at("outside"));
    }

    TempDir dir;
};

TEST_F(FileOpsTest, RmRfEmptiesADirectoryAndUnlinksAnythingElse)
{
    dir.makeDir("d");
    dir.makeDir("d/sub");
    dir.writeFile("d/sub/f");
    dir.writeFile("plain");
    JnString text;
    EXPECT_TRUE(BxEngineRep::rmRF(dir.at("d").c_str(), "", text));
    EXPECT_TRUE(exists(dir.at("d")));
    EXPECT_FALSE(exists(dir.at("d/sub")));
    EXPECT_TRUE(BxEngineRep::rmRF(dir.path().c_str(), "plain", text));
    EXPECT_FALSE(exists(dir.at("plain")));
    EXPECT_TRUE(BxEngineRep::rmRF(dir.at("missing").c_str(), "", text));
    EXPECT_STREQ(text.getString(), "");
}

TEST_F(FileOpsTest, RmRfFailureExplainsItself)
{
    dir.makeDir("locked");
    dir.writeFile("locked/f");
    runUnprivileged(dir.path(), [&] {
        chmod(dir.at("locked").c_str(), 0555);
        JnString text;
        EXPECT_FALSE(BxEngineRep::rmRF(dir.at("locked").c_str(), "", text));
        chmod(dir.at("locked").c_str(), 0755);
        EXPECT_EQ(std::string(text.getString()),
                  "Trouble removing " + dir.at("locked") + " or its contents.");
    });
}

// Links to a directory outside, met at the top or inside, go as links.
TEST_F(FileOpsTest, NoRemovalFollowsASymbolicLink)
{
    dir.makeDir("pkg");
    dir.makeSymlink(dir.at("outside"), "pkg/top");
    dir.makeDir("pkg/d");
    dir.makeSymlink(dir.at("outside"), "pkg/d/inner");

    JnString text;
    EXPECT_TRUE(BxEngineRep::rmRF(dir.at("pkg/top").c_str(), "", text));
    EXPECT_FALSE(exists(dir.at("pkg/top")));
    EXPECT_TRUE(outsideIntact());

    EXPECT_TRUE(BxEngineRep::rmRF(dir.at("pkg").c_str(), "d", text));
    EXPECT_FALSE(exists(dir.at("pkg/d/inner")));
    EXPECT_TRUE(outsideIntact());

    BxErrorList errors;
    dir.makeSymlink(dir.at("outside"), "pkg/new");
    dir.makeDir("moved");
    dir.makeSymlink(dir.at("outside"), "moved/new");
    EXPECT_TRUE(BxEngineRep::myMvF("new", dir.at("pkg").c_str(), dir.at("moved").c_str(), errors,
                                   true));
    EXPECT_TRUE(isLink(dir.at("moved/new")));
    EXPECT_TRUE(outsideIntact());
    EXPECT_EQ(errors.getLength(), 0);
}

TEST_F(FileOpsTest, MkdirpMakesEveryMissingParentOfAnyLength)
{
    EXPECT_EQ(BxEngineRep::my_mkdirp(dir.at("a/b/c/").c_str(), 0755), 0);
    EXPECT_TRUE(BxEngineRep::isDirectory(dir.at("a/b/c").c_str()));
    EXPECT_EQ(BxEngineRep::my_mkdirp(dir.at("a/b/c").c_str(), 0755), 0);

    std::string deep = dir.at("long");
    for (int i = 0; i < 30; ++i)
        deep += "/" + std::string(100, static_cast<char>('a' + i % 26));
    EXPECT_EQ(BxEngineRep::my_mkdirp(deep.c_str(), 0755), 0);
    EXPECT_TRUE(BxEngineRep::isDirectory(deep.c_str()));

    dir.writeFile("file");
    EXPECT_EQ(BxEngineRep::my_mkdirp(dir.at("file/sub").c_str(), 0755), -1);
}

TEST_F(FileOpsTest, MoveReplacesTheDestinationOrReportsWhereItWent)
{
    dir.makeDir("from");
    dir.makeDir("to");
    dir.makeDir("from/entry");
    dir.writeFile("from/entry/new");
    dir.makeDir("to/entry");
    dir.writeFile("to/entry/old");
    BxErrorList errors;
    EXPECT_TRUE(BxEngineRep::myMvF("entry", dir.at("from").c_str(), dir.at("to").c_str(), errors,
                                   true));
    EXPECT_TRUE(exists(dir.at("to/entry/new")));
    EXPECT_FALSE(exists(dir.at("to/entry/old")));

    EXPECT_FALSE(BxEngineRep::myMvF("gone", dir.at("from").c_str(), dir.at("to").c_str(), errors,
                                    false));
    ASSERT_EQ(errors.getLength(), 1);
    EXPECT_EQ(errorTexts(errors)[0], "WARNING: Trouble moving \"" + dir.at("from/gone") + "\" to \""
                                         + dir.at("to") + "/\".");
}

TEST_F(FileOpsTest, EmptyDirMeansAnExistingListableDirectoryWithoutEntries)
{
    dir.makeDir("empty");
    dir.makeDir("full");
    dir.writeFile("full/x");
    dir.writeFile("file");
    EXPECT_TRUE(BxEngineRep::isEmptyDir(dir.at("empty").c_str()));
    EXPECT_FALSE(BxEngineRep::isEmptyDir(dir.at("full").c_str()));
    EXPECT_FALSE(BxEngineRep::isEmptyDir(dir.at("file").c_str()));
    EXPECT_FALSE(BxEngineRep::isEmptyDir(dir.at("missing").c_str()));
}

class StageLinkTest : public FileOpsTest {
protected:
    StageLinkTest()
        : rep(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)
    {
        dir.makeDir("pkg");
        dir.makeDir("pkg/stage");
        dir.makeDir("pkg/.scratch");
        rep.quiteSetPkgDir(dir.at("pkg").c_str());
    }

    std::string scratchStage() const { return dir.at("pkg/.scratch/stage"); }

    void link() { rep.linkScratchStageToStage(errors); }
    void unlink() { rep.unlinkScratchStageFromStage(errors); }

    BxEngineRep rep;  // the stage operations need no facade
    BxErrorList errors;
};

TEST_F(StageLinkTest, EmptyScratchStageBecomesALinkOnce)
{
    dir.makeDir("pkg/.scratch/stage");
    link();
    EXPECT_TRUE(isLink(scratchStage()));
    EXPECT_EQ(linkText(scratchStage()), "../stage");
    link();
    EXPECT_EQ(errors.getLength(), 0);
}

TEST_F(StageLinkTest, ScratchStageWithOutputIsNotLinked)
{
    dir.makeDir("pkg/.scratch/stage");
    dir.writeFile("pkg/.scratch/stage/out.html", "x");
    link();
    EXPECT_TRUE(exists(dir.at("pkg/.scratch/stage/out.html")));
    ASSERT_EQ(errors.getLength(), 1);
    EXPECT_EQ(errorTexts(errors)[0], "WARNING: Not symlinking .scratch's stage to real stage.\n"
                                     "   Existing previews might be broken.");
}

TEST_F(StageLinkTest, UnlinkMakesARealDirectoryAgain)
{
    dir.makeSymlink("../stage", "pkg/.scratch/stage");
    dir.writeFile("pkg/stage/saved.html");
    unlink();
    EXPECT_FALSE(isLink(scratchStage()));
    EXPECT_TRUE(BxEngineRep::isEmptyDir(scratchStage().c_str()));
    EXPECT_TRUE(exists(dir.at("pkg/stage/saved.html")));
    unlink();  // a directory: nothing to undo
    EXPECT_EQ(errors.getLength(), 0);
}

TEST_F(StageLinkTest, MissingScratchStageCannotBeUnlinked)
{
    unlink();
    EXPECT_EQ(errorTexts(errors),
              (std::vector<std::string>{"FATAL: Can't unlink .scratch's stage from real stage."}));
}

TEST_F(StageLinkTest, WithoutPackageDirectoryBothReportAnInternalError)
{
    rep.quiteSetPkgDir(nullptr);
    link();
    unlink();
    ASSERT_EQ(errors.getLength(), 2);
    EXPECT_EQ(errorTexts(errors)[0].rfind("FATAL: Internal error in libbx (\"PackageDir.cpp\", line #",
                                          0),
              0u);
}

}  // namespace
