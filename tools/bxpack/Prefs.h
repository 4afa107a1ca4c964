// Prefs.h - bxpack's preferences, kept in a package's ".prefs" file through
// the engine's four preference callbacks: the handling options that a second
// run on the same package reuses unless its command line says otherwise.
#ifndef BXPACK_PREFS_H
#define BXPACK_PREFS_H

#include <BxEngine.h>
#include <BxWebHandlers.h>

#include <functional>
#include <string>
#include <vector>

// The engine's callbacks work on one PackPrefs, their data word.
struct PackPrefs {
    BxWebOptions options;
    std::vector<std::string> includes;  // the "--include" patterns, absolute
    // How many of the engine's roots, first in root order, were asked for as
    // roots; those after them are included files. -1: all of them.
    int askedRoots = -1;
    // Run by the callback that writes the preferences once it has written
    // them (or failed to), which a save calls before it commits.
    std::function<void()> beforeSave;

    // A new engine whose preference callbacks read and write prefs.
    static BxEngine* newEngine(PackPrefs& prefs);
};

#endif
