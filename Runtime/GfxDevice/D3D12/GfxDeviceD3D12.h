#pragma once
// The Direct3D 12 entry of the device factory table. Plain types only, so
// that the executable's entry point (Win32 stand-in types) can include it.

// Puts the factory in the table for kGfxRendererD3D12. The two indices are
// read at each creation: `gpuIndex` ("gpu") chooses the adapter and
// `outputIndex` ("adapter") its output; null reads as 0.
void RegisterGfxDeviceFactoryD3D12(const int* gpuIndex, const int* outputIndex);

// The factory. Until the device draws it loads the runtime, fills the
// capabilities (printing the "Direct3D:" summary), refuses with one message,
// puts the record back as it was, unloads and returns null, so that start-up
// falls back to the next renderer.
class GfxDevice;
struct GfxDeviceFactoryRequest;
GfxDevice* CreateGfxDeviceD3D12(const GfxDeviceFactoryRequest& request);
