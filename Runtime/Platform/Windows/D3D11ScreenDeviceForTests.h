#pragma once
// For the screen tests: the Direct3D 11 device object on the process's
// Direct3D 11 device, in plain types (the back-end's sources use vkd3d's
// Windows types, which cannot meet the Win32 stand-in's). Tests only.

#include <string>

class GfxDevice;

// Null when the layer or the device cannot be had.
GfxDevice* CreateD3D11DeviceForScreenTests();
// The device goes (its secondary displays with it), then the layer.
void DestroyD3D11DeviceForScreenTests(GfxDevice* device);
// Whether the device's record of the display holds a swap chain; its
// buffer's size and samples and whether its format is the sRGB one.
bool GetD3D11DisplaySwapChainForTests(GfxDevice& device, int displayIndex, int* width, int* height, int* samples,
                                      bool* srgb);
// The layer's objects still alive and its debug log since the last call.
int GetLiveD3D11ObjectCountForScreenTests();
std::string TakeD3D11DebugLogForScreenTests();
