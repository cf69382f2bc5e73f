// The module registration sits apart from D3D12.cpp: it needs the Win32
// stand-in's types, which vkd3d's cannot meet.
#include "Compat/DXGI/VulkanLibraries.h"
#include "Compat/Win32/Win32Module.h"

void* GetD3D12VulkanExport(const char* name);
void* GetDxgiVulkanExport(const char* name);

void RegisterD3D12SystemModules()
{
    RegisterSystemModule("d3d12.dll", &GetD3D12VulkanExport, &LoadVulkanLibraries);
    RegisterSystemModule("dxgi.dll", &GetDxgiVulkanExport, &LoadVulkanLibraries);
}

void UnregisterD3D12SystemModulesForTests()
{
    RegisterSystemModule("d3d12.dll", nullptr);
    RegisterSystemModule("dxgi.dll", nullptr);
}
