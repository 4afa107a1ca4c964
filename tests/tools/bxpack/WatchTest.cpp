// WatchTest.cpp - "bxpack pack --watch" run in the background: a run per
// burst of changes, each saved and its line written out at once into a pipe,
// and a signal that ends the watch only after the current run. Every wait
// polls with a generous limit, so that a slow machine only makes it slower.
#include "BxpackHarness.h"

#include <signal.h>

#include <chrono>
#include <thread>

namespace {

const auto kPatience = std::chrono::seconds(120);

// bxpack started in the background, its standard output read as it comes.
class Background {
public:
    Background(std::vector<std::string> args, const std::string& cwd,
               const std::vector<std::pair<std::string, std::string>>& environment)
    {
        int out[2];
        if (pipe(out) != 0)
            throw std::runtime_error("pipe failed");
        std::vector<char*> argv = argvOf(args);
        const std::string errFile = cwd + "/watch.err";
        pid_ = fork();
        if (pid_ == 0) {
            dup2(open("/dev/null", O_RDONLY), 0);
            dup2(out[1], 1);
            dup2(open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
            close(out[0]), close(out[1]);
            for (const auto& [name, value] : environment)
                setenv(name.c_str(), value.c_str(), 1);
            if (chdir(cwd.c_str()) == 0)
                execv(BXPACK_COMMAND, argv.data());
            _exit(127);
        }
        close(out[1]);
        out_ = out[0];
        errFile_ = errFile;
    }
    ~Background()
    {
        if (pid_ > 0 && status_ == kRunning) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(out_);
    }

    // The lines written so far, once there are count of them or the output
    // ends; fails the test when neither comes in time.
    std::vector<std::string> lines(size_t count)
    {
        const auto until = std::chrono::steady_clock::now() + kPatience;
        while (complete().size() < count && !ended_ && std::chrono::steady_clock::now() < until) {
            struct pollfd fd = {out_, POLLIN, 0};
            if (poll(&fd, 1, 100) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(out_, buffer, sizeof buffer);
            if (n > 0)
                text_.append(buffer, n);
            else
                ended_ = true;
        }
        EXPECT_GE(complete().size(), count) << "output so far:\n" << text_ << "errors:\n" << errors();
        return complete();
    }

    // The exit status; -1 when bxpack did not exit normally or in time.
    int wait()
    {
        const auto until = std::chrono::steady_clock::now() + kPatience;
        while (status_ == kRunning && std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_)
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        lines(0);
        return status_ == kRunning ? -1 : status_;
    }

    void signal(int number) const { kill(pid_, number); }
    std::string errors() const { return exists(errFile_) ? readAll(errFile_) : std::string(); }

private:
    std::vector<std::string> complete() const
    {
        std::vector<std::string> found;
        for (size_t start = 0, end; (end = text_.find('\n', start)) != std::string::npos; start = end + 1)
            found.push_back(text_.substr(start, end - start));
        return found;
    }

    static const int kRunning = -2;
    pid_t pid_ = -1;
    int out_ = -1;
    int status_ = kRunning;
    bool ended_ = false;
    std::string text_;
    std::string errFile_;
};

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class WatchTest : public BxpackTest {
protected:
    void SetUp() override
    {
        write("site/index.html", "<link rel=stylesheet href=style.css><img src=a.png>\n");
        write("site/style.css", "p { color: red }\n");
        write("site/a.png", "a");
    }
};

// The package directory lies in the watched folder: its saves start no run.
// The folder an include pattern looks in is watched before it holds a match.
TEST_F(WatchTest, EachBurstOfChangesMakesOneSavedRun)
{
    mkdir(path("downloads").c_str(), 0755);
    Background watch({"pack", "--watch", "site/pkg", "site/index.html", "--include", "downloads/*.zip"}, dir.path(),
                     {{"BXPACK_TEST_WATCH_RUNS", "3"}, {"BXPACK_TEST_WATCH_QUIET_MS", "1500"}});
    std::vector<std::string> lines = watch.lines(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(contains(lines[0], " packed: accepted, 3 files")) << lines[0];

    write("site/b.png", "b");
    write("site/index.html", "<link rel=stylesheet href=style.css><img src=b.png>\n");
    write("site/style.css", "p { color: blue }\n");
    lines = watch.lines(2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(contains(lines[1], " changed site/b.png, site/index.html, site/style.css: accepted, 3 files"))
        << lines[1];
    EXPECT_EQ(read("site/pkg/stage/style.css"), "p { color: blue }\n");
    EXPECT_TRUE(has("site/pkg/stage/b.png"));
    EXPECT_FALSE(has("site/pkg/stage/a.png"));

    write("downloads/new.zip", "z");
    lines = watch.lines(3);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(contains(lines[2], " changed downloads/new.zip: accepted, 4 files")) << lines[2];
    EXPECT_TRUE(has("site/pkg/stage/new.zip"));
    EXPECT_EQ(watch.wait(), 0) << watch.errors();
    EXPECT_EQ(run({"verify", "site/pkg"}).status, 0);
}

// A signal during a run lets it finish and save; one while waiting ends the
// watch at once. Either way the package is saved and whole.
TEST_F(WatchTest, ASignalEndsTheWatchAfterTheCurrentRunWithThePackageSaved)
{
    for (const bool duringRun : {true, false}) {
        SCOPED_TRACE(duringRun ? "during the run" : "while waiting");
        const std::string pkgDir = duringRun ? "pkg1" : "pkg2";
        std::vector<std::pair<std::string, std::string>> environment;
        if (duringRun)
            environment.emplace_back("BXPACK_TEST_SIGNAL", "packaging:1");
        Background watch({"pack", "--watch", pkgDir, "site/index.html"}, dir.path(), environment);
        const std::vector<std::string> lines = watch.lines(1);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(contains(lines[0], " packed: accepted, 3 files")) << lines[0];
        if (!duringRun)
            watch.signal(SIGINT);
        EXPECT_EQ(watch.wait(), 0) << watch.errors();
        EXPECT_EQ(watch.lines(1).size(), 1u);
        EXPECT_TRUE(has(pkgDir + "/.happy"));
        EXPECT_EQ(read(pkgDir + "/stage/style.css"), "p { color: red }\n");
        EXPECT_EQ(run({"verify", pkgDir}).status, 0);
    }
}

}  // namespace
