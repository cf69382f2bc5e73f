#pragma once
// The Direct3D 11 device of the process and what stands around it: the
// run-time loaded "d3d11.dll" and "dxgi.dll", the DXGI factory, the chosen
// adapter's LUID and full-screen output, the device with its immediate
// context and the newer interfaces queried from them. Plain globals, each
// COM pointer holding one reference, brought up by InitializeD3D11 and taken
// down by CleanupD3D11. Main thread during device selection; afterwards the
// thread that owns the graphics device.

#include "Compat/D3D11/D3D11.h"

#include <cstdint>
#include <vector>

// True when the device and its immediate context exist. A second call with
// a device present creates no second device: the interface queries run
// again. On failure one console message and nothing left referenced.
bool InitializeD3D11();
// Releases whatever exists (a device whose factory could not be made, a
// factory made without a device); does nothing when nothing does.
void CleanupD3D11();

// Loads "dxgi.dll" once and makes the factory global (an earlier factory is
// released first); true when the factory was made.
bool LoadDXGIFactory();
// The adapter whose LUID equals luid, with one reference; null when the
// factory cannot be made or no adapter matches.
IDXGIAdapter* FindDXGIAdapterByLuid(uint64_t luid);
// Output n of the adapter, with one reference; null for n <= 0 (the window's
// output) and past the adapter's last output.
IDXGIOutput* GetDXGIAdapterOutput(IDXGIAdapter* adapter, int n);
// The feature levels to ask for: each "force-feature-level-..." option given,
// in the order 9_1, 9_2, 9_3, 10_0, 10_1, 11_0, then 11_0, 10_1 and 10_0.
std::vector<D3D_FEATURE_LEVEL> BuildD3D11FeatureLevelList();

// The stored pointers, without a reference of their own.
ID3D11Device* GetD3D11Device();
ID3D11Device1* GetD3D11Device1();
ID3D11Device2* GetD3D11Device2();
ID3D11DeviceContext* GetD3D11Context();
ID3D11DeviceContext2* GetD3D11Context2();
IDXGIFactory4* GetDXGIFactory();
// The DXGI 1.2 factory; null where DXGI lacks it (as this machine's does).
IUnknown* GetDXGIFactory2();
// The LUID of the chosen adapter (high part << 32 | low part); 0 without.
uint64_t GetD3D11AdapterLuid();
// The full-screen output; null leaves the choice to DXGI.
IDXGIOutput* GetD3D11FullscreenOutput();
bool IsD3D11Initialized();

// Names a Direct3D 11 object for debuggers: its debug-name private data is
// cleared and then set to the name's bytes (no terminator). Null objects
// and names are ignored.
void SetD3D11DebugName(ID3D11DeviceChild* object, const char* name);
void SetD3D11DebugName(ID3D11Device* object, const char* name);

// The command-line choices, read at each InitializeD3D11: "gpu" (the adapter
// index) and "adapter" (the output index). Null reads as 0.
void SetD3D11AdapterOptions(const int* gpuIndex, const int* outputIndex);

// Tests: the module names loaded (null: "d3d11.dll", "dxgi.dll") and the
// entry point resolved (null: "D3D11CreateDevice"); the modules loaded so
// far are freed so that the next initialisation loads them again.
void SetD3D11ModuleNamesForTests(const char* d3d11, const char* dxgi, const char* createDevice);
// Tests: what InitializeD3D11 calls instead of the resolved
// D3D11CreateDevice (null: the resolved one).
void SetD3D11CreateDeviceForTests(PFN_D3D11_CREATE_DEVICE createDevice);
