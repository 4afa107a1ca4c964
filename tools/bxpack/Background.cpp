// Background.cpp - one piece of work on a thread of its own.
#include "Background.h"

#include <system_error>

void Background::run(const std::function<void()>& work)
{
    if (!tryRun(work))
        work();
}

bool Background::tryRun(const std::function<void()>& work)
{
    wait();
    try {
        thread_ = std::thread(work);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void Background::wait()
{
    if (thread_.joinable())
        thread_.join();
}
