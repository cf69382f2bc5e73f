/*
 * Passes module loading, export lookup and freeing on to the Win32 calls, widening the library
 * name first.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Modules.h"

#include "Compat/Win32/Win32Module.h"

#include <cstddef>

void* LoadD3D11Module(const char* name)
{
    char16_t wide[64] = {};
    // Stops at 63 characters, leaving the zeroed last element as terminator.
    for (size_t i = 0; name[i] != 0 && i + 1 < sizeof(wide) / sizeof(wide[0]); ++i)
        wide[i] = char16_t(name[i]);
    return LoadLibraryW(wide);
}

void* FindD3D11ModuleExport(void* module, const char* name)
{
    return GetProcAddress(module, name);
}

void FreeD3D11Module(void* module)
{
    FreeLibrary(module);
}
