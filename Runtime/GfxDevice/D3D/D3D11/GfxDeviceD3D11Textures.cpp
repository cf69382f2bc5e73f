// The texture, render-surface and render-target operations of the
// Direct3D 11 device object, and its per-stage texture binding caches.

#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11FormatTables.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Initialize.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11RenderSurfaces.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11RenderTargets.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11TextureStoreDevice.h"
#include "Runtime/GfxDevice/GfxRenderTargetSetup.h"

#include <algorithm>
#include <cstring>

namespace
{
// Reinterprets the opaque D3D11Object pointer without any check and without touching the reference
// count. The caller must know that the object really implements T, because a wrong T compiles
// without complaint.
template <typename T> T* AsD3D11Type(D3D11Object* object)
{
    return reinterpret_cast<T*>(object);
}
} // namespace

// ---- texture binding -------------------------------------------------------------

void GfxDeviceD3D11::SetTextures(int stage, int count, const GfxTextureBinding* textures)
{
    // A stage out of range or a null array drops the whole call, whereas a bad unit inside the
    // loop below drops only its own binding.
    if (stage < 0 || stage >= kStages || textures == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        const GfxTextureBinding& binding = textures[i];
        const int slot = binding.textureUnit;
        const int sampler = binding.samplerUnit;
        // Only the upper bound of the sampler is tested here, since a negative sampler unit is a
        // legal way to bind a texture without one. The texture slot has to be within 0 and
        // kTextureSlots - 1 because it indexes the cache directly.
        if (slot < 0 || slot >= kTextureSlots || sampler >= kTextureSlots)
            continue;
        const int32_t id = int32_t(binding.texture);
        // The store call is skipped only when both caches agree. The sampler cache holds the
        // texture id last bound through that sampler unit, not a sampler state. With texture 7 in
        // slot 3 and sampler 3, a repeat is skipped; if sampler 3 has since served texture 9, the
        // binding goes out again. A binding with sampler -1 is never skipped.
        if (m_TextureCache[stage][slot] == id && sampler >= 0 && m_SamplerCache[stage][sampler] == id)
            continue;
        if (!m_Store->SetTexture(stage, slot, sampler, binding.texture))
        {
            // Unknown, or the texture being rendered into: the slot reads
            // nothing rather than what was bound before.
            if (stage >= 1)
                m_ResourceApi->SetShaderResource(stage, slot, nullptr);
            // Marking the slot as -1 makes the next request for the same texture reach the store
            // again, so a bind that failed once is retried rather than taken as done.
            m_TextureCache[stage][slot] = -1;
            continue;
        }
        // The caches are written only after the store has accepted the binding, so an id in them
        // stands for a bind that succeeded.
        m_TextureCache[stage][slot] = id;
        if (sampler >= 0)
            m_SamplerCache[stage][sampler] = id;
    }
}

// Removes a texture from the shader slots where the cache says it is bound and forgets it in both
// caches. Methods here that change, replace or delete a texture call this first; otherwise
// SetTextures could find the old id in its caches and skip a bind that is now needed. The stage
// loop starts at 1, the same limit SetTextures uses before it clears a slot through m_ResourceApi.
void GfxDeviceD3D11::UnbindD3D11Texture(TextureID texture)
{
    const int32_t id = int32_t(texture);
    for (int stage = 1; stage < kStages; ++stage)
        for (int slot = 0; slot < kTextureSlots; ++slot)
        {
            // There is no early exit, because one texture can sit in several slots: a texture in
            // slots 0 and 2 of stage 1 is cleared from both.
            if (m_TextureCache[stage][slot] == id)
            {
                m_ResourceApi->SetShaderResource(stage, slot, nullptr);
                m_TextureCache[stage][slot] = -1;
            }
            // One loop index serves both caches, as sampler units share the kTextureSlots bound.
            // Sampler entries are only forgotten and no API call is made for them.
            if (m_SamplerCache[stage][slot] == id)
                m_SamplerCache[stage][slot] = -1;
        }
}

void GfxDeviceD3D11::SetTextureParams(TextureID texture, int, int filter, int wrap, int anisoLevel, float mipBias,
                                      bool hasMipMaps, int, int shadowSamplingMode)
{
    // Filter, wrap and the other parameters belong to the texture id, so an unchanged id says
    // nothing about unchanged parameters. Dropping the cache entries lets the next SetTextures
    // pass them on through the store.
    UnbindD3D11Texture(texture);
    m_Store->SetTextureParams(texture, filter, wrap, anisoLevel, mipBias, hasMipMaps, shadowSamplingMode);
}

// ---- texture creation and upload ----------------------------------------------------

void GfxDeviceD3D11::UploadTexture2D(TextureID texture, int dim, const uint8_t* data, size_t dataSize, int width,
                                     int height, int format, int mipCount, uint32_t uploadFlags, int lightmapFormat,
                                     int colorSpace)
{
    UnbindD3D11Texture(texture);
    m_Store->UploadTexture2D(texture, dim, data, dataSize, width, height, format, mipCount, uploadFlags, lightmapFormat,
                             colorSpace);
}

void GfxDeviceD3D11::UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel,
                                            int x, int y, int width, int height, int format, int)
{
    // Unlike the full uploads, this leaves bindings and cache entries alone: the id stays bound
    // where it was while the store updates the region.
    m_Store->UploadTextureSubData2D(texture, data, dataSize, mipLevel, x, y, width, height, format);
}

void GfxDeviceD3D11::UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize,
                                       int size, int format, int mipCount, uint32_t, int colorSpace)
{
    UnbindD3D11Texture(texture);
    m_Store->UploadTextureCube(texture, data, dataSize, faceDataSize, size, format, mipCount, colorSpace);
}

void GfxDeviceD3D11::UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height,
                                     int depth, int format, int mipCount, uint32_t)
{
    UnbindD3D11Texture(texture);
    m_Store->UploadTexture3D(texture, data, dataSize, width, height, depth, format, mipCount);
}

void GfxDeviceD3D11::DeleteTexture(TextureID texture)
{
    // The order matters: the slots are cleared while the id still belongs to the old texture. If
    // its cache entries stayed behind, a later texture given the same id would look as if it were
    // already bound.
    UnbindD3D11Texture(texture);
    m_Store->DeleteTexture(texture);
}

TextureTileSize GfxDeviceD3D11::CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount,
                                                    int colorSpace)
{
    UnbindD3D11Texture(texture);
    // The tile size starts as 1 by 1, so the caller gets that rather than uninitialised numbers if
    // the store leaves the values untouched.
    TextureTileSize tile{1, 1};
    m_Store->CreateSparseTexture(texture, width, height, format, mipCount, colorSpace, tile.width, tile.height);
    return tile;
}

void GfxDeviceD3D11::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                             size_t dataSize, int rowPitch)
{
    UnbindD3D11Texture(texture);
    m_Store->UploadSparseTextureTile(texture, tileX, tileY, mip, data, dataSize, rowPitch);
}

// ---- native textures ----------------------------------------------------------------

void GfxDeviceD3D11::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture)
{
    UnbindD3D11Texture(texture);
    // The store keeps the record under the id in the texture ID map.
    m_Store->RegisterNativeTexture(texture, reinterpret_cast<D3D11Object*>(nativeTexture));
}

void GfxDeviceD3D11::UnregisterNativeTexture(TextureID texture)
{
    UnbindD3D11Texture(texture);
    m_Store->UnregisterNativeTexture(texture);
}

// Points an existing id at another native texture. When the store reports that it could not update
// the id, the texture is registered under it instead, so callers need not register first. The
// dimension argument is ignored.
void GfxDeviceD3D11::UpdateExternalTextureFromNative(TextureID texture, intptr_t nativeTexture, TextureDimension)
{
    UnbindD3D11Texture(texture);
    if (!m_Store->UpdateNativeTexture(texture, reinterpret_cast<D3D11Object*>(nativeTexture)))
        m_Store->RegisterNativeTexture(texture, reinterpret_cast<D3D11Object*>(nativeTexture));
}

// Returns 0 both for an id without a record and for a record without a texture. No reference is
// added, so a caller that keeps the pointer must take its own.
intptr_t GfxDeviceD3D11::GetNativeTexturePointer(TextureID texture)
{
    const TextureRecordD3D11* record = m_Store->FindRecord(texture);
    return record != nullptr ? reinterpret_cast<intptr_t>(record->m_Texture) : 0;
}

void GfxDeviceD3D11::SetTextureName(TextureID texture, const char* name)
{
    const TextureRecordD3D11* record = m_Store->FindRecord(texture);
    if (record != nullptr && record->m_Texture != nullptr)
        SetD3D11DebugName(AsD3D11Child(record->m_Texture), name);
}

void* GfxDeviceD3D11::GetNativeGfxDevice()
{
    return GetD3D11Device();
}

// ---- render targets ----------------------------------------------------------------

void GfxDeviceD3D11::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    // The count is clamped because it bounds the writes into the fixed array below: a negative
    // count becomes 0, and one above kMaxColorTargets is cut to that limit. Entries past the count
    // stay null.
    const int count = std::clamp(int(setup.colorCount), 0, int(ActiveRenderTargetsD3D11::kMaxColorTargets));
    RenderColorSurfaceD3D11* colors[ActiveRenderTargetsD3D11::kMaxColorTargets] = {};
    for (int i = 0; i < count; ++i)
        colors[i] = static_cast<RenderColorSurfaceD3D11*>(setup.color[i].object);
    RenderDepthSurfaceD3D11* depth = static_cast<RenderDepthSurfaceD3D11*>(setup.depth.object);
    // Only the first colour target is compared with the back buffer. The size is synchronised
    // before the targets are bound, so the bind below already sees the result.
    if (count > 0 && colors[0] == m_Targets->GetBackBufferColorSurface())
        SyncBackBufferSize();
    // The sRGB write mode is handed over before SetRenderTargets so that it is in place when the
    // targets are bound. m_BoundSRGBWrite then records the mode this bind used, apart from
    // m_SRGBWrite, which holds the requested one.
    m_Targets->SetSRGBWrite(m_SRGBWrite);
    m_Targets->SetRenderTargets(count, colors, depth, setup.mipLevel, setup.cubemapFace, (setup.flags & 0x10) != 0);
    m_BoundSRGBWrite = m_SRGBWrite;
    BindBackBufferViewsWhenPlaceholder();
}

// Copies one colour surface into another, by a plain copy when neither is multisampled and by a
// resolve otherwise. Kind, dimension, format and size must match; a mismatch is logged as a
// warning and leaves the destination unchanged.
void GfxDeviceD3D11::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    if (!source.IsValid() || !destination.IsValid())
        return;
    RenderSurfaceBase* from = source.object;
    RenderSurfaceBase* to = destination.object;
    // The first failing test decides the message. The test for colour surfaces has to stay first,
    // because the format test casts both objects to the colour type, which is valid only once
    // colorSurface is known to be set.
    const char* refusal = nullptr;
    if (!from->colorSurface || !to->colorSurface)
        refusal = "RenderTexture: Resolving non-color surfaces.";
    else if (from->dim != to->dim)
        refusal = "RenderTexture: Resolving surfaces of different types.";
    else if (static_cast<RenderColorSurfaceD3D11*>(from)->m_Format !=
             static_cast<RenderColorSurfaceD3D11*>(to)->m_Format)
        refusal = "RenderTexture: Resolving surfaces of different formats.";
    else if (from->width != to->width || from->height != to->height)
        refusal = "RenderTexture: Resolving surfaces of different sizes.";
    if (refusal != nullptr)
    {
        DebugStringToFile(refusal, 0, __FILE__, __LINE__, kLogModeWarning);
        return;
    }
    RenderColorSurfaceD3D11* src = static_cast<RenderColorSurfaceD3D11*>(from);
    RenderColorSurfaceD3D11* dst = static_cast<RenderColorSurfaceD3D11*>(to);
    ID3D11DeviceContext* context = GetD3D11Context();
    if (context == nullptr || src->m_Texture == nullptr || dst->m_Texture == nullptr)
        return;
    // CopyResource copies the whole resource with all its mips, so this path needs no mip
    // generation. A sample count of 0 is treated like 1.
    if (src->samples <= 1 && dst->samples <= 1)
        context->CopyResource(AsD3D11Type<ID3D11Resource>(dst->m_Texture), AsD3D11Type<ID3D11Resource>(src->m_Texture));
    else
    {
        // ResolveSubresource needs an explicit DXGI format, which is worked out from the
        // destination's format and its sRGB flag. A negative result means there is no usable
        // format, and the resolve is dropped without a message.
        const int format = d3d11::GetRenderTextureDXGIFormat(dst->m_Format, (dst->flags & kSurfaceFlagSRGB) != 0);
        if (format < 0)
            return;
        context->ResolveSubresource(AsD3D11Type<ID3D11Resource>(dst->m_Texture), 0,
                                    AsD3D11Type<ID3D11Resource>(src->m_Texture), 0, DXGI_FORMAT(format));
        // The resolve writes subresource 0 only, so the smaller mips would still show the previous
        // image. They are rebuilt only if the surface has mips, asks for automatic ones and owns
        // the shader view that GenerateMips works through.
        if ((dst->flags & kSurfaceFlagMipMaps) && (dst->flags & kSurfaceFlagAutoMips) && dst->m_ShaderResourceView)
            context->GenerateMips(AsD3D11Type<ID3D11ShaderResourceView>(dst->m_ShaderResourceView));
    }
}

// The source is the depth surface bound at the moment, not the first argument, which is ignored.
// The destination is the texture registered under the given depth surface's id, so this must run
// while the depth buffer to be copied is still bound.
void GfxDeviceD3D11::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle depth)
{
    if (!depth.IsValid())
        return;
    const TextureRecordD3D11* record = m_Store->FindRecord(depth.object->textureID);
    const RenderDepthSurfaceD3D11* bound = m_Targets->GetDepthSurface();
    ID3D11DeviceContext* context = GetD3D11Context();
    // Besides the missing pieces, this catches a bound depth surface that already uses the
    // destination texture: CopyResource requires two different resources, and there would be
    // nothing to copy.
    if (record == nullptr || record->m_Texture == nullptr || bound == nullptr || bound->m_Texture == nullptr ||
        context == nullptr || record->m_Texture == bound->m_Texture)
        return;
    context->CopyResource(AsD3D11Type<ID3D11Resource>(record->m_Texture),
                          AsD3D11Type<ID3D11Resource>(bound->m_Texture));
}

RenderSurfaceHandle GfxDeviceD3D11::GetActiveRenderColorSurface(int index) const
{
    return RenderSurfaceHandle(m_Targets->GetColorSurface(index));
}

RenderSurfaceHandle GfxDeviceD3D11::GetActiveRenderDepthSurface() const
{
    return RenderSurfaceHandle(m_Targets->GetDepthSurface());
}

int GfxDeviceD3D11::GetActiveRenderTargetCount() const
{
    return m_Targets->GetColorCount();
}

// ---- render surfaces ----------------------------------------------------------------

size_t GfxDeviceD3D11::GetRenderSurfaceSize() const
{
    return GetRenderSurfaceSizeD3D11();
}

// Gives out zeroed raw memory, with no constructor run, so every pointer in the new surface starts
// as null. Colour and depth surfaces take the same size, and colorSurface alone tells later calls
// which type to cast to. The D3D objects come later, through the Create...Platform methods. An
// invalid handle is returned when memory runs out.
RenderSurfaceHandle GfxDeviceD3D11::AllocRenderSurface(bool color)
{
    const size_t size = GetRenderSurfaceSizeD3D11();
    void* memory = QUELT_MALLOC_ALIGNED(kMemGfxDevice, size, 16);
    if (memory == nullptr)
        return RenderSurfaceHandle();
    std::memset(memory, 0, size);
    RenderSurfaceBase* surface = static_cast<RenderSurfaceBase*>(memory);
    // Zero is not a usable start for these two fields, so they are set after the memset.
    surface->samples = 1;
    surface->dim = 2;
    surface->colorSurface = color ? 1 : 0;
    return RenderSurfaceHandle(surface);
}

// Frees memory only: the array of render target views, if there is one, and the surface itself.
// Releasing the D3D objects is not done here, so DestroyRenderSurfacePlatform has to come first,
// while the surface still exists.
void GfxDeviceD3D11::DeallocRenderSurface(RenderSurfaceHandle handle)
{
    if (handle.object == nullptr)
        return;
    if (handle.object->colorSurface)
    {
        RenderColorSurfaceD3D11* color = static_cast<RenderColorSurfaceD3D11*>(handle.object);
        if (color->m_RenderTargetViews != nullptr)
            QUELT_FREE(kMemGfxDevice, color->m_RenderTargetViews);
        color->m_RenderTargetViews = nullptr;
    }
    // The target manager may still hold this pointer as its back buffer surface, so it is told to
    // forget it before the memory goes.
    m_Targets->ForgetBackBufferSurface(handle.object);
    QUELT_FREE(kMemGfxDevice, handle.object);
}

bool GfxDeviceD3D11::CreateColorSurfacePlatform(RenderSurfaceBase* surface, uint32_t format)
{
    // The flag guards the cast below: a depth surface passed here returns false instead of being
    // read as a colour surface. CreateDepthSurfacePlatform makes the opposite test.
    if (surface == nullptr || !surface->colorSurface)
        return false;
    return CreateColorSurfaceD3D11(*static_cast<RenderColorSurfaceD3D11*>(surface), surface->dim, int(format),
                                   *m_Store);
}

bool GfxDeviceD3D11::CreateDepthSurfacePlatform(RenderSurfaceBase* surface, uint32_t depthFormat)
{
    if (surface == nullptr || surface->colorSurface)
        return false;
    return CreateDepthSurfaceD3D11(*static_cast<RenderDepthSurfaceD3D11*>(surface), surface->dim, int(depthFormat),
                                   *m_Store);
}

void GfxDeviceD3D11::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    if (surface != nullptr)
        DestroyRenderSurfaceD3D11(*surface, *m_Store, *m_Targets);
}

void GfxDeviceD3D11::SetRenderSurfaceName(RenderSurfaceHandle handle, const char* name)
{
    if (!handle.IsValid())
        return;
    // m_Texture is a member of the two derived types and not of the base, so the pointer must be
    // read through the matching cast.
    D3D11Object* texture = handle.object->colorSurface
                               ? static_cast<RenderColorSurfaceD3D11*>(handle.object)->m_Texture
                               : static_cast<RenderDepthSurfaceD3D11*>(handle.object)->m_Texture;
    if (texture != nullptr)
        SetD3D11DebugName(AsD3D11Child(texture), name);
}

int GfxDeviceD3D11::GetDefaultRTFormat() const
{
    // Returns format 0 while there is no current back buffer colour surface.
    const RenderColorSurfaceD3D11* real = m_Targets->GetCurrentBackBufferColor();
    return real != nullptr ? real->m_Format : 0;
}

// ---- random-write targets ---------------------------------------------------------------

void GfxDeviceD3D11::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    // Direct3D 11 does not allow a resource to be read through a shader slot and written through
    // an unordered access view at once. Clearing the slots here also keeps the binding caches in
    // step with the device, which they would not be if the runtime dropped the shader view by
    // itself.
    UnbindD3D11Texture(texture);
    m_Targets->SetRandomWriteTexture(index, texture);
}

void GfxDeviceD3D11::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    m_Targets->SetRandomWriteBuffer(index, buffer);
}

void GfxDeviceD3D11::ClearRandomWriteTargets()
{
    m_Targets->ClearRandomWriteTargets();
}

bool GfxDeviceD3D11::HasActiveRandomWriteTarget() const
{
    // Slot 0 counts as active; a negative highest slot means that none is set.
    return m_Targets->GetHighestRandomWriteSlot() >= 0;
}
