/*
 * Reads pixels of render target 0 back into memory or copies them into a texture. Callers count y
 * from the bottom and Direct3D from the top, so D3D9ReadRect turns the rectangle over and the two
 * converters turn the rows over. CaptureD3D9Screenshot and ReadbackD3D9Image share D3D9TargetRead,
 * which resolves, copies and locks the target and must outlive the conversion, since its
 * destructor unlocks the bits. GrabD3D9IntoTexture copies between surfaces with StretchRect and
 * leaves the rows in Direct3D's order.
 */
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Readback.h"

#include "Compat/D3D9/D3D9Caps.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/HalfFloat.h"
#include "Runtime/Textures/TextureFormat.h"

#include <cstdio>
#include <cstring>

// In a target 100 high, y 10 with height 20 gives top 70 and bottom 90. Right and bottom are
// exclusive, as Direct3D expects.
RECT D3D9ReadRect(int x, int y, int width, int height, int targetHeight)
{
    RECT rect;
    rect.left = x;
    rect.top = targetHeight - y - height;
    rect.right = x + width;
    rect.bottom = targetHeight - y;
    return rect;
}

bool CheckD3D9ReadBounds(int x, int y, int width, int height, int targetWidth, int targetHeight)
{
    // The sums are made in 64 bits, so a huge x plus width cannot wrap round and pass. Touching
    // the edge is allowed: x 90 with width 10 fits a target 100 wide, width 11 does not.
    if (width >= 1 && x >= 0 && int64_t(x) + width <= targetWidth && height >= 1 && y >= 0 &&
        int64_t(y) + height <= targetHeight)
        return true;
    char message[160];
    std::snprintf(message, sizeof(message),
                  "Trying to read pixel out of bounds, reading (%d, %d, %d, %d) from (%d, %d)", x, y, width, height,
                  targetWidth, targetHeight);
    ErrorString(message);
    return false;
}

namespace
{
struct Rgba
{
    uint8_t r, g, b, a;
};

// One pixel of an 8-bit or 16-bit target format; false for others.
bool ReadSmallPixel(D3DFORMAT format, const uint8_t* p, Rgba& out)
{
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        // The bytes in memory are blue, green, red, alpha. The fourth byte of X8R8G8B8 has no
        // defined content, so alpha becomes 255.
        out = {p[2], p[1], p[0], format == D3DFMT_A8R8G8B8 ? p[3] : uint8_t(255)};
        return true;
    case D3DFMT_R5G6B5:
    {
        const uint16_t v = uint16_t(p[0] | (p[1] << 8));
        // The bits are shifted up and the low ones stay zero, so full red gives 31 << 3 = 248 and
        // full green 63 << 2 = 252, not 255.
        out = {uint8_t(((v >> 11) & 31) << 3), uint8_t(((v >> 5) & 63) << 2), uint8_t((v & 31) << 3), 255};
        return true;
    }
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    {
        const uint16_t v = uint16_t(p[0] | (p[1] << 8));
        // A set alpha bit gives 0x80 and a clear one 0; the format without alpha counts as opaque.
        const uint8_t a = format == D3DFMT_X1R5G5B5 ? uint8_t(255) : (v & 0x8000) ? uint8_t(0x80) : uint8_t(0);
        out = {uint8_t(((v >> 10) & 31) << 3), uint8_t(((v >> 5) & 31) << 3), uint8_t((v & 31) << 3), a};
        return true;
    }
    default:
        return false;
    }
}

// Zero means that ReadSmallPixel does not know the format. Both switches must list the same
// formats: the converters test this size and then ignore ReadSmallPixel's result, which leaves its
// output unset for any other format.
int SmallPixelBytes(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return 4;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        return 2;
    default:
        return 0;
    }
}
} // namespace

// `out` must have room for width * height * 4 bytes, with rows packed. Formats without a small
// pixel size, the float ones among them, are refused before anything is written.
bool ConvertD3D9ScreenshotRows(D3DFORMAT format, const uint8_t* bits, int pitch, int width, int height, uint8_t* out)
{
    const int bytes = SmallPixelBytes(format);
    if (bytes == 0)
        return false;
    for (int row = 0; row < height; ++row)
    {
        const uint8_t* in = bits + int64_t(row) * pitch;
        uint8_t* line = out + int64_t(height - 1 - row) * width * 4;
        for (int x = 0; x < width; ++x)
        {
            Rgba c;
            ReadSmallPixel(format, in + x * bytes, c);
            line[x * 4 + 0] = c.r;
            line[x * 4 + 1] = c.g;
            line[x * 4 + 2] = c.b;
            line[x * 4 + 3] = c.a;
        }
    }
    return true;
}

bool ConvertD3D9ReadbackRows(D3DFORMAT format, const uint8_t* bits, int pitch, int width, int height,
                             ImageReference& image, int destinationX, int destinationY)
{
    const int imageFormat = int(image.GetFormat());
    const bool small = SmallPixelBytes(format) != 0;
    const bool half = format == D3DFMT_A16B16G16R16F;
    const bool full = format == D3DFMT_A32B32G32R32F;
    // Stays 0 when the pair of formats has no conversion, such as a float target into RGB24.
    // Otherwise it is the image's bytes per pixel.
    int outBytes = 0;
    if (small && imageFormat == kTexFormatARGB32)
        outBytes = 4;
    else if (small && imageFormat == kTexFormatRGB24)
        outBytes = 3;
    else if ((half || full) && (imageFormat == kTexFormatARGBFloat || imageFormat == kTexFormatRGBAFloat))
        outBytes = 16;
    else if ((half || full) && imageFormat == kTexFormatRGBAHalf)
        outBytes = 8;
    // Everything is checked before the first write, so a refusal leaves the image untouched. The
    // row-size test also catches an image whose rows are shorter than its width and format call
    // for.
    if (outBytes == 0 || image.GetImageData() == nullptr || width < 1 || height < 1 || destinationX < 0 ||
        destinationY < 0 || int64_t(destinationX) + width > image.GetWidth() ||
        int64_t(destinationY) + height > image.GetHeight() ||
        int64_t(image.GetRowBytes()) < (int64_t(destinationX) + width) * outBytes)
        return false;
    for (int row = 0; row < height; ++row)
    {
        const uint8_t* in = bits + int64_t(row) * pitch;
        // Rows are turned over within the destination block only: destinationY 5 with height 3
        // fills image rows 7, 6 and 5.
        uint8_t* line = image.GetImageData() + int64_t(destinationY + height - 1 - row) * image.GetRowBytes() +
                        int64_t(destinationX) * outBytes;
        if (small)
        {
            const int bytes = SmallPixelBytes(format);
            for (int x = 0; x < width; ++x)
            {
                Rgba c;
                ReadSmallPixel(format, in + x * bytes, c);
                uint8_t* o = line + x * outBytes;
                if (outBytes == 4)
                {
                    // ARGB32 keeps alpha in the first byte.
                    o[0] = c.a;
                    o[1] = c.r;
                    o[2] = c.g;
                    o[3] = c.b;
                }
                else
                {
                    o[0] = c.r;
                    o[1] = c.g;
                    o[2] = c.b;
                }
            }
            continue;
        }
        // Stored red, green, blue, alpha.
        if ((half && imageFormat == kTexFormatRGBAHalf) || (full && imageFormat == kTexFormatRGBAFloat))
        {
            // Source and image have the same layout here, so a whole row is copied without going
            // through floats.
            std::memcpy(line, in, size_t(width) * outBytes);
            continue;
        }
        for (int x = 0; x < width; ++x)
        {
            // The mixed pairs go through four floats: half into either float format, full into
            // half, and full into ARGBFloat.
            float rgba[4];
            for (int c = 0; c < 4; ++c)
            {
                if (half)
                {
                    uint16_t h;
                    // Copied bytewise because the pointer is a plain byte address with no promise
                    // of alignment.
                    std::memcpy(&h, in + (x * 4 + c) * 2, 2);
                    HalfToFloat(h, rgba[c]);
                }
                else
                {
                    std::memcpy(&rgba[c], in + (x * 4 + c) * 4, 4);
                }
            }
            if (imageFormat == kTexFormatRGBAHalf)
            {
                uint16_t halves[4];
                for (int c = 0; c < 4; ++c)
                    halves[c] = FloatToHalf(rgba[c]);
                std::memcpy(line + x * 8, halves, 8);
            }
            else if (imageFormat == kTexFormatARGBFloat)
            {
                const float argb[4] = {rgba[3], rgba[0], rgba[1], rgba[2]};
                std::memcpy(line + x * 16, argb, 16);
            }
            else
            {
                // Only a half-float target into RGBAFloat arrives here; the full-float one was
                // copied as a row above.
                std::memcpy(line + x * 16, rgba, 16);
            }
        }
    }
    return true;
}

namespace
{
// Render target 0 (resolved when multisampled), a system-memory copy of it
// and the locked Direct3D rectangle of a read; releases all of it.
struct D3D9TargetRead
{
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* resolved = nullptr;
    IDirect3DSurface9* copy = nullptr;
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    bool isLocked = false;

    // Call it once per object, as a second call would overwrite pointers that still hold
    // references. After a failure at any step the members keep what was obtained so far, and the
    // destructor releases it.
    bool Begin(IDirect3DDevice9* device, int x, int y, int width, int height)
    {
        if (device == nullptr || FAILED(device->GetRenderTarget(0, &target)) || target == nullptr)
            return false;
        if (FAILED(target->GetDesc(&desc)))
            return false;
        IDirect3DSurface9* source = target;
        // GetRenderTargetData does not accept a multisampled source, so the target is first
        // resolved into a plain one of the same size and format.
        if (desc.MultiSampleType != D3DMULTISAMPLE_NONE)
        {
            if (FAILED(device->CreateRenderTarget(desc.Width, desc.Height, desc.Format, D3DMULTISAMPLE_NONE, 0, FALSE,
                                                  &resolved, nullptr)) ||
                resolved == nullptr)
                return false;
            if (FAILED(device->StretchRect(target, nullptr, resolved, nullptr, D3DTEXF_NONE)))
                return false;
            source = resolved;
        }
        // GetRenderTargetData needs a system-memory surface of the source's size and format, so
        // the whole target is copied and the rectangle is applied only when locking.
        if (FAILED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                       nullptr)) ||
            copy == nullptr)
            return false;
        // Checked before the copy and the lock, so the rectangle locked below lies inside the
        // surface.
        if (!CheckD3D9ReadBounds(x, y, width, height, int(desc.Width), int(desc.Height)))
            return false;
        if (FAILED(device->GetRenderTargetData(source, copy)))
            return false;
        // Locking a rectangle makes pBits point at its first pixel, which lets the converters
        // count rows and columns from zero.
        const RECT rect = D3D9ReadRect(x, y, width, height, int(desc.Height));
        if (FAILED(copy->LockRect(&locked, &rect, D3DLOCK_READONLY)) || locked.pBits == nullptr)
            return false;
        // Tells the destructor that there is a lock to undo.
        isLocked = true;
        return true;
    }
    ~D3D9TargetRead()
    {
        // The surface is unlocked before its reference is given up.
        if (isLocked)
            copy->UnlockRect();
        if (copy != nullptr)
            copy->Release();
        if (resolved != nullptr)
            resolved->Release();
        if (target != nullptr)
            target->Release();
    }
};
} // namespace

bool CaptureD3D9Screenshot(IDirect3DDevice9* device, int x, int y, int width, int height, uint8_t* out)
{
    D3D9TargetRead read;
    // A null `out` is refused before the device is touched.
    if (out == nullptr || !read.Begin(device, x, y, width, height))
        return false;
    return ConvertD3D9ScreenshotRows(read.desc.Format, static_cast<const uint8_t*>(read.locked.pBits),
                                     read.locked.Pitch, width, height, out);
}

bool ReadbackD3D9Image(IDirect3DDevice9* device, ImageReference& image, int x, int y, int width, int height,
                       int destinationX, int destinationY)
{
    D3D9TargetRead read;
    if (!read.Begin(device, x, y, width, height))
        return false;
    // False can mean a failed read or a pair of formats without a conversion; the latter is found
    // only after the target has been read.
    return ConvertD3D9ReadbackRows(read.desc.Format, static_cast<const uint8_t*>(read.locked.pBits), read.locked.Pitch,
                                   width, height, image, destinationX, destinationY);
}

void GrabD3D9IntoTexture(IDirect3DDevice9* device, IDirect3DBaseTexture9* destination, int x, int y, int width,
                         int height)
{
    if (device == nullptr || destination == nullptr)
        return;
    IDirect3DSurface9* target = nullptr;
    if (FAILED(device->GetRenderTarget(0, &target)) || target == nullptr)
        return;
    D3DSURFACE_DESC desc{};
    IDirect3DTexture9* texture = nullptr;
    IDirect3DSurface9* level = nullptr;
    // The chain stops at the first failure and leaves the later pointers null, which is why each
    // is tested before its release. A destination that is not a 2D texture fails QueryInterface,
    // and nothing is copied.
    if (SUCCEEDED(target->GetDesc(&desc)) &&
        SUCCEEDED(destination->QueryInterface(IID_IDirect3DTexture9, reinterpret_cast<void**>(&texture))) &&
        texture != nullptr && SUCCEEDED(texture->GetSurfaceLevel(0, &level)) && level != nullptr)
    {
        const RECT rect = D3D9ReadRect(x, y, width, height, int(desc.Height));
        // The null rectangle means all of level 0, so a source of another size is scaled to fill
        // it.
        device->StretchRect(target, &rect, level, nullptr, D3DTEXF_NONE);
    }
    if (level != nullptr)
        level->Release();
    // QueryInterface added a reference of its own; the caller's reference to `destination` is not
    // touched.
    if (texture != nullptr)
        texture->Release();
    target->Release();
}
