/*
 * Makes the small objects the solver writes through and the engine textures that receive GI
 * output. An updater only borrows its texel pointer, while a texture made from an updater takes it
 * over and releases it with itself. The engine textures are produced, reset and awoken first, then
 * sized, given pixels of their own, zeroed and uploaded, in that order. Unusable arguments give
 * null.
 */
#include "Runtime/GI/Enlighten/GITextures.h"

#include "Runtime/Core/Allocator/MemoryLabels.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"

#include <cstring>

// Width and height come before the texels here but after them in CreateGIGpuTextureUpdater, and
// the neighbouring ints would swap without a compile error.
QueltGPUTextureUpdater::QueltGPUTextureUpdater(int code, int rowPitch, int width, int height, uint8_t* texels,
                                               int colorSpace, int rgbmRange, int outputType)
    : m_Code(code), m_RowPitch(rowPitch), m_Width(width), m_Height(height), m_Texels(texels), m_ColorSpace(colorSpace),
      m_RgbmRange(rgbmRange), m_OutputType(outputType)
{
}

// Pairs with the GeoNew in CreateGIGpuTextureUpdater. The texel memory belongs to someone else and
// stays.
void QueltGPUTextureUpdater::Release()
{
    Geo::GeoDelete(this);
}

void QueltGPUTexture::Release()
{
    // The updater goes first, because the pointer to it is lost with this object. A caller that
    // has wrapped an updater must not release it again.
    if (m_Updater != nullptr)
        m_Updater->Release();
    m_Updater = nullptr;
    Geo::GeoDelete(this);
}

QueltGPUTexture* CreateGIGpuTexture(QueltGPUTextureUpdater* updater)
{
    if (updater == nullptr)
        return nullptr;
    return Geo::GeoNew<QueltGPUTexture>(updater);
}

QueltGPUTextureUpdater* CreateGIGpuTextureUpdater(int code, int rowPitch, uint8_t* texels, int width, int height,
                                                  int colorSpace, int rgbmRange, int outputType)
{
    if (texels == nullptr)
        return nullptr;
    return Geo::GeoNew<QueltGPUTextureUpdater>(code, rowPitch, width, height, texels, colorSpace, rgbmRange,
                                               outputType);
}

// The texture returned has no size or pixels yet; the caller still has to initialise it.
Texture2D* CreateTexture2DObject(int awakeMode, int memoryLabel)
{
    Object* object = Object::Produce(ClassID(Texture2D), 0, MemLabelIdentifier(memoryLabel), kCreateObjectDefault);
    Texture2D* texture = static_cast<Texture2D*>(object);
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->AwakeFromLoad(AwakeFromLoadMode(awakeMode));
    return texture;
}

Texture2D* CreateGIAtlasTexture(int width, int height, int format, int usageMode, const char* name)
{
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return nullptr;
    Texture2D* texture = CreateTexture2DObject(kAwakeCreatedFromCode, kMemBaseObject);
    if (texture == nullptr)
        return nullptr;
    texture->SetHideFlags(kHideAndDontSave);
    texture->InitTexture(width, height, TextureFormat(format), 0, 1, -1, 0);
    texture->SetName(name);
    texture->SetUsageMode(usageMode);
    // Systems sit side by side in an atlas: a system at its edge must not
    // read the far side's texels.
    texture->SetWrapMode(1);
    // Comes before the writable pointer is asked for, so that the zeroes land in this texture's
    // own data.
    texture->UnshareTextureData();
    if (uint8_t* pixels = texture->GetWritableImageData(0))
        std::memset(pixels, 0, size_t(texture->GetRawImageDataSize()));
    // Uploading after the clear makes the device copy start from zeroes too.
    texture->UpdateImageDataDontTouchMipmap();
    return texture;
}

Cubemap* CreateGICubemap(int size, int format, int usageMode, bool mipMaps)
{
    // A power of two shares no bit with the number below it: 16 & 15 is 0 and passes, 12 & 11 is 8
    // and is refused. Zero would pass that test, so it is ruled out first.
    if (size <= 0 || size > 4096 || (size & (size - 1)) != 0)
        return nullptr;
    Object* object = Object::Produce(ClassID(Cubemap), 0, MemLabelIdentifier(kMemBaseObject), kCreateObjectDefault);
    Cubemap* cubemap = static_cast<Cubemap*>(object);
    if (cubemap == nullptr)
        return nullptr;
    cubemap->Reset();
    cubemap->AwakeFromLoad(kAwakeCreatedFromCode);
    cubemap->SetHideFlags(kHideAndDontSave);
    // On failure the cubemap is destroyed here, since the caller gets only null and could not free
    // a hidden object.
    if (!cubemap->InitTexture(size, size, TextureFormat(format), mipMaps ? kTextureInitMipMap : 0, 6, mipMaps ? -1 : 1,
                              0))
    {
        DestroySingleObject(cubemap);
        return nullptr;
    }
    cubemap->SetFilterMode(2);
    cubemap->SetName("Quelt GI cubemap");
    cubemap->SetUsageMode(usageMode);
    cubemap->UnshareTextureData();
    for (int face = 0; face < cubemap->GetImageCount(); ++face)
        if (uint8_t* pixels = cubemap->GetWritableImageData(face))
            std::memset(pixels, 0, size_t(cubemap->GetRawImageDataSize()));
    // The cube upload reaches for the device unchecked.
    if (IsGfxDeviceCreated())
        cubemap->UpdateImageDataDontTouchMipmap();
    return cubemap;
}

// The kit gets null either way; only the logged error tells a failed request from one that worked.
Enlighten::IGpuTexture* GITextureFactory::CreateDynamicCubemap(int size)
{
    Cubemap* cubemap = CreateGICubemap(size, kTexFormatRGBA32, 2, true);
    if (cubemap == nullptr)
    {
        ErrorString("Error allocating texture for dynamic cubemap.");
        return nullptr;
    }
    // The kit gets no object, so nothing could ever refer to the cubemap or
    // free it: a hidden, never-unloaded texture per request otherwise.
    DestroySingleObject(cubemap);
    return nullptr;
}
