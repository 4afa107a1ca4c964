// WritePool.cpp - the worker threads that write and copy packaged files.
#include "WritePool.h"

#include "WebInternal.h"

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <system_error>

namespace bxweb {

WritePool::WritePool(int workers)
{
    for (int i = 0; i < workers; ++i) {
        try {
            // threads_ is the last member declared, so the mutex, queue and counters a new thread
            // uses at once are already constructed.
            threads_.emplace_back(&WritePool::work, this);
        } catch (const std::system_error&) {
            break;  // the ones started do the work; with none, add does it
        }
    }
}

// Failures not fetched by drain before this point are dropped with the pool.
WritePool::~WritePool()
{
    {
        std::unique_lock<std::mutex> lock(mutex_);
        release(lock);
        helpUntil(lock, [this] { return pending_ == 0; });
        // Set under the lock, so a worker can't test its condition, miss the change and then sleep
        // through the notify below.
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void WritePool::add(Work work, size_t bytes)
{
    if (threads_.empty()) {
        // Without workers the job runs here on the caller's thread, yet its failure is still kept
        // for drain, not returned.
        Job job{added_++, bytes, std::move(work)};
        std::string failure;
        const bool ok = run(job, failure);
        std::lock_guard<std::mutex> lock(mutex_);
        if (!ok)
            failures_.emplace_back(job.sequence, std::move(failure));
        return;
    }
    // The batch is the host's own: the lock is taken once for all of it.
    batch_.push_back(Job{added_++, bytes, std::move(work)});
    batchBytes_ += bytes;
    // Sixteen small jobs, or a single one of 1 MiB, hand the batch over; fewer stay unseen by the
    // workers until a later add, drain or the destructor.
    if (batch_.size() >= kBatchJobs || batchBytes_ >= kBatchBytes) {
        std::unique_lock<std::mutex> lock(mutex_);
        release(lock);
    }
}

void WritePool::lookUp(std::vector<std::string> paths)
{
    // Summed before the lambda is built, since its capture empties paths.
    size_t bytes = 0;
    for (const std::string& path : paths)
        bytes += path.size();
    add(
        [paths = std::move(paths)](std::string&) {
            struct stat status;
            for (const std::string& path : paths)
                ::lstat(path.c_str(), &status);
            return true;
        },
        bytes);
}

void WritePool::release(std::unique_lock<std::mutex>& lock)
{
    if (batch_.empty())
        return;
    // With 60 MiB pending, a 5 MiB batch waits (65 is over 64); with nothing pending, even 100 MiB
    // passes, so an oversized batch can't wait forever.
    helpUntil(lock, [this] { return hasRoomFor(batch_.size(), batchBytes_); });
    for (Job& job : batch_)
        queue_.push_back(std::move(job));
    // Counted under the same lock that filled the queue, so no worker can finish a job before it
    // is in pending_.
    pending_ += batch_.size();
    pendingBytes_ += batchBytes_;
    batch_.clear();
    batchBytes_ = 0;
    // One worker is woken; it wakes the next while jobs are left (the host's
    // thread has better to do). A busy one looks at the queue when it is done.
    if (idle_ > 0)
        wake_.notify_one();
}

std::vector<std::string> WritePool::drain()
{
    std::unique_lock<std::mutex> lock(mutex_);
    release(lock);
    helpUntil(lock, [this] { return pending_ == 0; });
    // Failures arrive in order of completion: if job 7 fails before job 2, job 2 is still reported
    // first.
    std::sort(failures_.begin(), failures_.end(),
              [](const std::pair<size_t, std::string>& a, const std::pair<size_t, std::string>& b) {
                  return a.first < b.first;
              });
    std::vector<std::string> texts;
    texts.reserve(failures_.size());
    for (std::pair<size_t, std::string>& failure : failures_)
        texts.push_back(std::move(failure.second));
    failures_.clear();
    return texts;
}

bool WritePool::run(Job& job, std::string& failure)
{
    bool ok = false;
    try {
        ok = job.work(failure);
    } catch (const std::exception& exception) {
        failure = std::string("Can't finish a packaged file: ") + exception.what();
    }
    job.work = nullptr;  // what it held goes before the job counts as done
    return ok;
}

// The lock is held on entry and on return, but not while the job runs, so callers must test shared
// state again afterwards.
void WritePool::runNext(std::unique_lock<std::mutex>& lock)
{
    Job job = std::move(queue_.front());
    queue_.pop_front();
    if (!queue_.empty() && idle_ > 0)
        wake_.notify_one();
    lock.unlock();

    std::string failure;
    const bool ok = run(job, failure);

    lock.lock();
    if (!ok)
        failures_.emplace_back(job.sequence, std::move(failure));
    --pending_;
    pendingBytes_ -= job.bytes;
    done_.notify_all();
}

void WritePool::helpUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done)
{
    // An empty queue with jobs pending means workers are still running them, and each one signals
    // done_ when it finishes.
    while (!done()) {
        if (queue_.empty())
            done_.wait(lock);
        else
            runNext(lock);
    }
}

void WritePool::work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        ++idle_;
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        --idle_;
        // The queue is tested rather than stop_, so jobs still queued at shutdown are done first.
        if (queue_.empty())
            return;  // stopping, and nothing left
        runNext(lock);
    }
}

bool doOrQueue(WritePool* pool, WritePool::Work work, size_t bytes, BxErrorList& errors)
{
    if (pool) {
        pool->add(std::move(work), bytes);
        // True here means only queued; a later failure comes out of drain, not through errors.
        return true;
    }
    std::string failure;
    if (work(failure))
        return true;
    fatal(errors, failure);
    return false;
}

}  // namespace bxweb
