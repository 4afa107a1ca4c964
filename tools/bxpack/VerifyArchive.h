// VerifyArchive.h - "bxpack verify ARCHIVE": an archive that "bxpack
// archive" wrote, checked as a package is, and against its manifest.
#ifndef BXPACK_VERIFY_ARCHIVE_H
#define BXPACK_VERIFY_ARCHIVE_H

#include <string>

// Whether path names a file (an archive to verify), not a directory.
bool isArchiveFile(const std::string& path);

// Unpacks archive into a private temporary directory, refusing every entry
// that would land outside it, checks each file's size and SHA-256 against
// the manifest and the documents as runVerify does, and prints what it
// found; the exit status.
int runVerifyArchive(const std::string& archive, bool json);

#endif
