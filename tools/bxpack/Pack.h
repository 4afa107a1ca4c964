// Pack.h - "bxpack pack": packaging documents into a package directory.
#ifndef BXPACK_PACK_H
#define BXPACK_PACK_H

#include <optional>
#include <string>
#include <vector>

struct PackOptions {
    std::string pkgDir;
    std::vector<std::string> roots;   // paths or "file:" URLs; none: the saved roots
    std::vector<std::string> maps;    // "FROM=TO"
    std::vector<std::string> trusts;  // prefixes: URLs or paths
    std::vector<std::string> includes;  // patterns of files packaged as extra roots
    bool noInclude = false;             // the saved patterns go
    // Unset: as saved in the package (handling options) or in its database
    // (placement policies).
    std::optional<bool> followLinks;
    std::optional<bool> strict;
    std::optional<bool> fullPath;
    std::optional<bool> autoDup;
    std::optional<int> jobs;  // threads that parse documents ahead; unset: BXPACK_JOBS or the processors
    bool checksum = false;  // sources are compared with the saved package by content
    bool dryRun = false;
    bool diff = false;  // a dry run prints what its save would change
    bool json = false;  // that, as JSON
    bool watch = false;
    bool discardScratch = false;
    bool quiet = false;
};

int runPack(const PackOptions& options);

// What one run did, for watch mode.
struct PackOutcome {
    // The local files its parts came from, its roots, and the folders its
    // include patterns look in.
    std::vector<std::string> sources;
    bool saved = false;                // the save committed
    bool accepted = false;             // ... as accepted
    int packagedFiles = 0;
};

// One run of "bxpack pack", the signals already caught; the exit status.
int packOnce(const PackOptions& options, PackOutcome& outcome);

#endif
