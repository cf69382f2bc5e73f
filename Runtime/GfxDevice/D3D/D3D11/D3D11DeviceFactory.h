#pragma once
// The Direct3D 11 entry of the device factory table. Plain types only, so
// that the executable's entry point (Win32 stand-in types) can include it.

// Puts the factory in the table for kGfxRendererD3D11. The two indices are
// read at each creation: `gpuIndex` ("gpu") chooses the adapter and
// `outputIndex` ("adapter") its full-screen output; null reads as 0.
// `windowsVersion` answers major x 100 + minor x 10 for the capabilities
// (null: 0).
void RegisterGfxDeviceFactoryD3D11(const int* gpuIndex, const int* outputIndex, int (*windowsVersion)());

// The factory: creates the Direct3D 11 device, fills the capabilities
// (printing the "Direct3D:" block) and makes the device object over them,
// which cleans the Direct3D 11 device up when it goes. Null when the device
// cannot be created (the record then stays as it was), so that start-up
// falls back to the next renderer.
class GfxDevice;
struct GfxDeviceFactoryRequest;
GfxDevice* CreateGfxDeviceD3D11(const GfxDeviceFactoryRequest& request);
