// "d3d9.dll" through the module stand-in.
#include "Compat/D3D9/D3D9Caps.h"
#include "Compat/DXGI/VulkanLibraries.h"
#include "Compat/Win32/Win32Module.h"

#include <cstring>

void* GetD3D9Export(const char* name)
{
    if (name != nullptr && std::strcmp(name, "Direct3DCreate9") == 0)
        return reinterpret_cast<void*>(&Direct3DCreate9);
    return nullptr;
}

void RegisterD3D9SystemModule()
{
    // The device draws through the Direct3D 11 layer over vkd3d.
    RegisterSystemModule("d3d9.dll", &GetD3D9Export, &LoadVulkanLibraries);
}

void UnregisterD3D9SystemModuleForTests()
{
    RegisterSystemModule("d3d9.dll", nullptr);
}
