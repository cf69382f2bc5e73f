// Texture2D: moving the pixel record to the device, with scaled and padded
// copies where the device cannot take the data's size.
#include "Runtime/Textures/Texture2D.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Textures/CrunchTextureDecompression.h"
#include "Runtime/Textures/DXTCompression.h"
#include "Runtime/Textures/TextureImageExtraction.h"
#include "Runtime/Textures/TextureMipChain.h"
#include "Runtime/Textures/TextureScaledCopies.h"
#include "Runtime/Textures/TextureUpload.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace
{
// Both textures of an upload take their flags from here. The readable flag is not among them:
// UploadTexture adds it for the main texture alone.
uint32_t CreateFlags(bool create, int initFlags)
{
    uint32_t flags = kUploadTextureAsStored;
    if (create)
        flags |= kUploadTextureCreate;
    if (initFlags & kTextureInitOSDrawingCompatible)
        flags |= kUploadTextureOSDrawingCompatible;
    return flags;
}
} // namespace

// The caps value works as a level: 0 refuses such sizes, 1 takes them without mips, 2 takes them
// with mips too. At level 1 a 100 x 60 texture therefore passes without a mip chain and fails with
// one.
bool Texture2D::IsNPOTAllowed() const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.npotTextures == 0)
        return false;
    // Level 1 devices may still want power of two sizes for compressed formats. At level 2 this
    // cap is not looked at.
    if (caps.npotTextures == 1 && caps.compressedTexturesNeedPOT && IsCompressedTextureFormat(GetTextureFormat()))
        return false;
    return HasMipMap() ? caps.npotTextures == 2 : true;
}

void Texture2D::UpdatePOTStatus()
{
    // At level 1 an odd size without mips is uploaded as it is but cannot repeat, so the stored
    // wrap mode itself is overwritten with clamp.
    m_PowerOfTwo = IsPowerOfTwoSize(m_Width) && IsPowerOfTwoSize(m_Height);
    if (!m_PowerOfTwo && !HasMipMap() && GetGraphicsCaps().npotTextures == 1)
        m_TextureSettings.m_WrapMode = kTexWrapClamp;
}

// Makes an unfilled record of the size the device takes, each side worked out by itself. The
// caller owns the returned reference.
SharedTextureData* Texture2D::AllocateScaledOrPaddedData(TextureFormat format) const
{
    const bool mipMap = HasMipMap();
    const int width = DeviceSize(m_Width, format, mipMap);
    const int height = DeviceSize(m_Height, format, mipMap);
    // The size is kept in 64 bits so that a large chain can be compared with the limit below
    // before it is narrowed to int.
    const int64_t chainSize =
        mipMap ? CalculateFullMipChainSize(width, height, format) : CalculateImageSize(width, height, format);
    const int mipCount = mipMap ? CalculateMipMapCount3D(width, height, 1) : 1;
    // Without a record the count is 0, and the max below keeps the division valid. With six
    // images, a chain above 357913941 bytes (INT_MAX / 6) gets an image size of 0.
    const int imageCount = m_TexData != nullptr ? m_TexData->GetImageCount() : 0;
    // A device size whose images pass 32 bits keeps no bytes: nothing is
    // copied into it.
    const int imageSize = chainSize <= INT_MAX / std::max(imageCount, 1) ? int(chainSize) : 0;
    return SharedTextureData::Create(kMemTexture, width, height, format, imageSize, imageCount, mipCount, true, true);
}

// Gives back two records, each with a reference that the caller must give up. Data the device can
// take is returned twice; otherwise scaled is resampled to the device size and unscaled keeps the
// pixels and pads them. m_TexData must not be null.
void Texture2D::CreateScaledAndPaddedData(SharedTextureData** scaled, SharedTextureData** unscaled)
{
    // The member itself is changed, so the texture stays 2D after this upload.
    if (m_TextureDimension == kTexDim1D)
        m_TextureDimension = kTexDim2D;
    const TextureFormat format = GetTextureFormat();
    const int block = GetTextureFormatBlockSize(format);
    // Both sides must be whole blocks as well as an allowed size. With blocks of 4, 100 x 60
    // passes the block test and 102 x 60 does not, as 102 leaves 2 over.
    if (m_Width % block == 0 && m_Height % block == 0 &&
        ((IsPowerOfTwoSize(m_Width) && IsPowerOfTwoSize(m_Height)) || IsNPOTAllowed()))
    {
        // One reference for each output. UploadTexture gives them up separately, and with fewer it
        // would use up the texture's own.
        m_TexData->AddRef();
        m_TexData->AddRef();
        *scaled = m_TexData;
        *unscaled = m_TexData;
        SetTexelSize(1.0f / float(m_Width), 1.0f / float(m_Height));
        return;
    }

    // Crunched data has no blocks to pad: copies are made from its DXT form.
    SharedTextureData* source = m_TexData;
    // Stays null when nothing was unpacked; source then remains the stored record, which must not
    // be released here.
    SharedTextureData* decrunched = nullptr;
    if (format == kTexFormatDXT1Crunched || format == kTexFormatDXT5Crunched)
    {
        decrunched = DecrunchTextureData(*m_TexData);
        if (decrunched != nullptr)
            source = decrunched;
    }
    // Taken from source rather than from the texture, because after unpacking the two differ and
    // the copies must match the bytes they are made from.
    const TextureFormat sourceFormat = source->GetFormat();
    // Scaling needs single pixels, so compressed data is scaled into RGBA32, while the padded copy
    // keeps the source format. Pad only usage needs no scaled copy.
    const bool padOnly = m_UsageMode == kTextureUsagePadOnly;
    *scaled =
        padOnly ? nullptr
                : AllocateScaledOrPaddedData(IsCompressedTextureFormat(sourceFormat) ? kTexFormatRGBA32 : sourceFormat);
    *unscaled = AllocateScaledOrPaddedData(sourceFormat);

    if (m_Width != 0 && m_Height != 0)
        FillScaledAndPaddedCopies(*source, *scaled, **unscaled);
    // The unpacked form is needed until the copies are filled and belongs to this method, so its
    // reference ends here.
    if (decrunched != nullptr)
        decrunched->Release();
    // UploadTexture sends scaled to the main texture, so the padded copy moves into that place.
    // The stored record fills the other one with a reference of its own, which lets the caller
    // release both outputs in the same way.
    if (padOnly)
    {
        *scaled = *unscaled;
        m_TexData->AddRef();
        *unscaled = m_TexData;
    }
}

// Checks the record, gets the two device records, uploads the main texture and, where the sizes
// differ, the unscaled one. forceCreate asks for new device storage even if the texture was
// uploaded before.
void Texture2D::UploadTexture(bool forceCreate)
{
    if (m_TexData == nullptr)
    {
        ErrorStringObject("No texture data available to upload", GetInstanceID());
        return;
    }
    // An empty record or a missing device ends the call with the pixels and the uploaded flags as
    // they were.
    if (m_TexData->GetWidth() == 0 || m_TexData->GetHeight() == 0 || !IsGfxDeviceCreated())
        return;
    // A record without valid bytes would have copies of its claimed size
    // made for nothing: it uploads the fallback pixel and keeps no size.
    const char* refusal = nullptr;
    // The test for bytes comes first because the crunch check reads them.
    if (!m_TexData->HasData())
        refusal = "no pixels to upload";
    else if (IsCrunchedTextureFormat(m_TexData->GetFormat()))
        refusal = CrunchedDataError(m_TexData->GetData(), size_t(uint32_t(m_TexData->GetImageSize())),
                                    m_TexData->GetWidth(), m_TexData->GetHeight(), m_TexData->GetMipCount(),
                                    std::max(m_TexData->GetImageCount(), 1));
    if (refusal != nullptr)
    {
        RefuseStoredData(refusal);
        UploadFallbackPixel();
        return;
    }
    SharedTextureData* scaled = nullptr;
    SharedTextureData* unscaled = nullptr;
    CreateScaledAndPaddedData(&scaled, &unscaled);
    const bool padOnly = m_UsageMode == kTextureUsagePadOnly;
    // Padding leaves the data in a larger image, so the device size and texel size must follow the
    // padded record: 100 x 60 padded to 128 x 64 gives a texel width of 1/128. This precedes the
    // mip count, which is derived from the same members.
    if (padOnly)
    {
        m_GLWidth = scaled->GetWidth();
        m_GLHeight = scaled->GetHeight();
        SetTexelSize(1.0f / float(m_GLWidth), 1.0f / float(m_GLHeight));
    }
    // Counted from the device size, not the data size: 128 x 64 gives 8 levels, from 128 down to
    // 1.
    const int mipCount = HasMipMap() ? CalculateMipMapCount3D(m_GLWidth, m_GLHeight, 1) : 1;
    uint32_t flags = CreateFlags(forceCreate || !m_TextureUploaded, m_InitFlags);
    if (m_IsReadable)
        flags |= kUploadTextureReadable;
    const int colorSpace = GetActiveTextureColorSpace();
    GfxDevice& device = GetGfxDevice();
    UploadTexture2DData(m_TexID, scaled->GetData(), size_t(uint32_t(scaled->GetImageSize())), scaled->GetWidth(),
                        scaled->GetHeight(), mipCount, scaled->GetFormat(), flags, m_UsageMode, colorSpace,
                        Texture::GetMasterTextureLimit(), device);
    TextureIDMapInsert(m_TexID, this);
    // Whether mips exist is read from the uploaded record, so this has to come before its
    // reference is given up.
    m_TextureSettings.Apply(m_TexID, GetDimension(), scaled->GetMipCount() > 1, colorSpace, GetShadowSamplingMode());
    m_TextureUploaded = true;
    device.ReleaseSharedTextureData(scaled);

    // With equal sizes the main texture already holds the unscaled pixels, and with pad only it
    // holds the padded ones. A second upload is not needed, but the reference still has to go.
    if ((m_GLWidth == m_TexData->GetWidth() && m_GLHeight == m_TexData->GetHeight()) || padOnly)
        unscaled->Release();
    else
    {
        // The second texture has its own uploaded flag, as it may need creating when the main one
        // already exists.
        const uint32_t unscaledFlags = CreateFlags(forceCreate || !m_UnscaledTextureUploaded, m_InitFlags);
        UploadTexture2DData(m_UnscaledTexID, unscaled->GetData(), size_t(uint32_t(unscaled->GetImageSize())),
                            unscaled->GetWidth(), unscaled->GetHeight(), std::max(unscaled->GetMipCount(), 1),
                            unscaled->GetFormat(), unscaledFlags, m_UsageMode, colorSpace,
                            Texture::GetMasterTextureLimit(), device);
        m_UnscaledTextureUploaded = true;
        TextureIDMapInsert(m_UnscaledTexID, this);
        m_TextureSettings.Apply(m_UnscaledTexID, GetDimension(), unscaled->GetMipCount() > 1, colorSpace,
                                GetShadowSamplingMode());
        device.ReleaseSharedTextureData(unscaled);
    }
    device.SetTextureName(m_TexID, GetName());
    // This comes last because the comparison above still reads the record's size. Afterwards
    // UploadToGfxDevice has to go back to the file for the pixels.
    if (!m_IsReadable)
        ReleaseTextureData();
}

// Puts the texture back on the device, from the pixels in memory if there are any and otherwise by
// reading the object again.
void Texture2D::UploadToGfxDevice()
{
    // Apply sets this when it gives up the pixels; a reload from file could not bring back what a
    // script wrote.
    if (m_IsUnreloadable)
        return;
    if (m_TexData != nullptr || m_IsReadable)
    {
        UploadTexture(true);
        return;
    }
    // Reading the object again can replace settings changed since it was loaded, so they are kept
    // aside, put back and then applied.
    const TextureSettings saved = m_TextureSettings;
    if (IsPersistentManagerCreated())
        GetPlayerPersistentManager().ReloadObjectFromFile(this);
    m_TextureSettings = saved;
    ApplySettings();
}

void Texture2D::UnloadFromGfxDevice(bool forceUnloadAll)
{
    // UploadToGfxDevice does nothing for such a texture, so once it is deleted by force that
    // method will not restore it.
    if (m_IsUnreloadable && !forceUnloadAll)
        return;
    DeleteGfxTexture();
}

void Texture2D::DeleteGfxTexture()
{
    // With no device there is nothing to delete, but the flags must still fall so that the next
    // upload creates its textures.
    if (!IsGfxDeviceCreated())
    {
        m_TextureUploaded = m_UnscaledTextureUploaded = false;
        return;
    }
    if (m_TextureUploaded)
    {
        GetGfxDevice().DeleteTexture(m_TexID);
        m_TextureUploaded = false;
    }
    if (m_UnscaledTextureUploaded)
    {
        GetGfxDevice().DeleteTexture(m_UnscaledTexID);
        m_UnscaledTextureUploaded = false;
    }
}

// Passes changed settings on without an upload. It asks HasMipMap() rather than a record, since
// the pixels may be gone.
void Texture2D::ApplySettings()
{
    const int colorSpace = GetActiveTextureColorSpace();
    m_TextureSettings.Apply(m_TexID, GetDimension(), HasMipMap(), colorSpace, GetShadowSamplingMode());
    if (m_UnscaledTextureUploaded)
        m_TextureSettings.Apply(m_UnscaledTexID, GetDimension(), HasMipMap(), colorSpace, GetShadowSamplingMode());
}

void Texture2D::UpdateImageData()
{
    // Mips must be built first: the upload may drop the pixels they are made from.
    RebuildMipMap();
    UploadTexture(false);
}

void Texture2D::UpdateImageDataDontTouchMipmap()
{
    UploadTexture(false);
}

void Texture2D::RebuildMipMap()
{
    if (!HasMipMap() || m_TexData == nullptr)
        return;
    if (IsCompressedTextureFormat(GetTextureFormat()))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    // Must come before the image pointers are taken, so that the new levels are not written into a
    // record shared with others.
    UnshareTextureData();
    for (int image = 0; image < m_TexData->GetImageCount(); ++image)
        GenerateMipChain(m_TexData->GetImageData(image), m_Width, m_Height, 1, m_TexData->GetFormat(),
                         size_t(uint32_t(m_TexData->GetImageSize())));
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    // Set before the upload, because UploadTexture reads m_IsReadable to choose its flags and to
    // decide whether the pixels are dropped.
    if (makeNoLongerReadable)
    {
        m_IsReadable = false;
        m_IsUnreloadable = true;
    }
    // Compressed data takes the plain path even when mips are asked for, since RebuildMipMap would
    // log an error and change nothing.
    if (IsCompressedTextureFormat(GetTextureFormat()) || !updateMipmaps)
        UpdateImageDataDontTouchMipmap();
    else
        UpdateImageData();
}

// Unpacks each level to RGBA32 in a scratch buffer, makes the texture anew in a DXT format and
// compresses the levels into it. The existing mips are carried over, not rebuilt from the top
// level.
void Texture2D::Compress(bool highQuality)
{
    if (!m_IsReadable)
    {
        ErrorStringObject(Format("Texture '%s' is not readable, Compress will not work. You can make the texture "
                                 "readable in the Texture Import Settings.",
                                 GetName())
                              .c_str(),
                          GetInstanceID());
        return;
    }
    const TextureFormat format = GetTextureFormat();
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Both formats must be supported although one is used. A compressed texture is left as it is,
    // without a message.
    if (!caps.supportsTextureFormat[kTexFormatDXT1] || !caps.supportsTextureFormat[kTexFormatDXT5] ||
        IsCompressedTextureFormat(format))
        return;
    const bool mipMap = HasMipMap();
    const int levels = mipMap ? CalculateMipMapCount3D(m_Width, m_Height, 1) : 1;
    const int width = m_Width, height = m_Height;
    const int64_t bufferSize = mipMap ? CalculateFullMipChainSize(width, height, kTexFormatRGBA32)
                                      : CalculateImageSize(width, height, kTexFormatRGBA32);
    dynamic_array<uint8_t> rgba(kMemTempAlloc);
    // Zero filled, so a level that could not be read is compressed from zeros and not from stray
    // memory.
    rgba.resize_initialized(size_t(bufferSize), 0);
    for (int level = 0; level < levels; ++level)
    {
        const int w = std::max(width >> level, 1), h = std::max(height >> level, 1);
        // The view lies directly over the level's place in the buffer. For 8 x 8 with mips, level
        // 1 starts at byte 256 and the whole chain takes 340.
        ImageReference view(w, h, w * 4, kTexFormatRGBA32,
                            rgba.data() + CalculateMipChainSize(width, height, kTexFormatRGBA32, level));
        if (m_TexData == nullptr)
            ErrorStringObject("Texture is not accessible.", GetInstanceID());
        else
            ExtractTextureDataImage(*m_TexData, &view, ImageReference::kBlitCopy, true, 0);
    }
    const bool alpha = HasAlphaTextureFormat(format);
    const TextureFormat target = alpha ? kTexFormatDXT5 : kTexFormatDXT1;
    // The texture's pixels are replaced here, which is why every level was copied out beforehand.
    if (!InitTexture(width, height, target, mipMap ? kTextureInitMipMap : 0, 1, -1))
    {
        ErrorStringObject("Unable to create destination texture", GetInstanceID());
        return;
    }
    for (int level = 0; level < levels; ++level)
    {
        UnshareTextureData();
        const int w = std::max(width >> level, 1), h = std::max(height >> level, 1);
        int lw = 0, lh = 0;
        size_t size = 0;
        // The level lookup returns a const pointer; writing through it relies on the record having
        // been unshared just above. A level that is not found is skipped.
        uint8_t* destination = const_cast<uint8_t*>(GetTextureDataLevel(*m_TexData, 0, level, lw, lh, size));
        if (destination != nullptr)
            CompressImageToDXT(w, h, rgba.data() + CalculateMipChainSize(width, height, kTexFormatRGBA32, level),
                               destination, alpha, highQuality);
    }
    UpdateImageDataDontTouchMipmap();
}

// Fills the record in memory; the device sees the bytes at the next Apply. Too few bytes fail, and
// any beyond the image size are ignored.
bool Texture2D::LoadRawTextureData(const void* data, size_t size)
{
    if (m_TexData == nullptr)
        return false;
    const TextureFormat format = GetTextureFormat();
    if (format == kTexFormatDXT1Crunched || format == kTexFormatDXT5Crunched)
    {
        // The record's size is an int, so a larger count is refused before the cast.
        if (size > 0x7FFFFFFFu)
            return false;
        // Crunched size depends on the content, so the record is made again to fit the bytes
        // given. Whether they unpack is not checked until UploadTexture.
        InitTextureInternal(m_Width, m_Height, format, int(size), 0, 1, m_MipCount);
    }
    if (size < size_t(uint32_t(m_TexData->GetImageSize())))
        return false;
    UnshareTextureData();
    std::memcpy(m_TexData->GetData(), data, size_t(uint32_t(m_TexData->GetImageSize())));
    return true;
}
