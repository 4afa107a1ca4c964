// JnFile.cpp - text files that start with a header line.
#include "JnFile.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// Descriptors are opened close-on-exec so that a host's child processes do not
// inherit them.
static FILE* openStream(const char* path, int flags, const char* mode)
{
    int fd = ::open(path, flags | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    FILE* fp = ::fdopen(fd, mode);
    if (!fp)
        ::close(fd);
    return fp;
}

// A header with a line break could never be read back as one line.
static bool isValidHeader(const char* header)
{
    return header && !std::strchr(header, '\n');
}

// Reads one line and compares it with header, consuming no more than the
// header's length and one byte beyond, so a huge first line costs nothing.
static bool startsWithHeaderLine(FILE* fp, const char* header)
{
    size_t length = std::strlen(header);
    for (size_t i = 0; i < length; ++i) {
        int c = getc(fp);
        if (c == EOF || static_cast<unsigned char>(header[i]) != c)
            return false;
    }
    return getc(fp) == '\n';
}

JnFile::JnFile(FILE* fp) : fp_(fp) {}

JnFile::~JnFile()
{
    close();
}

// A stream error seen earlier (a failed buffered write, say) also makes the
// close fail. Closing again is harmless and answers false.
JnBool JnFile::close()
{
    if (!fp_)
        return 0;
    bool hadError = std::ferror(fp_) != 0;
    bool closed = std::fclose(fp_) == 0;
    fp_ = nullptr;
    return !hadError && closed;
}

JnOutput* JnOutput::create(const char* path, const char* header)
{
    if (!path || !isValidHeader(header))
        return nullptr;
    FILE* fp = openStream(path, O_WRONLY | O_CREAT | O_TRUNC, "w");
    if (!fp)
        return nullptr;
    JnOutput* out = new JnOutput(fp);
    if (std::fputs(header, fp) < 0 || std::fputc('\n', fp) == EOF) {
        delete out;
        return nullptr;
    }
    return out;
}

JnInput* JnInput::create(const char* path, const char* header)
{
    if (!path || !isValidHeader(header))
        return nullptr;
    FILE* fp = openStream(path, O_RDONLY, "r");
    if (!fp)
        return nullptr;
    JnInput* in = new JnInput(fp);
    if (!startsWithHeaderLine(fp, header)) {
        delete in;
        return nullptr;
    }
    return in;
}
