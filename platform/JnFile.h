// JnFile.h - text files that start with a header line, read and written by the
// attribute scribe.
#ifndef JN_FILE_H
#define JN_FILE_H

#include "JnBasic.h"

#include <cstdio>

class JnFile {
public:
    virtual ~JnFile();
    JnBool close();  // true when the file was open and closed cleanly

protected:
    explicit JnFile(FILE* fp);
    FILE* fp_;

private:
    JnFile(const JnFile&) = delete;
    JnFile& operator=(const JnFile&) = delete;
    friend struct JnAttrScribe;
};

class JnOutput : public JnFile {
public:
    static JnOutput* create(const char* path, const char* header);  // null when it cannot be opened

private:
    using JnFile::JnFile;
};

class JnInput : public JnFile {
public:
    // Null when the file cannot be opened or does not start with the header.
    static JnInput* create(const char* path, const char* header);

private:
    using JnFile::JnFile;
};

#endif
