// Glob.cpp - pattern matching on names and the walk over folders.
#include "Glob.h"

#include "Locations.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <set>

// Matches one whole path component, not a path. "*" takes any run of bytes, even none, and "?"
// exactly one byte; other characters stand for themselves, and nothing escapes a wildcard.
bool globMatchesName(const char* pattern, const char* name)
{
    // A leading dot must be written out in the pattern: "*" does not match ".git", but ".*" does.
    if (name[0] == '.' && pattern[0] != '.')
        return false;
    // The classic backtracking match: on a mismatch, the last "*" takes one
    // more character.
    const char* star = nullptr;
    // Where in name the text after the last "*" was last tried. For "*.html" on "a.b.html" it
    // moves from 0 to 3, so the star ends up holding "a.b".
    const char* resume = nullptr;
    while (*name) {
        // Tested before equality, so that a "*" in the name itself can't use up the wildcard as a
        // plain character.
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || *pattern == *name) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    // With the name used up, only stars may be left, as they can match nothing: "a*" matches "a",
    // "a*b" does not.
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

namespace {

bool hasWildcard(const std::string& component)
{
    return component.find_first_of("*?") != std::string::npos;
}

// Walks the file system one pattern component at a time and gathers regular files in a set, which
// sorts them and drops those reached twice. It holds a reference to components, which must outlive
// it. The fence is compared with resolved paths, so it must be a resolved path without a final
// slash.
class GlobWalk {
public:
    GlobWalk(const std::vector<std::string>& components, const std::string& fenced)
        : components_(components), fenced_(fenced)
    {
    }

    // Matches components from index on against what lies in dir.
    void walk(const std::string& dir, size_t index)
    {
        // Stops here so that nothing below the fence is listed at all.
        if (isFenced(dir))
            return;
        const std::string& component = components_[index];
        const bool last = index + 1 == components_.size();
        if (component == "**") {
            if (!last)
                walk(dir, index + 1);  // no folder at all
            for (const std::string& name : names(dir, nullptr)) {
                const std::string path = joinPath(dir, name);
                struct stat status;
                if (last)
                    addFile(path);
                // lstat does not follow links, so a link back to a parent folder can't make the
                // walk endless. Folders with a leading dot are not entered, though a final "**"
                // does take files with such names.
                if (name[0] != '.' && lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
                    walk(path, index);
            }
            return;
        }
        // A component without wildcards is used as it stands, without listing dir, so it can also
        // name an entry with a leading dot.
        const std::vector<std::string> candidates =
            hasWildcard(component) ? names(dir, component.c_str()) : std::vector<std::string>{component};
        for (const std::string& name : candidates) {
            const std::string path = joinPath(dir, name);
            if (last)
                addFile(path);
            else if (isDirectory(path))
                walk(path, index + 1);
        }
    }

    std::vector<std::string> files() const { return std::vector<std::string>(files_.begin(), files_.end()); }

private:
    // The entries of dir, those matching pattern when it is given.
    static std::vector<std::string> names(const std::string& dir, const char* pattern)
    {
        // A folder that can't be opened counts as empty. The list is complete and the stream
        // closed before the walk goes deeper, so depth costs no open descriptors.
        std::vector<std::string> found;
        DIR* stream = opendir(dir.c_str());
        if (!stream)
            return found;
        while (const dirent* entry = readdir(stream)) {
            const std::string name = entry->d_name;
            if (name != "." && name != ".." && (!pattern || globMatchesName(pattern, name.c_str())))
                found.push_back(name);
        }
        closedir(stream);
        return found;
    }

    bool isFenced(const std::string& path) const
    {
        if (fenced_.empty())
            return false;
        char* real = realpath(path.c_str(), nullptr);
        if (!real)
            return false;
        const std::string resolved = real;
        free(real);
        // The added slash keeps a fence of /a/b from covering /a/bc.
        return resolved == fenced_ || resolved.compare(0, fenced_.size() + 1, fenced_ + "/") == 0;
    }

    void addFile(const std::string& path)
    {
        struct stat status;
        // stat follows links, so a link to a regular file counts. The fence is tested again
        // because such a link may lead into it.
        if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && !isFenced(path))
            files_.insert(path);
    }

    const std::vector<std::string>& components_;
    const std::string fenced_;
    std::set<std::string> files_;
};

}  // namespace

std::vector<std::string> expandGlob(const std::string& pattern, const std::string& fenced)
{
    std::vector<std::string> components;
    // Starts after the leading slash and skips empty components: "/a//b/" gives "a" and "b".
    for (size_t start = 1; start <= pattern.size();) {
        size_t slash = pattern.find('/', start);
        if (slash == std::string::npos)
            slash = pattern.size();
        if (slash > start)
            components.push_back(pattern.substr(start, slash - start));
        start = slash + 1;
    }
    // A relative pattern, an empty one and "/" alone match nothing.
    if (pattern.empty() || pattern[0] != '/' || components.empty())
        return {};
    GlobWalk walk(components, fenced);
    walk.walk("/", 0);
    return walk.files();
}

std::string globFolder(const std::string& pattern)
{
    const size_t wildcard = pattern.find_first_of("*?");
    const size_t slash = pattern.find_last_of('/', wildcard == std::string::npos ? std::string::npos : wildcard);
    return slash == std::string::npos || slash == 0 ? "/" : pattern.substr(0, slash);
}
