// Locations.cpp - turning bxpack's arguments into the engine's URLs.
#include "Locations.h"

#include <BxLocalPart.h>
#include <JnString.h>
#include <QuorlUrl.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// A letter, then letters, digits, "+", "-" or "." up to a colon. "a/b:c" has none, as the slash
// comes before the colon, but a file named "a:b" needs writing as "./a:b" to be taken for a path.
bool hasScheme(const std::string& text)
{
    if (text.empty() || !isalpha(static_cast<unsigned char>(text[0])))
        return false;
    for (size_t i = 1; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ':')
            return true;
        if (!isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return false;
}

// Works on the text alone: the path need not exist, and "link/.." drops the link's name without
// following it. "/a/./b//../c/" becomes "/a/c/".
std::string absolutePath(const std::string& path)
{
    std::string full = path;
    if (full.empty() || full[0] != '/') {
        std::vector<char> buffer(4096);
        // ERANGE means that the directory's name did not fit, so the buffer doubles until it does.
        while (!getcwd(buffer.data(), buffer.size()) && errno == ERANGE)
            buffer.resize(buffer.size() * 2);
        full = std::string(buffer.data()) + "/" + path;
    }
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= full.size()) {
        size_t slash = full.find('/', start);
        if (slash == std::string::npos)
            slash = full.size();
        const std::string piece = full.substr(start, slash - start);
        // At the root there is nothing to remove, so "/../a" is "/a".
        if (piece == "..") {
            if (!pieces.empty())
                pieces.pop_back();
        } else if (!piece.empty() && piece != ".") {
            pieces.push_back(piece);
        }
        start = slash + 1;
    }
    std::string out;
    for (const std::string& piece : pieces)
        out += "/" + piece;
    // The root needs its slash back, and a trailing slash is kept because fileUrlOf and localUrl
    // read it as a directory. Both at once still add a single one.
    if (out.empty() || full.back() == '/')
        out += "/";
    return out;
}

// An empty result means a URL that is not local; a plain path always gives at least "/".
std::string localPath(const std::string& argument)
{
    if (!hasScheme(argument))
        return absolutePath(argument);
    const QuorlUrl url(argument.c_str());
    if (!BxLocalPart::isLocalUrl(&url))
        return std::string();
    return BxLocalPart::getFilePath(&url).getString();
}

// The "file:" URL of path, ending in "/" when path is a directory or
// writtenAsDirectory.
static std::unique_ptr<QuorlUrl> fileUrlOf(std::string path, bool writtenAsDirectory)
{
    struct stat status;
    // The flag comes first, so a path written as a directory counts as one even when nothing
    // exists there. stat follows links, so a link to a directory counts too.
    const bool directory =
        writtenAsDirectory || (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode));
    if (directory && !path.empty() && path.back() != '/')
        path += "/";
    return std::unique_ptr<QuorlUrl>(BxLocalPart::makeFileUrl(path.c_str()));
}

// Resolves symbolic links where it can; a path that realpath cannot resolve, such as a missing
// one, is used as given.
std::unique_ptr<QuorlUrl> localUrl(const std::string& path)
{
    std::string resolved = path;
    // realpath allocates the result when given no buffer, so it must be freed here.
    if (char* real = realpath(path.c_str(), nullptr)) {
        resolved = real;
        free(real);
    }
    // The slash is looked for in the path as given, since realpath drops it.
    return fileUrlOf(resolved, !path.empty() && path.back() == '/');
}

// Unlike localUrl, keeps the symbolic links in the path as they are.
std::unique_ptr<QuorlUrl> reachedUrl(const std::string& path)
{
    return fileUrlOf(path, false);
}

// A text with a scheme is used unchanged, whatever directory says. Otherwise it is a file path to
// escape: "docs" becomes "docs/" for a directory, and "" is handled before back() is called, which
// needs a character.
std::unique_ptr<QuorlUrl> stageUrl(const std::string& argument, bool directory)
{
    if (hasScheme(argument))
        return std::make_unique<QuorlUrl>(argument.c_str());
    std::string path = argument;
    // A directory lands in a directory of the stage; "" and "." are its top.
    if (directory && (path.empty() || path == "."))
        path = "./";
    else if (directory && path.back() != '/')
        path += "/";
    return std::make_unique<QuorlUrl>(BxLocalPart::escapeFilePath(path.c_str()).getString());
}

// The path gets a leading slash for the URL, and the same slash is cut off the file path at the
// end. substr(1) throws on an empty string, so getFilePath must give at least one character.
std::string outputFile(const std::string& outputPath)
{
    const QuorlUrl url("file", nullptr, ("/" + outputPath).c_str(), nullptr, nullptr, nullptr);
    const std::string file = BxLocalPart::getFilePath(&url).getString();
    return file.substr(1);
}

std::string joinPath(const std::string& dir, const std::string& name)
{
    if (dir.empty())
        return name;
    if (dir.back() == '/')
        return dir + name;
    return dir + "/" + name;
}

// access follows links, so a link whose target is gone counts as missing, as does a path in a
// folder that may not be searched.
bool exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

bool isDirectory(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Appends to bytes without clearing it, and after a read error leaves there what was read so far.
// why is set only on failure.
bool readFile(const std::string& path, std::string& bytes, std::string& why)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) {
        why = strerror(errno);
        return false;
    }
    std::vector<char> buffer(64 * 1024);
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), file)) > 0)
        bytes.append(buffer.data(), n);
    // fread returns 0 at the end and on an error alike; only the stream can tell which, so it is
    // asked before it is closed.
    const bool failed = ferror(file) != 0;
    fclose(file);
    if (failed)
        why = "read error";
    return !failed;
}

// Quotes and backslashes inside text are not escaped; jsonQuoted does that for JSON.
std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}
