// Interrupt.h - SIGINT and SIGTERM during a packaging run. The first asks the
// run to stop after the current part; a second ends the process at once.
// While a Hold exists (the save), signals only count: the run learns of them
// once the save has finished.
#ifndef BXPACK_INTERRUPT_H
#define BXPACK_INTERRUPT_H

#include <signal.h>

namespace interrupt {

// Catches SIGINT and SIGTERM from now on.
void install();

// Whether a signal has come.
bool requested();

class Hold {
public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    sigset_t previous_;
};

// For the tests: raises SIGINT when the pass reports the part at index
// (none: -1) and the environment variable BXPACK_TEST_SIGNAL names that
// point, as "discovering:3" or "saving"; "packaging:5*2" raises it twice.
void signalForTest(const char* pass, int index = -1);

}  // namespace interrupt

#endif
