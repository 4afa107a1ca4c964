// ScanPool.cpp - the worker threads that read and scan documents ahead of
// discovery.
#include "ScanPool.h"

#include <system_error>

namespace bxweb {

ScanPool::ScanPool(int workers)
{
    for (int i = 0; i < workers; ++i) {
        try {
            threads_.emplace_back(&ScanPool::work, this);
        } catch (const std::system_error&) {
            break;  // the ones started do the work; with none, discovery scans everything itself
        }
    }
}

ScanPool::~ScanPool()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void ScanPool::add(const std::vector<Request>& requests)
{
    if (threads_.empty())
        return;
    size_t added = 0;
    size_t idle = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Request& request : requests) {
            std::unique_ptr<Job>& job = jobs_[request.path];
            if (job)
                continue;
            job.reset(new Job);
            job->format = request.format;
            queue_.push_back(request.path);
            ++added;
        }
        idle = idle_;  // a busy worker looks at the queue when it is done
    }
    // One worker is woken here, and each worker woken wakes the next while
    // jobs are left: the host's thread pays for one wake-up, not one a worker.
    if (added > 0 && idle > 0)
        wake_.notify_one();
}

bool ScanPool::take(const std::string& path, BxRefFormat format, AheadScan& out)
{
    bool ok = false;
    bool room = false;  // the workers may get ahead again
    {
        std::unique_lock<std::mutex> lock(mutex_);
        auto found = jobs_.find(path);
        if (found == jobs_.end())
            return false;
        Job& job = *found->second;
        // Not started: the caller scans it at once rather than wait its turn.
        if (job.state != Job::QUEUED) {
            // While a worker is on it, the next one in the queue is scanned
            // here rather than nothing done.
            while (job.state != Job::DONE) {
                if (!canStart() || !scanNext(lock))
                    finished_.wait(lock, [this, &job] { return job.state == Job::DONE || canStart(); });
            }
            ok = job.ok && job.format == format;
            room = aheadBytes_ >= kAheadLimit;
            aheadBytes_ -= job.scan.bytes.size();
            room = room && aheadBytes_ < kAheadLimit;
            if (ok)
                out = std::move(job.scan);
        }
        jobs_.erase(found);  // a queued path left behind is skipped
    }
    if (room)
        wake_.notify_one();  // which wakes the next (scanNext)
    FileStamp now;
    if (!ok || !statFile(path.c_str(), now) || !(now == out.stamp))
        return false;
    out.stamp.mode = now.mode;
    return true;
}

void ScanPool::waitIdle()
{
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [this] { return running_ == 0 && !canStart(); });
}

void ScanPool::work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        ++idle_;
        wake_.wait(lock, [this] { return stop_ || canStart(); });
        --idle_;
        if (stop_)
            return;
        scanNext(lock);
    }
}

bool ScanPool::scanNext(std::unique_lock<std::mutex>& lock)
{
    Job* job = nullptr;
    std::string path;
    while (!job && !queue_.empty()) {
        path = std::move(queue_.front());
        queue_.pop_front();
        auto found = jobs_.find(path);
        if (found != jobs_.end() && found->second->state == Job::QUEUED)
            job = found->second.get();
    }
    if (!job) {
        finished_.notify_all();  // the queue has run empty
        return false;
    }
    job->state = Job::RUNNING;
    ++running_;
    const bool wakeNext = idle_ > 0 && canStart();
    lock.unlock();
    if (wakeNext)
        wake_.notify_one();

    // Only the file and the pure scanner here. Whatever fails, discovery
    // reads the document itself and reports it as usual.
    AheadScan scan;
    bool ok = false;
    try {
        std::string why;
        if (readFile(path.c_str(), scan.bytes, scan.stamp, why)) {
            scan.refs = BxRefScan::scanDocument(job->format, scan.bytes, &scan.encoding);
            ok = true;
        }
    } catch (...) {
        ok = false;
    }
    if (!ok)
        scan = AheadScan();

    lock.lock();
    job->scan = std::move(scan);
    job->ok = ok;
    job->state = Job::DONE;
    aheadBytes_ += job->scan.bytes.size();
    --running_;
    finished_.notify_all();
    return true;
}

}  // namespace bxweb
