#pragma once
// The crash reporter: when the process dies of an unhandled exception, a
// folder "Crash_<time stamp>" next to the executable gets "error.log"
// (the exception, the registers, the stack, the machine and every loaded
// module) and whatever the crash callback adds. One handler is created and
// installed at start-up; its report runs on the faulting thread inside the
// signal handler, so it allocates nothing, takes no lock and reads memory
// only through guarded reads. There is no debug-help library here: no
// minidump is written.

#include "Compat/Win32/Win32Exceptions.h"
#include "Compat/Win32/Win32Files.h"
#include "Runtime/Core/Utilities/QueltStr.h"

#include <atomic>
#include <vector>

namespace quelt
{
// Whether a debugger will take the exception instead of the report.
class ExecutionEnvironment
{
public:
    virtual bool IsDebuggerAttached(EXCEPTION_POINTERS* exceptionPointers) = 0;
    virtual ~ExecutionEnvironment();
};

class DefaultExecutionEnvironment : public ExecutionEnvironment
{
public:
    bool IsDebuggerAttached(EXCEPTION_POINTERS* exceptionPointers) override;
};

// What a report consists of is announced here (texts are UTF-8).
class CrashReporter
{
public:
    virtual void SetParameter(const char* name, const char* value) = 0;
    virtual void AddFile(const char* description, const char* path) = 0;
    virtual bool Submit(const char* text) = 0;
    virtual ~CrashReporter();
};

// Announcements go nowhere; submitting succeeds.
class DefaultCrashReporter : public CrashReporter
{
public:
    void SetParameter(const char* name, const char* value) override;
    void AddFile(const char* description, const char* path) override;
    bool Submit(const char* text) override;
};

// The report's file operations, with UTF-8 paths.
class WindowsFileTool
{
public:
    virtual HANDLE CreateFile(const char* path, DWORD desiredAccess, DWORD shareMode,
                              SECURITY_ATTRIBUTES* securityAttributes, DWORD creationDisposition,
                              DWORD flagsAndAttributes, HANDLE templateFile) = 0;
    virtual bool WriteFile(HANDLE file, const void* bytes, DWORD count, DWORD* written, void* overlapped) = 0;
    virtual bool DeleteFile(const char* path) = 0;
    virtual bool CreateDirectory(const char* path, SECURITY_ATTRIBUTES* securityAttributes) = 0;
    virtual bool RemoveDirectory(const char* path) = 0;
    virtual ~WindowsFileTool();
};

namespace detail
{
// Each path goes through a UTF-16 buffer of 1024 units; a longer one fails
// the call.
class WindowsFileToolImpl : public WindowsFileTool
{
public:
    HANDLE CreateFile(const char* path, DWORD desiredAccess, DWORD shareMode, SECURITY_ATTRIBUTES* securityAttributes,
                      DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile) override;
    bool WriteFile(HANDLE file, const void* bytes, DWORD count, DWORD* written, void* overlapped) override;
    bool DeleteFile(const char* path) override;
    bool CreateDirectory(const char* path, SECURITY_ATTRIBUTES* securityAttributes) override;
    bool RemoveDirectory(const char* path) override;
};
} // namespace detail

// The process-wide instances every handler is given.
ExecutionEnvironment& GetDefaultExecutionEnvironment();
CrashReporter& GetDefaultCrashReporter();
WindowsFileTool& GetDefaultWindowsFileTool();
} // namespace quelt

// Runs on the faulting thread while the report is written, with the crash
// folder's path (UTF-8, "\\" separators, ending in one).
typedef void (*CrashCallback)(const char* folderPath);

// One per installation. Created and installed on the main thread; the
// report may run on any thread.
class CrashHandler
{
public:
    enum
    {
        kPathCapacity = 4096
    };

    // Stores both; with dialogs off no message box follows a report.
    void SetCrashCallback(CrashCallback callback, bool dialogsOff);
    // True when this handler is (now) the installed one; false when another
    // one is, which stays.
    bool Install();
    void Uninstall();
    bool IsInstalled() const;
    void AddFile(const char* path, const char* description);
    // False when a debugger is attached; else the report's result.
    bool HandleCrash(EXCEPTION_POINTERS* exceptionPointers);
    // Writes the report once in the handler's life: false for a second
    // attempt, while another report runs, for a crash in a module of the
    // skip list, or when the error log cannot be created.
    bool WriteReport(EXCEPTION_POINTERS* exceptionPointers);

    const char* GetFolderName() const { return m_FolderName; }
    const char* GetFolderPath() const { return m_FolderPath; }
    const char* GetErrorLogPath() const { return m_ErrorLogPath; }

private:
    friend CrashHandler* CreateCrashHandler(const char*, const char*, const char*, quelt::ExecutionEnvironment&,
                                            quelt::CrashReporter&, quelt::WindowsFileTool&);
    struct AttachedFile
    {
        QueltStr path;
        QueltStr description;
    };

    CrashHandler(quelt::ExecutionEnvironment& environment, quelt::CrashReporter& reporter,
                 quelt::WindowsFileTool& fileTool);
    void SetNames(const char* stamp, unsigned counter);
    bool CreateFolder();
    void WriteErrorLog(HANDLE file, EXCEPTION_POINTERS* exceptionPointers, const char* moduleName);
    void WriteStack(HANDLE file, const CONTEXT& context);
    void WriteModules(HANDLE file);
    bool WriteModuleEntry(HANDLE file, HMODULE module, int number);
    void Print(HANDLE file, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void Flush(HANDLE file);
    void ShowMessage();

    QueltStr m_ApplicationName;
    QueltStr m_Information;
    bool m_DialogsOff = false;
    CrashCallback m_Callback = nullptr;
    std::vector<AttachedFile> m_Files;
    LPTOP_LEVEL_EXCEPTION_FILTER m_PreviousFilter = nullptr;
    char m_Stamp[64] = {};
    char m_FolderName[kPathCapacity] = {};
    char m_FolderPath[kPathCapacity] = {};
    char m_ErrorLogPath[kPathCapacity] = {};
    char m_MinidumpPath[kPathCapacity] = {};
    char m_BaseFolder[kPathCapacity] = {};
    quelt::ExecutionEnvironment* m_Environment;
    quelt::CrashReporter* m_Reporter;
    quelt::WindowsFileTool* m_FileTool;
    std::atomic_flag m_Reported = ATOMIC_FLAG_INIT;
};

// The folder is "Crash_" and the handler's creation time below the base
// folder; nothing is created on disk until a report.
CrashHandler* CreateCrashHandler(const char* applicationName, const char* information, const char* baseFolder);
CrashHandler* CreateCrashHandler(const char* applicationName, const char* information, const char* baseFolder,
                                 quelt::ExecutionEnvironment& environment, quelt::CrashReporter& reporter,
                                 quelt::WindowsFileTool& fileTool);
// Uninstalls, then frees the handler.
void DestroyCrashHandler(CrashHandler* handler);

// The handler's own unhandled-exception filter.
LONG CrashFilter(EXCEPTION_POINTERS* exceptionPointers);

// A file time (UTC) as the local "%d-%02d-%02d_%02d%02d%02d" with the
// seconds in two-second steps; empty when it cannot be converted.
void FormatCrashTimeStamp(const FILETIME& utc, char* out, size_t capacity);
// The text of an exception code in the log ("an Access Violation", ...).
const char* GetExceptionDescription(DWORD code);
