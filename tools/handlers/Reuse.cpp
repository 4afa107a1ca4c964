// Reuse.cpp - the record of packaged outputs and taking them over.
//
// The record is binary: a header line naming it and its version, then the
// entries, each field in turn: numbers in 7-bit groups, the lowest first,
// the high bit set on all but the last; texts as their length and bytes. A record that does not read as a whole is not used at
// all; an entry whose references do not fit its source's size is dropped.
#include "Reuse.h"

#include "BxSha256.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

namespace bxweb {

// A new version whenever the fields, or what the scanners find, change.
const char kRecordHeader[] = "bxweb packaged outputs 6\n";

namespace {


// How long before the start of a run a source must have been modified for
// its stamp to tell that it is unchanged the next time: file systems stamp
// with a clock that ticks every few milliseconds, so a change within the
// tick in which a run read the file leaves the same stamp.
const long kRacySeconds = 2;

class Writer {
public:
    void number(uint64_t value)
    {
        while (value >= 0x80) {
            bytes_ += static_cast<char>((value & 0x7F) | 0x80);
            value >>= 7;
        }
        bytes_ += static_cast<char>(value);
    }
    void text(std::string_view value)
    {
        number(value.size());
        bytes_.append(value.data(), value.size());
    }
    void stamp(const FileStamp& stamp)
    {
        number(stamp.device);
        number(stamp.inode);
        number(static_cast<uint64_t>(stamp.size));
        number(static_cast<uint64_t>(stamp.mtimeSeconds));
        number(static_cast<uint64_t>(stamp.mtimeNanoseconds));
        number(stamp.mode);
    }
    // Bytes that stay where they are until the pieces are written.
    void kept(std::string_view bytes)
    {
        pieces_.push_back({bytes_.size(), bytes});
    }
    std::string& bytes() { return bytes_; }
    // The bytes written, in order: the kept ones where they lie.
    std::vector<std::string_view> pieces() const
    {
        std::vector<std::string_view> pieces;
        pieces.reserve(2 * pieces_.size() + 1);
        size_t at = 0;
        for (const Kept& kept : pieces_) {
            pieces.push_back(std::string_view(bytes_).substr(at, kept.after - at));
            pieces.push_back(kept.bytes);
            at = kept.after;
        }
        pieces.push_back(std::string_view(bytes_).substr(at));
        return pieces;
    }

private:
    struct Kept {
        size_t after;  // the bytes written before
        std::string_view bytes;
    };
    std::string bytes_;
    std::vector<Kept> pieces_;
};

// Every read fails once one has run past the end.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    bool ok() const { return ok_; }
    bool atEnd() const { return at_ == bytes_.size(); }

    uint64_t number()
    {
        uint64_t value = 0;
        for (int shift = 0; ok_ && shift < 64; shift += 7) {
            if (at_ == bytes_.size())
                break;
            const unsigned char byte = static_cast<unsigned char>(bytes_[at_++]);
            value |= uint64_t(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                return value;
        }
        ok_ = false;
        return 0;
    }
    std::string text() { return std::string(textView()); }
    std::string_view textView()
    {
        const uint64_t size = number();
        if (!ok_ || bytes_.size() - at_ < size) {
            ok_ = false;
            return std::string_view();
        }
        std::string_view value = bytes_.substr(at_, size);
        at_ += size;
        return value;
    }
    size_t at() const { return at_; }
    void skip(uint64_t size)
    {
        ok_ = ok_ && bytes_.size() - at_ >= size;
        at_ = ok_ ? at_ + static_cast<size_t>(size) : at_;
    }
    // The bytes read since begin.
    std::string_view since(size_t begin) const { return bytes_.substr(begin, at_ - begin); }
    FileStamp stamp()
    {
        FileStamp stamp;
        stamp.device = static_cast<dev_t>(number());
        stamp.inode = static_cast<ino_t>(number());
        stamp.size = static_cast<off_t>(number());
        stamp.mtimeSeconds = static_cast<long>(number());
        stamp.mtimeNanoseconds = static_cast<long>(number());
        stamp.mode = static_cast<mode_t>(number());
        return stamp;
    }
    // A value below limit, as an enumerator.
    template <typename Enum>
    Enum choice(uint64_t limit)
    {
        const uint64_t value = number();
        ok_ = ok_ && value < limit;
        return static_cast<Enum>(value);
    }

private:
    std::string_view bytes_;
    size_t at_ = 0;
    bool ok_ = true;
};

// How deep the references of srcdoc documents nest in a record, at most: as
// deep as a scan reads them.
const int kSrcdocNesting = 4;

void writeRef(Writer& out, const BxFoundRef& ref)
{
    out.number(ref.begin);
    out.number(ref.end);
    out.text(ref.url);
    out.number(static_cast<uint64_t>(static_cast<int64_t>(ref.flags)));
    out.number(static_cast<uint64_t>(ref.role));
    out.number(static_cast<uint64_t>(ref.syntax));
    out.number(static_cast<unsigned char>(ref.stringQuote));
    out.number(static_cast<uint64_t>(ref.container));
    out.number(static_cast<unsigned char>(ref.attributeQuote));
    out.number(ref.valueBegin);
    out.number(ref.valueEnd);
    out.number(static_cast<uint64_t>(static_cast<int64_t>(ref.line)));
    out.number(ref.srcdoc ? 1 : 0);
    if (ref.srcdoc) {
        out.number(ref.srcdoc->valueBegin);
        out.number(ref.srcdoc->valueEnd);
        out.number(static_cast<unsigned char>(ref.srcdoc->quote));
        writeRef(out, ref.srcdoc->inner);
    }
}

// depth: how many srcdoc documents ref lies in. Without withUrl, the URLs
// are only read past.
void readRef(Reader& in, BxFoundRef& ref, int depth, bool withUrl = true)
{
    ref.begin = in.number();
    ref.end = in.number();
    if (withUrl)
        ref.url = in.text();
    else
        in.textView();
    ref.flags = static_cast<int>(static_cast<int64_t>(in.number()));
    ref.role = in.choice<BxRefRole>(3);
    ref.syntax = in.choice<BxRefSyntax>(3);
    ref.stringQuote = static_cast<char>(in.choice<unsigned char>(256));
    ref.container = in.choice<BxRefContainer>(4);
    ref.attributeQuote = static_cast<char>(in.choice<unsigned char>(256));
    ref.valueBegin = in.number();
    ref.valueEnd = in.number();
    ref.line = static_cast<int>(static_cast<int64_t>(in.number()));
    if (!in.choice<bool>(depth < kSrcdocNesting ? 2 : 1) || !in.ok())
        return;
    std::shared_ptr<BxSrcdocRef> place = std::make_shared<BxSrcdocRef>();
    place->valueBegin = in.number();
    place->valueEnd = in.number();
    place->quote = static_cast<char>(in.choice<unsigned char>(256));
    readRef(in, place->inner, depth + 1, withUrl);
    ref.srcdoc = std::move(place);
}

// Whether ref lies within a source of size bytes after previousEnd, as the
// rewriter takes references; previousEnd moves past it.
bool refFits(const BxFoundRef& ref, size_t size, size_t& previousEnd)
{
    if (ref.begin < previousEnd || ref.begin > ref.end || ref.end > size)
        return false;
    const bool unquoted =
        (ref.container == BxRefContainer::HTML_ATTRIBUTE || ref.container == BxRefContainer::XML_ATTRIBUTE)
        && ref.attributeQuote == 0;
    if (unquoted && (ref.valueBegin > ref.begin || ref.valueEnd < ref.end || ref.valueEnd > size))
        return false;
    if (ref.srcdoc
        && (ref.srcdoc->valueBegin > ref.begin || ref.srcdoc->valueEnd < ref.end || ref.srcdoc->valueEnd > size))
        return false;
    previousEnd = ref.end;
    return true;
}

void writeEntry(Writer& out, const std::string& source, const PackagedOutput& entry)
{
    out.text(source);
    out.stamp(entry.source);
    out.text(entry.digest);
    out.number(static_cast<uint64_t>(static_cast<int64_t>(entry.format)));
    // The scan: how many references, then how many bytes they take, so that
    // a reader can pass them by.
    if (!entry.savedRefs.empty()) {
        out.kept(entry.savedRefs);
    } else {
        Writer refs;
        for (const BxFoundRef& ref : entry.refs)
            writeRef(refs, ref);
        out.number(entry.refs.size());
        out.text(refs.bytes());
    }
    out.text(entry.encoding.name);
    out.text(entry.encoding.unreadable);
    out.text(entry.environment);
    out.text(entry.outputPath);
    out.text(entry.editDigest);
    out.stamp(entry.output);
    out.number(entry.racy);
    if (!entry.savedTexts.empty()) {
        out.kept(entry.savedTexts);
        return;
    }
    out.number(entry.texts.size());
    for (const std::string& text : entry.texts)
        out.text(text);
}

// An entry's references are kept as the bytes they are written as, until
// they are asked for.
bool readEntry(Reader& in, std::string& source, PackagedOutput& entry)
{
    source = in.text();
    entry.source = in.stamp();
    entry.digest = in.text();
    entry.format = static_cast<int>(static_cast<int64_t>(in.number()));
    const size_t refsBegin = in.at();
    const uint64_t count = in.number();
    in.skip(in.number());
    entry.savedRefs = in.since(refsBegin);
    entry.encoding.name = in.text();
    entry.encoding.unreadable = in.text();
    entry.environment = in.text();
    entry.outputPath = in.text();
    entry.editDigest = in.text();
    entry.output = in.stamp();
    entry.racy = in.number() != 0;
    // The texts too are kept as written.
    const size_t textsBegin = in.at();
    const uint64_t texts = in.number();
    // A document's texts are one for each reference, or none at all.
    if (texts != 0 && texts != count)
        return false;
    for (uint64_t i = 0; in.ok() && i < texts; ++i)
        in.textView();
    entry.savedTexts = in.since(textsBegin);
    return in.ok();
}

void writeProbe(Writer& out, const std::string& path, const Probe& probe)
{
    out.text(path);
    out.number(probe.kind);
    out.text(probe.realPath);
}

bool readProbe(Reader& in, std::string& path, Probe& probe)
{
    path = in.text();
    probe.kind = in.choice<Probe::Kind>(4);
    probe.realPath = in.text();
    return in.ok();
}

}  // namespace

bool sameFile(const FileStamp& a, const FileStamp& b)
{
    return a == b && (a.mode & 07777) == (b.mode & 07777);
}

ProbeLook lookAt(const std::string& path, FileStamp* stamp)
{
    ProbeLook look;
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0)
        return look;
    look.link = S_ISLNK(status.st_mode);
    if (look.link && ::stat(path.c_str(), &status) != 0)
        return look;  // a dangling link
    if (stamp)
        *stamp = stampOf(status);
    look.kind = S_ISDIR(status.st_mode) ? Probe::DIRECTORY : S_ISREG(status.st_mode) ? Probe::PRESENT : Probe::SPECIAL;
    return look;
}

Probe probe(const std::string& path, const ProbeLook& look, std::unordered_map<std::string, std::string>& realFolders)
{
    Probe found;
    found.kind = look.kind;
    if (found.kind != Probe::PRESENT)
        return found;
    // Only the last name of a file that is no link is known to be real: its
    // folder's path may hold links.
    const size_t slash = path.rfind('/');
    const std::string folder = look.link || slash == std::string::npos ? path : path.substr(0, slash);
    auto known = realFolders.find(folder);
    if (known == realFolders.end()) {
        char* real = ::realpath(folder.empty() ? "/" : folder.c_str(), nullptr);
        known = realFolders.emplace(folder, real ? real : "").first;
        free(real);
    }
    if (look.link)
        found.realPath = known->second;
    else if (!known->second.empty())
        found.realPath = (known->second == "/" ? "" : known->second) + path.substr(slash);
    return found;
}

Probe probe(const std::string& path, std::unordered_map<std::string, std::string>& realFolders, FileStamp* stamp)
{
    return probe(path, lookAt(path, stamp), realFolders);
}

bool Reuse::open(const std::string& recordPath, const std::string& savedStage, const std::string& scratchStage,
                 bool content, std::string& why)
{
    clear();
    content_ = content;
    openedAt_ = static_cast<long>(::time(nullptr));
    savedStage_ = savedStage;
    scratchStage_ = scratchStage;
    FileStamp stamp;
    struct stat status;
    if (::stat(recordPath.c_str(), &status) != 0 && errno == ENOENT)
        return true;
    if (!recordBytes_.read(recordPath.c_str(), stamp, why))
        return false;
    const std::string_view bytes = recordBytes_.view();
    const size_t headerSize = sizeof kRecordHeader - 1;
    if (bytes.compare(0, headerSize, kRecordHeader) != 0)
        return true;  // of another version: packaged afresh, and the record replaced
    Reader in(bytes.substr(headerSize));
    std::string note = in.text();
    std::unordered_map<std::string, Probe> probes;
    const uint64_t probeCount = in.number();
    for (uint64_t i = 0; in.ok() && i < probeCount; ++i) {
        std::string path;
        Probe probe;
        if (readProbe(in, path, probe))
            probes.emplace(std::move(path), std::move(probe));
    }
    std::unordered_map<std::string, PackagedOutput> entries;
    while (in.ok() && !in.atEnd()) {
        std::string source;
        PackagedOutput entry;
        if (readEntry(in, source, entry))
            entries.insert_or_assign(std::move(source), std::move(entry));
    }
    if (!in.ok()) {
        why = "it is damaged";
        return false;
    }
    saved_ = std::move(entries);
    savedProbes_ = std::move(probes);
    savedNote_ = std::move(note);
    return true;
}

// Reads the scan of entry into refs when it is whole, and holds what its
// references are written as to exactly the bytes they take; with no refs,
// their URLs are only read past.
static bool readScan(const PackagedOutput& entry, std::vector<BxFoundRef>* refs, bool& fit)
{
    Reader in(entry.savedRefs);
    const uint64_t count = in.number();
    const uint64_t size = in.number();
    const size_t begin = in.at();
    // Every reference takes more than a byte.
    if (!in.ok() || count > size || size != entry.savedRefs.size() - begin)
        return false;
    fit = entry.source.size >= 0;
    const size_t sourceSize = static_cast<size_t>(entry.source.size);
    size_t previousEnd = 0;
    BxFoundRef passed;
    if (refs)
        refs->resize(count);
    for (uint64_t i = 0; in.ok() && i < count; ++i) {
        BxFoundRef& ref = refs ? (*refs)[i] : (passed = BxFoundRef());
        readRef(in, ref, 0, refs != nullptr);
        fit = fit && refFits(ref, sourceSize, previousEnd);
    }
    return in.ok() && in.atEnd();
}

std::vector<BxFoundRef> Reuse::refsOf(const PackagedOutput& entry) const
{
    if (entry.savedRefs.empty())
        return entry.refs;
    std::vector<BxFoundRef> refs;
    bool fit;
    return readScan(entry, &refs, fit) ? refs : std::vector<BxFoundRef>();
}

std::vector<std::string> Reuse::textsOf(const PackagedOutput& entry) const
{
    if (entry.savedTexts.empty())
        return entry.texts;
    Reader in(entry.savedTexts);
    std::vector<std::string> texts(in.number());  // as many as read when opened
    for (std::string& text : texts)
        text = in.text();
    return texts;
}

bool Reuse::scanFits(const PackagedOutput& entry) const
{
    bool fit = false;
    return entry.savedRefs.empty() || (readScan(entry, nullptr, fit) && fit);
}

void Reuse::clear()
{
    saved_.clear();
    savedProbes_.clear();
    savedNote_.clear();
    probes_.clear();
    note_.clear();
    std::lock_guard<std::mutex> lock(recordLock_);
    recorded_.clear();
    recordBytes_.clear();
}

void Reuse::adoptSaved()
{
    std::lock_guard<std::mutex> lock(recordLock_);
    recorded_ = std::move(saved_);
    probes_ = std::move(savedProbes_);
    note_ = std::move(savedNote_);
    saved_.clear();
    savedProbes_.clear();
    savedNote_.clear();
}

bool Reuse::isRacy(const FileStamp& stamp) const
{
    return stamp.mtimeSeconds >= openedAt_ - kRacySeconds;
}

const PackagedOutput* Reuse::find(const std::string& path, int format) const
{
    auto found = saved_.find(path);
    if (found == saved_.end() || found->second.format != format)
        return nullptr;
    const PackagedOutput& entry = found->second;
    return content_ ? (entry.digest.empty() ? nullptr : &entry) : (entry.racy ? nullptr : &entry);
}

bool Reuse::isRecorded(const std::string& path, int format) const
{
    return find(path, format) != nullptr;
}

const PackagedOutput* Reuse::unchangedByStamp(const std::string& path, int format, FileStamp& now) const
{
    const PackagedOutput* entry = find(path, format);
    return entry && statFile(path.c_str(), now) && sameFile(now, entry->source) && scanFits(*entry) ? entry
                                                                                                  : nullptr;
}

const PackagedOutput* Reuse::unchangedByContent(const std::string& path, int format, std::string_view bytes,
                                                std::string& digest) const
{
    digest = BxSha256::ofText(bytes);
    const PackagedOutput* entry = find(path, format);
    return entry && entry->digest == digest && scanFits(*entry) ? entry : nullptr;
}

const std::string* Reuse::savedOutputPath(const std::string& path) const
{
    auto found = saved_.find(path);
    return found == saved_.end() ? nullptr : &found->second.outputPath;
}

std::string Reuse::savedDigest(const std::string& source, const FileStamp& stamp) const
{
    auto found = saved_.find(source);
    return found != saved_.end() && !found->second.racy && sameFile(found->second.source, stamp)
               ? found->second.digest
               : std::string();
}

bool Reuse::takeOver(const std::string& source, PackagedOutput& wanted, const char* toPath, std::string& why) const
{
    const PackagedOutput* entry = find(source, wanted.format);
    if (!entry || entry->outputPath != wanted.outputPath || entry->editDigest != wanted.editDigest)
        return false;
    const bool sameSource = content_ ? !wanted.digest.empty() && wanted.digest == entry->digest
                                           && (wanted.source.mode & 07777) == (entry->source.mode & 07777)
                                     : sameFile(wanted.source, entry->source);
    if (!sameSource)
        return false;
    // The output goes to the same place below the scratch stage as the
    // saved one lies below the saved stage.
    const std::string to = toPath;
    if (scratchStage_.empty() || to.size() <= scratchStage_.size() + 1
        || to.compare(0, scratchStage_.size(), scratchStage_) != 0 || to[scratchStage_.size()] != '/')
        return false;
    const std::string from = savedStage_ + to.substr(scratchStage_.size());
    FileStamp savedFile;
    if (!statEntry(from.c_str(), savedFile) || !S_ISREG(savedFile.mode) || !sameFile(savedFile, entry->output))
        return false;  // changed or replaced in the saved stage since
    std::string linkWhy;
    if (linkFile(from.c_str(), toPath, linkWhy)) {
        wanted.output = savedFile;
        return true;
    }
    // Across file systems, or where links are not to be had.
    if (!copyFile(from.c_str(), toPath, why) || !statFile(toPath, wanted.output)) {
        why = why.empty() ? std::strerror(errno) : why;
        return false;
    }
    return true;
}

void Reuse::record(const std::string& source, PackagedOutput output)
{
    output.racy = isRacy(output.source);
    std::lock_guard<std::mutex> lock(recordLock_);
    recorded_[source] = std::move(output);
}

bool Reuse::write(const std::string& path, std::string& why) const
{
    // The saved scans are written from where they lie: what is written
    // around them is a fifth of the record or so.
    Writer out;
    out.bytes().reserve(recordBytes_.size() / 4);
    out.bytes() = kRecordHeader;
    out.text(note_);
    std::lock_guard<std::mutex> lock(recordLock_);
    // A path that found a file, itself real, whose output is recorded goes
    // without saying: its entry is looked at all the same.
    std::vector<const std::string*> paths;
    paths.reserve(probes_.size());
    for (const auto& entry : probes_) {
        const Probe& probe = entry.second;
        if (probe.kind != Probe::PRESENT || probe.realPath != entry.first || !recorded_.count(entry.first))
            paths.push_back(&entry.first);
    }
    auto byText = [](const std::string* a, const std::string* b) { return *a < *b; };
    std::sort(paths.begin(), paths.end(), byText);
    out.number(paths.size());
    for (const std::string* path : paths)
        writeProbe(out, *path, probes_.at(*path));

    std::vector<const std::string*> sources;
    sources.reserve(recorded_.size());
    for (const auto& entry : recorded_)
        sources.push_back(&entry.first);
    std::sort(sources.begin(), sources.end(), byText);
    for (const std::string* source : sources)
        writeEntry(out, *source, recorded_.at(*source));
    return writeFile(path.c_str(), out.pieces(), 0644, why);
}

void EditDigest::add(bool replaced, std::string_view text)
{
    buffer_ += replaced ? '1' : '0';
    buffer_ += std::to_string(text.size());
    buffer_ += ':';
    buffer_.append(text.data(), text.size());
}

std::string EditDigest::take()
{
    std::string digest = BxSha256::ofText(buffer_);
    buffer_.clear();
    return digest;
}

}  // namespace bxweb
