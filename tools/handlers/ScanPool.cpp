// ScanPool.cpp - the worker threads that read and scan documents ahead of
// discovery.
#include "ScanPool.h"

#include <algorithm>
#include <atomic>
#include <system_error>

namespace bxweb {

namespace {
std::atomic<bool> followingAlways{false};
}  // namespace

void ScanPool::followAlways(bool on)
{
    followingAlways = on;
}

bool ScanPool::followsUp() const
{
    return threads_.size() >= kFollowUpWorkers || followingAlways;
}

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
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Request& request : requests) {
            std::unique_ptr<Job>& job = jobs_[request.path];
            if (job)
                continue;
            job.reset(new Job);
            job->format = request.format;
            job->followUp = request.followUp;
            queue_.push_back(request.path);
        }
        wake = wantsWorker();  // a busy worker looks at the queue when it is done
    }
    // One worker is woken here, and each worker woken wakes the next while
    // jobs are left: the host's thread pays for one wake-up, not one a worker.
    if (wake)
        wake_.notify_one();
}

bool ScanPool::take(const std::string& path, BxRefFormat format, AheadScan& out)
{
    bool ok = false;
    bool wake = false;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        auto found = jobs_.find(path);
        if (found == jobs_.end())
            return false;
        Job& job = *found->second;
        // Follow-ups are for workers that keep ahead of discovery.
        followUpCredit_ = job.state == Job::DONE ? std::min(followUpCredit_ + 1, kFollowUpCredit) : 0;
        // Not started: the caller scans it at once rather than wait its turn.
        if (job.state != Job::QUEUED) {
            // While a worker is on it, the next one in the queue is scanned
            // here rather than nothing done; a follow-up under way stops,
            // and is waited for.
            job.wanted = true;
            while (job.state != Job::DONE) {
                if (!canStart() || job.following || !scanNext(lock, false))
                    finished_.wait(lock, [this, &job] {
                        return job.state == Job::DONE || (canStart() && !job.following);
                    });
            }
            ok = job.ok && job.format == format;
            aheadBytes_ -= job.scan.bytes.size();
            --done_;
            if (ok)
                out = std::move(job.scan);
        }
        jobs_.erase(found);  // a queued path left behind is skipped
        wake = wantsWorker();  // there is room ahead again, or few scans left
    }
    if (wake)
        wake_.notify_one();  // which wakes the next (scanNext)
    FileStamp now;
    if (!ok || !statFile(path.c_str(), now) || !(now == out.stamp))
        return false;
    out.stamp.mode = now.mode;
    return true;
}

void ScanPool::discard(std::unique_ptr<FollowedScan> followed)
{
    if (!followed)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    discarded_.push_back(std::move(followed));
}

void ScanPool::waitIdle()
{
    wake_.notify_all();  // the queue may be waiting for discovery to take scans
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [this] { return running_ == 0 && !canStart(); });
}

void ScanPool::work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        if (!discarded_.empty()) {
            // Between scans: a scan is not held up by it.
            std::vector<std::unique_ptr<FollowedScan>> discarded;
            discarded.swap(discarded_);
            lock.unlock();
            discarded.clear();
            lock.lock();
        }
        ++idle_;
        wake_.wait(lock, [this] { return stop_ || canStart(); });
        --idle_;
        if (stop_)
            return;
        scanNext(lock, true);
    }
}

bool ScanPool::scanNext(std::unique_lock<std::mutex>& lock, bool mayFollowUp)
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
    const bool ahead = followUpCredit_ >= kFollowUpCredit || followingAlways;
    const ScanFollowUp* followUp = mayFollowUp && ahead && followsUp() ? job->followUp.get() : nullptr;
    ++running_;
    const bool wakeNext = idle_ > 0 && canStart();  // the queue is to be scanned at once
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
            if (followUp) {
                job->following = true;
                scan.followed = followUp->follow(scan, job->wanted);
            }
            ok = true;
        }
    } catch (...) {
        ok = false;
    }
    job->following = false;
    if (!ok)
        scan = AheadScan();

    lock.lock();
    job->scan = std::move(scan);
    job->ok = ok;
    job->state = Job::DONE;
    aheadBytes_ += job->scan.bytes.size();
    ++done_;
    --running_;
    finished_.notify_all();
    return true;
}

}  // namespace bxweb
