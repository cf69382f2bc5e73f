#include "Runtime/Core/Logging/LogAssert.h"

#include <atomic>
#include <cstdio>

namespace
{
// Fixed-size so that logging never allocates: the allocators log too.
constexpr int kMaxConsoleLogHandlers = 16;
std::atomic<ConsoleLogHandler> gConsoleLogHandlers[kMaxConsoleLogHandlers];

// Set while the calling thread writes a message; messages logged from inside
// a handler are dropped instead of recursing.
thread_local bool tLogging = false;

void CallConsoleLogHandlers(LogType type, const char* format, ...)
{
    for (auto& slot : gConsoleLogHandlers)
    {
        ConsoleLogHandler handler = slot.load(std::memory_order_acquire);
        if (!handler)
            continue;
        va_list args;
        va_start(args, format);
        handler(type, format, args);
        va_end(args);
    }
}
}

LogType LogTypeFromMode(int mode)
{
    if (mode & 0x20000)
        return kLogTypeException;
    if (mode & 0x102951)
        return kLogTypeError;
    if (mode & 0x200002)
        return kLogTypeAssert;
    if (mode & 0x1280)
        return kLogTypeWarning;
    return kLogTypeLog;
}

void DebugStringToFile(const char* message, int errorNum, const char* file, int line, int mode, int, int,
                       void (*)(const CppLogEntry&))
{
    if (tLogging)
        return;
    tLogging = true;
    const LogType type = LogTypeFromMode(mode);
    if (errorNum != 0)
        CallConsoleLogHandlers(type, "%s (Error: %d)\n\n", message, errorNum);
    else
        CallConsoleLogHandlers(type, "%s\n\n", message);

    if (errorNum != 0)
        std::fprintf(stdout, "%s (Error: %i Filename: %s Line: %i)\n", message, errorNum, file, line);
    else if (mode & 0x300)
        std::fprintf(stdout, "%s\n(Filename: %s Line: %i)\n\n", message, file, line);
    else
        std::fprintf(stdout, "%s\n", message);
    std::fflush(stdout);
    tLogging = false;
}

void printf_console(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fflush(stdout);
}

void AddConsoleLogHandler(ConsoleLogHandler handler)
{
    for (auto& slot : gConsoleLogHandlers)
    {
        ConsoleLogHandler expected = nullptr;
        if (slot.compare_exchange_strong(expected, handler))
            return;
    }
}

void RemoveConsoleLogHandler(ConsoleLogHandler handler)
{
    for (auto& slot : gConsoleLogHandlers)
    {
        ConsoleLogHandler expected = handler;
        slot.compare_exchange_strong(expected, nullptr);
    }
}

void ClearConsoleLogHandlers()
{
    for (auto& slot : gConsoleLogHandlers)
        slot.store(nullptr);
}
