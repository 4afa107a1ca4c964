// Interrupt.h - SIGINT and SIGTERM during a packaging run. The first asks the
// run to stop after the current part; a second ends the process at once.
// While a Hold exists (the save), signals only count: the run learns of them
// once the save has finished.
//
// Watch mode runs one packaging run after another: there a first signal
// lets the current run finish and save (requested() stays false), and the
// watch ends once it has.
#ifndef BXPACK_INTERRUPT_H
#define BXPACK_INTERRUPT_H

#include <signal.h>

namespace interrupt {

// Catches SIGINT and SIGTERM from now on.
void install();

// Whether a signal has come that the current run is to stop for.
bool requested();

// Watch mode: from now on a first signal waits for the end of the run.
void deferToEndOfRun();

// Whether a signal has come, deferred or not.
bool stopAsked();

// A descriptor that becomes readable once a signal has come, for poll;
// -1 when it cannot be made.
int wakeDescriptor();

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
