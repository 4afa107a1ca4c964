// DruDir.cpp - directory walking and recursive removal that never follow a
// symbolic link.
//
// Removal works on directory descriptors: each entry is examined with
// fstatat(AT_SYMLINK_NOFOLLOW) and each directory opened with
// openat(O_NOFOLLOW | O_DIRECTORY) relative to its parent's descriptor, so a
// link met anywhere, or swapped in while the removal runs, is unlinked as a
// link and never leads outside the tree. The walk is iterative and holds one
// descriptor at a time: it climbs back through "..", checking that it arrives
// in the directory it came from, so neither the stack nor the descriptor
// table grows with the depth of the tree.
#include "DruDir.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// One directory on the way down from the top of the removal.
struct Level {
    int fd = -1;                     // open only while this is the deepest level
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;                // its name in the level above
    std::vector<std::string> names;  // its entries, read when it was entered
    size_t next = 0;                 // the entry to handle next
};

// What handling one entry led to.
enum class Step { removed, failed, descend };

}  // namespace

static bool isDotOrDotDot(const char* name)
{
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

// The names in the directory open on fd, except "." and "..". The caller
// keeps fd. False when the directory cannot be read to its end.
static bool listEntries(int fd, std::vector<std::string>& names)
{
    const int listFd = dup(fd);
    if (listFd < 0)
        return false;
    DIR* dir = fdopendir(listFd);
    if (!dir) {
        close(listFd);
        return false;
    }
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        if (!isDotOrDotDot(entry->d_name))
            names.emplace_back(entry->d_name);
        errno = 0;
    }
    const bool complete = errno == 0;
    closedir(dir);
    return complete;
}

// Opens the directory name inside atFd without following a link, and lists
// it. On failure errno tells why.
static bool enterLevel(int atFd, const std::string& name, Level& level)
{
    level.fd = openat(atFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (level.fd < 0)
        return false;
    struct stat status;
    if (fstat(level.fd, &status) != 0 || !listEntries(level.fd, level.names)) {
        const int reason = errno;
        close(level.fd);
        level.fd = -1;
        errno = reason;
        return false;
    }
    level.device = status.st_dev;
    level.inode = status.st_ino;
    level.name = name;
    return true;
}

// Removes a link or file; a missing one counts as removed.
static bool unlinkEntry(int atFd, const std::string& name)
{
    return unlinkat(atFd, name.c_str(), 0) == 0 || errno == ENOENT;
}

static bool removeEmptyDir(int atFd, const std::string& name)
{
    return unlinkat(atFd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

// Removes the entry name inside atFd unless it is a directory, which is
// entered into level instead.
static Step handleEntry(int atFd, const std::string& name, Level& level)
{
    struct stat status;
    if (fstatat(atFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Step::removed : Step::failed;
    if (!S_ISDIR(status.st_mode))
        return unlinkEntry(atFd, name) ? Step::removed : Step::failed;
    if (enterLevel(atFd, name, level))
        return Step::descend;
    // It may have gone, or been replaced by a link or file, since fstatat.
    if (errno == ENOENT)
        return Step::removed;
    if (errno == ELOOP || errno == ENOTDIR)
        return unlinkEntry(atFd, name) ? Step::removed : Step::failed;
    return Step::failed;
}

// Reopens the parent of the deepest level through its "..", which must be the
// directory that was entered on the way down.
static bool climbTo(Level& parent, const Level& child)
{
    parent.fd = openat(child.fd, "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (parent.fd < 0)
        return false;
    struct stat status;
    if (fstat(parent.fd, &status) == 0 && status.st_dev == parent.device && status.st_ino == parent.inode)
        return true;
    close(parent.fd);
    parent.fd = -1;
    return false;
}

// Removes the entry name inside atFd, a directory with everything in it.
// Entries that cannot be removed are left and the walk goes on with the
// others; the result says whether everything went.
static bool removeTree(int atFd, const std::string& name)
{
    std::vector<Level> levels(1);
    const Step first = handleEntry(atFd, name, levels[0]);
    if (first != Step::descend)
        return first == Step::removed;

    bool ok = true;
    while (true) {
        Level& level = levels.back();
        if (level.next < level.names.size()) {
            Level child;
            const Step step = handleEntry(level.fd, level.names[level.next++], child);
            if (step == Step::failed)
                ok = false;
            if (step != Step::descend)
                continue;
            close(level.fd);
            level.fd = -1;
            levels.push_back(std::move(child));
            continue;
        }

        // The deepest directory is empty now, or holds what could not go:
        // remove it from the directory above.
        if (levels.size() == 1) {
            close(level.fd);
            return removeEmptyDir(atFd, level.name) && ok;
        }
        Level& parent = levels[levels.size() - 2];
        const bool climbed = climbTo(parent, level);
        close(level.fd);
        if (!climbed)
            return false;
        if (!removeEmptyDir(parent.fd, level.name))
            ok = false;
        levels.pop_back();
    }
}

// path without its trailing slashes, which would make the system follow a
// link at its end; "/" stays "/".
static std::string withoutTrailingSlashes(const char* path)
{
    std::string trimmed(path);
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    return trimmed;
}

static const char* lastComponent(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

// Removes whatever is at path: a link or file with unlink, a directory with
// its content. A missing path counts as removed. Paths that end in ".", ".."
// or name the root are refused: removing them would reach beyond the entry
// the name seems to denote.
static int removePath(const char* path)
{
    if (!path || !*path)
        return -1;
    const std::string target = withoutTrailingSlashes(path);
    const char* name = lastComponent(target);
    if (!*name || isDotOrDotDot(name))
        return -1;
    return removeTree(AT_FDCWD, target) ? 0 : -1;
}

// The directory is read in full before proc runs, so proc may remove entries.
// A dir that is a symbolic link is never walked: the link itself is the one
// entry handed to proc, so that DruUnlinkProc removes it as a link and the
// content it points at stays untouched.
int DruApplyToDir(const char* dir, int (*proc)(const char* path, void* data), void* data)
{
    if (!dir || !*dir || !proc)
        return -1;
    const std::string top = withoutTrailingSlashes(dir);
    const int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        struct stat st;
        if (lstat(top.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return proc(top.c_str(), data) == 0 ? 0 : -1;
        return -1;
    }
    std::vector<std::string> names;
    const bool listed = listEntries(fd, names);
    close(fd);

    const std::string prefix = top == "/" ? top : top + "/";
    bool ok = listed;
    for (const std::string& name : names) {
        if (proc((prefix + name).c_str(), data) != 0)
            ok = false;
    }
    return ok ? 0 : -1;
}

int DruUnlinkProc(const char* path, void* /*data*/)
{
    return removePath(path);
}

// Like DruUnlinkProc: a link at path is removed as a link, a file is removed.
int DruUnlinkDirRecursive(const char* path, const char* /*unused*/)
{
    return removePath(path);
}
