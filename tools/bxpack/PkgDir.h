// PkgDir.h - what bxpack makes of a package directory it is given: the pack
// command makes one where there is none, inspect and verify read only one.
#ifndef BXPACK_PKG_DIR_H
#define BXPACK_PKG_DIR_H

#include <string>

enum class PkgDirState {
    MISSING,        // nothing there
    EMPTY,          // an empty directory
    PACKAGE,        // a package directory
    NOT_DIRECTORY,  // a file or something else
    NOT_PACKAGE,    // a directory with other things in it
    UNREADABLE      // the layout of a package directory with a database that cannot be read
};

// What path is; for every state but PACKAGE, problem says why it is not a
// package directory. With layoutOnly, a directory with the folders of a
// package is taken for one without reading its database, for a caller that
// opens it next (and asks again when that fails).
PkgDirState examinePkgDir(const std::string& path, std::string& problem, bool layoutOnly = false);

// Whether path is a package directory; when it is not, why is printed.
bool isPackageOrSayWhy(const std::string& path);

#endif
