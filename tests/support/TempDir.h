// TempDir.h - a temporary directory for a test, removed with everything in it
// when the object goes out of scope.
//
// The path is the directory's real path, so tests that compare resolved paths
// are not thrown off by a symbolic link in TMPDIR.
#ifndef BX_TEST_TEMP_DIR_H
#define BX_TEST_TEMP_DIR_H

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

class TempDir {
public:
    TempDir()
    {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/bxtest.XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data()))
            throw std::runtime_error("mkdtemp failed for " + pattern);
        char* real = realpath(buffer.data(), nullptr);
        path_ = real ? real : buffer.data();
        free(real);
    }

    ~TempDir() { removeTree(AT_FDCWD, path_.c_str()); }

    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }

    // The absolute path of name inside the directory.
    std::string at(const std::string& name) const { return path_ + "/" + name; }

    // Writes a file (its parent directories must exist) and returns its path.
    std::string writeFile(const std::string& name, const std::string& contents = "") const
    {
        const std::string filePath = at(name);
        FILE* file = fopen(filePath.c_str(), "w");
        if (!file)
            throw std::runtime_error("cannot create " + filePath);
        fwrite(contents.data(), 1, contents.size(), file);
        fclose(file);
        return filePath;
    }

    std::string makeDir(const std::string& name) const
    {
        const std::string dirPath = at(name);
        if (mkdir(dirPath.c_str(), 0755) != 0)
            throw std::runtime_error("cannot make directory " + dirPath);
        return dirPath;
    }

    // Makes name a symbolic link holding target (as given) and returns its path.
    std::string makeSymlink(const std::string& target, const std::string& name) const
    {
        const std::string linkPath = at(name);
        if (symlink(target.c_str(), linkPath.c_str()) != 0)
            throw std::runtime_error("cannot make symbolic link " + linkPath);
        return linkPath;
    }

private:
    // Removes name (relative to dirFd) and everything under it, never
    // following a symbolic link. Works through directory descriptors, so a
    // tree deeper than the longest path is removed too.
    static void removeTree(int dirFd, const char* name)
    {
        if (unlinkat(dirFd, name, 0) == 0)
            return;
        const int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (fd < 0)
            return;
        DIR* dir = fdopendir(fd);
        if (!dir) {
            close(fd);
            return;
        }
        std::vector<std::string> entries;
        while (dirent* entry = readdir(dir)) {
            const std::string entryName = entry->d_name;
            if (entryName != "." && entryName != "..")
                entries.push_back(entryName);
        }
        for (const std::string& entryName : entries)
            removeTree(fd, entryName.c_str());
        closedir(dir);
        unlinkat(dirFd, name, AT_REMOVEDIR);
    }

    std::string path_;
};

#endif
