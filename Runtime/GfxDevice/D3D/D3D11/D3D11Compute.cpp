/*
 * Runs compute work on a Direct3D 11 device: it creates shaders and buffers, binds them,
 * dispatches, and reads results back. Programs are COM pointers carried in integer handles,
 * constant buffers live in a map owned by this class, and the other compute buffers are records in
 * the shared texture store, with their IDs also kept in m_Buffers for cleanup. A dispatch uses
 * whatever the context has bound, so constant buffers and resources must be updated before it;
 * afterwards the random-write slots are cleared. Shaders, random writes and indirect arguments
 * need level 11.0, while buffers can be made from 10.0.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Compute.h"

#include "Compat/D3D11/D3D11.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/ComputeProgramResources.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11RenderTargets.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11TextureStore.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11TextureStoreDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// Indices into the ordered list of device levels, not feature-level values: 0xA000 maps to 3, and
// both 0xB000 and 0xB100 map to 5. The order lets the code test for support with a plain
// comparison.
constexpr int kLevel10_0 = 3;
constexpr int kLevel11_0 = 5;
// The most shader-resource, sampler and constant-buffer slots of a stage and
// random-write slots of the compute stage.
constexpr uint32_t kViewSlots = D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT;
constexpr uint32_t kSamplerSlots = D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT;
constexpr uint32_t kConstantSlots = D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT;
constexpr uint32_t kRandomWriteSlots = D3D11_PS_CS_UAV_REGISTER_COUNT;

// Attaches a debug name that graphics tools and the debug layer can show. Null objects are
// skipped, so callers may pass the result of a failed creation. A format with one placeholder
// simply ignores b. Text beyond 63 characters is cut by snprintf, and the stored length leaves out
// the terminator.
void Name(ID3D11DeviceChild* object, const char* format, int a, int b = 0)
{
    if (object == nullptr)
        return;
    char name[64];
    std::snprintf(name, sizeof(name), format, a, b);
    object->SetPrivateData(WKPDID_D3DDebugObjectName, UINT(std::strlen(name)), name);
}

// The handle holds the raw pointer as a 64-bit integer, with no type tag and no extra reference.
// Only a value made by CreateComputeProgram, or 0, may be passed.
ID3D11ComputeShader* AsShader(ComputeProgramHandle handle)
{
    return reinterpret_cast<ID3D11ComputeShader*>(static_cast<uintptr_t>(handle.object));
}

// This and the two helpers below accept a null record, so the result of a store lookup can be
// passed straight in. The returned pointer is borrowed: no reference is added and callers must not
// release it.
ID3D11Buffer* BufferOf(const ComputeBufferD3D11* record)
{
    return record != nullptr ? static_cast<ID3D11Buffer*>(AsD3D11Child(record->buffer)) : nullptr;
}

ID3D11ShaderResourceView* ViewOf(const ComputeBufferD3D11* record)
{
    return record != nullptr ? static_cast<ID3D11ShaderResourceView*>(AsD3D11Child(record->view)) : nullptr;
}

ID3D11UnorderedAccessView* RandomWriteOf(const ComputeBufferD3D11* record)
{
    return record != nullptr ? static_cast<ID3D11UnorderedAccessView*>(AsD3D11Child(record->unorderedView)) : nullptr;
}

// Asks the buffer itself, because its real size can exceed count * stride: indirect buffers are
// padded to at least 12 bytes.
UINT ByteWidth(ID3D11Buffer* buffer)
{
    D3D11_BUFFER_DESC desc{};
    buffer->GetDesc(&desc);
    return desc.ByteWidth;
}

void ReleaseObject(D3D11Object* object)
{
    if (object != nullptr)
        AsD3D11Child(object)->Release();
}
} // namespace

// Takes its own references on device and context, which the destructor gives back. The store is
// held by reference and must outlive this object, since cleanup goes through it. The targets
// pointer may be null; the check for textures in use as targets is then skipped.
D3D11Compute::D3D11Compute(ID3D11Device* device, ID3D11DeviceContext* context, TextureStoreD3D11& store, int level,
                           ActiveRenderTargetsD3D11* targets)
    : m_Device(device), m_Context(context), m_Store(store), m_Level(level), m_Targets(targets)
{
    m_Device->AddRef();
    m_Context->AddRef();
}

D3D11Compute::~D3D11Compute()
{
    // Must come first: the buffers are released while the device and context references are still
    // held.
    ReleaseAll();
    m_Context->Release();
    m_Device->Release();
}

// Returns an empty handle below level 11.0, for missing code, or when the device rejects the
// bytecode. The dispatch methods do nothing with an empty handle, so callers need no separate
// level check. The handle owns the one reference created here.
ComputeProgramHandle D3D11Compute::CreateComputeProgram(const uint8_t* code, size_t size)
{
    ComputeProgramHandle handle;
    if (m_Level < kLevel11_0 || code == nullptr || size == 0)
        return handle;
    ID3D11ComputeShader* shader = nullptr;
    const HRESULT hr = m_Device->CreateComputeShader(code, size, nullptr, &shader);
    if (FAILED(hr) || shader == nullptr)
    {
        printf_console("d3d11: failed to create compute shader [0x%08x]\n", unsigned(hr));
        return handle;
    }
    Name(shader, "ComputeShader-%d", int(size));
    handle.object = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(shader));
    return handle;
}

// Gives back the reference from creation and clears the caller's handle, so a second call with the
// same variable does nothing. Other copies of the handle keep the old pointer and must not be used
// again.
void D3D11Compute::DestroyComputeProgram(ComputeProgramHandle& handle)
{
    if (ID3D11ComputeShader* shader = AsShader(handle))
        shader->Release();
    handle.object = 0;
}

void D3D11Compute::CreateComputeConstantBuffers(int count, const uint32_t* sizes, ComputeConstantBufferID* out)
{
    for (int i = 0; i < count && sizes != nullptr && out != nullptr; ++i)
    {
        // Written before the attempt, so a buffer that fails leaves 0 at its index while the loop
        // goes on with the rest.
        out[i] = 0;
        // Dynamic usage with CPU write access is what allows the discarding Map in
        // UpdateComputeConstantBuffers. Direct3D 11 requires constant buffer sizes to be multiples
        // of 16.
        D3D11_BUFFER_DESC desc{sizes[i], D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
        ID3D11Buffer* buffer = nullptr;
        if (FAILED(m_Device->CreateBuffer(&desc, nullptr, &buffer)) || buffer == nullptr)
            continue;
        Name(buffer, "CSConstantBuffer-%d-%d", i, int(sizes[i]));
        const ComputeConstantBufferID id = m_NextConstantBuffer++;
        m_ConstantBuffers[id] = ConstantBuffer{buffer, sizes[i]};
        out[i] = id;
    }
}

void D3D11Compute::DestroyComputeConstantBuffers(int count, const ComputeConstantBufferID* buffers)
{
    for (int i = 0; i < count && buffers != nullptr; ++i)
    {
        auto found = m_ConstantBuffers.find(buffers[i]);
        // Unknown IDs are skipped, which covers the 0 of a failed creation as well as an ID listed
        // twice.
        if (found == m_ConstantBuffers.end())
            continue;
        found->second.buffer->Release();
        m_ConstantBuffers.erase(found);
    }
}

// Uploads the buffers marked dirty and binds each known one at its bind point, changed or not. A
// negative bind point means the buffer is not used by this program: it is neither uploaded nor
// bound.
void D3D11Compute::UpdateComputeConstantBuffers(int count, const ComputeConstantBufferID* buffers, uint32_t dirtyMask,
                                                size_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                                const uint32_t* offsets, const int* bindPoints)
{
    for (int i = 0; i < count && buffers != nullptr && bindPoints != nullptr; ++i)
    {
        if (bindPoints[i] < 0)
            continue;
        auto found = m_ConstantBuffers.find(buffers[i]);
        if (found == m_ConstantBuffers.end() || uint32_t(bindPoints[i]) >= kConstantSlots)
            continue;
        ConstantBuffer& cb = found->second;
        // Bit i belongs to buffer i; the bytes stay inside the data block and
        // the buffer.
        if (i < 32 && (dirtyMask & (1u << i)) != 0 && data != nullptr && sizes != nullptr && offsets != nullptr &&
            offsets[i] <= dataSize)
        {
            // The smallest of three limits wins. With a 100-byte data block, offset 64, and a size
            // of 48 in a 48-byte buffer, 100 - 64 = 36 bytes are copied. The offset test above
            // keeps the subtraction from wrapping around.
            const size_t bytes = std::min({size_t(sizes[i]), dataSize - offsets[i], size_t(cb.size)});
            D3D11_MAPPED_SUBRESOURCE mapped{};
            // Discard hands out fresh memory, so earlier dispatches still in flight keep their old
            // constants. The previous contents are not carried over, so bytes not written here are
            // undefined.
            if (SUCCEEDED(m_Context->Map(cb.buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped)))
            {
                std::memcpy(mapped.pData, data + offsets[i], bytes);
                m_Context->Unmap(cb.buffer, 0);
            }
        }
        m_Context->CSSetConstantBuffers(UINT(bindPoints[i]), 1, &cb.buffer);
    }
}

// Makes the buffer, its views where the level and kind allow them, and the store record. The flags
// choose the kind: indirect arguments, raw, or structured by default; indirect wins if raw is set
// too. Below level 10.0 no record is made at all.
void D3D11Compute::CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags)
{
    if (m_Level < kLevel10_0 || id == kNoComputeBufferID)
        return;
    // A buffer made again under its ID replaces the old one.
    DestroyComputeBuffer(id);
    const bool indirect = (flags & kComputeBufferIndirectArguments) != 0;
    const bool raw = (flags & kComputeBufferRaw) != 0;
    const bool full = m_Level >= kLevel11_0;
    // Dividing avoids overflow in the test itself. With stride 16 the limit is 268435455 elements;
    // one more would make 4294967296 bytes, which wraps to 0 in a 32-bit width. A refused buffer
    // still gets a record with null pointers, so its ID can be looked up and destroyed like any
    // other.
    if (count == 0 || stride == 0 || count > UINT32_MAX / stride)
    {
        printf_console("d3d11: compute buffer of %zu x %zu bytes refused\n", count, stride);
        m_Store.AddComputeBuffer(id, nullptr, nullptr, nullptr);
        m_Buffers.insert(id);
        return;
    }
    D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = UINT(count * stride);
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | (full ? UINT(D3D11_BIND_UNORDERED_ACCESS) : 0u);
    desc.StructureByteStride = UINT(stride);
    if (indirect)
    {
        desc.MiscFlags = full ? UINT(D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS) : 0u;
        // An indirect dispatch reads three 32-bit group counts, 12 bytes, so a smaller request is
        // enlarged.
        desc.ByteWidth = std::max(desc.ByteWidth, 12u);
    }
    else
        desc.MiscFlags = raw ? D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS : D3D11_RESOURCE_MISC_BUFFER_STRUCTURED;
    ID3D11Buffer* buffer = nullptr;
    if (FAILED(m_Device->CreateBuffer(&desc, nullptr, &buffer)))
        buffer = nullptr;
    Name(buffer, "ComputeBuffer-%dx%d", int(count), int(stride));

    ID3D11UnorderedAccessView* unordered = nullptr;
    ID3D11ShaderResourceView* view = nullptr;
    // Indirect buffers and those below level 11.0 are stored without views. A view that fails is
    // stored as null and the buffer itself is kept.
    if (buffer != nullptr && full && !indirect)
    {
        // A raw view counts 32-bit words: the whole buffer's.
        const UINT elements = raw ? desc.ByteWidth / 4 : UINT(count);
        D3D11_UNORDERED_ACCESS_VIEW_DESC uav{};
        uav.Format = raw ? DXGI_FORMAT_R32_TYPELESS : DXGI_FORMAT_UNKNOWN;
        uav.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
        uav.Buffer.FirstElement = 0;
        uav.Buffer.NumElements = elements;
        // The low three creation flags are the view's raw, append and
        // counter flags.
        uav.Buffer.Flags = flags & 0x7u;
        if (FAILED(m_Device->CreateUnorderedAccessView(buffer, &uav, &unordered)))
            unordered = nullptr;
        Name(unordered, "ComputeBuffer-UAV-%dx%d", int(count), int(stride));
        D3D11_SHADER_RESOURCE_VIEW_DESC srv{};
        // Raw access needs the extended view dimension, as only that one carries the raw flag,
        // together with the typeless 32-bit format. A structured view takes its element size from
        // the buffer's stride, so its format stays unknown. Ten elements of 16 bytes give 160 / 4
        // = 40 raw elements but 10 structured ones.
        if (raw)
        {
            srv.Format = DXGI_FORMAT_R32_TYPELESS;
            srv.ViewDimension = D3D11_SRV_DIMENSION_BUFFEREX;
            srv.BufferEx.FirstElement = 0;
            srv.BufferEx.NumElements = elements;
            srv.BufferEx.Flags = D3D11_BUFFEREX_SRV_FLAG_RAW;
        }
        else
        {
            srv.Format = DXGI_FORMAT_UNKNOWN;
            srv.ViewDimension = D3D11_SRV_DIMENSION_BUFFER;
            srv.Buffer.FirstElement = 0;
            srv.Buffer.NumElements = elements;
        }
        if (FAILED(m_Device->CreateShaderResourceView(buffer, &srv, &view)))
            view = nullptr;
        Name(view, "ComputeBuffer-SRV-%dx%d", int(count), int(stride));
    }
    // The creation references pass to the record; DestroyComputeBuffer releases them later.
    m_Store.AddComputeBuffer(id, buffer ? AsD3D11Object(buffer) : nullptr, view ? AsD3D11Object(view) : nullptr,
                             unordered ? AsD3D11Object(unordered) : nullptr);
    m_Buffers.insert(id);
}

void D3D11Compute::DestroyComputeBuffer(ComputeBufferID id)
{
    if (id == kNoComputeBufferID)
        return;
    // The three releases have to precede RemoveComputeBuffer, because the pointers are read from
    // the record being removed. An ID without a record falls through to the erase, which is then
    // harmless.
    if (const ComputeBufferD3D11* record = m_Store.FindComputeBuffer(id))
    {
        ReleaseObject(record->buffer);
        ReleaseObject(record->view);
        ReleaseObject(record->unorderedView);
        m_Store.RemoveComputeBuffer(id);
    }
    m_Buffers.erase(id);
}

// Writes from the start of the buffer; bytes past the given size keep their value. Unknown IDs,
// null data and zero sizes are ignored.
void D3D11Compute::SetComputeBufferData(ComputeBufferID id, const void* data, size_t size)
{
    ID3D11Buffer* buffer = BufferOf(m_Store.FindComputeBuffer(id));
    if (data == nullptr || size == 0 || buffer == nullptr)
        return;
    // Clamped to the buffer: the box may not reach past its end.
    const UINT bytes = UINT(std::min(size, size_t(ByteWidth(buffer))));
    // For buffers the box is measured in bytes along x, with the other two dimensions fixed at
    // one. Row and depth pitch do not matter for buffers, hence the zeros.
    const D3D11_BOX box{0, 0, 0, bytes, 1, 1};
    m_Context->UpdateSubresource(buffer, 0, &box, data, 0, 0);
}

// The buffer has default usage and cannot be mapped for reading, so its contents go through a
// temporary staging copy. Mapping that copy waits until the GPU has finished the work it depends
// on, which makes this call costly. If the staging buffer or the map fails, the destination is
// left untouched.
void D3D11Compute::GetComputeBufferData(ComputeBufferID id, void* destination, size_t size)
{
    ID3D11Buffer* buffer = BufferOf(m_Store.FindComputeBuffer(id));
    if (destination == nullptr || size == 0 || buffer == nullptr)
        return;
    D3D11_BUFFER_DESC desc{};
    buffer->GetDesc(&desc);
    // Only usage, access and flags change. The byte width must stay the same, because CopyResource
    // demands equal sizes. Staging resources may not have bind flags.
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    desc.MiscFlags = 0;
    ID3D11Buffer* staging = nullptr;
    if (FAILED(m_Device->CreateBuffer(&desc, nullptr, &staging)) || staging == nullptr)
        return;
    Name(staging, "CSGetData-Staging-%d", int(desc.ByteWidth));
    m_Context->CopyResource(staging, buffer);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (SUCCEEDED(m_Context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped)))
    {
        std::memcpy(destination, mapped.pData, std::min(size, size_t(desc.ByteWidth)));
        m_Context->Unmap(staging, 0);
    }
    staging->Release();
}

// Writes the hidden counter of an append or counter view as one 32-bit value at a byte offset,
// which must be a multiple of 4. The copy happens on the GPU, so the count can feed an indirect
// dispatch without a readback.
void D3D11Compute::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset)
{
    ID3D11UnorderedAccessView* view = RandomWriteOf(m_Store.FindComputeBuffer(source));
    ID3D11Buffer* buffer = BufferOf(m_Store.FindComputeBuffer(destination));
    if (view != nullptr && buffer != nullptr)
        m_Context->CopyStructureCount(buffer, offset, view);
}

// Binds textures with their samplers, then inline samplers, input buffers and random-write
// outputs. The untyped pointers must refer to arrays of the element types cast to here. Entries
// with unknown IDs or slots out of range are skipped, and those slots keep their earlier binding.
void D3D11Compute::UpdateComputeResources(int textureCount, const void* textures, int samplerCount,
                                          const void* samplers, int inputCount, const void* inputBuffers,
                                          int outputCount, const void* outputBuffers)
{
    const ComputeTextureResource* texture = static_cast<const ComputeTextureResource*>(textures);
    for (int i = 0; i < textureCount && texture != nullptr; ++i)
    {
        const TextureRecordD3D11* record =
            texture[i].texture != kNoTextureID ? m_Store.FindRecord(TextureID(texture[i].texture)) : nullptr;
        if (record == nullptr || texture[i].unit < 0 || uint32_t(texture[i].unit) >= kViewSlots)
            continue;
        // A texture bound as the target being drawn into cannot also be
        // read: the back buffer becomes the target first.
        if (m_Targets != nullptr && record->m_Texture != nullptr)
        {
            const RenderColorSurfaceD3D11* color = m_Targets->GetAppliedFirstColor();
            const RenderDepthSurfaceD3D11* depth = m_Targets->GetAppliedDepth();
            if ((color != nullptr && color->m_Texture == record->m_Texture) ||
                (depth != nullptr && depth->m_Texture == record->m_Texture))
            {
                RenderColorSurfaceD3D11* backColor = m_Targets->GetBackBufferColorSurface();
                // Direct3D 11 replaces a shader view with null while its resource is bound as an
                // output, so this switch has to come before the view is set. Drawing continues on
                // the back buffer afterwards; the earlier target is not restored here.
                m_Targets->SetRenderTargets(1, &backColor, m_Targets->GetBackBufferDepthSurface(), 0, -1, false);
            }
        }
        ID3D11ShaderResourceView* view =
            static_cast<ID3D11ShaderResourceView*>(AsD3D11Child(record->m_ShaderResourceView));
        m_Context->CSSetShaderResources(UINT(texture[i].unit), 1, &view);
        if (texture[i].sampler != -1 && texture[i].sampler >= 0 && uint32_t(texture[i].sampler) < kSamplerSlots)
        {
            ID3D11SamplerState* sampler =
                static_cast<ID3D11SamplerState*>(AsD3D11Child(m_Store.GetSamplerState(record->m_Sampler)));
            m_Context->CSSetSamplers(UINT(texture[i].sampler), 1, &sampler);
        }
    }
    const int32_t* inlineSamplers = static_cast<const int32_t*>(samplers);
    for (int i = 0; i < samplerCount && inlineSamplers != nullptr; ++i)
    {
        const uint32_t value = uint32_t(inlineSamplers[i]);
        // The low half is the slot and the high half selects the built-in sampler: 0x00030002 puts
        // sampler 3 into slot 2.
        const uint32_t slot = value & 0xFFFFu;
        if (slot >= kSamplerSlots)
            continue;
        ID3D11SamplerState* sampler =
            static_cast<ID3D11SamplerState*>(AsD3D11Child(m_Store.GetBuiltinSampler(int(value >> 16))));
        m_Context->CSSetSamplers(slot, 1, &sampler);
    }
    const ComputeBufferResource* input = static_cast<const ComputeBufferResource*>(inputBuffers);
    for (int i = 0; i < inputCount && input != nullptr; ++i)
    {
        const ComputeBufferD3D11* record = m_Store.FindComputeBuffer(input[i].id);
        if (record == nullptr || input[i].binding >= kViewSlots)
            continue;
        ID3D11ShaderResourceView* view = ViewOf(record);
        m_Context->CSSetShaderResources(input[i].binding, 1, &view);
    }
    const ComputeBufferResource* output = static_cast<const ComputeBufferResource*>(outputBuffers);
    for (int i = 0; i < outputCount && output != nullptr; ++i)
    {
        // One bit of the binding tells whether the ID names a texture or a compute buffer; the
        // remaining bits are the slot. The bit must be removed before the range check, or image
        // outputs would be tested with the wrong number.
        const bool image = (output[i].binding & kComputeResourceImageBit) != 0;
        const uint32_t slot = output[i].binding & ~kComputeResourceImageBit;
        if (output[i].id == 0 || slot >= kRandomWriteSlots)
            continue;
        ID3D11UnorderedAccessView* view = nullptr;
        if (image)
        {
            if (const TextureRecordD3D11* record = m_Store.FindRecord(TextureID(output[i].id)))
                view = static_cast<ID3D11UnorderedAccessView*>(AsD3D11Child(record->m_UnorderedAccessView));
        }
        else
            view = RandomWriteOf(m_Store.FindComputeBuffer(output[i].id));
        if (view == nullptr)
            continue;
        // -1 keeps the counter of an append or counter view.
        const UINT keep = UINT(-1);
        m_Context->CSSetUnorderedAccessViews(slot, 1, &view, &keep);
    }
}

// A resource left bound for random writes could not be read through a shader view later, since the
// runtime would bind null in its place. Clearing the slots after each dispatch lets the next pass
// read the results.
void D3D11Compute::UnbindRandomWrites()
{
    ID3D11UnorderedAccessView* none[kRandomWriteSlots] = {};
    m_Context->CSSetUnorderedAccessViews(0, kRandomWriteSlots, none, nullptr);
}

// The counts are thread groups, not threads. Negative counts are refused because the conversion to
// unsigned would turn -1 into 4294967295.
void D3D11Compute::DispatchComputeProgram(ComputeProgramHandle handle, int x, int y, int z)
{
    ID3D11ComputeShader* shader = AsShader(handle);
    if (shader == nullptr || x < 0 || y < 0 || z < 0)
        return;
    m_Context->CSSetShader(shader, nullptr, 0);
    m_Context->Dispatch(UINT(x), UINT(y), UINT(z));
    UnbindRandomWrites();
}

// Takes the three group counts from the buffer at a byte offset, which must be a multiple of 4.
// The counts stay on the GPU and are not checked here.
void D3D11Compute::DispatchComputeProgramIndirect(ComputeProgramHandle handle, ComputeBufferID arguments,
                                                  uint32_t offset)
{
    ID3D11ComputeShader* shader = AsShader(handle);
    ID3D11Buffer* buffer = GetIndirectArgumentsBuffer(arguments);
    if (shader == nullptr || buffer == nullptr)
        return;
    m_Context->CSSetShader(shader, nullptr, 0);
    m_Context->DispatchIndirect(buffer, offset);
    UnbindRandomWrites();
}

// Binds a buffer for reading in a drawing stage: 1 is vertex, 2 pixel, 3 geometry, 4 hull and 5
// domain. The result reports whether stage and slot were valid, not whether the buffer exists: an
// unknown ID binds a null view, clearing the slot, and still returns true.
bool D3D11Compute::SetStageComputeBuffer(int stage, int slot, ComputeBufferID id)
{
    if (slot < 0 || uint32_t(slot) >= kViewSlots)
        return false;
    ID3D11ShaderResourceView* view = ViewOf(m_Store.FindComputeBuffer(id));
    const UINT at = UINT(slot);
    switch (stage)
    {
    case 1:
        m_Context->VSSetShaderResources(at, 1, &view);
        return true;
    case 2:
        m_Context->PSSetShaderResources(at, 1, &view);
        return true;
    case 3:
        m_Context->GSSetShaderResources(at, 1, &view);
        return true;
    case 4:
        m_Context->HSSetShaderResources(at, 1, &view);
        return true;
    case 5:
        m_Context->DSSetShaderResources(at, 1, &view);
        return true;
    default:
        return false;
    }
}

// Returns a borrowed pointer, or null below level 11.0, where buffers are made without the
// indirect-arguments flag.
ID3D11Buffer* D3D11Compute::GetIndirectArgumentsBuffer(ComputeBufferID id) const
{
    if (m_Level < kLevel11_0)
        return nullptr;
    return BufferOf(m_Store.FindComputeBuffer(id));
}

void D3D11Compute::ReleaseAll()
{
    // DestroyComputeBuffer erases the ID from this same set, so the loop takes the first entry
    // anew each time; a range loop would continue from an erased iterator. That erase also happens
    // when the store has no record, so the loop always ends.
    while (!m_Buffers.empty())
        DestroyComputeBuffer(*m_Buffers.begin());
    for (auto& entry : m_ConstantBuffers)
        entry.second.buffer->Release();
    m_ConstantBuffers.clear();
}
