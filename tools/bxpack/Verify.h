// Verify.h - "bxpack verify": checking that a saved package holds every file
// its documents reference, and that none of them leads outside it.
#ifndef BXPACK_VERIFY_H
#define BXPACK_VERIFY_H

#include <string>

// Checks the documents of pkgDir's stage and prints what it found, as text
// or as JSON; the exit status (kExitOk when no problem was found).
int runVerify(const std::string& pkgDir, bool json);

#endif
