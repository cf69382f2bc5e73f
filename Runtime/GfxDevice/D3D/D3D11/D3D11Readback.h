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

class D3D11BlitHost;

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
// Whether CopySubresourceRegion may copy between two DXGI formats: equal
// ones, or members of one typeless family (R8G8B8A8_UNORM and its sRGB
// form, R32_FLOAT and R32_UINT, ...). Same-sized formats of different
// families (RGBA and BGRA, R32_FLOAT and R8G8B8A8) are not.
bool AreDXGIFormatsCopyCompatible(int a, int b);

// Where a grab goes: the render texture, and for a drawn grab its colour
// view and the depth view bound with it (either may be null).
struct D3D11GrabDestination
{
    ID3D11Texture2D* texture = nullptr;
    ID3D11RenderTargetView* colorView = nullptr;
    ID3D11DepthStencilView* depthView = nullptr;
};
// How the grab reads the bound colour target: the view to draw from (null:
// one is made on the target's texture for the grab), and for a
// multisampled target the resolve cache's key (format UNKNOWN: the
// target's own) and sRGB flag.
struct D3D11GrabSource
{
    ID3D11ShaderResourceView* view = nullptr;
    DXGI_FORMAT resolveFormat = DXGI_FORMAT_UNKNOWN;
    bool srgb = false;
};

// The rectangle (x, y, width, height from the bottom) of the bound colour
// target into the destination: copied into its origin when both formats
// have the same pixel size and CopySubresourceRegion can copy between them;
// otherwise drawn with the internal blit over the whole destination (its
// views bound, the viewport its size, the scissor off; targets, viewport
// and scissor put back afterwards). False without a target, for a rectangle
// outside it or (copied) outside the destination, for a drawn grab without
// a colour view, or when the blit could not draw.
bool GrabD3D11IntoTexture(const D3D11GrabDestination& destination, int x, int y, int width, int height,
                          const D3D11GrabSource& source = D3D11GrabSource(), D3D11BlitHost* host = nullptr);
