// JnDebug.cpp - internal warnings, formatted and handed to a replaceable handler.
#include "JnDebug.h"

#include <cstdarg>
#include <cstdio>
#include <string>

// Writes "unit:line: warning: text" as one line on stderr.
static void writeToStderr(const char* unit, int line, const char* text)
{
    std::string message = std::string(unit ? unit : "?") + ":" + std::to_string(line) + ": warning: " +
                          (text ? text : "");
    if (message.empty() || message.back() != '\n')
        message += '\n';
    fputs(message.c_str(), stderr);
}

static JnDebug::WarnHandler currentHandler = writeToStderr;

static std::string formatText(const char* format, va_list args)
{
    if (!format)
        return std::string();
    va_list sizing;
    va_copy(sizing, args);
    const int length = vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    if (length < 0)
        return format;
    std::string text(static_cast<size_t>(length) + 1, '\0');
    vsnprintf(&text[0], text.size(), format, args);
    text.resize(static_cast<size_t>(length));
    return text;
}

void JnDebug::warn(const char* unit, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = formatText(format, args);
    va_end(args);
    currentHandler(unit, line, text.c_str());
}

JnDebug::WarnHandler JnDebug::setWarnHandler(WarnHandler h)
{
    WarnHandler previous = currentHandler;
    currentHandler = h ? h : writeToStderr;
    return previous;
}
