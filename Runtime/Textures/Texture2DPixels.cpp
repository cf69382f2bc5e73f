// Texture2D: reading and writing the CPU pixels, reading the render target
// back, encoding and extracting images.
#include "Runtime/Textures/Texture2D.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Textures/CrunchTextureDecompression.h"
#include "Runtime/Textures/DXTCompression.h"
#include "Runtime/Textures/ImageFileEncoding.h"
#include "Runtime/Textures/PixelAccess.h"
#include "Runtime/Textures/TextureImageExtraction.h"
#include "Runtime/Textures/TexturePixelBlocks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The colour GetPixel and GetPixelBilinear return when they refuse a read, so a caller can't tell
// a failure from a white texel by the value alone.
const ColorRGBAf kWhite(1, 1, 1, 1);

// Formats ReadPixels accepts whatever the renderer is. Alpha8 is left out because ReadPixels
// decides on it separately, by renderer.
bool IsReadPixelsFormat(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatRGB24:
    case kTexFormatARGB32:
    case kTexFormatARGBFloat:
    case kTexFormatRGBAHalf:
    case kTexFormatRGBAFloat:
        return true;
    default:
        return false;
    }
}
} // namespace

// Gate for the accessors that dereference m_TexData: true guarantees a record with a non-zero
// width and height. On false it picks the message by cause: a record with an empty size, a
// readable texture without a record, or a texture that isn't readable.
bool Texture2D::CheckHasPixelData() const
{
    if (m_TexData != nullptr && m_TexData->GetWidth() != 0 && m_TexData->GetHeight() != 0)
        return true;
    QueltStr message;
    if (m_TexData != nullptr)
        message = Format("Texture '%s' is degenerate (dimensions %dx%d)", GetName(), m_TexData->GetWidth(),
                         m_TexData->GetHeight());
    else if (m_IsReadable)
        message = Format("Texture '%s' has no data", GetName());
    else
        message = Format("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can "
                         "make the texture readable in the Texture Import Settings.",
                         GetName());
    // Logged through the once-only call because scripts may ask for pixels in a loop, and the same
    // texture would fail each time.
    LogStringOnce(message, kLogModeError, GetInstanceID());
    return false;
}

// A texture whose owner forbade reading gives nothing back.
static bool CheckReadAllowed(const Texture2D& texture)
{
    // This asks m_ReadAllowed, which is independent of m_IsReadable; the latter only chooses the
    // wording in CheckHasPixelData when there is no record.
    if (texture.GetReadAllowed())
        return true;
    ErrorStringObject(Format("Reading the pixels of texture '%s' is not allowed.", texture.GetName()).c_str(),
                      texture.GetInstanceID());
    return false;
}

// Takes the record by reference, so callers must have ruled out a null m_TexData first. With six
// images, 0 to 5 pass and 6 is refused.
static bool CheckImageIndex(const SharedTextureData& data, int image, const char* operation)
{
    if (image >= 0 && image < data.GetImageCount())
        return true;
    ErrorString(Format("%s called on an undefined image (valid values are 0 - %d", operation, data.GetImageCount() - 1)
                    .c_str());
    return false;
}

ColorRGBAf Texture2D::GetPixel(int image, int x, int y) const
{
    // The order matters: CheckHasPixelData has to succeed before m_TexData is dereferenced for the
    // image check.
    if (!CheckReadAllowed(*this) || !CheckHasPixelData() || !CheckImageIndex(*m_TexData, image, "GetPixel"))
        return kWhite;
    const TextureFormat format = m_TexData->GetFormat();
    // DXT is the one compressed family let through to GetImagePixel; the rest are reported and
    // read as white.
    if (IsCompressedTextureFormat(format) && !IsDXTTextureFormat(format))
    {
        ErrorString(kUnsupportedPixelReadFormat);
        return kWhite;
    }
    // Coordinates go on unchecked, along with the wrap mode reduced to clamp or not clamp. This
    // reads the top level only, since the record's full width and height are passed.
    return GetImagePixel(m_TexData->GetImageData(image), m_TexData->GetWidth(), m_TexData->GetHeight(), format,
                         m_TextureSettings.m_WrapMode == kTexWrapClamp, x, y);
}

// Blends the four texels around (u * width, v * height). No half-texel offset is applied: at width
// 4, u = 0.5 gives x = 2 with a fraction of 0, so texel 2 is returned unblended in that direction.
ColorRGBAf Texture2D::GetPixelBilinear(int image, float u, float v) const
{
    if (!CheckReadAllowed(*this) || !CheckHasPixelData() || !CheckImageIndex(*m_TexData, image, "GetPixelBilinear"))
        return kWhite;
    const TextureFormat format = m_TexData->GetFormat();
    if (IsCompressedTextureFormat(format) && !IsDXTTextureFormat(format))
    {
        ErrorString(kUnsupportedPixelReadFormat);
        return kWhite;
    }
    const int width = m_TexData->GetWidth(), height = m_TexData->GetHeight();
    const bool clamp = m_TextureSettings.m_WrapMode == kTexWrapClamp;
    const float x = u * float(width), y = v * float(height);
    // Tested after the multiplication, so it catches NaN and infinite input as well as a product
    // that overflowed. Converting such a value to int further down would be undefined.
    if (!std::isfinite(x) || !std::isfinite(y))
        return kWhite;
    // Floor, not truncation, keeps the fractions in 0 to 1 for negative positions: x = -0.25 gives
    // texel -1 and a fraction of 0.75, where truncation would give texel 0 and -0.25.
    const float fx0 = std::floor(x), fy0 = std::floor(y);
    // Far outside, only the wrapped position matters.
    const int x0 = int(std::fmod(double(fx0), double(width) * 1024.0));
    const int y0 = int(std::fmod(double(fy0), double(height) * 1024.0));
    const float fx = x - fx0, fy = y - fy0;
    const uint8_t* pixels = m_TexData->GetImageData(image);
    const ColorRGBAf p00 = GetImagePixel(pixels, width, height, format, clamp, x0, y0);
    const ColorRGBAf p10 = GetImagePixel(pixels, width, height, format, clamp, x0 + 1, y0);
    const ColorRGBAf p01 = GetImagePixel(pixels, width, height, format, clamp, x0, y0 + 1);
    const ColorRGBAf p11 = GetImagePixel(pixels, width, height, format, clamp, x0 + 1, y0 + 1);
    // Blends along x within each row, then along y between the rows. With fx = 0.25 and fy = 0 the
    // result is 0.75 * a + 0.25 * b, and the lower pair c and d drops out.
    auto mix = [&](float a, float b, float c, float d)
    { return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy; };
    return ColorRGBAf(mix(p00.r, p10.r, p01.r, p11.r), mix(p00.g, p10.g, p01.g, p11.g), mix(p00.b, p10.b, p01.b, p11.b),
                      mix(p00.a, p10.a, p01.a, p11.a));
}

// Shared body of both GetPixels overloads; the reader converts to the colour type of "out". The
// record comes in as a parameter because m_TexData is protected and this is a free function; it
// must be the texture's own record, as CheckHasPixelData vouches for that one.
template <class Color, class Reader>
static bool GetPixelBlock(const Texture2D& texture, const SharedTextureData* data, int x, int y, int width, int height,
                          int mip, Color* out, int image, Reader reader)
{
    // An empty block succeeds before anything is checked, even on a texture without data, and
    // leaves "out" untouched.
    if (width == 0 || height == 0)
        return true;
    if (!CheckReadAllowed(texture) || !texture.CheckHasPixelData())
        return false;
    if (mip < 0 || mip >= texture.CountMipmaps())
    {
        ErrorString("Invalid mip level");
        return false;
    }
    if (!CheckImageIndex(*data, image, "GetPixels"))
        return false;
    int levelWidth = 0, levelHeight = 0;
    size_t size = 0;
    const uint8_t* pixels = GetTextureDataLevel(*data, image, mip, levelWidth, levelHeight, size);
    // The level count asked above belongs to the texture, while this lookup goes by the record, so
    // a null result still has to be handled.
    if (pixels == nullptr)
    {
        ErrorString("Invalid mip level");
        return false;
    }
    return reader(pixels, levelWidth, levelHeight, data->GetFormat(), x, y, width, height, out);
}

bool Texture2D::GetPixels(int x, int y, int width, int height, int mip, ColorRGBAf* out, int image) const
{
    return GetPixelBlock(*this, m_TexData, x, y, width, height, mip, out, image, &ReadPixelBlockFloat);
}

bool Texture2D::GetPixels(int x, int y, int width, int height, int mip, ColorRGBA32* out, int image) const
{
    return GetPixelBlock(*this, m_TexData, x, y, width, height, mip, out, image, &ReadPixelBlock32);
}

// Reads a whole level of image 0. Crunched data is first expanded into a temporary record, then
// the level is either blitted or block-decompressed into "out". A texture without a record returns
// false without logging.
bool Texture2D::GetPixels32(int mip, ColorRGBA32* out, int outCount) const
{
    if (m_TexData == nullptr || !CheckReadAllowed(*this))
        return false;
    if (m_TexData->GetWidth() == 0 || m_TexData->GetHeight() == 0)
    {
        ErrorString(Format("GetPixels32 called on a degenerate image (dimensions %dx%d)", m_TexData->GetWidth(),
                           m_TexData->GetHeight())
                        .c_str());
        return false;
    }
    const TextureFormat format = m_TexData->GetFormat();
    SharedTextureData* decrunched = nullptr;
    const SharedTextureData* data = m_TexData;
    if (format == kTexFormatDXT1Crunched || format == kTexFormatDXT5Crunched)
    {
        // The expanded record is owned here and released at the end. From this point on, failures
        // set no result and fall through instead of returning, or the record would leak.
        decrunched = DecrunchTextureData(*m_TexData);
        if (decrunched == nullptr)
            return false;
        data = decrunched;
    }
    int width = 0, height = 0;
    size_t size = 0;
    const uint8_t* pixels = GetTextureDataLevel(*data, 0, mip, width, height, size);
    bool result = false;
    if (pixels == nullptr)
        ErrorString("Invalid mip level");
    else if (outCount < width * height)
        ErrorString(Format("GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d", outCount,
                           width, height)
                        .c_str());
    else if (!IsCompressedTextureFormat(data->GetFormat()))
    {
        // Wraps the caller's buffer as a tightly packed RGBA32 image, so the blit does the format
        // conversion and writes straight into it.
        ImageReference destination(width, height, width * 4, kTexFormatRGBA32, out);
        destination.BlitImage(ImageReference(width, height, ComputeTextureRowBytes(width, data->GetFormat()),
                                             data->GetFormat(), const_cast<uint8_t*>(pixels)),
                              ImageReference::kBlitCopy);
        result = true;
    }
    else
    {
        const TextureFormat compressed = data->GetFormat();
        const int minimum = GetMinimumMipSizeForFormat(compressed);
        // Small levels of a compressed format still occupy at least the format's minimum size. If
        // that minimum is 4, a 2x2 level is decoded as 4x4.
        const int w = std::max(width, minimum), h = std::max(height, minimum);
        // Second, stricter size test: decoding writes w * h pixels, which can exceed the level's
        // own size. In the 2x2 case above the caller needs room for 16 pixels, not 4.
        if (outCount < w * h)
            ErrorString(Format("GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d",
                               outCount, w, h)
                            .c_str());
        else if (w % 4 == 0 && h % 4 == 0)
        {
            DecompressTextureData(compressed, w, h, pixels, w, reinterpret_cast<uint32_t*>(out));
            result = true;
        }
        else
        {
            // Decoding works in blocks, so a size that isn't a multiple of 4 goes through a
            // rounded-up image first. A 6x5 level decodes into 8x8, and then 5 rows of 6 pixels
            // are copied out, dropping the padding.
            const int bw = (w + 3) / 4 * 4, bh = (h + 3) / 4 * 4;
            Image decoded(bw, bh, kTexFormatRGBA32);
            DecompressTextureData(compressed, w, h, pixels, bw, reinterpret_cast<uint32_t*>(decoded.GetImageData()));
            for (int row = 0; row < height; ++row)
                std::memcpy(out + size_t(row) * width, decoded.GetRowPtr(row), size_t(width) * 4);
            result = true;
        }
    }
    if (decrunched != nullptr)
        decrunched->Release();
    return result;
}

void Texture2D::SetPixel(int image, int x, int y, const ColorRGBAf& color)
{
    if (!CheckHasPixelData() || !CheckImageIndex(*m_TexData, image, "SetPixel"))
        return;
    // The record may be shared with other holders; without this, the write would show up in theirs
    // too. It can replace m_TexData, so the view must be taken afterwards.
    UnshareTextureData();
    ImageReference view;
    if (!m_TexData->GetImageReference(&view, image, 0))
    {
        ErrorString(IsCompressedTextureFormat(m_TexData->GetFormat()) ? kUnsupportedPixelWriteFormat
                                                                      : "Unable to retrieve image reference");
        return;
    }
    // Only the CPU copy changes here; the device texture is not updated by this call.
    SetImagePixel(view, x, y, m_TextureSettings.m_WrapMode == kTexWrapClamp, color);
}

// Writes a block of float colours into one level. An empty block returns silently before any
// check; the rectangle and colorCount are passed on to WritePixelBlockFloat as given.
void Texture2D::SetPixels(int x, int y, int width, int height, int colorCount, const ColorRGBAf* colors, int mip,
                          int image)
{
    if (width == 0 || height == 0)
        return;
    if (!CheckHasPixelData())
        return;
    if (mip < 0 || mip >= CountMipmaps())
    {
        ErrorString("Invalid mip level");
        return;
    }
    if (!CheckImageIndex(*m_TexData, image, "SetPixels"))
        return;
    UnshareTextureData();
    int levelWidth = 0, levelHeight = 0;
    size_t size = 0;
    // Casting const away is acceptable only because the record was unshared just above. Taken
    // earlier, this pointer could lead into the shared record.
    uint8_t* pixels = const_cast<uint8_t*>(GetTextureDataLevel(*m_TexData, image, mip, levelWidth, levelHeight, size));
    if (pixels == nullptr)
    {
        ErrorString("Invalid mip level");
        return;
    }
    WritePixelBlockFloat(pixels, levelWidth, levelHeight, m_TexData->GetFormat(), x, y, width, height, colorCount,
                         colors);
}

void Texture2D::SetPixels32(int mip, const ColorRGBA32* colors, int colorCount)
{
    if (m_TexData == nullptr)
        return;
    UnshareTextureData();
    ImageReference view;
    // The colours must cover the level exactly: a 4x2 level takes 8, and 7 or 9 are ignored
    // without a message. The product is formed in 64 bits so it can't overflow, and the view is
    // read only once it has been filled.
    if (!m_TexData->GetImageReference(&view, 0, mip) ||
        int64_t(colorCount) != int64_t(view.GetWidth()) * view.GetHeight())
        return;
    view.BlitImage(ImageReference(view.GetWidth(), view.GetHeight(), view.GetWidth() * 4, kTexFormatRGBA32,
                                  const_cast<ColorRGBA32*>(colors)),
                   ImageReference::kBlitCopy);
}

void Texture2D::SetPixels32(int x, int y, int width, int height, const ColorRGBA32* colors, int mip)
{
    if (width <= 0 || height <= 0 || m_TexData == nullptr)
        return;
    UnshareTextureData();
    ImageReference view;
    // A rectangle that sticks out is dropped whole, not clipped: x = 3 with width 2 on a level 4
    // wide gives 5 > 4. The 64-bit sums keep a huge x from wrapping round and passing.
    if (!m_TexData->GetImageReference(&view, 0, mip) || x < 0 || y < 0 || int64_t(x) + width > view.GetWidth() ||
        int64_t(y) + height > view.GetHeight())
        return;
    view.BlitImageAt(x, y,
                     ImageReference(width, height, width * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors)));
}

// Gives a view for direct writing, so it unshares first. The view points into this texture's
// record and must not outlive it.
bool Texture2D::GetWriteImageReference(ImageReference* out, int image, int mip)
{
    if (m_TexData == nullptr || !CheckReadAllowed(*this))
        return false;
    UnshareTextureData();
    return m_TexData->GetImageReference(out, image, mip);
}

void Texture2D::ReadPixels(int image, int sourceX, int sourceY, int width, int height, int destX, int destY, bool flip,
                           bool recalculateMipMaps)
{
    // Governed by the static flag, which covers all textures, not by this texture's own
    // m_ReadAllowed.
    if (!s_ScreenReadAllowed)
    {
        ErrorStringObject("Reading the screen back into a texture is not allowed.", GetInstanceID());
        return;
    }
    // Besides refusing bad positions, this guarantees that m_Width - destX and m_Height - destY
    // are at least 1 when the size is limited below.
    if (destX < 0 || destY < 0 || destX >= m_Width || destY >= m_Height)
    {
        ErrorString("Trying to read pixels out of bounds");
        return;
    }
    if (width < 0 || height < 0)
    {
        ErrorString("Negative read pixels rectangle width|height");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    const RenderSurfaceHandle active = device.GetActiveRenderColorSurface(0);
    // Logs only; the read still goes ahead.
    if (!device.IsInsideFrame() && active.IsValid() && active.object->backBuffer)
        ErrorString("ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame.");
    if (m_TexData == nullptr || image < 0 || image >= m_TexData->GetImageCount())
    {
        ErrorString(Format("ReadPixels called on undefined image %d (valid values are 0 - %d", image,
                           m_TexData != nullptr ? m_TexData->GetImageCount() - 1 : -1)
                        .c_str());
        return;
    }
    const TextureFormat format = m_TexData->GetFormat();
    const GfxDeviceRenderer renderer = device.GetRenderer();
    const bool alphaAllowed =
        renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || int(renderer) == 16;
    if (!IsReadPixelsFormat(format) && !(alphaAllowed && format == kTexFormatAlpha8))
    {
        ErrorString("Unsupported texture format for ReadPixels - needs to be ARGB32, RGB24, RGBAFloat or RGBAHalf");
        return;
    }
    // Left until the checks above have passed, so that a refused call doesn't pay for a copy of
    // the record.
    UnshareTextureData();
    ImageReference view;
    if (!m_TexData->GetImageReference(&view, image, 0))
    {
        ErrorString("Unable to retrieve image reference");
        return;
    }
    // Cuts off the part left of the source: sourceX = -3 with width 10 becomes sourceX = 0 with
    // width 7. The same is done for y.
    if (sourceX < 0)
    {
        width += sourceX;
        sourceX = 0;
    }
    if (sourceY < 0)
    {
        height += sourceY;
        sourceY = 0;
    }
    // Limits the block to what fits in the texture: at m_Width 64 and destX 60, a width of 10
    // becomes 4.
    width = std::min(width, m_Width - destX);
    height = std::min(height, m_Height - destY);
    if (width <= 0 || height <= 0)
        return;
    device.ReadbackImage(view, sourceX, sourceY, width, height, destX, destY);
    // Flips just the rectangle that was read; pixels around it keep their rows.
    if (flip)
        view.GetSubImage(destX, destY, width, height).FlipVertically();
    // The readback fills level 0 only, so without this the smaller levels keep their former
    // content.
    if (recalculateMipMaps && HasMipMap())
        RebuildMipMap();
}

// Common path of the PNG and JPG encoders; "quality" matters to JPG alone. "data" is a reference
// to the texture's m_TexData pointer, so it follows along if unsharing swaps the record.
static bool EncodeTexture(Texture2D& texture, SharedTextureData*& data, dynamic_array<uint8_t>& out, bool png,
                          int quality)
{
    if (!CheckReadAllowed(texture))
        return false;
    if (data != nullptr && IsCompressedTextureFormat(data->GetFormat()))
    {
        ErrorString(kUnsupportedPixelWriteFormat);
        return false;
    }
    ImageReference view;
    // The view comes from the write accessor, so encoding unshares the record although it only
    // reads the pixels.
    if (data == nullptr || !texture.GetWriteImageReference(&view, 0, 0))
    {
        ErrorString("Unable to retrieve image reference");
        return false;
    }
    const bool encoded = png ? EncodeImageToPNG(view, out) : EncodeImageToJPG(view, out, quality);
    if (!encoded)
    {
        ErrorString(Format("Failed to encode to %s", png ? "PNG" : "JPG").c_str());
        return false;
    }
    return true;
}

bool Texture2D::EncodeToPNG(dynamic_array<uint8_t>& out)
{
    return EncodeTexture(*this, m_TexData, out, true, 0);
}

bool Texture2D::EncodeToJPG(dynamic_array<uint8_t>& out, int quality)
{
    return EncodeTexture(*this, m_TexData, out, false, quality);
}

bool Texture2D::ExtractImageImpl(ImageReference* dest, ImageReference::BlitMode mode, bool matchMipToSize,
                                 int imageIndex)
{
    if (!CheckReadAllowed(*this))
        return false;
    if (m_TexData == nullptr)
    {
        ErrorString("Texture is not accessible.");
        return false;
    }
    return ExtractTextureDataImage(*m_TexData, dest, mode, matchMipToSize, imageIndex);
}

// Looks for a stored level to copy, without decompressing, into a width x height destination. If
// none matches, the destination is left unwritten.
void Texture2D::ExtractCompressedImageInternal(uint8_t* dest, int width, int height, int image) const
{
    if (m_TexData == nullptr)
    {
        ErrorString("Texture data can not be accessed");
        return;
    }
    if (!CheckReadAllowed(*this))
        return;
    for (int level = 0; level < GetStoredLevelCount(*m_TexData); ++level)
    {
        int w = 0, h = 0;
        size_t size = 0;
        const uint8_t* blocks = GetTextureDataLevel(*m_TexData, image, level, w, h, size);
        // Takes the first level that fits and equals the destination in at least one dimension.
        // For 256x128 data and a 64x64 destination, 256x128 and 128x64 are too wide and 64x32 is
        // taken. Level 0 needs only to fit, so a texture smaller than the destination is still
        // copied.
        if (blocks != nullptr && w <= width && h <= height && (w == width || h == height || level == 0))
        {
            CopyCompressedBlocks(m_TexData->GetFormat(), blocks, w, h, dest, width, height, true);
            return;
        }
    }
}

// "mip" selects the level of "dest" to fill; the source level is chosen by that level's size, not
// by the same number.
void Texture2D::ExtractMipLevel(SharedTextureData* dest, int image, int mip, bool copyCompressed, bool bilinear) const
{
    if (dest == nullptr || m_TexData == nullptr || !CheckReadAllowed(*this))
        return;
    int dw = 0, dh = 0;
    size_t dsize = 0;
    uint8_t* destination = const_cast<uint8_t*>(GetTextureDataLevel(*dest, image, mip, dw, dh, dsize));
    if (destination == nullptr)
        return;
    // Blocks are copied as they are only when the caller asks and the destination is compressed;
    // otherwise the image is extracted through a view of the destination level.
    if (IsCompressedTextureFormat(dest->GetFormat()) && copyCompressed)
    {
        ExtractCompressedImageInternal(destination, dw, dh, image);
        return;
    }
    ImageReference view;
    if (dest->GetImageReference(&view, image, mip))
        ExtractTextureDataImage(*m_TexData, &view, bilinear ? ImageReference::kBlitBilinear : ImageReference::kBlitCopy,
                                true, image);
}
