/*
 * Makes and destroys the textures and views behind colour and depth render surfaces. The two free
 * create functions check the surface against the device's limits, store dimension and format in it
 * and call its Create method. That method makes the texture through a shared helper, which may
 * lower the sample count, then the views, and last registers them with the texture store under the
 * surface's texture ID. Colour surfaces report failure, while a depth surface that cannot be made
 * is left without objects and still counts as created. Destruction unbinds the surface and removes
 * it from the store before releasing anything.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11RenderSurfaces.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11FormatTables.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11RenderTargets.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/TextureFormat.h"

#include <algorithm>
#include <cstdio>

using namespace d3d11api;

namespace
{
bool Level9DepthSampling()
{
    return GetGraphicsCaps().level9DepthSampling;
}

// Accepts null, so callers can name the outcome of a creation before they look at whether it
// failed.
void Name(D3D11ResourceApi& api, D3D11Object* object, const char* name)
{
    if (object)
        api.SetDebugName(object, name);
}

// Takes the pointer by reference and clears it, so a second call on the same member does nothing.
void ReleaseIf(D3D11ResourceApi& api, D3D11Object*& object)
{
    if (object)
        api.Release(object);
    object = nullptr;
}

// Works on a half-built surface as well as a full one, and may be called twice: only views that
// were counted are released, and each member is cleared. Views go before the texture they look at.
void ReleaseColorResources(D3D11ResourceApi& api, RenderColorSurfaceD3D11& surface)
{
    for (uint32_t i = 0; i < surface.m_RenderTargetViewCount; ++i)
        ReleaseIf(api, surface.m_RenderTargetViews[i].view);
    if (surface.m_RenderTargetViews)
        QUELT_FREE(kMemGfxDevice, surface.m_RenderTargetViews);
    surface.m_RenderTargetViews = nullptr;
    surface.m_RenderTargetViewCount = 0;
    ReleaseIf(api, surface.m_UnorderedAccessView);
    ReleaseIf(api, surface.m_MipShaderResourceView);
    ReleaseIf(api, surface.m_ShaderResourceView);
    ReleaseIf(api, surface.m_Texture);
}

// Returns the shared fields to those of an unused surface. The colour flag is passed in and kept,
// because destruction picks the type to cast to by it.
void ResetSurfaceBase(RenderSurfaceBase& surface, bool color)
{
    surface.textureID = kNoTextureID;
    surface.width = surface.height = surface.depth = 0;
    surface.flags = 0;
    surface.samples = 1;
    surface.dim = kTexDim2D;
    surface.colorSurface = color ? 1 : 0;
}
} // namespace

// The larger of the two types, so one block of this size can hold either kind of surface.
size_t GetRenderSurfaceSizeD3D11()
{
    return std::max(sizeof(RenderColorSurfaceD3D11), sizeof(RenderDepthSurfaceD3D11));
}

// A linear search by the key that Create composes from mip, format and face. Null means no such
// view was made, for example for mip 1 of a surface with auto mips.
D3D11Object* RenderColorSurfaceD3D11::FindRenderTargetView(uint32_t key) const
{
    for (uint32_t i = 0; i < m_RenderTargetViewCount; ++i)
        if (m_RenderTargetViews[i].key == key)
            return m_RenderTargetViews[i].view;
    return nullptr;
}

// Returns the texture, or null after a warning. The sample count is in and out: on return it holds
// the count really used, and the caller must choose its view dimensions by that. A lowered mip
// count is not reported back.
D3D11Object* CreateRenderTextureResourceD3D11(TextureStoreD3D11& store, int width, int height, int depth, int mipCount,
                                              uint32_t format, uint32_t bindFlags, int dimension, int& sampleCount)
{
    D3D11ResourceApi& api = store.GetApi();
    const D3D11TextureLimits& limits = store.GetLimits();
    D3D11TextureDesc desc;
    desc.width = uint32_t(width);
    desc.height = uint32_t(height);
    desc.format = format;
    desc.bindFlags = bindFlags;
    // Direct3D 11 makes mips only of textures that are both rendered to and
    // sampled; a mipped surface without a texture ID keeps its levels
    // without the flag (its creation would fail with it).
    const uint32_t mipBinds = kBindRenderTarget | kBindShaderResource;
    bool generateMips = false;
    char name[96];
    if (dimension == kTexDim3D)
    {
        if (limits.noVolumeMipMaps)
            mipCount = 1;
        // Both bind flags must be there, hence the comparison with the whole mask and not just a
        // test for non-zero.
        generateMips = mipCount > 1 && (bindFlags & mipBinds) == mipBinds;
        desc.dimension = 3;
        desc.depth = uint32_t(depth);
        desc.mipLevels = uint32_t(mipCount);
        desc.miscFlags = generateMips ? kMiscGenerateMips : 0;
        // Volumes are not multisampled, so whatever was asked becomes 1, without a warning.
        sampleCount = 1;
        std::snprintf(name, sizeof(name), "RenderTexture-3D-%dx%dx%d", width, height, depth);
    }
    else
    {
        const bool cube = dimension == kTexDimCube;
        if (cube && limits.noCubeMipMaps)
            mipCount = 1;
        generateMips = mipCount > 1 && (bindFlags & mipBinds) == mipBinds;
        // Kept to find out afterwards whether the count had to change.
        const int asked = sampleCount;
        if (sampleCount > 1)
        {
            uint32_t levels = 0;
            api.CheckMultisampleQualityLevels(format, uint32_t(sampleCount), &levels);
            // Zero quality levels mean the format cannot be used with that count. The count is
            // halved until one is supported: 8 is followed by 4, then 2, and 1 is taken without
            // asking. Levels is zeroed before each query, so a call that fails without writing it
            // counts as not supported.
            while (levels == 0 && sampleCount > 1)
            {
                sampleCount /= 2;
                levels = 0;
                if (sampleCount > 1)
                    api.CheckMultisampleQualityLevels(format, uint32_t(sampleCount), &levels);
            }
        }
        // Zero or a negative count becomes 1, since a texture description needs at least one
        // sample.
        if (sampleCount < 1)
            sampleCount = 1;
        if (sampleCount != asked)
        {
            char message[160];
            std::snprintf(message, sizeof(message),
                          "RenderTexture's (%d x %d) anti-aliasing changed from %d to %d due hardware limitations.",
                          width, height, asked, sampleCount);
            WarningString(message);
        }
        // A cube is a 2D array of six faces, marked as a cube by the misc flag below.
        desc.arraySize = cube ? 6 : 1;
        desc.mipLevels = uint32_t(mipCount);
        desc.sampleCount = uint32_t(sampleCount);
        desc.miscFlags = (cube ? kMiscTextureCube : 0) | (generateMips ? kMiscGenerateMips : 0);
        std::snprintf(name, sizeof(name), "RenderTexture-2D-%dx%d", width, height);
    }
    D3D11Object* texture = nullptr;
    const int32_t hr = api.CreateTexture(desc, &texture);
    // A success code without an object is treated as a failure too, so callers need to test only
    // for null.
    if (hr < 0 || !texture)
    {
        char message[160];
        std::snprintf(message, sizeof(message),
                      "D3D11: Failed to create RenderTexture (%d x %d fmt %d aa %i), error 0x%x", width, height,
                      int(format), sampleCount, unsigned(hr));
        WarningString(message);
        return nullptr;
    }
    api.SetDebugName(texture, name);
    return texture;
}

// Needs size, flags, samples, texture ID, dimension and format filled in. It returns false when
// there is no matching format or when the texture or a view cannot be made. True does not promise
// a texture: a surface with nothing to bind it as has none.
bool RenderColorSurfaceD3D11::Create(TextureStoreD3D11& store)
{
    D3D11ResourceApi& api = store.GetApi();
    const int level = TextureStoreD3D11::GetDeviceLevel();
    const bool depthFormat = IsDepthRenderTextureFormat(m_Format);
    // A depth format in a colour surface gets no render target binding and no target views.
    // Without a texture ID or random write its bind flags stay 0 and no texture is made.
    uint32_t bind = depthFormat ? 0 : kBindRenderTarget;
    if (textureID != kNoTextureID)
        bind |= kBindShaderResource;
    // Unordered access is given from level 5 on; below that the flag is ignored without an error.
    const bool randomWrite = (flags & kSurfaceFlagRandomWrite) && level >= 5;
    if (randomWrite)
        bind |= kBindUnorderedAccess;
    int levels = 1;
    // Depth may be 0 for surfaces that are not volumes, so it is raised to 1 for the count.
    if ((flags & kSurfaceFlagMipMaps) && !depthFormat)
        levels = CalculateMipMapCount3D(width, height, std::max(depth, 1));
    // From level 3 on the texture is typeless, which lets sRGB and linear views share it. Below
    // that it has the linear format itself, and the views further down do not ask for sRGB.
    const int textureFormat = level >= 3 ? d3d11::GetRenderTextureTypelessDXGIFormat(m_Format)
                                         : d3d11::GetRenderTextureDXGIFormat(m_Format, false);
    // A negative value means there is no such format; nothing has been made yet, so there is
    // nothing to undo.
    if (textureFormat < 0)
        return false;

    if (!m_Texture && bind != 0)
    {
        // The VR device's eye textures are not offered here: the surface
        // makes its own.
        int samplesUsed = samples;
        m_Texture = CreateRenderTextureResourceD3D11(store, width, height, depth, levels, uint32_t(textureFormat), bind,
                                                     dim, samplesUsed);
        // Stored even before the null check. The views below choose their multisampled forms by
        // this count, not by the one asked for.
        samples = samplesUsed;
        if (!m_Texture)
            return false;
    }
    if (!m_Texture)
        return true;
    // The texture may hold fewer levels than asked (no cube or volume mips).
    if (dim == kTexDimCube && store.GetLimits().noCubeMipMaps)
        levels = 1;
    // The helper lowered only its own copy of the mip count. Without the same step here, views
    // would be asked for levels the texture does not have.
    if (dim == kTexDim3D && store.GetLimits().noVolumeMipMaps)
        levels = 1;

    const bool multisampled = samples > 1;
    bool failed = false;
    char name[96];
    if (!depthFormat)
    {
        const bool srgb = (flags & kSurfaceFlagSRGB) && level >= 3;
        // Indexed by the linear loop below: entry 0 follows the surface's sRGB flag, entry 1 is
        // linear. Without sRGB the two are equal, yet both views are made, so a lookup with either
        // key succeeds.
        const uint32_t formats[2] = {uint32_t(d3d11::GetRenderTextureDXGIFormat(m_Format, srgb)),
                                     uint32_t(d3d11::GetRenderTextureDXGIFormat(m_Format, false))};
        // With auto mips only level 0 gets target views, while the shader view below still covers
        // all levels.
        const int viewLevels = (flags & kSurfaceFlagAutoMips) ? 1 : levels;
        const int faces = dim == kTexDimCube ? 6 : 1;
        // Must match the number of rounds of the loops below. A cube with 3 levels needs 3 * 6 * 2
        // = 36 entries; a volume needs 2, as one view spans all its slices.
        const uint32_t capacity = dim == kTexDim3D ? 2u : uint32_t(viewLevels * faces * 2);
        m_RenderTargetViews =
            static_cast<RenderTargetViewD3D11*>(QUELT_MALLOC(kMemGfxDevice, sizeof(RenderTargetViewD3D11) * capacity));
        // The memory is not initialised. The count grows only after a view was made, so cleanup
        // after a failure does not touch unset entries.
        m_RenderTargetViewCount = 0;
        for (int mip = 0; mip < (dim == kTexDim3D ? 1 : viewLevels) && !failed; ++mip)
            for (int face = 0; face < faces && !failed; ++face)
                for (int linear = 0; linear < 2 && !failed; ++linear)
                {
                    D3D11ViewDesc view;
                    view.kind = kD3D11RenderTargetView;
                    view.format = formats[linear];
                    view.mip = uint32_t(mip);
                    if (dim == kTexDim3D)
                    {
                        view.dimension = kRtvTexture3D;
                        view.sliceCount = uint32_t(std::max(depth, 1));
                    }
                    else if (dim == kTexDimCube)
                    {
                        view.dimension = multisampled ? kRtvTexture2DMSArray : kRtvTexture2DArray;
                        // Each face is one slice of the array, so it gets views of its own.
                        view.firstSlice = uint32_t(face);
                    }
                    else
                        view.dimension = multisampled ? kRtvTexture2DMS : kRtvTexture2D;
                    D3D11Object* rtv = nullptr;
                    if (api.CreateView(m_Texture, view, &rtv) < 0 || !rtv)
                    {
                        // The break leaves only the innermost loop; the flag ends the two outer
                        // ones.
                        failed = true;
                        break;
                    }
                    // Faces run from 0 to 5 and fit below the linear bit, so keys do not collide:
                    // mip 1, linear, face 2 gives 16 + 8 + 2 = 26.
                    m_RenderTargetViews[m_RenderTargetViewCount++] = {uint32_t(mip * 16 + linear * 8 + face), rtv};
                }
    }
    const int viewFormat = d3d11::GetRenderTextureViewDXGIFormat(m_Format, (flags & kSurfaceFlagSRGB) && level >= 3);
    const int linearViewFormat = d3d11::GetRenderTextureViewDXGIFormat(m_Format, false);
    // Only a surface with a texture ID was bound as a shader resource, so only then can this view
    // be made.
    if (!failed && textureID != kNoTextureID)
    {
        D3D11ViewDesc view;
        view.format = uint32_t(viewFormat);
        view.mipLevels = uint32_t(levels);
        if (dim == kTexDim3D)
            view.dimension = kSrvTexture3D;
        else if (dim == kTexDimCube)
        {
            // There is no multisampled cube view, so such a cube is read as an array of six
            // multisampled slices.
            view.dimension = multisampled ? kSrvTexture2DMSArray : kSrvTextureCube;
            view.sliceCount = 6;
        }
        else
            view.dimension = multisampled ? kSrvTexture2DMS : kSrvTexture2D;
        failed = api.CreateView(m_Texture, view, &m_ShaderResourceView) < 0 || !m_ShaderResourceView;
        std::snprintf(name, sizeof(name), "RenderTexture-SRV-%d-color-%dx%d", int(textureID), width, height);
        Name(api, m_ShaderResourceView, name);
        // Mipped surfaces get a second shader view over the same levels, always in the linear
        // format. The description is reused with just its format changed.
        if (!failed && levels > 1)
        {
            view.format = uint32_t(linearViewFormat);
            failed = api.CreateView(m_Texture, view, &m_MipShaderResourceView) < 0 || !m_MipShaderResourceView;
            std::snprintf(name, sizeof(name), "RenderTexture-SRV-%d-color-%dx%d-mips", int(textureID), width, height);
            Name(api, m_MipShaderResourceView, name);
        }
    }
    if (!failed && randomWrite)
    {
        D3D11ViewDesc view;
        view.kind = kD3D11UnorderedAccessView;
        // Direct3D does not allow sRGB formats for unordered access, so the linear one is used
        // even on an sRGB surface.
        view.format = uint32_t(linearViewFormat);
        if (dim == kTexDim3D)
        {
            view.dimension = kUavTexture3D;
            view.sliceCount = uint32_t(std::max(depth, 1));
        }
        else
            view.dimension = kUavTexture2D;
        failed = api.CreateView(m_Texture, view, &m_UnorderedAccessView) < 0 || !m_UnorderedAccessView;
        std::snprintf(name, sizeof(name), "RenderTexture-UAV-%d-color-%dx%d", int(textureID), width, height);
        Name(api, m_UnorderedAccessView, name);
    }
    if (failed)
    {
        // Printed before the cleanup, because the reset clears the ID and the sizes shown here.
        printf_console("d3d11: failed to create render texture views id=%i %ix%i fmt=%i\n", int(textureID), width,
                       height, m_Format);
        ReleaseColorResources(api, *this);
        ResetSurfaceBase(*this, true);
        return false;
    }
    // Registered last, so the store does not get a texture whose views failed. The unordered
    // access view is null without random write.
    if (textureID != kNoTextureID)
        store.AddTexture(textureID, m_Texture, m_ShaderResourceView, m_UnorderedAccessView, false);
    return true;
}

// Returns true on every path, also when no texture or view could be made. What exists can be told
// only from the members: null means not made.
bool RenderDepthSurfaceD3D11::Create(TextureStoreD3D11& store, bool sampleOnly)
{
    D3D11ResourceApi& api = store.GetApi();
    const int level = TextureStoreD3D11::GetDeviceLevel();
    // Format 0 stands for no depth buffer, and cube depth needs level 3.
    if (m_DepthFormat == 0 || (dim == kTexDimCube && level < 3))
        return true;
    const bool shadowMap = (flags & kSurfaceFlagShadowMap) != 0;
    // Holds the formats of the two views. A shadow map's texture is 16-bit typeless, so that one
    // view can write it as depth and another can read it in a shader.
    const d3d11::D3D11DepthSurfaceFormats formats = d3d11::GetDepthSurfaceDXGIFormats(m_DepthFormat, shadowMap);
    const uint32_t textureFormat =
        shadowMap ? uint32_t(kFormatR16Typeless) : uint32_t(d3d11::GetDepthTextureDXGIFormat(m_DepthFormat));
    if (textureFormat == 0)
        return true;
    // From level 5 on the sample-only request is dropped, so the surface gets its depth-stencil
    // binding and view regardless.
    if (level >= 5)
        sampleOnly = false;
    // A copy, so the surface keeps the dimension asked for while its texture becomes 2D. This
    // concerns volumes and, from level 4 on, cubes; a level 3 cube keeps its six faces.
    int dimension = dim;
    if ((dimension == kTexDimCube && level >= 4) || dimension == kTexDim3D)
        dimension = kTexDim2D;
    // Levels below 3 can sample depth only where the capabilities say so. Otherwise the texture is
    // made without the shader binding and gets no shader view.
    const bool readable = textureID != kNoTextureID && (level >= 3 || Level9DepthSampling());
    uint32_t bind = sampleOnly ? 0 : kBindDepthStencil;
    if (readable)
        bind |= kBindShaderResource;
    int samplesUsed = samples;
    m_Texture =
        CreateRenderTextureResourceD3D11(store, width, height, 1, 1, textureFormat, bind, dimension, samplesUsed);
    samples = samplesUsed;
    if (!m_Texture)
        return true;
    const bool multisampled = samples > 1;
    if (!sampleOnly)
    {
        D3D11ViewDesc view;
        view.kind = kD3D11DepthStencilView;
        view.format = uint32_t(formats.depthStencilViewFormat);
        view.dimension = multisampled ? kDsvTexture2DMS : kDsvTexture2D;
        // Not fatal: the failure is logged and the texture stays, so it may still be sampled.
        if (api.CreateView(m_Texture, view, &m_DepthStencilView) < 0)
        {
            printf_console("d3d11: failed to create depth stencil view %ix%i\n", width, height);
            m_DepthStencilView = nullptr;
        }
    }
    if (readable)
    {
        D3D11ViewDesc view;
        view.format = uint32_t(formats.shaderViewFormat);
        view.dimension = multisampled ? kSrvTexture2DMS : kSrvTexture2D;
        if (api.CreateView(m_Texture, view, &m_ShaderResourceView) < 0)
            m_ShaderResourceView = nullptr;
        char name[96];
        std::snprintf(name, sizeof(name), "RenderTexture-SRV-%d-depth-%dx%d", int(textureID), width, height);
        Name(api, m_ShaderResourceView, name);
    }
    // Done even when there is no shader view; the ID is then registered with a null one.
    if (textureID != kNoTextureID)
        store.AddTexture(textureID, m_Texture, m_ShaderResourceView, nullptr, shadowMap);
    return true;
}

bool CreateColorSurfaceD3D11(RenderColorSurfaceD3D11& surface, int dimension, int renderTextureFormat,
                             TextureStoreD3D11& store)
{
    const D3D11TextureLimits& limits = store.GetLimits();
    // The range test comes first because the format indexes the table of supported formats right
    // after it.
    if (!limits.supportsRenderTextures || renderTextureFormat < 0 || renderTextureFormat >= 22 ||
        !limits.supportsRenderTextureFormat[renderTextureFormat])
        return false;
    if (surface.width <= 0 || surface.height <= 0 || surface.width > limits.maxTextureSize ||
        surface.height > limits.maxTextureSize)
    {
        printf_console("d3d11: render texture of %ix%i is not a size of this device\n", surface.width, surface.height);
        return false;
    }
    // Create reads both fields, so they have to be set before the call.
    surface.dim = dimension;
    surface.m_Format = renderTextureFormat;
    return surface.Create(store);
}

// Unlike colour, a bad format or size is no error here. The format becomes 0, so Create returns
// true without a texture: a width of 0 with format 2 ends that way. False is returned only when
// the device has no render textures at all.
bool CreateDepthSurfaceD3D11(RenderDepthSurfaceD3D11& surface, int dimension, int depthFormat, TextureStoreD3D11& store)
{
    const D3D11TextureLimits& limits = store.GetLimits();
    if (!limits.supportsRenderTextures)
        return false;
    if (depthFormat < 0 || depthFormat > 2)
        depthFormat = 0;
    if (surface.width <= 0 || surface.height <= 0 || surface.width > limits.maxTextureSize ||
        surface.height > limits.maxTextureSize)
        depthFormat = 0;
    surface.dim = dimension;
    surface.m_DepthFormat = depthFormat;
    return surface.Create(store, (surface.flags & kSurfaceFlagSampleOnly) != 0);
}

// The order matters: stop using the surface as a target, take its texture out of the bindings and
// the store, release the objects, and reset the fields last, since the steps before still need the
// ID.
void DestroyRenderSurfaceD3D11(RenderSurfaceBase& surface, TextureStoreD3D11& store, ActiveRenderTargetsD3D11& targets)
{
    D3D11ResourceApi& api = store.GetApi();
    // Comes before the fallback below asks for the back buffer surfaces.
    targets.ForgetBackBufferSurface(&surface);
    bool bound = false;
    // Goes through all slots without stopping, so a surface bound in two of them is reported
    // twice.
    for (int i = 0; i < targets.GetColorCount(); ++i)
        if (targets.GetColorSurface(i) == &surface)
        {
            ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");
            bound = true;
        }
    if (targets.GetDepthSurface() == &surface)
    {
        ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");
        bound = true;
    }
    // The switch happens once, however many slots held the surface, and before its views are
    // released.
    if (bound)
    {
        RenderColorSurfaceD3D11* color = targets.GetBackBufferColorSurface();
        targets.SetRenderTargets(1, &color, targets.GetBackBufferDepthSurface(), 0, -1, false);
    }
    // The flag decides the cast, so it must match the type the surface was made as.
    if (surface.colorSurface)
    {
        RenderColorSurfaceD3D11& color = static_cast<RenderColorSurfaceD3D11&>(surface);
        // A surface that got neither a texture nor an ID has nothing to unbind or remove.
        if (color.m_Texture || surface.textureID != kNoTextureID)
        {
            targets.UnbindTexture(surface.textureID);
            store.RemoveTexture(surface.textureID);
        }
        ReleaseColorResources(api, color);
    }
    else
    {
        RenderDepthSurfaceD3D11& depth = static_cast<RenderDepthSurfaceD3D11&>(surface);
        if (depth.m_Texture || surface.textureID != kNoTextureID)
        {
            targets.UnbindTexture(surface.textureID);
            store.RemoveTexture(surface.textureID);
        }
        ReleaseIf(api, depth.m_DepthStencilView);
        ReleaseIf(api, depth.m_ShaderResourceView);
        ReleaseIf(api, depth.m_Texture);
        // With format 0 a later Create on this surface returns at once without making a texture.
        depth.m_DepthFormat = 0;
    }
    // The kind is read before the reset runs, so the surface stays colour or depth and can be
    // destroyed again without harm.
    ResetSurfaceBase(surface, surface.colorSurface != 0);
}
