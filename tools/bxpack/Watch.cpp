// Watch.cpp - "bxpack pack --watch": a run, then another whenever a packaged
// source changes, until a signal ends it.
//
// After each run the folders of every packaged source (and of the file a
// linked source leads to), and the folders that are sources themselves (the
// folders that include patterns look in), are watched through inotify. A change to a packaged file, or a name that
// appears in or leaves a watched folder (a new page, a file saved by
// renaming), starts the next run once the changes pause for kQuietMs: so a
// burst of changes makes one run. Nothing at or below the package directory
// counts, which keeps the saves from starting runs. Each run prints one line,
// flushed at once: the time, what changed, and what the save did.
//
// A signal lets the current run finish and save, and ends the watch with
// status 0; a second one ends bxpack at once, as in a single run (and waits
// while a save runs). For the tests, BXPACK_TEST_WATCH_RUNS=N ends the watch
// after N runs, and BXPACK_TEST_WATCH_QUIET_MS sets the pause.
#include "Watch.h"

#include "ExitStatus.h"
#include "Interrupt.h"
#include "Locations.h"
#include "Pack.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

const int kQuietMs = 200;
const int kLongestBurstMs = 2000;  // a run starts then even while changes go on
const uint32_t kEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM
                         | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

long environmentNumber(const char* name, long fallback)
{
    const char* text = getenv(name);
    if (!text)
        return fallback;
    char* end = nullptr;
    const long value = strtol(text, &end, 10);
    return end != text && *end == '\0' && value > 0 ? value : fallback;
}

std::string realPathOf(const std::string& path)
{
    char* real = realpath(path.c_str(), nullptr);
    if (!real)
        return std::string();
    std::string resolved = real;
    free(real);
    return resolved;
}

std::string parentOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// path as it is printed: relative to the current directory when below it.
std::string shown(const std::string& path)
{
    const std::string here = joinPath(absolutePath("."), "");
    return path.compare(0, here.size(), here) == 0 ? path.substr(here.size()) : path;
}

class Watcher {
public:
    explicit Watcher(const std::string& fenced)
        : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)), initError_(errno), fenced_(fenced)
    {
    }
    ~Watcher()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    // Watches the folders of sources from now on, and no others; false with
    // why when one cannot be watched (too many watches, for one).
    bool watch(const std::vector<std::string>& sources, std::string& why)
    {
        if (fd_ < 0) {
            why = std::string("cannot watch: ") + strerror(initError_);
            return false;
        }
        std::set<std::string> folders;
        sourceFiles_.clear();
        for (const std::string& source : sources) {
            const std::string real = realPathOf(source);
            for (const std::string& path : {source, real}) {
                if (path.empty())
                    continue;
                sourceFiles_.insert(path);
                folders.insert(isDirectory(path) ? path : parentOf(path));
            }
        }
        std::map<int, std::string> watched;
        for (const std::string& folder : folders) {
            if (isFenced(realPathOf(folder)))
                continue;
            const int wd = inotify_add_watch(fd_, folder.c_str(), kEvents);
            if (wd >= 0) {
                watched[wd] = folder;
            } else if (errno == ENOSPC || errno == ENOMEM) {
                why = "cannot watch " + quoted(folder) + " (" + strerror(errno)
                      + "; the limit is /proc/sys/fs/inotify/max_user_watches)";
                return false;
            }
            // A folder gone meanwhile is not watched: the run that follows
            // its parent's change will say what is missing.
        }
        for (const auto& entry : folders_) {
            if (!watched.count(entry.first))
                inotify_rm_watch(fd_, entry.first);
        }
        folders_ = watched;
        return true;
    }

    // Waits for a change and for the pause after it; false when a signal
    // came first. changed gets the paths that changed, sorted.
    bool wait(std::vector<std::string>& changed, int quietMs)
    {
        std::set<std::string> paths;
        while (true) {
            int timeout = -1;
            if (!paths.empty()) {
                const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - burstStart_)
                                         .count();
                if (elapsed >= kLongestBurstMs)
                    break;
                timeout = static_cast<int>(std::min<long long>(quietMs, kLongestBurstMs - elapsed));
            }
            struct pollfd fds[2] = {{fd_, POLLIN, 0}, {interrupt::wakeDescriptor(), POLLIN, 0}};
            if (interrupt::stopAsked())
                return false;
            const int ready = poll(fds, 2, timeout);
            if (interrupt::stopAsked())
                return false;
            if (ready == 0)
                break;  // quiet for long enough
            if (ready < 0 && errno != EINTR)
                return false;
            if (ready > 0 && (fds[0].revents & POLLIN)) {
                const bool wasEmpty = paths.empty();
                readEvents(paths);
                if (wasEmpty && !paths.empty())
                    burstStart_ = std::chrono::steady_clock::now();
            }
        }
        changed.assign(paths.begin(), paths.end());
        return true;
    }

private:
    bool isFenced(const std::string& path) const
    {
        return !path.empty() && (path == fenced_ || path.compare(0, fenced_.size() + 1, fenced_ + "/") == 0);
    }

    // Reads the events waiting, adding the paths that count to paths.
    void readEvents(std::set<std::string>& paths)
    {
        alignas(inotify_event) char buffer[sizeof(inotify_event) + NAME_MAX + 1];
        ssize_t length;
        while ((length = read(fd_, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < length;) {
                const inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW) {
                    paths.insert("(more changes than could be followed)");
                    continue;
                }
                const auto folder = folders_.find(event->wd);
                if (folder == folders_.end())
                    continue;
                if (event->mask & IN_IGNORED) {
                    folders_.erase(folder);
                    continue;
                }
                const std::string path =
                    event->len > 0 ? joinPath(folder->second, event->name) : folder->second;
                if (counts(path, event))
                    paths.insert(path);
            }
        }
    }

    // A change to a source counts, and so does a name that appears in or
    // leaves a watched folder, unless it is hidden or a backup ("~") as
    // editors leave them, or lies in the package directory.
    bool counts(const std::string& path, const inotify_event* event) const
    {
        if (sourceFiles_.count(path))
            return true;
        if (!(event->mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF)))
            return false;
        const std::string name = path.substr(path.find_last_of('/') + 1);
        if (name.empty() || name[0] == '.' || name.back() == '~')
            return false;
        return !isFenced(joinPath(realPathOf(parentOf(path)), name));
    }

    int fd_;
    int initError_;
    const std::string fenced_;
    std::map<int, std::string> folders_;  // by watch descriptor
    std::set<std::string> sourceFiles_;
    std::chrono::steady_clock::time_point burstStart_;
};

// "a, b and 3 more", paths as shown.
std::string describe(const std::vector<std::string>& changed)
{
    const size_t kNamed = 3;
    std::string text;
    for (size_t i = 0; i < changed.size() && i < kNamed; ++i)
        text += (i ? ", " : "") + shown(changed[i]);
    if (changed.size() > kNamed)
        text += " and " + std::to_string(changed.size() - kNamed) + " more";
    return text;
}

void printRun(const std::string& what, int status, const PackOutcome& outcome)
{
    char clock[16];
    const time_t now = time(nullptr);
    struct tm local;
    strftime(clock, sizeof clock, "%H:%M:%S", localtime_r(&now, &local));
    std::string result;
    if (outcome.accepted)
        result = "accepted, " + std::to_string(outcome.packagedFiles) + " file"
                 + (outcome.packagedFiles == 1 ? "" : "s");
    else if (outcome.saved)
        result = "saved as not accepted (errors above)";
    else
        result = "failed, nothing saved (exit status " + std::to_string(status) + ")";
    printf("%s %s: %s\n", clock, what.c_str(), result.c_str());
    fflush(stdout);
}

}  // namespace

int runWatch(const PackOptions& options)
{
    interrupt::install();
    interrupt::deferToEndOfRun();
    if (interrupt::wakeDescriptor() < 0) {
        fprintf(stderr, "bxpack: cannot watch: %s\n", strerror(errno));
        return kExitFailed;
    }
    PackOptions each = options;
    each.watch = false;
    each.quiet = true;  // one line a run, and diagnostics
    const long runs = environmentNumber("BXPACK_TEST_WATCH_RUNS", LONG_MAX);
    const int quietMs = static_cast<int>(environmentNumber("BXPACK_TEST_WATCH_QUIET_MS", kQuietMs));

    std::unique_ptr<Watcher> watcher;
    std::string what = "packed";
    for (long run = 1;; ++run) {
        PackOutcome outcome;
        const int status = packOnce(each, outcome);
        if (run == 1 && (status == kExitUsage || outcome.sources.empty())) {
            printRun(what, status, outcome);
            return status;  // nothing to watch
        }
        if (!watcher)
            watcher = std::make_unique<Watcher>(realPathOf(options.pkgDir));
        // Watched before the line says the run is over: a change made after
        // it is always seen.
        std::string why;
        if (!watcher->watch(outcome.sources, why)) {
            printRun(what, status, outcome);
            fprintf(stderr, "bxpack: %s\n", why.c_str());
            return kExitFailed;
        }
        printRun(what, status, outcome);
        if (interrupt::stopAsked() || run >= runs)
            return kExitOk;
        std::vector<std::string> changed;
        if (!watcher->wait(changed, quietMs))
            return kExitOk;
        what = "changed " + describe(changed);
    }
}
