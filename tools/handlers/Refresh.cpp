// Refresh.cpp - bringing a saved package up to date in place (Refresh.h).
//
// Three steps, each only when the one before found nothing against it:
//   1. look, with as many threads as asked: every source against its stamp,
//      every output against the saved stage, every path the documents refer
//      to against what it named, and the saved stage for anything else;
//   2. read and scan the documents that changed, and plan their outputs;
//      nothing is written until every one of them is known to keep its
//      references;
//   3. write the outputs, copy the changed copies, write the record.
#include "Refresh.h"

#include "WebInternal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>

namespace bxweb {

namespace {

// Fewer files than this a thread looks at alone.
const size_t kFilesPerThread = 128;
// How many files a thread takes at a time, at least: threads that took
// files one by one would pass the counter, and the lines of results next to
// each other, back and forth.
const size_t kFilesPerTake = 32;
// Into how many stretches per thread the files are cut, at most: threads
// that look at files next to each other (in one folder) at the same time
// slow each other down.
const size_t kStretchesPerThread = 4;

bool sameRefBarOffsets(const BxFoundRef& a, const BxFoundRef& b)
{
    if (a.url != b.url || a.flags != b.flags || a.role != b.role || a.syntax != b.syntax
        || a.stringQuote != b.stringQuote || a.container != b.container || a.attributeQuote != b.attributeQuote
        || a.line != b.line || !a.srcdoc != !b.srcdoc)
        return false;
    return !a.srcdoc || (a.srcdoc->quote == b.srcdoc->quote && sameRefBarOffsets(a.srcdoc->inner, b.srcdoc->inner));
}

// The real paths of the folders one thread has met.
typedef std::unordered_map<std::string, std::string> RealFolders;

// What one thread has met: the real paths of folders, and folders held
// open, in which a file is looked at by its name alone, without a walk
// along its whole path each time. Threads open folders of their own: a
// descriptor that threads share is counted in and out by each call.
class Looker {
public:
    Looker() = default;
    Looker(const Looker&) = delete;
    Looker& operator=(const Looker&) = delete;
    ~Looker()
    {
        for (const auto& folder : folders_) {
            if (folder.second.descriptor >= 0)
                ::close(folder.second.descriptor);
        }
    }

    RealFolders realFolders;

    struct Folder {
        int descriptor;  // -1 when it cannot be opened
        bool real;       // its path is its real path
    };
    // The folder at path ("" for the root).
    const Folder& folderAt(std::string_view path)
    {
        if (last_ && path == last_->first)
            return last_->second;
        auto known = folders_.find(std::string(path));
        if (known == folders_.end()) {
            const std::string name = path.empty() ? "/" : std::string(path);
            char* real = ::realpath(name.c_str(), nullptr);
            const Folder folder{::open(name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC), real && name == real};
            free(real);
            known = folders_.emplace(std::string(path), folder).first;
        }
        last_ = &*known;
        return known->second;
    }
    // lstat of the file named after the slash in path, through its folder
    // held open; the folder into folder.
    bool lookAt(const std::string& path, size_t slash, struct stat& status, const Folder*& folder)
    {
        folder = &folderAt(std::string_view(path).substr(0, slash));
        return getenv("BXFULL") ? ::lstat(path.c_str(), &status) == 0 : folder->descriptor >= 0
                   ? ::fstatat(folder->descriptor, path.c_str() + slash + 1, &status, AT_SYMLINK_NOFOLLOW) == 0
                   : ::lstat(path.c_str(), &status) == 0;
    }
    // The saved stage held open; -1 when it cannot be opened.
    int stageAt(const std::string& stage)
    {
        if (stage_ == -2)
            stage_ = ::open(stage.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        return stage_;
    }

private:
    std::unordered_map<std::string, Folder> folders_;
    const std::pair<const std::string, Folder>* last_ = nullptr;
    int stage_ = -2;  // not opened yet
};

// Runs look(i, looker) for i in [0, count) on up to threads threads, each
// with a looker of its own, and first, on one of them, alsoRun(); the first
// problem any look finds (a look answers "" for none).
template <typename Look, typename AlsoRun>
std::string lookAtAll(size_t count, int threads, const Look& look, const AlsoRun& alsoRun)
{
    const size_t workers = std::max<size_t>(1, std::min<size_t>(threads, count / kFilesPerThread));
    const size_t take = std::max(kFilesPerTake, count / (workers * kStretchesPerThread));
    std::atomic<size_t> next{0};
    std::atomic<bool> found{false};
    std::atomic<bool> alsoRunTaken{false};
    std::mutex lock;
    std::string problem;
    auto work = [&] {
        Looker looker;
        if (!alsoRunTaken.exchange(true))
            alsoRun();
        for (size_t first; !found && (first = next.fetch_add(take)) < count;) {
            for (size_t i = first; i < std::min(count, first + take) && !found; ++i) {
                std::string why = look(i, looker);
                if (why.empty())
                    continue;
                std::lock_guard<std::mutex> hold(lock);
                if (!found.exchange(true))
                    problem = std::move(why);
            }
        }
    };
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < workers; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // the others do its share
        }
    }
    work();
    for (std::thread& helper : helpers)
        helper.join();
    return problem;
}

template <typename Look>
std::string lookAtAll(size_t count, int threads, const Look& look)
{
    return lookAtAll(count, threads, look, [] {});
}

// The files of the stage at folder (paths below it, as outputs are named),
// into files; false with why for anything but files and folders, or an
// empty folder.
bool listStage(const std::string& folder, const std::string& below, std::vector<std::string>& files,
               std::string& why)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        why = "the saved stage cannot be listed";
        return false;
    }
    bool empty = true;
    bool ok = true;
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        empty = false;
        std::string relative = below.empty() ? std::string(name) : below + "/" + name;
        unsigned char type = entry->d_type;
        // The path is made only for what is not plainly a file.
        const std::string path = type == DT_REG ? std::string() : folder + "/" + name;
        if (type == DT_UNKNOWN) {
            struct stat status;
            type = lstat(path.c_str(), &status) != 0 ? DT_UNKNOWN
                   : S_ISDIR(status.st_mode)         ? DT_DIR
                   : S_ISREG(status.st_mode)         ? DT_REG
                                                     : DT_UNKNOWN;
        }
        if (type == DT_REG) {
            files.push_back(std::move(relative));
        } else if (type != DT_DIR || !listStage(path, relative, files, why)) {
            if (why.empty())
                why = "the saved stage holds \"" + printable(relative) + "\", which no run packaged";
            ok = false;
            break;
        }
    }
    closedir(dir);
    if (ok && empty && !below.empty()) {
        why = "the saved stage holds the empty folder \"" + printable(below) + "\"";
        ok = false;
    }
    return ok;
}

struct Change {
    const std::string* source;
    const PackagedOutput* saved;
    FileStamp now;
};

// A changed document's output, planned.
struct PlannedDocument {
    PackagedOutput output;
    std::string bytes;
    std::vector<BxRefEdit> edits;
};

// Why the document at change's source cannot be packaged again in place,
// or "" with plan filled.
std::string planDocument(const Reuse& reuse, const Change& change, PlannedDocument& plan)
{
    const PackagedOutput& saved = *change.saved;
    const std::string& source = *change.source;
    std::string why;
    FileStamp stamp;
    if (!readFile(source.c_str(), plan.bytes, stamp, why))
        return "\"" + printable(source) + "\" cannot be read: " + why;
    BxRefEncoding encoding;
    std::vector<BxFoundRef> refs = BxRefScan::scanDocument(static_cast<BxRefFormat>(saved.format), plan.bytes,
                                                           &encoding, saved.environment);
    if (encoding.name != saved.encoding.name || encoding.unreadable != saved.encoding.unreadable
        || !sameRefsBarOffsets(refs, reuse.refsOf(saved)))
        return "the references of \"" + printable(source) + "\" changed";
    const std::vector<std::string> texts = reuse.textsOf(saved);
    plan.edits = BxRefScan::planDocumentEdits(
        static_cast<BxRefFormat>(saved.format), plan.bytes, refs,
        [&texts](size_t i, std::string& out) {
            if (i >= texts.size() || texts[i].empty())
                return false;
            out = texts[i];
            return true;
        },
        saved.environment);
    plan.output = saved;
    plan.output.source = stamp;
    plan.output.digest.clear();
    plan.output.refs = std::move(refs);
    plan.output.savedRefs = std::string_view();
    plan.output.texts = texts;
    plan.output.savedTexts = std::string_view();
    return std::string();
}

// Puts the record at from in the place of the one at to, which then lies at
// from. The two trade places rather than the new one being renamed over the
// old: a file system may write a file renamed over another out at once (so
// that a crash leaves either), and wait for it. A record cut short by a
// crash is not used: the next run packages afresh.
bool putRecordInPlace(const std::string& from, const std::string& to)
{
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0
           || ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

bool sameRefsBarOffsets(const std::vector<BxFoundRef>& a, const std::vector<BxFoundRef>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameRefBarOffsets);
}

BxRefreshResult refreshSaved(Reuse& reuse, int threads, const std::string& recordPath, const std::string& workFolder)
{
    BxRefreshResult result;
    const auto& entries = reuse.savedEntries();
    if (reuse.comparesContent()) {
        result.why = "sources are compared by content";
        return result;
    }
    if (entries.empty() || reuse.savedStage().empty()) {
        result.why = "there is no record of the saved package";
        return result;
    }

    // 1. Looking.
    std::vector<std::pair<const std::string*, const PackagedOutput*>> saved;
    saved.reserve(entries.size());
    for (const auto& entry : entries)
        saved.emplace_back(&entry.first, &entry.second);
    std::sort(saved.begin(), saved.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
    std::vector<FileStamp> now(saved.size());
    std::vector<char> changed(saved.size(), 0);
    const std::string& stage = reuse.savedStage();
    const int stageFolder = ::open(stage.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (stageFolder < 0) {
        result.why = "the saved stage cannot be opened";
        return result;
    }
    ::close(stageFolder);
    // The stage is listed meanwhile, by one of the threads; what the listing
    // found against it tells after the looks.
    std::vector<std::string> files;
    std::string listProblem;
    bool listed = false;
    // A source is a real path: what names it is itself, a file (no link) in
    // a folder whose path is real. So is the probe of a reference that names
    // it, which its look stands for.
    result.why = lookAtAll(
        saved.size(), threads,
        [&](size_t i, Looker& looker) -> std::string {
            const std::string& source = *saved[i].first;
            const PackagedOutput& entry = *saved[i].second;
            const size_t slash = source.rfind('/');
            struct stat status;
            const Looker::Folder* folder = nullptr;
            if (slash == std::string::npos || !looker.lookAt(source, slash, status, folder)
                || !S_ISREG(status.st_mode) || !folder->real)
                return "\"" + printable(source) + "\" is not what it was";
            now[i] = stampOf(status);
            // A stamp of the moment it was recorded proves nothing.
            changed[i] = !sameFile(now[i], entry.source) || entry.racy;
            const int stageFolder = looker.stageAt(stage);
            if (stageFolder < 0)
                return "the saved stage cannot be opened";
            if (::fstatat(stageFolder, entry.outputPath.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0
                || !S_ISREG(status.st_mode) || !sameFile(stampOf(status), entry.output))
                return "\"" + printable(stage + "/" + entry.outputPath) + "\" changed in the saved stage";
            return std::string();
        },
        [&] { listed = listStage(stage, std::string(), files, listProblem); });
    if (!result.why.empty())
        return result;

    // The record keeps no probe that the look at a source stands for.
    const auto& probes = reuse.savedProbes();
    std::vector<std::pair<const std::string*, const Probe*>> paths;
    paths.reserve(probes.size());
    for (const auto& entry : probes)
        paths.emplace_back(&entry.first, &entry.second);
    result.why = lookAtAll(paths.size(), threads, [&paths](size_t i, Looker& looker) -> std::string {
        if (probe(*paths[i].first, looker.realFolders) == *paths[i].second)
            return std::string();
        return "\"" + printable(*paths[i].first) + "\" is not what it was";
    });
    if (!result.why.empty())
        return result;

    if (!listed) {
        result.why = listProblem;
        return result;
    }
    if (files.size() != saved.size()) {
        // Every recorded output is a file of the stage: more files are
        // files of no run.
        std::unordered_set<std::string> outputs;
        for (const auto& entry : saved)
            outputs.insert(entry.second->outputPath);
        for (const std::string& file : files) {
            if (!outputs.count(file)) {
                result.why = "the saved stage holds \"" + printable(file) + "\", which no run packaged";
                return result;
            }
        }
    }

    for (const auto& entry : saved)
        result.sources.push_back(*entry.first);
    std::vector<Change> changes;
    for (size_t i = 0; i < saved.size(); ++i) {
        if (changed[i])
            changes.push_back({saved[i].first, saved[i].second, now[i]});
    }
    if (changes.empty()) {
        result.outcome = BxRefreshResult::UP_TO_DATE;
        return result;
    }

    // 2. Planning.
    std::vector<PlannedDocument> plans(changes.size());
    for (size_t i = 0; i < changes.size(); ++i) {
        if (changes[i].saved->format < 0)
            continue;
        result.why = planDocument(reuse, changes[i], plans[i]);
        if (!result.why.empty())
            return result;
    }

    // 3. Writing: every output aside first, so that a write that fails
    // leaves the saved stage as it was; then each in its place.
    result.outcome = BxRefreshResult::FAILED;
    std::string aside = workFolder + "/refresh.XXXXXX";
    if (!mkdtemp(&aside[0])) {
        result.why = "Can't make a folder in \"" + printable(workFolder) + "\": " + std::strerror(errno);
        return result;
    }
    std::vector<std::pair<std::string, PackagedOutput>> written;
    std::vector<std::string> made;
    for (size_t i = 0; i < changes.size() && result.why.empty(); ++i) {
        const Change& change = changes[i];
        const std::string to = aside + "/" + std::to_string(i);
        PackagedOutput output;
        std::string why;
        bool ok;
        if (change.saved->format < 0) {
            output = *change.saved;
            output.source = change.now;
            output.digest.clear();
            ok = copyFile(change.source->c_str(), to.c_str(), why);
        } else {
            output = std::move(plans[i].output);
            ok = writeFile(to.c_str(), BxRefScan::editedPieces(plans[i].bytes, plans[i].edits),
                           output.source.mode, why);
        }
        if (ok)
            made.push_back(to);
        if (!ok)
            result.why = "Can't write \"" + printable(stage + "/" + change.saved->outputPath) + "\": " + why;
        written.emplace_back(*change.source, std::move(output));
    }
    // The record of the outputs as they will be, aside too.
    const std::string record = aside + "/record";
    if (result.why.empty()) {
        reuse.adoptSaved();
        for (size_t i = 0; i < written.size(); ++i) {
            PackagedOutput output = written[i].second;
            statFile(made[i].c_str(), output.output);  // a rename keeps the stamp
            reuse.record(written[i].first, std::move(output));
        }
        std::string why;
        if (reuse.write(record, why))
            made.push_back(record);
        else
            result.why = "Can't write \"" + printable(recordPath) + "\": " + why;
    }
    for (size_t i = 0; i < written.size() && result.why.empty(); ++i) {
        const std::string to = stage + "/" + written[i].second.outputPath;
        if (::rename(made[i].c_str(), to.c_str()) != 0)
            result.why = "Can't write \"" + printable(to) + "\": " + std::strerror(errno);
        else
            result.refreshed.push_back(written[i].first);
    }
    if (result.why.empty() && !putRecordInPlace(record, recordPath))
        result.why = "Can't write \"" + printable(recordPath) + "\": " + std::strerror(errno);
    for (const std::string& file : made)
        ::unlink(file.c_str());  // those not put in place, and the old record
    ::rmdir(aside.c_str());
    if (!result.why.empty())
        return result;
    result.outcome = BxRefreshResult::REFRESHED;
    return result;
}

}  // namespace bxweb
