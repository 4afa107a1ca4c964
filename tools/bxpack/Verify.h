// Verify.h - "bxpack verify": checking that a saved package holds every file
// its documents reference, and that none of them leads outside it.
#ifndef BXPACK_VERIFY_H
#define BXPACK_VERIFY_H

#include <string>
#include <vector>

// A problem, or a reference broken in the original documents already.
struct Finding {
    const char* kind;       // "missing", "outside", "unreadable", or "entry" (of an archive)
    std::string document;   // its path inside the stage; for "entry", the entry's name
    int line;               // 0: the document as a whole
    std::string reference;  // the URL text, as the scan gives it
    std::string target;     // the file it names; for "unreadable" and "entry", what is wrong
};

// Checks the documents of pkgDir's stage and prints what it found, as text
// or as JSON; the exit status (kExitOk when no problem was found).
int runVerify(const std::string& pkgDir, bool json);

// The same for the stage in dir, unpacked from an archive (no package
// directory, no report), entryProblems (kind "entry") coming first.
int verifyUnpacked(const std::string& dir, std::vector<Finding> entryProblems, bool json);

#endif
