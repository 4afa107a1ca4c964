// BxPathNames.h - directory and base names by the POSIX rules, and a URL
// renamed within its directory. Not API: shared by the library's sources.
#ifndef BX_PATH_NAMES_H
#define BX_PATH_NAMES_H

#include <QuorlUrl.h>

#include <libgen.h>

#include <cstring>
#include <string>
#include <vector>

// dirname and basename may write into their argument, so they work on a
// private copy. An empty path gives ".".
inline std::string posixDirname(const char* path)
{
    std::vector<char> copy(path, path + std::strlen(path) + 1);
    return dirname(copy.data());
}

inline std::string posixBasename(const char* path)
{
    // Without a trailing "/" the base name is what follows the last "/".
    const size_t length = std::strlen(path);
    if (length > 0 && path[length - 1] != '/') {
        const char* slash = std::strrchr(path, '/');
        return slash ? slash + 1 : path;
    }
    std::vector<char> copy(path, path + length + 1);
    return basename(copy.data());
}

// url with baseName in place of its file name: the same directory, with the
// other components kept. A new URL owned by the caller.
inline QuorlUrl* makeUrlWithBaseName(const QuorlUrl& url, const char* baseName)
{
    std::string path = posixDirname(url.path ? url.path : "");
    if (path.empty() || path.back() != '/')
        path += "/";
    path += baseName;
    return new QuorlUrl(url.scheme, url.netloc, path.c_str(), url.params, url.query,
                        url.fragment);
}

#endif
