#pragma once
// "d3d12.dll" of this machine, over Debian's vkd3d. The Direct3D 12 types are
// vkd3d's own (vkd3d_d3d12.h); they cannot meet the Win32 stand-in's in one
// source file. Any thread.

#include "Compat/DXGI/DXGIVulkan.h"

// vkd3d's headers declare the function but not its pointer type.
typedef HRESULT(STDMETHODCALLTYPE* PFN_D3D12_SERIALIZE_ROOT_SIGNATURE)(const D3D12_ROOT_SIGNATURE_DESC* desc,
                                                                       D3D_ROOT_SIGNATURE_VERSION version,
                                                                       ID3DBlob** blob, ID3DBlob** errors);

// "D3D12CreateDevice": the device on a DXGI adapter (IDXGIAdapter3, or null
// for the first one), on that adapter's Vulkan instance, with the swap-chain
// device extension. E_INVALIDARG for an adapter that is not ours, E_FAIL
// when vkd3d cannot make the device.
HRESULT STDMETHODCALLTYPE CreateD3D12DeviceVulkan(IUnknown* adapter, D3D_FEATURE_LEVEL minimumLevel, REFIID iid,
                                                  void** device);

// What "d3d12.dll" exports by name: "D3D12CreateDevice" above, and
// "D3D12GetDebugInterface" and "D3D12SerializeRootSignature" of vkd3d-utils.
// Null for another name or one a test withholds.
void* GetD3D12VulkanExport(const char* name);
// Withholds one export name (null: none) until the next call (tests); the
// name "device" makes D3D12CreateDevice fail with E_FAIL instead.
void WithholdD3D12VulkanExportForTests(const char* name);

// Makes "d3d12.dll" and "dxgi.dll" loadable through LoadLibraryW. The
// Direct3D 12 back-end calls it once before loading them.
void RegisterD3D12SystemModules();
// Removes them again, as on a machine without Direct3D 12 (tests).
void UnregisterD3D12SystemModulesForTests();
