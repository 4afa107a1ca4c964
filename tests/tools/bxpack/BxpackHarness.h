// BxpackHarness.h - running the built bxpack in a temporary directory and
// looking at what it leaves: its exit status and both output streams, file
// contents, directory trees, and a minimal JSON reader for its reports.
#ifndef BX_TEST_BXPACK_HARNESS_H
#define BX_TEST_BXPACK_HARNESS_H

#include "TempDir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// True in the sanitizer build (-DBX_SANITIZE=ON, which compiles the tests
// with bxpack's flags), where bxpack runs several times slower: the tests
// that make it work for seconds take smaller inputs there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

struct RunResult {
    int status = -1;  // the exit status, or -1 when bxpack did not exit normally
    std::string out;
    std::string err;
};

inline std::vector<char*> argvOf(std::vector<std::string>& args)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(BXPACK_COMMAND));
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    return argv;
}

inline int exitStatus(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Runs bxpack with args in the directory cwd, standard input empty;
// inChild, when given, runs in the child just before bxpack starts.
inline RunResult runBxpack(std::vector<std::string> args, const std::string& cwd,
                           const std::function<void()>& inChild = nullptr)
{
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<char*> argv = argvOf(args);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]), close(err[0]), close(out[1]), close(err[1]);
        if (inChild)
            inChild();
        if (chdir(cwd.c_str()) == 0)
            execv(BXPACK_COMMAND, argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    RunResult result;
    struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int pending = 2;
    while (pending > 0 && poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, n);
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --pending;
            }
        }
    }
    result.status = exitStatus(pid);
    return result;
}

// Runs bxpack on a pseudo-terminal 80 columns wide; everything it writes
// comes back in out.
inline RunResult runBxpackOnTerminal(std::vector<std::string> args, const std::string& cwd)
{
    std::vector<char*> argv = argvOf(args);
    struct winsize size = {24, 80, 0, 0};
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
    if (pid < 0)
        throw std::runtime_error("forkpty failed");
    if (pid == 0) {
        if (chdir(cwd.c_str()) == 0)
            execv(BXPACK_COMMAND, argv.data());
        _exit(127);
    }
    RunResult result;
    char buffer[4096];
    ssize_t n;
    // Reading the terminal fails with EIO once the child has gone.
    while ((n = read(terminal, buffer, sizeof buffer)) > 0)
        result.out.append(buffer, n);
    close(terminal);
    result.status = exitStatus(pid);
    return result;
}

inline std::string readAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

// Every entry below root, by its path relative to root: a file's contents,
// "<dir>" for a directory, "-> " and the text of a symbolic link.
inline void listTree(const std::string& root, const std::string& relative, std::map<std::string, std::string>& out)
{
    const std::string dirPath = relative.empty() ? root : root + "/" + relative;
    DIR* dir = opendir(dirPath.c_str());
    if (!dir)
        throw std::runtime_error("cannot list " + dirPath);
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string rel = relative.empty() ? name : relative + "/" + name;
        const std::string path = root + "/" + rel;
        struct stat status;
        lstat(path.c_str(), &status);
        if (S_ISLNK(status.st_mode)) {
            std::vector<char> text(4096);
            const ssize_t n = readlink(path.c_str(), text.data(), text.size());
            out[rel] = "-> " + std::string(text.data(), n > 0 ? n : 0);
        } else if (S_ISDIR(status.st_mode)) {
            out[rel] = "<dir>";
            listTree(root, rel, out);
        } else {
            out[rel] = readAll(path);
        }
    }
    closedir(dir);
}

inline std::map<std::string, std::string> tree(const std::string& root)
{
    std::map<std::string, std::string> out;
    listTree(root, "", out);
    return out;
}

// Copies the directory from into to (which must not exist yet).
inline void copyTree(const std::string& from, const std::string& to)
{
    mkdir(to.c_str(), 0755);
    for (const auto& [rel, contents] : tree(from)) {
        const std::string path = to + "/" + rel;
        if (contents == "<dir>") {
            mkdir(path.c_str(), 0755);
            continue;
        }
        std::ofstream file(path, std::ios::binary);
        file << contents;
    }
}

// A JSON value, read by a strict parser that accepts only valid JSON in
// valid UTF-8: enough to check bxpack's reports.
struct Json {
    enum Kind { NUL, BOOLEAN, NUMBER, STRING, ARRAY, OBJECT } kind = NUL;
    bool boolean = false;
    double number = 0;
    std::string string;
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;

    const Json& operator[](const std::string& key) const
    {
        for (const auto& member : members) {
            if (member.first == key)
                return member.second;
        }
        throw std::runtime_error("no member " + key);
    }
    const Json& operator[](size_t i) const { return items.at(i); }
    size_t size() const { return kind == ARRAY ? items.size() : members.size(); }

    static Json parse(const std::string& text)
    {
        size_t at = 0;
        Json value = parseValue(text, at);
        skipSpace(text, at);
        if (at != text.size())
            fail("text after the value", at);
        return value;
    }

private:
    [[noreturn]] static void fail(const char* what, size_t at)
    {
        throw std::runtime_error(std::string("bad JSON: ") + what + " at " + std::to_string(at));
    }
    static void skipSpace(const std::string& text, size_t& at)
    {
        while (at < text.size() && strchr(" \t\n\r", text[at]))
            ++at;
    }
    static void expect(const std::string& text, size_t& at, const char* word)
    {
        if (text.compare(at, strlen(word), word) != 0)
            fail("unexpected text", at);
        at += strlen(word);
    }
    static void appendUtf8(std::string& out, unsigned code)
    {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    static std::string parseString(const std::string& text, size_t& at)
    {
        expect(text, at, "\"");
        std::string out;
        while (true) {
            if (at >= text.size())
                fail("unterminated string", at);
            const unsigned char c = static_cast<unsigned char>(text[at]);
            if (c == '"') {
                ++at;
                return out;
            }
            if (c < 0x20)
                fail("raw control character", at);
            if (c == '\\') {
                const char e = at + 1 < text.size() ? text[at + 1] : 0;
                at += 2;
                const char* simple = strchr("\"\\/bfnrt", e);
                if (e && simple) {
                    out += "\"\\/\b\f\n\r\t"[simple - "\"\\/bfnrt"];
                    continue;
                }
                if (e != 'u' || at + 4 > text.size())
                    fail("bad escape", at);
                const unsigned code = std::stoul(text.substr(at, 4), nullptr, 16);
                if (code >= 0xD800 && code <= 0xDFFF)
                    fail("surrogate escape (bxpack writes none)", at);
                appendUtf8(out, code);
                at += 4;
                continue;
            }
            // One UTF-8 sequence, checked.
            size_t length = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3
                                                                   : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
            if (length == 0 || at + length > text.size())
                fail("invalid UTF-8", at);
            for (size_t k = 1; k < length; ++k) {
                if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80)
                    fail("invalid UTF-8", at);
            }
            out.append(text, at, length);
            at += length;
        }
    }
    static Json parseValue(const std::string& text, size_t& at)
    {
        skipSpace(text, at);
        Json value;
        if (at >= text.size())
            fail("missing value", at);
        const char c = text[at];
        if (c == '{') {
            value.kind = OBJECT;
            ++at;
            skipSpace(text, at);
            if (at < text.size() && text[at] == '}')
                return ++at, value;
            while (true) {
                skipSpace(text, at);
                std::string key = parseString(text, at);
                skipSpace(text, at);
                expect(text, at, ":");
                value.members.emplace_back(key, parseValue(text, at));
                skipSpace(text, at);
                if (at < text.size() && text[at] == ',') {
                    ++at;
                    continue;
                }
                expect(text, at, "}");
                return value;
            }
        }
        if (c == '[') {
            value.kind = ARRAY;
            ++at;
            skipSpace(text, at);
            if (at < text.size() && text[at] == ']')
                return ++at, value;
            while (true) {
                value.items.push_back(parseValue(text, at));
                skipSpace(text, at);
                if (at < text.size() && text[at] == ',') {
                    ++at;
                    continue;
                }
                expect(text, at, "]");
                return value;
            }
        }
        if (c == '"') {
            value.kind = STRING;
            value.string = parseString(text, at);
            return value;
        }
        if (text.compare(at, 4, "true") == 0 || text.compare(at, 5, "false") == 0) {
            value.kind = BOOLEAN;
            value.boolean = c == 't';
            at += value.boolean ? 4 : 5;
            return value;
        }
        if (text.compare(at, 4, "null") == 0)
            return at += 4, value;
        size_t end = at;
        while (end < text.size() && strchr("-0123456789.eE+", text[end]))
            ++end;
        if (end == at)
            fail("unexpected character", at);
        value.kind = NUMBER;
        value.number = std::stod(text.substr(at, end - at));
        at = end;
        return value;
    }
};

// A temporary directory to run bxpack in, with helpers to make files in it.
class BxpackTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return dir.at(name); }

    // Writes name (relative to the directory), making its parent directories.
    void write(const std::string& name, const std::string& contents = "x") const
    {
        for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
            mkdir(dir.at(name.substr(0, slash)).c_str(), 0755);
        std::ofstream file(dir.at(name), std::ios::binary);
        file << contents;
    }

    std::string read(const std::string& name) const { return readAll(dir.at(name)); }
    bool has(const std::string& name) const { return exists(dir.at(name)); }

    RunResult run(std::vector<std::string> args, const std::function<void()>& inChild = nullptr) const
    {
        return runBxpack(std::move(args), dir.path(), inChild);
    }

    TempDir dir;
};

#endif
