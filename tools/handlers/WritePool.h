// WritePool.h - packaged copies written and copied by worker threads while
// the packaging pass goes on. Not installed; not API.
//
// The host's thread makes every decision (the engine is asked what each
// reference becomes); a job only splices texts it was given into bytes it
// owns, writes files and copies files. What fails is kept as the diagnostic
// text and handed back, in the order the jobs were added, when the pool is
// drained at the end of the pass: the error list then reads the same
// whatever the number of workers.
#ifndef BX_WRITE_POOL_H
#define BX_WRITE_POOL_H

#include "WebInternal.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class BxEngine;
class BxErrorList;
class BxWebContext;

namespace bxweb {

class WritePool {
public:
    // Does its work; false with the whole diagnostic text in failure.
    typedef std::function<bool(std::string& failure)> Work;

    // Starts up to workers threads (fewer when the system refuses some);
    // with none, add does each job at once.
    explicit WritePool(int workers);
    // Finishes every job added and joins.
    ~WritePool();

    // Queues work, which holds about bytes of memory until it is done. Jobs
    // reach the workers a few at a time (waking a thread costs more than
    // writing a small file); a batch waits first while the jobs not done hold
    // too much (one batch alone may hold any amount) or are too many.
    void add(Work work, size_t bytes);

    // Queues a job that looks the paths up (lstat) and fails never: the
    // kernel then knows which are missing when files are made there.
    void lookUp(std::vector<std::string> paths);

    // Waits for every job; the failures, in the order their jobs were added.
    std::vector<std::string> drain();

    // How the jobs are to make their files: where several workers make
    // files at once (in one folder, as a flat stage has them, they would
    // wait for each other's creations) unnamed first, else by name.
    Creation creation() const { return threads_.size() >= kUnnamedFromWorkers ? Creation::UNNAMED : Creation::NAMED; }

private:
    struct Job {
        size_t sequence;
        size_t bytes;
        Work work;
    };

    void work();
    // Takes the next job of the queue, which is not empty, and does it.
    void runNext(std::unique_lock<std::mutex>& lock);
    // Waits until done says so; the host's thread does the jobs queued
    // meanwhile itself, as a worker does, instead of waiting for them.
    void helpUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done);
    // Hands the jobs added since the last time to the workers, once there
    // is room for them.
    void release(std::unique_lock<std::mutex>& lock);
    // Runs the job and lets go of what it holds; false with the failure.
    static bool run(Job& job, std::string& failure);
    bool hasRoomFor(size_t jobs, size_t bytes) const
    {
        return pending_ == 0
               || (pendingBytes_ + bytes <= kPendingBytesLimit && pending_ + jobs <= kPendingJobsLimit);
    }

    // What the jobs not done may hold, in document bytes and in jobs.
    static constexpr size_t kPendingBytesLimit = size_t(64) << 20;
    static constexpr size_t kPendingJobsLimit = 4096;
    // Workers from which files are made unnamed: with fewer, the folder is
    // seldom contended, and a file made by name costs fewer system calls.
    static constexpr size_t kUnnamedFromWorkers = 3;
    // Jobs, or bytes, that the host gathers before it wakes a worker.
    static constexpr size_t kBatchJobs = 16;
    static constexpr size_t kBatchBytes = size_t(1) << 20;

    WritePool(const WritePool&) = delete;
    WritePool& operator=(const WritePool&) = delete;

    std::mutex mutex_;
    std::condition_variable wake_;  // workers: a job, or stop
    std::condition_variable done_;  // a job is done
    std::deque<Job> queue_;  // what the workers take
    // The host's alone: added, not handed over yet.
    std::vector<Job> batch_;
    size_t batchBytes_ = 0;
    size_t added_ = 0;
    size_t idle_ = 0;     // workers waiting for a job
    size_t pending_ = 0;  // jobs handed over and not done
    size_t pendingBytes_ = 0;
    std::vector<std::pair<size_t, std::string>> failures_;  // by sequence
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

// The pool that writes the copies of the packaging pass engine is running,
// for the handlers with context as their data; it is drained, and what
// failed reported, when the pass ends. Null, and the work to be done at once,
// without a context or outside a pass.
WritePool* passWriter(BxWebContext* context, const BxEngine* engine);

// Hands work to pool, or does it now without one and reports its failure
// into errors (as FATAL); false only for a failure reported now.
bool doOrQueue(WritePool* pool, WritePool::Work work, size_t bytes, BxErrorList& errors);

}  // namespace bxweb

#endif
