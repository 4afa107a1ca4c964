// SaveFailureTest.cpp - what bxpack says when a run's files cannot be
// written: a save that fails exits 1 naming what could not be written, says
// that nothing was saved and leaves the saved package as it was, and
// "Packaged N files" counts only the copies that are in the stage. The
// permission cases run as the user nobody when the tests run as root, who
// could write anywhere.
#include "BxpackHarness.h"
#include "Unprivileged.h"

#include <sys/resource.h>

#include <algorithm>
#include <csignal>

namespace {

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A package directory's tree without the scratch copy.
std::map<std::string, std::string> savedPackage(std::map<std::string, std::string> entries)
{
    for (auto it = entries.begin(); it != entries.end();)
        it = it->first.compare(0, 8, ".scratch") == 0 ? entries.erase(it) : std::next(it);
    return entries;
}

int regularFiles(const std::map<std::string, std::string>& entries)
{
    int count = 0;
    for (const auto& entry : entries)
        count += entry.second != "<dir>" && entry.second.compare(0, 3, "-> ") != 0;
    return count;
}

// Files of at most this many bytes, as on a nearly full disk: larger writes
// fail (EFBIG, the signal that would kill bxpack ignored).
const rlim_t kFileSizeLimit = 8 * 1024;

void limitFileSize()
{
    signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit = {kFileSizeLimit, kFileSizeLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        _exit(125);
}

enum class Fault {
    DISK_FULL,      // the database is larger than a file may grow
    PKGDIR_LOCKED,  // PKGDIR takes no new entry: no backup folder
    STAGE_LOCKED,   // the saved stage cannot be moved into the backup
};

struct SaveFailure {
    const char* name;
    Fault fault;
    const char* named;  // what the message names, a path relative to the test's directory
    const char* why;    // the start of the engine's message about it
};

void PrintTo(const SaveFailure& c, std::ostream* out)
{
    *out << c.name;
}

class LargeDatabaseTest : public BxpackTest {
protected:
    // Version v of a site whose database is far larger than kFileSizeLimit
    // while every file of it is far smaller; its style sheet links say
    // sheets. A change of the text alone is packaged in place, one of the
    // links by the passes and the save.
    void writeSite(int version, int sheets = 1) const
    {
        std::string index;
        for (int i = 0; i < 60; ++i) {
            const std::string n = std::to_string(i);
            index += "<a href=\"p" + n + ".html\">" + n + "</a>\n";
            write("site/p" + n + ".html", "<link rel=stylesheet href=\"s.css?" + std::to_string(sheets)
                                              + "\"><img src=\"img/i"
                                              + std::to_string(i % 10) + ".png\"><p>version "
                                              + std::to_string(version) + "</p>\n");
        }
        write("site/index.html", index);
        write("site/s.css", "p { color: black }\n");
        for (int i = 0; i < 10; ++i)
            write("site/img/i" + std::to_string(i) + ".png", "png " + std::to_string(i));
    }
};

class SaveFailureTest : public LargeDatabaseTest, public ::testing::WithParamInterface<SaveFailure> {};

TEST_P(SaveFailureTest, ExitsOneNamingItAndKeepsTheSavedPackage)
{
    const SaveFailure& failure = GetParam();
    runUnprivileged(dir.path(), [&] {
        writeSite(1);
        ASSERT_EQ(run({"pack", "pkg", "site/index.html"}).status, 0);
        const auto saved = savedPackage(tree(path("pkg")));
        ASSERT_GT(saved.at(".zarnupackage").size(), 2 * kFileSizeLimit);
        writeSite(2, 2);

        const std::string locked = failure.fault == Fault::PKGDIR_LOCKED ? path("pkg")
                                   : failure.fault == Fault::STAGE_LOCKED ? path("pkg/stage")
                                                                          : std::string();
        if (!locked.empty()) {
            ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
        }
        const RunResult failed = run({"pack", "pkg"}, failure.fault == Fault::DISK_FULL ? limitFileSize : nullptr);
        if (!locked.empty())
            chmod(locked.c_str(), 0755);

        EXPECT_EQ(failed.status, 1) << failed.err;
        EXPECT_TRUE(contains(failed.err, std::string(failure.why) + " \"" + path(failure.named))) << failed.err;
        EXPECT_TRUE(contains(failed.err, "bxpack: nothing was saved; the saved package is unchanged\n"))
            << failed.err;
        EXPECT_FALSE(contains(failed.err, "saved as not accepted")) << failed.err;
        EXPECT_FALSE(contains(failed.out, "Packaged")) << failed.out;
        EXPECT_EQ(savedPackage(tree(path("pkg"))), saved);

        const RunResult again = run({"pack", "pkg"});
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_TRUE(contains(read("pkg/stage/p0.html"), "version 2"));
    }, {BXPACK_COMMAND});
}

// A change packaged in place whose writes fail leaves the saved package as
// it was; the passes then run, and their save fails too, saying why.
TEST_F(LargeDatabaseTest, APackageThatCannotBeRefreshedInPlaceIsAsItWas)
{
    runUnprivileged(dir.path(), [&] {
        writeSite(1);
        ASSERT_EQ(run({"pack", "pkg", "site/index.html"}).status, 0);
        const auto saved = savedPackage(tree(path("pkg")));
        writeSite(2);
        const RunResult failed = run({"pack", "pkg"}, limitFileSize);
        EXPECT_EQ(failed.status, 1) << failed.err;
        EXPECT_TRUE(contains(failed.err, "Can't make database")) << failed.err;
        EXPECT_EQ(savedPackage(tree(path("pkg"))), saved);

        const RunResult again = run({"pack", "pkg"});
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_TRUE(contains(read("pkg/stage/p0.html"), "version 2"));
    }, {BXPACK_COMMAND});
}

const SaveFailure kSaveFailures[] = {
    {"DiskFull", Fault::DISK_FULL, "pkg/.scratch/.zarnupackage", "Can't make database"},
    {"PkgDirLocked", Fault::PKGDIR_LOCKED, "pkg/.backup", "Couldn't create backup directory"},
    {"StageLocked", Fault::STAGE_LOCKED, "pkg/stage", "Trouble moving"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SaveFailureTest, ::testing::ValuesIn(kSaveFailures),
                         [](const ::testing::TestParamInfo<SaveFailure>& info) { return info.param.name; });

// A signal during a save that fails waits until its moves are undone; the
// run then says it was interrupted and the saved package is unchanged.
TEST_F(LargeDatabaseTest, SignalDuringAFailedSaveWaitsForItsUndoing)
{
    runUnprivileged(dir.path(), [&] {
        writeSite(1);
        ASSERT_EQ(run({"pack", "pkg", "site/index.html"}).status, 0);
        const auto saved = savedPackage(tree(path("pkg")));
        writeSite(2, 2);
        ASSERT_EQ(chmod(path("pkg/stage").c_str(), 0555), 0);
        const RunResult result = run({"pack", "pkg"}, [] { setenv("BXPACK_TEST_SIGNAL", "saving", 1); });
        chmod(path("pkg/stage").c_str(), 0755);
        EXPECT_EQ(result.status, 130) << result.err;
        EXPECT_TRUE(contains(result.err, "Trouble moving \"" + path("pkg/stage"))) << result.err;
        const std::string last = "bxpack: interrupted; the saved package is unchanged, and the unsaved work is in"
                                 " \"pkg/.scratch\" for the next run\n";
        EXPECT_EQ(result.err.substr(result.err.size() - std::min(result.err.size(), last.size())), last);
        EXPECT_EQ(savedPackage(tree(path("pkg"))), saved);
        EXPECT_EQ(run({"pack", "pkg"}).status, 0);
    }, {BXPACK_COMMAND});
}

// Once a save has committed, an old stage that cannot be removed with its
// backup (a folder of it is read-only) is only a warning: the package is
// saved, and opens again. Its next save cannot commit while the old backup
// is in the way, and says so; once it can go, saving works again.
TEST_F(BxpackTest, BackupThatCannotBeRemovedAfterTheCommitIsAWarning)
{
    write("site/index.html", "<img src=\"img/a.png\"> version 1\n");
    write("site/img/a.png", "a");
    runUnprivileged(dir.path(), [&] {
        ASSERT_EQ(run({"pack", "pkg", "site/index.html", "--map", "site/img/=img/"}).status, 0);
        ASSERT_EQ(chmod(path("pkg/stage/img").c_str(), 0555), 0);
        write("site/index.html", "<img src=\"img/a.png\"> version 2\n");
        const std::string leftover = "WARNING: Couldn't remove backup directory \"" + path("pkg/.backup.done");
        const RunResult saved = run({"pack", "pkg"});
        EXPECT_EQ(saved.status, 0) << saved.err;
        EXPECT_TRUE(contains(saved.err, leftover)) << saved.err;
        EXPECT_EQ(read("pkg/stage/index.html"), "<img src=\"img/a.png\"> version 2\n");

        write("site/index.html", "<img src=\"img/a.png\"> version 3\n");
        const RunResult blocked = run({"pack", "pkg"});
        EXPECT_EQ(blocked.status, 1) << blocked.err;
        EXPECT_TRUE(contains(blocked.err, leftover)) << blocked.err;
        EXPECT_TRUE(contains(blocked.err, "bxpack: nothing was saved; the saved package is unchanged\n"))
            << blocked.err;
        EXPECT_EQ(read("pkg/stage/index.html"), "<img src=\"img/a.png\"> version 2\n");

        chmod(path("pkg/.backup.done/stage/img").c_str(), 0755);
        EXPECT_EQ(run({"pack", "pkg"}).status, 0);
        EXPECT_EQ(read("pkg/stage/index.html"), "<img src=\"img/a.png\"> version 3\n");
        EXPECT_FALSE(has("pkg/.backup.done"));
    }, {BXPACK_COMMAND});
}

// A file that cannot be read is an error, and its copy is not counted: the
// summary counts the files in the stage, and the package is saved as not
// accepted.
TEST_F(BxpackTest, PackagedFilesAreThoseInTheStage)
{
    write("site/index.html", "<link rel=stylesheet href=\"a.css\"><img src=\"img/b.png\"><img src=\"img/c.png\">\n");
    write("site/a.css", "p { background: url(img/b.png) }\n");
    write("site/img/b.png", "b");
    write("site/img/c.png", "c");
    runUnprivileged(dir.path(), [&] {
        chmod(path("site/img/b.png").c_str(), 0);
        const RunResult result = run({"pack", "pkg", "site/index.html"});
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_TRUE(contains(result.err, path("site/img/b.png"))) << result.err;
        EXPECT_TRUE(contains(result.err, "bxpack: the run had errors; the package is saved as not accepted\n"))
            << result.err;
        const auto stage = tree(path("pkg/stage"));
        EXPECT_EQ(regularFiles(stage), 3);
        EXPECT_FALSE(stage.count("b.png"));
        EXPECT_EQ(result.out, "Packaged 3 files into pkg/stage\nRoot page: pkg/stage/index.html\n");
        EXPECT_FALSE(has("pkg/.happy"));
    }, {BXPACK_COMMAND});
}

}  // namespace
