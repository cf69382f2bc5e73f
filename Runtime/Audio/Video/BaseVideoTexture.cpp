/*
 * Keeps a CPU pixel buffer for a video texture and carries it to the graphics device. A texture
 * enters a shared list when it is constructed and leaves it in MainThreadCleanup or the
 * destructor, whichever runs first; the static functions walk that list. InitVideoMemory sizes the
 * buffer and uploads it once, and pixels written later reach the device through UploadTextureData.
 * Device work is skipped while there is no device or no texture id.
 */
#include "Runtime/Audio/Video/BaseVideoTexture.h"

#include "Runtime/Audio/Video/MoviePlayback.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"

#include <algorithm>
#include <limits>

namespace
{
std::vector<BaseVideoTexture*>& VideoTextureList()
{
    static std::vector<BaseVideoTexture*> list;
    return list;
}

// 64 & 63 is 0 and passes; 48 & 47 is 32 and fails. Zero and negative sizes fail the first test.
bool VideoTextureIsPowerOfTwo(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// Over a copy: an update may add or remove video textures.
template <class Function> void ForEachVideoTexture(Function function)
{
    const std::vector<BaseVideoTexture*> textures = VideoTextureList();
    // The pointer is looked up in the live list before each call, so a texture that an earlier
    // call destroyed is passed over without being dereferenced. One added during the walk waits
    // for the next walk.
    for (BaseVideoTexture* texture : textures)
        if (std::find(VideoTextureList().begin(), VideoTextureList().end(), texture) != VideoTextureList().end())
            function(*texture);
}
} // namespace

BaseVideoTexture::BaseVideoTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Texture(label, mode)
{
    MoviePlayback::InitYUVTables();
    VideoTextureList().push_back(this);
    m_InList = true;
}

BaseVideoTexture::~BaseVideoTexture()
{
    RemoveFromVideoTextureList();
    ReleaseVideoMemory();
}

void BaseVideoTexture::RemoveFromVideoTextureList()
{
    if (!m_InList)
        return;
    std::vector<BaseVideoTexture*>& list = VideoTextureList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    m_InList = false;
}

const std::vector<BaseVideoTexture*>& BaseVideoTexture::GetVideoTextures()
{
    return VideoTextureList();
}

void BaseVideoTexture::MainThreadCleanup()
{
    DeleteGfxTexture();
    RemoveFromVideoTextureList();
    Texture::MainThreadCleanup();
}

void BaseVideoTexture::InitVideoMemory(int width, int height)
{
    if ((!VideoTextureIsPowerOfTwo(width) || !VideoTextureIsPowerOfTwo(height)) && GetGraphicsCaps().npotTextures == 0)
        WarningString("Warning! Video texture requires non-power-of-two-textures support in hardware.");
    // Stored before the checks below, so after a refused size the dimensions are set while the
    // buffer is null. Code that reads pixels must test the buffer, not the size.
    m_Width = width;
    m_Height = height;
    if (!m_UsesImageBuffer)
    {
        CreateGfxTextureAndUploadData();
        return;
    }
    ReleaseVideoMemory();
    if (height == std::numeric_limits<int>::max())
    {
        ErrorString("integer overflow in addition");
        return;
    }
    // The whole size in 64 bits, the 4 bytes per pixel included, and held
    // to a texture's bounds: a product that wraps must not become a small
    // buffer.
    const int64_t pixels = int64_t(width) * (int64_t(height) + 1);
    if (width < 0 || height < 0 || pixels > int64_t(std::numeric_limits<int>::max()))
    {
        ErrorString("integer overflow in multiplication");
        return;
    }
    // The largest size accepted, 4096 x 4096, takes 4096 * 4097 = 16,781,312 pixels, about 67 MB.
    if (width > kMaxVideoTextureDimension || height > kMaxVideoTextureDimension)
    {
        ErrorString(Format("Video texture size %dx%d is too large", width, height).c_str());
        return;
    }
    if (width == 0 || height == 0)
        return;
    // For 64 x 48 this takes 64 * 49 = 3136 pixels (12,544 bytes), and the buffer begins 64 pixels
    // in. MoviePlayback::ConvertYUVToImage writes into that leading row when the picture's height
    // is odd.
    m_ImageAllocation = static_cast<uint32_t*>(QUELT_MALLOC_ALIGNED(kMemTexture, size_t(pixels) * 4, 16));
    m_ImageBuffer = m_ImageAllocation + width;
    // 255 sets the lowest byte, which is alpha, and leaves the colours 0: opaque black. The
    // converter keeps that byte, so the alpha written here lasts.
    std::fill(m_ImageBuffer, m_ImageBuffer + size_t(width) * size_t(height), 255u);
    CreateGfxTextureAndUploadData();
}

void BaseVideoTexture::ReleaseVideoMemory()
{
    if (m_ImageAllocation != nullptr)
        QUELT_FREE(kMemTexture, m_ImageAllocation);
    // With both pointers null a second release does nothing; InitVideoMemory and the destructor
    // each call this.
    m_ImageAllocation = nullptr;
    m_ImageBuffer = nullptr;
}

void BaseVideoTexture::DeleteGfxTexture()
{
    if (IsGfxDeviceCreated() && m_TexID != kNoTextureID)
        GetGfxDevice().DeleteTexture(m_TexID);
}

void BaseVideoTexture::CreateGfxTextureAndUploadData()
{
    if (!IsGfxDeviceCreated() || m_TexID == kNoTextureID)
        return;
    GfxDevice& device = GetGfxDevice();
    const int colorSpace = GetActiveTextureColorSpace();
    if (m_UsesImageBuffer)
    {
        if (m_ImageBuffer == nullptr)
            return;
        // The upload uses the same id again, perhaps with a new size, so the old texture goes
        // first.
        device.DeleteTexture(m_TexID);
        device.UploadTexture2D(m_TexID, kTexDim2D, reinterpret_cast<const uint8_t*>(m_ImageBuffer),
                               size_t(m_Width) * size_t(m_Height) * 4, m_Width, m_Height, kTexFormatARGB32, 1, 0, 0,
                               colorSpace);
        TextureIDMapInsert(m_TexID, this);
        m_DidUpdateThisFrame = true;
    }
    device.SetTextureParams(m_TexID, kTexDim2D, 1, 1, 1, 0.0f, false, colorSpace, 2);
}

void BaseVideoTexture::UploadTextureData()
{
    if (m_ImageBuffer != nullptr && IsGfxDeviceCreated() && m_TexID != kNoTextureID)
        GetGfxDevice().UploadTextureSubData2D(m_TexID, reinterpret_cast<const uint8_t*>(m_ImageBuffer),
                                              size_t(m_Width) * size_t(m_Height) * 4, 0, 0, 0, m_Width, m_Height,
                                              GetBufferTextureFormat(), GetActiveTextureColorSpace());
    // A texture that works without an image buffer counts as updated at each call; one that needs
    // a buffer and has none does not.
    m_DidUpdateThisFrame = m_ImageBuffer != nullptr || !m_UsesImageBuffer;
}

bool BaseVideoTexture::ExtractImageImpl(ImageReference* dest, ImageReference::BlitMode mode, bool, int)
{
    if (m_ImageBuffer == nullptr || dest == nullptr)
        return false;
    ImageReference source(m_Width, m_Height, m_Width * 4, kTexFormatARGB32, m_ImageBuffer);
    dest->BlitImage(source, mode);
    return true;
}

void BaseVideoTexture::UpdateVideoTextures()
{
    ForEachVideoTexture(
        [](BaseVideoTexture& texture)
        {
            // Cleared for paused textures too, and before Update can set it, so that the flag
            // speaks of this frame alone.
            texture.m_DidUpdateThisFrame = false;
            if (texture.IsPlaying())
                texture.Update();
        });
}

void BaseVideoTexture::PauseVideoTextures()
{
    ForEachVideoTexture([](BaseVideoTexture& texture) { texture.Pause(); });
}

void BaseVideoTexture::StopVideoTextures()
{
    ForEachVideoTexture(
        [](BaseVideoTexture& texture)
        {
            texture.Stop();
            texture.UnloadFromGfxDevice(false);
            texture.UploadToGfxDevice();
        });
}

void BaseVideoTexture::VideoTextureHookA()
{
    ForEachVideoTexture([](BaseVideoTexture& texture) { texture.VideoHookA(); });
}

void BaseVideoTexture::VideoTextureHookB()
{
    ForEachVideoTexture([](BaseVideoTexture& texture) { texture.VideoHookB(); });
}
