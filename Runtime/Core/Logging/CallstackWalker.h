#pragma once
// Captures the call stack of a thread (the calling one, another one, or a
// context handed over by a signal handler), resolves each address to module,
// function, source file and line, and reports every step through overridable
// operations. One walk at a time per walker: its users serialise walks with a
// lock of their own. Walking another thread interrupts it for the capture.

#include <cstdint>
#include <pthread.h>
#include <ucontext.h>

enum CallstackEntryType
{
    kFirstEntry = 0,
    kNextEntry = 1,
    kLastEntry = 2,
};

// One resolved address.
struct CallstackEntry
{
    enum
    {
        kNameLength = 2048
    };
    uint64_t offset; // the address
    char name[kNameLength];
    char undName[kNameLength];
    char undFullName[kNameLength];
    uint64_t offsetFromSymbol; // displacement
    uint32_t lineNumber;
    char lineFileName[kNameLength];
    uint32_t symType;
    const char* symTypeString;
    char moduleName[kNameLength];
    uint64_t baseOfImage;
    char loadedImageName[kNameLength];
};

// The symbol types, by number.
const char* GetSymbolTypeName(uint32_t symType);

class CallstackSymbols;

class CallstackWalker
{
public:
    enum
    {
        kStackWalkFileVersions = 8,
        kStackWalkBuildSearchPath = 16,
        kStackWalkSymbolServer = 32,
        kStackWalkOptionsAll = 63,
    };
    enum
    {
        kEndlessRecursionLimit = 1000,
        // Address buffers of fewer bytes than this live on the stack.
        kMaxStackBufferBytes = 2000,
    };

    CallstackWalker(int options = kStackWalkOptionsAll, const char* symbolPath = nullptr, int processId = 0);
    virtual ~CallstackWalker();
    CallstackWalker(const CallstackWalker&) = delete;
    CallstackWalker& operator=(const CallstackWalker&) = delete;

    // Once: opens the symbol reader and registers every module of the
    // process. True when some module was registered.
    bool LoadModules();
    // Captures up to maxFrames return addresses of the thread (or from the
    // context, when given) and reports them. False when nothing was captured.
    bool ShowCallstack(pthread_t thread, const ucontext_t* context = nullptr, int maxFrames = 1024);

    int GetOptions() const { return m_Options; }
    // The last error code (an errno value), as GetLastError would be.
    int GetLastError() const { return m_LastError; }

protected:
    virtual void ReportSymbolInit(const char* searchPath, uint32_t symOptions, const char* userName);
    virtual void ReportModuleLoaded(const char* imagePath, const char* moduleName, uint64_t baseAddress, uint32_t size,
                                    uint32_t result, const char* symType, const char* pdbName, uint64_t fileVersion);
    virtual void ReportFrame(CallstackEntryType type, CallstackEntry& entry);
    virtual void ReportError(const char* text, uint32_t lastError, uint64_t address);
    virtual void WriteOutput(const char* text);
    virtual bool ResolveScriptFrame(uint64_t address, CallstackEntry& entry);

    // Formats at most 2047 characters and hands them to WriteOutput.
    void Output(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    int Capture(pthread_t thread, const ucontext_t* context, uint64_t* addresses, int maxFrames);
    void Resolve(const uint64_t* addresses, int count);

    int m_Options;
    CallstackSymbols* m_Symbols;
    int m_ProcessId;
    bool m_ModulesLoaded;
    char* m_SymbolPath;
    int m_LastError;
    CallstackEntry* m_Entry;
};
