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
    BxRefEncoding encoding;        // and the encoding it found
    std::string environment;       // the referrer's encoding a style sheet was read in, if any
    std::string outputPath;  // the part's output path, below the stage
    std::string editDigest;  // a document's: of what each reference became
    FileStamp output;        // of the packaged file
    // The source was modified so shortly before the run recorded it that a
    // later change could have left its stamp as it was (time stamps are
    // coarser than the clock): its stamp proves nothing.
    bool racy = false;
};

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
    // Writes this run's record to path (a new file renamed over it).
    bool write(const std::string& path, std::string& why) const;

private:
    const PackagedOutput* find(const std::string& path, int format) const;

    std::unordered_map<std::string, PackagedOutput> saved_;
    std::string savedStage_;
    std::string scratchStage_;
    bool content_ = false;
    long openedAt_ = static_cast<long>(::time(nullptr));  // seconds since the epoch

    mutable std::mutex recordLock_;
    std::unordered_map<std::string, PackagedOutput> recorded_;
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
