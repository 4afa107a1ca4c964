// ScanPool.h - documents read and scanned ahead of discovery by worker
// threads. Not installed; not API.
//
// The workers only read files and run the BxRefScan scanners: they touch no
// engine, part, URL or error list, so the engine keeps running in its host's
// thread alone. Discovery takes a finished scan, waits for one in progress,
// or scans the document itself when no worker has started on it.
//
// With enough workers, and while they keep ahead of discovery, a worker
// also does a document's follow-up (ScanFollowUp) after its scan: more of
// what discovery would do with it, as far as that reads files and touches
// no engine. Discovery stops a follow-up that it has to wait for, and
// takes what was done of it.
#ifndef BX_SCAN_POOL_H
#define BX_SCAN_POOL_H

#include "BxRefScan.h"
#include "WebInternal.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace bxweb {

// What a worker made of a scan besides it, for discovery to take along.
struct FollowedScan {
    virtual ~FollowedScan() = default;
};

// A document as a worker found it.
struct AheadScan {
    FileStamp stamp;
    std::string bytes;
    std::vector<BxFoundRef> refs;
    BxRefEncoding encoding;
    std::unique_ptr<FollowedScan> followed;  // none when the follow-up was left to discovery
};

// More that a worker may do with a document's scan while discovery has
// other scans to take: only what reads files and touches no engine.
class ScanFollowUp {
public:
    virtual ~ScanFollowUp() = default;
    // Stops where it is, with what it did so far, when stop is set.
    virtual std::unique_ptr<FollowedScan> follow(const AheadScan& scan, const std::atomic<bool>& stop) const = 0;
};

class ScanPool {
public:
    // Starts up to workers threads (fewer when the system refuses some).
    explicit ScanPool(int workers);
    // Drops what is queued, lets the scans in progress finish and joins.
    ~ScanPool();

    struct Request {
        Request(std::string path, BxRefFormat format, std::shared_ptr<const ScanFollowUp> followUp = nullptr)
            : path(std::move(path)), format(format), followUp(std::move(followUp))
        {
        }
        std::string path;
        BxRefFormat format;
        std::shared_ptr<const ScanFollowUp> followUp;  // may be none
    };
    // Queues each file to be read and scanned as its format, in order, unless
    // it is queued or scanned already.
    void add(const std::vector<Request>& requests);

    // Takes the worker's scan of path as format into out: while a worker is
    // on it, scans the next queued document itself, or waits. False, and
    // path forgotten, when there is none to use:
    // never queued, not started yet, scanned as another format, the read
    // failed, or the file changed since. The caller then reads and scans it
    // itself, and reports what goes wrong as it always does.
    bool take(const std::string& path, BxRefFormat format, AheadScan& out);

    // Has a worker free what a follow-up made, once discovery is done with
    // it: memory a worker allocated is freed faster on a worker, where the
    // host's thread would wait for the worker's allocator.
    void discard(std::unique_ptr<FollowedScan> followed);

    // Blocks until no document is queued or being scanned.
    void waitIdle();

    int workers() const { return static_cast<int>(threads_.size()); }
    // Whether follow-ups may be done: with too few workers they are not.
    bool followsUp() const;

    // Whether follow-ups are done whenever there is one (for tests), not
    // only while the workers are ahead.
    static void followAlways(bool on);

private:
    struct Job {
        BxRefFormat format;
        std::shared_ptr<const ScanFollowUp> followUp;
        // Set by its worker while it follows the scan up, and by discovery
        // when it waits for the job: the follow-up then stops.
        std::atomic<bool> following{false};
        std::atomic<bool> wanted{false};
        enum State { QUEUED, RUNNING, DONE } state = QUEUED;
        bool ok = false;
        AheadScan scan;
    };

    void work();
    // Whether a queued document may be started: the workers are not too far
    // ahead of discovery.
    bool canStart() const { return !queue_.empty() && aheadBytes_ < kAheadLimit; }
    // Whether an idle worker is to be woken for the queue: discovery has few
    // scans left that are finished or under way. Else the workers are woken
    // when it has taken enough of them, and scan what was queued meanwhile
    // in one go: a wake-up costs discovery's thread more than queueing.
    bool wantsWorker() const { return idle_ > 0 && canStart() && done_ + running_ < kReadyLow; }
    // Reads and scans the first document still queued, unlocking the lock
    // meanwhile; false when there is none.
    bool scanNext(std::unique_lock<std::mutex>& lock, bool mayFollowUp);

    // Workers stop getting ahead while the finished scans not taken yet hold
    // this many document bytes.
    static constexpr size_t kAheadLimit = size_t(64) << 20;
    // Fewer scans than this finished or under way, and idle workers are woken.
    static constexpr size_t kReadyLow = 16;
    // Follow-ups are done by this many workers or more, while discovery has
    // found the last kFollowUpCredit scans it took finished. Fewer workers
    // do not keep ahead of discovery with them: discovery then scans
    // documents itself, which costs it more than the follow-ups save it.
    static constexpr size_t kFollowUpWorkers = 5;
    static constexpr int kFollowUpCredit = 16;

    ScanPool(const ScanPool&) = delete;
    ScanPool& operator=(const ScanPool&) = delete;

    std::mutex mutex_;
    std::condition_variable wake_;      // workers: a job, room ahead, or stop
    std::condition_variable finished_;  // a job is done
    std::unordered_map<std::string, std::unique_ptr<Job>> jobs_;
    std::deque<std::string> queue_;  // paths in the order they were added
    std::vector<std::unique_ptr<FollowedScan>> discarded_;
    size_t running_ = 0;
    size_t done_ = 0;  // finished scans not taken yet
    int followUpCredit_ = 0;  // scans in a row discovery found finished, up to kFollowUpCredit
    size_t idle_ = 0;  // workers waiting for a job
    size_t aheadBytes_ = 0;  // document bytes of the finished scans not taken yet
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace bxweb

#endif
