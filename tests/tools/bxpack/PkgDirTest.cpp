// PkgDirTest.cpp - what bxpack does with the package directory it is given:
// it makes a new one, refuses anything that is not one without touching it,
// leaves the layout of a saved package behind, and keeps the saved package
// whole when a run is killed.
#include "BxpackHarness.h"
#include "Unprivileged.h"

#include <chrono>
#include <csignal>
#include <functional>
#include <set>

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
    runUnprivileged(dir.path(), [&] {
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
    }, {BXPACK_COMMAND});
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

// ---- a run killed at any moment ---------------------------------------------

using Clock = std::chrono::steady_clock;

// Starts bxpack with args in the directory cwd, its streams on /dev/null.
pid_t startBxpack(std::vector<std::string> args, const std::string& cwd)
{
    std::vector<char*> argv = argvOf(args);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0), dup2(null, 1), dup2(null, 2);
        if (chdir(cwd.c_str()) == 0)
            execv(BXPACK_COMMAND, argv.data());
        _exit(127);
    }
    if (pid < 0)
        throw std::runtime_error("fork failed");
    return pid;
}

// Waits until ready() holds, then sends the run signal and waits for its
// end (its exit status in status, -1 when a signal ended it); false when it
// had ended by itself first, or, for SIGKILL, before the signal reached it.
bool signalWhen(pid_t pid, const std::function<bool()>& ready, int signal, int& status)
{
    int wait = 0;
    while (!ready()) {
        if (waitpid(pid, &wait, WNOHANG) == pid) {
            status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
            return false;
        }
        usleep(100);
    }
    kill(pid, signal);
    waitpid(pid, &wait, 0);
    status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    return signal != SIGKILL || WIFSIGNALED(wait);
}

// Whether path is a directory, not a link to one, with an entry in it; the
// run may be changing it meanwhile.
bool isDirectoryWithEntries(const std::string& path)
{
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return false;
    bool found = false;
    while (const dirent* entry = readdir(dir))
        found = found || (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0);
    closedir(dir);
    return found;
}

// The saved package of a package directory's tree: all but the scratch copy.
std::map<std::string, std::string> savedPackage(std::map<std::string, std::string> entries)
{
    for (auto it = entries.begin(); it != entries.end();)
        it = it->first.compare(0, 8, ".scratch") == 0 ? entries.erase(it) : std::next(it);
    return entries;
}

// The entries that one tree lacks or holds differently from the other.
std::string differences(const std::map<std::string, std::string>& was, const std::map<std::string, std::string>& is)
{
    std::string text;
    for (const auto& [entry, contents] : was) {
        if (!is.count(entry))
            text += " " + entry + " has gone;";
        else if (is.at(entry) != contents)
            text += " " + entry + " changed;";
    }
    for (const auto& entry : is) {
        if (!was.count(entry.first))
            text += " " + entry.first + " is new;";
    }
    return text;
}

// The names of a package directory's own entries.
std::set<std::string> topLevel(const std::map<std::string, std::string>& entries)
{
    std::set<std::string> names;
    for (const auto& entry : entries)
        names.insert(entry.first.substr(0, entry.first.find('/')));
    return names;
}

class InterruptedRunTest : public BxpackTest {
protected:
    // Enough pages that a run takes a while (about 70 ms in a RelWithDebInfo
    // build); fewer in the sanitizer build, which is several times slower.
    static const int kPages = kSanitized ? 50 : 300;

    // Version v of a site of kPages pages. The versions differ in every
    // page's text and in the images the pages show (img/a*.png or img/b*.png;
    // both sets are there), so that their stages differ in every page and in
    // which images they hold.
    void writeSite(int version) const
    {
        const std::string images = version == 0 ? "img/a" : "img/b";
        for (int i = 0; i < kPages; ++i) {
            const std::string n = std::to_string(i);
            write("site/p" + n + ".html", "<link rel=stylesheet href=\"s.css\"><p>page " + n + " of version "
                                              + std::to_string(version) + "</p><a href=\"p"
                                              + std::to_string((i + 1) % kPages) + ".html\">next</a><img src=\""
                                              + images + std::to_string(i % 20) + ".png\">\n");
        }
        write("site/index.html", "<a href=\"p0.html\">version " + std::to_string(version) + "</a>\n");
    }

    void SetUp() override
    {
        for (int i = 0; i < 20; ++i) {
            write("site/img/a" + std::to_string(i) + ".png", "a" + std::to_string(i));
            write("site/img/b" + std::to_string(i) + ".png", "b" + std::to_string(i));
        }
        write("site/s.css", "p { color: black }\n");
    }
};

class SignalledRunTest : public InterruptedRunTest, public ::testing::WithParamInterface<int> {};

// A run killed at any moment leaves the saved package as the last save made
// it, or, once the run's save has committed, as that save made it: never a
// mixture. The package then opens (the engine repairs a save that the kill
// cut off), packs and verifies. SIGTERM stops the run (exit status 130),
// unless it came before bxpack could catch it or after its last look.
TEST_P(SignalledRunTest, SavedPackageIsWholeWheneverTheRunIsKilled)
{
    const int signal = GetParam();
    // The stage of each version, from complete runs; the second into a
    // package of its own, timed, so that the kills below spread over a run
    // however fast the machine.
    std::map<std::string, std::string> stages[2];
    writeSite(0);
    ASSERT_EQ(run({"pack", "pkg", "site/index.html"}).status, 0);
    stages[0] = tree(path("pkg/stage"));
    writeSite(1);
    const Clock::time_point started = Clock::now();
    ASSERT_EQ(run({"pack", "reference", "site/index.html"}).status, 0);
    const Clock::duration runTime = Clock::now() - started;
    stages[1] = tree(path("reference/stage"));
    ASSERT_NE(stages[0], stages[1]);

    const std::string pkg = path("pkg");
    const auto after = [](Clock::duration wait) {
        const Clock::time_point until = Clock::now() + wait;
        return [until] { return Clock::now() >= until; };
    };
    // What the package directory shows of a run's progress only chooses
    // the moment: a run that ends before it is checked as a complete one.
    const std::vector<std::pair<std::string, std::function<bool()>>> moments = {
        {"at once", [] { return true; }},
        {"once the scratch copy is prepared", [pkg] { return exists(pkg + "/.scratch/.prefs"); }},
        {"once the scratch stage has files", [pkg] { return isDirectoryWithEntries(pkg + "/.scratch/stage"); }},
        {"once the report is written", [pkg] { return exists(pkg + "/.scratch/.src/bxpack-report.json"); }},
        {"once the save has begun", [pkg] { return exists(pkg + "/.backup"); }},
        {"once the save has committed", [pkg] { return exists(pkg + "/.backup.done"); }},
        {"after a third of a run", after(runTime / 3)},
        {"after two thirds of a run", after(runTime * 2 / 3)},
        {"after one and a half runs", after(runTime * 3 / 2)},
    };
    int saved = 0;  // the version in the saved package; the site holds the other
    for (const auto& [moment, ready] : moments) {
        SCOPED_TRACE("killed " + moment + " (a run takes "
                     + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(runTime).count())
                     + " ms)");
        const int next = 1 - saved;
        const auto before = tree(pkg);
        int status = -1;
        const bool killed = signalWhen(startBxpack({"pack", "pkg"}, dir.path()), ready, signal, status);
        if (!killed) {
            EXPECT_EQ(status, 0);
        } else if (signal != SIGKILL) {
            EXPECT_TRUE(status == 130 || status == 0 || status == -1) << status;
        }

        // Opening the package (inspect does) repairs a save cut off.
        EXPECT_EQ(run({"inspect", "pkg"}).status, 0);
        const auto now = tree(pkg);
        ASSERT_TRUE(has("pkg/stage"));
        const auto stage = tree(path("pkg/stage"));
        if (killed && stage == stages[saved]) {
            // Untouched: every saved entry as it was, byte for byte, and no other.
            EXPECT_EQ(differences(savedPackage(before), savedPackage(now)), "");
        } else {
            // Saved whole: the stage, the database and the report all of the
            // new run (each names the parts it packaged: the images of its
            // version only), and the layout as it was.
            EXPECT_TRUE(stage == stages[next]) << "the saved stage is neither the saved one nor the new one";
            const std::string newImage = next == 0 ? "/img/a0.png" : "/img/b0.png";
            const std::string oldImage = saved == 0 ? "/img/a0.png" : "/img/b0.png";
            for (const char* entry : {".zarnupackage", ".src/bxpack-report.json"}) {
                const std::string contents = now.count(entry) ? now.at(entry) : "";
                EXPECT_NE(contents.find(newImage), std::string::npos) << entry << " is not of the new run";
                EXPECT_EQ(contents.find(oldImage), std::string::npos) << entry << " is of the saved run";
            }
            EXPECT_EQ(topLevel(now), topLevel(before));
        }
        EXPECT_TRUE(has("pkg/.happy"));

        const RunResult again = run({"pack", "pkg"});
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_TRUE(tree(path("pkg/stage")) == stages[next]);
        const RunResult verified = run({"verify", "pkg"});
        EXPECT_EQ(verified.status, 0) << verified.out << verified.err;

        saved = next;
        writeSite(1 - saved);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalledRunTest, ::testing::Values(SIGKILL, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGKILL ? "Kill" : "Term");
                         });

int filesIn(const std::string& path)
{
    int count = 0;
    for (const auto& entry : tree(path))
        count += entry.second != "<dir>";
    return count;
}

// The first SIGINT stops the run after the current part and says so in one
// line; the saved package is the one saved before, or, when the signal came
// during the save (which holds it back), the new one. The next run packs.
// A second signal ends the run at once. The run signals itself at the point
// that BXPACK_TEST_SIGNAL names.
TEST_F(InterruptedRunTest, FirstSignalStopsTheRunAndSaysWhatWasSaved)
{
    std::map<std::string, std::string> stages[2];
    writeSite(0);
    ASSERT_EQ(run({"pack", "pkg", "site/index.html"}).status, 0);
    stages[0] = tree(path("pkg/stage"));
    writeSite(1);
    ASSERT_EQ(run({"pack", "reference", "site/index.html"}).status, 0);
    stages[1] = tree(path("reference/stage"));

    const std::string unchanged = "bxpack: interrupted; the saved package is unchanged, and the unsaved work is in"
                                  " \"pkg/.scratch\" for the next run\n";
    struct Case {
        std::string signalAt;
        int status;        // -1: killed by the signal
        std::string said;  // on standard error
        int packaged;      // files in the scratch stage at most; -1: the new package was saved
    };
    const Case cases[] = {
        {"discovering:5", 130, unchanged, 0},
        {"packaging:5", 130, unchanged, 6},
        {"saving", 130, "bxpack: interrupted; the save had already committed: the package is saved\n", -1},
        {"packaging:5*2", -1, "", 6},
    };
    int saved = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("signalled at " + c.signalAt);
        const int next = 1 - saved;
        const auto before = savedPackage(tree(path("pkg")));
        const std::string at = c.signalAt;
        const RunResult result = run({"pack", "pkg"}, [at] { setenv("BXPACK_TEST_SIGNAL", at.c_str(), 1); });
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.said);
        EXPECT_EQ(result.out, "");
        if (c.packaged < 0) {
            EXPECT_TRUE(tree(path("pkg/stage")) == stages[next]);
        } else {
            EXPECT_EQ(differences(before, savedPackage(tree(path("pkg")))), "");
            EXPECT_LE(filesIn(path("pkg/.scratch/stage")), c.packaged);
        }
        EXPECT_EQ(run({"inspect", "pkg"}).status, 0);

        const RunResult again = run({"pack", "pkg"});
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_TRUE(tree(path("pkg/stage")) == stages[next]);
        saved = next;
        writeSite(1 - saved);
    }
}

}  // namespace
