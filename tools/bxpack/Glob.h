// Glob.h - the files that an "--include" pattern names, expanded by bxpack
// itself (no shell): "*" and "?" within a name, "**" for any depth of folders.
#ifndef BXPACK_GLOB_H
#define BXPACK_GLOB_H

#include <string>
#include <vector>

// Whether name matches pattern, a single name where "*" stands for any run of
// characters and "?" for one; neither stands for a leading ".", which hidden
// names keep out of a wildcard unless the pattern writes it.
bool globMatchesName(const char* pattern, const char* name);

// The regular files (or links to them) that the absolute pattern names,
// sorted and each once. "**" descends into no symbolic link and no hidden
// folder; nothing at or below fenced (a real path, e.g. the package
// directory) is entered or named.
std::vector<std::string> expandGlob(const std::string& pattern, const std::string& fenced);

// The folder that the absolute pattern's matches lie below: its names up
// to the first with a wildcard (the whole pattern's folder when none has).
std::string globFolder(const std::string& pattern);

#endif
