// Feeds arbitrary bytes to the version reader as a whole file: a PE file's
// headers, resource directories and version resource. Whatever the bytes,
// the reader either finds no resource or fills a block of the size it asked
// for, and every value it hands out lies inside that block.
#include "Compat/Win32/Win32VersionInfo.h"
#include "Runtime/Core/Allocator/MemoryManager.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
char gFolder[4096];
char gFile[4096 + 16];
char16_t gWideFile[4096 + 16];
bool gLastInputOpened = false;

void RemoveFolder()
{
    unlink(gFile);
    rmdir(gFolder);
}

void SetUpProcess()
{
    static const bool done = []
    {
        InitializeMainThreadMemory();
        const char* temporary = getenv("TMPDIR");
        snprintf(gFolder, sizeof(gFolder), "%s/quelt-verfuzz-XXXXXX", temporary && *temporary ? temporary : "/tmp");
        if (mkdtemp(gFolder) == nullptr)
            abort();
        snprintf(gFile, sizeof(gFile), "%s/module.dll", gFolder);
        for (size_t i = 0; gFile[i] != '\0'; ++i)
            gWideFile[i] = char16_t(uint8_t(gFile[i]));
        atexit(RemoveFolder);
        return true;
    }();
    (void)done;
}

void Within(const std::vector<uint8_t>& block, const void* value, UINT length, bool text)
{
    const uint8_t* p = static_cast<const uint8_t*>(value);
    const size_t bytes = text ? std::strlen(static_cast<const char*>(value)) + 1 : length;
    if (p < block.data() || p + bytes > block.data() + block.size())
        abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetUpProcess();
    return 0;
}

extern "C" int QueltFuzzLastInputOpened()
{
    return gLastInputOpened ? 1 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetUpProcess();
    FILE* f = fopen(gFile, "wb");
    if (f == nullptr)
        abort();
    if (size > 0 && fwrite(data, 1, size, f) != size)
        abort();
    fclose(f);

    DWORD handle = 0;
    const DWORD needed = GetFileVersionInfoSizeW(gWideFile, &handle);
    gLastInputOpened = needed != 0;
    if (needed == 0)
        return 0;
    // No more than the file could hold, with the room for ANSI copies.
    if (needed > 3 * size + 16)
        abort();
    std::vector<uint8_t> block(needed);
    if (!GetFileVersionInfoW(gWideFile, handle, needed, block.data()))
        abort();
    void* value = nullptr;
    UINT length = 0;
    if (VerQueryValueA(block.data(), "\\", &value, &length))
        Within(block, value, length, false);
    if (VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length))
    {
        Within(block, value, length, false);
        if (length >= 4)
        {
            uint16_t language = 0, codePage = 0;
            std::memcpy(&language, value, 2);
            std::memcpy(&codePage, static_cast<uint8_t*>(value) + 2, 2);
            char path[96];
            for (const char* name : {"CompanyName", "FileDescription", "ProductName"})
            {
                snprintf(path, sizeof(path), "\\StringFileInfo\\%04x%04x\\%s", language, codePage, name);
                if (VerQueryValueA(block.data(), path, &value, &length))
                    Within(block, value, length, true);
            }
        }
    }
    return 0;
}
