// Reuse.h - packaging again into a package that holds an earlier result:
// which outputs of the saved stage can be taken over as they are, and the
// record of what a run packaged that makes the next run's decisions.
//
// A run records, for every file it packaged: the source's stamp (and its
// SHA-256 when it was computed), the scan of a document, the output path,
// a digest of what each reference of the document became, and the stamp of
// the packaged file. The next run takes an output over, as a hard link from
// the saved stage into its own (a copy where no link can be made), when the
// source is the same (stamp and permission bits, or the digest when content
// is compared), the output path and the references' new texts are the same,
// and the saved file is still the very file recorded (device, inode, size,
// modification time): a file changed in the saved stage since is written
// again. A source modified less than a few seconds before the run that
// recorded it is compared by its bytes the next time. A document whose source is the same is not parsed again: its
// recorded scan serves. Not installed; not API.
#ifndef BX_WEB_REUSE_H
#define BX_WEB_REUSE_H

#include "BxRefScan.h"
#include "WebInternal.h"

#include <ctime>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace bxweb {

// The first line of a record, which names its version.
extern const char kRecordHeader[];

// What a run packaged from one source file.
struct PackagedOutput {
    FileStamp source;        // of the bytes packaged, permission bits included
    std::string digest;      // their SHA-256 in hexadecimal; "" when not computed
    int format = -1;         // a document's BxRefFormat; -1 for a file copied as it is
    std::vector<BxFoundRef> refs;  // a document's scan
    // Or, read from a saved record, the scan as written there (Reuse::refsOf
    // reads it); a view of the record's bytes, which the Reuse keeps.
    std::string_view savedRefs;
    BxRefEncoding encoding;        // and the encoding it found
    std::string environment;       // the referrer's encoding a style sheet was read in, if any
    std::string outputPath;  // the part's output path, below the stage
    std::string editDigest;  // a document's: of what each reference became
    std::vector<std::string> texts;  // and what each became: "" where it kept its bytes
    // Or, read from a saved record, the texts as written there (Reuse::textsOf
    // reads them).
    std::string_view savedTexts;
    FileStamp output;        // of the packaged file
    // The source was modified so shortly before the run recorded it that a
    // later change could have left its stamp as it was (time stamps are
    // coarser than the clock): its stamp proves nothing.
    bool racy = false;
};

// Whether two stamps are of the same version of a file, with the same
// permission bits.
bool sameFile(const FileStamp& a, const FileStamp& b);

// What a path that a document refers to named when discovery looked: a
// file (by its real path, which links lead to), a folder, something else,
// or nothing. Another answer now means the references resolve otherwise.
struct Probe {
    enum Kind { MISSING, DIRECTORY, SPECIAL, PRESENT };
    Kind kind = MISSING;
    std::string realPath;  // PRESENT: the file's path without links

    bool operator==(const Probe& other) const { return kind == other.kind && realPath == other.realPath; }
};

// Looks at path as a probe sees it. Folders met before resolve from
// realFolders, which it fills (one realpath per folder, not per file).
// stamp, when given, gets the stamp of what path names (through a link).
Probe probe(const std::string& path, std::unordered_map<std::string, std::string>& realFolders,
            FileStamp* stamp = nullptr);

// The look at the file itself that a probe starts with, which any thread
// may take; probe(path, look, realFolders) finishes it.
struct ProbeLook {
    Probe::Kind kind = Probe::MISSING;
    bool link = false;  // path is a symbolic link
};
ProbeLook lookAt(const std::string& path, FileStamp* stamp = nullptr);
Probe probe(const std::string& path, const ProbeLook& look, std::unordered_map<std::string, std::string>& realFolders);

class Reuse {
public:
    // Takes the record at recordPath of the package whose saved stage is
    // savedStage, for a run that packages into scratchStage; content says
    // whether sources are compared by content. A missing record is no
    // error: nothing is taken over. False with why when it cannot be read.
    bool open(const std::string& recordPath, const std::string& savedStage, const std::string& scratchStage,
              bool content, std::string& why);
    // Forgets the saved record and this run's.
    void clear();
    bool comparesContent() const { return content_; }

    // The saved entry for the document at path, of format, when its source
    // is as saved: by its stamp now (into now), or by the digest of bytes
    // (into digest) when content is compared.
    const PackagedOutput* unchangedByStamp(const std::string& path, int format, FileStamp& now) const;
    const PackagedOutput* unchangedByContent(const std::string& path, int format, std::string_view bytes,
                                             std::string& digest) const;
    // The scan of an entry, as recorded; none when it does not read.
    std::vector<BxFoundRef> refsOf(const PackagedOutput& entry) const;
    // What each reference of an entry became.
    std::vector<std::string> textsOf(const PackagedOutput& entry) const;
    // Whether the scan of entry reads, and its references lie in order within
    // its source's bytes, as the rewriter takes them: the entries that
    // unchangedByStamp and unchangedByContent answer.
    bool scanFits(const PackagedOutput& entry) const;
    // Whether a document at path was recorded as of format.
    bool isRecorded(const std::string& path, int format) const;
    // The saved output path of the file at path, or null.
    const std::string* savedOutputPath(const std::string& path) const;

    // Takes over the saved output of source as toPath when wanted (what the
    // output would be made of now: its source's stamp and digest, format,
    // output path, edit digest) says it is the same. True when it did;
    // wanted.output then holds the file's stamp. False when the output is to
    // be written; why is filled only when taking over failed.
    bool takeOver(const std::string& source, PackagedOutput& wanted, const char* toPath, std::string& why) const;

    // The digest of a saved entry whose source has the stamp given, for a
    // run that does not compute digests; "" when there is none.
    std::string savedDigest(const std::string& source, const FileStamp& stamp) const;

    // Keeps what was packaged from source for the record. Any thread.
    void record(const std::string& source, PackagedOutput output);
    // Keeps what discovery found at a path a document refers to. Host
    // thread.
    void recordProbe(const std::string& path, const Probe& probe) { probes_[path] = probe; }
    // The host's own text that this run's record carries, and that of the
    // saved record.
    void setNote(std::string note) { note_ = std::move(note); }
    const std::string& savedNote() const { return savedNote_; }

    // The saved record, for bringing the saved stage up to date in place.
    const std::unordered_map<std::string, PackagedOutput>& savedEntries() const { return saved_; }
    const std::unordered_map<std::string, Probe>& savedProbes() const { return savedProbes_; }
    const std::string& savedStage() const { return savedStage_; }
    // Whether a source recorded at stamp may have changed since without its
    // stamp showing it.
    bool isRacy(const FileStamp& stamp) const;
    // The saved record becomes this run's, for a run that changes only some
    // of its entries (by record); the saved one is then empty.
    void adoptSaved();
    // Writes this run's record to path (a new file renamed over it).
    bool write(const std::string& path, std::string& why) const;

private:
    const PackagedOutput* find(const std::string& path, int format) const;

    FileBytes recordBytes_;  // of the saved record, which its entries' scans lie in
    std::unordered_map<std::string, PackagedOutput> saved_;
    std::unordered_map<std::string, Probe> savedProbes_;
    std::string savedNote_;
    std::string savedStage_;
    std::string scratchStage_;
    bool content_ = false;
    long openedAt_ = static_cast<long>(::time(nullptr));  // seconds since the epoch

    mutable std::mutex recordLock_;
    std::unordered_map<std::string, PackagedOutput> recorded_;
    std::unordered_map<std::string, Probe> probes_;
    std::string note_;
};

// The digest of what each reference of a document became: for each, whether
// it was replaced and by what.
class EditDigest {
public:
    void add(bool replaced, std::string_view text);
    std::string take();

private:
    std::string buffer_;
};

// The reuse of the BxWebContext that handlerData is; null for none.
Reuse* reuseOf(void* handlerData);

}  // namespace bxweb

#endif
