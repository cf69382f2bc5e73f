#include "Runtime/Platform/Windows/CrashReport/CrashHandler.h"

#include "Compat/Win32/Win32Dialog.h"
#include "Compat/Win32/Win32Error.h"
#include "Compat/Win32/Win32ProcessInfo.h"
#include "Compat/Win32/Win32Sync.h"
#include "Runtime/Platform/Windows/CrashReport/SignalSafeFormat.h"
#include "Runtime/Core/Utilities/TextEncoding.h"

#include <cstring>
#include <strings.h>

namespace
{
// Lines are formatted after what is pending; past this much it is written.
constexpr size_t kCrashFlushThreshold = 7168;
constexpr size_t kCrashLineCapacity = 1024;
char gCrashOutput[kCrashFlushThreshold + kCrashLineCapacity + 1];
size_t gCrashPending = 0;

std::atomic<CrashHandler*> gInstalledHandler{nullptr};
std::atomic_flag gReportInProgress = ATOMIC_FLAG_INIT;

// Modules this many and more are not listed (the loader's own count stays
// far below it).
constexpr size_t kCrashMaxModules = 4096;
HMODULE gCrashModules[kCrashMaxModules];

// A report at a name that is taken goes to "<name>_<n>" instead.
constexpr unsigned kCrashMaxFolderCounter = 999;
constexpr size_t kCrashStackDumpBytes = 8 * 1024;
constexpr size_t kCrashWidePathUnits = 1024;
constexpr size_t kCrashModuleNameUnits = 1040;

struct CrashExceptionText
{
    DWORD code;
    const char* text;
};
const CrashExceptionText kCrashExceptionTexts[] = {
    {0x40010005, "a Control-C"},
    {0x40010008, "a Control-Break"},
    {0x80000002, "a Datatype Misalignment"},
    {0x80000003, "a Breakpoint"},
    {0xC0000005, "an Access Violation"},
    {0xC0000006, "an In Page Error"},
    {0xC0000017, "a No Memory"},
    {0xC000001D, "an Illegal Instruction"},
    {0xC0000025, "a Noncontinuable Exception"},
    {0xC0000026, "an Invalid Disposition"},
    {0xC000008C, "a Array Bounds Exceeded"},
    {0xC000008D, "a Float Denormal Operand"},
    {0xC000008E, "a Float Divide by Zero"},
    {0xC000008F, "a Float Inexact Result"},
    {0xC0000090, "a Float Invalid Operation"},
    {0xC0000091, "a Float Overflow"},
    {0xC0000092, "a Float Stack Check"},
    {0xC0000093, "a Float Underflow"},
    {0xC0000094, "an Integer Divide by Zero"},
    {0xC0000095, "an Integer Overflow"},
    {0xC0000096, "a Privileged Instruction"},
    {0xC00000FD, "a Stack Overflow"},
    {0xC0000142, "a DLL Initialization Failed"},
    {0xE06D7363, "a Microsoft C++ Exception"},
};

const char* const kCrashSkippedModules[] = {
    "iexplore.exe",
    "firefox.exe",
    "Flash9.ocx",
    "ntdll.dll",
    "Explorer.EXE",
    "QuickTimeH264.qtx",
    "wmnetmgr.dll",
    "RPCRT4.dll",
    "mshtml.dll",
    "ieframe.dll",
    "dirapi.dll",
    "mswsock.dll",
    "ole32.dll",
    "Download.dll",
    "WebHelper.dll",
    "AcroIEHelper.dll",
    "Shockwave 3d Asset.x32",
    "Flash9b.ocx",
    "Flash9c.ocx",
    "Flash9d.ocx",
    "Flash9e.ocx",
    "Flash9f.ocx",
    "Flash9g.ocx",
};
static_assert(sizeof(kCrashSkippedModules) / sizeof(kCrashSkippedModules[0]) == 23, "the skip list has 23 names");

const char kCrashMessageFormat[] =
    "The game crashed.\nThe crash report folder named \"%s\" next to game executable.\nIt "
    "would be great if you'd send it to the developer of the game!";

// UTF-8 into a UTF-16 buffer, the terminator included; false (and an empty
// buffer) when it does not fit or is no UTF-8.
bool CrashTextToWide(const char* text, char16_t* buffer, size_t capacity)
{
    buffer[0] = 0;
    const size_t length = std::strlen(text);
    size_t units = 0;
    if (length + 1 > capacity || !ConvertUTF8ToUTF16Buffer(text, length, buffer, &units))
    {
        buffer[0] = 0;
        return false;
    }
    buffer[units] = 0;
    return true;
}

void JoinCrashPath(char* out, size_t capacity, const char* a, const char* b, const char* c)
{
    FormatSignalSafe(out, capacity, "%s%s%s", a, b, c);
}

void CrashPathToBackslashes(char* text)
{
    for (; *text != '\0'; ++text)
        if (*text == '/')
            *text = '\\';
}

const char* CrashModuleFileName(const char* path)
{
    const char* name = path;
    for (const char* at = path; *at != '\0'; ++at)
        if (*at == '\\' || *at == '/')
            name = at + 1;
    return name;
}

bool IsSkippedCrashModule(const char* name)
{
    for (const char* skipped : kCrashSkippedModules)
        if (strcasecmp(name, skipped) == 0)
            return true;
    return false;
}

bool ReadCrashMemory(const void* address, void* buffer, size_t size)
{
    return ReadProcessMemory(GetCurrentProcess(), address, buffer, size, nullptr) != FALSE;
}

int CrashMegabytes(SIZE_T bytes)
{
    return int((uint64_t(bytes) + 0xFFFFF) >> 20);
}

unsigned long long CrashHex64(DWORD64 value)
{
    return static_cast<unsigned long long>(value);
}
} // namespace

namespace quelt
{
ExecutionEnvironment::~ExecutionEnvironment() = default;
CrashReporter::~CrashReporter() = default;
WindowsFileTool::~WindowsFileTool() = default;

bool DefaultExecutionEnvironment::IsDebuggerAttached(EXCEPTION_POINTERS*)
{
    return IsDebuggerPresent() == 1;
}

void DefaultCrashReporter::SetParameter(const char*, const char*) {}

void DefaultCrashReporter::AddFile(const char*, const char*) {}

bool DefaultCrashReporter::Submit(const char*)
{
    return true;
}

namespace detail
{
HANDLE WindowsFileToolImpl::CreateFile(const char* path, DWORD desiredAccess, DWORD shareMode,
                                       SECURITY_ATTRIBUTES* securityAttributes, DWORD creationDisposition,
                                       DWORD flagsAndAttributes, HANDLE templateFile)
{
    char16_t wide[kCrashWidePathUnits];
    if (!CrashTextToWide(path, wide, kCrashWidePathUnits))
        return INVALID_HANDLE_VALUE_ID();
    return ::CreateFileW(wide, desiredAccess, shareMode, securityAttributes, creationDisposition, flagsAndAttributes,
                         templateFile);
}

bool WindowsFileToolImpl::WriteFile(HANDLE file, const void* bytes, DWORD count, DWORD* written, void* overlapped)
{
    return ::WriteFile(file, bytes, count, written, overlapped) == 1;
}

bool WindowsFileToolImpl::DeleteFile(const char* path)
{
    char16_t wide[kCrashWidePathUnits];
    return CrashTextToWide(path, wide, kCrashWidePathUnits) && ::DeleteFileW(wide) != 0;
}

bool WindowsFileToolImpl::CreateDirectory(const char* path, SECURITY_ATTRIBUTES* securityAttributes)
{
    char16_t wide[kCrashWidePathUnits];
    return CrashTextToWide(path, wide, kCrashWidePathUnits) && ::CreateDirectoryW(wide, securityAttributes) == 1;
}

bool WindowsFileToolImpl::RemoveDirectory(const char* path)
{
    char16_t wide[kCrashWidePathUnits];
    return CrashTextToWide(path, wide, kCrashWidePathUnits) && ::RemoveDirectoryW(wide) == 1;
}
} // namespace detail

ExecutionEnvironment& GetDefaultExecutionEnvironment()
{
    static DefaultExecutionEnvironment environment;
    return environment;
}

CrashReporter& GetDefaultCrashReporter()
{
    static DefaultCrashReporter reporter;
    return reporter;
}

WindowsFileTool& GetDefaultWindowsFileTool()
{
    static detail::WindowsFileToolImpl tool;
    return tool;
}
} // namespace quelt

const char* GetExceptionDescription(DWORD code)
{
    for (const CrashExceptionText& entry : kCrashExceptionTexts)
        if (entry.code == code)
            return entry.text;
    return "an Unknown exception type";
}

void FormatCrashTimeStamp(const FILETIME& utc, char* out, size_t capacity)
{
    out[0] = '\0';
    FILETIME local;
    WORD date = 0, time = 0;
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToDosDateTime(&local, &date, &time))
        return;
    FormatSignalSafe(out, capacity, "%d-%02d-%02d_%02d%02d%02d", 1980 + (date >> 9), (date >> 5) & 0xF, date & 0x1F,
                     time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2);
}

CrashHandler::CrashHandler(quelt::ExecutionEnvironment& environment, quelt::CrashReporter& reporter,
                           quelt::WindowsFileTool& fileTool)
    : m_Environment(&environment), m_Reporter(&reporter), m_FileTool(&fileTool)
{
}

CrashHandler* CreateCrashHandler(const char* applicationName, const char* information, const char* baseFolder)
{
    return CreateCrashHandler(applicationName, information, baseFolder, quelt::GetDefaultExecutionEnvironment(),
                              quelt::GetDefaultCrashReporter(), quelt::GetDefaultWindowsFileTool());
}

CrashHandler* CreateCrashHandler(const char* applicationName, const char* information, const char* baseFolder,
                                 quelt::ExecutionEnvironment& environment, quelt::CrashReporter& reporter,
                                 quelt::WindowsFileTool& fileTool)
{
    CrashHandler* handler = new CrashHandler(environment, reporter, fileTool);
    handler->m_ApplicationName = applicationName ? applicationName : "";
    handler->m_Information = information ? information : "";
    FormatSignalSafe(handler->m_BaseFolder, sizeof(handler->m_BaseFolder), "%s", baseFolder ? baseFolder : "");
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    FormatCrashTimeStamp(now, handler->m_Stamp, sizeof(handler->m_Stamp));
    handler->SetNames(handler->m_Stamp, 0);
    return handler;
}

void DestroyCrashHandler(CrashHandler* handler)
{
    if (handler == nullptr)
        return;
    handler->Uninstall();
    delete handler;
}

void CrashHandler::SetNames(const char* stamp, unsigned counter)
{
    if (counter == 0)
        FormatSignalSafe(m_FolderName, sizeof(m_FolderName), "Crash_%s", stamp);
    else
        FormatSignalSafe(m_FolderName, sizeof(m_FolderName), "Crash_%s_%u", stamp, counter);
    JoinCrashPath(m_FolderPath, sizeof(m_FolderPath), m_BaseFolder, "\\", m_FolderName);
    const size_t length = std::strlen(m_FolderPath);
    if (length + 1 < sizeof(m_FolderPath))
    {
        m_FolderPath[length] = '\\';
        m_FolderPath[length + 1] = '\0';
    }
    CrashPathToBackslashes(m_FolderName);
    CrashPathToBackslashes(m_FolderPath);
    JoinCrashPath(m_ErrorLogPath, sizeof(m_ErrorLogPath), m_FolderPath, "error.log", "");
    JoinCrashPath(m_MinidumpPath, sizeof(m_MinidumpPath), m_FolderPath, "crash.dmp", "");
}

void CrashHandler::SetCrashCallback(CrashCallback callback, bool dialogsOff)
{
    m_Callback = callback;
    m_DialogsOff = dialogsOff;
}

bool CrashHandler::Install()
{
    if (CrashHandler* installed = gInstalledHandler.load())
        return installed == this;
    m_PreviousFilter = SetUnhandledExceptionFilter(&CrashFilter);
    SetErrorMode(SEM_FAILCRITICALERRORS);
    gInstalledHandler.store(this);
    return true;
}

void CrashHandler::Uninstall()
{
    if (gInstalledHandler.load() != this)
        return;
    SetUnhandledExceptionFilter(m_PreviousFilter);
    gInstalledHandler.store(nullptr);
}

bool CrashHandler::IsInstalled() const
{
    return gInstalledHandler.load() == this;
}

void CrashHandler::AddFile(const char* path, const char* description)
{
    m_Files.push_back({QueltStr(path ? path : ""), QueltStr(description ? description : "")});
}

bool CrashHandler::HandleCrash(EXCEPTION_POINTERS* exceptionPointers)
{
    if (m_Environment->IsDebuggerAttached(exceptionPointers))
        return false;
    return WriteReport(exceptionPointers);
}

LONG CrashFilter(EXCEPTION_POINTERS* exceptionPointers)
{
    if (exceptionPointers != nullptr && exceptionPointers->ExceptionRecord != nullptr &&
        exceptionPointers->ExceptionRecord->ExceptionCode == EXCEPTION_BREAKPOINT)
        return EXCEPTION_CONTINUE_SEARCH;
    CrashHandler* handler = gInstalledHandler.load();
    if (handler == nullptr || IsDebuggerPresent())
        return EXCEPTION_CONTINUE_SEARCH;
    return handler->WriteReport(exceptionPointers) ? EXCEPTION_EXECUTE_HANDLER : EXCEPTION_CONTINUE_SEARCH;
}

bool CrashHandler::CreateFolder()
{
    // A folder of that name is an earlier run's report (two runs started in
    // the same two seconds): this one goes beside it.
    for (unsigned counter = 1;; ++counter)
    {
        SetLastError(0);
        if (m_FileTool->CreateDirectory(m_FolderPath, nullptr))
            return true;
        if (GetLastError() != DWORD(ERROR_ALREADY_EXISTS))
            return true; // the error log's creation tells
        if (counter > kCrashMaxFolderCounter)
            return false;
        SetNames(m_Stamp, counter);
    }
}

bool CrashHandler::WriteReport(EXCEPTION_POINTERS* exceptionPointers)
{
    if (m_Reported.test_and_set())
        return false;
    if (gReportInProgress.test_and_set())
        return false;
    if (exceptionPointers == nullptr || exceptionPointers->ExceptionRecord == nullptr ||
        exceptionPointers->ContextRecord == nullptr)
    {
        gReportInProgress.clear();
        return false;
    }

    // The module holding the faulting instruction, by the file mapped there.
    char modulePath[1038 + 1];
    const char* moduleName = "Unknown";
    MEMORY_BASIC_INFORMATION memory;
    const void* instruction = reinterpret_cast<const void*>(uintptr_t(exceptionPointers->ContextRecord->Rip));
    if (VirtualQuery(instruction, &memory, sizeof(memory)) != 0 && memory.AllocationBase != nullptr &&
        GetModuleFileNameA(static_cast<HMODULE>(memory.AllocationBase), modulePath, sizeof(modulePath)) != 0)
        moduleName = CrashModuleFileName(modulePath);
    if (IsSkippedCrashModule(moduleName))
    {
        gReportInProgress.clear();
        return false;
    }

    if (!CreateFolder())
    {
        gReportInProgress.clear();
        return false;
    }
    if (m_Callback != nullptr)
        m_Callback(m_FolderPath);
    m_Reporter->SetParameter("AppName", m_ApplicationName.c_str());
    m_Reporter->SetParameter("Info", m_Information.c_str());
    m_Reporter->SetParameter("FilesPath", m_FolderPath);

    const HANDLE file = m_FileTool->CreateFile(m_ErrorLogPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (file == INVALID_HANDLE_VALUE_ID())
    {
        m_FileTool->RemoveDirectory(m_FolderPath);
        gReportInProgress.clear();
        return false;
    }
    m_Reporter->AddFile("Error log", m_ErrorLogPath);
    gCrashPending = 0;
    WriteErrorLog(file, exceptionPointers, moduleName);
    Flush(file);
    CloseHandle(file);

    // No debug-help library here: no minidump to write or announce.

    for (const AttachedFile& attached : m_Files)
        m_Reporter->AddFile(attached.description.c_str(), attached.path.c_str());
    if (!m_DialogsOff)
        ShowMessage();
    gReportInProgress.clear();
    return true;
}

void CrashHandler::ShowMessage()
{
    char text[2048];
    FormatSignalSafe(text, sizeof(text), kCrashMessageFormat, m_FolderName);
    char16_t wide[2048];
    if (!CrashTextToWide(text, wide, 2048))
        wide[0] = 0;
    MessageBoxW(nullptr, wide, u"Oops!", MB_OK);
}

void CrashHandler::Flush(HANDLE file)
{
    if (gCrashPending == 0)
        return;
    DWORD written = 0;
    m_FileTool->WriteFile(file, gCrashOutput, DWORD(gCrashPending), &written, nullptr);
    gCrashPending = 0;
}

void CrashHandler::Print(HANDLE file, const char* format, ...)
{
    if (gCrashPending > kCrashFlushThreshold)
        Flush(file);
    va_list args;
    va_start(args, format);
    gCrashPending += FormatSignalSafeV(gCrashOutput + gCrashPending, kCrashLineCapacity + 1, format, args);
    va_end(args);
}

void CrashHandler::WriteErrorLog(HANDLE file, EXCEPTION_POINTERS* exceptionPointers, const char* moduleName)
{
    const EXCEPTION_RECORD& record = *exceptionPointers->ExceptionRecord;
    const CONTEXT& context = *exceptionPointers->ContextRecord;

    Print(file, "%s [version: %s]\r\n\r\n", m_ApplicationName.c_str(), m_Information.c_str());
    // Addresses and 64-bit registers in all their 16 digits.
    Print(file, "%s caused %s (0x%08x)\r\n  in module %s at %04x:%016llx.\r\n\r\n", moduleName,
          GetExceptionDescription(record.ExceptionCode), record.ExceptionCode, moduleName, unsigned(context.SegCs),
          CrashHex64(context.Rip));

    char stamp[64];
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    FormatCrashTimeStamp(now, stamp, sizeof(stamp));
    Print(file, "Error occurred at %s.\r\n", stamp);
    m_Reporter->SetParameter("Time", stamp);

    char executable[1038 + 1];
    if (GetModuleFileNameA(nullptr, executable, sizeof(executable)) == 0)
        FormatSignalSafe(executable, sizeof(executable), "Unknown");
    char user[198 + 1];
    DWORD userSize = sizeof(user);
    if (!GetUserNameA(user, &userSize))
        FormatSignalSafe(user, sizeof(user), "Unknown");
    Print(file, "%s, run by %s.\r\n", executable, user);

    MEMORYSTATUS status;
    GlobalMemoryStatus(&status);
    Print(file, "%d%% memory in use.\r\n", int(status.dwMemoryLoad));
    Print(file, "%d MB physical memory [%d MB free].\r\n", CrashMegabytes(status.dwTotalPhys),
          CrashMegabytes(status.dwAvailPhys));
    Print(file, "%d MB paging file [%d MB free].\r\n", CrashMegabytes(status.dwTotalPageFile),
          CrashMegabytes(status.dwAvailPageFile));
    Print(file, "%d MB user address space [%d MB free].\r\n", CrashMegabytes(status.dwTotalVirtual),
          CrashMegabytes(status.dwAvailVirtual));

    if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2)
        Print(file, "%s location %016llx caused an access violation.\r\n",
              record.ExceptionInformation[0] == 0 ? "Read from" : "Write to",
              CrashHex64(record.ExceptionInformation[1]));

    Print(file, "\r\n");
    Print(file, "Context:\r\n");
    Print(file, "RDI:    0x%016llx  RSI: 0x%016llx  RAX:   0x%016llx\r\n", CrashHex64(context.Rdi),
          CrashHex64(context.Rsi), CrashHex64(context.Rax));
    Print(file, "RBX:    0x%016llx  RCX: 0x%016llx  RDX:   0x%016llx\r\n", CrashHex64(context.Rbx),
          CrashHex64(context.Rcx), CrashHex64(context.Rdx));
    Print(file, "RIP:    0x%016llx  RBP: 0x%016llx  SegCs: 0x%08x\r\n", CrashHex64(context.Rip),
          CrashHex64(context.Rbp), unsigned(context.SegCs));
    Print(file, "EFlags: 0x%08x  RSP: 0x%016llx  SegSs: 0x%08x\r\n", unsigned(context.EFlags), CrashHex64(context.Rsp),
          unsigned(context.SegSs));
    Print(file, "R8:    0x%016llx  R9: 0x%016llx  R10:   0x%016llx\r\n", CrashHex64(context.R8), CrashHex64(context.R9),
          CrashHex64(context.R10));
    Print(file, "R11:    0x%016llx  R12: 0x%016llx  R13:   0x%016llx\r\n", CrashHex64(context.R11),
          CrashHex64(context.R12), CrashHex64(context.R13));
    Print(file, "R14:    0x%016llx  R15: 0x%016llx\r\n", CrashHex64(context.R14), CrashHex64(context.R15));

    Print(file, "\r\nBytes at CS:EIP:\r\n");
    for (uintptr_t i = 0; i < 16; ++i)
    {
        unsigned char byte = 0;
        if (ReadCrashMemory(reinterpret_cast<const void*>(uintptr_t(context.Rip) + i), &byte, 1))
            Print(file, "%02x ", unsigned(byte));
        else
            Print(file, "?? ");
    }

    WriteStack(file, context);
    WriteModules(file);
    Print(file, "\r\n== [end of %s] ==\r\n", "error.log");
}

void CrashHandler::WriteStack(HANDLE file, const CONTEXT& context)
{
    Print(file, "\r\n\r\nStack:\r\n");
    const uintptr_t start = uintptr_t(context.Rsp);
    // Up to the top of the stack's region, at most 8 KiB.
    uintptr_t end = start + kCrashStackDumpBytes;
    MEMORY_BASIC_INFORMATION memory;
    if (VirtualQuery(reinterpret_cast<const void*>(start), &memory, sizeof(memory)) != 0 && memory.State == MEM_COMMIT)
    {
        const uintptr_t top = reinterpret_cast<uintptr_t>(memory.BaseAddress) + memory.RegionSize;
        if (top < end)
            end = top;
    }
    const size_t words = end > start ? (end - start) / 4 : 0;
    for (size_t first = 0; first < words; first += 4)
    {
        const uintptr_t lineAddress = start + first * 4;
        Print(file, "0x%016llx: ", CrashHex64(lineAddress));
        const size_t count = words - first < 4 ? words - first : 4;
        uint32_t values[4] = {};
        for (size_t i = 0; i < count; ++i)
        {
            if (!ReadCrashMemory(reinterpret_cast<const void*>(lineAddress + 4 * i), &values[i], 4))
            {
                Print(file, "Exception encountered during stack dump.\r\n");
                return;
            }
            Print(file, "%08x ", unsigned(values[i]));
        }
        for (size_t i = count; i < 4; ++i)
            Print(file, "         ");
        char characters[17];
        size_t n = 0;
        for (size_t i = 0; i < count; ++i)
            for (int b = 0; b < 4; ++b)
            {
                const unsigned c = (values[i] >> (8 * b)) & 0xFF;
                characters[n++] = c >= 0x20 && c <= 0x7E ? char(c) : '.';
            }
        characters[n] = '\0';
        Print(file, "%s\r\n", characters);
    }
    Print(file, "\r\n");
}

void CrashHandler::WriteModules(HANDLE file)
{
    DWORD needed = 0;
    if (!EnumProcessModules(GetCurrentProcess(), gCrashModules, sizeof(gCrashModules), &needed))
        return;
    size_t count = needed / sizeof(HMODULE);
    if (count > kCrashMaxModules)
        count = kCrashMaxModules;
    int number = 1;
    for (size_t i = 0; i < count; ++i)
        if (WriteModuleEntry(file, gCrashModules[i], number))
            ++number;
}

bool CrashHandler::WriteModuleEntry(HANDLE file, HMODULE module, int number)
{
    char16_t wideName[kCrashModuleNameUnits];
    const DWORD units = GetModuleFileNameW(module, wideName, kCrashModuleNameUnits);
    if (units == 0 || units >= kCrashModuleNameUnits)
        return false;
    // An ELF image where a Windows one would start with "MZ".
    unsigned char magic[4];
    if (!ReadCrashMemory(module, magic, sizeof(magic)) || std::memcmp(magic,
                                                                      "\x7f"
                                                                      "ELF",
                                                                      4) != 0)
        return false;

    DWORD fileSize = 0;
    char fileTime[64] = {};
    const HANDLE image =
        CreateFileW(wideName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (image != INVALID_HANDLE_VALUE_ID())
    {
        fileSize = GetFileSize(image, nullptr);
        FILETIME lastWrite;
        if (GetFileTime(image, nullptr, nullptr, &lastWrite))
            FormatCrashTimeStamp(lastWrite, fileTime, sizeof(fileTime));
        CloseHandle(image);
    }

    char name[1039 + 1];
    size_t bytes = 0;
    char converted[4 * kCrashModuleNameUnits];
    ConvertUTF16ToUTF8Buffer(wideName, units, converted, &bytes);
    if (bytes > sizeof(name) - 1)
        bytes = sizeof(name) - 1;
    std::memcpy(name, converted, bytes);
    name[bytes] = '\0';

    MODULEINFO info = {};
    GetModuleInformation(GetCurrentProcess(), module, &info, sizeof(info));

    Print(file, "Module %d\r\n", number);
    Print(file, "%s\r\n", name);
    Print(file, "Image Base: 0x%016llx  Image Size: 0x%08x\r\n",
          CrashHex64(reinterpret_cast<uintptr_t>(info.lpBaseOfDll)), unsigned(info.SizeOfImage));
    Print(file, "File Size:  %-10d  File Time:  %s\r\n", int(fileSize), fileTime);
    Print(file, "Version:\r\n");
    // No version resources here: the texts are empty, the versions 0.
    Print(file, "   Company:    %s\r\n", "");
    Print(file, "   Product:    %s\r\n", "");
    Print(file, "   FileDesc:   %s\r\n", "");
    Print(file, "   FileVer:    %d.%d.%d.%d\r\n", 0, 0, 0, 0);
    Print(file, "   ProdVer:    %d.%d.%d.%d\r\n", 0, 0, 0, 0);
    Print(file, "\r\n");
    return true;
}
