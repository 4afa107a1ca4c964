// Pack.h - "bxpack pack": packaging documents into a package directory, and
// what bxpack makes of a package directory it is given.
#ifndef BXPACK_PACK_H
#define BXPACK_PACK_H

#include <optional>
#include <string>
#include <vector>

// Exit statuses.
enum { kExitOk = 0, kExitFailed = 1, kExitUsage = 2, kExitInterrupted = 130 };

struct PackOptions {
    std::string pkgDir;
    std::vector<std::string> roots;   // paths or "file:" URLs; none: the saved roots
    std::vector<std::string> maps;    // "FROM=TO"
    std::vector<std::string> trusts;  // prefixes: URLs or paths
    // Unset: as saved in the package (handling options) or in its database
    // (placement policies).
    std::optional<bool> followLinks;
    std::optional<bool> strict;
    std::optional<bool> fullPath;
    std::optional<bool> autoDup;
    std::optional<int> jobs;  // threads that parse documents ahead; unset: BXPACK_JOBS or the processors
    bool dryRun = false;
    bool discardScratch = false;
    bool quiet = false;
};

int runPack(const PackOptions& options);

enum class PkgDirState {
    MISSING,        // nothing there
    EMPTY,          // an empty directory
    PACKAGE,        // a package directory
    NOT_DIRECTORY,  // a file or something else
    NOT_PACKAGE,    // a directory with other things in it
    UNREADABLE      // the layout of a package directory with a database that cannot be read
};

// What path is; for every state but PACKAGE, problem says why it is not a
// package directory.
PkgDirState examinePkgDir(const std::string& path, std::string& problem);

#endif
