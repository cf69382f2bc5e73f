// The executable's entry point: what the runtime's start routine does on
// Windows, with the process's arguments kept as its argument count and
// strings, and its command line.
#include "Compat/Win32/Win32Module.h"
#include "Compat/Win32/Win32Text.h"
#include "Compat/Win32/Win32Window.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11DeviceFactory.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9.h"
#include "Runtime/GfxDevice/D3D12/GfxDeviceD3D12.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/GfxDeviceGL.h"
#include "Runtime/Platform/Windows/D3DSecondaryDisplays.h"
#include "Runtime/Platform/Windows/PlayerCommandLine.h"
#include "Runtime/Platform/Windows/PlayerWinMain.h"
#include "Runtime/Platform/Windows/ScreenManagerWin.h"
#include "Runtime/Platform/Windows/VideoMemory.h"

#include <cstdlib>
#include <string>

#include <malloc.h>
#include <sys/resource.h>

namespace
{
// The Direct3D 11 capabilities count Windows versions as major x 100 +
// minor x 10; the shell's number is major x 10 + minor.
int WindowsVersionInHundreds()
{
    return GetWindowsVersionNumber() * 10;
}

bool IsScreenFullscreen()
{
    const ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr && screen->IsFullscreen();
}

// A thread's first allocation reserves an allocator arena of 64 MB of its
// own (the windowed player's seventy threads reserve 4.4 GB so). Under an
// address-space limit (ulimit -v) that leaves no room for thread stacks or
// the managed runtime's heap, so there the threads share two arenas, unless
// MALLOC_ARENA_MAX says otherwise. Before any thread starts.
void ShareAllocatorArenasUnderAnAddressLimit()
{
    rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        std::getenv("MALLOC_ARENA_MAX") == nullptr)
        mallopt(M_ARENA_MAX, 2);
}
} // namespace

int main(int argc, char** argv)
{
    ShareAllocatorArenasUnderAnAddressLimit();
    SetCommandLineFromArguments(argc, argv);
    // The back-ends this executable links put their factories in the table.
    RegisterGfxDeviceFactoriesGLES();
    // Renderer 0: "-force-opengl" and graphics-API lists that name it.
    RegisterGfxDeviceFactoryGL();
    // Renderer 2: "gpu" is the Direct3D 11 adapter and "adapter" its
    // full-screen output.
    RegisterGfxDeviceFactoryD3D11(&gD3D11GpuIndex, &gD3D11AdapterIndex, &WindowsVersionInHundreds);
    // Renderer 1: "adapter" is the Direct3D 9 adapter; the shell answers its
    // video memory, anti-aliasing fit and full-screen state.
    RegisterGfxDeviceFactoryD3D9(&gD3D9AdapterIndex, &GetVideoMemoryMB, &FitAntiAliasingToVideoMemory,
                                 &IsScreenFullscreen);
    // "gpu" is the Direct3D 12 adapter and "adapter" its output.
    RegisterGfxDeviceFactoryD3D12(&gD3D12GpuIndex, &gD3D12AdapterIndex);
    // The screen's mode switch and resize reach the Direct3D 12 swap chain.
    InstallD3D12ScreenSwitch();
    InstallD3D11ScreenSwitch();
    InstallD3D9ScreenSwitch();
    // Displays beyond the first get their windows and swap chains from the
    // Direct3D 11 and 9 devices over the display table.
    InstallD3DSecondaryDisplays();
    // The command line handed to WinMain leaves out the program.
    std::string arguments;
    for (int i = 1; i < argc; ++i)
    {
        if (i > 1)
            arguments += ' ';
        arguments += argv[i];
    }
    return WinMain(GetModuleHandleA(nullptr), nullptr, arguments.data(), SW_SHOWNORMAL);
}
