/*
 * Reads rectangles of the bound colour target back to the CPU, or moves them into another texture
 * on the GPU. The screenshot, image and grab calls start alike: GetBoundSource fetches the target,
 * InsideTarget checks the rectangle, and a multisampled target is resolved into a texture from
 * gResolveCache. The two CPU paths then go through MapSourceBox and loop over the mapped rows,
 * writing them bottom row first. The grab copies directly when the formats allow it and otherwise
 * goes through DrawGrab, which saves the pipeline state it changes and puts it back. The cache and
 * the immediate context are shared without a lock, so the calls must stay on one thread.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Readback.h"

#include "Runtime/Core/Math/HalfFloat.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Initialize.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11InternalBlit.h"

#include <cstdio>
#include <cstring>

namespace
{
// Shared by the CPU readbacks and the grabs, so both reuse one texture for the same size, format
// and flag. The device is not part of the key, so the cache has to be emptied before another
// device is used.
D3D11ResolveTextureCache gResolveCache;

// Keeps the bound texture alive for the length of one call, even while DrawGrab binds other
// targets, and drops it on every early return. Copying one would release the texture twice, so it
// is handed on by reference.
struct BoundSource
{
    ID3D11Texture2D* texture = nullptr; // one reference
    D3D11_TEXTURE2D_DESC desc{};
    ~BoundSource()
    {
        if (texture != nullptr)
            texture->Release();
    }
};

// The first bound colour target's texture.
bool GetBoundSource(BoundSource& source)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    if (context == nullptr)
        return false;
    ID3D11RenderTargetView* view = nullptr;
    // The context adds a reference to the view it returns, and GetResource adds another to the
    // resource. Each is released as soon as the next object has been obtained, which leaves only
    // the texture's own reference at the end.
    context->OMGetRenderTargets(1, &view, nullptr);
    if (view == nullptr)
        return false;
    ID3D11Resource* resource = nullptr;
    view->GetResource(&resource);
    view->Release();
    if (resource == nullptr)
        return false;
    // Fails when the view lies on something other than a 2D texture, such as a buffer or a 3D
    // texture. On success the new reference belongs to the BoundSource.
    const HRESULT hr = resource->QueryInterface(IidOf<ID3D11Texture2D>(), reinterpret_cast<void**>(&source.texture));
    resource->Release();
    if (FAILED(hr) || source.texture == nullptr)
        return false;
    source.texture->GetDesc(&source.desc);
    return true;
}

bool InsideTarget(const D3D11_TEXTURE2D_DESC& desc, int x, int y, int width, int height)
{
    // The sums are made in 64 bits, so a large x plus width cannot overflow and pass. With a
    // target 128 wide, x 100 and width 100 give 200 and are refused. The later box arithmetic is
    // unsigned and relies on this check having passed.
    return x >= 0 && y >= 0 && width > 0 && height > 0 && int64_t(x) + width <= int64_t(desc.Width) &&
           int64_t(y) + height <= int64_t(desc.Height);
}

// The single-sample texture to read: the source, or its resolve in `format`.
ID3D11Texture2D* SingleSample(BoundSource& source, DXGI_FORMAT format, bool srgb)
{
    // Both possible results are borrowed, one from the source and one from the cache, so callers
    // must not release them.
    if (source.desc.SampleDesc.Count <= 1)
        return source.texture;
    // The key takes the size of the whole target, not of the rectangle, because a resolve works on
    // a whole subresource. Different rectangles of one target therefore share an entry.
    D3D11ResolveTextureCache::Entry* entry =
        gResolveCache.Get(GetD3D11Device(), int(source.desc.Width), int(source.desc.Height), format, srgb);
    if (entry == nullptr)
        return nullptr;
    // Runs on a cache hit too: the cache saves the allocation, not the contents, which may have
    // changed since the last call.
    GetD3D11Context()->ResolveSubresource(entry->texture, 0, source.texture, 0, format);
    return entry->texture;
}

// A staging copy of the flipped box; null on failure.
ID3D11Texture2D* StagingCopy(ID3D11Texture2D* from, UINT fromSub, UINT sourceHeight, DXGI_FORMAT format, int x, int y,
                             int width, int height, const char* name)
{
    D3D11_TEXTURE2D_DESC desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.Width = UINT(width);
    desc.Height = UINT(height);
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = format;
    desc.SampleDesc.Count = 1;
    // A staging texture cannot be bound to the pipeline, so the bind flags stay at the zero set by
    // memset. In return the CPU may map it.
    desc.Usage = D3D11_USAGE_STAGING;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ID3D11Texture2D* staging = nullptr;
    if (FAILED(GetD3D11Device()->CreateTexture2D(&desc, nullptr, &staging)) || staging == nullptr)
        return nullptr;
    char label[64];
    std::snprintf(label, sizeof(label), "%s-Texture2D-%dx%d", name, width, height);
    SetD3D11DebugName(staging, label);
    // Direct3D counts rows from the top. For a target 600 high, y 0 and height 50 give top 550 and
    // bottom 600. The subtraction is unsigned and would wrap if y plus height were more than the
    // source height.
    D3D11_BOX box;
    box.left = UINT(x);
    box.right = UINT(x + width);
    box.top = sourceHeight - UINT(y) - UINT(height);
    box.bottom = sourceHeight - UINT(y);
    // The depth range has to be 0 to 1 even for a 2D texture, since an empty box copies nothing.
    box.front = 0;
    box.back = 1;
    GetD3D11Context()->CopySubresourceRegion(staging, 0, 0, 0, 0, from, fromSub, &box);
    return staging;
}

// The bound source's box, single-sampled in `format` and copied into a
// staging texture, mapped for reading; null when a step fails. The caller
// unmaps and releases the staging texture.
ID3D11Texture2D* MapSourceBox(BoundSource& source, DXGI_FORMAT format, bool srgb, int x, int y, int width, int height,
                              const char* name, D3D11_MAPPED_SUBRESOURCE& mapped)
{
    // The texture is borrowed, so a later failure has only the staging copy to release.
    ID3D11Texture2D* from = SingleSample(source, format, srgb);
    if (from == nullptr)
        return nullptr;
    ID3D11Texture2D* staging = StagingCopy(from, 0, source.desc.Height, format, x, y, width, height, name);
    if (staging == nullptr)
        return nullptr;
    // Mapped without the do-not-wait flag, so the call blocks until the GPU has finished the copy.
    // The rows behind the pointer are as far apart as RowPitch says, which can be more than the
    // width needs.
    if (FAILED(GetD3D11Context()->Map(staging, 0, D3D11_MAP_READ, 0, &mapped)))
    {
        staging->Release();
        return nullptr;
    }
    return staging;
}

float HalfAt(const uint8_t* p)
{
    // Copied bytewise, so p needs no two-byte alignment.
    uint16_t half;
    std::memcpy(&half, p, 2);
    float value;
    HalfToFloat(half, value);
    return value;
}
} // namespace

// Works on the plain numbers of the DXGI_FORMAT enumeration, as contiguous ranges. Format 28 falls
// into 23 to 47 and gives 32.
int GetDXGIFormatBitsPerPixel(int f)
{
    if (f >= 1 && f <= 4)
        return 128;
    if (f >= 5 && f <= 8)
        return 96;
    if (f >= 9 && f <= 22)
        return 64;
    if ((f >= 23 && f <= 47) || (f >= 67 && f <= 69) || (f >= 87 && f <= 93))
        return 32;
    if ((f >= 48 && f <= 59) || f == 85 || f == 86)
        return 16;
    // Block-compressed formats are counted per texel: a 4 x 4 block of 16 bytes makes 8 bits, and
    // one of 8 bytes makes the 4 bits of the next case.
    if ((f >= 60 && f <= 65) || (f >= 73 && f <= 78) || (f >= 82 && f <= 84) || (f >= 94 && f <= 99))
        return 8;
    if ((f >= 70 && f <= 72) || (f >= 79 && f <= 81))
        return 4;
    if (f == 66)
        return 1;
    return 0;
}

// Looks for an exact match of all four key fields, then for a free entry, and at last evicts the
// oldest. The entry stays the cache's property: its pointers hold only until a later miss replaces
// it or Release runs, so callers use them at once.
D3D11ResolveTextureCache::Entry* D3D11ResolveTextureCache::Get(ID3D11Device* device, int width, int height,
                                                               DXGI_FORMAT format, bool srgb)
{
    // Raised before the search, so a hit and a new entry both get the stamp of this call.
    ++m_Counter;
    for (Entry& entry : m_Entries)
        if (entry.width == width && entry.height == height && entry.format == format && entry.srgb == srgb)
        {
            entry.lastUse = m_Counter;
            return &entry;
        }
    Entry* chosen = nullptr;
    for (Entry& entry : m_Entries)
        if (entry.width == 0)
        {
            chosen = &entry;
            break;
        }
    if (chosen == nullptr)
    {
        chosen = &m_Entries[0];
        // Compares ages instead of raw stamps, so the order survives a wrap of the counter: at
        // counter 2, an entry stamped 0xFFFFFFFF has age 3. The strict comparison lets the lowest
        // index win a tie.
        for (Entry& entry : m_Entries)
            if (m_Counter - entry.lastUse > m_Counter - chosen->lastUse)
                chosen = &entry;
    }
    // The chosen entry is given up before its replacement exists, so a failure further down leaves
    // it free and does not bring the old texture back.
    if (chosen->texture != nullptr)
        chosen->texture->Release();
    if (chosen->view != nullptr)
        chosen->view->Release();
    *chosen = Entry();
    if (device == nullptr || width <= 0 || height <= 0)
        return nullptr;
    D3D11_TEXTURE2D_DESC desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.Width = UINT(width);
    desc.Height = UINT(height);
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = format;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    // On failure the entry still has width 0 and is found as free by the next miss.
    if (FAILED(device->CreateTexture2D(&desc, nullptr, &chosen->texture)))
    {
        chosen->texture = nullptr;
        return nullptr;
    }
    char label[64];
    std::snprintf(label, sizeof(label), "ResolveTexture2D-%dx%d", width, height);
    SetD3D11DebugName(chosen->texture, label);
    // Without a description the view covers the whole texture in the format the texture was made
    // with.
    if (FAILED(device->CreateShaderResourceView(chosen->texture, nullptr, &chosen->view)))
    {
        chosen->texture->Release();
        *chosen = Entry();
        return nullptr;
    }
    std::snprintf(label, sizeof(label), "ResolveTexture2D-SRV-%dx%d", width, height);
    SetD3D11DebugName(chosen->view, label);
    // The key is written only after both the texture and the view exist, so a half-made entry can
    // never match a lookup.
    chosen->width = width;
    chosen->height = height;
    chosen->format = format;
    chosen->srgb = srgb;
    chosen->lastUse = m_Counter;
    return chosen;
}

// Resetting each entry clears its pointers and marks it free, so a second call, or the destructor
// after an explicit call, releases nothing twice. The counter runs on, which does not disturb the
// ages of later entries.
void D3D11ResolveTextureCache::Release()
{
    for (Entry& entry : m_Entries)
    {
        if (entry.texture != nullptr)
            entry.texture->Release();
        if (entry.view != nullptr)
            entry.view->Release();
        entry = Entry();
    }
}

D3D11ResolveTextureCache& GetD3D11ResolveTextureCache()
{
    return gResolveCache;
}

bool CaptureD3D11Screenshot(int x, int y, int width, int height, uint8_t* rgba)
{
    BoundSource source;
    // The order matters: source.desc is filled only once GetBoundSource has succeeded, and the
    // size check reads it.
    if (rgba == nullptr || !GetBoundSource(source) || !InsideTarget(source.desc, x, y, width, height))
        return false;
    bool bgra = false;
    switch (source.desc.Format)
    {
    case DXGI_FORMAT_R8G8B8A8_TYPELESS:
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
        break;
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_TYPELESS:
        bgra = true;
        break;
    default:
        return false;
    }
    // A typeless target needs a typed format here. For a single-sampled target this is a copy
    // within one format family, so the stored bytes arrive unconverted, also from an sRGB target.
    const DXGI_FORMAT linear = bgra ? DXGI_FORMAT_B8G8R8A8_UNORM : DXGI_FORMAT_R8G8B8A8_UNORM;
    D3D11_MAPPED_SUBRESOURCE mapped;
    ID3D11Texture2D* staging = MapSourceBox(source, linear, false, x, y, width, height, "CaptureScreenshot", mapped);
    if (staging == nullptr)
        return false;
    for (int row = 0; row < height; ++row)
    {
        // Each row is addressed from the start by RowPitch, because the driver may pad the rows.
        const uint8_t* in = static_cast<const uint8_t*>(mapped.pData) + size_t(row) * mapped.RowPitch;
        // Mapped row 0 is the top of the rectangle and goes last: with height 50 it lands in
        // destination row 49. The destination has no padding, so a row is exactly width times 4
        // bytes.
        uint8_t* out = rgba + size_t(height - 1 - row) * size_t(width) * 4;
        for (int i = 0; i < width; ++i, in += 4, out += 4)
        {
            // For BGRA memory, bytes 0 and 2 change places; green and alpha sit at the same
            // offsets in both orders.
            out[0] = bgra ? in[2] : in[0];
            out[1] = in[1];
            out[2] = bgra ? in[0] : in[2];
            out[3] = in[3];
        }
    }
    GetD3D11Context()->Unmap(staging, 0);
    staging->Release();
    return true;
}

bool ReadbackD3D11Image(const D3D11ReadbackImage& image, int x, int y, int width, int height, int destX, int destY)
{
    BoundSource source;
    if (image.data == nullptr || !GetBoundSource(source) || !InsideTarget(source.desc, x, y, width, height))
        return false;
    // The part written must lie inside the image as a whole; nothing is clipped. In an image 3
    // wide, destX 2 with width 2 gives 4 and is refused.
    if (destX < 0 || destY < 0 || int64_t(destX) + width > image.width || int64_t(destY) + height > image.height)
        return false;
    // The channel type of the mapped source texels. It decides how many bytes a source pixel
    // takes: 4, 16 or 8 in this order.
    enum Channels
    {
        kBytes,
        kFloats,
        kHalves
    } channels = kBytes;
    bool bgra = false, srgb = false;
    DXGI_FORMAT staging = DXGI_FORMAT_UNKNOWN;
    // Picks a typed format for the staging copy, since a typeless target does not say how its bits
    // are to be read. The format is also the one a multisampled target is resolved in.
    switch (source.desc.Format)
    {
    case DXGI_FORMAT_R32G32B32A32_TYPELESS:
    case DXGI_FORMAT_R32G32B32A32_FLOAT:
        staging = DXGI_FORMAT_R32G32B32A32_FLOAT;
        channels = kFloats;
        break;
    case DXGI_FORMAT_R16G16B16A16_TYPELESS:
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
        staging = DXGI_FORMAT_R16G16B16A16_FLOAT;
        channels = kHalves;
        break;
    case DXGI_FORMAT_R8G8B8A8_TYPELESS:
    case DXGI_FORMAT_R8G8B8A8_UNORM:
        staging = DXGI_FORMAT_R8G8B8A8_UNORM;
        break;
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
        staging = DXGI_FORMAT_R8G8B8A8_UNORM;
        // The flag only becomes part of the resolve cache's key. The staging format is the linear
        // one, and the loop below copies the bytes without an sRGB conversion.
        srgb = true;
        break;
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_TYPELESS:
        staging = DXGI_FORMAT_B8G8R8A8_UNORM;
        bgra = true;
        break;
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
        staging = DXGI_FORMAT_B8G8R8A8_UNORM;
        bgra = srgb = true;
        break;
    default:
        return false;
    }
    // Only the defined pairs of channel type and image format are read.
    const int f = image.format;
    // Bytes are never widened to floats and floats are never narrowed to bytes, so a mixed pair
    // fails before any GPU work.
    const bool fits = channels == kBytes ? (f == 3 || f == 5) : (f == 6 || f == 17 || f == 20);
    // The last value, 16, serves formats 6 and 20. An unsupported format gets it too but is turned
    // away by the next test.
    const int pixelBytes = f == 3 ? 3 : f == 5 ? 4 : f == 17 ? 8 : 16;
    // Rows may be longer than their pixels, but not shorter. For an ARGB32 image 3 wide, rowBytes
    // must be at least 12.
    if (!fits || image.rowBytes < image.width * pixelBytes)
        return false;
    D3D11_MAPPED_SUBRESOURCE mapped;
    ID3D11Texture2D* copy = MapSourceBox(source, staging, srgb, x, y, width, height, "Readback", mapped);
    if (copy == nullptr)
        return false;
    for (int row = 0; row < height; ++row)
    {
        const uint8_t* in = static_cast<const uint8_t*>(mapped.pData) + size_t(row) * mapped.RowPitch;
        // Flips the rows inside the destination rectangle only. With destY 0, height 2, destX 1,
        // rowBytes 12 and 4-byte pixels, mapped row 0 starts at byte 12 + 4 = 16.
        uint8_t* out =
            image.data + size_t(destY + height - 1 - row) * size_t(image.rowBytes) + size_t(destX) * pixelBytes;
        for (int i = 0; i < width; ++i)
        {
            if (channels == kBytes)
            {
                // Named by meaning here, so the two byte orders differ only in this line and the
                // writes below serve both.
                const uint8_t r = bgra ? in[2] : in[0], g = in[1], b = bgra ? in[0] : in[2], a = in[3];
                in += 4;
                if (f == 3)
                {
                    out[0] = r;
                    out[1] = g;
                    out[2] = b;
                    out += 3;
                }
                else
                {
                    // ARGB32 keeps alpha in the first byte, so the order changes even for an RGBA
                    // source.
                    out[0] = a;
                    out[1] = r;
                    out[2] = g;
                    out[3] = b;
                    out += 4;
                }
                continue;
            }
            float rgbaValues[4];
            uint16_t halves[4];
            if (channels == kFloats)
            {
                std::memcpy(rgbaValues, in, 16);
                in += 16;
            }
            else
            {
                // The raw halves are kept beside their widened values, so a half target read into
                // format 17 passes its bits through without a conversion.
                std::memcpy(halves, in, 8);
                for (int c = 0; c < 4; ++c)
                    rgbaValues[c] = HalfAt(in + 2 * c);
                in += 8;
            }
            if (f == 6)
            {
                // Format 6 holds alpha, red, green, blue, so the source's fourth channel moves to
                // the front.
                const float argb[4] = {rgbaValues[3], rgbaValues[0], rgbaValues[1], rgbaValues[2]};
                std::memcpy(out, argb, 16);
                out += 16;
            }
            else if (f == 17)
            {
                // Only a float source needs narrowing; for a half source the array already holds
                // the texel.
                if (channels == kFloats)
                    for (int c = 0; c < 4; ++c)
                        halves[c] = FloatToHalf(rgbaValues[c]);
                std::memcpy(out, halves, 8);
                out += 8;
            }
            else
            {
                std::memcpy(out, rgbaValues, 16);
                out += 16;
            }
        }
    }
    // The pixel loop has no early exit, so every successful map reaches this unmap and release.
    GetD3D11Context()->Unmap(copy, 0);
    copy->Release();
    return true;
}

namespace
{
// The first member of a format's typeless family; the format itself when
// it has none.
int CopyFamily(int f)
{
    // Inclusive ranges of DXGI format numbers, each starting with its typeless member. Formats 28
    // and 29 both map to 27, while a number outside the ranges, such as 26 or 65, stands for
    // itself.
    static const int kFamilies[][2] = {{1, 4},   {5, 8},   {9, 14},  {15, 18}, {19, 22}, {23, 25}, {27, 32},
                                       {33, 38}, {39, 43}, {44, 47}, {48, 52}, {53, 59}, {60, 64}, {70, 72},
                                       {73, 75}, {76, 78}, {79, 81}, {82, 84}, {94, 96}, {97, 99}};
    for (const auto& family : kFamilies)
        if (f >= family[0] && f <= family[1])
            return family[0];
    // B8G8R8A8_UNORM (87) with its typeless and sRGB forms (90, 91);
    // B8G8R8X8_UNORM (88) with its (92, 93).
    if (f == 90 || f == 91)
        return 87;
    if (f == 92 || f == 93)
        return 88;
    return f;
}

// Samples the rectangle out of a single-sample texture and draws it over the whole destination,
// then restores targets, viewports and scissors. The caller has done any resolve already: `from`
// is the source's texture or the resolved one.
bool DrawGrab(const D3D11GrabDestination& destination, const D3D11_TEXTURE2D_DESC& target, ID3D11Texture2D* from,
              const D3D11GrabSource& options, bool resolved, ID3D11ShaderResourceView* resolvedView,
              const BoundSource& source, int x, int y, int width, int height, D3D11BlitHost* host)
{
    if (destination.colorView == nullptr)
        return false;
    ID3D11Device* device = GetD3D11Device();
    ID3D11DeviceContext* context = GetD3D11Context();
    // After a resolve the caller's own view is ignored, since it was meant for the multisampled
    // target and not for the cached texture.
    ID3D11ShaderResourceView* view = resolved ? resolvedView : options.view;
    ID3D11ShaderResourceView* made = nullptr;
    if (view == nullptr)
    {
        D3D11_SHADER_RESOURCE_VIEW_DESC desc;
        std::memset(&desc, 0, sizeof(desc));
        // A shader view needs a typed format, so the caller's resolve format goes first; it lets a
        // typeless target be read. Otherwise the target's own format is used.
        desc.Format = options.resolveFormat != DXGI_FORMAT_UNKNOWN ? options.resolveFormat : source.desc.Format;
        desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
        desc.Texture2D.MipLevels = 1;
        if (FAILED(device->CreateShaderResourceView(from, &desc, &made)) || made == nullptr)
            return false;
        view = made;
    }

    ID3D11RenderTargetView* savedViews[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT] = {};
    ID3D11DepthStencilView* savedDepth = nullptr;
    // Every view returned here carries a reference that has to be released after the restore.
    context->OMGetRenderTargets(D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT, savedViews, &savedDepth);
    // The count goes in as the capacity of the array and comes back as the number of viewports
    // set, which the restore passes on. The scissor count works the same way.
    UINT viewportCount = D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE;
    D3D11_VIEWPORT viewports[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE];
    context->RSGetViewports(&viewportCount, viewports);
    UINT scissorCount = D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE;
    D3D11_RECT scissors[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE];
    context->RSGetScissorRects(&scissorCount, scissors);
    // The device object tracks its own scissor state, so it is asked to switch it off and is told
    // to restore it only if it was on. Without a host the scissor state is left alone.
    const bool scissorWasOn = host != nullptr && host->DisableScissor();

    const D3D11_VIEWPORT full = {0.0f, 0.0f, float(target.Width), float(target.Height), 0.0f, 1.0f};
    context->RSSetViewports(1, &full);
    // This also takes the source off the output slots. Direct3D 11 does not let a texture be read
    // by a shader while it is bound as a render target.
    context->OMSetRenderTargets(1, &destination.colorView, destination.depthView);
    const float w = float(source.desc.Width), h = float(source.desc.Height);
    // The corners are texture coordinates with v flipped. For a target 4 high, y 0 and height 2
    // give v 1.0 and 0.5, the lower half of the texture. The viewport is the destination's size,
    // so a rectangle of another size is scaled.
    const bool drew = BlitQuadD3D11(float(x) / w, (h - float(y)) / h, float(x + width) / w,
                                    (h - float(y) - float(height)) / h, view, host, kD3D11BlitPoint);

    UINT savedCount = 0;
    while (savedCount < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT && savedViews[savedCount] != nullptr)
        ++savedCount;
    // The context takes its own references here, so the ones from the save can be dropped right
    // after.
    context->OMSetRenderTargets(savedCount, savedViews, savedDepth);
    for (ID3D11RenderTargetView* saved : savedViews)
        if (saved != nullptr)
            saved->Release();
    if (savedDepth != nullptr)
        savedDepth->Release();
    context->RSSetViewports(viewportCount, viewports);
    context->RSSetScissorRects(scissorCount, scissors);
    if (scissorWasOn)
        host->RestoreScissor();
    if (made != nullptr)
        made->Release();
    return drew;
}
} // namespace

bool AreDXGIFormatsCopyCompatible(int a, int b)
{
    // Format 0 is unknown and matches only itself. Formats 28 and 29 match through 27, whereas 28
    // and 87 do not, although both have 32 bits.
    return a == b || (a > 0 && b > 0 && CopyFamily(a) == CopyFamily(b));
}

bool GrabD3D11IntoTexture(const D3D11GrabDestination& destination, int x, int y, int width, int height,
                          const D3D11GrabSource& options, D3D11BlitHost* host)
{
    BoundSource source;
    if (destination.texture == nullptr || !GetBoundSource(source) || !InsideTarget(source.desc, x, y, width, height))
        return false;
    D3D11_TEXTURE2D_DESC desc;
    destination.texture->GetDesc(&desc);
    const DXGI_FORMAT resolveFormat =
        options.resolveFormat != DXGI_FORMAT_UNKNOWN ? options.resolveFormat : source.desc.Format;
    // A direct copy also needs a single-sampled destination, because what is copied from has one
    // sample per pixel. If any of the three conditions fails, the grab becomes a draw.
    const bool copies = GetDXGIFormatBitsPerPixel(int(resolveFormat)) == GetDXGIFormatBitsPerPixel(int(desc.Format)) &&
                        AreDXGIFormatsCopyCompatible(int(resolveFormat), int(desc.Format)) &&
                        desc.SampleDesc.Count == 1;
    // A copy writes at the destination's origin without scaling, so the rectangle has to fit. A
    // draw scales and needs no such check.
    if (copies && (UINT(width) > desc.Width || UINT(height) > desc.Height))
        return false;
    // Tested before the resolve, so a grab that cannot be drawn costs no GPU work.
    if (!copies && destination.colorView == nullptr)
        return false;
    const bool resolved = source.desc.SampleDesc.Count > 1;
    ID3D11Texture2D* from = source.texture;
    ID3D11ShaderResourceView* resolvedView = nullptr;
    if (resolved)
    {
        D3D11ResolveTextureCache::Entry* entry = gResolveCache.Get(
            GetD3D11Device(), int(source.desc.Width), int(source.desc.Height), resolveFormat, options.srgb);
        if (entry == nullptr)
            return false;
        GetD3D11Context()->ResolveSubresource(entry->texture, 0, source.texture, 0, resolveFormat);
        // From here on the copy and the draw both read the cached texture; texture and view remain
        // the cache's.
        from = entry->texture;
        resolvedView = entry->view;
    }
    if (!copies)
        return DrawGrab(destination, desc, from, options, resolved, resolvedView, source, x, y, width, height, host);
    D3D11_BOX box;
    box.left = UINT(x);
    box.right = UINT(x + width);
    // The same flip as for the staging copy: in a target 4 high, y 0 and height 2 select texture
    // rows 2 and 3. The rows keep their top-down order, as the destination is a texture too.
    box.top = source.desc.Height - UINT(y) - UINT(height);
    box.bottom = source.desc.Height - UINT(y);
    box.front = 0;
    box.back = 1;
    GetD3D11Context()->CopySubresourceRegion(destination.texture, 0, 0, 0, 0, from, 0, &box);
    return true;
}
