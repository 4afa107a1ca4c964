// JnDebug.h - internal warnings: conditions that point at a programming or
// environment problem rather than at the user's content.
#ifndef JN_DEBUG_H
#define JN_DEBUG_H

struct JnDebug {
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    static void warn(const char* unit, int line, const char* format, ...);  // default: stderr
    typedef void (*WarnHandler)(const char* unit, int line, const char* text);
    static WarnHandler setWarnHandler(WarnHandler h);  // null restores the default; returns the old
};

#endif
