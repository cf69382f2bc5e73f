/*
 * Formats printf-style text into a fixed stack buffer, then passes it to the engine log or the
 * console.
 */
#include "Runtime/Transport/TransportLog.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <cstdarg>
#include <cstdio>

void TransportLog(int mode, const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    // Text beyond 511 characters is cut, never overrun.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    DebugStringToFile(text, 0, "", 0, mode);
}

void TransportConsole(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // Printed through "%s" so percent signs in the finished text are not parsed again.
    printf_console("%s", text);
}
