// Interrupt.h - SIGINT and SIGTERM during a packaging run. The first asks the
// run to stop after the current part; a second ends the process at once.
// While a Hold exists (the save), signals only count: the run learns of them
// once the save has finished.
#ifndef BXPACK_INTERRUPT_H
#define BXPACK_INTERRUPT_H

#include <signal.h>

#include <string>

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

// For the tests: raises SIGINT when point (a pass and the index
// of the part it reports, "discovering:3", or "saving") is the one that the
// environment variable BXPACK_TEST_SIGNAL names; "packaging:5*2" sends two.
void signalForTest(const std::string& point);

}  // namespace interrupt

#endif
