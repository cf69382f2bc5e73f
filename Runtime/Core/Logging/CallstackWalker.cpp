// Stack walks over libunwind (capture) and libdw of elfutils (symbols, source
// lines). The Windows walker's DbgHelp maps onto these:
//   RtlCaptureContext + RtlVirtualUnwind       -> unw_getcontext + unw_step
//   SuspendThread + GetThreadContext           -> a signal to the thread, which
//                                                 unwinds from its own handler
//   tool-help module snapshot                  -> dwfl_linux_proc_report (/proc)
//   SymGetSymFromAddr64 / UnDecorateSymbolName -> dwfl_module_addrinfo + the
//                                                 C++ ABI demangler
//   SymGetLineFromAddr64                       -> dwfl_module_getsrc
// The symbol reader is linked, never loaded by search path, and looks for
// separate debug files only by build ID in fixed system folders: nothing is
// read from the current folder and nothing is fetched from the network.
#include "Runtime/Core/Logging/CallstackWalker.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/ManagedFrameLookup.h"

#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include <elfutils/libdwfl.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <mutex>
#include <pwd.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

namespace
{
// The target must hold at least kNameLength bytes. Null becomes an empty string and longer text is
// cut; strncpy adds no terminator when it cuts, so the last byte is set by hand.
void CopyText(char* target, const char* text)
{
    if (!text)
    {
        target[0] = 0;
        return;
    }
    std::strncpy(target, text, CallstackEntry::kNameLength - 1);
    target[CallstackEntry::kNameLength - 1] = 0;
}

// Returns a pointer into the given path, so it lives only as long as that path:
// "/usr/lib/libc.so.6" gives "libc.so.6". The path must not be null.
const char* BaseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// ---- Another thread: it unwinds itself from a signal handler. ----
constexpr int kRemoteMaxFrames = 4096;
// The one request slot shared by the waiting thread and the signal handler. The waiter fills
// target and maxFrames and then sets armed; the handler fills addresses and count and then posts
// done. The sequence number changes with each request and again when one is given up, which tells
// a late handler that its result is no longer wanted.
struct RemoteCapture
{
    std::atomic<uint32_t> sequence{0};
    std::atomic<bool> armed{false};
    pthread_t target{};
    // A fixed array, because a signal handler must not allocate memory.
    uint64_t addresses[kRemoteMaxFrames];
    int maxFrames = 0;
    std::atomic<int> count{0};
    sem_t done;
};
RemoteCapture gRemote;
// Held for a whole request, since there is only one slot: a second caller waits until the first
// has copied its addresses.
std::mutex gRemoteLock;
std::once_flag gRemoteSetup;

int CaptureSignal()
{
    // A real-time signal that nothing else in the engine uses.
    return SIGRTMIN + 4;
}

// Runs on the thread being captured, between two of its instructions. A signal that arrives while
// nothing is armed, or on a thread other than the target, has no effect.
void RemoteCaptureHandler(int, siginfo_t*, void* context)
{
    // The interrupted code may be about to read errno, so the handler puts back the value it
    // found.
    const int savedErrno = errno;
    const uint32_t sequence = gRemote.sequence.load(std::memory_order_acquire);
    if (gRemote.armed.load(std::memory_order_acquire) && pthread_equal(gRemote.target, pthread_self()))
    {
        // Start at the interrupted instruction, as the suspended thread's
        // context would.
        unw_cursor_t cursor;
        int n = 0;
        if (unw_init_local2(&cursor, static_cast<unw_context_t*>(context), UNW_INIT_SIGNAL_FRAME) == 0)
        {
            // The first address is recorded before any step, so maxFrames must be at least 1;
            // ShowCallstack turns smaller values away.
            do
            {
                unw_word_t ip = 0;
                unw_get_reg(&cursor, UNW_REG_IP, &ip);
                if (ip == 0)
                    break;
                gRemote.addresses[n++] = uint64_t(ip);
            } while (n < gRemote.maxFrames && unw_step(&cursor) > 0);
        }
        // If the waiter gave up during the unwinding, the number has moved on and the result is
        // not published.
        if (gRemote.sequence.load(std::memory_order_acquire) == sequence)
        {
            // Stored before the post, so the waiter reads the finished count once it wakes.
            gRemote.count.store(n, std::memory_order_release);
            gRemote.armed.store(false, std::memory_order_release);
            sem_post(&gRemote.done);
        }
    }
    errno = savedErrno;
}

// Runs once per process through gRemoteSetup, before the first signal is sent: without the
// handler, the default action of a real-time signal would end the process.
void SetUpRemoteCapture()
{
    sem_init(&gRemote.done, 0, 0);
    struct sigaction action = {};
    action.sa_sigaction = &RemoteCaptureHandler;
    // SA_SIGINFO passes the interrupted context to the handler. SA_RESTART lets many interrupted
    // system calls of the captured thread resume instead of failing with EINTR.
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(CaptureSignal(), &action, nullptr);
}
} // namespace

// The symbol reader of the process (DbgHelp's part).
class CallstackSymbols
{
public:
    ~CallstackSymbols()
    {
        if (m_Dwfl)
            dwfl_end(m_Dwfl);
    }

    // Starts a libdwfl session and reports the modules mapped into the given process. The session
    // keeps pointing at the callbacks and the path, so both are members and live as long as it
    // does. When only the module report fails, the result is false but Get still returns the
    // session.
    bool Open(const char* searchPath, int processId)
    {
        std::snprintf(m_SearchPath, sizeof(m_SearchPath), "%s", searchPath);
        m_DebugInfoPath = m_SearchPath;
        m_Callbacks.find_elf = dwfl_linux_proc_find_elf;
        // Build-ID lookup only: the standard search would also ask a debug
        // information server when one is configured in the environment.
        m_Callbacks.find_debuginfo = dwfl_build_id_find_debuginfo;
        m_Callbacks.section_address = nullptr;
        m_Callbacks.debuginfo_path = &m_DebugInfoPath;
        m_Dwfl = dwfl_begin(&m_Callbacks);
        if (!m_Dwfl)
            return false;
        dwfl_report_begin(m_Dwfl);
        const int result = dwfl_linux_proc_report(m_Dwfl, processId);
        dwfl_report_end(m_Dwfl, nullptr, nullptr);
        return result == 0;
    }

    Dwfl* Get() const { return m_Dwfl; }

private:
    Dwfl* m_Dwfl = nullptr;
    Dwfl_Callbacks m_Callbacks = {};
    char m_SearchPath[4096] = {};
    char* m_DebugInfoPath = nullptr;
};

// Looks the name up by number: 3 gives "PDB", and 9 or more is past the table and gives
// "-unknown-".
const char* GetSymbolTypeName(uint32_t symType)
{
    static const char* const kNames[] = {"-nosymbols-", "COFF", "CV",  "PDB",    "-exported-",
                                         "-deferred-",  "SYM",  "DIA", "Virtual"};
    return symType < sizeof(kNames) / sizeof(kNames[0]) ? kNames[symType] : "-unknown-";
}

namespace
{
// DWARF plays the part of a full debug information file (3, "PDB"), an ELF
// symbol table that of exported names (4).
uint32_t ModuleSymbolType(Dwfl_Module* module)
{
    Dwarf_Addr bias = 0;
    // Debug information is tried first because it is the richer source; the symbol table counts
    // only without it. The bias is a required output that is not used here.
    if (dwfl_module_getdwarf(module, &bias))
        return 3;
    if (dwfl_module_getsymtab(module) > 0)
        return 4;
    return 0;
}

// dwfl_getmodules hands its callback a single pointer, so this bundles the walker, the function to
// call for a module and the running count.
struct ModuleVisit
{
    CallstackWalker* walker;
    int count;
    void (*report)(CallstackWalker*, Dwfl_Module*);
};
} // namespace

// Opens no symbols yet; that waits for the first Resolve. A process ID of 0 means the current
// process. The single entry is reused for each frame of each walk, so two threads must not use one
// walker at the same time.
CallstackWalker::CallstackWalker(int options, const char* symbolPath, int processId)
    : m_Options(options), m_Symbols(QUELT_NEW(CallstackSymbols, kMemUtility)()),
      m_ProcessId(processId ? processId : int(getpid())), m_ModulesLoaded(false), m_SymbolPath(nullptr), m_LastError(0),
      m_Entry(QUELT_NEW(CallstackEntry, kMemUtility)())
{
    if (symbolPath)
    {
        const size_t length = std::strlen(symbolPath);
        m_SymbolPath = static_cast<char*>(malloc_internal(length + 1, 16, kMemUtility, 0, __FILE__, __LINE__));
        std::memcpy(m_SymbolPath, symbolPath, length + 1);
        // LoadModules looks at the symbol path only when this option is set, so giving a path
        // switches it on.
        m_Options |= kStackWalkBuildSearchPath;
    }
}

CallstackWalker::~CallstackWalker()
{
    if (m_SymbolPath)
        free_alloc_internal(m_SymbolPath, kMemUtility);
    QUELT_DELETE(m_Symbols, kMemUtility);
    QUELT_DELETE(m_Entry, kMemUtility);
}

// Addresses print as the Windows runtime prints %p: 16 upper-case hex digits
// without a prefix.
void CallstackWalker::Output(const char* format, ...)
{
    // Text beyond 2047 characters is cut, and vsnprintf still terminates it. The reports of this
    // class pass through here to the virtual WriteOutput, so a subclass can redirect them with one
    // override.
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    WriteOutput(text);
}

// Builds the search path, opens the symbol reader, then reports the set-up and each module. Once
// modules have been found, later calls return at once.
bool CallstackWalker::LoadModules()
{
    if (m_ModulesLoaded)
        return true;

    // The search path, ':'-separated as the symbol reader wants it. Of the
    // Windows parts only the safe ones remain: the given symbol path and the
    // executable's folder; never "." or the current folder, and no symbol
    // server, whatever the options say.
    char searchPath[4096] = {};
    size_t used = 0;
    auto append = [&](const char* part)
    {
        // A part that does not fit whole is left out, not cut. The 2 covers the ':' and the
        // terminator: "/opt/sym" has 8 characters and moves used from 0 to 9.
        if (part && *part && used + std::strlen(part) + 2 < sizeof(searchPath))
            used += size_t(std::snprintf(searchPath + used, sizeof(searchPath) - used, "%s:", part));
    };
    if (m_Options & kStackWalkBuildSearchPath)
    {
        append(m_SymbolPath);
        char exe[4096];
        // readlink adds no terminator, so one byte is kept free for it.
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
        if (n > 0)
        {
            exe[n] = 0;
            // Cuts the file name off: "/opt/game/player" becomes "/opt/game".
            if (char* cut = std::strrchr(exe, '/'))
            {
                *cut = 0;
                append(exe);
            }
        }
    }
    append("/usr/lib/debug");
    // Each part ended in ':', so the last one is removed and the path does not close with an empty
    // part.
    if (used)
        searchPath[used - 1] = 0;

    if (!m_Symbols->Open(searchPath, m_ProcessId))
    {
        m_LastError = ELIBACC;
        ReportError("Error while initializing dbghelp.dll", uint32_t(m_LastError), 0);
        return false;
    }

    char userName[1024] = "";
    if (const passwd* user = getpwuid(getuid()))
        std::snprintf(userName, sizeof(userName), "%s", user->pw_name);
    ReportSymbolInit(searchPath, 0x210, userName);

    ModuleVisit visit{
        this, 0,
        [](CallstackWalker* walker, Dwfl_Module* module)
        {
            Dwarf_Addr start = 0, end = 0;
            const char* mainFile = nullptr;
            const char* debugFile = nullptr;
            Dwarf_Addr bias = 0;
            // Must come before dwfl_module_info, which knows the main file only after the ELF file
            // has been looked up. ModuleSymbolType does the same for the debug file.
            dwfl_module_getelf(module, &bias);
            const uint32_t symType = ModuleSymbolType(module);
            const char* name = dwfl_module_info(module, nullptr, &start, &end, nullptr, nullptr, &mainFile, &debugFile);
            const char* image = mainFile ? mainFile : (name ? name : "");
            walker->ReportModuleLoaded(image, BaseName(name ? name : image), uint64_t(start), uint32_t(end - start), 0,
                                       GetSymbolTypeName(symType), debugFile ? debugFile : image, 0);
        }};
    dwfl_getmodules(
        m_Symbols->Get(),
        [](Dwfl_Module* module, void**, const char*, Dwarf_Addr, void* arg) -> int
        {
            ModuleVisit* v = static_cast<ModuleVisit*>(arg);
            v->report(v->walker, module);
            ++v->count;
            // Goes on to the next module; another value would stop the iteration.
            return DWARF_CB_OK;
        },
        &visit, 0);
    // A session without modules does not count as loaded, so the function then returns false.
    m_ModulesLoaded = visit.count > 0;
    return m_ModulesLoaded;
}

// Fills addresses, innermost frame first, and returns how many were written, or 0 on failure. The
// array must hold maxFrames entries. A given context is unwound directly, whatever thread is
// named; without one, the calling thread unwinds itself and another thread is asked by signal.
int CallstackWalker::Capture(pthread_t thread, const ucontext_t* context, uint64_t* addresses, int maxFrames)
{
    unw_cursor_t cursor;
    unw_context_t own;
    if (!context && !pthread_equal(thread, pthread_self()))
    {
        // Another thread: it captures its own stack in a signal handler while
        // this thread waits, which stands in for suspending it.
        std::call_once(gRemoteSetup, &SetUpRemoteCapture);
        std::lock_guard<std::mutex> lock(gRemoteLock);
        // Takes away posts left over from a request that timed out; one of them would end the wait
        // below before the new answer is there.
        while (sem_trywait(&gRemote.done) == 0)
        {
        }
        gRemote.target = thread;
        gRemote.maxFrames = maxFrames < kRemoteMaxFrames ? maxFrames : kRemoteMaxFrames;
        gRemote.count.store(0, std::memory_order_relaxed);
        gRemote.sequence.fetch_add(1, std::memory_order_acq_rel);
        // Set last: a handler that sees armed also sees the target, limit and sequence number
        // written before it.
        gRemote.armed.store(true, std::memory_order_release);
        // No signal was sent, so no answer will come: disarm and return without waiting.
        if (pthread_kill(thread, CaptureSignal()) != 0)
        {
            gRemote.armed.store(false, std::memory_order_release);
            m_LastError = ESRCH;
            ReportError("GetThreadContext", uint32_t(m_LastError), 0);
            return 0;
        }
        timespec deadline;
        // sem_timedwait takes an absolute time on this clock. Because the deadline is fixed, a
        // wait restarted after EINTR does not run longer than five seconds in total.
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_sec += 5;
        int waited;
        while ((waited = sem_timedwait(&gRemote.done, &deadline)) != 0 && errno == EINTR)
        {
        }
        if (waited != 0)
        {
            // The thread did not answer (its signals are blocked): a late
            // answer is ignored by the sequence check.
            gRemote.armed.store(false, std::memory_order_release);
            gRemote.sequence.fetch_add(1, std::memory_order_acq_rel);
            m_LastError = ETIMEDOUT;
            ReportError("GetThreadContext", uint32_t(m_LastError), 0);
            return 0;
        }
        const int count = gRemote.count.load(std::memory_order_acquire);
        // The handler stops at gRemote.maxFrames, which is at most maxFrames, so the copy fits the
        // caller's array.
        std::memcpy(addresses, gRemote.addresses, size_t(count) * sizeof(uint64_t));
        return count;
    }
    int n = 0;
    // The flag says that the context was interrupted at an instruction and is not a return
    // address. unw_getcontext must be called right here, because the cursor unwinds from the frame
    // that called it and that frame has to be still active.
    int result = context ? unw_init_local2(&cursor, const_cast<unw_context_t*>(context), UNW_INIT_SIGNAL_FRAME)
                         : (unw_getcontext(&own), unw_init_local(&cursor, &own));
    if (result != 0)
        return 0;
    while (n < maxFrames)
    {
        unw_word_t ip = 0;
        unw_get_reg(&cursor, UNW_REG_IP, &ip);
        if (ip == 0)
            break;
        addresses[n++] = uint64_t(ip);
        const int step = unw_step(&cursor);
        // A negative step is an error and 0 is the outermost frame. Either way the addresses
        // gathered so far are kept and returned.
        if (step < 0)
        {
            WriteOutput("RtlLookupFunctionEntry returned NULL function. Aborting stack walk.");
            break;
        }
        if (step == 0)
            break;
    }
    return n;
}

// Captures the raw addresses first and resolves them afterwards, so symbol lookup runs in the
// calling thread and never in the signal handler. Returns false when maxFrames is not positive or
// nothing was captured.
bool CallstackWalker::ShowCallstack(pthread_t thread, const ucontext_t* context, int maxFrames)
{
    if (maxFrames <= 0)
        return false;
    // n addresses, 16-byte aligned: on the stack while small, else TempAlloc.
    const size_t bytes = size_t(maxFrames) * 8 + 15;
    alignas(16) char stackBuffer[kMaxStackBufferBytes];
    void* heap = nullptr;
    uint64_t* addresses;
    // For 1032 frames this compares 1032 * 8 + 15 = 8271 bytes with the limit.
    if (bytes < kMaxStackBufferBytes)
        addresses = reinterpret_cast<uint64_t*>(stackBuffer);
    else
    {
        heap = malloc_internal(bytes, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
        addresses = static_cast<uint64_t*>(heap);
    }

    int count = Capture(thread, context, addresses, maxFrames);

    // The same return address over and over is a runaway recursion.
    int repeats = 0;
    for (int i = 1; i < count; ++i)
    {
        // Counts neighbouring equal pairs and starts again at 0 when the address changes, so two
        // functions that call each other in turn are not caught. A run is cut once it has
        // kEndlessRecursionLimit + 2 equal addresses, and all but the last of these are kept.
        repeats = addresses[i] == addresses[i - 1] ? repeats + 1 : 0;
        if (repeats > kEndlessRecursionLimit)
        {
            ReportError("StackWalk64-Endless-Callstack!", 0, addresses[i]);
            count = i;
            break;
        }
    }
    if (count > 0)
        Resolve(addresses, count);
    if (heap)
        free_alloc_internal(heap, kMemTempAlloc);
    return count > 0;
}

// Resolves one address at a time into the shared entry and hands it to ReportFrame. A frame
// without a module or symbol is still reported, with its address and empty names.
void CallstackWalker::Resolve(const uint64_t* addresses, int count)
{
    // The result is not needed: without a symbol session, script frames can still be named and the
    // other frames keep their addresses.
    LoadModules();
    Dwfl* dwfl = m_Symbols->Get();
    if (!dwfl)
        m_LastError = ELIBACC;
    CallstackEntry& entry = *m_Entry;
    bool reported = false;
    for (int i = 0; i < count && addresses[i] != 0; ++i)
    {
        // The entry still holds the previous frame, whose names would otherwise show up wherever a
        // lookup fails.
        std::memset(&entry, 0, sizeof(entry));
        entry.offset = addresses[i];
        entry.symTypeString = GetSymbolTypeName(0);
        // Script code is asked first; a frame found there skips the native lookup altogether.
        if (!ResolveScriptFrame(addresses[i], entry) && dwfl)
        {
            // A return address points after its call: look up the call itself.
            const Dwarf_Addr lookup = i == 0 ? addresses[i] : addresses[i] - 1;
            Dwfl_Module* module = dwfl_addrmodule(dwfl, lookup);
            if (!module)
                ReportError("SymGetModuleInfo64", uint32_t(ENOENT), addresses[i]);
            else
            {
                GElf_Off offset = 0;
                GElf_Sym symbol;
                const char* name = dwfl_module_addrinfo(module, lookup, &offset, &symbol, nullptr, nullptr, nullptr);
                if (!name)
                    ReportError("SymGetSymFromAddr64", uint32_t(ENOENT), addresses[i]);
                else
                {
                    CopyText(entry.name, name);
                    // Adds back the byte taken off for the lookup. With a symbol at 0x1000 and a
                    // return address of 0x1010, the lookup at 0x100F gives 0xF, and the stored
                    // offset is 0x10.
                    entry.offsetFromSymbol = uint64_t(offset) + (i == 0 ? 0 : 1);
                    int status = 0;
                    // Fails for plain C names, which are not mangled; both demangled names then
                    // stay empty and name alone is used. The result comes from malloc, so it is
                    // released with free, which accepts null.
                    char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
                    if (status == 0 && demangled)
                    {
                        // Copied before the loop below, which cuts the same buffer.
                        CopyText(entry.undFullName, demangled);
                        // The name alone: cut the parameter list.
                        int depth = 0;
                        // Parentheses inside template arguments do not count: "Foo<void
                        // (int)>::Run(int)" becomes "Foo<void (int)>::Run". One at the very start
                        // is kept too, so "(anonymous namespace)::Walk(int)" becomes "(anonymous
                        // namespace)::Walk".
                        for (char* p = demangled; *p; ++p)
                        {
                            if (*p == '<')
                                ++depth;
                            else if (*p == '>')
                                --depth;
                            else if (*p == '(' && depth == 0 && p != demangled)
                            {
                                *p = 0;
                                break;
                            }
                        }
                        CopyText(entry.undName, demangled);
                    }
                    std::free(demangled);
                }
                // Uses the adjusted address, so the line is that of the call and not of the
                // statement after it. It does not depend on a symbol name having been found.
                if (Dwfl_Line* line = dwfl_module_getsrc(module, lookup))
                {
                    int lineNumber = 0;
                    if (const char* file = dwfl_lineinfo(line, nullptr, &lineNumber, nullptr, nullptr, nullptr))
                    {
                        CopyText(entry.lineFileName, file);
                        entry.lineNumber = uint32_t(lineNumber);
                    }
                }
                Dwarf_Addr start = 0;
                const char* mainFile = nullptr;
                const char* moduleName =
                    dwfl_module_info(module, nullptr, &start, nullptr, nullptr, nullptr, &mainFile, nullptr);
                CopyText(entry.moduleName, moduleName ? BaseName(moduleName) : nullptr);
                CopyText(entry.loadedImageName, mainFile ? mainFile : moduleName);
                entry.baseOfImage = uint64_t(start);
                entry.symType = ModuleSymbolType(module);
                entry.symTypeString = GetSymbolTypeName(entry.symType);
            }
        }
        ReportFrame(reported ? kNextEntry : kFirstEntry, entry);
        reported = true;
    }
    // One extra call closes a walk that reported something. It passes the last frame's entry
    // again, so an override must check the type before using the data.
    if (reported)
        ReportFrame(kLastEntry, entry);
}

void CallstackWalker::ReportSymbolInit(const char* searchPath, uint32_t symOptions, const char* userName)
{
    Output("SymInit: Symbol-SearchPath: '%s', symOptions: %d, UserName: '%s'\n", searchPath, int(symOptions), userName);
    // The kernel release stands in for the Windows version record.
    utsname system;
    if (uname(&system) == 0)
    {
        int major = 0, minor = 0, build = 0;
        // Reads the leading numbers only: "6.8.0-45-generic" gives 6, 8 and 0. Numbers that are
        // not there stay 0.
        std::sscanf(system.release, "%d.%d.%d", &major, &minor, &build);
        Output("OS-Version: %d.%d.%d (%s) 0x%x-0x%x\n", major, minor, build, system.version, 0, 0);
    }
}

void CallstackWalker::ReportModuleLoaded(const char* imagePath, const char* moduleName, uint64_t baseAddress,
                                         uint32_t size, uint32_t result, const char* symType, const char* pdbName,
                                         uint64_t fileVersion)
{
    // The version packs four 16-bit numbers, highest first: 0x0001000200030004 prints as 1.2.3.4.
    // Zero leaves the version out, and that is what LoadModules passes.
    if (fileVersion != 0)
        Output("%s:%s (%016llX), size: %d (result: %d), SymType: '%s', PDB: '%s', fileVersion: %d.%d.%d.%d\n",
               imagePath, moduleName, (unsigned long long)baseAddress, int(size), int(result), symType, pdbName,
               int((fileVersion >> 48) & 0xFFFF), int((fileVersion >> 32) & 0xFFFF), int((fileVersion >> 16) & 0xFFFF),
               int(fileVersion & 0xFFFF));
    else
        Output("%s:%s (%016llX), size: %d (result: %d), SymType: '%s', PDB: '%s'\n", imagePath, moduleName,
               (unsigned long long)baseAddress, int(size), int(result), symType, pdbName);
}

// Prints one line for a frame; subclasses override it to collect frames in another form.
void CallstackWalker::ReportFrame(CallstackEntryType type, CallstackEntry& entry)
{
    if (type == kLastEntry || entry.offset == 0)
        return;
    const char* function = "(function-name not available)";
    // Each later test replaces the earlier choice, so the demangled name with its parameters wins
    // over the shorter one, and that over the raw symbol.
    if (entry.name[0])
        function = entry.name;
    if (entry.undName[0])
        function = entry.undName;
    if (entry.undFullName[0])
        function = entry.undFullName;
    const char* module = entry.moduleName[0] ? entry.moduleName : "(<unknown>)";
    if (entry.lineFileName[0])
        Output("0x%016llX (%s) [%s:%d] %s \n", (unsigned long long)entry.offset, module, entry.lineFileName,
               int(entry.lineNumber), function);
    else
        Output("0x%016llX (%s) %s\n", (unsigned long long)entry.offset, module, function);
}

void CallstackWalker::ReportError(const char* text, uint32_t lastError, uint64_t address)
{
    // The number is an errno value here, such as ESRCH or ETIMEDOUT from Capture.
    Output("ERROR: %s, GetLastError: %d (Address: %016llX)\n", text, int(lastError), (unsigned long long)address);
}

void CallstackWalker::WriteOutput(const char* text)
{
    // The debugger output of the Windows walker: here the standard error.
    std::fputs(text, stderr);
}

// Fills the entry from the managed method at this address. A false result leaves the entry
// untouched, and Resolve goes on with the native lookup. undName stays empty, which does no harm
// because undFullName is preferred when it is filled.
bool CallstackWalker::ResolveScriptFrame(uint64_t address, CallstackEntry& entry)
{
    ManagedFrameInfo info;
    if (!LookupManagedFrame(address, info))
        return false;
    CopyText(entry.name, info.methodName.c_str());
    CopyText(entry.undFullName, info.fullMethodName.c_str());
    CopyText(entry.moduleName, "Mono JIT Code");
    CopyText(entry.lineFileName, info.sourceFile.c_str());
    entry.lineNumber = uint32_t(info.lineNumber);
    return true;
}
