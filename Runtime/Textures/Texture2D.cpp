/*
 * Manages the pixels, sizes and device ids of a two-dimensional texture, and reads and writes its
 * stored form. Pixels live in a reference-counted record that several owners may share, and a
 * writer first takes a copy of its own. New textures pass the checks of InitTexture before
 * InitTextureInternal replaces the old image. Stored ones pass CheckStoredLayout inside Transfer
 * before any pixel memory is allocated. Data that fails leaves an empty texture and a logged
 * error. Two sizes are kept throughout: the data size, and the device size that
 * GetTextureDeviceSize derives from it.
 */
#include "Runtime/Textures/Texture2D.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"
#include "Runtime/Textures/CrunchTextureDecompression.h"

#include <climits>
#include <cstring>

QUELT_REGISTER_CORE_CLASS(Texture2D, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(Texture2D)

bool Texture2D::s_ScreenReadAllowed = true;

namespace
{
const int kMaxTextureSize = 16384;
// The most pixels a readable texture with no stored pixels is given as a
// blank image: the bound of an object's stored fields.
const uint64_t kMaxBlankImageBytes = uint64_t(64) << 20;

// Copies the highest set bit of v - 1 into every lower bit, then adds 1. For 5: 4 is binary 100,
// filled to 111, giving 8. The decrement keeps exact powers as they are: 4 becomes 3, then 4
// again. Zero gives 1.
uint32_t NextPowerOfTwo(uint32_t v)
{
    if (v <= 1)
        return 1;
    --v;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}

} // namespace

// Rounds up to whole blocks first, so 5 with a block size of 4 becomes 8, and then to a power of
// two where the device needs it.
int GetTextureDeviceSize(int size, TextureFormat format, bool mipMap)
{
    const int block = GetTextureFormatBlockSize(format);
    uint32_t n = uint32_t((size + block - 1) / block * block);
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Matters for a compressed texture without mips on a device of level 1: the general test below
    // would let its size through unchanged.
    if (IsCompressedTextureFormat(format) && caps.npotTextures <= 1 && caps.compressedTexturesNeedPOT)
        n = NextPowerOfTwo(n);
    // Mips need level 2, a single image only level 1. At level 1 an uncompressed size of 100
    // therefore becomes 128 with mips and stays 100 without.
    const bool covered = mipMap ? caps.npotTextures == 2 : caps.npotTextures >= 1;
    if (!covered)
        n = NextPowerOfTwo(n);
    return int(n);
}

// A second device id is made beside the base class's m_TexID, and MainThreadCleanup has to give
// both back.
Texture2D::Texture2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Texture(label, mode), m_UnscaledTexID(IsGfxDeviceCreated() ? GetRealGfxDevice().CreateTextureID() : kNoTextureID)
{
}

Texture2D::~Texture2D()
{
    ReleaseTextureData();
    DeleteGfxTexture();
}

void Texture2D::MainThreadCleanup()
{
    // An upload still in flight would land on ids that are about to go.
    if (m_AsyncFence.IsInFlight() && IsGfxDeviceCreated())
        GetGfxDevice().SyncAsyncResourceUpload(m_AsyncFence, 4);
    // The device texture is deleted while both ids are still held; the base class frees m_TexID at
    // the end.
    DeleteGfxTexture();
    TextureIDMapErase(m_UnscaledTexID);
    if (m_UnscaledTexID != kNoTextureID && IsGfxDeviceCreated())
        GetRealGfxDevice().FreeTextureID(m_UnscaledTexID);
    m_UnscaledTexID = kNoTextureID;
    Super::MainThreadCleanup();
}

void Texture2D::Reset()
{
    Super::Reset();
    m_TextureSettings.Reset();
}

MemLabelIdentifier Texture2D::GetTextureDataMemoryLabel() const
{
    return GetMemoryLabel() == kMemTextureCache ? kMemTextureCache : kMemTexture;
}

// Gives up this object's reference only; a record that others still hold lives on.
void Texture2D::ReleaseTextureData()
{
    if (m_TexData != nullptr)
        m_TexData->Release();
    m_TexData = nullptr;
}

// The static flag goes one way here: refusing access to one texture clears it, and allowing access
// later does not set it again.
void Texture2D::SetSecurityPolicyAllowAccess(bool allow)
{
    m_ReadAllowed = allow;
    if (!allow)
        s_ScreenReadAllowed = false;
}

int Texture2D::DeviceSize(int size, TextureFormat format, bool mipMap) const
{
    return GetTextureDeviceSize(size, format, mipMap);
}

// The caller gets a reference of its own and has to release it. While it is held,
// UnshareTextureData sees a count above 1 and copies, so writes made through GetWritableImageData
// do not reach the caller's pixels.
SharedTextureData* Texture2D::AcquireSharedTextureData()
{
    if (m_TexData == nullptr)
        return nullptr;
    m_TexData->AddRef();
    return m_TexData;
}

// Copy on write: a count of 1 means this object is the sole owner and nothing is copied. Otherwise
// m_TexData changes, and pointers taken from it earlier still lead to the shared record.
void Texture2D::UnshareTextureData()
{
    if (m_TexData == nullptr || m_TexData->GetRefCount() == 1)
        return;
    SharedTextureData* copy = SharedTextureData::Copy(*m_TexData);
    m_TexData->Release();
    m_TexData = copy;
}

bool Texture2D::GetImageReferenceInternal(ImageReference* out, int imageIndex, int mipLevel) const
{
    if (m_TexData == nullptr)
    {
        *out = ImageReference();
        return false;
    }
    return m_TexData->GetImageReference(out, imageIndex, mipLevel);
}

// Const only for the object: the pointer may lead into shared pixels. Code that writes should go
// through GetWritableImageData. Null when there is no record.
uint8_t* Texture2D::GetImageData(int imageIndex) const
{
    return m_TexData != nullptr ? m_TexData->GetImageData(imageIndex) : nullptr;
}

uint8_t* Texture2D::GetWritableImageData(int imageIndex)
{
    UnshareTextureData();
    return GetImageData(imageIndex);
}

// The record's format wins over the member. A member of -1, which RefuseStoredData leaves behind,
// is reported as ARGB32.
TextureFormat Texture2D::GetTextureFormat() const
{
    if (m_TexData != nullptr)
        return m_TexData->GetFormat();
    return m_TextureFormat == -1 ? kTexFormatARGB32 : TextureFormat(m_TextureFormat);
}

// Counts a full chain for the data size, whereas m_MipCount is limited by the device size, so the
// two may differ.
int Texture2D::CountDataMipmaps() const
{
    return HasMipMap() ? CalculateMipMapCount3D(m_Width, m_Height, 1) : 1;
}

// Every check comes before the first change, so a false result leaves the old image in place. A
// bad size or format logs an error; an image count or byte size that does not fit returns false
// silently.
bool Texture2D::InitTexture(int width, int height, TextureFormat format, int flags, int imageCount, int mipCount,
                            intptr_t nativeTexture)
{
    // The casts catch negative values too: -1 becomes 4294967295, far above the limit.
    if (uint32_t(width) > uint32_t(kMaxTextureSize) || uint32_t(height) > uint32_t(kMaxTextureSize))
    {
        ErrorStringObject("Texture has out of range width / height", GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ErrorStringObject("TextureFormat is invalid!", GetInstanceID());
        return false;
    }
    const bool mipMap = (flags & kTextureInitMipMap) != 0;
    if (mipCount == -1)
        mipCount =
            mipMap ? CalculateMipMapCount3D(DeviceSize(width, format, true), DeviceSize(height, format, true), 1) : 1;
    // Stays 0 for an empty texture and for crunched formats, whose packed size does not follow
    // from width and height.
    int64_t imageSize = 0;
    if (format != kTexFormatDXT1Crunched && format != kTexFormatDXT5Crunched && width > 0 && height > 0)
        imageSize =
            mipMap ? CalculateFullMipChainSize(width, height, format) : CalculateImageSize(width, height, format);
    // The record keeps the image size in 32 signed bits: a larger one is
    // refused before anything is allocated.
    if (imageCount < 0 || imageSize > INT_MAX)
        return false;
    // Multiplied in 64 bits so that the product cannot wrap: six images of 1 GiB give 6442450944,
    // which is refused, where 32 bits would have kept 2147483648. The padding has to fit below the
    // limit as well.
    const uint64_t total = uint64_t(imageSize) * uint32_t(imageCount);
    if (total > 0xFFFFFFFFu || total + SharedTextureData::GetPixelPadding(format) > 0xFFFFFFFFu)
        return false;
    if (nativeTexture != 0)
    {
        GetGfxDevice().UpdateExternalTextureFromNative(m_TexID, nativeTexture, kTexDim2D);
        flags |= kTextureInitNoPixelRecord;
    }
    InitTextureInternal(width, height, format, int(imageSize), flags, imageCount, mipCount);
    return true;
}

// Expects arguments that InitTexture has checked. The old pixel record is always dropped, the
// device texture only without kTextureInitKeepDeviceTexture.
void Texture2D::InitTextureInternal(int width, int height, TextureFormat format, int imageSize, int flags,
                                    int imageCount, int mipCount)
{
    ReleaseTextureData();
    if ((flags & kTextureInitKeepDeviceTexture) == 0)
        DeleteGfxTexture();
    const bool mipMap = (flags & kTextureInitMipMap) != 0;
    m_TextureDimension = kTexDim2D;
    m_InitFlags = flags;
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    m_GLWidth = DeviceSize(width, format, mipMap);
    m_GLHeight = DeviceSize(height, format, mipMap);
    const int maxMips = CalculateMipMapCount3D(m_GLWidth, m_GLHeight, 1);
    // A count out of range falls back to 1 and is not clamped: with at most 9 levels, a request
    // for 10 gives a single level.
    m_MipCount = mipCount > 0 && mipCount <= maxMips ? mipCount : 1;
    if ((flags & kTextureInitNoPixelRecord) == 0)
        m_TexData = SharedTextureData::Create(GetTextureDataMemoryLabel(), width, height, format, imageSize, imageCount,
                                              m_MipCount, (flags & kTextureInitNoFill) == 0, true);
    SetTexelSize(1.0f / float(m_GLWidth), 1.0f / float(m_GLHeight));
    UpdatePOTStatus();
}

// Keeps the format and whether there are mips, but counts the levels anew for the new size. The
// old pixels are not carried over, and a texture in a compressed format is refused.
bool Texture2D::Resize(int width, int height)
{
    return ResizeWithFormat(width, height, GetTextureFormat(), HasMipMap() ? kTextureInitMipMap : 0);
}

bool Texture2D::ResizeWithFormat(int width, int height, TextureFormat format, int mipFlag)
{
    if (!m_IsReadable)
    {
        ErrorStringObject("Texture is not readable.", GetInstanceID());
        return false;
    }
    if (IsCompressedTextureFormat(format))
    {
        ErrorStringObject("Can't resize to a compressed texture format", GetInstanceID());
        return false;
    }
    return InitTexture(width, height, format, mipFlag, 1, -1, 0);
}

// Leaves a consistent empty texture: no pixels, size 0, one level, format unset. The stream info
// is cleared too, so a path from refused data does not remain in the object.
void Texture2D::RefuseStoredData(const char* reason)
{
    ErrorStringObject(Format("Texture '%s' has invalid stored data: %s", GetName(), reason).c_str(), GetInstanceID());
    ForgetImage();
    DeleteGfxTexture();
    m_TextureFormat = -1;
    m_MipCount = 1;
    m_TextureDimension = kTexDim2D;
    m_StreamData = StreamingInfo();
}

// The texel size returns to 1 because a device size of 0 has no reciprocal. Format, mip count and
// stream info are left to the caller.
void Texture2D::ForgetImage()
{
    ReleaseTextureData();
    m_Width = m_Height = 0;
    m_GLWidth = m_GLHeight = 0;
    SetTexelSize(1.0f, 1.0f);
}

// Returns null for a layout that may be loaded, else the reason for refusing it. It changes
// nothing and looks only at the numbers. Size and format are tested first because the later size
// calculations rely on them.
const char* Texture2D::CheckStoredLayout(int width, int height, int format, int imageSize, int imageCount, int mipCount,
                                         uint32_t byteCount) const
{
    if (uint32_t(width) > uint32_t(kMaxTextureSize) || uint32_t(height) > uint32_t(kMaxTextureSize))
        return "width or height out of range";
    if (!IsValidTextureFormat(TextureFormat(format)))
        return "invalid texture format";
    if (imageCount < 0 || imageCount > GetMaxImageCount())
        return "wrong image count";
    const TextureFormat f = TextureFormat(format);
    const bool crunched = f == kTexFormatDXT1Crunched || f == kTexFormatDXT5Crunched;
    // An empty texture ends here, valid only if it claims no bytes; its mip count is not looked
    // at.
    if (width == 0 || height == 0)
        return imageSize == 0 && byteCount == 0 ? nullptr : "data for an empty size";
    // Uploads read whole images of the stored size.
    if (imageCount == 0)
        return "no image for a size";
    const int maxMips = CalculateMipMapCount3D(DeviceSize(width, f, true), DeviceSize(height, f, true), 1);
    if (mipCount < 1 || mipCount > maxMips)
        return "wrong mip count";
    // Plain formats must match exactly: 256 x 256 RGBA32 without mips has to store 262144. A
    // crunched size cannot be computed from the dimensions, so only its sign is tested here, and
    // Transfer checks a single image's bytes after reading them.
    if (!crunched)
    {
        const int64_t expected =
            mipCount > 1 ? CalculateFullMipChainSize(width, height, f) : CalculateImageSize(width, height, f);
        if (imageSize != expected)
            return "image size does not match width, height and format";
    }
    else if (imageSize < 0)
        return "negative image size";
    const uint64_t total = uint64_t(uint32_t(imageSize)) * uint32_t(imageCount);
    if (total + SharedTextureData::GetPixelPadding(f) > 0xFFFFFFFFu)
        return "image size too large";
    // Zero passes, since the pixels may lie in a stream or be absent; Transfer tells these cases
    // apart.
    if (byteCount != 0 && byteCount != total)
        return "byte count does not match the images";
    return nullptr;
}

// Serves reading and writing alike, so the order of the calls is the stored layout. Size, format
// and counts go through locals, and a read puts them into the object only after CheckStoredLayout
// has accepted them.
template <class TransferFunction> void Texture2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    UnshareTextureData();

    int32_t width = m_TexData != nullptr ? m_TexData->GetWidth() : 0;
    int32_t height = m_TexData != nullptr ? m_TexData->GetHeight() : 0;
    int32_t imageSize = m_TexData != nullptr ? m_TexData->GetImageSize() : 0;
    int32_t format = m_TexData != nullptr ? int32_t(m_TexData->GetFormat()) : m_TextureFormat;
    int32_t mipCount = m_TexData != nullptr ? m_TexData->GetMipCount() : 1;
    // A layout without the image count holds the class's images.
    int32_t imageCount = transfer.IsReading()   ? GetMaxImageCount()
                         : m_TexData != nullptr ? m_TexData->GetImageCount()
                                                : 0;

    transfer.Transfer(width, "m_Width", kNotEditableFlag);
    transfer.Transfer(height, "m_Height", kNotEditableFlag);
    transfer.Transfer(imageSize, "m_CompleteImageSize", kNotEditableFlag);
    transfer.Transfer(format, "m_TextureFormat", kHideInEditorMask);
    // Version 1 stored a flag in place of the count, so the count is derived from the device size,
    // as InitTexture does. A bad format or size skips the derivation and is refused further down.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        bool mipMap = false;
        transfer.Transfer(mipMap, "m_MipMap", kNotEditableFlag);
        if (IsValidTextureFormat(TextureFormat(format)) && uint32_t(width) <= uint32_t(kMaxTextureSize) &&
            uint32_t(height) <= uint32_t(kMaxTextureSize))
            mipCount = mipMap ? CalculateMipMapCount3D(DeviceSize(width, TextureFormat(format), true),
                                                       DeviceSize(height, TextureFormat(format), true), 1)
                              : 1;
    }
    else
        transfer.Transfer(mipCount, "m_MipCount", kNotEditableFlag);
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Transfer(m_ReadAllowed, "m_ReadAllowed", kNotEditableFlag);
    transfer.Align();
    transfer.Transfer(imageCount, "m_ImageCount", kNotEditableFlag);
    transfer.Transfer(m_TextureDimension, "m_TextureDimension", kHideInEditorMask);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_UsageMode, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");

    // Pixels kept in a resource file are not in the object as well.
    uint32_t byteCount = uint32_t(uint64_t(uint32_t(imageCount)) * uint32_t(imageSize));
    // When writing, the count becomes 0 if a stream path is set or there are no pixels. When
    // reading, the computed value is just a start that the stored count replaces.
    if (!transfer.IsReading() &&
        (!m_StreamData.path.empty() || m_TexData == nullptr || m_TexData->GetData() == nullptr))
        byteCount = 0;
    // The count comes first, then the bytes, then the stream info. Every path below keeps this
    // order, refusals included.
    transfer.TransferTypeless(&byteCount, "image data", kHideInEditorMask);

    if (!transfer.IsReading())
    {
        transfer.TransferTypelessData(byteCount, m_TexData != nullptr ? m_TexData->GetData() : nullptr);
        transfer.TransferResourceImage(kStreamingResourceImage, "m_StreamData", m_StreamData, nullptr, 0);
        return;
    }

    // The dimension is read into the object: a value outside the class's
    // enum must not stay there.
    QueltStr refusal;
    if (!IsStoredDimensionAllowed(m_TextureDimension))
        refusal = Format("unknown texture dimension %d", m_TextureDimension);
    else if (const char* reason = CheckStoredLayout(width, height, format, imageSize, imageCount, mipCount, byteCount))
        refusal = reason;
    if (!refusal.empty())
    {
        // The stream info is transferred before RefuseStoredData runs. The other way round, the
        // read would fill m_StreamData again after it had been cleared.
        transfer.TransferTypelessData(byteCount, nullptr);
        transfer.TransferResourceImage(kStreamingResourceImage, "m_StreamData", m_StreamData, nullptr, 0);
        RefuseStoredData(refusal.c_str());
        return;
    }

    const TextureFormat textureFormat = TextureFormat(format);
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    // The stored mip count decides here whether the device size follows the rule for mips.
    m_GLWidth = DeviceSize(width, textureFormat, mipCount > 1);
    m_GLHeight = DeviceSize(height, textureFormat, mipCount > 1);
    m_MipCount = mipCount;
    ReleaseTextureData();
    DeleteGfxTexture();
    if (byteCount == 0)
    {
        // No pixels in the object: the stream info decides, before anything
        // is allocated, whether the claimed size has bytes behind it.
        transfer.TransferTypelessData(0, nullptr);
        transfer.TransferResourceImage(kStreamingResourceImage, "m_StreamData", m_StreamData, nullptr, 0);
        const uint64_t claimed = uint64_t(uint32_t(imageCount)) * uint32_t(imageSize);
        // A stream fills the device texture, and its pixels are released
        // once uploaded: a readable copy would only ever hold zeros.
        const bool streamed = !m_StreamData.path.empty();
        // Blank crunched bytes never unpack.
        if (!streamed && IsCrunchedTextureFormat(textureFormat))
        {
            RefuseStoredData("crunched pixels are claimed, but neither the object nor a stream holds any");
            return;
        }
        // The limit itself is allowed: 4096 x 4096 RGBA32 without mips is 67108864 bytes, exactly
        // 64 MiB, and loads blank, while 8192 x 8192 is refused. Files of built-in resources are
        // exempt.
        if (!streamed && m_IsReadable && claimed > kMaxBlankImageBytes && !transfer.HasFlag(kIsBuiltinResourcesFile))
        {
            RefuseStoredData(Format("%d x %d pixels of %lld bytes are claimed, but neither the object nor a stream "
                                    "holds any",
                                    width, height, (long long)claimed)
                                 .c_str());
            return;
        }
        // A record is created in either case, so size, format and mip count can still be asked for
        // when it holds no pixels.
        const bool allocate = !streamed && (m_IsReadable || transfer.HasFlag(kIsBuiltinResourcesFile));
        m_TexData = SharedTextureData::Create(GetTextureDataMemoryLabel(), width, height, textureFormat, imageSize,
                                              imageCount, mipCount, true, allocate);
    }
    else
    {
        // byteCount is known to equal imageSize times imageCount here, so the bytes read next
        // match the size the record is made for.
        m_TexData = SharedTextureData::Create(GetTextureDataMemoryLabel(), width, height, textureFormat, imageSize,
                                              imageCount, mipCount, true, true);
        transfer.TransferTypelessData(byteCount, m_TexData->GetData());
        // Pixels are read as untyped bytes, so their byte order has to be changed here, by what
        // the format says of the components.
        if (transfer.ConvertEndianess() || transfer.HasFlag(kSwapEndianess))
            SwapPixelComponents(m_TexData->GetData(), byteCount, textureFormat);
        transfer.TransferResourceImage(kStreamingResourceImage, "m_StreamData", m_StreamData, nullptr, 0);
        // Crunched bytes that cannot unpack to this size would leave a
        // texture of the claimed size with nothing to show. (A cube keeps
        // its faces' one container in its first image, checked when
        // uploaded.)
        if (IsCrunchedTextureFormat(textureFormat) && imageCount == 1)
            if (const char* reason = CrunchedDataError(m_TexData->GetData(), byteCount, width, height, mipCount, 1))
            {
                // The stream info has been read by now, so clearing it in RefuseStoredData lasts.
                RefuseStoredData(reason);
                return;
            }
    }
    // Guards the division for an empty texture, whose texel size stays as it was.
    if (m_GLWidth > 0 && m_GLHeight > 0)
        SetTexelSize(1.0f / float(m_GLWidth), 1.0f / float(m_GLHeight));
    UpdatePOTStatus();
    // Reached only by a read that passed the checks above; writes and refusals return earlier and
    // leave the flag alone.
    m_StreamRefused = false;
}

// The cube map's transfer runs this one first, from its own source.
template void Texture2D::Transfer<StreamedBinaryWrite<false>>(StreamedBinaryWrite<false>&);
// The template's body is in this source alone, so another source that calls it with a transfer
// type absent from this list could fail to link.
template void Texture2D::Transfer<StreamedBinaryWrite<true>>(StreamedBinaryWrite<true>&);
template void Texture2D::Transfer<StreamedBinaryRead<false>>(StreamedBinaryRead<false>&);
template void Texture2D::Transfer<StreamedBinaryRead<true>>(StreamedBinaryRead<true>&);
template void Texture2D::Transfer<SafeBinaryRead>(SafeBinaryRead&);
template void Texture2D::Transfer<ProxyTransfer>(ProxyTransfer&);
template void Texture2D::Transfer<RemapPPtrTransfer>(RemapPPtrTransfer&);
