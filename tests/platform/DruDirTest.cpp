// DruDirTest.cpp - tests of directory walking and removal on real temporary trees.
#include "DruDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A fresh directory under the system's temporary directory, removed at the
// end with the standard library, which follows no link either.
class DruDirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/DruDirTest.XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(&pattern[0]));
        root_ = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    std::string path(const std::string& relative) const { return root_ + "/" + relative; }

    void makeDir(const std::string& relative) const { ASSERT_EQ(0, mkdir(path(relative).c_str(), 0755)); }

    void makeFile(const std::string& relative, mode_t mode = 0644) const
    {
        const int fd = open(path(relative).c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
        ASSERT_GE(fd, 0) << relative;
        ASSERT_EQ(3, write(fd, "abc", 3));
        close(fd);
    }

    void makeLink(const std::string& target, const std::string& relative) const
    {
        ASSERT_EQ(0, symlink(target.c_str(), path(relative).c_str()));
    }

    bool exists(const std::string& relative) const
    {
        struct stat status;
        return lstat(path(relative).c_str(), &status) == 0;
    }

    // outside/keep.txt, which the links under tree/ point at and which must survive.
    void makeOutside() const
    {
        makeDir("outside");
        makeFile("outside/keep.txt");
    }

    std::string root_;
};

std::set<std::string> visited;

int recordAndFailOnB(const char* path, void*)
{
    visited.insert(path);
    return std::string(path).find("/b") != std::string::npos ? 1 : 0;
}

}  // namespace

TEST_F(DruDirTest, RemovesATreeWithoutFollowingItsLinks)
{
    makeOutside();
    makeDir("tree");
    makeDir("tree/sub");
    makeDir("tree/sub/deeper");
    makeDir("tree/empty");
    makeFile("tree/top.txt");
    makeFile("tree/sub/readonly.txt", 0444);
    makeFile("tree/sub/deeper/leaf.txt");
    makeLink(path("outside"), "tree/sub/to-outside");
    makeLink(path("outside/keep.txt"), "tree/file-link");
    makeLink("nowhere", "tree/sub/deeper/dangling");

    EXPECT_EQ(0, DruUnlinkDirRecursive(path("tree").c_str(), nullptr));
    EXPECT_FALSE(exists("tree"));
    EXPECT_TRUE(exists("outside/keep.txt"));
}

TEST_F(DruDirTest, LinkAtTheTopIsRemovedAsALink)
{
    makeOutside();
    makeLink(path("outside"), "link");
    makeLink(path("outside"), "slashed");

    EXPECT_EQ(0, DruUnlinkDirRecursive(path("link").c_str(), nullptr));
    EXPECT_EQ(0, DruUnlinkProc((path("slashed") + "/").c_str(), nullptr));
    EXPECT_FALSE(exists("link"));
    EXPECT_FALSE(exists("slashed"));
    EXPECT_TRUE(exists("outside/keep.txt"));
}

TEST_F(DruDirTest, MissingPathCountsAsRemoved)
{
    EXPECT_EQ(0, DruUnlinkDirRecursive(path("missing").c_str(), nullptr));
    EXPECT_EQ(0, DruUnlinkProc(path("missing/below").c_str(), nullptr));
}

TEST_F(DruDirTest, UnlinkProcRemovesFilesAndDirectories)
{
    makeFile("plain.txt", 0400);
    makeDir("dir");
    makeFile("dir/inner.txt");
    EXPECT_EQ(0, DruUnlinkProc(path("plain.txt").c_str(), nullptr));
    EXPECT_EQ(0, DruUnlinkProc((path("dir") + "/").c_str(), nullptr));
    EXPECT_FALSE(exists("plain.txt"));
    EXPECT_FALSE(exists("dir"));
}

// "x/." and "x/.." name x and its parent; removing through them would empty
// directories the caller did not name.
TEST_F(DruDirTest, DotNamesAreRefused)
{
    makeDir("dir");
    makeFile("dir/keep.txt");
    EXPECT_NE(0, DruUnlinkDirRecursive(path("dir/.").c_str(), nullptr));
    EXPECT_NE(0, DruUnlinkProc(path("dir/..").c_str(), nullptr));
    EXPECT_NE(0, DruUnlinkProc("", nullptr));
    EXPECT_NE(0, DruUnlinkProc(nullptr, nullptr));
    EXPECT_TRUE(exists("dir/keep.txt"));
}

TEST_F(DruDirTest, ApplyWithUnlinkProcEmptiesTheDirectoryAndKeepsIt)
{
    makeOutside();
    makeDir("stage");
    makeDir("stage/img");
    makeFile("stage/img/a.gif");
    makeFile("stage/index.html", 0444);
    makeLink(path("outside"), "stage/to-outside");

    EXPECT_EQ(0, DruApplyToDir((path("stage") + "/").c_str(), DruUnlinkProc, nullptr));
    EXPECT_TRUE(exists("stage"));
    EXPECT_TRUE(std::filesystem::is_empty(path("stage")));
    EXPECT_TRUE(exists("outside/keep.txt"));
}

TEST_F(DruDirTest, ApplyVisitsEveryEntryAndReportsAFailure)
{
    makeDir("dir");
    makeFile("dir/a");
    makeFile("dir/b");
    makeDir("dir/c");
    visited.clear();
    EXPECT_NE(0, DruApplyToDir(path("dir").c_str(), recordAndFailOnB, nullptr));
    EXPECT_EQ((std::set<std::string>{path("dir/a"), path("dir/b"), path("dir/c")}), visited);

    makeDir("empty");
    visited.clear();
    EXPECT_EQ(0, DruApplyToDir(path("empty").c_str(), recordAndFailOnB, nullptr));
    EXPECT_TRUE(visited.empty());
}

TEST_F(DruDirTest, ApplyRemovesALinkAtTheTopAsALinkAndRefusesMissingDirectories)
{
    makeOutside();
    makeLink(path("outside"), "link");
    makeLink(path("outside"), "slashed");
    EXPECT_EQ(0, DruApplyToDir(path("link").c_str(), DruUnlinkProc, nullptr));
    EXPECT_EQ(0, DruApplyToDir((path("slashed") + "/").c_str(), DruUnlinkProc, nullptr));
    EXPECT_FALSE(exists("link"));
    EXPECT_FALSE(exists("slashed"));
    EXPECT_TRUE(exists("outside/keep.txt"));

    visited.clear();
    EXPECT_NE(0, DruApplyToDir(path("missing").c_str(), recordAndFailOnB, nullptr));
    EXPECT_TRUE(visited.empty());
}

// The tree is deeper than any path the system accepts, and deeper than the
// number of descriptors the process may hold at once.
TEST_F(DruDirTest, RemovesTreesDeeperThanPathsAndDescriptorsReach)
{
    makeDir("deep");
    const int depth = 3000;
    int fd = open(path("deep").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(0, mkdirat(fd, "level", 0755));
        const int next = openat(fd, "level", O_RDONLY | O_DIRECTORY);
        close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    const int file = openat(fd, "bottom.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    close(file);
    close(fd);

    struct rlimit saved;
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &saved));
    struct rlimit tight = saved;
    tight.rlim_cur = 256;
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &tight));
    const int result = DruUnlinkDirRecursive(path("deep").c_str(), nullptr);
    setrlimit(RLIMIT_NOFILE, &saved);

    EXPECT_EQ(0, result);
    EXPECT_FALSE(exists("deep"));
}
