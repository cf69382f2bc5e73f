#pragma once
// Reading back what the Direct3D 11 device rendered: screenshots (32-bit
// RGBA), pixels into an image, grabs into a texture, each from the first
// bound render target of the immediate context, through the layer's staging
// textures. The engine's rectangles count rows from the bottom and Direct3D
// from the top: the source box and the rows are flipped. Multisampled
// targets are resolved first into a small cache of resolve textures. The
// thread that owns the device.

#include "Compat/D3D11/D3D11.h"

#include <cstdint>

// The element size in bits of a DXGI format number (0 for unknown ones).
int GetDXGIFormatBitsPerPixel(int format);

// Eight single-sample textures kept by size, format and sRGB flag; the least
// recently used is replaced when none fits.
class D3D11ResolveTextureCache
{
public:
    static constexpr int kEntries = 8;
    struct Entry
    {
        int width = 0; // 0: free
        int height = 0;
        DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
        bool srgb = false;
        ID3D11Texture2D* texture = nullptr;
        ID3D11ShaderResourceView* view = nullptr;
        uint32_t lastUse = 0;
    };
    ~D3D11ResolveTextureCache() { Release(); }
    // Null when the texture or its view cannot be made.
    Entry* Get(ID3D11Device* device, int width, int height, DXGI_FORMAT format, bool srgb);
    void Release();
    const Entry& At(int index) const { return m_Entries[index]; }

private:
    Entry m_Entries[kEntries];
    uint32_t m_Counter = 0;
};
D3D11ResolveTextureCache& GetD3D11ResolveTextureCache();

// Where ReadbackD3D11Image writes: rows of `rowBytes`, the image's texture
// format: 3 RGB24, 5 ARGB32, 6 (four floats, alpha first), 17 RGBAHalf,
// 20 RGBAFloat.
struct D3D11ReadbackImage
{
    uint8_t* data = nullptr;
    int width = 0, height = 0;
    int rowBytes = 0;
    int format = 0;
};

// Rectangle (x, y, width, height) from the bottom of the bound target into
// width x height RGBA32 pixels, the first destination row the rectangle's
// bottom one. False without a target, for a target that is not RGBA8 or
// BGRA8, a rectangle outside it, or when a copy resource fails.
bool CaptureD3D11Screenshot(int x, int y, int width, int height, uint8_t* rgba);
// The rectangle into the image at (destX, destY), rows flipped; the source
// must be RGBA32F, RGBA16F, RGBA8 or BGRA8 (sRGB or not) and match the
// image's channel type (8-bit into 3 and 5, floats into 6, 17 and 20). False
// otherwise, for a rectangle outside the target or the image, or a failed copy.
bool ReadbackD3D11Image(const D3D11ReadbackImage& image, int x, int y, int width, int height, int destX, int destY);
// The rectangle copied into the destination texture's origin when both have
// formats of the same size. False otherwise (a grab between sizes is a draw
// of the internal blit, which is the device object's), without a target, or
// for a rectangle outside either texture.
bool GrabD3D11IntoTexture(ID3D11Texture2D* destination, int x, int y, int width, int height);
