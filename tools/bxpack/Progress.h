// Progress.h - the one-line progress bar that bxpack draws on standard error
// during discovery and packaging, fed by the engine's progress callback.
#ifndef BXPACK_PROGRESS_H
#define BXPACK_PROGRESS_H

#include <BxEngine.h>
#include <JnBasic.h>

#include <string>

class ProgressBar {
public:
    // Draws only when enabled and standard error is a terminal.
    explicit ProgressBar(bool enabled);
    ~ProgressBar();  // clears the line

    // Starts a pass; its name leads the line.
    void begin(const char* pass);
    // Removes the bar, leaving the cursor at the start of an empty line.
    void clear();

    // The engine's progress callback; data is the ProgressBar.
    static JnBool callback(const BxEngine* engine, BxErrorList& errors, void* data, int level, int index,
                           int last);

    // The line for index of count parts, the current part named name, fitted
    // into width columns (no line end, no "\r").
    static std::string format(const char* pass, int index, int count, const std::string& name, int width);

private:
    void draw(int index, int count, const std::string& name);

    bool enabled_;
    const char* pass_ = "";
    std::string shown_;  // what the terminal shows now
};

#endif
