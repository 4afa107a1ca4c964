// Diff.h - what saving a dry run's scratch stage would do to the saved stage
// of a package: the files it would add, change, rename and remove.
#ifndef BXPACK_DIFF_H
#define BXPACK_DIFF_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct StageDiff {
    struct File {
        std::string path;  // relative to the stage
        uint64_t size;
    };
    std::vector<File> added;
    std::vector<File> changed;
    std::vector<std::pair<std::string, std::string>> renamed;  // from, to
    std::vector<std::string> removed;
};

// Compares pkgDir's scratch stage with its saved stage. A file whose part (the
// same URL in the saved report and in the scratch copy's) has a new output
// path is renamed, whatever its contents. False, with why, when a stage
// cannot be read.
bool diffStages(const std::string& pkgDir, StageDiff& diff, std::string& why);

// One line per path, sorted by path, then the counts.
std::string diffText(const StageDiff& diff);

// An object with the arrays added, changed, renamed and removed.
std::string diffJson(const StageDiff& diff);

#endif
