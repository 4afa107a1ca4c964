// ScanPool.h - documents read and scanned ahead of discovery by worker
// threads. Not installed; not API.
//
// The workers only read files and run the BxRefScan scanners: they touch no
// engine, part, URL or error list, so the engine keeps running in its host's
// thread alone. Discovery takes a finished scan, waits for one in progress,
// or scans the document itself when no worker has started on it.
#ifndef BX_SCAN_POOL_H
#define BX_SCAN_POOL_H

#include "BxRefScan.h"
#include "WebInternal.h"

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

// A document as a worker found it.
struct AheadScan {
    FileStamp stamp;
    std::string bytes;
    std::vector<BxFoundRef> refs;
    BxRefEncoding encoding;
};

class ScanPool {
public:
    // Starts up to workers threads (fewer when the system refuses some).
    explicit ScanPool(int workers);
    // Drops what is queued, lets the scans in progress finish and joins.
    ~ScanPool();

    struct Request {
        std::string path;
        BxRefFormat format;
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

    // Blocks until no document is queued or being scanned.
    void waitIdle();

    int workers() const { return static_cast<int>(threads_.size()); }

private:
    struct Job {
        BxRefFormat format;
        enum State { QUEUED, RUNNING, DONE } state = QUEUED;
        bool ok = false;
        AheadScan scan;
    };

    void work();
    // Whether a queued document may be started: the workers are not too far
    // ahead of discovery.
    bool canStart() const { return !queue_.empty() && aheadBytes_ < kAheadLimit; }
    // Reads and scans the first document still queued, unlocking the lock
    // meanwhile; false when there is none.
    bool scanNext(std::unique_lock<std::mutex>& lock);

    // Workers stop getting ahead while the finished scans not taken yet hold
    // this many document bytes.
    static constexpr size_t kAheadLimit = size_t(64) << 20;

    ScanPool(const ScanPool&) = delete;
    ScanPool& operator=(const ScanPool&) = delete;

    std::mutex mutex_;
    std::condition_variable wake_;      // workers: a job, room ahead, or stop
    std::condition_variable finished_;  // a job is done
    std::unordered_map<std::string, std::unique_ptr<Job>> jobs_;
    std::deque<std::string> queue_;  // paths in the order they were added
    size_t running_ = 0;
    size_t idle_ = 0;  // workers waiting for a job
    size_t aheadBytes_ = 0;  // document bytes of the finished scans not taken yet
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace bxweb

#endif
