// WarnCapture.h - collects the internal warnings sent through JnDebug::warn
// while the object lives, instead of letting them reach standard error.
#ifndef BX_TEST_WARN_CAPTURE_H
#define BX_TEST_WARN_CAPTURE_H

#include <JnDebug.h>

#include <string>
#include <vector>

class WarnCapture {
public:
    struct Warning {
        std::string unit;
        int line;
        std::string text;
    };

    WarnCapture() : previous_(JnDebug::setWarnHandler(record)) { captured().clear(); }
    ~WarnCapture() { JnDebug::setWarnHandler(previous_); }

    WarnCapture(const WarnCapture&) = delete;
    WarnCapture& operator=(const WarnCapture&) = delete;

    const std::vector<Warning>& warnings() const { return captured(); }

    // The texts alone, in the order they were reported.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> result;
        for (const Warning& warning : captured())
            result.push_back(warning.text);
        return result;
    }

    void clear() { captured().clear(); }

private:
    // The handler is a plain function, so the record lives in a static.
    static std::vector<Warning>& captured()
    {
        static std::vector<Warning> warnings;
        return warnings;
    }

    static void record(const char* unit, int line, const char* text)
    {
        captured().push_back({unit ? unit : "", line, text ? text : ""});
    }

    JnDebug::WarnHandler previous_;
};

#endif
