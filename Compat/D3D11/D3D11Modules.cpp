// The module registration sits apart from the layer: it needs the Win32
// stand-in's types, which vkd3d's cannot meet.
#include "Compat/DXGI/VulkanLibraries.h"
#include "Compat/Win32/Win32Module.h"

void* GetD3D11VulkanExport(const char* name);
void RegisterD3D12SystemModules();

void RegisterD3D11SystemModule()
{
    // The layer stands on "dxgi.dll" and "d3d12.dll".
    RegisterD3D12SystemModules();
    RegisterSystemModule("d3d11.dll", &GetD3D11VulkanExport, &LoadVulkanLibraries);
}

void UnregisterD3D11SystemModuleForTests()
{
    RegisterSystemModule("d3d11.dll", nullptr);
}
