// Archive.h - "bxpack archive": a package's saved stage as one deterministic
// archive with a manifest, and the pieces that checking such an archive
// shares with writing it.
#ifndef BXPACK_ARCHIVE_H
#define BXPACK_ARCHIVE_H

#include <cstdint>
#include <string>
#include <vector>

// The name of the manifest at the top of every archive.
constexpr const char kManifestName[] = ".bxpack-manifest.json";

// One file, folder or symbolic link of a stage.
struct StageEntry {
    enum Kind { FILE, FOLDER, LINK };
    std::string path;  // relative to the stage, "/" between folders
    Kind kind = FILE;
    uint64_t size = 0;       // FILE
    bool executable = false; // FILE: some execute bit is set
    std::string sha256;      // FILE: the digest of its bytes, in hexadecimal
    std::string linkTarget;  // LINK
};

// Every entry below stage, sorted by path bytes, files with their digests.
// False, with why, when one cannot be read or is no file, folder or link.
bool collectStage(const std::string& stage, std::vector<StageEntry>& entries, std::string& why);

// The manifest of entries, with the stage paths of the root pages.
std::string manifestText(const std::vector<StageEntry>& entries, const std::vector<std::string>& roots);

// Writes PKGDIR's saved stage to OUT, its format from OUT's name; an exit
// status.
int runArchive(const std::string& pkgDir, const std::string& out);

#endif
