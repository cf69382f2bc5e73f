/*
 * Turns a message with mode flags into callback calls, console handler calls and one entry on the
 * log stream. DebugStringToFile gathers the stack traces and WriteLogEntry takes them ready-made;
 * both set the thread's logging flag and then run WriteLogEntryUnguarded, which serves the log
 * callbacks first, the console handlers second and the stream last. The settings and the handler
 * table are atomics that the logging path reads without a lock, while handler registration and the
 * log-once set each have a mutex. LogStringOnce filters through that set before it enters the same
 * path.
 */
#include "Runtime/Core/Logging/LogAssert.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Core/Logging/LogFile.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/DetachedProgram.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/NativeStackTrace.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

namespace
{
// An int, because SetStackTraceLogType stores what it is given; a value other than None or Full
// behaves like script-only.
std::atomic<int> gStackTraceLogType{kStackTraceLogScriptOnly};
std::atomic<LogPreprocessCallback> gPreprocessCallback{nullptr};
std::atomic<ProgramLauncher> gConsoleFileLauncher{nullptr};
// The scripting runtime's hook before a domain reload; none in the player.
void (*gDomainReloadCallback)() = nullptr;

// Set while the calling thread writes a message (a TLS slot on Windows;
// thread_local here). Messages logged meanwhile on that thread are dropped.
thread_local bool tLogging = false;

// Does not nest: the destructor clears the flag instead of restoring an earlier value, so a scope
// may be opened only after tLogging was found false. An inner scope would lift the guard while the
// outer message is still being written.
class LoggingScope
{
public:
    LoggingScope() { tLogging = true; }
    ~LoggingScope() { tLogging = false; }
    LoggingScope(const LoggingScope&) = delete;
    LoggingScope& operator=(const LoggingScope&) = delete;
};

// A fixed table, so that reading it while logging never allocates: the
// allocators log too. Registration is serialised; readers take no lock.
constexpr int kMaxConsoleLogHandlers = 32;
std::atomic<ConsoleLogHandler> gConsoleLogHandlers[kMaxConsoleLogHandlers];
std::atomic<int> gConsoleLogHandlerCount{0};
std::mutex gConsoleLogHandlerLock;

void CallConsoleLogHandlers(LogType type, const char* format, ...)
{
    const int count = gConsoleLogHandlerCount.load(std::memory_order_acquire);
    for (int i = 0; i < count && i < kMaxConsoleLogHandlers; ++i)
    {
        ConsoleLogHandler handler = gConsoleLogHandlers[i].load(std::memory_order_acquire);
        // Another thread may remove a handler after the count was read, which leaves an empty slot
        // within that count.
        if (!handler)
            continue;
        // A handler uses up the va_list it walks, so each one gets a freshly started list.
        va_list args;
        va_start(args, format);
        // The result is ignored: a handler that reports the message as handled stops neither the
        // later handlers nor the stream output.
        handler(type, format, args);
        va_end(args);
    }
}

// Removes each "\r" that stands before a "\n"; returns the new length.
size_t CollapseCarriageReturns(char* text, size_t length)
{
    // out never passes i, so the text is compacted in place: the 6 characters "a\r\nb\r\n" become
    // "a\nb\n" and 4 is returned. A "\r" at the very end or before another character stays. No
    // terminator is written; the caller adds it.
    size_t out = 0;
    for (size_t i = 0; i < length; ++i)
        if (!(text[i] == '\r' && i + 1 < length && text[i + 1] == '\n'))
            text[out++] = text[i];
    return out;
}

// The message and the log stack trace joined with "\n". Short texts stay on
// the stack so that ordinary messages (and the out-of-memory report) cost
// no allocation.
class LogText
{
public:
    LogText(const char* message, const char* logStackTrace)
    {
        const size_t messageLength = std::strlen(message);
        const size_t traceLength = logStackTrace ? std::strlen(logStackTrace) : 0;
        // The 1 is the joining line feed. An empty trace that is not null still adds it, so
        // entries from DebugStringToFile always contain a line break.
        const size_t total = messageLength + (logStackTrace ? 1 + traceLength : 0);
        // Strictly less keeps a byte for the terminator: 2047 characters still fit into m_Stack,
        // 2048 go to m_Heap.
        if (total < sizeof(m_Stack))
            m_Data = m_Stack;
        else
        {
            m_Heap.resize(total);
            m_Data = m_Heap.data();
        }
        std::memcpy(m_Data, message, messageLength);
        m_MessageLength = CollapseCarriageReturns(m_Data, messageLength);
        m_Length = m_MessageLength;
        if (logStackTrace)
        {
            // A message ending in "\r" meets the "\n" here.
            if (m_Length > 0 && m_Data[m_Length - 1] == '\r')
                --m_Length;
            m_Data[m_Length++] = '\n';
            std::memcpy(m_Data + m_Length, logStackTrace, traceLength);
            m_Length += CollapseCarriageReturns(m_Data + m_Length, traceLength);
        }
        m_Data[m_Length] = '\0';
    }
    // For short texts m_Data points into the object itself, so a member-wise copy would point at
    // the source's buffer.
    LogText(const LogText&) = delete;
    LogText& operator=(const LogText&) = delete;

    const char* Text() const { return m_Data; }
    bool HasLineBreak() const { return std::memchr(m_Data, '\n', m_Length) != nullptr; }
    // The message alone, line feeds only.
    int MessageLength() const
    {
        size_t length = m_MessageLength;
        if (length > 0 && m_Data[length - 1] == '\r' && m_Length > m_MessageLength)
            --length;
        return static_cast<int>(length);
    }

private:
    char m_Stack[2048];
    QueltStr m_Heap;
    char* m_Data = nullptr;
    size_t m_Length = 0;
    size_t m_MessageLength = 0;
};

// __FILE__ holds the build machine's path to the source tree (absolute, or
// from the build folder); the log names a source file from the tree's root.
const char* RelativeToSourceRoot(const char* file)
{
#if defined(QUELT_LOG_SOURCE_ROOT) && defined(QUELT_LOG_SOURCE_ROOT_FROM_BUILD)
    for (const char* root : {QUELT_LOG_SOURCE_ROOT, QUELT_LOG_SOURCE_ROOT_FROM_BUILD})
    {
        // A root of one character is passed over too: "/" would match every absolute path and
        // strip just its first slash. The result points into file, so it lives as long as the
        // argument and costs no allocation.
        const size_t length = strlen(root);
        if (length > 1 && strncmp(file, root, length) == 0)
            return file + length;
    }
#endif
    return file;
}

// The caller must hold a LoggingScope. Without it, a callback or handler that logs would come back
// in here and recurse.
void WriteLogEntryUnguarded(const char* message, const char* callbackStackTrace, const char* logStackTrace,
                            int errorNum, const char* file, int line, int mode)
{
    if (!message)
        message = "";
    file = file ? RelativeToSourceRoot(file) : "";
    const LogType type = LogTypeFromMode(mode);

    auto& logCallbacks = GlobalCallbacks::Get().logMessage;
    if (logCallbacks.GetNumRegistered() > 0)
    {
        // The two strings are built only when a callback is registered, so that otherwise a
        // message does not pay for them.
        const QueltStr messageText(message);
        const QueltStr traceText(callbackStackTrace ? callbackStackTrace : "");
        logCallbacks.Invoke(messageText, traceText, type, Thread::CurrentThreadIsMainThread());
    }

    LogText text(message, logStackTrace);

    // Handlers get the message as passed in, carriage returns included, without trace or file
    // name; the joined text serves the stream alone. The message travels as an argument of "%s",
    // so percent signs in it are not read as a format.
    if (errorNum != 0)
        CallConsoleLogHandlers(type, "%s (Error: %d)\n\n", message, errorNum);
    else
        CallConsoleLogHandlers(type, "%s\n\n", message);

    // Without a stream the entry ends here, but callbacks and handlers have already received it.
    FILE* stream = GetConsoleLogStream();
    if (!stream)
        return;
    const bool multiLine = text.HasLineBreak();
    // An error number always brings the file name along. Without one, the name is left out only
    // when the trace type is None and the mode has neither 0x100 nor 0x200: mode 1 then writes the
    // bare message, while a warning (0x200) keeps its file and line.
    if (errorNum != 0)
    {
        if (!multiLine)
            fprintf(stream, "%s (Error: %i Filename: %s Line: %i)\n", text.Text(), errorNum, file, line);
        else
            fprintf(stream, "%s \n(Error: %i Filename: %s Line: %i)\n\n", text.Text(), errorNum, file, line);
    }
    else if ((mode & 0x300) != 0 || gStackTraceLogType.load() != kStackTraceLogNone)
    {
        if (!multiLine)
            fprintf(stream, "%s (Filename: %s Line: %i)\n", text.Text(), file, line);
        else
            fprintf(stream, "%s \n(Filename: %s Line: %i)\n\n", text.Text(), file, line);
    }
    else
        fprintf(stream, "%.*s\n", text.MessageLength(), text.Text());
    // Entries still sitting in the stream's buffer would be lost if the process ended abruptly.
    fflush(stream);
}

struct LogOnceEntry
{
    QueltStr message;
    int mode;
    int instanceID;
};

// Two entries are the same only when instance ID, mode and message all agree. The integers come
// first, so the texts are compared only when both are equal.
struct LogOnceLess
{
    bool operator()(const LogOnceEntry& a, const LogOnceEntry& b) const
    {
        if (a.instanceID != b.instanceID)
            return a.instanceID < b.instanceID;
        if (a.mode != b.mode)
            return a.mode < b.mode;
        // Byte-wise, shorter first on a tie.
        return a.message < b.message;
    }
};

typedef std::set<LogOnceEntry, LogOnceLess, stl_allocator<LogOnceEntry, kMemUtility, 16>> LogOnceSet;
LogOnceSet* gLogOnceSet = nullptr;
// Every thread may log once; the set is guarded.
std::mutex gLogOnceLock;

StaticInitCleanupRegistrar gLogOnceRegistration(&CreateLogOnceSet, &DestroyLogOnceSet, 0);
} // namespace

// The masks are tested in turn and the first match wins, so the order is part of the result.
// 0x20104 contains 0x100, which is in the error mask, yet yields an exception; 0x201 is an error
// although 0x200 alone is a warning. Flags in none of the masks, and 0, give a plain log.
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

// Must stay out of line: the capture below skips a fixed number of frames and counts this function
// as one of them. Inlined, it would have no frame of its own and the caller's would be skipped
// instead.
__attribute__((noinline)) void DebugStringToFile(const char* message, int errorNum, const char* file, int line,
                                                 int mode, int instanceID, int, void (*)(const CppLogEntry&))
{
    // The entry would drop the message anyway; returning first also keeps a
    // trace capture from re-entering itself.
    if (tLogging)
        return;
    LoggingScope scope;

    QueltStr callbackStackTrace;
    QueltStr logStackTrace;
    const char* fileName = file ? file : "";
    QueltStr fileCopy;
    // The callback may rewrite both traces, the file and the line. It works on a copy of the file
    // name, and fileName then points into fileCopy, which is therefore declared outside this block
    // and lives until the entry is written.
    if (LogPreprocessCallback preprocess = gPreprocessCallback.load())
    {
        fileCopy = fileName;
        preprocess(message ? message : "", callbackStackTrace, logStackTrace, errorNum, fileCopy, line, mode,
                   instanceID);
        fileName = fileCopy.c_str();
    }

    // Comes after the preprocess callback, so the type has the last word: None discards the traces
    // the callback supplied, Full replaces them with the native one, and script-only keeps them.
    switch (gStackTraceLogType.load())
    {
    case kStackTraceLogNone:
        callbackStackTrace.clear();
        logStackTrace.clear();
        break;
    case kStackTraceLogFull:
        // Leaves out this function and the capture itself.
        logStackTrace = CaptureNativeStackTrace(2);
        callbackStackTrace = logStackTrace;
        break;
    default:
        break;
    }
    WriteLogEntryUnguarded(message, callbackStackTrace.c_str(), logStackTrace.c_str(), errorNum, fileName, line, mode);
}

// Runs neither the preprocess callback nor a capture. A null logStackTrace is passed on as null,
// so a message without line breaks gets the one-line form.
void WriteLogEntry(const char* message, const char* callbackStackTrace, const char* logStackTrace, int errorNum,
                   const char* file, int line, int mode, int)
{
    if (tLogging)
        return;
    LoggingScope scope;
    WriteLogEntryUnguarded(message, callbackStackTrace, logStackTrace, errorNum, file, line, mode);
}

// Neither tests nor sets tLogging, so handlers and callbacks can print while their thread is
// logging. Their text comes out ahead of the entry, which is written after they return.
void printf_console(const char* format, ...)
{
    FILE* stream = GetConsoleLogStream();
    if (!stream)
        return;
    va_list args;
    va_start(args, format);
    vfprintf(stream, format, args);
    va_end(args);
    fflush(stream);
}

void PrintConsoleLines(const char* text, int maxLineLength)
{
    // Only -1 is documented as the default; any other value below 1 would
    // never advance, so it gets the default too.
    const int maximum = maxLineLength < 1 ? 1023 : maxLineLength;
    const char* p = text;
    // Runs of line breaks are skipped here and after each piece, so empty lines are never written:
    // "\n\nabc\n\ndef" gives "abc" and "def".
    while (*p == '\r' || *p == '\n')
        ++p;
    while (*p)
    {
        const char* end = p;
        // A piece ends at a line break or after maximum bytes, whichever comes first; with a
        // maximum of 4, "abcdef" is written as "abcd" and "ef".
        while (*end && *end != '\r' && *end != '\n' && end - p < maximum)
            ++end;
        printf_console("%.*s\n", static_cast<int>(end - p), p);
        p = end;
        while (*p == '\r' || *p == '\n')
            ++p;
    }
}

void SetStackTraceLogType(int type)
{
    gStackTraceLogType.store(type);
}
int GetStackTraceLogType()
{
    return gStackTraceLogType.load();
}

void LogStringOnce(const QueltStr& message, int mode, int instanceID)
{
    {
        std::lock_guard<std::mutex> lock(gLogOnceLock);
        // insert tests and records in one step under the lock, so of several threads with the same
        // entry just one goes on to log.
        if (gLogOnceSet && !gLogOnceSet->insert(LogOnceEntry{message, mode, instanceID}).second)
            return;
    }
    // Runs after the lock is released: a callback that calls LogStringOnce would otherwise wait
    // for a mutex its own thread holds.
    DebugStringToFile(message.c_str(), 0, "", 0, mode, instanceID, 0, nullptr);
}

void ClearLogOnceSet()
{
    std::lock_guard<std::mutex> lock(gLogOnceLock);
    if (gLogOnceSet)
        gLogOnceSet->clear();
}

void CreateLogOnceSet(void*)
{
    std::lock_guard<std::mutex> lock(gLogOnceLock);
    // A second call keeps the existing set and its entries.
    if (!gLogOnceSet)
        gLogOnceSet = QUELT_NEW(LogOnceSet, kMemUtility)();
}

void DestroyLogOnceSet(void*)
{
    std::lock_guard<std::mutex> lock(gLogOnceLock);
    QUELT_DELETE(gLogOnceSet, kMemUtility);
    // Reset under the lock that LogStringOnce takes, so a later call finds null and logs without
    // the set.
    gLogOnceSet = nullptr;
}

// Duplicates are not filtered: a handler added twice is called twice, and RemoveConsoleLogHandler
// takes out only the first.
void AddConsoleLogHandler(ConsoleLogHandler handler)
{
    {
        std::lock_guard<std::mutex> lock(gConsoleLogHandlerLock);
        const int count = gConsoleLogHandlerCount.load();
        if (count < kMaxConsoleLogHandlers)
        {
            // The slot is filled before the count is raised. A reader that sees the new count
            // through its acquire load also sees the handler.
            gConsoleLogHandlers[count].store(handler, std::memory_order_release);
            gConsoleLogHandlerCount.store(count + 1, std::memory_order_release);
            return;
        }
    }
    printf_console("Too many console log handlers; handler not added.\n");
}

void RemoveConsoleLogHandler(ConsoleLogHandler handler)
{
    std::lock_guard<std::mutex> lock(gConsoleLogHandlerLock);
    const int count = gConsoleLogHandlerCount.load();
    for (int i = 0; i < count; ++i)
    {
        if (gConsoleLogHandlers[i].load() != handler)
            continue;
        // Moves the later handlers down to keep their order and leave no gap: removing B from A,
        // B, C leaves A, C and an empty third slot.
        for (int j = i + 1; j < count; ++j)
            gConsoleLogHandlers[j - 1].store(gConsoleLogHandlers[j].load());
        gConsoleLogHandlers[count - 1].store(nullptr);
        gConsoleLogHandlerCount.store(count - 1);
        return;
    }
}

void ClearConsoleLogHandlers()
{
    {
        std::lock_guard<std::mutex> lock(gConsoleLogHandlerLock);
        // The count goes first, so a message that reads it from now on visits no slot.
        gConsoleLogHandlerCount.store(0);
        for (auto& slot : gConsoleLogHandlers)
            slot.store(nullptr);
    }
    ForgetLogFilePath();
}

void SetLogPreprocessCallback(LogPreprocessCallback callback)
{
    gPreprocessCallback.store(callback);
}

void InvokeDomainReloadCallback()
{
    if (gDomainReloadCallback)
        gDomainReloadCallback();
}

void SetConsoleFileLauncher(ProgramLauncher launcher)
{
    gConsoleFileLauncher.store(launcher);
}

void OpenConsoleFile()
{
    // A local string, since "./" may be put in front: "-log.txt" becomes "./-log.txt".
    QueltStr path = GetLogFilePath();
    if (path.empty())
        return;
    // A relative path that starts like an option is still read as a file.
    if (path[0] == '-')
        path.insert(0, "./");
    const ProgramLauncher launcher = gConsoleFileLauncher.load();
    const ProgramLauncher start = launcher ? launcher : &StartDetachedProgram;
    const std::string file(path.c_str(), path.size());
    // The desktop's opener stands for the shell's "open", Debian's mailcap
    // editor for its "edit"; each gets the path as its one argument.
    if (start({"xdg-open", file}) != 0)
        start({"edit", file});
}
