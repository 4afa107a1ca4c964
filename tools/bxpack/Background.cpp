// Background.cpp - one piece of work on a thread of its own.
#include "Background.h"

#include <system_error>

void Background::run(std::function<void()> work)
{
    wait();
    try {
        thread_ = std::thread(work);
    } catch (const std::system_error&) {
        work();
    }
}

void Background::wait()
{
    if (thread_.joinable())
        thread_.join();
}
