#pragma once
// For the screen tests: a Direct3D 12 device on the runtime loaded with the
// Vulkan validation layer, in plain types (the runtime's sources use vkd3d's
// Windows types, which cannot meet the Win32 stand-in's). Tests only.

#include <string>

class GfxDevice;

// Null when the runtime or the device cannot be had.
GfxDevice* CreateD3D12DeviceForScreenTests();
// The device goes (its swap chain with it), then the runtime.
void DestroyD3D12DeviceForScreenTests(GfxDevice* device);
// The validation layer's lines of `text` not known to be vkd3d's own.
std::string UnexpectedD3D12ValidationMessagesForScreenTests(const std::string& text);
