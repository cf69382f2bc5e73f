/*
 * Turns native stack walks into text and feeds the log's stack-trace formatter frame by frame. Two
 * CallstackWalker subclasses receive the resolved frames: one appends lines to a string, the other
 * calls a reporter function. Both walkers are created once and reused, so a walk holds the shared
 * lock while it sets the walker's fields and runs. Walks made for the calling thread begin inside
 * this code, and those frames are dropped up to a function found by name. A static object installs
 * the log's walk during static initialisation.
 */
#include "Runtime/Core/Logging/CallstackText.h"

#include "Runtime/Core/Logging/CallstackWalker.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/NativeStackTrace.h"

#include <cstdio>
#include <cstring>

namespace
{
// Appends each frame to a target string, leaving out the first frames.
class StringCallstackWalker : public CallstackWalker
{
public:
    StringCallstackWalker() : CallstackWalker(kStackWalkOptionsAll) {}

    QueltStr* m_Target = nullptr;
    int m_SkipCount = 0;
    // Frames up to and including the one of this function are left out
    // first; how many there are depends on inlining.
    const char* m_SkipThrough = nullptr;

protected:
    void ReportSymbolInit(const char*, uint32_t, const char*) override {}
    void ReportModuleLoaded(const char*, const char*, uint64_t, uint32_t, uint32_t, const char*, const char*,
                            uint64_t) override
    {
    }
    void ReportError(const char*, uint32_t, uint64_t) override {}
    void ReportFrame(CallstackEntryType type, CallstackEntry& entry) override
    {
        if (m_SkipThrough)
        {
            // The match is on the raw symbol name, since a mangled C++ name still contains the
            // function's identifier. The closing kLastEntry call carries the last frame's data
            // again and must not count as a match.
            if (type != kLastEntry && std::strstr(entry.name, m_SkipThrough))
                m_SkipThrough = nullptr;
            // Leaves out the matching frame as well, so the output starts with its caller.
            return;
        }
        if (m_SkipCount > 0)
        {
            --m_SkipCount;
            return;
        }
        // kLastEntry repeats the last frame, which would otherwise be printed twice.
        if (type == kLastEntry || entry.offset == 0)
            return;
        const char* module = entry.moduleName[0] ? entry.moduleName : "(<unknown>)";
        const char* function = entry.undFullName[0] ? entry.undFullName
                               : entry.undName[0]   ? entry.undName
                               : entry.name[0]      ? entry.name
                                                    : "(function-name not available)";
        if (entry.lineFileName[0])
        {
            // Rewrites the separators in the entry itself, so that one search for '/' finds the
            // file name: C:\proj\Main.cpp prints as Main.cpp.
            for (char* p = entry.lineFileName; *p; ++p)
                if (*p == '\\')
                    *p = '/';
            const char* slash = std::strrchr(entry.lineFileName, '/');
            Output("0x%016llX (%s) [%s:%d] %s \n", (unsigned long long)entry.offset, module,
                   slash ? slash + 1 : entry.lineFileName, int(entry.lineNumber), function);
        }
        else
            Output("0x%016llX (%s) %s\n", (unsigned long long)entry.offset, module, function);
    }
    void WriteOutput(const char* text) override
    {
        if (m_Target)
            m_Target->append(text);
    }
};

// Hands each frame to the log's stack-trace formatter, starting with the
// caller of the walk function.
class ReportingCallstackWalker : public CallstackWalker
{
public:
    ReportingCallstackWalker() : CallstackWalker(kStackWalkOptionsAll) {}

    NativeStackFrameReporter m_Report = nullptr;
    void* m_UserData = nullptr;
    const char* m_SkipThrough = nullptr;

protected:
    void ReportSymbolInit(const char*, uint32_t, const char*) override {}
    void ReportModuleLoaded(const char*, const char*, uint64_t, uint32_t, uint32_t, const char*, const char*,
                            uint64_t) override
    {
    }
    void ReportError(const char*, uint32_t, uint64_t) override {}
    void WriteOutput(const char*) override {}
    void ReportFrame(CallstackEntryType type, CallstackEntry& entry) override
    {
        if (type == kLastEntry)
            return;
        if (m_SkipThrough)
        {
            if (std::strstr(entry.name, m_SkipThrough))
                m_SkipThrough = nullptr;
            return;
        }
        // The strings point into the entry, which the walker overwrites for the next frame, so
        // m_Report must copy whatever it keeps. Null marks a part that is not known.
        NativeStackFrame frame;
        frame.address = reinterpret_cast<const void*>(entry.offset);
        frame.moduleName = entry.moduleName[0] ? entry.moduleName : nullptr;
        frame.fileName = entry.lineFileName[0] ? entry.lineFileName : nullptr;
        frame.lineNumber = int(entry.lineNumber);
        frame.functionName = entry.undFullName[0] ? entry.undFullName
                             : entry.undName[0]   ? entry.undName
                             : entry.name[0]      ? entry.name
                                                  : nullptr;
        m_Report(frame, m_UserData);
    }
};

Mutex& StackTraceLock()
{
    static Mutex lock;
    return lock;
}

StringCallstackWalker& Walker()
{
    // Never deleted: the modules loaded by the first walk serve the later ones.
    static StringCallstackWalker* walker = QUELT_NEW(StringCallstackWalker, kMemUtility)();
    return *walker;
}

__attribute__((noinline)) QueltStr Walk(pthread_t thread, int skipFrames, int maxFrames, const char* skipThrough)
{
    MutexAutoLock lock(StackTraceLock());
    QueltStr text;
    StringCallstackWalker& walker = Walker();
    // The walker appends to this local string during the walk. The pointer is cleared before
    // returning, so the long-lived walker does not keep the address of a string that is gone.
    walker.m_Target = &text;
    walker.m_SkipCount = skipFrames;
    walker.m_SkipThrough = skipThrough;
    walker.ShowCallstack(thread, nullptr, maxFrames);
    walker.m_Target = nullptr;
    return text;
}

// The log's walk of the calling thread (installed below).
__attribute__((noinline)) void WalkCallingThreadForLog(int maxFrames, NativeStackFrameReporter report, void* userData)
{
    MutexAutoLock lock(StackTraceLock());
    static ReportingCallstackWalker* walker = QUELT_NEW(ReportingCallstackWalker, kMemUtility)();
    walker->m_Report = report;
    walker->m_UserData = userData;
    // Must stay equal to this function's name: if no frame matches, none is reported.
    walker->m_SkipThrough = "WalkCallingThreadForLog";
    // Room for the walker's own frames, which are left out.
    walker->ShowCallstack(pthread_self(), nullptr, maxFrames + 8);
    // Work after the call keeps it from becoming a tail call, so this frame stays on the stack for
    // m_SkipThrough to find.
    asm volatile("" ::: "memory");
}

struct InstallLogStackWalk
{
    InstallLogStackWalk() { SetNativeStackWalkFunction(&WalkCallingThreadForLog); }
} gInstallLogStackWalk;
} // namespace

__attribute__((noinline)) QueltStr GetNativeStackTraceText(int skipFrames, int maxFrames)
{
    // Room for our own frames (the walker's and this one), which are left out.
    const int kOwnFrames = 8;
    // The limit applies to captured frames, skipped ones included, so room for them is added: the
    // defaults give 1024 + 0 + 8 = 1032. The text passed last must stay equal to this function's
    // name.
    QueltStr text = Walk(pthread_self(), skipFrames, maxFrames + skipFrames + kOwnFrames, "GetNativeStackTraceText");
    asm volatile("" ::: "memory"); // keeps this frame from becoming a tail call
    return text;
}

QueltStr GetThreadStackTraceText(pthread_t thread, int maxFrames)
{
    // Nothing is skipped, because another thread's stack does not contain this function's frames.
    return Walk(thread, 0, maxFrames, nullptr);
}
