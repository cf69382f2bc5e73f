#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"

#include "Runtime/Core/Logging/FatalErrorDetails.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingRuntimeHooks.h"
#include "Runtime/Objects/DebuggerPrompt.h"
#include "Runtime/Objects/InternalCallRegistration.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/Services/INativePluginLoader.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

MonoEntryPoints gMono;

namespace
{
const char* const kEntryPointNames[] = {
#define DO_API(name) #name,
#include "Runtime/Mono/MonoFunctionList.h"
#undef DO_API
};
static_assert(sizeof(kEntryPointNames) / sizeof(kEntryPointNames[0]) == kMonoEntryPointCount, "one name per slot");

void* gLibrary = nullptr;
// Not in the entry-point table: a runtime without it still loads, and calls
// then go through mono_runtime_invoke.
MethodThunkGetter gMethodThunkGetter = nullptr;
std::atomic<EnvironmentExitHandler> gEnvironmentExitHandler{nullptr};
QueltStrArray* gPlatformAssemblyFolders = nullptr;
std::string gRuntimeFolder;

void** Slots()
{
    return reinterpret_cast<void**>(&gMono);
}

void ClearSlots()
{
    std::memset(static_cast<void*>(&gMono), 0, sizeof(gMono));
}

void ReleaseLibrary()
{
    ClearSlots();
    gMethodThunkGetter = nullptr;
    if (gLibrary)
        dlclose(gLibrary);
    gLibrary = nullptr;
}

// The process's arguments, whole. POSIX has no command-line string to split:
// the kernel keeps the argument vector, zero-separated.
std::vector<std::string> ReadCommandLineArguments()
{
    std::vector<std::string> arguments;
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    size_t start = 0;
    while (start < bytes.size())
    {
        const size_t end = bytes.find('\0', start);
        const size_t stop = end == std::string::npos ? bytes.size() : end;
        arguments.emplace_back(bytes, start, stop - start);
        start = stop + 1;
    }
    return arguments;
}

// An exception that ended a thread the runtime runs itself (a script's own
// thread, the finalizer): logged as any other, and the player goes on.
void LogUnhandledException(MonoObject* exception)
{
    Scripting::LogException(reinterpret_cast<ScriptingExceptionPtr>(exception), 0);
}

void Environment_Exit(int exitCode)
{
    if (EnvironmentExitHandler handler = gEnvironmentExitHandler.load())
        handler(exitCode);
    else if (Thread::CurrentThreadIsMainThread())
        SetQuitRequested(true);
    // Exit does not come back to the script that called it; the main thread
    // has a frame to finish and the quit to run.
    if (!Thread::CurrentThreadIsMainThread())
        gMono.mono_thread_exit();
}

bool SetUpRuntime(const QueltStrArray& searchPaths, const char* configFolder, const std::vector<std::string>& arguments)
{
    gPlatformAssemblyFolders = new QueltStrArray();
    ShowAttachDebuggerPrompt();

    for (size_t i = 0; i < searchPaths.size(); ++i)
        printf_console("Mono path[%d] = '%s'\n", int(i), searchPaths[i].c_str());
    printf_console("Mono config path = '%s'\n", configFolder);

    // POSIX paths keep their "/" separators, and search paths are joined by
    // the platform's list separator ":".
    gMono.mono_set_dirs(searchPaths.empty() ? "" : searchPaths[0].c_str(), configFolder);
    QueltStr joined;
    for (size_t i = 0; i < searchPaths.size(); ++i)
    {
        if (i)
            joined += ':';
        joined += searchPaths[i];
    }
    gMono.mono_set_assemblies_path(joined.c_str());

    for (const QueltStr& path : searchPaths)
    {
        // Made absolute without touching the disk, at full length.
        std::error_code error;
        std::filesystem::path absolute = std::filesystem::absolute(path.c_str(), error).lexically_normal();
        gPlatformAssemblyFolders->push_back(QueltStr(absolute.generic_string().c_str()));
    }

    gMono.mono_config_parse(nullptr);
    // The C library writes no abort message to suppress here.
    std::signal(SIGABRT, OnAbortSignal);
    gMono.mono_set_signal_chaining(1);
    gMono.mono_set_defaults(0, gMono.mono_parse_default_optimizations(nullptr));

    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    if (argv.empty())
        argv.push_back("");
    gMono.mono_set_commandline_arguments(int(argv.size()), argv.data(), nullptr);

    // Engine threads attached to the runtime (the loading thread) block in
    // native waits without telling it, so only signal-based suspension can
    // stop them for a collection: cooperative or hybrid suspension would
    // wait for them for ever. The runtime reads this when it starts, so the
    // environment's own value is replaced rather than kept.
    setenv("MONO_THREADS_SUSPEND", "preemptive", 1);
    // Mono 6 has no 2.0 profile: the runtime layer runs this request on 4.x.
    MonoDomain* domain = gMono.mono_jit_init_version("Quelt Root Domain", "v2.0.50727");
    if (!domain)
        return false;
    gMono.mono_thread_set_main(gMono.mono_thread_current());
    gMono.mono_quelt_set_embeddinghostname("Quelt");
    gMono.mono_runtime_unhandled_exception_policy_set(0);
    gMono.mono_quelt_set_unhandled_exception_handler(&LogUnhandledException);
    // Registered calls come before the runtime's own.
    gMono.mono_add_internal_call("System.Environment::Exit", reinterpret_cast<const void*>(&Environment_Exit));
    RegisterAllInternalCalls();
    return true;
}
} // namespace

void SetEnvironmentExitHandler(EnvironmentExitHandler handler)
{
    gEnvironmentExitHandler = handler;
}

const char* GetMonoEntryPointName(int slot)
{
    return slot >= 0 && slot < kMonoEntryPointCount ? kEntryPointNames[slot] : nullptr;
}

MethodThunkGetter GetMethodThunkGetter()
{
    return gMethodThunkGetter;
}

void* GetMonoEntryPointSlot(int slot)
{
    return slot >= 0 && slot < kMonoEntryPointCount ? Slots()[slot] : nullptr;
}

bool LoadScriptingRuntime(const QueltStrArray& searchPaths, const char* configFolder, const char* libraryPath)
{
    if (gLibrary)
        return false;
    // A library path keeps its "/" separators on POSIX. Global: the runtime's
    // own native helpers ("System.Native") bind to its symbols.
    gLibrary = libraryPath ? dlopen(libraryPath, RTLD_NOW | RTLD_GLOBAL) : nullptr;
    if (!gLibrary)
    {
        // dlopen has no error number: the file's own (ENOENT, EACCES, ...), or
        // ENOEXEC for a file that is there but no loadable library.
        const char* reason = dlerror();
        struct stat status;
        const int error = !libraryPath ? EINVAL : stat(libraryPath, &status) != 0 ? errno : ENOEXEC;
        if (!libraryPath)
            libraryPath = "";
        AddFatalErrorDetails("Unable to load mono library from \"%s\" (error = %d).", libraryPath, error);
        if (reason)
            AddFatalErrorDetails("%s", reason);
        return false;
    }

    bool missing = false;
    for (int slot = 0; slot < kMonoEntryPointCount; ++slot)
    {
        Slots()[slot] = dlsym(gLibrary, kEntryPointNames[slot]);
        if (!Slots()[slot])
        {
            AddFatalErrorDetails("mono: function %s not found", kEntryPointNames[slot]);
            missing = true;
        }
    }
    if (missing)
    {
        ReleaseLibrary();
        return false;
    }
    gMethodThunkGetter = reinterpret_cast<MethodThunkGetter>(dlsym(gLibrary, "mono_method_get_unmanaged_thunk"));

    // Mono leaves signal handlers and threads behind that outlive its
    // clean-up: once it is set up, releasing the library never unmaps it.
    if (void* pinned = dlopen(libraryPath, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE | RTLD_GLOBAL))
        dlclose(pinned);

    const std::vector<std::string> arguments = ReadCommandLineArguments();
    if (!SetUpRuntime(searchPaths, configFolder ? configFolder : "", arguments))
    {
        AddFatalErrorDetails("mono: initialization failed");
        delete gPlatformAssemblyFolders;
        gPlatformAssemblyFolders = nullptr;
        ReleaseLibrary();
        return false;
    }
    InstallScriptingRuntimeHooks();
    InstallObjectScriptingBridge();
    return true;
}

void ShutdownScriptingRuntime()
{
    if (!gLibrary || !gMono.mono_jit_cleanup)
        return;
    SetLogPreprocessCallback(nullptr);
    gMono.mono_threads_set_shutting_down();
    gMono.mono_runtime_set_shutting_down();
    gMono.mono_thread_pool_cleanup();
    gMono.mono_thread_suspend_all_other_threads();
    gMono.mono_jit_cleanup(gMono.mono_get_root_domain());
    delete gPlatformAssemblyFolders;
    gPlatformAssemblyFolders = nullptr;
}

void UnloadScriptingRuntime()
{
    RemoveObjectScriptingBridge();
    RemoveScriptingRuntimeHooks();
    ReleaseLibrary();
}

bool IsScriptingRuntimeLoaded()
{
    return gLibrary != nullptr;
}

const QueltStrArray* GetPlatformAssemblyFolders()
{
    return gPlatformAssemblyFolders;
}

void SetScriptingRuntimeFolder(const char* folder)
{
    gRuntimeFolder = folder ? folder : "";
}

const char* FindPluginCallback(const char* name)
{
    return GetNativePluginLoader().FindAndLoadNativePlugin(name);
}

void* FallbackLoadLibrary(const char* name, int flags, char** errorOut, void*)
{
    FileSystem* fileSystem = GetFileSystem();
    const bool absolute = fileSystem ? fileSystem->IsAbsolutePath(name) : (name && name[0] == '/');
    if (!name || absolute)
        return nullptr;
    std::string path = gRuntimeFolder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += name;
    // Mono's lazy and local flags have the meanings of dlopen's.
    void* handle = dlopen(path.c_str(), ((flags & MONO_DL_LAZY) ? RTLD_LAZY : RTLD_NOW) |
                                            ((flags & MONO_DL_LOCAL) ? RTLD_LOCAL : RTLD_GLOBAL));
    if (!handle && errorOut)
        printf_console("Fallback handler could not load library %s\n", path.c_str());
    return handle;
}

void* FallbackGetSymbol(void* handle, const char* name, char** errorOut, void*)
{
    void* address = dlsym(handle, name);
    if (!address && errorOut)
        printf_console("Fallback handler could not load symbol %s\n", name);
    return address;
}

void* FallbackCloseLibrary(void* handle, void*)
{
    dlclose(handle);
    return nullptr;
}

void OnAbortSignal(int)
{
    printf_console("Received abort signal from the operating system\n");
}
