// Unprivileged.h - runs part of a test as an ordinary user, so that a test of
// what permissions forbid proves something when the suite runs as root.
//
// Root reads and removes what permissions forbid, so as root the body runs in
// a child process as the user "nobody" (uid and gid 65534), after the test's
// own directory is handed to that user. Anyone else runs the body in place.
#ifndef BX_TEST_UNPRIVILEGED_H
#define BX_TEST_UNPRIVILEGED_H

#include <gtest/gtest.h>

#include <ftw.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace unprivileged {

constexpr uid_t kNobody = 65534;
constexpr int kCannotRun = 77;  // the child could not become nobody or reach what it needs

inline int giveToNobody(const char* path, const struct stat*, int, struct FTW*)
{
    return lchown(path, kNobody, kNobody) == 0 ? 0 : -1;
}

}  // namespace unprivileged

// Runs body with the permissions of an ordinary user. ownDir (the test's
// temporary directory) becomes that user's; needed lists files the body runs
// (a program under test) that the user must be able to execute.
inline void runUnprivileged(const std::string& ownDir, const std::function<void()>& body,
                            const std::vector<std::string>& needed = {})
{
    using namespace unprivileged;
    if (geteuid() != 0) {
        body();
        return;
    }
    ASSERT_EQ(nftw(ownDir.c_str(), giveToNobody, 16, FTW_PHYS), 0) << "cannot hand " << ownDir << " to nobody";
    fflush(stdout);
    fflush(stderr);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(kCannotRun);
        for (const std::string& path : needed) {
            if (access(path.c_str(), X_OK) != 0) {
                fprintf(stderr, "nobody cannot run %s\n", path.c_str());
                _exit(kCannotRun);
            }
        }
        body();
        fflush(stdout);
        fflush(stderr);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the unprivileged part of the test died";
    if (WEXITSTATUS(status) == kCannotRun)
        GTEST_SKIP() << "cannot run this test as the user nobody here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the part of the test run as nobody failed (see above)";
}

#endif
