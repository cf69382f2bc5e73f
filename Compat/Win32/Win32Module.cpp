/*
 * Sorts a library name into one of three kinds of handle: the address of a static char for
 * built-in names, the address of a table entry for registered libraries, or what dlopen returned
 * for real files. FreeLibrary and GetProcAddress tell the kinds apart by comparing addresses in
 * that same way. Handles from dlopen are counted in gLoaded under gLoadedMutex, and a handle
 * missing from that map is refused. Registrations have a mutex of their own, while their callbacks
 * are atomics so that a lookup by handle needs no lock.
 */
#include "Compat/Win32/Win32Module.h"

#include "Compat/Win32/Win32Error.h"
#include "Compat/Win32/Win32Icmp.h"
#include "Runtime/Core/Utilities/TextEncoding.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>

namespace
{
// Only the addresses of these chars matter: each is a unique non-null handle that dlopen cannot
// return. The executable's handle is not in gLoaded, so FreeLibrary and GetProcAddress refuse it
// with ERROR_INVALID_HANDLE.
char gExecutable;
char gShell32;
char gUser32;
std::atomic<DWORD> gShellMajor{6};
std::atomic<DWORD> gShellMinor{1};
std::atomic<bool> gShellVersionSet{false};

// The handles the system loader gave out, with the references LoadLibraryW
// counted, so that a stray handle is refused rather than handed to dlsym.
std::mutex gLoadedMutex;
// dlopen gives the same handle for a library that is already open, so two loads make one entry
// with count 2. The count equals the dlopen references that FreeLibrary still has to close.
std::map<void*, unsigned> gLoaded;

bool IsLoadedLibrary(void* handle)
{
    std::lock_guard<std::mutex> lock(gLoadedMutex);
    return gLoaded.count(handle) != 0;
}

// Windows paths use "\\"; this loader wants "/". Both separators are taken,
// and only an absolute path: LoadLibraryW's search of the application folder,
// the current folder and PATH is not offered.
bool ToLoaderPath(LPCWSTR name, std::string& path)
{
    size_t units = 0;
    while (name[units])
        ++units;
    QueltStr utf8;
    ConvertUTF16StringToUTF8(name, units, utf8);
    path.assign(utf8.data(), utf8.size());
    for (char& c : path)
        if (c == '\\')
            c = '/';
    // The test runs after the separators are changed: "\\opt\\a.so" becomes "/opt/a.so" and
    // passes, while "C:\\a.dll" becomes "C:/a.dll" and is refused for its first character.
    return !path.empty() && path[0] == '/';
}

HMODULE LoadLibraryFromPath(LPCWSTR name)
{
    std::string path;
    if (!ToLoaderPath(name, path))
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // A folder or a device (a FIFO would block the loader's read) is no
    // module file.
    if (!S_ISREG(info.st_mode))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // Windows binds a module's imports when it loads, and keeps its names
    // to itself.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // An import that cannot be resolved also ends here, because RTLD_NOW binds everything during
    // dlopen.
    if (handle == nullptr)
    {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    // The lock is taken only after dlopen has returned. The library's constructors run inside
    // dlopen, and one that called LoadLibraryW would deadlock on this non-recursive mutex.
    std::lock_guard<std::mutex> lock(gLoadedMutex);
    ++gLoaded[handle];
    return handle;
}

// dlsym also finds what the library's dependencies define; GetProcAddress
// finds only the module's own exports.
FARPROC LookUpOwnExport(void* handle, LPCSTR name)
{
    dlerror();
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr)
        return nullptr;
    // Compares the link map of the handle with that of the object holding the symbol's address.
    // For "malloc" found through a plug-in's dependency the two differ, so the answer is null.
    link_map* own = nullptr;
    link_map* found = nullptr;
    Dl_info info;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &own) != 0 ||
        dladdr1(symbol, &info, reinterpret_cast<void**>(&found), RTLD_DL_LINKMAP) == 0 || own != found)
        return nullptr;
    return symbol;
}

// Folds only `name` to lower case, so `ascii` must already be lower case: "USER32.DLL" matches
// "user32.dll", but a capital in `ascii` could never match. Both strings must end together, so a
// mere prefix does not match.
bool NameIs(LPCWSTR name, const char* ascii)
{
    size_t i = 0;
    for (; name[i] && ascii[i]; ++i)
    {
        char16_t c = name[i];
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
        if (c != char16_t(ascii[i]))
            return false;
    }
    return name[i] == 0 && ascii[i] == 0;
}

HRESULT ShellDllGetVersion(DLLVERSIONINFO* info)
{
    if (info == nullptr || info->cbSize != sizeof(DLLVERSIONINFO))
        return E_INVALIDARG;
    info->dwMajorVersion = gShellMajor.load();
    info->dwMinorVersion = gShellMinor.load();
    info->dwBuildNumber = 0;
    info->dwPlatformID = 2; // DLLVER_PLATFORM_NT
    return 0;
}
} // namespace

namespace
{
const char kOpenGLLibrary[] = "libOpenGL.so.0";
std::atomic<OpenGLExportFilter> gOpenGLExportFilter{nullptr};

// RTLD_NOLOAD yields a handle only when the library is already in the process, but still adds a
// reference, which the dlclose gives back. After that the handle is used only as an address to
// compare.
bool IsOpenGLLibrary(HMODULE module)
{
    void* handle = dlopen(kOpenGLLibrary, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    dlclose(handle);
    return handle == module;
}

HMODULE CountLoaded(void* handle)
{
    if (handle == nullptr)
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(gLoadedMutex);
    ++gLoaded[handle];
    return handle;
}
} // namespace

namespace
{
// "icmp.dll" is ours (Win32Icmp.h): its three calls by name.
char gIcmp;

// Libraries of other stand-ins; an entry's address is its handle, so a
// fixed table keeps handles valid for the process.
struct SystemModule
{
    // Holds at most 31 characters and the terminator, in lower case for NameIs. An empty name
    // marks a free slot.
    char name[32];
    std::atomic<SystemModuleExports> exports{nullptr};
    std::atomic<SystemModuleLoad> load{nullptr};
};
// A slot is never given back: removing a library clears its callbacks but keeps its name, so
// registering it again revives the same handle.
SystemModule gSystemModules[8];
std::mutex gSystemModulesMutex;

SystemModule* FindSystemModule(LPCWSTR name)
{
    std::lock_guard<std::mutex> lock(gSystemModulesMutex);
    for (SystemModule& module : gSystemModules)
        if (module.name[0] != 0 && module.exports.load() != nullptr && NameIs(name, module.name))
            return &module;
    return nullptr;
}

// Takes no lock because it looks only at entry addresses, which never change. An entry whose
// library was removed is still recognised.
SystemModule* SystemModuleOf(HMODULE handle)
{
    for (SystemModule& module : gSystemModules)
        if (handle == &module)
            return &module;
    return nullptr;
}
} // namespace

void RegisterSystemModule(const char* name, SystemModuleExports exports, SystemModuleLoad load)
{
    std::lock_guard<std::mutex> lock(gSystemModulesMutex);
    SystemModule* free = nullptr;
    for (SystemModule& module : gSystemModules)
    {
        if (strcasecmp(module.name, name) == 0)
        {
            module.load.store(load);
            module.exports.store(exports);
            return;
        }
        if (free == nullptr && module.name[0] == 0)
            free = &module;
    }
    // Refuses without a report when the table is full, when a name that was never registered is
    // being removed, or when the name has 32 characters or more.
    if (free == nullptr || exports == nullptr || std::strlen(name) >= sizeof(free->name))
        return;
    // Stores "QueltTest.dll" as "quelttest.dll". The terminator is already there, since the static
    // table starts zeroed and a free slot has never been written.
    for (size_t i = 0; name[i]; ++i)
        free->name[i] = char(name[i] >= 'A' && name[i] <= 'Z' ? name[i] - 'A' + 'a' : name[i]);
    free->load.store(load);
    free->exports.store(exports);
}

// Built-in names are compared before the table, so registering one of them does not change what is
// loaded. A name that matches nothing is taken as a path.
HMODULE LoadLibraryW(LPCWSTR name)
{
    if (name != nullptr && NameIs(name, "opengl32.dll"))
        return CountLoaded(dlopen(kOpenGLLibrary, RTLD_NOW | RTLD_LOCAL));
    if (name != nullptr && NameIs(name, "shell32.dll"))
    {
        const char* version = getenv("QUELT_COMPAT_SHELL32_VERSION");
        unsigned major = 0, minor = 0;
        // Both numbers are required: "5.82" gives 5 and 82, while "6" alone is ignored. A version
        // given to SetShellVersion wins over the environment.
        if (!gShellVersionSet.load() && version && std::sscanf(version, "%u.%u", &major, &minor) == 2)
        {
            gShellMajor = major;
            gShellMinor = minor;
        }
        return &gShell32;
    }
    if (name != nullptr && NameIs(name, "user32.dll"))
        return &gUser32;
    if (name != nullptr && NameIs(name, "icmp.dll"))
        return &gIcmp;
    if (name == nullptr)
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (SystemModule* module = FindSystemModule(name))
    {
        // The callback runs after FindSystemModule has released its mutex, so it may itself load
        // or register libraries.
        const SystemModuleLoad load = module->load.load();
        if (load != nullptr && !load())
        {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        return module;
    }
    return LoadLibraryFromPath(name);
}

BOOL FreeLibrary(HMODULE module)
{
    // These handles are not counted, so freeing them succeeds however often it is done and changes
    // nothing.
    if (module == &gShell32 || module == &gUser32 || module == &gIcmp || SystemModuleOf(module) != nullptr)
        return TRUE;
    {
        std::lock_guard<std::mutex> lock(gLoadedMutex);
        auto it = gLoaded.find(module);
        if (it == gLoaded.end())
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // With count 2, the first call leaves 1, the second erases the entry and a third fails.
        // dlclose follows outside the lock because it may run the library's destructors, which
        // could call back in here.
        if (--it->second == 0)
            gLoaded.erase(it);
    }
    dlclose(module);
    return TRUE;
}

// Adds no reference, so the result is not to be passed to FreeLibrary. By name it knows just two
// libraries; the path of a loaded plug-in ends in ERROR_MOD_NOT_FOUND too.
HMODULE GetModuleHandleA(LPCSTR name)
{
    if (name == nullptr)
        return &gExecutable;
    if (name != nullptr && strcasecmp(name, "user32.dll") == 0)
        return &gUser32;
    if (name != nullptr && strcasecmp(name, "opengl32.dll") == 0)
    {
        // Only while something has it loaded; the handle is the one that
        // LoadLibraryW counted.
        void* handle = dlopen(kOpenGLLibrary, RTLD_NOW | RTLD_NOLOAD);
        if (handle != nullptr)
        {
            dlclose(handle);
            // The library may be in the process without LoadLibraryW having loaded it; such a
            // handle would be refused by GetProcAddress, so it is not returned.
            if (IsLoadedLibrary(handle))
                return handle;
        }
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name)
{
    if (module == &gShell32 && name != nullptr && std::strcmp(name, "DllGetVersion") == 0)
        return reinterpret_cast<FARPROC>(&ShellDllGetVersion);
    if (SystemModule* system = SystemModuleOf(module))
    {
        const SystemModuleExports exports = system->exports.load();
        // A value up to 0xFFFF, null included, is an ordinal and not a readable string, so the
        // callback never sees one. The callback is read afresh for each lookup, which is how a
        // removed library stops answering.
        void* symbol = exports != nullptr && reinterpret_cast<uintptr_t>(name) > 0xFFFF ? exports(name) : nullptr;
        if (symbol == nullptr)
            SetLastError(ERROR_PROC_NOT_FOUND);
        return symbol;
    }
    if (module == &gIcmp)
    {
        // The range check must come before strcmp, which would otherwise read from an ordinal as
        // if it were an address.
        if (reinterpret_cast<uintptr_t>(name) > 0xFFFF && std::strcmp(name, "IcmpCreateFile") == 0)
            return reinterpret_cast<FARPROC>(&IcmpCreateFile);
        if (reinterpret_cast<uintptr_t>(name) > 0xFFFF && std::strcmp(name, "IcmpCloseHandle") == 0)
            return reinterpret_cast<FARPROC>(&IcmpCloseHandle);
        if (reinterpret_cast<uintptr_t>(name) > 0xFFFF && std::strcmp(name, "IcmpSendEcho") == 0)
            return reinterpret_cast<FARPROC>(&IcmpSendEcho);
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    if (module != nullptr && module != &gShell32 && module != &gUser32 && IsLoadedLibrary(module))
    {
        // Ordinals (names below 0x10000) are not offered.
        FARPROC symbol = reinterpret_cast<uintptr_t>(name) > 0xFFFF ? LookUpOwnExport(module, name) : nullptr;
        // The filter can only hide names the library has, never add one. It is asked last, so the
        // check for the OpenGL library runs only for a symbol that was found while a filter is
        // set.
        const OpenGLExportFilter filter = gOpenGLExportFilter.load();
        if (symbol != nullptr && filter != nullptr && IsOpenGLLibrary(module) && !filter(name))
            symbol = nullptr;
        if (symbol == nullptr)
            SetLastError(ERROR_PROC_NOT_FOUND);
        return symbol;
    }
    // shell32 and user32 are valid handles that lack the name; anything else arriving here, null
    // included, is no handle at all.
    SetLastError(module == &gShell32 || module == &gUser32 ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
    return nullptr;
}

void SetOpenGLExportFilter(OpenGLExportFilter filter)
{
    gOpenGLExportFilter.store(filter);
}

// ShellDllGetVersion reads the numbers when it is called, so a change also reaches callers that
// already hold its address.
void SetShellVersion(DWORD major, DWORD minor)
{
    gShellMajor = major;
    gShellMinor = minor;
    gShellVersionSet = true;
}
