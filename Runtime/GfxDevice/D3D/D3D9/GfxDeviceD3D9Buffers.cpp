// The Direct3D 9 device's vertex and index buffers, vertex declarations and
// dynamic geometry buffer.
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Enumeration.h"

#include <cstring>

namespace
{
// The creation arguments that a usage mode decides; UpdateBuffer passes them to both the index and
// the vertex path.
struct BufferModeParams
{
    DWORD usage;
    D3DPOOL pool;
};

BufferModeParams ParamsOfMode(int mode)
{
    // Managed buffers keep a system-memory copy that Direct3D restores after a reset, so they need
    // no dynamic usage and lock with plain flags.
    if (mode == kGfxBufferUsageStatic)
        return {0, D3DPOOL_MANAGED};
    // Default-pool resources must be gone before the device can be reset, which is why these
    // buffers can lose their contents. Write-only means the locked pointer must not be read back.
    return {D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT};
}

// Picks how a lock deals with data the GPU may still be reading. The discard and no-overwrite
// flags are valid only on buffers created with dynamic usage, so static mode must get 0 and may
// wait for the GPU.
DWORD LockFlagsOfMode(int mode, size_t offset)
{
    if (mode == kGfxBufferUsageStatic)
        return 0;
    // A stream buffer is filled in rounds: a write at offset 0 discards the old contents, then one
    // at 65536 keeps them and promises not to touch bytes already used by draws.
    if (mode == kGfxBufferUsageStream && offset != 0)
        return D3DLOCK_NOOVERWRITE;
    // Dynamic mode reaches this at every offset, so even a partial write gives up the whole
    // previous contents.
    return D3DLOCK_DISCARD;
}

// Indexed by channel and read together with kChannelUsageIndex: channel 4, for example, becomes
// TEXCOORD with index 1. The order must match the channel order of ChannelLayout.
const BYTE kChannelUsage[8] = {D3DDECLUSAGE_POSITION, D3DDECLUSAGE_NORMAL,   D3DDECLUSAGE_COLOR,
                               D3DDECLUSAGE_TEXCOORD, D3DDECLUSAGE_TEXCOORD, D3DDECLUSAGE_TEXCOORD,
                               D3DDECLUSAGE_TEXCOORD, D3DDECLUSAGE_TANGENT};
const BYTE kChannelUsageIndex[8] = {0, 0, 0, 0, 1, 2, 3, 0};

BYTE DeclTypeOf(const ChannelInfo& channel)
{
    // Relies on FLOAT1 to FLOAT4 being consecutive enumerators: dimension 3 gives FLOAT1 + 2,
    // which is FLOAT3.
    if (channel.format == 0 && channel.dimension >= 1 && channel.dimension <= 4)
        return BYTE(D3DDECLTYPE_FLOAT1 + channel.dimension - 1);
    // Direct3D 9 has half-float types for two and four components only, so dimensions 1 and 3 have
    // no match here.
    if (channel.format == 1 && channel.dimension == 2)
        return D3DDECLTYPE_FLOAT16_2;
    if (channel.format == 1 && channel.dimension == 4)
        return D3DDECLTYPE_FLOAT16_4;
    // The packed colour is one four-byte value, so the dimension is not looked at.
    if (channel.format == 2)
        return D3DDECLTYPE_D3DCOLOR;
    return D3DDECLTYPE_UNUSED;
}
} // namespace

void BuildD3D9VertexElements(const ChannelLayout& layout, std::vector<D3DVERTEXELEMENT9>& elements)
{
    elements.clear();
    static_assert(kShaderChannelCount == 8, "eight channels in the layout");
    // Streams form the outer loop so that the elements come out grouped by ascending stream;
    // within a stream they follow channel order. A channel on stream 4 or above would be left out.
    for (int stream = 0; stream < 4; ++stream)
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
        {
            const ChannelInfo& info = layout.channels[channel];
            // Dimension 0 marks a channel the layout doesn't have.
            if (info.stream != stream || info.dimension == 0)
                continue;
            D3DVERTEXELEMENT9 element = {WORD(stream),          WORD(info.offset),      DeclTypeOf(info),
                                         D3DDECLMETHOD_DEFAULT, kChannelUsage[channel], kChannelUsageIndex[channel]};
            elements.push_back(element);
        }
    // CreateVertexDeclaration takes no element count and reads up to this marker. The macro
    // expands to a braced list, hence the named variable.
    const D3DVERTEXELEMENT9 end = D3DDECL_END();
    elements.push_back(end);
}

GfxBuffer* GfxDeviceD3D9::CreateIndexBuffer()
{
    GfxBufferD3D9* buffer = QUELT_NEW(GfxBufferD3D9, kMemGfxDevice)(kGfxBufferKindIndex);
    RegisterBuffer(buffer);
    return buffer;
}

GfxBuffer* GfxDeviceD3D9::CreateVertexBuffer()
{
    GfxBufferD3D9* buffer = QUELT_NEW(GfxBufferD3D9, kMemGfxDevice)(kGfxBufferKindVertex);
    RegisterBuffer(buffer);
    return buffer;
}

void GfxDeviceD3D9::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Unregistered while the object is still alive; the deletion then releases the Direct3D buffer
    // through the destructor.
    UnregisterBuffer(buffer);
    GfxBufferD3D9* d3dBuffer = static_cast<GfxBufferD3D9*>(buffer);
    QUELT_DELETE(d3dBuffer, kMemGfxDevice);
}

void GfxDeviceD3D9::UpdateBuffer(GfxBuffer* gfxBuffer, int usageMode, int target, size_t size, const void* data,
                                 uint32_t)
{
    if (gfxBuffer == nullptr || m_Device == nullptr)
        return;
    GfxBufferD3D9& buffer = *static_cast<GfxBufferD3D9*>(gfxBuffer);
    buffer.m_Target = target;
    const bool index = buffer.GetKind() == kGfxBufferKindIndex;
    // The Direct3D buffer is reused only when size and mode both match: going from 1000 to 1200
    // bytes, or back, makes a new one. After a reset the missing resource alone forces creation,
    // even with the same size.
    if (buffer.GetResource() == nullptr || buffer.m_Size != size || int(buffer.m_UsageMode) != usageMode)
    {
        buffer.m_UsageMode = GfxBufferUsage(usageMode);
        // Zero until creation succeeds, so a failed buffer doesn't report itself as lost through
        // NeedsRecreate; the next UpdateBuffer still retries because the resource is null.
        buffer.m_Size = 0;
        buffer.ReleaseDeviceBuffer();
        const BufferModeParams params = ParamsOfMode(usageMode);
        HRESULT hr;
        // Indices are always 16-bit, and size is in bytes, so 600 bytes hold 300 indices. The
        // vertex path passes 0 as its vertex format because the layout comes from a declaration.
        if (index)
            hr = m_Device->CreateIndexBuffer(UINT(size), params.usage, D3DFMT_INDEX16, params.pool, &buffer.m_Index,
                                             nullptr);
        else
            hr = m_Device->CreateVertexBuffer(UINT(size), params.usage, 0, params.pool, &buffer.m_Vertex, nullptr);
        if (FAILED(hr) || buffer.GetResource() == nullptr)
        {
            buffer.m_Index = nullptr;
            buffer.m_Vertex = nullptr;
            printf_console(index ? "D3D9: failed to create index buffer of size %d [%s]\n"
                                 : "D3D9: failed to create vertex buffer of size %d [%s]\n",
                           int(size), GetD3D9ErrorString(hr));
            return;
        }
        buffer.m_Size = size;
    }
    // Null data only allocates; the contents can be written later through BeginBufferWrite and
    // EndBufferWrite.
    if (data == nullptr)
        return;
    // Offset 0 with size 0 locks the whole index buffer, so the copy below has room for all size
    // bytes.
    void* write = BeginBufferWrite(gfxBuffer, 0, index ? 0 : size);
    if (write == nullptr)
        return;
    std::memcpy(write, data, size);
    EndBufferWrite(gfxBuffer, size);
}

// Locks a range and returns its memory, valid until EndBufferWrite. Null means nothing is locked,
// so the caller must neither write nor end the write. The buffer must have been through
// UpdateBuffer first, which creates the resource and sets the mode that selects the lock flags.
void* GfxDeviceD3D9::BeginBufferWrite(GfxBuffer* gfxBuffer, size_t offset, size_t size)
{
    if (gfxBuffer == nullptr)
        return nullptr;
    GfxBufferD3D9& buffer = *static_cast<GfxBufferD3D9*>(gfxBuffer);
    const DWORD flags = LockFlagsOfMode(buffer.m_UsageMode, offset);
    void* data = nullptr;
    if (buffer.GetKind() == kGfxBufferKindIndex)
    {
        if (buffer.m_Index == nullptr)
        {
            printf_console("D3D9: attempt to lock null index buffer\n");
            return nullptr;
        }
        const HRESULT hr = buffer.m_Index->Lock(UINT(offset), UINT(size), &data, flags);
        if (FAILED(hr) || data == nullptr)
        {
            printf_console("D3D9: failed to lock index buffer %p of size %i [%s]\n", static_cast<void*>(buffer.m_Index),
                           int(buffer.m_Size), GetD3D9ErrorString(hr));
            return nullptr;
        }
        // The statistics have no lock counter: the bytes go to the uploads.
        if (m_Stats.IsTimerRunning())
            m_Stats.counters.uploadBytes += int64_t(buffer.m_Size);
        return data;
    }
    if (buffer.m_Vertex == nullptr)
    {
        printf_console("D3D9: attempt to lock null vertex buffer\n");
        return nullptr;
    }
    const HRESULT hr = buffer.m_Vertex->Lock(UINT(offset), UINT(size), &data, flags);
    if (FAILED(hr) || data == nullptr)
    {
        printf_console("D3D9: failed to lock vertex buffer %p of size %i [%s]\n", static_cast<void*>(buffer.m_Vertex),
                       int(buffer.m_Size), GetD3D9ErrorString(hr));
        return nullptr;
    }
    if (m_Stats.IsTimerRunning())
        m_Stats.counters.uploadBytes += int64_t(size);
    return data;
}

// Unlocks what BeginBufferWrite locked. The byte count is ignored, since the range was fixed at
// the lock; a failed unlock is only logged and the caller isn't told.
void GfxDeviceD3D9::EndBufferWrite(GfxBuffer* gfxBuffer, size_t)
{
    if (gfxBuffer == nullptr)
        return;
    GfxBufferD3D9& buffer = *static_cast<GfxBufferD3D9*>(gfxBuffer);
    if (buffer.GetKind() == kGfxBufferKindIndex)
    {
        if (buffer.m_Index == nullptr)
            return;
        const HRESULT hr = buffer.m_Index->Unlock();
        if (FAILED(hr))
            printf_console("D3D9: failed to unlock index buffer %p of size %i [%s]\n",
                           static_cast<void*>(buffer.m_Index), int(buffer.m_Size), GetD3D9ErrorString(hr));
        return;
    }
    if (buffer.m_Vertex == nullptr)
        return;
    const HRESULT hr = buffer.m_Vertex->Unlock();
    if (FAILED(hr))
        printf_console("D3D9: failed to unlock vertex buffer %p of size %i [%s]\n", static_cast<void*>(buffer.m_Vertex),
                       int(buffer.m_Size), GetD3D9ErrorString(hr));
}

VertexDeclaration* GfxDeviceD3D9::GetVertexDeclaration(const ChannelLayout& layout)
{
    return m_VertexDeclarations.GetVertexDeclaration(layout);
}

// Translates the layout and wraps the resulting interface; null when there is no device or
// Direct3D refuses the elements.
VertexDeclaration* GfxDeviceD3D9::VertexDeclarations::CreateVertexDeclaration(const ChannelLayout& layout)
{
    IDirect3DDevice9* device = m_Owner.GetD3DDevice();
    if (device == nullptr)
        return nullptr;
    std::vector<D3DVERTEXELEMENT9> elements;
    BuildD3D9VertexElements(layout, elements);
    IDirect3DVertexDeclaration9* declaration = nullptr;
    if (FAILED(device->CreateVertexDeclaration(elements.data(), &declaration)) || declaration == nullptr)
        return nullptr;
    // The wrapper takes over the reference from creation and releases it in its destructor.
    return QUELT_NEW(VertexDeclarationD3D9, kMemGfxDevice)(declaration);
}

void GfxDeviceD3D9::VertexDeclarations::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    // Cast back to the allocated type, whose destructor drops the Direct3D reference.
    VertexDeclarationD3D9* d3d = static_cast<VertexDeclarationD3D9*>(declaration);
    QUELT_DELETE(d3d, kMemGfxDevice);
}

DynamicGeometryBuffer* GfxDeviceD3D9::CreateDynamicGeometryBuffer()
{
    // Stream mode matters here: in dynamic mode each lock would discard the data written at
    // earlier offsets.
    return QUELT_NEW(ChunkedDynamicGeometryBuffer, kMemGfxDevice)(*this, kGfxBufferUsageStream, 0x400000, 0x10000);
}
