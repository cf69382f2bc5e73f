// Bringing GPU data back: screenshots and image readback of the current
// target (synchronous, through a readback buffer), grabs into a render
// texture (recorded only) and compute buffer contents.

#include "Runtime/GfxDevice/D3D12/D3D12GfxDevice.h"

#include "Compat/D3D12/D3D12BufferDesc.h"
#include "Runtime/GfxDevice/D3D12/D3D12Buffer.h"
#include "Runtime/GfxDevice/D3D12/D3D12RenderTextureFormats.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <functional>
#include <cstring>

namespace
{
// A buffer in the readback heap, in the copy-destination state.
ID3D12Resource* CreateReadbackBuffer(D3D12DeviceCore& core, uint64_t size)
{
    // Zeroed first, so the fields not set below hold their default of 0.
    D3D12_HEAP_PROPERTIES heap;
    std::memset(&heap, 0, sizeof(heap));
    heap.Type = D3D12_HEAP_TYPE_READBACK;
    heap.CreationNodeMask = heap.VisibleNodeMask = 1;
    D3D12_RESOURCE_DESC desc = D3D12BufferDesc(size);
    ID3D12Resource* buffer = nullptr;
    // A readback heap's resource has to be created in the copy-destination state.
    if (FAILED(core.Device()->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                                      D3D12_RESOURCE_STATE_COPY_DEST, nullptr, IidOf<ID3D12Resource>(),
                                                      reinterpret_cast<void**>(&buffer))))
        return nullptr;
    // The core is told the starting state, so that later state requests begin from the right one.
    core.SetResourceState(buffer, kD3D12StateCopyDest);
    return buffer;
}

// Releases at once, so the GPU must be done with the resource. Its tracked state is forgotten
// first: a later resource can get the same address and must not inherit it. Null is accepted, and
// the caller's pointer is cleared.
void ReleaseNow(D3D12DeviceCore& core, ID3D12Resource*& resource)
{
    if (resource == nullptr)
        return;
    core.ForgetResourceState(resource);
    resource->Release();
    resource = nullptr;
}

// The rectangle's rows (engine rectangle, origin bottom left) copied into a
// readback buffer of `format`, the GPU done after; null when no buffer.
ID3D12Resource* CopyRectangleBack(D3D12DeviceCore& core, ID3D12Resource* source, uint32_t subresource, int targetHeight,
                                  int x, int y, int width, int height, DXGI_FORMAT format,
                                  D3D12_PLACED_SUBRESOURCE_FOOTPRINT* footprint)
{
    // Describes a texture the size of the rectangle alone, which is never created; it only serves
    // to ask for the row layout a copy into a buffer needs.
    D3D12_RESOURCE_DESC desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = UINT64(width);
    desc.Height = UINT(height);
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.Format = format;
    desc.SampleDesc.Count = 1;
    UINT64 total = 0;
    core.Device()->GetCopyableFootprints(&desc, 0, 1, 0, footprint, nullptr, nullptr, &total);
    // D3D12 aligns each row to 256 bytes but leaves the last row's padding out of the total. For
    // 100 x 2 pixels of 4 bytes the pitch is 512 and the total 512 + 400 = 912; rounding up to
    // 1024 gives the last row its full pitch too.
    ID3D12Resource* buffer = CreateReadbackBuffer(core, (total + 255) / 256 * 256);
    if (buffer == nullptr)
        return nullptr;
    D3D12CommandListContext* context = core.CurrentContext();
    // Both states must be requested before the copy is recorded.
    context->RequireResourceState(source, kD3D12StateCopySource);
    context->RequireResourceState(buffer, kD3D12StateCopyDest);
    D3D12_TEXTURE_COPY_LOCATION to;
    std::memset(&to, 0, sizeof(to));
    to.pResource = buffer;
    to.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    to.PlacedFootprint = *footprint;
    D3D12_TEXTURE_COPY_LOCATION from;
    std::memset(&from, 0, sizeof(from));
    from.pResource = source;
    from.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    from.SubresourceIndex = subresource;
    // Turns the bottom-left origin into the texture's top-left one. With a target height of 100, y
    // 10 and height 20, the box runs from row 70 to row 90. Right and bottom are exclusive, and
    // the depth range 0 to 1 is needed for a 2D texture, as an empty box copies nothing.
    const D3D12_BOX box = {UINT(x), UINT(targetHeight - y - height), 0, UINT(x + width), UINT(targetHeight - y), 1};
    context->GetCommandList()->CopyTextureRegion(&to, 0, 0, 0, &from, &box);
    // Blocks until the copy has run, because the caller maps the buffer as soon as this returns.
    core.SubmitAndWaitForGPU(core.CurrentContext());
    return buffer;
}

// Whether the rectangle lies inside a width x height target.
bool InsideTarget(int x, int y, int width, int height, int targetWidth, int targetHeight)
{
    // The sums are made in 64 bits: x = 2147483647 with width 1 would overflow an int, but here it
    // compares as past the target and is refused.
    return width > 0 && height > 0 && x >= 0 && y >= 0 && int64_t(x) + width <= targetWidth &&
           int64_t(y) + height <= targetHeight;
}

// Bits a pixel of the colour formats a target or a grab may have; 0 else.
uint32_t DXGIFormatBitsPerPixel(DXGI_FORMAT format)
{
    // The ranges follow DXGI_FORMAT's numbering, where formats of one pixel size mostly sit
    // together: DXGI_FORMAT_R8G8B8A8_UNORM is 28 and gives 32.
    const int f = int(format);
    if (f >= 1 && f <= 4)
        return 128;
    if (f >= 5 && f <= 8)
        return 96;
    if (f >= 9 && f <= 22)
        return 64;
    if ((f >= 23 && f <= 47) || (f >= 87 && f <= 93))
        return 32;
    if (f >= 48 && f <= 59)
        return 16;
    if (f >= 60 && f <= 65)
        return 8;
    return 0;
}
} // namespace

// Finds the texture to read the first pending colour target from. `resolved` stays null when that
// is the target itself; otherwise it is a temporary texture which the caller must release. Null
// means there is nothing to read.
ID3D12Resource* GfxDeviceD3D12::ReadbackSource(bool sRGB, uint32_t* subresource, ID3D12Resource** resolved)
{
    *resolved = nullptr;
    const D3D12RenderTargetSet& targets = m_Draw.pending.targets;
    D3D12RenderSurface* surface = targets.colorCount > 0 ? targets.color[0] : nullptr;
    if (surface == nullptr || surface->resource == nullptr)
        return nullptr;
    const D3D12_RESOURCE_DESC desc = surface->resource->GetDesc();
    if (desc.Dimension != D3D12_RESOURCE_DIMENSION_TEXTURE2D)
        return nullptr;
    *subresource = uint32_t(std::clamp(targets.cubeFace, 0, 5)) * desc.MipLevels;
    // Subresources count all mips of one face before the next face, so face 2 of a target with 5
    // mips starts at 10. For a surface whose dim is not 4 the face is ignored.
    if (surface->dim != 4)
        *subresource = 0;
    if (desc.SampleDesc.Count <= 1)
        return surface->resource;
    // A multisampled texture cannot be copied by rectangle into a buffer, so the whole surface is
    // first resolved into a single-sampled one.
    ID3D12Resource* target = CreateResolveTexture(int(desc.Width), int(desc.Height), surface->format);
    if (target == nullptr)
        return nullptr;
    D3D12CommandListContext& context = *m_Core->CurrentContext();
    context.RequireResourceState(surface->resource, kD3D12StateResolveSource);
    context.RequireResourceState(target, kD3D12StateResolveDest);
    // ResolveSubresource is told which format to average in. The sRGB one averages the linear
    // values behind the stored bytes, the other the bytes' own values.
    const DXGI_FORMAT format =
        sRGB ? GetRenderTextureDXGIFormat(surface->format, true) : GetD3D12RenderTextureResolveFormat(surface->format);
    context.GetCommandList()->ResolveSubresource(target, 0, surface->resource, 0, format);
    *subresource = 0;
    *resolved = target;
    return target;
}

// Shared by the screenshot and the image readback, which check or clip the rectangle first;
// nothing is checked here. Returns true exactly when takeRows has run. The rows it gets start at
// the top of the rectangle, lie rowPitch bytes apart and are gone once it returns.
bool GfxDeviceD3D12::ReadRectangleBack(bool sRGB, int targetHeight, int x, int y, int width, int height,
                                       DXGI_FORMAT read,
                                       const std::function<void(uint8_t* top, size_t rowPitch)>& takeRows)
{
    uint32_t subresource = 0;
    ID3D12Resource* resolved = nullptr;
    ID3D12Resource* source = ReadbackSource(sRGB, &subresource, &resolved);
    if (source == nullptr)
        return false;
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint;
    ID3D12Resource* buffer =
        CopyRectangleBack(*m_Core, source, subresource, targetHeight, x, y, width, height, read, &footprint);
    ReleaseNow(*m_Core, resolved);
    if (buffer == nullptr)
        return false;
    void* mapped = nullptr;
    const bool ok = SUCCEEDED(buffer->Map(0, nullptr, &mapped)) && mapped != nullptr;
    if (ok)
    {
        // The pitch is usually larger than a row's pixels, so takeRows must step by it and not by
        // the width.
        takeRows(static_cast<uint8_t*>(mapped) + footprint.Offset, size_t(footprint.Footprint.RowPitch));
        // An empty written range tells the driver that the CPU changed nothing.
        const D3D12_RANGE none = {0, 0};
        buffer->Unmap(0, &none);
    }
    // The copy was waited for, so the buffer can go at once.
    ReleaseNow(*m_Core, buffer);
    return ok;
}

// Writes tightly packed RGBA rows, bottom row first. False leaves rgba32 untouched.
bool GfxDeviceD3D12::CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32)
{
    const D3D12RenderSurface* surface =
        m_Draw.pending.targets.colorCount > 0 ? m_Draw.pending.targets.color[0] : nullptr;
    if (surface == nullptr || surface->resource == nullptr || rgba32 == nullptr)
        return false;
    const D3D12_RESOURCE_DESC desc = surface->resource->GetDesc();
    DXGI_FORMAT read = DXGI_FORMAT_UNKNOWN;
    // The range covers the typeless, UNORM and sRGB variants, which are neighbours in the
    // enumeration. The copy moves stored bits, so sRGB bytes come back unconverted.
    if (desc.Format >= DXGI_FORMAT_R8G8B8A8_TYPELESS && desc.Format <= DXGI_FORMAT_R8G8B8A8_UNORM_SRGB)
        read = DXGI_FORMAT_R8G8B8A8_UNORM;
    else if (desc.Format == DXGI_FORMAT_B8G8R8A8_UNORM)
        read = DXGI_FORMAT_B8G8R8A8_UNORM;
    // The caller's buffer holds width x height pixels: a rectangle past the
    // target is refused, not read past it.
    const int targetHeight = GetCurrentTargetHeight();
    // The flip measures from targetHeight, so a value above the resource's own height would place
    // the box outside the texture.
    if (read == DXGI_FORMAT_UNKNOWN || !InsideTarget(x, y, width, height, int(desc.Width), targetHeight) ||
        targetHeight > int(desc.Height))
        return false;
    return ReadRectangleBack(false, targetHeight, x, y, width, height, read,
                             [&](const uint8_t* rows, size_t rowPitch)
                             {
                                 // Row 0 of the buffer is the top; the caller's row 0 the bottom.
                                 for (int row = 0; row < height; ++row)
                                 {
                                     const uint8_t* from = rows + size_t(row) * rowPitch;
                                     // With a height of 3, buffer row 0 goes to the caller's row 2
                                     // and buffer row 2 to row 0. The caller's rows have no
                                     // padding, unlike the mapped ones.
                                     uint8_t* to = rgba32 + size_t(height - 1 - row) * size_t(width) * 4;
                                     std::memcpy(to, from, size_t(width) * 4);
                                     // The bytes arrive as blue, green, red, alpha; exchanging the
                                     // first and third in place gives the caller's order.
                                     if (read == DXGI_FORMAT_B8G8R8A8_UNORM)
                                         for (int i = 0; i < width; ++i)
                                             std::swap(to[4 * i], to[4 * i + 2]);
                                 }
                             });
}

// Unlike CaptureScreenshot, a rectangle partly outside is cut down instead of refused, and false
// is returned when nothing is left of it. The part that is read keeps its place in the image.
bool GfxDeviceD3D12::ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY)
{
    const D3D12RenderSurface* surface =
        m_Draw.pending.targets.colorCount > 0 ? m_Draw.pending.targets.color[0] : nullptr;
    if (surface == nullptr || surface->resource == nullptr || !image.HasPixels())
        return false;
    const D3D12_RESOURCE_DESC desc = surface->resource->GetDesc();
    DXGI_FORMAT read = DXGI_FORMAT_UNKNOWN;
    TextureFormat rows = kTexFormatNone;
    bool sRGB = false;
    // The cases are DXGI_FORMAT numbers. A typeless target is read as the float or UNORM format of
    // its family, and `rows` names the same layout for the image code.
    switch (int(desc.Format))
    {
    case 1:
    case 2:
        read = DXGI_FORMAT_R32G32B32A32_FLOAT;
        rows = kTexFormatRGBAFloat;
        break;
    case 9:
    case 10:
        read = DXGI_FORMAT_R16G16B16A16_FLOAT;
        rows = kTexFormatRGBAHalf;
        break;
    // The flag only matters to a multisampled target, where it picks the format of the resolve;
    // the rows are read as UNORM either way.
    case 29:
        sRGB = true;
        [[fallthrough]];
    case 27:
    case 28:
        read = DXGI_FORMAT_R8G8B8A8_UNORM;
        rows = kTexFormatRGBA32;
        break;
    // As for the RGBA formats above: only the sRGB variant sets the flag before joining the
    // others.
    case 91:
        sRGB = true;
        [[fallthrough]];
    case 87:
    case 90:
        read = DXGI_FORMAT_B8G8R8A8_UNORM;
        rows = kTexFormatBGRA32;
        break;
    default:
        return false;
    }
    // Clipped to the target and to the image: nothing is read or written
    // past either.
    const int targetHeight = GetCurrentTargetHeight();
    const int targetWidth = int(desc.Width);
    // Cutting the left edge moves the destination by the same amount: x -10, width 50 and destX 0
    // become x 0, width 40 and destX 10.
    if (x < 0)
    {
        destX -= x;
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        destY -= y;
        height += y;
        y = 0;
    }
    // The same from the image's side: destX -4 with x 10 and width 20 gives destX 0, x 14 and
    // width 16. This only raises x, so the step above still holds.
    if (destX < 0)
    {
        x -= destX;
        width += destX;
        destX = 0;
    }
    if (destY < 0)
    {
        y -= destY;
        height += destY;
        destY = 0;
    }
    // The far edges come last, since they depend on the corrected starts. In a target 100 wide, x
    // 80 and width 50 leave 20 columns. A rectangle wholly outside ends at zero or below, which
    // the next test catches.
    width = std::min({width, targetWidth - x, image.GetWidth() - destX});
    height = std::min({height, targetHeight - y, image.GetHeight() - destY});
    if (width <= 0 || height <= 0 || targetHeight > int(desc.Height))
        return false;
    return ReadRectangleBack(sRGB, targetHeight, x, y, width, height, read,
                             [&](uint8_t* top, size_t rowPitch)
                             {
                                 // The image's rows go up from the bottom of the rectangle, as the
                                 // target's do in the engine's convention. The bytes of an sRGB
                                 // target are the stored values, as the other devices read them.
                                 for (int row = 0; row < height; ++row)
                                 {
                                     // One mapped row seen as an image one pixel high, so that the
                                     // rows can be placed in reverse order.
                                     const ImageReference line(width, 1, int(rowPitch), rows,
                                                               top + size_t(row) * rowPitch);
                                     // With destY 10 and height 4, the top row lands on image row
                                     // 13 and the last on row 10.
                                     image.BlitImageAt(destX, destY + height - 1 - row, line);
                                 }
                             });
}

// Records the grab into the open command list and returns without waiting, so the destination
// holds the pixels only once that list has run. The pixels are either copied directly or, where a
// copy does not fit, drawn through BlitTextureToSurface.
void GfxDeviceD3D12::GrabIntoRenderTexture(RenderSurfaceHandle colorHandle, RenderSurfaceHandle, int x, int y,
                                           int width, int height)
{
    D3D12RenderSurface* destination = static_cast<D3D12RenderSurface*>(colorHandle.object);
    const D3D12RenderSurface* surface =
        m_Draw.pending.targets.colorCount > 0 ? m_Draw.pending.targets.color[0] : nullptr;
    if (destination == nullptr || destination->resource == nullptr || surface == nullptr ||
        surface->resource == nullptr)
        return;
    const D3D12_RESOURCE_DESC sourceDesc = surface->resource->GetDesc();
    const int sourceWidth = int(sourceDesc.Width);
    const int sourceHeight = GetCurrentTargetHeight();
    // A rectangle past the source would copy from outside it.
    if (!InsideTarget(x, y, width, height, sourceWidth, sourceHeight) || sourceHeight > int(sourceDesc.Height))
        return;
    // Taken from the surface's flag here, while ReadbackImage takes it from the resource's format.
    const bool sRGB = (surface->flags & kSurfaceFlagSRGB) != 0;
    uint32_t subresource = 0;
    ID3D12Resource* resolved = nullptr;
    ID3D12Resource* source = ReadbackSource(sRGB, &subresource, &resolved);
    if (source == nullptr)
        return;
    D3D12CommandListContext& context = *m_Core->CurrentContext();
    // Describes what is actually read, which is the resolve texture when the target is
    // multisampled.
    const D3D12_RESOURCE_DESC desc = source->GetDesc();
    const D3D12_RESOURCE_DESC destinationDesc = destination->resource->GetDesc();
    // A copy may not run past the destination's edges, nor take part of a multisampled texture, so
    // those cases go to the draw together with differing pixel sizes.
    if (DXGIFormatBitsPerPixel(desc.Format) == DXGIFormatBitsPerPixel(destinationDesc.Format) &&
        destinationDesc.SampleDesc.Count == 1 && UINT64(width) <= destinationDesc.Width &&
        UINT(height) <= destinationDesc.Height)
    {
        context.RequireResourceState(destination->resource, kD3D12StateCopyDest);
        context.RequireResourceState(source, kD3D12StateCopySource);
        // The zeroed struct leaves SubresourceIndex at 0, the destination's first mip and slice.
        D3D12_TEXTURE_COPY_LOCATION to;
        std::memset(&to, 0, sizeof(to));
        to.pResource = destination->resource;
        to.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        D3D12_TEXTURE_COPY_LOCATION from;
        std::memset(&from, 0, sizeof(from));
        from.pResource = source;
        from.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        from.SubresourceIndex = subresource;
        // The same flip as in CopyRectangleBack, from a bottom-left origin to rows counted from
        // the top.
        const D3D12_BOX box = {UINT(x), UINT(sourceHeight - y - height), 0, UINT(x + width), UINT(sourceHeight - y), 1};
        context.GetCommandList()->CopyTextureRegion(&to, 0, 0, 0, &from, &box);
    }
    else
    {
        // Without a free descriptor the draw is skipped and the destination keeps its contents;
        // the resolve texture is still released below.
        D3D12CpuDescriptor view = m_Core->ViewDescriptors().Allocate();
        if (view.IsValid())
        {
            D3D12_SHADER_RESOURCE_VIEW_DESC srv;
            std::memset(&srv, 0, sizeof(srv));
            // The view must suit the texture it is made for: the resolve texture is viewed in the
            // format it was resolved in, the surface itself in one of its own view formats.
            srv.Format = resolved != nullptr ? (sRGB ? GetRenderTextureDXGIFormat(surface->format, true)
                                                     : GetD3D12RenderTextureResolveFormat(surface->format))
                                             : DXGI_FORMAT(sRGB ? surface->viewFormat : surface->linearFormat);
            srv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
            srv.ViewDimension =
                desc.SampleDesc.Count > 1 ? D3D12_SRV_DIMENSION_TEXTURE2DMS : D3D12_SRV_DIMENSION_TEXTURE2D;
            // UINT(-1) asks for all mips from the first one on.
            srv.Texture2D.MipLevels = desc.SampleDesc.Count > 1 ? 0 : UINT(-1);
            m_D3DDevice->CreateShaderResourceView(source, &srv, view.handle);
            const float w = float(sourceWidth), h = float(sourceHeight);
            // The coordinates run from the rectangle's bottom edge to its top, with v counted from
            // the top of the texture. For a source height of 100, y 10 and height 20, v goes from
            // 0.9 to 0.7.
            BlitTextureToSurface(*destination, float(x) / w, float(sourceHeight - y) / h, float(x + width) / w,
                                 float(sourceHeight - y - height) / h, view.handle, source);
            // The draw copied the descriptor into its table.
            m_Core->ViewDescriptors().Free(view);
        }
    }
    // Nothing has waited for the GPU here, so ReleaseNow would free the texture under commands
    // that have yet to run. The queue holds it against the pending fence value instead.
    if (resolved != nullptr)
    {
        // The open list uses it: its state goes with the release.
        m_Core->ReleaseQueue().PushComObject(resolved, m_Core->PendingFenceValue());
    }
}

// Copies a compute buffer's contents to the CPU and blocks until the GPU has delivered them. There
// is no result to test: on an unknown id, a missing resource or a failed allocation or mapping,
// the destination is left as it was.
void GfxDeviceD3D12::GetComputeBufferData(ComputeBufferID id, void* destination, size_t size)
{
    const D3D12ComputeBufferRecord* record = m_ComputeBuffers->Find(id);
    if (destination == nullptr || size == 0 || record == nullptr || record->buffer == nullptr ||
        record->buffer->Resource() == nullptr)
        return;
    ID3D12Resource* resource = record->buffer->Resource();
    // For a buffer, Width is its size in bytes. CopyResource needs both resources to be the same
    // size, so the whole buffer is read back even when the caller wants less.
    const uint64_t bufferSize = resource->GetDesc().Width;
    ID3D12Resource* readback = CreateReadbackBuffer(*m_Core, bufferSize);
    if (readback == nullptr)
        return;
    D3D12CommandListContext* context = m_Core->CurrentContext();
    context->RequireResourceState(resource, kD3D12StateCopySource);
    context->RequireResourceState(readback, kD3D12StateCopyDest);
    context->GetCommandList()->CopyResource(readback, resource);
    // The copy has only been recorded so far; mapping before this wait would read stale bytes.
    m_Core->SubmitAndWaitForGPU(m_Core->CurrentContext());
    void* mapped = nullptr;
    // Names the bytes the CPU is going to read, so that they are made visible to it.
    const D3D12_RANGE all = {0, SIZE_T(bufferSize)};
    if (SUCCEEDED(readback->Map(0, &all, &mapped)) && mapped != nullptr)
    {
        // The smaller size wins: asking for 256 bytes of a 64-byte buffer fills the first 64 and
        // leaves the other 192 untouched.
        std::memcpy(destination, mapped, size_t(std::min<uint64_t>(size, bufferSize)));
        const D3D12_RANGE none = {0, 0};
        readback->Unmap(0, &none);
    }
    // Reached whether or not the mapping worked, so the temporary buffer does not leak.
    ReleaseNow(*m_Core, readback);
}
