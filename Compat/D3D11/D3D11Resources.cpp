// Buffers, textures, views, samplers and queries, and the uploads into them.
#include "Compat/D3D11/D3D11Layer.h"
#include "Compat/D3D12/D3D12BufferDesc.h"

#include <algorithm>

namespace d3d11_layer
{
namespace
{
// Larger resources are refused: a bad size must not become a huge allocation.
constexpr UINT64 kMaxResourceBytes = UINT64(1) << 30;

// Gives each argument check in this file one exit: the caller's name and the reason go to the
// debug log and the caller returns E_INVALIDARG. Conditions that are no argument error return
// their own codes instead, such as E_NOTIMPL for tiled resources and E_OUTOFMEMORY for a full
// descriptor heap.
HRESULT Refuse(const char* call, const char* why)
{
    DebugLog("%s: %s", call, why);
    return E_INVALIDARG;
}

// Counts the levels from the largest side down to 1, halving with rounding down. A 300 by 64
// texture goes 300, 150, 75, 37, 18, 9, 4, 2, 1, which is 9 levels. The smaller sides play no
// part, and sizes of 0 are refused before CreateTextureObject calls this.
UINT FullMipCount(UINT width, UINT height, UINT depth)
{
    UINT largest = std::max(width, std::max(height, depth));
    UINT count = 1;
    while (largest > 1)
    {
        largest >>= 1;
        ++count;
    }
    return count;
}

// A committed resource in a heap of `type`, mapped when the CPU sees it.
HRESULT MakeCommitted(Core& core, D3D12_HEAP_TYPE type, const D3D12_RESOURCE_DESC& desc, D3D12_RESOURCE_STATES state,
                      ResourceBase& out)
{
    // The caller's object receives the native resource directly. If mapping fails after creation,
    // out.resource is already set, so a caller that owns a Resource object cleans up by releasing
    // that object.
    D3D12_HEAP_PROPERTIES heap{};
    heap.Type = type;
    if (type == D3D12_HEAP_TYPE_READBACK)
    {
        // Readable staging memory is also copied from: a cached CPU heap
        // (vkd3d makes readback-heap buffers copy destinations only).
        heap.Type = D3D12_HEAP_TYPE_CUSTOM;
        // A custom heap has to spell out its page property and memory pool, which the named heap
        // types leave to the device. Write-back pages keep CPU reads cached, and L0 is the pool
        // the CPU can reach.
        heap.CPUPageProperty = D3D12_CPU_PAGE_PROPERTY_WRITE_BACK;
        heap.MemoryPoolPreference = D3D12_MEMORY_POOL_L0;
    }
    HRESULT hr = core.device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, state, nullptr,
                                                      IidOf<ID3D12Resource>(), reinterpret_cast<void**>(&out.resource));
    if (FAILED(hr))
    {
        // The device's own code goes to the log alone. Callers see E_OUTOFMEMORY whatever the
        // reason was, so the log is the place to look when a description was rejected.
        DebugLog("the Direct3D 12 device refused a resource (0x%08x)", static_cast<unsigned>(hr));
        return E_OUTOFMEMORY;
    }
    // Memory the CPU can see is mapped once here and the pointer is kept in out.mapped. A default
    // heap leaves mapped as it was, and UploadSubresource relies on that to tell buffers it can
    // write directly from those that need a GPU copy.
    if (type != D3D12_HEAP_TYPE_DEFAULT)
    {
        // The range tells Direct3D 12 what the CPU may read. The empty range 0 to 0 says that
        // nothing will be read, which suits upload memory, while a null range declares the whole
        // resource readable, as readable staging memory needs.
        D3D12_RANGE none{0, 0};
        void* data = nullptr;
        if (FAILED(out.resource->Map(0, type == D3D12_HEAP_TYPE_READBACK ? nullptr : &none, &data)))
            return E_OUTOFMEMORY;
        out.mapped = static_cast<uint8_t*>(data);
    }
    return S_OK;
}

// Joins the two faces of a resource: the COM interface the application holds, and ResourceBase,
// which carries the native resource and its bookkeeping. One template serves buffers and the three
// texture kinds, since they differ in interface and description type alone.
template <typename Interface, typename Desc> class Resource final : public Child<Interface>, public ResourceBase
{
public:
    Resource(const std::shared_ptr<Core>& c, const char* kind) : Child<Interface>(c, kind) {}
    ~Resource() override
    {
        // The core is told to drop a renamed buffer's entry while this object still exists,
        // because the entry is looked up by this pointer. The native resource then goes to
        // ReleaseLater and not to a direct Release, since recorded or running GPU work may still
        // refer to it.
        if (renamed.buffer != nullptr)
            this->m_Core->ForgetRenamed(this);
        if (resource != nullptr)
            this->m_Core->ReleaseLater(resource);
    }
    void STDMETHODCALLTYPE GetType(D3D11_RESOURCE_DIMENSION* dimension) override
    {
        if (dimension != nullptr)
            *dimension = info.dimension;
    }
    void STDMETHODCALLTYPE SetEvictionPriority(UINT priority) override { m_Eviction = priority; }
    UINT STDMETHODCALLTYPE GetEvictionPriority() override { return m_Eviction; }
    void STDMETHODCALLTYPE GetDesc(Desc* desc) override
    {
        if (desc != nullptr)
            *desc = m_Desc;
    }
    // What GetDesc reports. The creation functions fill it, and for textures the values come from
    // the checked ResourceInfo, so a request for 0 mips reads back as the real count.
    Desc m_Desc{};

protected:
    void* Cast(REFIID iid) override
    {
        // The static_cast to Interface picks one fixed base of this multiply derived object, so
        // the two identifiers answered here yield the same pointer. Other identifiers fall through
        // to the shared child handling.
        if (SameGuid(iid, IidOf<Interface>()) || SameGuid(iid, IidOf<ID3D11Resource>()))
            return static_cast<Interface*>(this);
        return this->CastChild(iid);
    }

private:
    UINT m_Eviction = 0;
};

typedef Resource<ID3D11Buffer, D3D11_BUFFER_DESC> Buffer;
typedef Resource<ID3D11Texture1D, D3D11_TEXTURE1D_DESC> Texture1D;
typedef Resource<ID3D11Texture2D, D3D11_TEXTURE2D_DESC> Texture2D;
typedef Resource<ID3D11Texture3D, D3D11_TEXTURE3D_DESC> Texture3D;

// Writes `rows` rows of `rowBytes` from a source of `rowPitch` and
// `slicePitch` into a destination of `dstRowPitch` and `dstSlicePitch`.
void CopyRows(uint8_t* dst, UINT64 dstRowPitch, UINT64 dstSlicePitch, const uint8_t* src, UINT64 rowPitch,
              UINT64 slicePitch, UINT64 rowBytes, UINT rows, UINT slices)
{
    // The three pitches are independent, so a tightly packed source can fill a padded destination.
    // With 400 bytes per row and a destination pitch of 512, row 2 is read from byte 800 and
    // written at byte 1024; the padding between rows is left untouched. Rows are rows of blocks
    // for block-compressed formats.
    for (UINT z = 0; z < slices; ++z)
        for (UINT y = 0; y < rows; ++y)
            std::memcpy(dst + z * dstSlicePitch + y * dstRowPitch, src + z * slicePitch + y * rowPitch, rowBytes);
}
} // namespace

// A cross-cast from the COM side to the record side of a Resource. It relies on run-time type
// information, and yields null for a null pointer as well as for an object that does not derive
// from ResourceBase, which callers treat as a resource that is not the layer's.
ResourceBase* GetResource(ID3D11Resource* resource)
{
    return resource != nullptr ? dynamic_cast<ResourceBase*>(resource) : nullptr;
}

// Writes CPU bytes into one subresource, or into `box` within it; a null box means all of it.
// Memory that is mapped is written at once after waiting for the GPU, while default-heap resources
// get a copy command recorded from upload memory. False means a bad box, pitches too small for the
// data, an unknown format or no upload memory, and nothing has been written or recorded in those
// cases.
bool UploadSubresource(Core& core, ResourceBase& res, UINT sub, const D3D11_BOX* box, const void* data, UINT rowPitch,
                       UINT slicePitch)
{
    const ResourceInfo& info = res.info;
    if (info.dimension == D3D11_RESOURCE_DIMENSION_BUFFER)
    {
        // A buffer is one row of bytes, so left and right are byte offsets and the other box sides
        // are ignored, as are both pitches.
        const UINT left = box != nullptr ? box->left : 0;
        const UINT right = box != nullptr ? box->right : info.width;
        // The bound is the size the application asked for, not the larger rounded size of the
        // native buffer.
        if (left >= right || right > info.width)
            return false;
        const UINT size = right - left;
        if (res.mapped != nullptr)
        {
            // A CPU write lands immediately, ahead of GPU work that was submitted earlier and
            // still expects the old bytes. Waiting for the last use keeps that order.
            core.WaitFor(res.lastUse);
            std::memcpy(res.CurrentData() + left, data, size);
            return true;
        }
        // The bytes are copied into upload memory now, so the caller may reuse its own memory as
        // soon as this returns, although the GPU copy runs later.
        UploadSpan span = core.AllocateUpload(size, 16);
        if (span.data == nullptr)
            return false;
        std::memcpy(span.data, data, size);
        // The transition must be recorded ahead of the copy, because the copy needs its
        // destination in the COPY_DEST state.
        res.Transition(core, 0, D3D12_RESOURCE_STATE_COPY_DEST);
        core.List()->CopyBufferRegion(res.resource, left, span.buffer, span.offset, size);
        return true;
    }
    FormatInfo format;
    if (!GetFormatInfo(info.format, &format))
        return false;
    // Subresources are numbered mip by mip within a slice, then slice by slice. With 5 mips,
    // subresource 7 is mip 2 of slice 1, and 7 % 5 gives that mip.
    const UINT mip = sub % info.mipLevels;
    const UINT mipW = info.MipWidth(mip), mipH = info.MipHeight(mip), mipD = info.MipDepth(mip);
    D3D11_BOX whole{0, 0, 0, mipW, mipH, mipD};
    const D3D11_BOX b = box != nullptr ? *box : whole;
    // An empty or inverted box is refused along with one that leaves the mip. Later lines depend
    // on this: the subtractions for width, height and depth cannot wrap below zero, and no copy
    // reaches past the subresource.
    if (b.left >= b.right || b.top >= b.bottom || b.front >= b.back || b.right > mipW || b.bottom > mipH ||
        b.back > mipD)
        return false;
    // Block-compressed boxes start on a block and end on one or at the edge.
    const UINT bw = format.blockWidth, bh = format.blockHeight;
    // The exception for the edge is what lets small mips through. A 2 by 2 mip of a format with 4
    // by 4 blocks ends at 2, which is no multiple of 4 but is the mip's own width.
    if (b.left % bw != 0 || b.top % bh != 0 || (b.right % bw != 0 && b.right != mipW) ||
        (b.bottom % bh != 0 && b.bottom != mipH))
        return false;
    const UINT width = b.right - b.left, height = b.bottom - b.top, depth = b.back - b.front;
    // From here on rows and bytes count blocks, rounded up. A box 10 texels high with 4-texel
    // blocks has (10 + 3) / 4 = 3 block rows; uncompressed formats have 1 by 1 blocks, so the
    // numbers stay as they are.
    const UINT blockRows = (height + bh - 1) / bh;
    const UINT64 rowBytes = UINT64((width + bw - 1) / bw) * format.blockBytes;
    // A pitch matters just where there is a second row or slice to reach. One block row may
    // therefore come with a row pitch of 0, and a box of depth 1 with a slice pitch of 0. The
    // product is taken in 64 bits so that large pitches cannot wrap.
    if ((blockRows > 1 && rowPitch < rowBytes) || (depth > 1 && slicePitch < rowPitch * UINT64(blockRows)))
        return false;
    const uint8_t* src = static_cast<const uint8_t*>(data);
    if (res.bufferBacked)
    {
        // A staging texture: the bytes go straight into its memory.
        core.WaitFor(res.lastUse);
        // A staging texture is a linear buffer, and the footprints stored at creation say where
        // each subresource begins and how far apart its rows lie.
        const D3D12_PLACED_SUBRESOURCE_FOOTPRINT& fp = res.footprints[sub];
        const UINT64 pitch = fp.Footprint.RowPitch;
        const UINT64 slice = pitch * res.rows[sub];
        // The box origin is turned from texels into blocks before it becomes a byte offset. For
        // 8-byte blocks of 4 by 4 texels, a box at left 8 and top 4 starts one row pitch plus 2 *
        // 8 = 16 bytes into its slice.
        uint8_t* dst =
            res.mapped + fp.Offset + b.front * slice + (b.top / bh) * pitch + UINT64(b.left / bw) * format.blockBytes;
        CopyRows(dst, pitch, slice, src, rowPitch, slicePitch, rowBytes, blockRows, depth);
        return true;
    }
    // Direct3D 12 requires the rows of a buffer used as a texture source to lie a multiple of 256
    // bytes apart. A row of 400 bytes thus takes 512, and CopyRows spreads the caller's rows out
    // to match.
    const UINT64 pitch = (rowBytes + D3D12_TEXTURE_DATA_PITCH_ALIGNMENT - 1) / D3D12_TEXTURE_DATA_PITCH_ALIGNMENT *
                         D3D12_TEXTURE_DATA_PITCH_ALIGNMENT;
    const UINT64 total = pitch * blockRows * depth;
    // A placed footprint must also begin at an aligned offset in its buffer, which is a stricter
    // demand than the 16 bytes asked for buffer data above.
    UploadSpan span = core.AllocateUpload(total, D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT);
    if (span.data == nullptr)
        return false;
    CopyRows(span.data, pitch, pitch * blockRows, src, rowPitch, slicePitch, rowBytes, blockRows, depth);
    D3D12_TEXTURE_COPY_LOCATION dst{};
    dst.pResource = res.resource;
    dst.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    dst.SubresourceIndex = sub;
    D3D12_TEXTURE_COPY_LOCATION from{};
    from.pResource = span.buffer;
    from.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    from.PlacedFootprint.Offset = span.offset;
    from.PlacedFootprint.Footprint.Format = info.format;
    from.PlacedFootprint.Footprint.Width = width;
    from.PlacedFootprint.Footprint.Height = height;
    from.PlacedFootprint.Footprint.Depth = depth;
    from.PlacedFootprint.Footprint.RowPitch = static_cast<UINT>(pitch);
    // Just the written subresource changes state, so the other mips and slices keep the states
    // recorded for them.
    res.Transition(core, sub, D3D12_RESOURCE_STATE_COPY_DEST);
    // The null source box takes the whole footprint, which already has the size of the destination
    // box. The box's origin goes in as the destination position.
    core.List()->CopyTextureRegion(&dst, b.left, b.top, b.front, &from, nullptr);
    return true;
}

// Validates the description, picks a heap from the usage, then fills the buffer if data was given.
// The checks all come before the first allocation, so a refusal costs nothing and a call without
// an out pointer can stop after them.
HRESULT CreateBufferObject(const std::shared_ptr<Core>& core, const D3D11_BUFFER_DESC* desc,
                           const D3D11_SUBRESOURCE_DATA* data, ID3D11Buffer** out)
{
    const char* call = "CreateBuffer";
    if (out != nullptr)
        *out = nullptr;
    if (desc == nullptr)
        return Refuse(call, "no description");
    if (desc->ByteWidth == 0)
        return Refuse(call, "a size of 0");
    if (desc->ByteWidth > kMaxResourceBytes)
        return Refuse(call, "larger than 1 GB");
    // Constant buffers are laid out in registers of 16 bytes, so a size of 20 is refused and 32 is
    // taken.
    if ((desc->BindFlags & D3D11_BIND_CONSTANT_BUFFER) != 0 && desc->ByteWidth % 16 != 0)
        return Refuse(call, "a constant buffer's size is not a multiple of 16");
    // The zero test must come first, since the remainder by a stride of 0 would be undefined. A
    // size of 48 with stride 12 passes as 4 elements; 50 does not.
    if ((desc->MiscFlags & D3D11_RESOURCE_MISC_BUFFER_STRUCTURED) != 0 &&
        (desc->StructureByteStride == 0 || desc->ByteWidth % desc->StructureByteStride != 0))
        return Refuse(call, "a structured buffer's size is not a multiple of its stride");
    if ((desc->MiscFlags & (D3D11_RESOURCE_MISC_TILE_POOL | D3D11_RESOURCE_MISC_TILED)) != 0)
    {
        DebugLog("%s: tiled resources are not offered (tier 0)", call);
        return E_NOTIMPL;
    }
    // Each usage fixes who may touch the memory, and the heap chosen further down relies on these
    // rules having held. A dynamic buffer, for one, ends up in upload memory, which the GPU cannot
    // write, hence the refusal of random-write and stream-out binds.
    switch (desc->Usage)
    {
    case D3D11_USAGE_DEFAULT:
        if (desc->CPUAccessFlags != 0)
            return Refuse(call, "CPU access on a default buffer");
        break;
    case D3D11_USAGE_IMMUTABLE:
        if (desc->CPUAccessFlags != 0 || data == nullptr)
            return Refuse(call, "an immutable buffer needs its data and no CPU access");
        break;
    case D3D11_USAGE_DYNAMIC:
        // The access flags are compared as a whole, so asking for read together with write is
        // refused too.
        if (desc->CPUAccessFlags != D3D11_CPU_ACCESS_WRITE ||
            (desc->BindFlags & (D3D11_BIND_UNORDERED_ACCESS | D3D11_BIND_STREAM_OUTPUT)) != 0)
            return Refuse(call, "a dynamic buffer takes CPU writes only and no random-write or stream-out bind");
        break;
    case D3D11_USAGE_STAGING:
        if (desc->BindFlags != 0 || desc->CPUAccessFlags == 0)
            return Refuse(call, "a staging buffer takes CPU access and no bind flags");
        break;
    default:
        return Refuse(call, "an unknown usage");
    }
    if (data != nullptr && data->pSysMem == nullptr)
        return Refuse(call, "initial data without bytes");
    // Direct3D 11's convention for a dry run: a null out pointer asks whether the arguments would
    // be accepted, and S_FALSE says yes without creating anything.
    if (out == nullptr)
        return S_FALSE;

    Buffer* buffer = new Buffer(core, "Buffer");
    buffer->m_Desc = *desc;
    ResourceInfo& info = buffer->info;
    info.dimension = D3D11_RESOURCE_DIMENSION_BUFFER;
    info.width = desc->ByteWidth;
    info.usage = desc->Usage;
    info.bindFlags = desc->BindFlags;
    info.cpuAccess = desc->CPUAccessFlags;
    info.miscFlags = desc->MiscFlags;
    info.stride = desc->StructureByteStride;
    buffer->bufferBacked = true;
    // A buffer has one subresource, so one state and one mapped flag are enough. The state has to
    // equal the one the native resource is created in, because later transitions start from it.
    buffer->states.assign(1, D3D12_RESOURCE_STATE_COMMON);
    buffer->mappedSubresources.assign(1, false);
    // The native size is rounded up to a multiple of 256, so 100 bytes become 256 and 257 become
    // 512. Direct3D 12 constant buffer views cover multiples of 256 bytes, and a small buffer must
    // have room for one. The sum is done in 64 bits.
    D3D12_RESOURCE_DESC d12 = D3D12BufferDesc((UINT64(desc->ByteWidth) + 255) / 256 * 256);
    D3D12_HEAP_TYPE heap = D3D12_HEAP_TYPE_DEFAULT;
    if (desc->Usage == D3D11_USAGE_DYNAMIC ||
        (desc->Usage == D3D11_USAGE_STAGING && (desc->CPUAccessFlags & D3D11_CPU_ACCESS_READ) == 0))
    {
        // Dynamic buffers and staging buffers that the CPU only writes share upload memory.
        // Direct3D 12 requires resources in an upload heap to start in GENERIC_READ.
        heap = D3D12_HEAP_TYPE_UPLOAD;
        buffer->states[0] = D3D12_RESOURCE_STATE_GENERIC_READ;
    }
    else if (desc->Usage == D3D11_USAGE_STAGING)
    {
        // Reached when the CPU may read the staging buffer, including when it may write as well.
        // MakeCommitted turns this type into a custom cached heap, and the buffer begins as a copy
        // destination.
        heap = D3D12_HEAP_TYPE_READBACK;
        buffer->states[0] = D3D12_RESOURCE_STATE_COPY_DEST;
    }
    if ((desc->BindFlags & D3D11_BIND_UNORDERED_ACCESS) != 0)
        d12.Flags |= D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;
    HRESULT hr = MakeCommitted(*core, heap, d12, buffer->states[0], *buffer);
    if (FAILED(hr))
    {
        // Release drops the one reference the new object has, and its destructor hands on whatever
        // native resource was already made.
        buffer->Release();
        return hr;
    }
    // Mapped buffers are filled on the spot and default-heap ones through a recorded copy. The
    // size is known to be above 0 and the whole range is written, so upload memory running out is
    // the failure that remains, which is why the result is E_OUTOFMEMORY.
    if (data != nullptr && !UploadSubresource(*core, *buffer, 0, nullptr, data->pSysMem, 0, 0))
    {
        buffer->Release();
        return E_OUTOFMEMORY;
    }
    *out = buffer;
    return S_OK;
}

// Serves all three texture kinds from one ResourceInfo. The steps run from cheap to costly: check
// the arguments, let the device compute the memory layout, create the object, then upload. `given`
// is copied because the mip count may be filled in, and everything after that must use the copy.
HRESULT CreateTextureObject(const std::shared_ptr<Core>& core, const ResourceInfo& given,
                            const D3D11_SUBRESOURCE_DATA* data, ID3D11Resource** out)
{
    const char* call = given.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE1D   ? "CreateTexture1D"
                       : given.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE2D ? "CreateTexture2D"
                                                                               : "CreateTexture3D";
    ResourceInfo info = given;
    FormatInfo format;
    if (!GetFormatInfo(info.format, &format))
        return Refuse(call, "an unknown format");
    if (info.width == 0 || info.height == 0 || info.depth == 0 || info.arraySize == 0)
        return Refuse(call, "a size of 0");
    // The sizes the device's feature level allows.
    const bool cube = (info.miscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE) != 0;
    // The limits start at those of feature level 11 and are replaced by the lower sets as the
    // level falls. The branches must test from the lowest level up, since each one is reached
    // after the levels below it have been ruled out.
    UINT planar = D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION, cubes = D3D11_REQ_TEXTURECUBE_DIMENSION,
         volume = D3D11_REQ_TEXTURE3D_U_V_OR_W_DIMENSION, slices = D3D11_REQ_TEXTURE2D_ARRAY_AXIS_DIMENSION;
    if (core->level < D3D_FEATURE_LEVEL_9_3)
    {
        planar = D3D_FL9_1_REQ_TEXTURE2D_U_OR_V_DIMENSION;
        cubes = D3D_FL9_1_REQ_TEXTURECUBE_DIMENSION;
        volume = D3D_FL9_1_REQ_TEXTURE3D_U_V_OR_W_DIMENSION;
        slices = 1;
    }
    else if (core->level < D3D_FEATURE_LEVEL_10_0)
    {
        planar = D3D_FL9_3_REQ_TEXTURE2D_U_OR_V_DIMENSION;
        cubes = D3D_FL9_3_REQ_TEXTURECUBE_DIMENSION;
        volume = D3D_FL9_1_REQ_TEXTURE3D_U_V_OR_W_DIMENSION;
        slices = 1;
    }
    else if (core->level < D3D_FEATURE_LEVEL_11_0)
    {
        planar = D3D10_REQ_TEXTURE2D_U_OR_V_DIMENSION;
        cubes = D3D10_REQ_TEXTURECUBE_DIMENSION;
        volume = D3D10_REQ_TEXTURE3D_U_V_OR_W_DIMENSION;
        slices = 512;
    }
    // One limit bounds all three sides; a 1D texture shares the planar one.
    const UINT limit = info.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D ? volume : cube ? cubes : planar;
    // Levels that allow no arrays still have cubes, and a cube is stored as 6 slices. So where
    // `slices` is 1, a cube may have 6 slices and other textures 1.
    if (info.width > limit || info.height > limit || info.depth > limit ||
        info.arraySize > (cube && slices == 1 ? 6u : slices))
        return Refuse(call, "a size past the device's feature level");
    const UINT fullMips = FullMipCount(info.width, info.height, info.depth);
    // A count of 0 asks for the full chain. It is replaced here so that the later checks, the
    // subresource count and the description reported to the application all see a real number.
    if (info.mipLevels == 0)
        info.mipLevels = fullMips;
    if (info.mipLevels > fullMips)
        return Refuse(call, "a mip count past the size");
    if (format.blockWidth == 4 && (info.width % 4 != 0 || info.height % 4 != 0))
        return Refuse(call, "a block-compressed texture's size is not a multiple of 4");
    // The slice count is a multiple of 6 because each cube takes one slice per face: 12 slices
    // hold 2 cubes, and 8 are refused.
    if ((info.miscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE) != 0 &&
        (info.dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D || info.arraySize % 6 != 0 || info.width != info.height))
        return Refuse(call, "a cube needs a square 2D texture of 6 slices per cube");
    if ((info.miscFlags & (D3D11_RESOURCE_MISC_TILE_POOL | D3D11_RESOURCE_MISC_TILED)) != 0)
    {
        DebugLog("%s: tiled resources are not offered (tier 0)", call);
        return E_NOTIMPL;
    }
    // The mip count has already been resolved here, so a multisampled texture described with 0
    // mips is refused unless its full chain is a single level.
    if (info.samples > 1 && (info.mipLevels != 1 || info.usage != D3D11_USAGE_DEFAULT || data != nullptr))
        return Refuse(call, "a multisampled texture has one mip, default usage and no initial data");
    if ((info.bindFlags & (D3D11_BIND_VERTEX_BUFFER | D3D11_BIND_INDEX_BUFFER | D3D11_BIND_CONSTANT_BUFFER |
                           D3D11_BIND_STREAM_OUTPUT)) != 0)
        return Refuse(call, "a buffer's bind flags on a texture");
    // Typeless formats of the depth families count as well, because a texture that is to be both
    // depth buffer and shader input is usually made typeless and given its meaning by its views.
    const bool depthFamily = format.depth || info.format == DXGI_FORMAT_R32G8X24_TYPELESS ||
                             info.format == DXGI_FORMAT_R32_TYPELESS || info.format == DXGI_FORMAT_R24G8_TYPELESS ||
                             info.format == DXGI_FORMAT_R16_TYPELESS;
    if ((info.bindFlags & D3D11_BIND_DEPTH_STENCIL) != 0 &&
        (!depthFamily || info.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D ||
         (info.bindFlags & D3D11_BIND_RENDER_TARGET) != 0))
        return Refuse(call, "the depth-stencil bind flag needs a depth format, no 3D and no render-target bind");
    // This tests the typed depth formats alone. A typeless member of the family may still be a
    // colour target as long as it does not also ask for the depth-stencil bind.
    if (format.depth && (info.bindFlags & (D3D11_BIND_RENDER_TARGET | D3D11_BIND_UNORDERED_ACCESS)) != 0)
        return Refuse(call, "a depth format cannot be a render or random-write target");
    // Both flags must be present, so the masked value is compared with the pair and not just
    // tested for being non-zero.
    if ((info.miscFlags & D3D11_RESOURCE_MISC_GENERATE_MIPS) != 0 &&
        (info.bindFlags & (D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE)) !=
            (D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE))
        return Refuse(call, "mip generation needs the render-target and shader-resource bind flags");
    switch (info.usage)
    {
    case D3D11_USAGE_DEFAULT:
        if (info.cpuAccess != 0)
            return Refuse(call, "CPU access on a default texture");
        break;
    case D3D11_USAGE_IMMUTABLE:
        if (info.cpuAccess != 0 || data == nullptr)
            return Refuse(call, "an immutable texture needs its data and no CPU access");
        break;
    case D3D11_USAGE_DYNAMIC:
        // Masking out the shader-resource bit leaves any other bind flag visible, so one
        // comparison refuses them all.
        if (info.cpuAccess != D3D11_CPU_ACCESS_WRITE || info.mipLevels != 1 || info.arraySize != 1 ||
            (info.bindFlags & ~UINT(D3D11_BIND_SHADER_RESOURCE)) != 0)
            return Refuse(call, "a dynamic texture has one mip and slice, CPU writes and only the shader bind");
        break;
    case D3D11_USAGE_STAGING:
        if (info.bindFlags != 0 || info.cpuAccess == 0)
            return Refuse(call, "a staging texture takes CPU access and no bind flags");
        break;
    default:
        return Refuse(call, "an unknown usage");
    }
    // The caller's array must hold one entry per subresource, and this loop reads that many. All
    // are checked before anything is created, so a missing pointer at the end does not leave a
    // half-filled texture.
    const UINT subresources = info.Subresources();
    if (data != nullptr)
        for (UINT i = 0; i < subresources; ++i)
            if (data[i].pSysMem == nullptr)
                return Refuse(call, "initial data without bytes");

    D3D12_RESOURCE_DESC d12{};
    d12.Dimension = info.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE1D   ? D3D12_RESOURCE_DIMENSION_TEXTURE1D
                    : info.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE2D ? D3D12_RESOURCE_DIMENSION_TEXTURE2D
                                                                           : D3D12_RESOURCE_DIMENSION_TEXTURE3D;
    d12.Width = info.width;
    d12.Height = info.height;
    // Direct3D 12 keeps depth and slice count in one field. A volume stores its depth there, other
    // textures their array size; the feature-level limits above keep both far below what 16 bits
    // hold.
    d12.DepthOrArraySize =
        static_cast<UINT16>(info.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D ? info.depth : info.arraySize);
    d12.MipLevels = static_cast<UINT16>(info.mipLevels);
    d12.Format = info.format;
    d12.SampleDesc.Count = info.samples;
    d12.Layout = D3D12_TEXTURE_LAYOUT_UNKNOWN;
    if ((info.bindFlags & D3D11_BIND_RENDER_TARGET) != 0)
        d12.Flags |= D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    if ((info.bindFlags & D3D11_BIND_DEPTH_STENCIL) != 0)
        d12.Flags |= D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL;
    if ((info.bindFlags & D3D11_BIND_UNORDERED_ACCESS) != 0)
        d12.Flags |= D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;

    // The device computes where each subresource would lie in a linear buffer. The total serves
    // twice: as the size check just below, and as the size of the buffer that backs a staging
    // texture.
    std::vector<D3D12_PLACED_SUBRESOURCE_FOOTPRINT> footprints(subresources);
    std::vector<UINT> rows(subresources);
    std::vector<uint64_t> rowBytes(subresources);
    UINT64 total = 0;
    core->device->GetCopyableFootprints(&d12, 0, subresources, 0, footprints.data(), rows.data(),
                                        reinterpret_cast<UINT64*>(rowBytes.data()), &total);
    // GetCopyableFootprints has no return code; it reports a description it cannot lay out with a
    // total of all ones. That value is tested beside 0 and the 1 GB limit.
    if (total == 0 || total == UINT64(-1) || total > kMaxResourceBytes)
        return Refuse(call, "larger than 1 GB or not a texture the device can hold");
    if (out == nullptr)
        return S_FALSE;
    *out = nullptr;

    // Two pointers to the same object through different bases: `record` for the bookkeeping and
    // `made` for the COM reference. The texture types share no common class that offers both, so
    // each branch sets the pair.
    ResourceBase* record = nullptr;
    ID3D11Resource* made = nullptr;
    if (info.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE1D)
    {
        Texture1D* t = new Texture1D(core, "Texture1D");
        // The values follow the member order of D3D11_TEXTURE1D_DESC, and the two branches below
        // do the same for their own descriptions. They come from `info`, so the resolved mip count
        // is the one reported.
        t->m_Desc = {info.width, info.mipLevels, info.arraySize, info.format,
                     info.usage, info.bindFlags, info.cpuAccess, info.miscFlags};
        record = t;
        made = t;
    }
    else if (info.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE2D)
    {
        Texture2D* t = new Texture2D(core, "Texture2D");
        t->m_Desc = {info.width,        info.height, info.mipLevels, info.arraySize, info.format,
                     {info.samples, 0}, info.usage,  info.bindFlags, info.cpuAccess, info.miscFlags};
        record = t;
        made = t;
    }
    else
    {
        Texture3D* t = new Texture3D(core, "Texture3D");
        t->m_Desc = {info.width, info.height,    info.depth,     info.mipLevels, info.format,
                     info.usage, info.bindFlags, info.cpuAccess, info.miscFlags};
        record = t;
        made = t;
    }
    record->info = info;
    record->textureDesc = d12;
    // The vectors are moved into the record and are empty afterwards; `total`, kept apart, is
    // still needed for the staging buffer.
    record->footprints = std::move(footprints);
    record->rows = std::move(rows);
    record->rowBytes = std::move(rowBytes);
    HRESULT hr;
    if (info.usage == D3D11_USAGE_STAGING)
    {
        // A staging texture is never a real texture: it is a buffer holding its subresources at
        // the stored footprints. This flag is what makes UploadSubresource write into mapped
        // memory instead of recording a texture copy.
        record->bufferBacked = true;
        const bool readable = (info.cpuAccess & D3D11_CPU_ACCESS_READ) != 0;
        // The subresources share one native buffer, so all get the same state. It follows the
        // heap: copy destination for memory the CPU reads, GENERIC_READ for upload memory.
        record->states.assign(subresources,
                              readable ? D3D12_RESOURCE_STATE_COPY_DEST : D3D12_RESOURCE_STATE_GENERIC_READ);
        hr = MakeCommitted(*core, readable ? D3D12_HEAP_TYPE_READBACK : D3D12_HEAP_TYPE_UPLOAD, D3D12BufferDesc(total),
                           record->states[0], *record);
    }
    else
    {
        record->states.assign(subresources, D3D12_RESOURCE_STATE_COMMON);
        hr = MakeCommitted(*core, D3D12_HEAP_TYPE_DEFAULT, d12, D3D12_RESOURCE_STATE_COMMON, *record);
        // A dynamic texture lives in a default heap that the CPU cannot map, so it gets a slot for
        // CPU bytes per subresource. The slots start out empty, and no memory is spent on them
        // here.
        if (info.usage == D3D11_USAGE_DYNAMIC)
            record->shadow.assign(subresources, std::vector<uint8_t>());
    }
    record->mappedSubresources.assign(subresources, false);
    if (FAILED(hr))
    {
        made->Release();
        return hr;
    }
    if (data != nullptr)
    {
        // One entry of `data` belongs to each subresource, in subresource order: the mips of slice
        // 0, then those of slice 1. One failure gives the whole texture back, though copies for
        // earlier subresources may already be recorded, which is why its native resource must be
        // released later and not at once.
        for (UINT sub = 0; sub < subresources; ++sub)
        {
            if (!UploadSubresource(*core, *record, sub, nullptr, data[sub].pSysMem, data[sub].SysMemPitch,
                                   data[sub].SysMemSlicePitch))
            {
                made->Release();
                return Refuse(call, "initial data rows shorter than the texture's");
            }
        }
    }
    *out = made;
    return S_OK;
}

// ---- Views ----

namespace
{
// A view pairs a COM interface with ViewBase, which holds its descriptor and the range it covers.
// It owns four things: a reference on the resource, a descriptor, possibly a read-only descriptor
// and possibly a counter buffer. The destructor returns them all.
template <typename Interface, typename Desc> class View final : public Child<Interface>, public ViewBase
{
public:
    View(const std::shared_ptr<Core>& c, const char* kind) : Child<Interface>(c, kind) {}
    ~View() override
    {
        if (heap != nullptr)
            heap->Free(descriptor);
        // UINT32_MAX marks the absence of a second descriptor. It is the same value a descriptor
        // heap returns when it is full, so it cannot be mistaken for a real index.
        if (heap != nullptr && readOnlyDescriptor != UINT32_MAX)
            heap->Free(readOnlyDescriptor);
        // The counter is a native resource that GPU work may still use, so its release is
        // deferred. The resource below is the layer's own object, whose destructor does that
        // deferring itself.
        if (counter != nullptr)
            this->m_Core->ReleaseLater(counter);
        if (resource != nullptr)
            resource->Release();
    }
    void STDMETHODCALLTYPE GetResource(ID3D11Resource** out) override
    {
        if (out == nullptr)
            return;
        // The caller receives a reference of its own and has to release it, as COM getters
        // require.
        resource->AddRef();
        *out = resource;
    }
    void STDMETHODCALLTYPE GetDesc(Desc* desc) override
    {
        if (desc != nullptr)
            *desc = m_Desc;
    }
    Desc m_Desc{};

protected:
    void* Cast(REFIID iid) override
    {
        if (SameGuid(iid, IidOf<Interface>()) || SameGuid(iid, IidOf<ID3D11View>()))
            return static_cast<Interface*>(this);
        return this->CastChild(iid);
    }
};

// The checks every view shares: a resource of ours, the bind flag, the
// format and the mip and slice ranges.
HRESULT CheckView(const char* call, ID3D11Resource* resource, UINT bindFlag, DXGI_FORMAT format, UINT firstMip,
                  UINT mipCount, UINT firstSlice, UINT sliceCount, ResourceBase** record)
{
    *record = GetResource(resource);
    if (*record == nullptr)
        return Refuse(call, "no resource of this device");
    const ResourceInfo& info = (*record)->info;
    if ((info.bindFlags & bindFlag) == 0)
        return Refuse(call, "the resource lacks the bind flag the view needs");
    // A buffer view without a format skips the format check. Raw buffer views come here with
    // UNKNOWN for that reason, and structured ones have no format to check. Textures have their
    // format checked in all cases.
    if (info.dimension != D3D11_RESOURCE_DIMENSION_BUFFER || format != DXGI_FORMAT_UNKNOWN)
    {
        if (info.dimension == D3D11_RESOURCE_DIMENSION_BUFFER)
        {
            FormatInfo f;
            if (!GetFormatInfo(format, &f) || f.typeless)
                return Refuse(call, "a typeless or unknown view format");
        }
        else if (!ViewFormatFits(info.format, format))
        {
            return Refuse(call, "a view format that does not fit the texture's (typeless textures need a typed view "
                                "format of their family)");
        }
    }
    if (info.dimension == D3D11_RESOURCE_DIMENSION_BUFFER)
        return S_OK;
    // The range is compared by subtraction, after firstMip is known to be below the count, so a
    // huge mipCount cannot wrap around. With 5 mips, starting at 2 leaves 3: a count of 3 passes
    // and 4 is refused.
    if (mipCount == 0 || firstMip >= info.mipLevels || mipCount > info.mipLevels - firstMip)
        return Refuse(call, "a mip range outside the texture");
    // A volume's slices are its depth at the viewed mip, which halves with each level. A texture
    // 16 deep has 4 slices at mip 2, whereas an array keeps its slice count at every mip.
    const UINT slices = info.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D ? info.MipDepth(firstMip) : info.arraySize;
    if (sliceCount == 0 || firstSlice >= slices || sliceCount > slices - firstSlice)
        return Refuse(call, "a slice range outside the texture");
    return S_OK;
}

// The view dimension a resource takes without a description.
bool DefaultIsArray(const ResourceInfo& info)
{
    return info.arraySize > 1;
}

template <typename T>
void FinishView(T* view, ID3D11Resource* resource, ResourceBase* record, DXGI_FORMAT format, UINT firstMip,
                UINT mipCount, UINT firstSlice, UINT sliceCount)
{
    // The reference taken here is what keeps `record` valid, since it points into the same object.
    // The View destructor gives it back.
    resource->AddRef();
    view->resource = resource;
    view->record = record;
    view->format = format;
    view->firstMip = firstMip;
    view->mipCount = mipCount;
    view->firstSlice = firstSlice;
    view->sliceCount = sliceCount;
}

HRESULT NoDescriptor(const char* call)
{
    DebugLog("%s: the layer's descriptor heap is full", call);
    return E_OUTOFMEMORY;
}

// A view of `resource` holding a descriptor of `heap`; null when the heap is
// full.
template <typename I, typename D, typename Heap>
View<I, D>* NewView(const std::shared_ptr<Core>& core, Heap& heap, const char* name, const D& desc,
                    ID3D11Resource* resource, ResourceBase* record, UINT firstMip, UINT mipCount, UINT firstSlice,
                    UINT sliceCount)
{
    // The descriptor is taken first, so a full heap fails before an object exists. Once the view
    // stores the heap and index, its destructor returns them, and later failures need no more than
    // a Release.
    const UINT index = heap.Allocate();
    if (index == UINT32_MAX)
        return nullptr;
    auto* view = new View<I, D>(core, name);
    view->m_Desc = desc;
    view->heap = &heap;
    view->descriptor = index;
    FinishView(view, resource, record, desc.Format, firstMip, mipCount, firstSlice, sliceCount);
    return view;
}

// Where a view starts and what it spans, and the resource dimension its view
// dimension needs.
struct ViewSpan
{
    UINT firstMip = 0, mips = 1, firstSlice = 0, slices = 1;
    D3D11_RESOURCE_DIMENSION needs = D3D11_RESOURCE_DIMENSION_TEXTURE2D;
};

// The start every view creation shares: *out cleared, the given description
// taken, and the resource's record; a refusal for a resource of another
// device.
template <typename D, typename I>
HRESULT BeginView(const char* call, ID3D11Resource* resource, const D* given, I** out, D& desc, ResourceBase*& record)
{
    if (out != nullptr)
        *out = nullptr;
    // Without a given description `desc` keeps the zeros its caller gave it, and the caller must
    // fill in a default before using it.
    if (given != nullptr)
        desc = *given;
    record = GetResource(resource);
    return record != nullptr ? S_OK : Refuse(call, "no resource of this device");
}

// A view dimension of the layer and the one Direct3D 12 gives it.
template <typename Layer, typename D12> struct DimensionPair
{
    Layer layer;
    D12 d12;
};

// The dimensions of the single-mip views (render target, depth stencil,
// unordered access) that SingleMipLayout reads: kNAME for the layer's
// D3D11_kind_DIMENSION_TEXTURENAME. A kind without multisampled or volume
// views leaves those out; kBuffers, a kind that also views buffers.
#define QUELT_VIEW_DIMENSION(kind, name)                                                                               \
    static constexpr DimensionPair<D3D11_##kind##_DIMENSION, D3D12_##kind##_DIMENSION> k##name                         \
    {                                                                                                                  \
        D3D11_##kind##_DIMENSION_TEXTURE##name, D3D12_##kind##_DIMENSION_TEXTURE##name                                 \
    }
// The four dimensions that all three view kinds share. The last entry has no semicolon, so the
// line that uses the macro supplies it.
#define QUELT_PLAIN_VIEW_DIMENSIONS(kind)                                                                              \
    QUELT_VIEW_DIMENSION(kind, 1D);                                                                                    \
    QUELT_VIEW_DIMENSION(kind, 1DARRAY);                                                                               \
    QUELT_VIEW_DIMENSION(kind, 2D);                                                                                    \
    QUELT_VIEW_DIMENSION(kind, 2DARRAY)
// The members present in these three structs are themselves the switches: the templates below ask
// with `requires` whether K has k3D, k2DMS or kBuffers, and drop the branch where it does not.
// Adding a member therefore enables code, which needs matching fields in both description types.
struct RtvDimensions
{
    static constexpr bool kBuffers = true;
    QUELT_PLAIN_VIEW_DIMENSIONS(RTV);
    QUELT_VIEW_DIMENSION(RTV, 2DMS);
    QUELT_VIEW_DIMENSION(RTV, 2DMSARRAY);
    QUELT_VIEW_DIMENSION(RTV, 3D);
};
// Depth-stencil views exist neither for volumes nor for buffers, so k3D and kBuffers are absent.
struct DsvDimensions
{
    QUELT_PLAIN_VIEW_DIMENSIONS(DSV);
    QUELT_VIEW_DIMENSION(DSV, 2DMS);
    QUELT_VIEW_DIMENSION(DSV, 2DMSARRAY);
};
// Random-write views have no multisampled form here, so the k2DMS branches vanish for this kind.
struct UavDimensions
{
    static constexpr bool kBuffers = true;
    QUELT_PLAIN_VIEW_DIMENSIONS(UAV);
    QUELT_VIEW_DIMENSION(UAV, 3D);
};
#undef QUELT_PLAIN_VIEW_DIMENSIONS
#undef QUELT_VIEW_DIMENSION

// The texture layouts of a single-mip view of kind K: its mip, its slices and
// the resource dimension it needs, and the Direct3D 12 description. S_FALSE
// for a view dimension that is none of them (the caller's buffer or unknown
// ones), a refusal for a multisampled view of a single-sampled texture.
template <typename K, typename D11, typename D12>
HRESULT SingleMipLayout(const char* call, const ResourceInfo& info, const D11& desc, D12& d12, ViewSpan& span)
{
    // Tests for a dimension and, on a match, also writes the Direct3D 12 one into d12. A mismatch
    // changes nothing, so the tests can be tried in sequence.
    auto is = [&](const auto& pair)
    {
        if (desc.ViewDimension != pair.layer)
            return false;
        d12.ViewDimension = pair.d12;
        return true;
    };
    if (is(K::k1D))
    {
        span.needs = D3D11_RESOURCE_DIMENSION_TEXTURE1D;
        // The chained assignment puts one value in two places: d12 for the native view and span
        // for the range checks in CheckView. Keeping them in one statement stops the two from
        // drifting apart.
        span.firstMip = d12.Texture1D.MipSlice = desc.Texture1D.MipSlice;
        return S_OK;
    }
    if (is(K::k1DARRAY))
    {
        span.needs = D3D11_RESOURCE_DIMENSION_TEXTURE1D;
        span.firstMip = d12.Texture1DArray.MipSlice = desc.Texture1DArray.MipSlice;
        span.firstSlice = d12.Texture1DArray.FirstArraySlice = desc.Texture1DArray.FirstArraySlice;
        span.slices = d12.Texture1DArray.ArraySize = desc.Texture1DArray.ArraySize;
        return S_OK;
    }
    if (is(K::k2D))
    {
        span.firstMip = d12.Texture2D.MipSlice = desc.Texture2D.MipSlice;
        return S_OK;
    }
    if (is(K::k2DARRAY))
    {
        span.firstMip = d12.Texture2DArray.MipSlice = desc.Texture2DArray.MipSlice;
        span.firstSlice = d12.Texture2DArray.FirstArraySlice = desc.Texture2DArray.FirstArraySlice;
        span.slices = d12.Texture2DArray.ArraySize = desc.Texture2DArray.ArraySize;
        return S_OK;
    }
    // A plain `if` would not do, because the body names members that K may lack. Since K is a
    // template parameter, the discarded branch is not compiled for such a kind.
    if constexpr (requires { K::k2DMS; })
    {
        if (is(K::k2DMS) || is(K::k2DMSARRAY))
        {
            if (info.samples <= 1)
                return Refuse(call, "a multisampled view of a single-sampled texture");
            // Multisampled textures have one mip, so no mip is read. The non-array form has no
            // fields to copy either and keeps the span's default of one slice.
            if (desc.ViewDimension == K::k2DMSARRAY.layer)
            {
                span.firstSlice = d12.Texture2DMSArray.FirstArraySlice = desc.Texture2DMSArray.FirstArraySlice;
                span.slices = d12.Texture2DMSArray.ArraySize = desc.Texture2DMSArray.ArraySize;
            }
            return S_OK;
        }
    }
    if constexpr (requires { K::k3D; })
    {
        if (is(K::k3D))
        {
            span.needs = D3D11_RESOURCE_DIMENSION_TEXTURE3D;
            const UINT mip = span.firstMip = d12.Texture3D.MipSlice = desc.Texture3D.MipSlice;
            span.firstSlice = d12.Texture3D.FirstWSlice = desc.Texture3D.FirstWSlice;
            // A count of all ones means the rest of the volume at this mip. With 16 slices, mip 1
            // has 8, and a start at 3 leaves 5. A start past the end is clamped by std::min and
            // leaves 0, which CheckView refuses, where a bare subtraction would wrap to a huge
            // count.
            span.slices = desc.Texture3D.WSize == UINT(-1)
                              ? info.MipDepth(mip) - std::min(span.firstSlice, info.MipDepth(mip))
                              : desc.Texture3D.WSize;
            d12.Texture3D.WSize = span.slices;
            return S_OK;
        }
    }
    // S_FALSE is a success code, so callers must test for it apart from FAILED, or an unknown
    // dimension would pass as a finished layout.
    return S_FALSE;
}

// The description a single-mip view of kind K takes where none is given:
// the whole texture at its first mip.
template <typename K, typename D> void DefaultSingleMipDesc(const ResourceInfo& info, D& desc)
{
    desc.Format = info.format;
    const bool array = DefaultIsArray(info);
    // The tests run from special to general: 1D, volume, multisampled, then plain 2D. Each return
    // yields the layer's dimension type, which the lambda needs for its deduced result.
    auto dimension = [&]
    {
        if (info.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE1D)
            return (array ? K::k1DARRAY : K::k1D).layer;
        if constexpr (requires { K::k3D; })
            if (info.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D)
                return K::k3D.layer;
        if constexpr (requires { K::k2DMS; })
            if (info.samples > 1)
                return (array ? K::k2DMSARRAY : K::k2DMS).layer;
        return (array ? K::k2DARRAY : K::k2D).layer;
    };
    desc.ViewDimension = dimension();
    if constexpr (requires { K::k3D; })
        if (desc.ViewDimension == K::k3D.layer)
        {
            desc.Texture3D = {0, 0, info.depth};
            return;
        }
    if constexpr (requires { K::k2DMS; })
        if (desc.ViewDimension == K::k2DMSARRAY.layer)
        {
            // This record has no mip field in front, so it is written by its own name. Going
            // through Texture2DArray would put the slice count one field too far along.
            desc.Texture2DMSArray = {0, info.arraySize};
            return;
        }
    // The records of the description share storage, and those for 1D, 1D array, 2D and 2D array
    // all begin with the mip. Writing the longest of them sets mip 0 for each, and the slice range
    // where the view is an array.
    desc.Texture2DArray = {0, 0, info.arraySize};
}

// The start of a single-mip view of kind K: BeginView, then the default
// description where none is given (a buffer needs one given).
template <typename K, typename D, typename I>
HRESULT BeginSingleMipView(const char* call, ID3D11Resource* resource, const D* given, I** out, D& desc,
                           ResourceBase*& record)
{
    const HRESULT begun = BeginView(call, resource, given, out, desc, record);
    // Either the resource was refused, or the caller described the view and no default is needed.
    if (FAILED(begun) || given != nullptr)
        return begun;
    // There is no sensible default for a buffer, since its element format and count cannot be
    // derived from the resource. For kinds without kBuffers this test is not compiled.
    if constexpr (requires { K::kBuffers; })
        if (record->info.dimension == D3D11_RESOURCE_DIMENSION_BUFFER)
            return Refuse(call, "a buffer view needs a description");
    DefaultSingleMipDesc<K>(record->info, desc);
    return S_OK;
}

// The end every view creation shares: the resource dimension the view needs,
// the shared checks, then a view holding a descriptor of `heap` that `fill`
// makes the Direct3D 12 view of; one it fails is given back whole. S_FALSE
// without an out pointer: the caller only asks whether the view would be
// made.
template <typename I, typename D, typename Heap, typename Fill>
HRESULT MakeView(const char* call, const std::shared_ptr<Core>& core, Heap& heap, const char* name,
                 ID3D11Resource* resource, ResourceBase*& record, const D& desc, UINT bindFlag, DXGI_FORMAT checkFormat,
                 const ViewSpan& span, I** out, Fill fill)
{
    // This comes before CheckView because the ranges in `span` make sense just for the kind of
    // resource they were written for. A 2D description of a 1D texture stops here.
    if (record->info.dimension != span.needs)
        return Refuse(call, "a view dimension of another kind of resource");
    HRESULT hr = CheckView(call, resource, bindFlag, checkFormat, span.firstMip, span.mips, span.firstSlice,
                           span.slices, &record);
    if (FAILED(hr))
        return hr;
    // The last point at which nothing has been allocated, so the dry run takes in every argument
    // check but uses no descriptor.
    if (out == nullptr)
        return S_FALSE;
    View<I, D>* view =
        NewView<I>(core, heap, name, desc, resource, record, span.firstMip, span.mips, span.firstSlice, span.slices);
    if (view == nullptr)
        return NoDescriptor(call);
    // `fill` writes the native descriptor and may allocate more for the view. What it stores in
    // the view before failing is returned by the view's destructor, so it needs no cleanup of its
    // own.
    hr = fill(*view);
    if (FAILED(hr))
    {
        view->Release();
        return hr;
    }
    *out = view;
    return S_OK;
}
} // namespace

// The counterpart of GetResource for views: null for a null pointer or for an object that is not
// one of the layer's views.
ViewBase* GetView(IUnknown* view)
{
    return view != nullptr ? dynamic_cast<ViewBase*>(view) : nullptr;
}

// Shader views cover ranges of mips, cubes and raw buffers, so they do not go through
// SingleMipLayout. The function makes a default description if needed, translates it case by case
// into d12 and span, and leaves checking and creation to MakeView.
HRESULT CreateSrv(const std::shared_ptr<Core>& core, ID3D11Resource* resource,
                  const D3D11_SHADER_RESOURCE_VIEW_DESC* given, ID3D11ShaderResourceView** out)
{
    const char* call = "CreateShaderResourceView";
    D3D11_SHADER_RESOURCE_VIEW_DESC desc{};
    ResourceBase* record = nullptr;
    if (const HRESULT begun = BeginView(call, resource, given, out, desc, record); FAILED(begun))
        return begun;
    const ResourceInfo& info = record->info;
    if (given == nullptr)
    {
        if (info.dimension == D3D11_RESOURCE_DIMENSION_BUFFER)
            return Refuse(call, "a buffer view needs a description");
        desc.Format = info.format;
        // The multisample test comes before the cube test, and the cube test before the array
        // test. A cube has at least 6 slices and would otherwise be taken for a plain array; 6
        // slices become a single cube view and 12 a cube array.
        const bool cube = (info.miscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE) != 0;
        const bool array = DefaultIsArray(info);
        if (info.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE1D)
            desc.ViewDimension = array ? D3D11_SRV_DIMENSION_TEXTURE1DARRAY : D3D11_SRV_DIMENSION_TEXTURE1D;
        else if (info.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D)
            desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE3D;
        else if (info.samples > 1)
            desc.ViewDimension = array ? D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY : D3D11_SRV_DIMENSION_TEXTURE2DMS;
        else if (cube)
            desc.ViewDimension =
                info.arraySize > 6 ? D3D11_SRV_DIMENSION_TEXTURECUBEARRAY : D3D11_SRV_DIMENSION_TEXTURECUBE;
        else
            desc.ViewDimension = array ? D3D11_SRV_DIMENSION_TEXTURE2DARRAY : D3D11_SRV_DIMENSION_TEXTURE2D;
        // Every view record puts MostDetailedMip, MipLevels, then the slices.
        desc.Texture2DArray = {0, info.mipLevels, 0, info.arraySize};
        // A cube array counts cubes where the other records count slices, so 12 slices give 12 / 6
        // = 2.
        if (desc.ViewDimension == D3D11_SRV_DIMENSION_TEXTURECUBEARRAY)
            desc.TextureCubeArray = {0, info.mipLevels, 0, info.arraySize / 6};
        // The multisampled array record begins with the slice range and has no mip fields, so the
        // general assignment above does not fit it.
        if (desc.ViewDimension == D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY)
            desc.Texture2DMSArray = {0, info.arraySize};
    }
    D3D12_SHADER_RESOURCE_VIEW_DESC d12{};
    d12.Format = desc.Format;
    d12.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    // The format handed to the shared checks, kept apart from d12.Format because a raw view needs
    // one value for the device and another for the checks.
    DXGI_FORMAT checkFormat = desc.Format;
    ViewSpan span;
    // The mips of `from` (all from the first for a count of -1) into `to`,
    // and for an array its slices too.
    auto mipRange = [&](const auto& from, auto& to)
    {
        const UINT most = from.MostDetailedMip;
        span.firstMip = to.MostDetailedMip = most;
        // With 5 mips and a start at 2, a count of -1 becomes 3. A start at or past the end
        // becomes 0, which CheckView refuses. The resolved number also goes into d12, while the
        // description kept for GetDesc still holds the count as given.
        span.mips = from.MipLevels == UINT(-1) ? (most < info.mipLevels ? info.mipLevels - most : 0) : from.MipLevels;
        to.MipLevels = span.mips;
    };
    auto arrayRange = [&](const auto& from, auto& to)
    {
        mipRange(from, to);
        span.firstSlice = to.FirstArraySlice = from.FirstArraySlice;
        span.slices = to.ArraySize = from.ArraySize;
    };
    switch (desc.ViewDimension)
    {
    case D3D11_SRV_DIMENSION_BUFFER:
    case D3D11_SRV_DIMENSION_BUFFEREX:
    {
        span.needs = D3D11_RESOURCE_DIMENSION_BUFFER;
        d12.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
        const bool ex = desc.ViewDimension == D3D11_SRV_DIMENSION_BUFFEREX;
        // The two buffer forms store their fields in different records of the description, so the
        // form decides which one is read.
        d12.Buffer.FirstElement = ex ? desc.BufferEx.FirstElement : desc.Buffer.FirstElement;
        d12.Buffer.NumElements = ex ? desc.BufferEx.NumElements : desc.Buffer.NumElements;
        if (ex && (desc.BufferEx.Flags & D3D11_BUFFEREX_SRV_FLAG_RAW) != 0)
        {
            // MakeView would catch this too, but CheckRawBufferView is about to judge `info` as a
            // buffer, so the kind of resource has to be settled first.
            if (info.dimension != D3D11_RESOURCE_DIMENSION_BUFFER)
                return Refuse(call, "a view dimension of another kind of resource");
            const HRESULT raw = CheckRawBufferView(call, info, desc.Format);
            if (FAILED(raw))
                return raw;
            // Direct3D 12 accepts raw buffer views in this one format, with the raw flag set and
            // no stride, which is why the stride is set in the other branch.
            d12.Format = DXGI_FORMAT_R32_TYPELESS;
            d12.Buffer.Flags = D3D12_BUFFER_SRV_FLAG_RAW;
            // The typed-format check of the shared view checks has no say.
            checkFormat = DXGI_FORMAT_UNKNOWN;
        }
        else if ((info.miscFlags & D3D11_RESOURCE_MISC_BUFFER_STRUCTURED) != 0)
        {
            // Direct3D 11 stores the stride with the buffer, Direct3D 12 with the view, so it is
            // carried over here.
            d12.Buffer.StructureByteStride = info.stride;
        }
        break;
    }
    case D3D11_SRV_DIMENSION_TEXTURE1D:
        span.needs = D3D11_RESOURCE_DIMENSION_TEXTURE1D;
        d12.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE1D;
        mipRange(desc.Texture1D, d12.Texture1D);
        break;
    case D3D11_SRV_DIMENSION_TEXTURE1DARRAY:
        span.needs = D3D11_RESOURCE_DIMENSION_TEXTURE1D;
        d12.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE1DARRAY;
        arrayRange(desc.Texture1DArray, d12.Texture1DArray);
        break;
    case D3D11_SRV_DIMENSION_TEXTURE2D:
        d12.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
        mipRange(desc.Texture2D, d12.Texture2D);
        break;
    case D3D11_SRV_DIMENSION_TEXTURE2DARRAY:
        d12.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DARRAY;
        arrayRange(desc.Texture2DArray, d12.Texture2DArray);
        break;
    case D3D11_SRV_DIMENSION_TEXTURE2DMS:
        d12.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DMS;
        // A multisampled view has no mip range, so the span keeps its defaults and the sample
        // count is the thing to check.
        if (info.samples <= 1)
            return Refuse(call, "a multisampled view of a single-sampled texture");
        break;
    case D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY:
        d12.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DMSARRAY;
        if (info.samples <= 1)
            return Refuse(call, "a multisampled view of a single-sampled texture");
        span.firstSlice = desc.Texture2DMSArray.FirstArraySlice;
        span.slices = desc.Texture2DMSArray.ArraySize;
        d12.Texture2DMSArray.FirstArraySlice = span.firstSlice;
        d12.Texture2DMSArray.ArraySize = span.slices;
        break;
    case D3D11_SRV_DIMENSION_TEXTURE3D:
        span.needs = D3D11_RESOURCE_DIMENSION_TEXTURE3D;
        d12.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE3D;
        mipRange(desc.Texture3D, d12.Texture3D);
        break;
    case D3D11_SRV_DIMENSION_TEXTURECUBE:
    case D3D11_SRV_DIMENSION_TEXTURECUBEARRAY:
    {
        if ((info.miscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE) == 0)
            return Refuse(call, "a cube view of a texture made without the cube flag");
        const bool array = desc.ViewDimension == D3D11_SRV_DIMENSION_TEXTURECUBEARRAY;
        if (array)
        {
            mipRange(desc.TextureCubeArray, d12.TextureCubeArray);
            span.firstSlice = desc.TextureCubeArray.First2DArrayFace;
            // CheckView counts 2D slices, so cubes are converted: 2 cubes starting at face 6 need
            // slices 6 to 17, and an array of 12 is refused.
            span.slices = desc.TextureCubeArray.NumCubes * 6;
            d12.ViewDimension = D3D12_SRV_DIMENSION_TEXTURECUBEARRAY;
            d12.TextureCubeArray.First2DArrayFace = span.firstSlice;
            d12.TextureCubeArray.NumCubes = desc.TextureCubeArray.NumCubes;
        }
        else
        {
            mipRange(desc.TextureCube, d12.TextureCube);
            // A single cube view has no slice fields but still reads six faces, so the span must
            // say 6 in place of its default 1.
            span.slices = 6;
            d12.ViewDimension = D3D12_SRV_DIMENSION_TEXTURECUBE;
        }
        break;
    }
    default:
        return Refuse(call, "an unknown view dimension");
    }
    // The lambda captures d12 and record by reference. MakeView calls it before returning, so both
    // are still alive.
    return MakeView(call, core, core->views, "ShaderResourceView", resource, record, desc, D3D11_BIND_SHADER_RESOURCE,
                    checkFormat, span, out,
                    [&](auto& view) -> HRESULT
                    {
                        core->device->CreateShaderResourceView(record->resource, &d12, view.Handle());
                        return S_OK;
                    });
}

HRESULT CreateRtv(const std::shared_ptr<Core>& core, ID3D11Resource* resource,
                  const D3D11_RENDER_TARGET_VIEW_DESC* given, ID3D11RenderTargetView** out)
{
    const char* call = "CreateRenderTargetView";
    D3D11_RENDER_TARGET_VIEW_DESC desc{};
    ResourceBase* record = nullptr;
    if (const HRESULT begun = BeginSingleMipView<RtvDimensions>(call, resource, given, out, desc, record);
        FAILED(begun))
        return begun;
    const ResourceInfo& info = record->info;
    D3D12_RENDER_TARGET_VIEW_DESC d12{};
    d12.Format = desc.Format;
    ViewSpan span;
    const HRESULT layout = SingleMipLayout<RtvDimensions>(call, info, desc, d12, span);
    if (FAILED(layout))
        return layout;
    // Needed as well as the FAILED test above, which lets S_FALSE through.
    if (layout == S_FALSE)
        return Refuse(call, "an unknown or buffer view dimension");
    // A slice count of all ones means the rest of the array: 6 slices from a start at 2 leave 4. A
    // start past the end gives 0, which CheckView refuses. Volumes are excluded because
    // SingleMipLayout has already resolved theirs against the depth of the mip.
    if (span.slices == UINT(-1) && info.dimension != D3D11_RESOURCE_DIMENSION_TEXTURE3D)
        span.slices = info.arraySize > span.firstSlice ? info.arraySize - span.firstSlice : 0;
    return MakeView(call, core, core->rtv, "RenderTargetView", resource, record, desc, D3D11_BIND_RENDER_TARGET,
                    desc.Format, span, out,
                    [&](auto& view) -> HRESULT
                    {
                        core->device->CreateRenderTargetView(record->resource, &d12, view.Handle());
                        return S_OK;
                    });
}

// Makes up to two native views for one object: the one asked for, and one that is read-only in
// both depth and stencil. The second is skipped when the first already is.
HRESULT CreateDsv(const std::shared_ptr<Core>& core, ID3D11Resource* resource,
                  const D3D11_DEPTH_STENCIL_VIEW_DESC* given, ID3D11DepthStencilView** out)
{
    const char* call = "CreateDepthStencilView";
    D3D11_DEPTH_STENCIL_VIEW_DESC desc{};
    ResourceBase* record = nullptr;
    if (const HRESULT begun = BeginSingleMipView<DsvDimensions>(call, resource, given, out, desc, record);
        FAILED(begun))
        return begun;
    const ResourceInfo& info = record->info;
    FormatInfo f;
    // The view's format is tested here, not the texture's, so a typeless depth texture needs a
    // description that names a typed depth format.
    if (!GetFormatInfo(desc.Format, &f) || !f.depth)
        return Refuse(call, "a depth-stencil view needs a depth format");
    D3D12_DEPTH_STENCIL_VIEW_DESC d12{};
    d12.Format = desc.Format;
    d12.Flags = static_cast<D3D12_DSV_FLAGS>(desc.Flags & (D3D11_DSV_READ_ONLY_DEPTH | D3D11_DSV_READ_ONLY_STENCIL));
    ViewSpan span;
    const HRESULT layout = SingleMipLayout<DsvDimensions>(call, info, desc, d12, span);
    if (FAILED(layout))
        return layout;
    if (layout == S_FALSE)
        return Refuse(call, "an unknown view dimension");
    return MakeView(call, core, core->dsv, "DepthStencilView", resource, record, desc, D3D11_BIND_DEPTH_STENCIL,
                    desc.Format, span, out,
                    [&](auto& view) -> HRESULT
                    {
                        core->device->CreateDepthStencilView(record->resource, &d12, view.Handle());
                        const D3D12_DSV_FLAGS readOnly =
                            D3D12_DSV_FLAGS(D3D12_DSV_FLAG_READ_ONLY_DEPTH | D3D12_DSV_FLAG_READ_ONLY_STENCIL);
                        // Both flags must be set for the view to count as read-only. One that
                        // protects depth alone still gets a second descriptor.
                        view.readOnlyDepth = (d12.Flags & readOnly) == readOnly;
                        if (view.readOnlyDepth)
                            return S_OK;
                        const UINT index = core->dsv.Allocate();
                        // Failing here makes MakeView release the view, which returns the first
                        // descriptor. The second index is stored just below, after this test, so
                        // the destructor does not see an invalid one.
                        if (index == UINT32_MAX)
                            return NoDescriptor(call);
                        view.readOnlyDescriptor = index;
                        // d12 is reused for the second view with nothing but its flags changed.
                        // This has to come after the first view is created and after its flags are
                        // read.
                        d12.Flags = readOnly;
                        core->device->CreateDepthStencilView(record->resource, &d12, view.ReadOnlyHandle());
                        return S_OK;
                    });
}

HRESULT CreateUav(const std::shared_ptr<Core>& core, ID3D11Resource* resource,
                  const D3D11_UNORDERED_ACCESS_VIEW_DESC* given, ID3D11UnorderedAccessView** out)
{
    const char* call = "CreateUnorderedAccessView";
    D3D11_UNORDERED_ACCESS_VIEW_DESC desc{};
    ResourceBase* record = nullptr;
    if (const HRESULT begun = BeginSingleMipView<UavDimensions>(call, resource, given, out, desc, record);
        FAILED(begun))
        return begun;
    const ResourceInfo& info = record->info;
    D3D12_UNORDERED_ACCESS_VIEW_DESC d12{};
    d12.Format = desc.Format;
    DXGI_FORMAT checkFormat = desc.Format;
    bool counted = false;
    ViewSpan span;
    // Buffers are handled ahead of SingleMipLayout, which knows no buffer dimension and would
    // answer S_FALSE.
    if (desc.ViewDimension == D3D11_UAV_DIMENSION_BUFFER)
    {
        span.needs = D3D11_RESOURCE_DIMENSION_BUFFER;
        d12.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
        d12.Buffer.FirstElement = desc.Buffer.FirstElement;
        d12.Buffer.NumElements = desc.Buffer.NumElements;
        // The checks that follow read the buffer's flags and stride from `info`, so another kind
        // of resource has to be turned away before them.
        if (info.dimension != D3D11_RESOURCE_DIMENSION_BUFFER)
            return Refuse(call, "a view dimension of another kind of resource");
        if (HRESULT flags = CheckCounterView(call, info, desc.Buffer.Flags, desc.Format); FAILED(flags))
            return flags;
        // Append and counter views both need a hidden counter, which Direct3D 12 expects as a
        // resource supplied by the caller. It is just noted here and allocated once the view is
        // certain to be made.
        counted = (desc.Buffer.Flags & (D3D11_BUFFER_UAV_FLAG_APPEND | D3D11_BUFFER_UAV_FLAG_COUNTER)) != 0;
        if ((desc.Buffer.Flags & D3D11_BUFFER_UAV_FLAG_RAW) != 0)
        {
            if (HRESULT raw = CheckRawBufferView(call, info, desc.Format); FAILED(raw))
                return raw;
            d12.Format = DXGI_FORMAT_R32_TYPELESS;
            d12.Buffer.Flags = D3D12_BUFFER_UAV_FLAG_RAW;
            checkFormat = DXGI_FORMAT_UNKNOWN;
        }
        else if ((info.miscFlags & D3D11_RESOURCE_MISC_BUFFER_STRUCTURED) != 0)
        {
            d12.Buffer.StructureByteStride = info.stride;
        }
    }
    else if (const HRESULT layout = SingleMipLayout<UavDimensions>(call, info, desc, d12, span); layout != S_OK)
    {
        // Turns both outcomes into a failure: a refusal passes through unchanged, and S_FALSE
        // becomes a refusal of its own.
        return FAILED(layout) ? layout : Refuse(call, "an unknown view dimension");
    }
    if (span.slices == UINT(-1) && info.dimension != D3D11_RESOURCE_DIMENSION_TEXTURE3D)
        span.slices = info.arraySize > span.firstSlice ? info.arraySize - span.firstSlice : 0;
    return MakeView(call, core, core->views, "UnorderedAccessView", resource, record, desc, D3D11_BIND_UNORDERED_ACCESS,
                    checkFormat, span, out,
                    [&](auto& view) -> HRESULT
                    {
                        // Runs after the checks and after the descriptor is taken, so neither a
                        // dry run nor a refused view allocates a counter.
                        ID3D12Resource* counter = counted ? CreateUavCounter(*core) : nullptr;
                        if (counted && counter == nullptr)
                            return E_OUTOFMEMORY;
                        // Ownership passes to the view, whose destructor hands the counter to
                        // ReleaseLater.
                        view.counter = counter;
                        core->device->CreateUnorderedAccessView(record->resource, counter, &d12, view.Handle());
                        return S_OK;
                    });
}

// ---- Samplers ----

namespace
{
// Holds the description alone; no native descriptor is made when the state is created.
class Sampler final : public Child<ID3D11SamplerState>
{
public:
    Sampler(const std::shared_ptr<Core>& c, const D3D11_SAMPLER_DESC& desc) : Child(c, "SamplerState"), m_Desc(desc) {}
    void STDMETHODCALLTYPE GetDesc(D3D11_SAMPLER_DESC* desc) override
    {
        if (desc != nullptr)
            *desc = m_Desc;
    }

protected:
    void* Cast(REFIID iid) override
    {
        if (SameGuid(iid, IidOf<ID3D11SamplerState>()))
            return static_cast<ID3D11SamplerState*>(this);
        return CastChild(iid);
    }

private:
    D3D11_SAMPLER_DESC m_Desc;
};

// The address modes are consecutive values, so two comparisons cover them. A zeroed description
// fails, since the first mode is 1.
bool KnownAddress(D3D11_TEXTURE_ADDRESS_MODE mode)
{
    return mode >= D3D11_TEXTURE_ADDRESS_WRAP && mode <= D3D11_TEXTURE_ADDRESS_MIRROR_ONCE;
}
} // namespace

HRESULT CreateSampler(const std::shared_ptr<Core>& core, const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** out)
{
    const char* call = "CreateSamplerState";
    if (out != nullptr)
        *out = nullptr;
    if (desc == nullptr)
        return Refuse(call, "no description");
    if (!KnownAddress(desc->AddressU) || !KnownAddress(desc->AddressV) || !KnownAddress(desc->AddressW))
        return Refuse(call, "an unknown address mode");
    // The filter value is a set of bits, and the anisotropy limit matters just when this one is
    // set. Samplers with another filter may leave MaxAnisotropy at 0.
    const bool anisotropic = (desc->Filter & 0x40) != 0;
    if (anisotropic && (desc->MaxAnisotropy < 1 || desc->MaxAnisotropy > D3D11_MAX_MAXANISOTROPY))
        return Refuse(call, "an anisotropy outside 1 to 16");
    // The comparison function is looked at when the filter carries this bit. A sampler that does
    // not compare may leave the field zeroed, though zero is no valid function.
    if ((desc->Filter & 0x80) != 0 &&
        (desc->ComparisonFunc < D3D11_COMPARISON_NEVER || desc->ComparisonFunc > D3D11_COMPARISON_ALWAYS))
        return Refuse(call, "an unknown comparison function");
    if (out == nullptr)
        return S_FALSE;
    // An object per call: sharing equal states is the caller's business.
    *out = new Sampler(core, *desc);
    return S_OK;
}

// ---- Blend, depth-stencil and rasteriser states ----

namespace
{
// A description held for the pipeline; an object per call, as samplers are.
template <typename Interface, typename Desc> class State final : public Child<Interface>
{
public:
    State(const std::shared_ptr<Core>& c, const char* kind, const Desc& desc) : Child<Interface>(c, kind), m_Desc(desc)
    {
    }
    void STDMETHODCALLTYPE GetDesc(Desc* desc) override
    {
        if (desc != nullptr)
            *desc = m_Desc;
    }

protected:
    void* Cast(REFIID iid) override
    {
        if (SameGuid(iid, IidOf<Interface>()))
            return static_cast<Interface*>(this);
        return this->CastChild(iid);
    }

private:
    Desc m_Desc;
};

bool KnownBlend(D3D11_BLEND blend)
{
    // The blend factors have a gap: 12 and 13 lie inside the range but name no factor, so a range
    // test alone would let them through.
    return blend >= D3D11_BLEND_ZERO && blend <= D3D11_BLEND_INV_SRC1_ALPHA && blend != 12 && blend != 13;
}

bool KnownBlendOp(D3D11_BLEND_OP op)
{
    return op >= D3D11_BLEND_OP_ADD && op <= D3D11_BLEND_OP_MAX;
}

bool KnownComparison(D3D11_COMPARISON_FUNC func)
{
    return func >= D3D11_COMPARISON_NEVER && func <= D3D11_COMPARISON_ALWAYS;
}

// A stencil face is valid when all three operations and the comparison are. KnownComparison is
// shared with the depth test.
bool KnownStencil(const D3D11_DEPTH_STENCILOP_DESC& op)
{
    auto known = [](D3D11_STENCIL_OP o) { return o >= D3D11_STENCIL_OP_KEEP && o <= D3D11_STENCIL_OP_DECR; };
    return known(op.StencilFailOp) && known(op.StencilDepthFailOp) && known(op.StencilPassOp) &&
           KnownComparison(op.StencilFunc);
}
} // namespace

HRESULT CreateBlend(const std::shared_ptr<Core>& core, const D3D11_BLEND_DESC* desc, ID3D11BlendState** out)
{
    if (out != nullptr)
        *out = nullptr;
    if (desc == nullptr)
        return Refuse("CreateBlendState", "no description");
    for (const D3D11_RENDER_TARGET_BLEND_DESC& target : desc->RenderTarget)
    {
        if (target.RenderTargetWriteMask > D3D11_COLOR_WRITE_ENABLE_ALL)
            return Refuse("CreateBlendState", "a write mask past the four channels");
        // Factors and operations are checked just for targets that blend. Zero is no valid factor,
        // so without this condition a description with blending off and its fields zeroed would be
        // refused.
        if (target.BlendEnable &&
            (!KnownBlend(target.SrcBlend) || !KnownBlend(target.DestBlend) || !KnownBlend(target.SrcBlendAlpha) ||
             !KnownBlend(target.DestBlendAlpha) || !KnownBlendOp(target.BlendOp) || !KnownBlendOp(target.BlendOpAlpha)))
            return Refuse("CreateBlendState", "an unknown blend factor or operation");
    }
    if (out == nullptr)
        return S_FALSE;
    *out = new State<ID3D11BlendState, D3D11_BLEND_DESC>(core, "BlendState", *desc);
    return S_OK;
}

HRESULT CreateDepthStencil(const std::shared_ptr<Core>& core, const D3D11_DEPTH_STENCIL_DESC* desc,
                           ID3D11DepthStencilState** out)
{
    if (out != nullptr)
        *out = nullptr;
    if (desc == nullptr)
        return Refuse("CreateDepthStencilState", "no description");
    // The same idea as for blending: the depth function counts when depth testing is on, and the
    // stencil faces when stencil is on. The write mask is checked in either case.
    if (desc->DepthWriteMask > D3D11_DEPTH_WRITE_MASK_ALL || (desc->DepthEnable && !KnownComparison(desc->DepthFunc)) ||
        (desc->StencilEnable && (!KnownStencil(desc->FrontFace) || !KnownStencil(desc->BackFace))))
        return Refuse("CreateDepthStencilState", "an unknown write mask, comparison or stencil operation");
    if (out == nullptr)
        return S_FALSE;
    *out = new State<ID3D11DepthStencilState, D3D11_DEPTH_STENCIL_DESC>(core, "DepthStencilState", *desc);
    return S_OK;
}

HRESULT CreateRasterizer(const std::shared_ptr<Core>& core, const D3D11_RASTERIZER_DESC* desc,
                         ID3D11RasterizerState** out)
{
    if (out != nullptr)
        *out = nullptr;
    if (desc == nullptr)
        return Refuse("CreateRasterizerState", "no description");
    if ((desc->FillMode != D3D11_FILL_WIREFRAME && desc->FillMode != D3D11_FILL_SOLID) ||
        desc->CullMode < D3D11_CULL_NONE || desc->CullMode > D3D11_CULL_BACK)
        return Refuse("CreateRasterizerState", "an unknown fill or cull mode");
    if (out == nullptr)
        return S_FALSE;
    *out = new State<ID3D11RasterizerState, D3D11_RASTERIZER_DESC>(core, "RasterizerState", *desc);
    return S_OK;
}

// ---- Queries ----

namespace
{
// The query object with its COM side and its QueryRecord side. The record holds the type, the
// native query heap and the mapped readback memory, which other code reaches through GetQuery.
class Query final : public Child<ID3D11Query>, public QueryRecord
{
public:
    Query(const std::shared_ptr<Core>& c, const D3D11_QUERY_DESC& desc) : Child(c, "Query"), m_Desc(desc)
    {
        type = desc.Query;
    }
    ~Query() override
    {
        // Both may still be in use by GPU work that writes the result, so their release is
        // deferred.
        m_Core->ReleaseLater(heap);
        m_Core->ReleaseLater(readback);
    }
    UINT STDMETHODCALLTYPE GetDataSize() override
    {
        // The size of the result structure the application has to provide room for. The four types
        // listed are the ones CreateQueryObject accepts.
        switch (type)
        {
        case D3D11_QUERY_EVENT:
            return sizeof(BOOL);
        case D3D11_QUERY_TIMESTAMP:
        case D3D11_QUERY_OCCLUSION:
            return sizeof(UINT64);
        case D3D11_QUERY_TIMESTAMP_DISJOINT:
            return sizeof(D3D11_QUERY_DATA_TIMESTAMP_DISJOINT);
        default:
            return 0;
        }
    }
    void STDMETHODCALLTYPE GetDesc(D3D11_QUERY_DESC* desc) override
    {
        if (desc != nullptr)
            *desc = m_Desc;
    }

protected:
    void* Cast(REFIID iid) override
    {
        if (SameGuid(iid, IidOf<ID3D11Query>()) || SameGuid(iid, IidOf<ID3D11Asynchronous>()))
            return static_cast<ID3D11Query*>(this);
        return CastChild(iid);
    }

private:
    D3D11_QUERY_DESC m_Desc;
};
} // namespace

QueryRecord* GetQuery(ID3D11Asynchronous* query)
{
    return query != nullptr ? dynamic_cast<QueryRecord*>(query) : nullptr;
}

HRESULT CreateQueryObject(const std::shared_ptr<Core>& core, const D3D11_QUERY_DESC* desc, ID3D11Query** out)
{
    const char* call = "CreateQuery";
    if (out != nullptr)
        *out = nullptr;
    if (desc == nullptr)
        return Refuse(call, "no description");
    // Two kinds of refusal: a type Direct3D 11 defines but the layer does not offer gives
    // E_NOTIMPL, and a value past the tested range is an argument error.
    if (desc->Query != D3D11_QUERY_EVENT && desc->Query != D3D11_QUERY_TIMESTAMP &&
        desc->Query != D3D11_QUERY_TIMESTAMP_DISJOINT && desc->Query != D3D11_QUERY_OCCLUSION)
    {
        // Statistics, stream-output counts and predicates are not offered.
        if (desc->Query > D3D11_QUERY_SO_OVERFLOW_PREDICATE)
            return Refuse(call, "an unknown query type");
        return E_NOTIMPL;
    }
    if (out == nullptr)
        return S_FALSE;
    Query* query = new Query(core, *desc);
    // Timestamps and occlusion counts are written by the GPU and need a query heap and memory to
    // read them from. Event and disjoint queries get neither, so their heap and readback pointers
    // stay unset.
    if (desc->Query == D3D11_QUERY_TIMESTAMP || desc->Query == D3D11_QUERY_OCCLUSION)
    {
        D3D12_QUERY_HEAP_DESC heapDesc{};
        heapDesc.Type =
            desc->Query == D3D11_QUERY_TIMESTAMP ? D3D12_QUERY_HEAP_TYPE_TIMESTAMP : D3D12_QUERY_HEAP_TYPE_OCCLUSION;
        // Each query has a heap of its own with a single slot, so its index in the heap is 0.
        heapDesc.Count = 1;
        // A temporary record that MakeCommitted can fill. The native buffer and its mapped pointer
        // are handed to the query below, which releases the buffer in its destructor.
        ResourceBase buffer;
        if (FAILED(core->device->CreateQueryHeap(&heapDesc, IidOf<ID3D12QueryHeap>(),
                                                 reinterpret_cast<void**>(&query->heap))) ||
            FAILED(MakeCommitted(*core, D3D12_HEAP_TYPE_READBACK, D3D12BufferDesc(256), D3D12_RESOURCE_STATE_COPY_DEST,
                                 buffer)))
        {
            // The heap may already have been created and stored in the query; releasing the query
            // passes it on for release.
            query->Release();
            return E_OUTOFMEMORY;
        }
        query->readback = buffer.resource;
        // The buffer stays mapped for the life of the query, so reading a result needs no further
        // Map call.
        query->readbackData = buffer.mapped;
    }
    *out = query;
    return S_OK;
}
} // namespace d3d11_layer
