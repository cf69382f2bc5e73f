// "d3d11.dll" through the module stand-in (the Win32 stand-in's types, which
// the layer's cannot meet).
#include "Compat/Win32/Win32Module.h"

#include <gtest/gtest.h>

void* GetD3D11VulkanExport(const char* name);
void RegisterD3D11SystemModule();
void UnregisterD3D11SystemModuleForTests();

namespace
{
TEST(CompatD3D11ModuleTest, LoadsThroughLoadLibraryOnceRegistered)
{
    UnregisterD3D11SystemModuleForTests();
    EXPECT_EQ(LoadLibraryW(u"d3d11.dll"), nullptr);

    RegisterD3D11SystemModule();
    HMODULE module = LoadLibraryW(u"D3D11.DLL");
    ASSERT_NE(module, nullptr);
    FARPROC create = GetProcAddress(module, "D3D11CreateDevice");
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(create), GetD3D11VulkanExport("D3D11CreateDevice"));
    EXPECT_EQ(GetProcAddress(module, "D3D11CreateDeviceAndSwapChain"), nullptr);
    // The libraries it stands on come with it.
    EXPECT_NE(LoadLibraryW(u"dxgi.dll"), nullptr);
    EXPECT_NE(LoadLibraryW(u"d3d12.dll"), nullptr);
    UnregisterD3D11SystemModuleForTests();
}
} // namespace
