// PkgDir.cpp - telling a package directory from what is not one.
#include "PkgDir.h"

#include "Locations.h"

#include <BxEngine.h>
#include <BxErrorList.h>
#include <JnString.h>

#include <dirent.h>

#include <cstdio>
#include <memory>

namespace {

// A directory that cannot be opened counts as not empty, so examinePkgDir goes on to its layout
// checks instead of reporting EMPTY.
bool isEmptyDirectory(const std::string& path)
{
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return false;
    bool empty = true;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // readdir also lists the directory itself and its parent, so an empty directory still
        // yields these two names.
        if (name != "." && name != "..") {
            empty = false;
            break;
        }
    }
    closedir(dir);
    return empty;
}

}  // namespace

// The checks run from the plainest to the costliest and the first that settles the state returns;
// problem is left untouched for PACKAGE.
PkgDirState examinePkgDir(const std::string& path, std::string& problem, bool layoutOnly)
{
    const std::string shown = quoted(path);
    if (!exists(path)) {
        problem = shown + " does not exist";
        return PkgDirState::MISSING;
    }
    if (!isDirectory(path)) {
        problem = shown + " is not a directory; it was left alone";
        return PkgDirState::NOT_DIRECTORY;
    }
    // Tested before the layout, since an empty directory lacks the three folders too and would
    // come out as NOT_PACKAGE.
    if (isEmptyDirectory(path)) {
        problem = shown + " is an empty directory, not a package directory";
        return PkgDirState::EMPTY;
    }
    bool layout = true;
    for (const char* entry : {".src", ".scratch", "stage"})
        layout = layout && isDirectory(joinPath(path, entry));
    // layoutOnly spares the engine's check only when all three folders are there; with one
    // missing, the engine is still asked.
    if ((layout && layoutOnly) || BxEngine::isPkgDir(path.c_str()))
        return PkgDirState::PACKAGE;
    if (!layout) {
        problem = shown + " is neither empty nor a package directory; it was left alone";
        return PkgDirState::NOT_PACKAGE;
    }
    // Let the engine say what is wrong with the database.
    const std::string database = joinPath(path, ".zarnupackage");
    // This engine serves only to collect the error text, so it gets no preference callbacks; the
    // state is UNREADABLE whatever the read yields.
    std::unique_ptr<BxEngine> probe(BxEngine::create(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                     nullptr));
    BxErrorList errors;
    probe->readFrom(database.c_str(), errors);
    problem = shown + " looks like a package directory, but its database " + quoted(database)
              + " cannot be read: it was written by another version, or it is damaged; it was left alone";
    std::string detail = errors.toString().getString();
    // Trailing newlines go, so "bad\n\n" adds one line "bad", and a text of newlines alone adds
    // nothing.
    while (!detail.empty() && detail.back() == '\n')
        detail.pop_back();
    if (!detail.empty())
        problem += "\n" + detail;
    return PkgDirState::UNREADABLE;
}

// Leaves layoutOnly false, so the three folders alone are not enough: the engine must accept the
// directory as well.
bool isPackageOrSayWhy(const std::string& path)
{
    std::string problem;
    if (examinePkgDir(path, problem) == PkgDirState::PACKAGE)
        return true;
    fprintf(stderr, "bxpack: %s\n", problem.c_str());
    return false;
}
