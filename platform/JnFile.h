/// @file
/// JnFile.h - text files that start with a header line, read and written by the
/// attribute scribe.
#ifndef JN_FILE_H
#define JN_FILE_H

#include "JnBasic.h"

#include <cstdio>

/// An open text file for JnAttrScribe; made through JnOutput or JnInput.
class JnFile {
public:
    virtual ~JnFile();  ///< Closes the file if it is still open.
    JnBool close();  ///< True when the file was open and closed cleanly.

protected:
    explicit JnFile(FILE* fp);  ///< Takes ownership of fp.
    FILE* fp_;                  ///< The open file, or null once closed.

private:
    JnFile(const JnFile&) = delete;
    JnFile& operator=(const JnFile&) = delete;
    friend struct JnAttrScribe;
    friend class JnAttrStream;
};

/// A file written from its start, after a header line.
class JnOutput : public JnFile {
public:
    /// Creates or truncates path and writes header as its first line; null
    /// when it cannot be opened.
    static JnOutput* create(const char* path, const char* header);

private:
    using JnFile::JnFile;
};

/// A file read after its header line.
class JnInput : public JnFile {
public:
    /// Opens path for reading past its header line; null when the file cannot
    /// be opened or does not start with the header.
    static JnInput* create(const char* path, const char* header);

private:
    using JnFile::JnFile;
};

#endif
