// Feeds arbitrary bytes to the registry as the file of one value, then reads
// that value through both name forms, with and without a buffer. A file that
// is not a whole value must read as missing; none may crash the reader or
// make it allocate more than the file holds.
#include "Compat/Win32/Registry.h"
#include "Runtime/Core/Allocator/MemoryManager.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Plain buffers, since the folder is removed after the static strings are gone.
char gFolder[4096];
char gRegistry[4096 + 16];
char gRoot[4096 + 48];
char gKey[4096 + 64];
char gValuePath[4096 + 80];
bool gLastInputOpened = false;

void RemoveFolder()
{
    unlink(gValuePath);
    rmdir(gKey);
    rmdir(gRoot);
    rmdir(gRegistry);
    rmdir(gFolder);
}

void SetUpProcess()
{
    static const bool done = []
    {
        InitializeMainThreadMemory();
        const char* temporary = getenv("TMPDIR");
        snprintf(gFolder, sizeof(gFolder), "%s/quelt-regfuzz-XXXXXX", temporary && *temporary ? temporary : "/tmp");
        if (mkdtemp(gFolder) == nullptr)
            abort();
        snprintf(gRegistry, sizeof(gRegistry), "%s/registry", gFolder);
        SetRegistryFolder(gRegistry);
        HKEY key = nullptr;
        if (RegCreateKeyW(HKEY_CURRENT_USER, u"fuzz", &key) != ERROR_SUCCESS)
            abort();
        RegCloseKey(key);
        // The folders of the root and the key, and the file of the value "v".
        snprintf(gRoot, sizeof(gRoot), "%s/HKEY_CURRENT_USER", gRegistry);
        snprintf(gKey, sizeof(gKey), "%s/fuzz", gRoot);
        snprintf(gValuePath, sizeof(gValuePath), "%s/v.value", gKey);
        atexit(RemoveFolder);
        return true;
    }();
    (void)done;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetUpProcess();
    return 0;
}

// For the regression runner: whether the last input read as a value.
extern "C" int QueltFuzzLastInputOpened()
{
    return gLastInputOpened ? 1 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetUpProcess();
    FILE* f = fopen(gValuePath, "wb");
    if (f == nullptr)
        abort();
    if (size > 0 && fwrite(data, 1, size, f) != size)
        abort();
    fclose(f);

    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"fuzz", 0, KEY_READ, &key) != ERROR_SUCCESS)
        abort();
    DWORD type = 0;
    DWORD needed = 0;
    gLastInputOpened = RegQueryValueExA(key, "v", nullptr, &type, nullptr, &needed) == ERROR_SUCCESS;
    if (gLastInputOpened)
    {
        // A value is never larger than the file that holds it (string types
        // through the ANSI call are half their UTF-16 size).
        if (needed > size)
            abort();
        static BYTE buffer[1 << 16];
        DWORD got = sizeof(buffer);
        const LONG a = RegQueryValueExA(key, "v", nullptr, &type, buffer, &got);
        if (a != (needed <= sizeof(buffer) ? ERROR_SUCCESS : ERROR_MORE_DATA) || got != needed)
            abort();
        got = sizeof(buffer);
        RegQueryValueExW(key, u"V", nullptr, &type, buffer, &got);
    }
    else if (RegQueryValueExW(key, u"v", nullptr, &type, nullptr, &needed) != ERROR_FILE_NOT_FOUND)
        abort();
    RegCloseKey(key);
    return 0;
}
