// StableNamesTest.cpp - a re-pack keeps the names of the saved package: a new
// file whose name clashes takes the next free "__n", even when discovery
// reaches it first, so links into the package from outside stay good.
#include "BxpackHarness.h"

namespace {

TEST_F(BxpackTest, ARepackKeepsSavedNamesAndGivesANewClashTheNextNumber)
{
    write("site/index.html", "<img src=a/logo.png><img src=b/logo.png>");
    write("site/a/logo.png", "a");
    write("site/b/logo.png", "b");
    ASSERT_EQ(run({"pack", "-q", "pkg", "site/index.html"}).status, 0);
    ASSERT_EQ(read("pkg/stage/logo.png"), "a");
    ASSERT_EQ(read("pkg/stage/logo__2.png"), "b");

    // A third logo, reached before the others.
    write("site/index.html", "<img src=c/logo.png><img src=a/logo.png><img src=b/logo.png>");
    write("site/c/logo.png", "c");
    const RunResult again = run({"pack", "-q", "pkg"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(read("pkg/stage/logo.png"), "a");
    EXPECT_EQ(read("pkg/stage/logo__2.png"), "b");
    EXPECT_EQ(read("pkg/stage/logo__3.png"), "c");
    EXPECT_EQ(read("pkg/stage/index.html"), "<img src=logo__3.png><img src=logo.png><img src=logo__2.png>");

    // A fresh package numbers in discovery order, as always.
    ASSERT_EQ(run({"pack", "-q", "fresh", "site/index.html"}).status, 0);
    EXPECT_EQ(read("fresh/stage/logo.png"), "c");
    EXPECT_EQ(read("fresh/stage/logo__3.png"), "b");

    // A file that is gone frees its name for the next new one; a mapping
    // that moves a file gives it a name of its new place.
    write("site/index.html", "<img src=c/logo.png><img src=b/logo.png><img src=d/logo.png>");
    write("site/d/logo.png", "d");
    ASSERT_EQ(run({"pack", "-q", "pkg", "--map", "site/b/=img/"}).status, 0);
    EXPECT_EQ(read("pkg/stage/logo__3.png"), "c");
    EXPECT_EQ(read("pkg/stage/img/logo.png"), "b");
    EXPECT_EQ(read("pkg/stage/logo.png"), "d");
    EXPECT_FALSE(has("pkg/stage/logo__2.png"));
}

}  // namespace
