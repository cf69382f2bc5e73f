#pragma once
// The core 2D upload shared by Texture2D, the asynchronous upload and
// procedural textures: decrunches crunched data, skips the top mip levels
// the master texture limit and the device's maximum size ask for, and falls
// back to one pixel when nothing fits. Main thread (or the device's thread).

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Textures/TextureFormat.h"

#include <cstddef>
#include <cstdint>

class GfxDevice;

bool UploadTexture2DData(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height, int mipCount,
                         TextureFormat format, uint32_t uploadFlags, int usageMode, int colorSpace,
                         int masterTextureLimit, GfxDevice& device);

// The 1 x 1 ARGB32 pixel (alpha 255, red 128, green 128, blue 255) that
// stands for a texture that cannot be uploaded.
void UploadFallbackTexture2D(TextureID texture, uint32_t uploadFlags, int usageMode, int colorSpace, GfxDevice& device);
