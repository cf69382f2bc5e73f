// Render surfaces of the Direct3D 12 device: their resources and views,
// binding them as targets (with automatic mips of the targets left),
// resolves, and the textured-quad copy that mip generation and grabs draw.

#include "Runtime/GfxDevice/D3D12/D3D12GfxDevice.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D12/D3D12Buffer.h"
#include "Runtime/GfxDevice/D3D12/D3D12BuiltinPrograms.h"
#include "Runtime/GfxDevice/D3D12/D3D12DescriptorHeapBlock.h"
#include "Runtime/GfxDevice/D3D12/D3D12GpuProgram.h"
#include "Runtime/GfxDevice/D3D12/D3D12QuadBuffers.h"
#include "Runtime/GfxDevice/D3D12/D3D12RenderTextureFormats.h"
#include "Runtime/GfxDevice/D3D12/D3D12VertexDeclaration.h"
#include "Runtime/GfxDevice/GfxRenderTargetSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// By render-texture format: the typeless resource format and the format of
// clear values and resolves (0: the device never renders to it).
const uint8_t kRenderTextureTypeless[kGraphicsCapsRenderTextureFormatCount] = {
    27, 44, 9, 53, 0, 0, 0, 0, 23, 0, 9, 1, 15, 33, 39, 53, 60, 1, 15, 39, 90, 0};
// Indexed like the typeless table above, and zero at the same indices. Typeless resources cannot
// be cleared or resolved as they are, so these typed formats go into clear values, the views of
// the first clear and ResolveSubresource. A new format needs an entry in both tables.
const uint8_t kRenderTextureResolve[kGraphicsCapsRenderTextureFormatCount] = {28, 45, 10, 55, 0,  0,  0, 0,  24, 0,  11,
                                                                              2,  16, 34, 41, 54, 61, 4, 18, 43, 87, 0};

// Colour surfaces of these two formats hold depth to be read. CreateColorSurfacePlatform gives
// them one level, no render-target flag and a depth-reading shader view.
bool IsD3D12DepthTargetFormat(int format)
{
    return format == 1 || format == 3;
}

// A null base pointer comes out null, which SetRenderTargets relies on for empty colour and depth
// slots.
D3D12RenderSurface* AsSurface(RenderSurfaceBase* surface)
{
    return static_cast<D3D12RenderSurface*>(surface);
}

// Returns each valid descriptor to the allocator, then frees the array that held them. Creation
// can leave invalid entries when descriptors run out, so each is tested. With a null allocator
// only the array is freed.
void FreeMipViews(D3D12CpuDescriptorAllocator* allocator, D3D12RenderSurface& surface)
{
    if (surface.mipViews == nullptr)
        return;
    if (allocator != nullptr)
        for (uint32_t i = 0; i < surface.mipViewCount; ++i)
            if (surface.mipViews[i].IsValid())
                allocator->Free(surface.mipViews[i]);
    QUELT_FREE(kMemGfxDevice, surface.mipViews);
    // Cleared so that a second call does nothing, and so that GenerateRenderSurfaceMips sees a
    // surface without views and returns.
    surface.mipViews = nullptr;
    surface.mipViewCount = 0;
}
} // namespace

// An index outside the table gives DXGI_FORMAT_UNKNOWN, and so does a zero entry, since that
// format's value is 0.
DXGI_FORMAT GetD3D12RenderTextureResolveFormat(int format)
{
    return format >= 0 && format < kGraphicsCapsRenderTextureFormatCount ? DXGI_FORMAT(kRenderTextureResolve[format])
                                                                         : DXGI_FORMAT_UNKNOWN;
}

// A new surface starts as 2D. In this code dim 3 means a volume, 4 a cube, and other values take
// the 2D path.
RenderSurfaceHandle GfxDeviceD3D12::AllocRenderSurface(bool color)
{
    RenderSurfaceHandle handle = GfxDevice::AllocRenderSurface(color);
    if (handle.IsValid())
        handle.object->dim = 2;
    return handle;
}

void GfxDeviceD3D12::DeallocRenderSurface(RenderSurfaceHandle handle)
{
    if (!handle.IsValid())
        return;
    // Must come before the base call, because the array pointer and its count live in the surface
    // being given up. The core can already be gone at this point, and then only the array is
    // freed.
    FreeMipViews(m_Core != nullptr ? &m_Core->ViewDescriptors() : nullptr, *AsSurface(handle.object));
    GfxDevice::DeallocRenderSurface(handle);
}

// Creates the texture, records its starting state and, for a target, records a first clear into
// the current command list. The clear pointer must not be null when the flags allow a render
// target or depth-stencil, since its format is also used for the clearing view. Returns null on
// failure; otherwise the caller owns the reference.
ID3D12Resource* GfxDeviceD3D12::CreateRenderTextureResource(int width, int height, int depth, int mipCount,
                                                            DXGI_FORMAT format, D3D12_RESOURCE_FLAGS flags, int dim,
                                                            int samples, const D3D12_CLEAR_VALUE* clear)
{
    D3D12_HEAP_PROPERTIES heap;
    std::memset(&heap, 0, sizeof(heap));
    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    heap.CreationNodeMask = heap.VisibleNodeMask = 1;
    D3D12_RESOURCE_DESC desc;
    std::memset(&desc, 0, sizeof(desc));
    // Sizes and level count are raised to at least 1, so a zero or negative size still describes a
    // legal texture.
    desc.Width = UINT64(std::max(width, 1));
    desc.Height = UINT(std::max(height, 1));
    desc.MipLevels = UINT16(std::max(mipCount, 1));
    desc.Format = format;
    desc.Flags = flags;
    char name[96];
    if (dim == 3)
    {
        desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE3D;
        desc.DepthOrArraySize = UINT16(std::max(depth, 1));
        desc.SampleDesc.Count = 1;
        std::snprintf(name, sizeof(name), "RenderTexture-3D-%dx%dx%d", width, height, depth);
    }
    else
    {
        desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
        // One field serves two meanings: the depth of a volume above, the number of array slices
        // here. A cube is a 2D array of six faces.
        desc.DepthOrArraySize = dim == 4 ? 6 : 1;
        desc.SampleDesc.Count = UINT(std::max(samples, 1));
        std::snprintf(name, sizeof(name), "RenderTexture-2D-%dx%d", width, height);
    }
    // A clear value is for render-target and depth-stencil resources only.
    const bool clearable =
        (flags & (D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET | D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL)) != 0;
    // Made in the state of its first use, not common: vkd3d moves a new
    // texture out of its undefined layout only in the first list that uses
    // it, and a barrier of one level before that finds the wrong layout.
    const uint16_t state = (flags & D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET) != 0   ? kD3D12StateRenderTarget
                           : (flags & D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL) != 0 ? kD3D12StateDepthWrite
                                                                                    : kD3D12StateCommon;
    ID3D12Resource* resource = nullptr;
    if (FAILED(m_D3DDevice->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATES(state),
                                                    clearable ? clear : nullptr, IidOf<ID3D12Resource>(),
                                                    reinterpret_cast<void**>(&resource))))
        return nullptr;
    // Has to precede the RequireResourceState calls below, so that the state they start from is
    // the one the resource was really created in.
    m_Core->SetResourceState(resource, state);
    SetD3D12ResourceName(resource, name);
    // Cleared once now, so that its first use is in that state: a copy or
    // resolve into it would otherwise need a barrier before vkd3d's own.
    D3D12CommandListContext& context = *m_Core->CurrentContext();
    if (state == kD3D12StateRenderTarget)
    {
        D3D12_RENDER_TARGET_VIEW_DESC view;
        std::memset(&view, 0, sizeof(view));
        // The resource is typeless, and a target view needs a typed format, so the view takes the
        // one in the clear value.
        view.Format = clear->Format;
        if (dim == 3)
        {
            view.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE3D;
            // All bits set means all depth slices from the first one on.
            view.Texture3D.WSize = UINT(-1);
        }
        else if (dim == 4)
        {
            view.ViewDimension =
                samples > 1 ? D3D12_RTV_DIMENSION_TEXTURE2DMSARRAY : D3D12_RTV_DIMENSION_TEXTURE2DARRAY;
            // The two array structures share a union but keep ArraySize at different offsets, so
            // the multisampled case has to write its own field as well.
            view.Texture2DArray.ArraySize = 1;
            if (samples > 1)
                view.Texture2DMSArray.ArraySize = 1;
        }
        else
            view.ViewDimension = samples > 1 ? D3D12_RTV_DIMENSION_TEXTURE2DMS : D3D12_RTV_DIMENSION_TEXTURE2D;
        // Slot 0 serves as scratch space, also rewritten by mip generation and blits. That works
        // because the command list takes in a target view's contents when the command is recorded,
        // not when the GPU runs it.
        const D3D12_CPU_DESCRIPTOR_HANDLE rtv = m_RenderTargetViews->Cpu(0);
        m_D3DDevice->CreateRenderTargetView(resource, &view, rtv);
        context.RequireResourceState(resource, kD3D12StateRenderTarget);
        // Zero matches the clear value that CreateColorSurfacePlatform gave at creation; D3D12
        // clears fastest when the two agree.
        const float zero[4] = {0, 0, 0, 0};
        context.GetCommandList()->ClearRenderTargetView(rtv, zero, 0, nullptr);
        // Forgets what the list is known to have bound, as the scratch view was just overwritten.
        // The next draw or clear then binds its targets afresh.
        m_Bound.context = nullptr;
    }
    else if (state == kD3D12StateDepthWrite)
    {
        D3D12_DEPTH_STENCIL_VIEW_DESC view;
        std::memset(&view, 0, sizeof(view));
        view.Format = clear->Format;
        view.ViewDimension = samples > 1 ? D3D12_DSV_DIMENSION_TEXTURE2DMS : D3D12_DSV_DIMENSION_TEXTURE2D;
        const D3D12_CPU_DESCRIPTOR_HANDLE dsv = m_DepthStencilView->Cpu(0);
        m_D3DDevice->CreateDepthStencilView(resource, &view, dsv);
        context.RequireResourceState(resource, kD3D12StateDepthWrite);
        // Depth 1.0 and stencil 0 are the values CreateDepthSurfacePlatform puts in the optimized
        // clear value.
        context.GetCommandList()->ClearDepthStencilView(
            dsv, D3D12_CLEAR_FLAGS(D3D12_CLEAR_FLAG_DEPTH | D3D12_CLEAR_FLAG_STENCIL), 1.0f, 0, 0, nullptr);
        m_Bound.context = nullptr;
    }
    return resource;
}

// Makes a single-level, single-sampled 2D texture to resolve into. It has no target flags, so it
// takes no clear value. Width and height are not clamped here and must be at least 1. Returns null
// for a format the device never renders to or when creation fails; the caller owns the result.
ID3D12Resource* GfxDeviceD3D12::CreateResolveTexture(int width, int height, int renderTextureFormat)
{
    if (renderTextureFormat < 0 || renderTextureFormat >= kGraphicsCapsRenderTextureFormatCount ||
        kRenderTextureTypeless[renderTextureFormat] == 0)
        return nullptr;
    D3D12_HEAP_PROPERTIES heap;
    std::memset(&heap, 0, sizeof(heap));
    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    heap.CreationNodeMask = heap.VisibleNodeMask = 1;
    D3D12_RESOURCE_DESC desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = UINT64(width);
    desc.Height = UINT(height);
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.Format = DXGI_FORMAT(kRenderTextureTypeless[renderTextureFormat]);
    desc.SampleDesc.Count = 1;
    ID3D12Resource* resource = nullptr;
    // In the state of its first use, as above.
    if (FAILED(m_D3DDevice->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                                    D3D12_RESOURCE_STATE_RESOLVE_DEST, nullptr, IidOf<ID3D12Resource>(),
                                                    reinterpret_cast<void**>(&resource))))
        return nullptr;
    // Must name the same state as the creation call above, or the first barrier would start from
    // the wrong one.
    m_Core->SetResourceState(resource, kD3D12StateResolveDest);
    char name[64];
    std::snprintf(name, sizeof(name), "ResolveTexture-%dx%d", width, height);
    SetD3D12ResourceName(resource, name);
    return resource;
}

// Makes the resource if the surface has none yet, then the shader views if the surface has a
// texture ID. The createFlags argument is simply the render-texture format. Returns false, with
// the surface untouched, for a null surface or a format that is out of range or unsupported.
bool GfxDeviceD3D12::CreateColorSurfacePlatform(RenderSurfaceBase* base, uint32_t createFlags)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int format = int(createFlags);
    if (base == nullptr || !caps.hasRenderToTexture || format < 0 || format >= kGraphicsCapsRenderTextureFormatCount ||
        !caps.supportsRenderTextureFormat[format] || kRenderTextureTypeless[format] == 0)
        return false;
    D3D12RenderSurface& surface = *AsSurface(base);
    surface.format = format;
    const bool depthFormat = IsD3D12DepthTargetFormat(format);
    const bool srgb = (surface.flags & kSurfaceFlagSRGB) != 0;
    const bool randomWrite = (surface.flags & kSurfaceFlagRandomWrite) != 0;
    const int slices = surface.dim == 3 ? std::max(surface.depth, 1) : 1;
    const int samples = std::max(surface.samples, 1);
    // Depth formats stay at one level, since levels are filled by drawing into them and these
    // surfaces are not render targets.
    surface.mipCount = (surface.flags & kSurfaceFlagMipMap) != 0 && !depthFormat
                           ? CalculateMipMapCount3D(surface.width, surface.height, slices)
                           : 1;
    // A surface that already has a resource keeps it, and only its formats and views are set up
    // again.
    if (surface.resource == nullptr)
    {
        uint32_t flags = randomWrite ? D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS : 0;
        if (!depthFormat)
            flags |= D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
        // A depth format without random write ends up with no flags and so gets no resource here.
        // The shader view made below for a null resource is then a null view, which D3D12 allows
        // because the description is complete.
        if (flags != 0)
        {
            D3D12_CLEAR_VALUE clear;
            std::memset(&clear, 0, sizeof(clear));
            clear.Format = DXGI_FORMAT(kRenderTextureResolve[format]);
            surface.resource = CreateRenderTextureResource(surface.width, surface.height, slices, surface.mipCount,
                                                           DXGI_FORMAT(kRenderTextureTypeless[format]),
                                                           D3D12_RESOURCE_FLAGS(flags), surface.dim, samples, &clear);
        }
    }
    // Both formats view the same typeless memory. The sRGB choice affects the shader view alone;
    // mip generation, blits and unordered access use the linear format.
    const DXGI_FORMAT linear = GetRenderTextureDXGIFormat(format, false);
    const DXGI_FORMAT view = GetRenderTextureDXGIFormat(format, srgb);
    surface.viewFormat = view;
    surface.linearFormat = linear;
    // Without a texture ID no shader can read the surface. It needs no views and no record, and
    // with no mip views GenerateRenderSurfaceMips skips it.
    if (surface.textureID == 0)
        return true;

    D3D12CpuDescriptorAllocator& views = m_Core->ViewDescriptors();
    D3D12CpuDescriptor srv = views.Allocate();
    if (srv.IsValid())
    {
        D3D12_SHADER_RESOURCE_VIEW_DESC desc;
        std::memset(&desc, 0, sizeof(desc));
        // A typeless depth resource is read through its depth part as a single normalized channel,
        // so formats 1 and 3 need their own view formats.
        desc.Format = format == 1 ? DXGI_FORMAT_R24_UNORM_X8_TYPELESS : format == 3 ? DXGI_FORMAT_R16_UNORM : view;
        desc.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
        if (surface.dim == 3)
        {
            desc.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE3D;
            // All bits set means all levels from the first to the last.
            desc.Texture3D.MipLevels = UINT(-1);
        }
        else if (surface.dim == 4)
        {
            if (samples > 1)
            {
                // D3D12 has no multisampled cube view, so the six faces are exposed as an array.
                // RegisterSurfaceTexture does not mark such a texture as a cube for the same
                // reason.
                desc.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DMSARRAY;
                desc.Texture2DMSArray.ArraySize = 6;
            }
            else
            {
                desc.ViewDimension = D3D12_SRV_DIMENSION_TEXTURECUBE;
                desc.TextureCube.MipLevels = UINT(-1);
            }
        }
        else if (samples > 1)
            desc.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DMS;
        else
        {
            desc.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
            desc.Texture2D.MipLevels = UINT(-1);
        }
        m_D3DDevice->CreateShaderResourceView(surface.resource, &desc, srv.handle);
    }
    // Views of each level but the last, for mip generation (2D and cube).
    FreeMipViews(&views, surface);
    // Volumes and multisampled surfaces get no per-level views, which also keeps mip generation
    // away from them. The last level needs none because nothing is drawn from it.
    if (surface.mipCount > 1 && surface.dim != 3 && samples == 1)
    {
        const uint32_t faces = surface.dim == 4 ? 6 : 1;
        // With 9 levels a cube needs 6 * 8 = 48 views and a 2D surface 8. Views are ordered by
        // face, then level: face 2, level 3 is at 2 * 8 + 3 = 19. GenerateRenderSurfaceMips
        // computes the same index.
        const uint32_t count = faces * uint32_t(surface.mipCount - 1);
        surface.mipViews =
            static_cast<D3D12CpuDescriptor*>(QUELT_MALLOC(kMemGfxDevice, sizeof(D3D12CpuDescriptor) * count));
        if (surface.mipViews != nullptr)
        {
            // The memory starts uninitialized. The loop gives each entry a value before it can be
            // read, valid or not, so that FreeMipViews can walk the whole count.
            surface.mipViewCount = count;
            for (uint32_t face = 0, i = 0; face < faces; ++face)
                for (int level = 0; level < surface.mipCount - 1; ++level, ++i)
                {
                    surface.mipViews[i] = views.Allocate();
                    // The failed entry keeps its place, because skipping the index would shift the
                    // views of all later levels.
                    if (!surface.mipViews[i].IsValid())
                        continue;
                    D3D12_SHADER_RESOURCE_VIEW_DESC desc;
                    std::memset(&desc, 0, sizeof(desc));
                    // The level below is written in this format too, so texels pass between levels
                    // with no sRGB conversion on either side.
                    desc.Format = linear;
                    desc.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
                    if (surface.dim == 4)
                    {
                        // A cube face is viewed as an array of one slice. That is why
                        // GenerateRenderSurfaceMips asks DrawCopyQuad for the array pixel program
                        // when dim is 4.
                        desc.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DARRAY;
                        desc.Texture2DArray.MostDetailedMip = UINT(level);
                        desc.Texture2DArray.MipLevels = 1;
                        desc.Texture2DArray.FirstArraySlice = face;
                        desc.Texture2DArray.ArraySize = 1;
                    }
                    else
                    {
                        desc.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
                        desc.Texture2D.MostDetailedMip = UINT(level);
                        desc.Texture2D.MipLevels = 1;
                    }
                    m_D3DDevice->CreateShaderResourceView(surface.resource, &desc, surface.mipViews[i].handle);
                }
        }
    }
    D3D12CpuDescriptor uav;
    // The descriptor stays invalid without random write or when none can be allocated, and is
    // registered that way.
    if (randomWrite && (uav = views.Allocate()).IsValid())
    {
        D3D12_UNORDERED_ACCESS_VIEW_DESC desc;
        std::memset(&desc, 0, sizeof(desc));
        // Unordered access views cannot have an sRGB format, so the linear one is used even for an
        // sRGB surface. The zeroed description selects level 0.
        desc.Format = linear;
        if (surface.dim == 3)
        {
            desc.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE3D;
            desc.Texture3D.WSize = UINT(-1);
        }
        else if (surface.dim == 4)
        {
            // All six faces: a 2D view of an array resource is not allowed.
            desc.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2DARRAY;
            desc.Texture2DArray.ArraySize = 6;
        }
        else
            desc.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2D;
        m_D3DDevice->CreateUnorderedAccessView(surface.resource, nullptr, &desc, uav.handle);
    }
    // From here the texture record holds both views; the surface itself keeps only its mip views.
    RegisterSurfaceTexture(surface, srv, uav);
    return true;
}

// Makes a 2D, single-level depth target, readable by shaders when the surface has a texture ID.
// Mode 0 means no depth buffer: it succeeds and leaves the surface without a resource.
bool GfxDeviceD3D12::CreateDepthSurfacePlatform(RenderSurfaceBase* base, uint32_t depthMode)
{
    if (base == nullptr || !GetGraphicsCaps().hasRenderToTexture)
        return false;
    D3D12RenderSurface& surface = *AsSurface(base);
    surface.format = int32_t(depthMode);
    // A shadow map is 16-bit whatever non-zero mode is asked for. Otherwise mode 1 gives 16 bits,
    // and other non-zero modes give 24-bit depth with 8-bit stencil.
    const bool d16 = (surface.flags & kSurfaceFlagShadowMap) != 0 || depthMode == 1;
    const DXGI_FORMAT typeless = d16 ? DXGI_FORMAT_R16_TYPELESS : DXGI_FORMAT_R24G8_TYPELESS;
    const DXGI_FORMAT view = d16 ? DXGI_FORMAT_D16_UNORM : DXGI_FORMAT_D24_UNORM_S8_UINT;
    const DXGI_FORMAT shaderView = d16 ? DXGI_FORMAT_R16_UNORM : DXGI_FORMAT_R24_UNORM_X8_TYPELESS;
    // Set before the early return, so that a surface with no depth buffer is still described as 2D
    // with one level.
    surface.dim = 2;
    surface.mipCount = 1;
    if (depthMode == 0)
        return true;
    const int samples = std::max(surface.samples, 1);
    if (surface.resource == nullptr)
    {
        uint32_t flags = D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL;
        // Promising that no shader reads the depth buffer lets the driver lay it out for depth
        // testing alone. The flag must stay off when a texture ID exists, as a shader view is made
        // below.
        if (surface.textureID == 0)
            flags |= D3D12_RESOURCE_FLAG_DENY_SHADER_RESOURCE;
        D3D12_CLEAR_VALUE clear;
        std::memset(&clear, 0, sizeof(clear));
        clear.Format = view;
        clear.DepthStencil.Depth = 1.0f;
        surface.resource = CreateRenderTextureResource(surface.width, surface.height, 1, 1, typeless,
                                                       D3D12_RESOURCE_FLAGS(flags), 2, samples, &clear);
    }
    surface.viewFormat = surface.linearFormat = view;
    if (surface.textureID == 0 || surface.resource == nullptr)
        return true;
    D3D12CpuDescriptor srv = m_Core->ViewDescriptors().Allocate();
    if (srv.IsValid())
    {
        D3D12_SHADER_RESOURCE_VIEW_DESC desc;
        std::memset(&desc, 0, sizeof(desc));
        desc.Format = shaderView;
        desc.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
        desc.ViewDimension = samples > 1 ? D3D12_SRV_DIMENSION_TEXTURE2DMS : D3D12_SRV_DIMENSION_TEXTURE2D;
        // A multisampled view has no level range, so the count matters only in the single-sampled
        // case.
        desc.Texture2D.MipLevels = samples > 1 ? 0 : 1;
        m_D3DDevice->CreateShaderResourceView(surface.resource, &desc, srv.handle);
    }
    // A shadow map is read through a sampler that compares with it.
    RegisterSurfaceTexture(surface, srv, D3D12CpuDescriptor(), (surface.flags & kSurfaceFlagShadowMap) != 0);
    return true;
}

// Ties the surface to its texture ID, so that binding the texture finds the resource and views.
// Callers pass only surfaces with a non-zero ID.
void GfxDeviceD3D12::RegisterSurfaceTexture(D3D12RenderSurface& surface, const D3D12CpuDescriptor& srv,
                                            const D3D12CpuDescriptor& uav, bool compare)
{
    // A surface set up again under the same ID replaces its record, so the old one goes first.
    ReleaseTextureRecord(surface.textureID);
    D3D12TextureRecord& record = RegisterTextureRecord(surface.textureID);
    record.resource = surface.resource;
    record.srv = srv;
    record.uav = uav;
    // A plain pointer back to the surface. DestroyRenderSurfacePlatform must release the record
    // before the surface goes, and it uses this pointer to tell whether the record is its own.
    record.renderSurface = &surface;
    record.width = surface.width;
    record.height = surface.height;
    record.mipCount = surface.mipCount;
    record.depth = surface.dim == 4 ? 6 : surface.dim == 3 ? surface.depth : 1;
    // The colour view of a single-sampled cube surface is a cube's.
    record.cube = surface.dim == 4 && std::max(surface.samples, 1) == 1;
    record.format = DXGI_FORMAT(surface.viewFormat);
    record.sampler.SetCompare(compare);
}

// Detaches the surface from bound targets and textures, gives back its views, queues the resource
// for release and resets the fields. The surface object itself remains, and DeallocRenderSurface
// gives that up.
void GfxDeviceD3D12::DestroyRenderSurfacePlatform(RenderSurfaceBase* base)
{
    if (base == nullptr)
        return;
    D3D12RenderSurface& surface = *AsSurface(base);
    // A later surface at the same address must not pass for this one.
    const D3D12RenderTargetSet& bound = m_Bound.block.targets;
    // Scans all eight slots, whatever number of colour targets is in use.
    for (int i = 0; i < 8; ++i)
        if (bound.color[i] == &surface)
            m_Bound.targetsBound = false;
    if (bound.depth == &surface)
        m_Bound.targetsBound = false;
    if (surface.resource != nullptr || surface.textureID != 0)
    {
        UnbindTextureEverywhere(surface.textureID);
        const D3D12TextureRecord* record = FindTexture(surface.textureID);
        // The ID may by now be registered for another surface or texture, whose record must
        // survive.
        if (record != nullptr && record->renderSurface == &surface)
            ReleaseTextureRecord(surface.textureID);
    }
    FreeMipViews(&m_Core->ViewDescriptors(), surface);
    if (surface.resource != nullptr)
    {
        // Its state stays known until the release: the open list may still
        // use it, and runs from that state.
        m_Core->ReleaseQueue().PushComObject(surface.resource, m_Core->PendingFenceValue());
    }
    // A null resource is what makes the create methods allocate a new one, so the surface can be
    // set up again after this.
    surface.resource = nullptr;
    surface.viewFormat = surface.linearFormat = 0;
    surface.mipCount = 0;
    surface.samples = 1;
    surface.dim = 2;
    surface.textureID = 0;
}

void GfxDeviceD3D12::CopyRenderSurfaceDesc(RenderSurfaceHandle destination, RenderSurfaceHandle source)
{
    // Copying a surface onto itself must stop here, since the next step would free the very views
    // that are to be copied.
    if (!destination.IsValid() || !source.IsValid() || destination.object == source.object)
        return;
    D3D12RenderSurface& to = *AsSurface(destination.object);
    // Done before the base copy and the reset after it, which would leave the destination's old
    // array out of reach and its descriptors never freed.
    FreeMipViews(&m_Core->ViewDescriptors(), to);
    GfxDevice::CopyRenderSurfaceDesc(destination, source);
    // The copy's own descriptors: each record frees its own.
    to.mipViews = nullptr;
    to.mipViewCount = 0;
    const D3D12RenderSurface& from = *AsSurface(source.object);
    if (!to.colorSurface || from.mipViews == nullptr || from.mipViewCount == 0)
        return;
    // If this allocation fails, the copy stays valid with no mip views and simply generates no
    // mips.
    to.mipViews =
        static_cast<D3D12CpuDescriptor*>(QUELT_MALLOC(kMemGfxDevice, sizeof(D3D12CpuDescriptor) * from.mipViewCount));
    if (to.mipViews == nullptr)
        return;
    to.mipViewCount = from.mipViewCount;
    // Each view is duplicated into a new descriptor, so either surface can be destroyed first.
    // Invalid entries stay invalid in the same place, which keeps the face and level indexing
    // intact.
    for (uint32_t i = 0; i < from.mipViewCount; ++i)
        to.mipViews[i] = from.mipViews[i].IsValid() ? m_Core->ViewDescriptors().AllocateCopy(from.mipViews[i].handle)
                                                    : D3D12CpuDescriptor();
}

// Makes the set pending and unbinds its textures from shaders, because a texture level cannot be
// read and rendered to at once. No target is bound on the command list here. Returns the depth
// surface's texture ID, or 0 if it has none.
TextureID GfxDeviceD3D12::UnbindRenderTargetTextures(const D3D12RenderTargetSet& targets)
{
    m_Draw.pending.targets = targets;
    for (int i = 0; i < targets.colorCount; ++i)
        if (targets.color[i] != nullptr && targets.color[i]->textureID != 0)
            UnbindTextureEverywhere(targets.color[i]->textureID);
    const TextureID depth = targets.depth != nullptr ? targets.depth->textureID : 0;
    if (depth != 0)
        UnbindTextureEverywhere(depth);
    return depth;
}

// Builds the new set, generates mips for the targets being left, then makes the new set pending.
// Targets are only noted here; the command list changes at this point only through mip generation.
void GfxDeviceD3D12::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    D3D12RenderTargetSet targets;
    std::memset(&targets, 0, sizeof(targets));
    // Limits the count to 0 to 8, the size of the target array and the D3D12 maximum.
    const int count = setup.colorCount < 0 ? 0 : setup.colorCount > 8 ? 8 : setup.colorCount;
    for (int i = 0; i < count; ++i)
        targets.color[i] = AsSurface(setup.color[i].object);
    targets.colorCount = count;
    targets.depth = AsSurface(setup.depth.object);
    targets.mipLevel = setup.mipLevel;
    targets.cubeFace = setup.cubemapFace;
    // Targets being left that generate their mips get them now.
    const D3D12RenderTargetSet& old = m_Draw.pending.targets;
    // The old set is a reference to the pending one, not a copy. This loop must therefore finish
    // before UnbindRenderTargetTextures overwrites it.
    for (int i = 0; i < old.colorCount; ++i)
    {
        D3D12RenderSurface* surface = old.color[i];
        const uint32_t wanted = kSurfaceFlagMipMap | kSurfaceFlagAutoMips;
        // Both flags are needed: the surface must have levels and must ask for them to be filled
        // automatically.
        if (surface == nullptr || (surface->flags & wanted) != wanted)
            continue;
        bool stays = false;
        // A surface found in any new slot is not being left, so moving it from slot 0 to slot 1
        // generates nothing.
        for (int j = 0; j < count; ++j)
            stays = stays || targets.color[j] == surface;
        if (!stays)
            GenerateRenderSurfaceMips(*surface, old.cubeFace);
    }
    UnbindRenderTargetTextures(targets);
}

// Prepares what DrawCopyQuad needs and must succeed before copies can be drawn. If a program or
// the vertex declaration cannot be made, it returns false.
bool GfxDeviceD3D12::MakeCopyPrograms()
{
    m_CopyVertex = CreateD3D12GpuProgram(16, kD3D12CopyVertexProgram, kD3D12CopyVertexProgramSize, m_BindingTier);
    m_CopyPixel = CreateD3D12GpuProgram(18, kD3D12CopyPixelProgram, kD3D12CopyPixelProgramSize, m_BindingTier);
    m_CopyArrayPixel =
        CreateD3D12GpuProgram(18, kD3D12CopyArrayPixelProgram, kD3D12CopyArrayPixelProgramSize, m_BindingTier);
    if (m_CopyVertex == nullptr || m_CopyPixel == nullptr || m_CopyArrayPixel == nullptr)
    {
        printf_console("d3d12: could not make the copy programs.\n");
        return false;
    }
    // Position (three floats) and texture coordinate 0 (two), stride 20.
    ChannelLayout layout;
    std::memset(&layout, 0, sizeof(layout));
    layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
    // The coordinate starts at byte 12, after three 4-byte floats, and its two floats end at byte
    // 20, the stride. BlitTextureToSurface writes its vertices in this layout.
    layout.channels[kShaderChannelTexCoord0] = {0, 12, 0, 2};
    m_CopyDeclaration = GetVertexDeclaration(layout);
    return m_CopyDeclaration != nullptr;
}

// Draws one textured quad over a whole target level, with its own root signature, pipeline and
// tables. The caller must already have put the target in render-target state and the viewed
// texture in shader-resource state. If something needed is unavailable, nothing is drawn.
void GfxDeviceD3D12::DrawCopyQuad(D3D12_CPU_DESCRIPTOR_HANDLE rtv, DXGI_FORMAT format, int width, int height,
                                  D3D12_CPU_DESCRIPTOR_HANDLE view, ID3D12Resource* viewResource,
                                  const D3D12_VERTEX_BUFFER_VIEW& vertices, bool arrayView)
{
    D3D12QuadBuffers* quad = m_Core->GetQuadBuffers();
    if (m_CopyVertex == nullptr || m_CopyPixel == nullptr || quad == nullptr)
        return;
    D3D12CommandListContext& context = *m_Core->CurrentContext();
    ID3D12GraphicsCommandList* list = context.GetCommandList();
    D3D12RootSignatureKey countKey;
    std::memset(&countKey, 0, sizeof(countKey));
    // The copy pixel program reads one texture through one sampler. The sources filled in below
    // use the same stage index 1, and the two must agree.
    countKey.srvCount[1] = 1;
    countKey.samplerCount[1] = 1;
    D3D12RootSignature* signature = m_Core->Pipelines().GetRootSignature(countKey);
    if (signature == nullptr)
        return;
    GfxRasterState noCulling;
    // With culling off, the quad is drawn whichever way its triangles wind.
    noCulling.cullMode = 0;
    D3D12GraphicsPipelineKey key = D3D12GraphicsPipelineKey::Make();
    key.rootSignature = signature->signature;
    key.vertex = static_cast<D3D12GpuProgram*>(m_CopyVertex)->Code();
    key.pixel = static_cast<D3D12GpuProgram*>(arrayView ? m_CopyArrayPixel : m_CopyPixel)->Code();
    // Has to match the format of the target view. Mip generation and blits pass the surface's
    // linear format for both.
    key.renderTargetFormats[0] = format;
    key.vertexDeclaration = static_cast<const D3D12VertexDeclaration*>(m_CopyDeclaration);
    key.raster = m_Core->StateObjects().CreateRasterState(noCulling);
    key.primitiveType = kPrimitiveTriangles;
    ID3D12PipelineState* state = m_Core->Pipelines().GetGraphicsPipelineState(key);
    if (state == nullptr)
        return;
    D3D12DescriptorSources sources;
    // Fills all slots with null views and the default sampler first, so only the one view and
    // sampler in use need setting.
    sources.Reset(m_Core->NullDescriptors(), m_Core->Samplers().DefaultSampler().handle);
    sources.stages[1].views[0] = view;
    sources.stages[1].viewResources[0] = viewResource;
    sources.stages[1].samplers[0] = m_Core->BuiltinSamplers().Get(1);
    D3D12DescriptorHeapBlock* viewBlock = nullptr;
    D3D12DescriptorHeapBlock* samplerBlock = nullptr;
    // The root signature must be set before the descriptor tables, since tables are bound to its
    // parameters.
    list->SetGraphicsRootSignature(signature->signature);
    list->SetPipelineState(state);
    if (!D3D12DescriptorBinding::BindDescriptorHeaps(context, countKey, &viewBlock, &samplerBlock) ||
        !D3D12DescriptorBinding::BindDescriptorTables(context, m_D3DDevice, false, *signature, sources,
                                                      m_Core->NullDescriptors(), viewBlock, samplerBlock))
    {
        // The root signature and pipeline on the list have already changed, so the known bindings
        // are wrong even though nothing was drawn. The earlier returns happen before the list is
        // touched and need no such reset.
        m_Bound.context = nullptr;
        return;
    }
    list->OMSetRenderTargets(1, &rtv, TRUE, nullptr);
    const D3D12_VIEWPORT viewport = {0.0f, 0.0f, float(width), float(height), 0.0f, 1.0f};
    const D3D12_RECT scissor = {0, 0, LONG(width), LONG(height)};
    list->RSSetViewports(1, &viewport);
    // D3D12 applies the scissor rectangle to each draw, so it must be set along with the viewport;
    // a leftover one could cut the quad.
    list->RSSetScissorRects(1, &scissor);
    list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    list->IASetVertexBuffers(0, 1, &vertices);
    list->IASetIndexBuffer(&quad->IndexView());
    // Six indices make two triangles from the quad's four vertices.
    list->DrawIndexedInstanced(6, 1, 0, 0, 0);
    // The list now holds other targets, programs and tables than the
    // pending state: the next draw or clear sets everything again.
    m_Bound.context = nullptr;
}

// Fills one face's levels in order, each drawn from the level just above it, so level 0 must
// already hold the final image. It overwrites the list's targets and pipeline, after which
// DrawCopyQuad drops the known bindings.
void GfxDeviceD3D12::GenerateRenderSurfaceMips(D3D12RenderSurface& surface, int face)
{
    D3D12QuadBuffers* quad = m_Core->GetQuadBuffers();
    if (surface.resource == nullptr || surface.mipViews == nullptr || surface.dim == 3 || quad == nullptr)
        return;
    face = surface.dim == 4 ? std::clamp(face, 0, 5) : 0;
    const int n = surface.mipCount;
    // Checks that this face's views all exist. With 9 levels, face 5 needs 6 * 8 = 48 views,
    // exactly what a cube of that size has.
    if (n < 2 || uint32_t((face + 1) * (n - 1)) > surface.mipViewCount)
        return;
    D3D12CommandListContext& context = *m_Core->CurrentContext();
    // Puts the whole resource in one state first, so that the single-level transitions below start
    // from a state that is really in force.
    context.RequireResourceState(surface.resource, kD3D12StateRenderTarget);
    const D3D12_CPU_DESCRIPTOR_HANDLE rtv = m_RenderTargetViews->Cpu(0);
    for (int i = 1; i < n; ++i)
    {
        // Each side halves and stops at 1. A 256x16 surface has level 5 at 8x1, because 16 >> 5 is
        // 0 and is raised to 1.
        const int width = std::max(1, surface.width >> i);
        const int height = std::max(1, surface.height >> i);
        D3D12_RENDER_TARGET_VIEW_DESC desc;
        std::memset(&desc, 0, sizeof(desc));
        desc.Format = DXGI_FORMAT(surface.linearFormat);
        if (surface.dim == 4)
        {
            desc.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2DARRAY;
            desc.Texture2DArray.MipSlice = UINT(i);
            desc.Texture2DArray.FirstArraySlice = UINT(face);
            desc.Texture2DArray.ArraySize = 1;
        }
        else
        {
            desc.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2D;
            desc.Texture2D.MipSlice = UINT(i);
        }
        m_D3DDevice->CreateRenderTargetView(surface.resource, &desc, rtv);
        // Subresources count every level of a face, while the view array leaves out the last. With
        // n = 9, face 2 and i = 4, the source is subresource 2 * 9 + 3 = 21 but view 2 * 8 + 3 =
        // 19.
        const uint32_t source = uint32_t(face * n + i - 1);
        // Only the level being read changes state; the one being written must remain a render
        // target during the same draw.
        context.Transition(surface.resource, kD3D12StateRenderTarget, kD3D12StateShaderResource, source);
        DrawCopyQuad(rtv, DXGI_FORMAT(surface.linearFormat), width, height,
                     surface.mipViews[face * (n - 1) + i - 1].handle, nullptr, quad->VertexView(), surface.dim == 4);
        // Returned at once, so that after the loop all levels are in render-target state again, as
        // the state required before the loop says.
        context.Transition(surface.resource, kD3D12StateShaderResource, kD3D12StateRenderTarget, source);
    }
}

// Draws the given part of a texture over the whole of a single 2D surface, level 0. A null
// resource means the caller has already put the viewed texture in a readable state.
void GfxDeviceD3D12::BlitTextureToSurface(D3D12RenderSurface& destination, float uMin, float vMin, float uMax,
                                          float vMax, D3D12_CPU_DESCRIPTOR_HANDLE view, ID3D12Resource* resource)
{
    if (destination.resource == nullptr)
        return;
    D3D12CommandListContext& context = *m_Core->CurrentContext();
    D3D12UploadRange range;
    // Four vertices of five 4-byte floats take 4 * 20 = 80 bytes. If no space is available, the
    // blit is skipped.
    if (!context.AcquireUploadSpace(80, 0, true, &range))
        return;
    // Corners run bottom left, top left, top right, bottom right, and must keep the order the
    // shared index buffer expects. vMin lands on the bottom edge, so passing vMin and vMax swapped
    // turns the image over.
    const float vertices[4][5] = {
        {-1, -1, 0, uMin, vMin}, {-1, 1, 0, uMin, vMax}, {1, 1, 0, uMax, vMax}, {1, -1, 0, uMax, vMin}};
    std::memcpy(range.cpu, vertices, sizeof(vertices));
    const D3D12_VERTEX_BUFFER_VIEW stream = {range.gpu, UINT(sizeof(vertices)), 20};
    D3D12_RENDER_TARGET_VIEW_DESC desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.Format = DXGI_FORMAT(destination.linearFormat);
    desc.ViewDimension = destination.samples > 1 ? D3D12_RTV_DIMENSION_TEXTURE2DMS : D3D12_RTV_DIMENSION_TEXTURE2D;
    const D3D12_CPU_DESCRIPTOR_HANDLE rtv = m_RenderTargetViews->Cpu(0);
    m_D3DDevice->CreateRenderTargetView(destination.resource, &desc, rtv);
    context.RequireResourceState(destination.resource, kD3D12StateRenderTarget);
    if (resource != nullptr)
        context.RequireResourceState(resource, kD3D12StateShaderResource);
    DrawCopyQuad(rtv, DXGI_FORMAT(destination.linearFormat), destination.width, destination.height, view, nullptr,
                 stream);
}

// Copies when neither surface is multisampled, otherwise resolves. Surfaces that differ in kind,
// dimension, format or size are refused with a warning naming the first mismatch found; a missing
// resource is passed over silently.
void GfxDeviceD3D12::ResolveColorSurface(RenderSurfaceHandle sourceHandle, RenderSurfaceHandle destinationHandle)
{
    if (!sourceHandle.IsValid() || !destinationHandle.IsValid())
        return;
    D3D12RenderSurface& source = *AsSurface(sourceHandle.object);
    D3D12RenderSurface& destination = *AsSurface(destinationHandle.object);
    const char* mismatch = nullptr;
    if (!source.colorSurface || !destination.colorSurface)
        mismatch = "RenderTexture: Resolving non-color surfaces.";
    else if (source.dim != destination.dim)
        mismatch = "RenderTexture: Resolving surfaces of different types.";
    else if (source.format != destination.format)
        mismatch = "RenderTexture: Resolving surfaces of different formats.";
    else if (source.width != destination.width || source.height != destination.height)
        mismatch = "RenderTexture: Resolving surfaces of different sizes.";
    if (mismatch != nullptr)
    {
        DebugStringToFile(mismatch, 0, __FILE__, __LINE__, kLogModeWarning);
        return;
    }
    if (source.resource == nullptr || destination.resource == nullptr)
        return;
    D3D12CommandListContext& context = *m_Core->CurrentContext();
    ID3D12GraphicsCommandList* list = context.GetCommandList();
    // D3D12 cannot resolve from a single-sampled source, so this case is a plain copy.
    // CopyResource takes all levels and faces along, so no mips are generated afterwards.
    if (source.samples < 2 && destination.samples < 2)
    {
        context.RequireResourceState(source.resource, kD3D12StateCopySource);
        context.RequireResourceState(destination.resource, kD3D12StateCopyDest);
        list->CopyResource(destination.resource, source.resource);
        return;
    }
    context.RequireResourceState(source.resource, kD3D12StateResolveSource);
    context.RequireResourceState(destination.resource, kD3D12StateResolveDest);
    // Only subresource 0 is resolved. The resources are typeless, so the call has to be told a
    // typed format to average the samples in.
    list->ResolveSubresource(destination.resource, 0, source.resource, 0,
                             GetD3D12RenderTextureResolveFormat(destination.format));
    const uint32_t wanted = kSurfaceFlagMipMap | kSurfaceFlagAutoMips;
    // The resolve filled level 0 alone, so the lower levels are drawn from it now if the surface
    // asks for automatic mips.
    if ((destination.flags & wanted) == wanted)
        GenerateRenderSurfaceMips(destination, 0);
}

void GfxDeviceD3D12::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle destinationHandle)
{
    // The bound depth surface is the source; the texture's surface receives it.
    D3D12RenderSurface* destination = AsSurface(destinationHandle.object);
    // Taken from the pending set, which SetRenderTargets updates at once, and not from what the
    // command list last had bound.
    D3D12RenderSurface* bound = m_Draw.pending.targets.depth;
    // A resource cannot be copied onto itself, so a destination that shares the bound depth
    // resource needs no work.
    if (destination == nullptr || bound == nullptr || destination->resource == nullptr || bound->resource == nullptr ||
        destination->resource == bound->resource)
        return;
    D3D12CommandListContext& context = *m_Core->CurrentContext();
    context.RequireResourceState(destination->resource, kD3D12StateCopyDest);
    context.RequireResourceState(bound->resource, kD3D12StateCopySource);
    // CopyResource needs both textures to agree in size, levels and sample count and to have
    // compatible formats. Nothing here checks that, so the caller must supply a matching surface.
    context.GetCommandList()->CopyResource(destination->resource, bound->resource);
}
