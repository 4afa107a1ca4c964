/// @file
/// JnDebug.h - internal warnings: conditions that point at a programming or
/// environment problem rather than at the user's content.
#ifndef JN_DEBUG_H
#define JN_DEBUG_H

/// Internal warnings. The library never prints: what it has to say to a
/// developer goes through warn, to standard error unless the host installs
/// its own handler.
struct JnDebug {
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    /// Reports a warning from source unit at line, formatted as by printf.
    static void warn(const char* unit, int line, const char* format, ...);
    /// Receives each warning with its text formatted.
    typedef void (*WarnHandler)(const char* unit, int line, const char* text);
    /// Installs h; null restores the default, which writes to standard error.
    /// Answers the handler it replaces.
    static WarnHandler setWarnHandler(WarnHandler h);
};

#endif
