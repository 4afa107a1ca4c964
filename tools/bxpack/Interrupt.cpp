// Interrupt.cpp - the signal handler: it only counts, except that a second
// signal outside a Hold restores the default action and raises the signal
// again, which ends the process. Any thread may run it (the handlers'
// workers too), so its state is in lock-free atomics, and it wakes a poll
// through a pipe (write is safe in a signal handler).
#include "Interrupt.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace interrupt {

namespace {

std::atomic<int> signalsSeen(0);
std::atomic<bool> holding(false);
std::atomic<bool> deferred(false);
std::atomic<int> wakeWrite(-1);
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "a signal handler may only use lock-free atomics");

void onSignal(int number)
{
    const int wake = wakeWrite.load();
    if (wake >= 0) {
        const int saved = errno;
        const ssize_t ignored = write(wake, "!", 1);  // a full pipe is awake already
        (void)ignored;
        errno = saved;
    }
    if (signalsSeen.fetch_add(1) > 0 && !holding.load()) {
        signal(number, SIG_DFL);
        raise(number);
    }
}

sigset_t caughtSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

void install()
{
    struct sigaction action = {};
    action.sa_handler = onSignal;
    action.sa_mask = caughtSignals();  // one at a time
    action.sa_flags = SA_RESTART;  // the engine's file calls carry on undisturbed
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool requested()
{
    return !deferred.load() && signalsSeen.load() > 0;
}

void deferToEndOfRun()
{
    deferred = true;
}

bool stopAsked()
{
    return signalsSeen.load() > 0;
}

int wakeDescriptor()
{
    static int readEnd = -1;
    if (readEnd >= 0)
        return readEnd;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return -1;
    readEnd = ends[0];
    wakeWrite = ends[1];
    return readEnd;
}

// This thread blocks the signals as well, so that no call of the save is cut
// short by the handler; a signal sent meanwhile waits, or reaches another
// thread, and only counts.
Hold::Hold()
{
    holding = true;
    const sigset_t set = caughtSignals();
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

Hold::~Hold()
{
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);  // a waiting signal arrives now, still held
    holding = false;
}

void signalForTest(const char* pass, int index)
{
    static const char* const wanted = getenv("BXPACK_TEST_SIGNAL");
    if (!wanted)
        return;
    const std::string point = index < 0 ? pass : std::string(pass) + ":" + std::to_string(index);
    const std::string text = wanted;
    const size_t star = text.find('*');
    if (text.substr(0, star) != point)
        return;
    const int count = star == std::string::npos ? 1 : atoi(text.c_str() + star + 1);
    // To this thread: the handler has run when raise returns, unless the
    // signals are held.
    for (int i = 0; i < count; ++i)
        raise(SIGINT);
}

}  // namespace interrupt
