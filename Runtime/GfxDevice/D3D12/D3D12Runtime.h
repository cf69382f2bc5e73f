#pragma once
// The Direct3D 12 and DXGI runtimes, loaded at run time, with the adapter,
// the device and the one direct command queue: process-wide state written by
// LoadD3D12Runtime and cleared by UnloadD3D12Runtime. Not guarded: used from
// the thread that creates the device, then from whichever owns it.

#include "Compat/D3D12/D3D12.h"

#include <cstdint>

// The whole loading sequence; on failure one message, everything unloaded
// again, false.
bool LoadD3D12Runtime();
// Releases queue, device, output, adapter and factory, then frees the DXGI
// and the runtime modules. Objects made on the device that are still alive
// are counted ("d3d12: N live objects at the device's release.") and keep
// the runtime module loaded. Safe with nothing loaded.
void UnloadD3D12Runtime();
bool EnableD3D12DebugLayer();
void SuppressD3D12DebugMessages();
// Null for index 0, and for an index past the last output.
IDXGIOutput* FindDXGIOutput(IDXGIAdapter* adapter, uint32_t index);

ID3D12Device* GetD3D12Device();
ID3D12CommandQueue* GetD3D12CommandQueue();
uint32_t GetD3D12FeatureLevel();
uint32_t GetD3D12ResourceBindingTier();
IDXGIFactory4* GetD3D12DXGIFactory();
IDXGIAdapter3* GetD3D12Adapter();
IDXGIOutput* GetD3D12Output();
bool IsD3D12WarpAdapter();
bool IsD3D12DebugLayerOn();
uint32_t GetD3D12DescriptorIncrement(D3D12_DESCRIPTOR_HEAP_TYPE type);
PFN_D3D12_SERIALIZE_ROOT_SIGNATURE GetD3D12SerializeRootSignature();

// The Windows shell sets these from "gpu" (the adapter) and "adapter" (the
// output); both 0 by default.
void SetD3D12AdapterIndex(uint32_t adapter);
void SetD3D12OutputIndex(uint32_t output);
// The queue creation answers this instead of the device (S_OK: the device
// answers), for the failure tests.
void SetD3D12QueueFailureForTests(HRESULT result);
// The module names loaded (null: "d3d12.dll", "dxgi.dll"), so that a test
// can make one missing.
void SetD3D12ModuleNamesForTests(const char* runtime, const char* dxgi);
