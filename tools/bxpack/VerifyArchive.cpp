// VerifyArchive.cpp - unpacking an archive safely, and its manifest check.
//
// The archive is unpacked into a folder that mkdtemp makes (mode 0700) and
// that is removed afterwards. Nothing is written outside it:
//   - an entry whose name is absolute or has a ".." is not unpacked;
//   - each folder on the way to an entry is opened without following links
//     (openat with O_NOFOLLOW), so no entry is written through a link, and
//     each file is created anew (O_EXCL), never opened where one is;
//   - a link whose target is absolute or climbs above the top, read from
//     where the link is, is not made; once all are made, one that resolves
//     outside (through other links) is removed again;
//   - hard links, devices and the like are not unpacked.
// Each such entry is a problem naming it. Then every file and link is held
// against the manifest: missing, extra and differing ones are problems too.
#include "VerifyArchive.h"

#include "Archive.h"
#include "ArchiveLib.h"
#include "ExitStatus.h"
#include "Json.h"
#include "Locations.h"
#include "Verify.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

const size_t kLargestManifest = 256u << 20;

// A folder of this process's own, removed with all it holds.
class PrivateDir {
public:
    PrivateDir()
    {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = joinPath(tmp && *tmp ? tmp : "/tmp", "bxpack-verify-XXXXXX");
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()))
            path_ = name.data();
    }
    ~PrivateDir()
    {
        if (!path_.empty())
            nftw(path_.c_str(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
    }
    PrivateDir(const PrivateDir&) = delete;
    PrivateDir& operator=(const PrivateDir&) = delete;

    const std::string& path() const { return path_; }

private:
    static int removeOne(const char* path, const struct stat*, int, struct FTW*)
    {
        remove(path);
        return 0;
    }

    std::string path_;
};

// The names of an entry's path, without "." and empty ones; false when the
// path is absolute, climbs with "..", or names nothing.
bool entryNames(const std::string& path, std::vector<std::string>& names)
{
    if (path.empty() || path[0] == '/')
        return false;
    for (size_t start = 0; start <= path.size();) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        const std::string name = path.substr(start, slash - start);
        if (name == "..")
            return false;
        if (!name.empty() && name != ".")
            names.push_back(name);
        start = slash + 1;
    }
    return !names.empty();
}

std::string joined(const std::vector<std::string>& names, size_t count)
{
    std::string path;
    for (size_t i = 0; i < count; ++i)
        path += (i ? "/" : "") + names[i];
    return path;
}

// Whether the link target, read from the folder that holds names' last one,
// stays at or below the top.
bool staysInside(const std::vector<std::string>& names, const std::string& target)
{
    if (target.empty() || target[0] == '/')
        return false;
    size_t depth = names.size() - 1;
    for (size_t start = 0; start <= target.size();) {
        size_t slash = target.find('/', start);
        if (slash == std::string::npos)
            slash = target.size();
        const std::string name = target.substr(start, slash - start);
        if (name == "..") {
            if (depth == 0)
                return false;
            --depth;
        } else if (!name.empty() && name != ".") {
            ++depth;
        }
        start = slash + 1;
    }
    return true;
}

class Unpacker {
public:
    explicit Unpacker(const std::string& stage) : stage_(stage) {}

    // False, with why, when the archive cannot be read; its entries'
    // problems go into problems.
    bool unpack(const std::string& archivePath, std::string& why);
    // Removes the links that resolve outside the stage.
    void dropLinksOutside();
    // Holds the unpacked files and links against the manifest.
    void checkManifest();

    std::vector<Finding> problems;

private:
    void problem(const std::string& entry, const std::string& text)
    {
        problems.push_back({"entry", entry, 0, "", text});
        refused_.insert(entry);
    }
    bool unpackEntry(struct archive* reader, archive_entry* header, std::string& why);
    const ArchiveLib* lib_ = nullptr;
    int openFolder(const std::vector<std::string>& names, size_t count, std::string& why) const;
    enum Written { WRITTEN, NOT_WRITTEN, ARCHIVE_BROKEN };
    Written writeFile(struct archive* reader, int fd, std::string& why) const;

    const std::string stage_;
    bool hasManifest_ = false;
    std::string manifest_;
    std::set<std::string> seen_;
    std::set<std::string> refused_;  // entries not unpacked, reported already
    std::vector<std::string> links_;
};

// The folder of the first count names below the stage, made where missing,
// opened without following a link; -1 with why when it cannot be.
int Unpacker::openFolder(const std::vector<std::string>& names, size_t count, std::string& why) const
{
    int fd = open(stage_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (size_t i = 0; fd >= 0 && i < count; ++i) {
        int next = openat(fd, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && mkdirat(fd, names[i].c_str(), 0755) == 0)
            next = openat(fd, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
            why = errno == ELOOP || errno == ENOTDIR
                      ? "lies below " + quoted(joined(names, i + 1)) + ", which is no folder in the archive"
                      : "cannot be unpacked: " + std::string(strerror(errno));
        close(fd);
        fd = next;
    }
    return fd;
}

// The entry's data into fd; why says what failed, writing or reading on.
Unpacker::Written Unpacker::writeFile(struct archive* reader, int fd, std::string& why) const
{
    char buffer[1 << 16];
    la_ssize_t got;
    while ((got = lib_->read_data(reader, buffer, sizeof buffer)) > 0) {
        for (la_ssize_t done = 0; done < got;) {
            const ssize_t wrote = write(fd, buffer + done, static_cast<size_t>(got - done));
            if (wrote < 0) {
                why = strerror(errno);
                return NOT_WRITTEN;
            }
            done += wrote;
        }
    }
    if (got == 0)
        return WRITTEN;
    why = lib_->error_string(reader) ? lib_->error_string(reader) : "the archive cannot be read on";
    return ARCHIVE_BROKEN;
}

bool Unpacker::unpack(const std::string& archivePath, std::string& why)
{
    // Names were written as UTF-8, which the library gives back in a UTF-8
    // locale.
    setlocale(LC_CTYPE, "C.UTF-8");
    if (!(lib_ = archiveLib(why)))
        return false;
    struct archive* reader = lib_->read_new();
    lib_->read_support_format_all(reader);
    lib_->read_support_filter_all(reader);
    bool ok = lib_->read_open_filename(reader, archivePath.c_str(), 1 << 16) == ARCHIVE_OK;
    archive_entry* header;
    int read = ARCHIVE_OK;
    while (ok && (read = lib_->read_next_header(reader, &header)) != ARCHIVE_EOF) {
        ok = (read == ARCHIVE_OK || read == ARCHIVE_WARN) && unpackEntry(reader, header, why);
    }
    if (!ok && why.empty())
        why = lib_->error_string(reader) ? lib_->error_string(reader) : "it is no archive";
    lib_->read_free(reader);
    return ok;
}

// False only when the archive cannot be read on; a bad entry is a problem.
bool Unpacker::unpackEntry(struct archive* reader, archive_entry* header, std::string& why)
{
    const char* rawName = lib_->entry_pathname(header);
    const std::string name = rawName ? rawName : "";
    std::vector<std::string> names;
    if (!entryNames(name, names)) {
        problem(name, "climbs out of the archive (an absolute path or \"..\"); it was not unpacked");
        return true;
    }
    const std::string path = joined(names, names.size());
    if (!seen_.insert(path).second) {
        problem(path, "is in the archive twice; only the first was unpacked");
        return true;
    }
    const mode_t type = lib_->entry_filetype(header);
    if (path == kManifestName && type == AE_IFREG) {
        if (lib_->entry_size(header) > static_cast<la_int64_t>(kLargestManifest)) {
            problem(path, "is too large to be a manifest");
            return true;
        }
        hasManifest_ = true;
        char buffer[1 << 16];
        la_ssize_t got;
        while ((got = lib_->read_data(reader, buffer, sizeof buffer)) > 0 && manifest_.size() <= kLargestManifest)
            manifest_.append(buffer, static_cast<size_t>(got));
        return got >= 0;
    }
    if (lib_->entry_hardlink(header)) {
        problem(path, "is a hard link, which bxpack's archives do not hold; it was not unpacked");
        return true;
    }
    if (type != AE_IFDIR && type != AE_IFREG && type != AE_IFLNK) {
        problem(path, "is neither a file, a folder nor a link; it was not unpacked");
        return true;
    }
    const char* rawTarget = type == AE_IFLNK ? lib_->entry_symlink(header) : nullptr;
    const std::string target = rawTarget ? rawTarget : "";
    if (type == AE_IFLNK && !staysInside(names, target)) {
        problem(path, "links outside the archive, to " + quoted(target) + "; it was not unpacked");
        return true;
    }

    std::string failure;
    const int folder = openFolder(names, type == AE_IFDIR ? names.size() : names.size() - 1, failure);
    if (folder < 0) {
        problem(path, failure);
        return true;
    }
    bool done = true;
    if (type == AE_IFLNK) {
        done = symlinkat(target.c_str(), folder, names.back().c_str()) == 0;
        if (done)
            links_.push_back(path);
    } else if (type == AE_IFREG) {
        const int fd = openat(folder, names.back().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              0644);
        done = fd >= 0;
        if (done) {
            const Written written = writeFile(reader, fd, failure);
            done = close(fd) == 0 && written == WRITTEN;
            if (written == ARCHIVE_BROKEN) {
                close(folder);
                why = failure;
                return false;
            }
        }
    }
    if (!done)
        problem(path, "cannot be unpacked: " + (failure.empty() ? std::string(strerror(errno)) : failure));
    close(folder);
    return true;
}

// Where path leads: the real path of its longest part that exists, the
// rest (which names nothing) left off; "" for a circle of links.
std::string existingRealPath(std::string path)
{
    while (true) {
        if (char* real = realpath(path.c_str(), nullptr)) {
            std::string resolved = real;
            free(real);
            return resolved;
        }
        const size_t slash = path.find_last_of('/');
        if (errno != ENOENT || slash == std::string::npos || slash == 0)
            return std::string();
        path.erase(slash);
    }
}

// A link whose target names nothing is followed as far as it leads: a file
// made there later would be outside.
void Unpacker::dropLinksOutside()
{
    const std::string top = existingRealPath(stage_);
    for (const std::string& link : links_) {
        const std::string full = joinPath(stage_, link);
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t length = readlink(full.c_str(), target.data(), target.size() - 1);
        const std::string leadsTo =
            length < 0 ? std::string()
                       : existingRealPath(joinPath(full.substr(0, full.find_last_of('/')),
                                                   std::string(target.data(), static_cast<size_t>(length))));
        if (leadsTo == top || leadsTo.compare(0, top.size() + 1, top + "/") == 0)
            continue;
        problem(link, leadsTo.empty() ? "is a circle of links; it was removed"
                                      : "resolves outside the archive, through other links; it was removed");
        unlink(full.c_str());
    }
}

void Unpacker::checkManifest()
{
    if (!hasManifest_) {
        problem(kManifestName, "is missing: the files cannot be checked");
        return;
    }
    Json manifest;
    std::string why;
    const Json file = {{"path", "string"}, {"size", "integer"}, {"sha256", "string"}};
    const Json link = {{"path", "string"}, {"target", "string"}};
    const Json schema = {{"files", Json::array({file})}, {"links", Json::array({link})}};
    if (!parseJson(manifest_, manifest, why) || !matchesSchema(manifest, schema, why)) {
        problem(kManifestName, "cannot be read: " + why);
        return;
    }
    std::vector<StageEntry> entries;
    if (!collectStage(stage_, entries, why)) {
        problem(kManifestName, "cannot be checked: " + why);
        return;
    }
    std::map<std::string, const StageEntry*> unpacked;
    for (const StageEntry& entry : entries) {
        if (entry.kind != StageEntry::FOLDER)
            unpacked[entry.path] = &entry;
    }
    const auto listed = [&](const std::string& path, StageEntry::Kind kind) -> const StageEntry* {
        const auto found = unpacked.find(path);
        const StageEntry* entry = found == unpacked.end() ? nullptr : found->second;
        if (found != unpacked.end())
            unpacked.erase(found);
        if ((!entry || entry->kind != kind) && !refused_.count(path))
            problem(path, kind == StageEntry::FILE ? "is a file of the manifest that the archive does not hold"
                                                   : "is a link of the manifest that the archive does not hold");
        return entry && entry->kind == kind ? entry : nullptr;
    };
    for (const Json& item : manifest["files"]) {
        const std::string path = item["path"].get<std::string>();
        const StageEntry* entry = listed(path, StageEntry::FILE);
        if (!entry)
            continue;
        const uint64_t size = item["size"].get<uint64_t>();
        if (entry->size != size)
            problem(path, "holds " + std::to_string(entry->size) + " bytes; the manifest says "
                              + std::to_string(size));
        else if (entry->sha256 != item["sha256"].get<std::string>())
            problem(path, "does not have the SHA-256 digest that the manifest gives");
    }
    for (const Json& item : manifest["links"]) {
        const std::string path = item["path"].get<std::string>();
        const StageEntry* entry = listed(path, StageEntry::LINK);
        if (entry && entry->linkTarget != item["target"].get<std::string>())
            problem(path, "links to " + quoted(entry->linkTarget) + "; the manifest says "
                              + quoted(item["target"].get<std::string>()));
    }
    for (const auto& [path, entry] : unpacked)
        problem(path, "is in the archive but not in its manifest");
}

}  // namespace

bool isArchiveFile(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

int runVerifyArchive(const std::string& archive, bool json)
{
    const PrivateDir dir;
    const std::string stage = joinPath(dir.path(), "stage");
    if (dir.path().empty() || mkdir(stage.c_str(), 0700) != 0) {
        fprintf(stderr, "bxpack: cannot make a temporary folder to unpack %s in: %s\n", quoted(archive).c_str(),
                strerror(errno));
        return kExitFailed;
    }
    Unpacker unpacker(stage);
    std::string why;
    if (!unpacker.unpack(archive, why)) {
        fprintf(stderr, "bxpack: %s is not a directory, and cannot be read as an archive: %s\n",
                quoted(archive).c_str(), why.c_str());
        return kExitFailed;
    }
    unpacker.dropLinksOutside();
    unpacker.checkManifest();
    return verifyUnpacked(dir.path(), std::move(unpacker.problems), json);
}
