#pragma once
// How the Direct3D 11 back-end turns the engine's format numbers into DXGI
// formats: texture uploads, render textures (linear, sRGB and typeless
// forms), depth surfaces, and the two pixel conversions that make texture
// data fit the chosen upload format. Constant tables; the level-dependent
// answers read the device level of the capabilities record
// (GraphicsCaps::d3d11FeatureLevel: 0 = 9.1 ... 5 = 11.0). Any thread once
// the capabilities are filled.

#include "Compat/DXGI/DXGIVulkan.h"

#include <cstdint>

// The names are the ones the back-end's other files use; the namespace keeps
// them apart from the Direct3D 12 back-end's, linked into the same player.
namespace d3d11
{
struct D3D11UploadFormat
{
    uint32_t textureFormat;
    DXGI_FORMAT linearFormat;
    // DXGI_FORMAT_UNKNOWN where the format has no sRGB form.
    DXGI_FORMAT srgbFormat;
};

// Texture formats 0 to 21 have upload entries.
const int kD3D11UploadFormatCount = 22;
const int kD3D11RenderTextureFormatCount = 22;

// The upload entry of a texture format after the level-dependent
// replacements (alpha-only below level 3 and 16-bit on level 0 go up as
// RGBA32; format 14 as BGRA). Outside 1 to 21: prints a message and answers
// both formats unknown.
D3D11UploadFormat GetUploadFormat(int textureFormat);

// Whether the device's CheckFormatSupport reports 2D textures of the
// format's linear upload format; false without a device.
bool IsTextureFormatSupportedD3D11(int textureFormat);

// The render texture format's entry of the sRGB table when srgb is asked,
// else of the linear table; -1 where the back-end does not render to it
// (and for numbers outside 0 to 21).
int GetRenderTextureDXGIFormat(int renderTextureFormat, bool srgb);
// The typeless form render textures are created with from level 3 on; -1 as
// above.
int GetRenderTextureTypelessDXGIFormat(int renderTextureFormat);
// The form views read or write a render texture under: the depth formats 1
// and 3 read as their colour forms, the rest as GetRenderTextureDXGIFormat.
int GetRenderTextureViewDXGIFormat(int renderTextureFormat, bool srgb);

// The texture format of a depth texture of a depth-buffer format (0 none,
// 1 16-bit, 2 24-bit with stencil): typeless from level 3 on (or with
// level9DepthSampling), the depth format itself below. 0 for format 0 and
// for numbers outside 0 to 2.
int GetDepthTextureDXGIFormat(int depthFormat);

// The four formats of a depth surface of a depth-buffer format (1 or 2);
// sixteenBitFlag for surfaces created with creation flag 0x8, whatever
// their depth format. All unknown for other formats.
struct D3D11DepthSurfaceFormats
{
    DXGI_FORMAT textureFormat;       // level 3 and up
    DXGI_FORMAT textureFormatLevel9; // levels 0 to 2
    DXGI_FORMAT depthStencilViewFormat;
    DXGI_FORMAT shaderViewFormat; // level 3 and up
};
D3D11DepthSurfaceFormats GetDepthSurfaceDXGIFormats(int depthFormat, bool sixteenBitFlag);

// Converts a width x height rectangle of texture format textureFormat into
// 32-bit pixels of bytes R, G, B, A, destinationRowBytes apart. Format 9
// (16-bit, little-endian) spreads the high byte over R, G and B with A 255;
// every other image format is blitted as a copy. Source rows are
// ComputeTextureRowBytes of the width apart. Refuses (false, nothing
// written) null pointers, sizes below 1, destination rows shorter than
// width x 4 and formats that are not image formats.
bool ConvertPixelsToRGBA8D3D11(const uint8_t* source, uint8_t* destination, int width, int height,
                               int destinationRowBytes, int textureFormat);
} // namespace d3d11
