// Archive.cpp - "bxpack archive": the saved stage of a package as one
// archive, the same bytes for the same stage.
//
// The entries are the stage's files, folders and symbolic links at the top
// of the archive, sorted by path, after ".bxpack-manifest.json", which lists
// every file's path, size and SHA-256, every link, and the root pages. What
// would make two archives of one stage differ is fixed: every entry has the
// same time stamp, owner and group 0 without names, mode 0755 for folders
// and executable files and 0644 for the other files; the gzip header holds
// no time. The archive is written beside OUT under a temporary name and
// renamed over OUT once it is whole.
#include "Archive.h"

#include "ArchiveLib.h"
#include "ExitStatus.h"
#include "Locations.h"
#include "Report.h"

#include <BxEngine.h>
#include <BxSha256.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// 1980-01-01 00:00:00 UTC: the earliest time a zip entry can hold.
const time_t kEntryTime = 315532800;

void complain(const std::string& text)
{
    fflush(stdout);
    fprintf(stderr, "bxpack: %s\n", text.c_str());
}

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The library's function that sets a format or adds a filter.
typedef int (*(ArchiveLib::*Setter))(struct archive*);

struct Format {
    const char* suffix;
    Setter setFormat;
    Setter addFilter;     // null: none
    const char* options;  // null: none
};

const Format kFormats[] = {
    {".zip", &ArchiveLib::write_set_format_zip, nullptr, nullptr},
    {".tar.gz", &ArchiveLib::write_set_format_pax_restricted, &ArchiveLib::write_add_filter_gzip, "gzip:!timestamp"},
    {".tgz", &ArchiveLib::write_set_format_pax_restricted, &ArchiveLib::write_add_filter_gzip, "gzip:!timestamp"},
    {".tar.xz", &ArchiveLib::write_set_format_pax_restricted, &ArchiveLib::write_add_filter_xz, nullptr},
    {".tar.zst", &ArchiveLib::write_set_format_pax_restricted, &ArchiveLib::write_add_filter_zstd, nullptr},
    {".tar", &ArchiveLib::write_set_format_pax_restricted, nullptr, nullptr},
};

const Format* formatOf(const std::string& name)
{
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const Format& format : kFormats) {
        if (endsWith(lower, format.suffix))
            return &format;
    }
    return nullptr;
}

}  // namespace

bool collectStage(const std::string& stage, std::vector<StageEntry>& entries, std::string& why)
{
    std::vector<std::string> pending{""};
    while (!pending.empty()) {
        const std::string relative = pending.back();
        pending.pop_back();
        const std::string dirPath = relative.empty() ? stage : joinPath(stage, relative);
        DIR* dir = opendir(dirPath.c_str());
        if (!dir) {
            why = quoted(dirPath) + " cannot be read: " + strerror(errno);
            return false;
        }
        while (const dirent* found = readdir(dir)) {
            const std::string name = found->d_name;
            if (name == "." || name == "..")
                continue;
            StageEntry entry;
            entry.path = relative.empty() ? name : relative + "/" + name;
            const std::string full = joinPath(stage, entry.path);
            struct stat status;
            if (lstat(full.c_str(), &status) != 0) {
                closedir(dir);
                why = quoted(full) + " cannot be examined: " + strerror(errno);
                return false;
            }
            if (S_ISDIR(status.st_mode)) {
                entry.kind = StageEntry::FOLDER;
                pending.push_back(entry.path);
            } else if (S_ISLNK(status.st_mode)) {
                entry.kind = StageEntry::LINK;
                std::vector<char> target(static_cast<size_t>(status.st_size) + 1 + 256);
                const ssize_t length = readlink(full.c_str(), target.data(), target.size());
                if (length < 0 || static_cast<size_t>(length) >= target.size()) {
                    closedir(dir);
                    why = quoted(full) + " cannot be read as a link";
                    return false;
                }
                entry.linkTarget.assign(target.data(), static_cast<size_t>(length));
            } else if (S_ISREG(status.st_mode)) {
                entry.kind = StageEntry::FILE;
                entry.size = static_cast<uint64_t>(status.st_size);
                entry.executable = (status.st_mode & 0111) != 0;
            } else {
                closedir(dir);
                why = quoted(full) + " is neither a file, a folder nor a link";
                return false;
            }
            entries.push_back(std::move(entry));
        }
        closedir(dir);
    }
    std::sort(entries.begin(), entries.end(),
              [](const StageEntry& a, const StageEntry& b) { return a.path < b.path; });
    for (StageEntry& entry : entries) {
        if (entry.kind == StageEntry::FILE && !BxSha256::ofFile(joinPath(stage, entry.path), entry.sha256, why)) {
            why = quoted(joinPath(stage, entry.path)) + " cannot be read: " + why;
            return false;
        }
    }
    return true;
}

std::string manifestText(const std::vector<StageEntry>& entries, const std::vector<std::string>& roots)
{
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    nlohmann::ordered_json links = nlohmann::ordered_json::array();
    for (const StageEntry& entry : entries) {
        if (entry.kind == StageEntry::FILE)
            files.push_back({{"path", entry.path}, {"size", entry.size}, {"sha256", entry.sha256}});
        else if (entry.kind == StageEntry::LINK)
            links.push_back({{"path", entry.path}, {"target", entry.linkTarget}});
    }
    nlohmann::ordered_json manifest = {{"format", 1}, {"roots", roots}, {"files", files}, {"links", links}};
    return manifest.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// The stage paths of the package's root pages, as its saved report names
// them; none when there is no readable report.
static std::vector<std::string> savedRootPages(const std::string& pkgDir)
{
    const SavedOutputs outputs = savedOutputs(joinPath(pkgDir, ".src"));
    std::vector<std::string> pages;
    for (const std::string& root : outputs.roots) {
        const auto found = outputs.byUrl.find(root);
        if (found != outputs.byUrl.end())
            pages.push_back(found->second);
    }
    return pages;
}

namespace {

class ArchiveWriter {
public:
    ArchiveWriter(const ArchiveLib& lib, const Format& format)
        : lib_(lib), archive_(lib.write_new()), format_(format)
    {
    }
    ~ArchiveWriter() { lib_.write_free(archive_); }
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    bool open(int fd)
    {
        return (lib_.*format_.setFormat)(archive_) == ARCHIVE_OK
               && (!format_.addFilter || (lib_.*format_.addFilter)(archive_) == ARCHIVE_OK)
               && (!format_.options || lib_.write_set_options(archive_, format_.options) == ARCHIVE_OK)
               && lib_.write_open_fd(archive_, fd) == ARCHIVE_OK;
    }

    bool add(const StageEntry& entry, const std::string& stage, const std::string* contents = nullptr)
    {
        std::unique_ptr<archive_entry, void (*)(archive_entry*)> header(lib_.entry_new(), lib_.entry_free);
        lib_.entry_set_pathname(header.get(), entry.path.c_str());
        lib_.entry_set_mtime(header.get(), kEntryTime, 0);
        lib_.entry_set_uid(header.get(), 0);
        lib_.entry_set_gid(header.get(), 0);
        switch (entry.kind) {
        case StageEntry::FOLDER:
            lib_.entry_set_filetype(header.get(), AE_IFDIR);
            lib_.entry_set_perm(header.get(), 0755);
            break;
        case StageEntry::LINK:
            lib_.entry_set_filetype(header.get(), AE_IFLNK);
            lib_.entry_set_perm(header.get(), 0777);
            lib_.entry_set_symlink(header.get(), entry.linkTarget.c_str());
            break;
        case StageEntry::FILE:
            lib_.entry_set_filetype(header.get(), AE_IFREG);
            lib_.entry_set_perm(header.get(), entry.executable ? 0755 : 0644);
            lib_.entry_set_size(header.get(), static_cast<la_int64_t>(entry.size));
            break;
        }
        // A name that is no UTF-8 goes as its bytes, with a warning that
        // says so.
        if (lib_.write_header(archive_, header.get()) < ARCHIVE_WARN)
            return false;
        if (entry.kind != StageEntry::FILE)
            return true;
        if (contents)
            return write(contents->data(), contents->size());
        return copy(joinPath(stage, entry.path), entry.size);
    }

    bool close() { return lib_.write_close(archive_) == ARCHIVE_OK; }
    std::string error() const
    {
        const char* text = lib_.error_string(archive_);
        return text ? text : "the archive library failed";
    }

private:
    bool write(const char* data, size_t size)
    {
        while (size > 0) {
            const la_ssize_t wrote = lib_.write_data(archive_, data, size);
            if (wrote <= 0)
                return false;
            data += wrote;
            size -= static_cast<size_t>(wrote);
        }
        return true;
    }

    // Exactly size bytes, as the header said: a file that changed meanwhile
    // fails the archive rather than damage it.
    bool copy(const std::string& path, uint64_t size)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        std::vector<char> buffer(size_t(1) << 16);
        uint64_t left = size;
        bool ok = true;
        while (ok && left > 0) {
            const ssize_t got = read(fd, buffer.data(), static_cast<size_t>(std::min<uint64_t>(left, buffer.size())));
            if (got < 0 && errno == EINTR)
                continue;
            ok = got > 0 && write(buffer.data(), static_cast<size_t>(got));
            left -= ok ? static_cast<uint64_t>(got) : 0;
        }
        ::close(fd);
        return ok;
    }

    const ArchiveLib& lib_;
    struct archive* archive_;
    const Format& format_;
};

}  // namespace

int runArchive(const std::string& pkgDir, const std::string& out)
{
    const Format* format = formatOf(out);
    if (!format) {
        complain("OUT must end in .zip, .tar, .tar.gz, .tgz, .tar.xz or .tar.zst, not " + quoted(out));
        return kExitUsage;
    }
    if (!BxEngine::isPkgDir(pkgDir.c_str())) {
        complain(quoted(pkgDir) + " is not a package directory");
        return kExitFailed;
    }
    std::string why;
    const ArchiveLib* lib = archiveLib(why);
    if (!lib) {
        complain(why + "; no archive was written");
        return kExitFailed;
    }
    std::vector<StageEntry> entries;
    if (!collectStage(joinPath(pkgDir, "stage"), entries, why)) {
        complain(why + "; no archive was written");
        return kExitFailed;
    }
    StageEntry manifest;
    manifest.path = kManifestName;
    const std::string manifestBytes = manifestText(entries, savedRootPages(pkgDir));
    manifest.size = manifestBytes.size();

    // Zip entries hold local times: the fixed time must mean the same
    // everywhere. Names are stored as UTF-8 (a name that is none goes as its
    // bytes), which the library reads names as in a UTF-8 locale.
    setenv("TZ", "UTC0", 1);
    tzset();
    setlocale(LC_CTYPE, "C.UTF-8");
    std::string temporary = absolutePath(out) + ".XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        complain("cannot write beside " + quoted(out) + ": " + strerror(errno));
        return kExitFailed;
    }
    temporary = name.data();
    bool ok;
    std::string failure;
    {
        ArchiveWriter writer(*lib, *format);
        ok = writer.open(fd) && writer.add(manifest, "", &manifestBytes);
        for (size_t i = 0; ok && i < entries.size(); ++i)
            ok = writer.add(entries[i], joinPath(pkgDir, "stage"));
        ok = writer.close() && ok;
        if (!ok)
            failure = writer.error();
    }
    ok = ok && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
    if (::close(fd) != 0)
        ok = false;
    if (ok && rename(temporary.c_str(), out.c_str()) != 0) {
        failure = strerror(errno);
        ok = false;
    }
    if (!ok) {
        unlink(temporary.c_str());
        complain("cannot write the archive " + quoted(out) + (failure.empty() ? "" : ": " + failure)
                 + "; an existing one is as it was");
        return kExitFailed;
    }
    return kExitOk;
}
