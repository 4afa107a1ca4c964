// RunNote.h - what a pack run leaves in the record of its outputs for the
// next one: how the command line set the package up, what the run printed,
// and what it found at its roots and include patterns. With it, a run that
// finds nothing changed since can say what the last one said without the
// engine.
#ifndef BXPACK_RUN_NOTE_H
#define BXPACK_RUN_NOTE_H

#include <string>
#include <vector>

struct RunNote {
    // The command line's settings of the package in a form of their own
    // (PackRun::commandLineSettings); "" for none.
    std::string settings;
    struct Root {
        std::string reached;  // the path it was given as
        std::string real;     // and the file's path without links
    };
    std::vector<Root> roots;  // those asked for, in order
    struct Include {
        std::string pattern;
        std::vector<std::string> files;  // what it matched, in order
    };
    std::vector<Include> includes;
    std::string printed;   // the diagnostics as printed
    int held = 0;          // warnings counted but not printed
    std::vector<std::string> rootPages;  // the roots' files, below the stage

    std::string encode() const;
    // False when text is no note of this version.
    bool decode(const std::string& text);
};

#endif
