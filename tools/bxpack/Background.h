// Background.h - one piece of work run on a thread of its own while the
// calling thread goes on, and waited for.
#ifndef BXPACK_BACKGROUND_H
#define BXPACK_BACKGROUND_H

#include <functional>
#include <thread>

class Background {
public:
    Background() = default;
    ~Background() { wait(); }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    // Runs work on a new thread, or here and now when no thread can be had.
    // The work must throw nothing. One piece at a time: an earlier one is
    // waited for first.
    void run(const std::function<void()>& work);
    // As run, but false, with work not run, when no thread can be had.
    bool tryRun(const std::function<void()>& work);
    // Returns once the work is done; at once when there is none.
    void wait();

private:
    std::thread thread_;
};

#endif
