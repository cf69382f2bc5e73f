#include "Runtime/Core/Utilities/NativeStackTrace.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace
{
constexpr int kMaxFrames = 1024;

std::atomic<NativeStackWalkFunction> gWalkFunction{nullptr};

// Serialises walks from any thread; a critical section on Windows. A plain
// std::mutex: it never allocates, so the out-of-memory path can log a trace.
std::mutex& StackTraceLock()
{
    static std::mutex lock;
    return lock;
}

struct TraceTarget
{
    QueltStr* text;
    int skip;
};

void ReportFrame(const NativeStackFrame& frame, void* userData)
{
    TraceTarget& target = *static_cast<TraceTarget*>(userData);
    if (target.skip > 0)
    {
        --target.skip;
        return;
    }
    if (frame.address == nullptr)
        return;
    const char* module = (frame.moduleName && frame.moduleName[0]) ? frame.moduleName : "(<unknown>)";
    const char* function = frame.functionName ? frame.functionName : "";
    // "0x%p" on Windows prints the 16 upper-case digits of the address after
    // the "0x"; glibc's %p would add a second "0x", so the digits are written out.
    const unsigned long long address = reinterpret_cast<uintptr_t>(frame.address);
    char line[4096];
    if (frame.fileName && frame.fileName[0])
    {
        // Only the last part of the file name, with either separator.
        const char* file = frame.fileName;
        for (const char* p = frame.fileName; *p; ++p)
            if (*p == '/' || *p == '\\')
                file = p + 1;
        snprintf(line, sizeof(line), "0x%016llX (%s) [%s:%d] %s \n", address, module, file, frame.lineNumber, function);
    }
    else
        snprintf(line, sizeof(line), "0x%016llX (%s) %s\n", address, module, function);
    *target.text += line;
}
} // namespace

void SetNativeStackWalkFunction(NativeStackWalkFunction walk)
{
    gWalkFunction.store(walk);
}
NativeStackWalkFunction GetNativeStackWalkFunction()
{
    return gWalkFunction.load();
}

__attribute__((noinline)) QueltStr CaptureNativeStackTrace(int skipFrames)
{
    QueltStr text;
    NativeStackWalkFunction walk = gWalkFunction.load();
    if (!walk)
        return text;
    std::lock_guard<std::mutex> lock(StackTraceLock());
    TraceTarget target{&text, skipFrames};
    walk(kMaxFrames, &ReportFrame, &target);
    return text;
}
