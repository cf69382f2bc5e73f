// The device's compute side: compute programs, their constant buffers and
// bindings, dispatch, compute buffer data, random-write targets, draws
// without vertex buffers, and GPU skinning through a random-write view.

#include "Runtime/GfxDevice/D3D12/D3D12GfxDevice.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/ComputeProgramResources.h"
#include "Runtime/GfxDevice/D3D12/D3D12Buffer.h"
#include "Runtime/GfxDevice/D3D12/D3D12GpuProgram.h"
#include "Runtime/GfxDevice/D3D12/D3D12VertexDeclaration.h"
#include "Runtime/GfxDevice/VertexData.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Kind 2 of the release queue: the compute pipeline states naming the code
// go first, then the program.
void DestroyRetiredD3D12ComputeProgram(void* object)
{
    D3D12ComputeProgram* program = static_cast<D3D12ComputeProgram*>(object);
    // The purge needs the device, its core and its caches to be there still; where one is missing
    // it is skipped and the memory is freed all the same. The order matters: compute pipelines are
    // keyed by the address of the code, so a cached key must not outlive the block it points to.
    if (GfxDeviceD3D12* device = GetCurrentD3D12Device())
        if (D3D12DeviceCore* core = device->CoreOrNull())
            if (D3D12PipelineCaches* caches = core->PipelinesOrNull())
                caches->PurgeComputePipelinesOfProgram(program->code);
    QUELT_FREE(kMemGfxDevice, program->code);
    QUELT_DELETE(program, kMemGfxDevice);
}

// The handle's number is the program's address, so a zero handle comes back as null and callers
// test for that.
D3D12ComputeProgram* AsComputeProgram(ComputeProgramHandle handle)
{
    return reinterpret_cast<D3D12ComputeProgram*>(static_cast<uintptr_t>(handle.object));
}
} // namespace

// Makes a program that owns a copy of the bytecode and returns its address as the handle. Empty
// input or a failed allocation returns the handle just as it was constructed. No pipeline is built
// here; ApplyComputeState asks the cache for one at the first dispatch.
ComputeProgramHandle GfxDeviceD3D12::CreateComputeProgram(const uint8_t* code, size_t codeSize)
{
    ComputeProgramHandle handle;
    if (code == nullptr || codeSize == 0)
        return handle;
    D3D12ComputeProgram* program = QUELT_NEW(D3D12ComputeProgram, kMemGfxDevice)();
    program->code = static_cast<uint8_t*>(QUELT_MALLOC(kMemGfxDevice, codeSize));
    if (program->code == nullptr)
    {
        QUELT_DELETE(program, kMemGfxDevice);
        return handle;
    }
    // The copy lets the caller drop its own buffer after the call. Its address also stands for the
    // program in the pipeline keys, so it has to stay put for the program's whole life.
    std::memcpy(program->code, code, codeSize);
    program->size = codeSize;
    // Code that is no container keeps no kinds; its pipeline is refused.
    ReadD3D12DeclaredViews(program->code, codeSize, &program->views);
    // ApplyComputeState hands these masks on so that empty slots get a null view of the declared
    // kind. If the shared empty cube or, below, the empty float buffer cannot be made, the kind is
    // dropped, so that no slot asks for a view that does not exist.
    if (program->views.cubes != 0 && !m_Core->EnsureEmptyCube())
        program->views.cubes = 0;
    if (program->views.floatBuffers != 0 && !m_Core->EnsureEmptyFloatBuffer())
        program->views.floatBuffers = 0;
    // From here the handle is what owns the program, until DestroyComputeProgram takes it back.
    handle.object = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(program));
    return handle;
}

// Clears the caller's handle before anything else, so a second call with the same variable finds
// null and returns. The program itself is only queued, under the pending fence value, and is freed
// later by DestroyRetiredD3D12ComputeProgram.
void GfxDeviceD3D12::DestroyComputeProgram(ComputeProgramHandle& handle)
{
    D3D12ComputeProgram* program = AsComputeProgram(handle);
    handle.object = 0;
    if (program == nullptr)
        return;
    // Lists not yet executed may still name it.
    m_Core->ReleaseQueue().PushProgram(D3D12DeferredReleaseQueue::kComputeProgram, program,
                                       &DestroyRetiredD3D12ComputeProgram, m_Core->PendingFenceValue());
}

// Gives each requested size a block of CPU memory and an id; 0 in the output means that none was
// made. Sizes of {64, 0, 70000} give {n, 0, 0} and move the id counter on by one, since an id is
// taken only after the allocation has succeeded.
void GfxDeviceD3D12::CreateComputeConstantBuffers(int count, const uint32_t* sizes, ComputeConstantBufferID* outBuffers)
{
    for (int i = 0; i < count && sizes != nullptr && outBuffers != nullptr; ++i)
    {
        outBuffers[i] = 0;
        // 65536 bytes is what a Direct3D 12 shader can see of one constant buffer: 4096 constants
        // of 16 bytes.
        if (sizes[i] == 0 || sizes[i] > 65536)
            continue;
        D3D12ConstantBufferRecord record;
        record.size = sizes[i];
        void* data = QUELT_MALLOC(kMemGfxDevice, sizes[i]);
        if (data == nullptr)
            continue;
        // A buffer bound before its first update then reads as zeros, not as whatever the block
        // held.
        std::memset(data, 0, sizes[i]);
        record.data = data;
        const ComputeConstantBufferID id = m_NextComputeConstantBuffer++;
        m_ComputeConstantBuffers[id] = record;
        outBuffers[i] = id;
    }
}

// Unknown ids are skipped, so a list that holds 0 from a failed creation, or the same id twice,
// does no harm.
void GfxDeviceD3D12::DestroyComputeConstantBuffers(int count, const ComputeConstantBufferID* buffers)
{
    for (int i = 0; i < count && buffers != nullptr; ++i)
    {
        auto found = m_ComputeConstantBuffers.find(buffers[i]);
        if (found == m_ComputeConstantBuffers.end())
            continue;
        // The slots hold the addresses of records inside the map. One left pointing at this record
        // would dangle after the erase below, and the next dispatch would read freed memory.
        for (D3D12ConstantBufferRecord*& slot : m_Compute.sources.stages[0].constantBuffers)
            if (slot == &found->second)
                slot = nullptr;
        QUELT_FREE(kMemGfxDevice, const_cast<void*>(found->second.data));
        m_ComputeConstantBuffers.erase(found);
    }
}

// The pointer leads into the map's own record and is good only until that buffer is destroyed; an
// unknown id gives null.
const D3D12ConstantBufferRecord* GfxDeviceD3D12::FindComputeConstantBuffer(ComputeConstantBufferID buffer) const
{
    auto found = m_ComputeConstantBuffers.find(buffer);
    return found != m_ComputeConstantBuffers.end() ? &found->second : nullptr;
}

// Rebinds the whole set: slots are emptied first, so a buffer not listed in this call is no longer
// bound. The count is the highest slot plus one, not the number of buffers: bind points {0, 3}
// give a count of 4, with slots 1 and 2 left null.
void GfxDeviceD3D12::UpdateComputeConstantBuffers(int count, const ComputeConstantBufferID* buffers, uint32_t dirtyMask,
                                                  size_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                                  const uint32_t* offsets, const int* bindPoints)
{
    for (D3D12ConstantBufferRecord*& slot : m_Compute.sources.stages[0].constantBuffers)
        slot = nullptr;
    m_Compute.constantBufferCount = 0;
    for (int i = 0; i < count && buffers != nullptr && bindPoints != nullptr; ++i)
    {
        if (bindPoints[i] < 0 || bindPoints[i] >= kD3D12ConstantBufferSlots)
            continue;
        auto found = m_ComputeConstantBuffers.find(buffers[i]);
        if (found == m_ComputeConstantBuffers.end())
            continue;
        // The range test subtracts instead of adding, so a large offset cannot wrap: with 100
        // bytes of data, offset 90 and size 20 fail because 20 > 10. A failed test skips only the
        // copy; the buffer is still bound with its former contents. The test of i comes before the
        // shift, since shifting a 32-bit value by 32 or more is undefined.
        D3D12ConstantBufferRecord& record = found->second;
        // Bit i belongs to buffer i.
        if (i < 32 && (dirtyMask & (1u << i)) != 0 && data != nullptr && sizes != nullptr && offsets != nullptr &&
            offsets[i] <= dataSize && sizes[i] <= dataSize - offsets[i])
        {
            // The smaller size wins: 256 bytes sent to a buffer of 64 copy 64, and 16 sent to it
            // leave the last 48 bytes as they were.
            std::memcpy(const_cast<void*>(record.data), data + offsets[i], std::min(sizes[i], record.size));
            record.dirty = true;
        }
        m_Compute.sources.stages[0].constantBuffers[bindPoints[i]] = &record;
        m_Compute.constantBufferCount = std::max(m_Compute.constantBufferCount, uint32_t(bindPoints[i]) + 1);
    }
}

// Rebuilds the textures, samplers, input buffers and random-write views that dispatches use. The
// order of the four loops settles conflicts: an inline sampler replaces a texture's sampler in the
// same slot, and an input buffer replaces the view of a texture there. Entries with a slot out of
// range are skipped.
void GfxDeviceD3D12::UpdateComputeResources(int textureCount, const void* textures, int samplerCount,
                                            const void* samplers, int inputCount, const void* inputBuffers,
                                            int outputCount, const void* outputBuffers)
{
    const D3D12NullDescriptors& nulls = m_Core->NullDescriptors();
    const D3D12_CPU_DESCRIPTOR_HANDLE defaultSampler = m_Core->Samplers().DefaultSampler().handle;
    D3D12StageDescriptorSources& stage = m_Compute.sources.stages[0];
    // The constant buffers are bound by UpdateComputeConstantBuffers, not by this call. They are
    // saved here and put back after the reset, so the two updates may come in either order.
    D3D12ConstantBufferRecord* constantBuffers[kD3D12ConstantBufferSlots];
    std::memcpy(constantBuffers, stage.constantBuffers, sizeof(constantBuffers));
    m_Compute.sources.Reset(nulls, defaultSampler);
    std::memcpy(stage.constantBuffers, constantBuffers, sizeof(constantBuffers));
    m_Compute.viewCount = m_Compute.samplerCount = m_Compute.randomWriteCount = 0;

    const ComputeTextureResource* texture = static_cast<const ComputeTextureResource*>(textures);
    for (int i = 0; i < textureCount && texture != nullptr; ++i)
    {
        const int slot = texture[i].unit;
        if (slot < 0 || slot >= kD3D12TextureSlots)
            continue;
        D3D12TextureRecord* record = FindTextureRecord(texture[i].texture);
        // A texture that is missing or has no view gets the null 2D view, so the slot always holds
        // a descriptor that the table can take.
        stage.views[slot] = record != nullptr && record->srv.IsValid() ? record->srv.handle : nulls.texture2D.handle;
        stage.viewResources[slot] = record != nullptr ? record->resource : nullptr;
        if (record != nullptr && record->srv.IsValid() && record->cube)
            stage.cubeViews |= 1u << slot;
        // The count grows also for an id that names no texture.
        m_Compute.viewCount = std::max(m_Compute.viewCount, uint32_t(slot) + 1);
        // A sampler index out of range leaves the texture bound and touches no sampler slot.
        const int sampler = texture[i].sampler;
        if (sampler >= 0 && sampler < kD3D12SamplerSlots)
        {
            stage.samplers[sampler] =
                record != nullptr ? record->sampler.GetDescriptor(m_Core->Samplers()) : defaultSampler;
            m_Compute.samplerCount = std::max(m_Compute.samplerCount, uint32_t(sampler) + 1);
        }
    }
    const int32_t* inlineSamplers = static_cast<const int32_t*>(samplers);
    for (int i = 0; i < samplerCount && inlineSamplers != nullptr; ++i)
    {
        // The low 16 bits are the sampler slot and the high 16 bits choose the built-in sampler:
        // 0x00020005 puts built-in sampler 2 into slot 5.
        const uint32_t value = uint32_t(inlineSamplers[i]);
        const uint32_t slot = value & 0xFFFFu;
        if (slot >= uint32_t(kD3D12SamplerSlots))
            continue;
        stage.samplers[slot] = m_Core->BuiltinSamplers().Get(int(value >> 16));
        m_Compute.samplerCount = std::max(m_Compute.samplerCount, slot + 1);
    }
    const ComputeBufferResource* input = static_cast<const ComputeBufferResource*>(inputBuffers);
    for (int i = 0; i < inputCount && input != nullptr; ++i)
    {
        // Input buffers share the view slots with textures, so both raise the same viewCount.
        const uint32_t slot = input[i].binding;
        if (slot >= uint32_t(kD3D12TextureSlots))
            continue;
        const D3D12ComputeBufferRecord* record = m_ComputeBuffers->Find(input[i].id);
        const bool usable = record != nullptr && record->buffer != nullptr && record->srv.IsValid();
        stage.views[slot] = usable ? record->srv.handle : nulls.buffer.handle;
        stage.viewResources[slot] = usable ? record->buffer->Resource() : nullptr;
        // Set for an unusable buffer too, so that the bit agrees with the null buffer view stored
        // in that case.
        stage.bufferViews |= 1u << slot;
        m_Compute.viewCount = std::max(m_Compute.viewCount, slot + 1);
    }
    const ComputeBufferResource* output = static_cast<const ComputeBufferResource*>(outputBuffers);
    for (int i = 0; i < outputCount && output != nullptr; ++i)
    {
        // One bit of the binding says whether the id names a texture or a compute buffer; it has
        // to be stripped before the rest can serve as a slot.
        const bool image = (output[i].binding & kComputeResourceImageBit) != 0;
        const uint32_t slot = output[i].binding & ~kComputeResourceImageBit;
        if (slot >= uint32_t(kD3D12RandomWriteSlots))
            continue;
        // The null view stands unless a usable record is found below, and the count grows either
        // way, so the table still covers a slot whose resource is gone.
        D3D12_CPU_DESCRIPTOR_HANDLE view = nulls.randomWrite.handle;
        ID3D12Resource* resource = nullptr;
        if (image)
        {
            const D3D12TextureRecord* record = FindTexture(TextureID(output[i].id));
            if (record != nullptr && record->uav.IsValid() && record->resource != nullptr)
            {
                view = record->uav.handle;
                resource = record->resource;
            }
        }
        else
        {
            const D3D12ComputeBufferRecord* record = m_ComputeBuffers->Find(output[i].id);
            if (record != nullptr && record->buffer != nullptr && record->uav.IsValid())
            {
                view = record->uav.handle;
                resource = record->buffer->Resource();
            }
        }
        m_Compute.sources.randomWrites[slot] = view;
        m_Compute.sources.randomWriteResources[slot] = resource;
        m_Compute.randomWriteCount = std::max(m_Compute.randomWriteCount, slot + 1);
    }
}

// Describes the bindings by their counts, from which the cache finds a root signature. In the last
// byte the top bit marks compute and the low seven hold the random-write count, so three
// random-write slots give 0x83.
D3D12RootSignatureKey GfxDeviceD3D12::ComputeCountKey() const
{
    D3D12RootSignatureKey key;
    // Keys are compared byte by byte with memcmp, so unset members and any padding must be zero,
    // or equal keys would look different.
    std::memset(&key, 0, sizeof(key));
    key.srvCount[0] = uint8_t(m_Compute.viewCount);
    key.cbvCount[0] = uint8_t(m_Compute.constantBufferCount);
    key.samplerCount[0] = uint8_t(m_Compute.samplerCount);
    key.uavAndCompute = uint8_t(0x80u | (m_Compute.randomWriteCount & 0x7Fu));
    return key;
}

// Puts the root signature, the pipeline state and then the descriptor tables on the current list.
// False means that one of them could not be had, and the caller must not dispatch.
bool GfxDeviceD3D12::ApplyComputeState(const D3D12RootSignatureKey& key, const D3D12ComputeProgram& program)
{
    D3D12CommandListContext& context = *m_Core->CurrentContext();
    ID3D12GraphicsCommandList* list = context.GetCommandList();
    // The remembered root signature holds for one recording of one context. A list that has been
    // reset carries none, so when the context or its generation changes it is forgotten and set
    // anew below.
    if (m_ComputeBound.context != &context || m_ComputeBound.generation != context.BoundGeneration())
    {
        m_ComputeBound.context = &context;
        m_ComputeBound.generation = context.BoundGeneration();
        m_ComputeBound.rootSignature = nullptr;
    }
    D3D12RootSignature* signature = m_ComputeBound.rootSignature;
    // Dispatches in a row with the same counts skip both the cache lookup and the call on the
    // list.
    if (signature == nullptr || std::memcmp(&signature->key, &key, sizeof(key)) != 0)
    {
        signature = m_Core->Pipelines().GetRootSignature(key);
        if (signature == nullptr)
            return false;
        list->SetComputeRootSignature(signature->signature);
        m_ComputeBound.rootSignature = signature;
    }
    D3D12ComputePipelineKey pipeline;
    std::memset(&pipeline, 0, sizeof(pipeline));
    pipeline.pRootSignature = signature->signature;
    // The key points at the program's own copy of the code. That is why the code may be freed only
    // after the pipelines naming it have been purged.
    pipeline.CS.pShaderBytecode = program.code;
    pipeline.CS.BytecodeLength = program.size;
    ID3D12PipelineState* state = m_Core->Pipelines().GetComputePipelineState(pipeline);
    if (state == nullptr)
        return false; // logged once by the cache
    // The list holds one pipeline state for draws and dispatches alike: set
    // it each time, and the next draw sets its own again.
    list->SetPipelineState(state);
    m_Bound.pipelineState = nullptr;
    // The slots left empty read the null views of the kinds the program
    // declares there.
    D3D12StageDescriptorSources& stage = m_Compute.sources.stages[0];
    // Copied at each dispatch, because the program can change while the bindings stay as they are.
    stage.declared2D = program.views.texture2D;
    stage.declared2DArrays = program.views.texture2DArray;
    stage.declaredCubes = program.views.cubes;
    stage.declaredBuffers = program.views.buffers;
    stage.declaredFloatBuffers = program.views.floatBuffers;
    // The heaps come first: binding them yields the two blocks that the tables are placed in, and
    // if it fails the tables are not attempted. The root signature must be on the list already,
    // since setting a different one makes earlier table bindings stale.
    D3D12DescriptorHeapBlock* views = nullptr;
    D3D12DescriptorHeapBlock* samplers = nullptr;
    return D3D12DescriptorBinding::BindDescriptorHeaps(context, key, &views, &samplers) &&
           D3D12DescriptorBinding::BindDescriptorTables(context, m_D3DDevice, true, *signature, m_Compute.sources,
                                                        m_Core->NullDescriptors(), views, samplers);
}

// Runs the program with the bindings left by the last UpdateComputeConstantBuffers and
// UpdateComputeResources. A null program, or a group count of zero or less in any dimension, does
// nothing.
void GfxDeviceD3D12::DispatchComputeProgram(ComputeProgramHandle handle, int x, int y, int z)
{
    D3D12ComputeProgram* program = AsComputeProgram(handle);
    if (program == nullptr || x <= 0 || y <= 0 || z <= 0)
        return;
    // Direct3D 12's limit of groups in each dimension.
    if (x > 65535 || y > 65535 || z > 65535)
    {
        printf_console("d3d12: a dispatch of %d x %d x %d groups is past the limit of 65535 a dimension; not run.\n", x,
                       y, z);
        return;
    }
    if (!ApplyComputeState(ComputeCountKey(), *program))
        return;
    ID3D12GraphicsCommandList* list = m_Core->CurrentContext()->GetCommandList();
    list->Dispatch(UINT(x), UINT(y), UINT(z));
    // What the dispatch wrote is seen by the next one reading it.
    D3D12_RESOURCE_BARRIER barrier;
    std::memset(&barrier, 0, sizeof(barrier));
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_UAV;
    // A null resource makes the barrier cover all random-write accesses, so there is no need to
    // track which buffers or textures the program wrote.
    barrier.UAV.pResource = nullptr;
    list->ResourceBarrier(1, &barrier);
}

// Writes from the start of the buffer by way of upload space, as a copy recorded on the current
// list. 300 bytes sent to a buffer of 256 copy 256 and drop the rest.
void GfxDeviceD3D12::SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size)
{
    const D3D12ComputeBufferRecord* record = m_ComputeBuffers->Find(buffer);
    if (data == nullptr || size == 0 || record == nullptr || record->buffer == nullptr ||
        record->buffer->Resource() == nullptr)
        return;
    // Never past the buffer's end.
    const uint32_t bytes = uint32_t(std::min<uint64_t>(size, record->buffer->Size()));
    D3D12CommandListContext* context = m_Core->CurrentContext();
    D3D12UploadRange range;
    // Taken before any state is declared, so a failure here leaves the buffer and its state
    // untouched.
    if (!context->AcquireUploadSpace(bytes, 0, true, &range))
        return;
    std::memcpy(range.cpu, data, bytes);
    ID3D12Resource* resource = record->buffer->Resource();
    // The buffer must be a copy destination while the copy runs; the second call after it makes
    // the buffer readable again for what follows.
    context->RequireResourceState(resource, kD3D12StateCopyDest);
    context->GetCommandList()->CopyBufferRegion(resource, 0, range.page->resource, range.offset, bytes);
    context->RequireResourceState(resource, kD3D12StateGenericRead);
}

// Copies the 4-byte counter at the start of the source's counter buffer into the destination at
// the given offset. A source without a counter buffer is ignored.
void GfxDeviceD3D12::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset)
{
    const D3D12ComputeBufferRecord* from = m_ComputeBuffers->Find(source);
    const D3D12ComputeBufferRecord* to = m_ComputeBuffers->Find(destination);
    if (from == nullptr || to == nullptr || from->counterBuffer == nullptr ||
        from->counterBuffer->Resource() == nullptr || to->buffer == nullptr || to->buffer->Resource() == nullptr)
        return;
    // Widened to 64 bits so that an offset near the top of the 32-bit range cannot wrap and pass.
    // In a buffer of 16 bytes offset 12 fits exactly, and 13 is refused.
    if (uint64_t(offset) + 4 > to->buffer->Size())
    {
        printf_console("d3d12: a buffer count copied to offset %u lies past the end of its buffer.\n", offset);
        return;
    }
    D3D12CommandListContext* context = m_Core->CurrentContext();
    // Both buffers stay in these copy states afterwards, so the next use has to declare its own,
    // as DrawNullGeometryIndirect does for its arguments.
    context->RequireResourceState(from->counterBuffer->Resource(), kD3D12StateCopySource);
    context->RequireResourceState(to->buffer->Resource(), kD3D12StateCopyDest);
    context->GetCommandList()->CopyBufferRegion(to->buffer->Resource(), offset, from->counterBuffer->Resource(), 0, 4);
}

// Binds a texture to a random-write slot for draws; dispatches have their own slots in m_Compute.
// A texture that cannot take random writes gets the null view, yet the slot still counts as set
// and random writes as active.
void GfxDeviceD3D12::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    if (index < 0 || index >= kD3D12DrawRandomWriteSlots)
        return;
    const D3D12TextureRecord* record = FindTexture(texture);
    const bool usable = record != nullptr && record->uav.IsValid() && record->resource != nullptr;
    m_Draw.randomWriteTextures[index] = uint32_t(texture);
    // A slot holds either a texture or a buffer, so setting the one clears the id of the other.
    m_Draw.randomWriteBuffers[index] = 0;
    m_Draw.randomWritesActive = true;
    m_Draw.sources.randomWrites[index] = usable ? record->uav.handle : m_Core->NullDescriptors().randomWrite.handle;
    m_Draw.sources.randomWriteResources[index] = usable ? record->resource : nullptr;
}

void GfxDeviceD3D12::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    if (index < 0 || index >= kD3D12DrawRandomWriteSlots)
        return;
    const D3D12ComputeBufferRecord* record = m_ComputeBuffers->Find(buffer);
    const bool usable = record != nullptr && record->buffer != nullptr && record->uav.IsValid() &&
                        record->buffer->Resource() != nullptr;
    m_Draw.randomWriteTextures[index] = 0;
    // The id is kept even if the buffer is unusable now; UnbindRandomWriteBuffer finds draw slots
    // by it.
    m_Draw.randomWriteBuffers[index] = buffer;
    m_Draw.randomWritesActive = true;
    m_Draw.sources.randomWrites[index] = usable ? record->uav.handle : m_Core->NullDescriptors().randomWrite.handle;
    m_Draw.sources.randomWriteResources[index] = usable ? record->buffer->Resource() : nullptr;
}

// Besides the ids, the views go back to the null view and the resources to null, so no slot keeps
// naming something that may be destroyed afterwards.
void GfxDeviceD3D12::ClearRandomWriteTargets()
{
    for (int i = 0; i < kD3D12DrawRandomWriteSlots; ++i)
    {
        m_Draw.randomWriteTextures[i] = 0;
        m_Draw.randomWriteBuffers[i] = 0;
        m_Draw.sources.randomWrites[i] = m_Core->NullDescriptors().randomWrite.handle;
        m_Draw.sources.randomWriteResources[i] = nullptr;
    }
    m_Draw.randomWritesActive = false;
}

// Takes one buffer out of the draw slots and the dispatch bindings. Draw slots are matched by id,
// but the dispatch bindings keep only resources, so the buffer must still have its record and
// resource when this is called for them to be found.
void GfxDeviceD3D12::UnbindRandomWriteBuffer(ComputeBufferID buffer)
{
    for (int i = 0; i < kD3D12DrawRandomWriteSlots; ++i)
        if (m_Draw.randomWriteBuffers[i] == buffer)
        {
            m_Draw.randomWriteBuffers[i] = 0;
            m_Draw.sources.randomWrites[i] = m_Core->NullDescriptors().randomWrite.handle;
            m_Draw.sources.randomWriteResources[i] = nullptr;
        }
    // Nor do the dispatch bindings, until they are rebuilt.
    const D3D12ComputeBufferRecord* record = m_ComputeBuffers->Find(buffer);
    ID3D12Resource* resource = record != nullptr && record->buffer != nullptr ? record->buffer->Resource() : nullptr;
    // Empty slots hold a null resource as well, so going on with null would match all of those.
    if (resource == nullptr)
        return;
    D3D12StageDescriptorSources& stage = m_Compute.sources.stages[0];
    for (int i = 0; i < kD3D12RandomWriteSlots; ++i)
        if (m_Compute.sources.randomWriteResources[i] == resource)
        {
            m_Compute.sources.randomWrites[i] = m_Core->NullDescriptors().randomWrite.handle;
            m_Compute.sources.randomWriteResources[i] = nullptr;
        }
    // The same buffer may also be bound for reading, in several slots at once, so the search goes
    // through all of them. The null view put in is of the buffer kind.
    for (int i = 0; i < kD3D12TextureSlots; ++i)
        if (stage.viewResources[i] == resource)
        {
            stage.views[i] = m_Core->NullDescriptors().buffer.handle;
            stage.viewResources[i] = nullptr;
        }
}

// Shared first half of the two draws without vertex buffers. It completes the pipeline key,
// applies the state and returns the list ready for a draw, or null if the state could not be
// applied, in which case no draw may follow.
ID3D12GraphicsCommandList* GfxDeviceD3D12::PrepareNullGeometryDraw(GfxPrimitiveType topology)
{
    D3D12GraphicsPipelineKey& key = m_Draw.pending.key;
    // With no declaration there are no vertex inputs; the vertex program has to work from its
    // vertex and instance numbers.
    key.vertexDeclaration = nullptr;
    // The pending key lives on from draw to draw, so the flag has to be cleared as well as set.
    key.flags = m_InvertProjectionMatrix ? (key.flags | kD3D12PipelineInvertProjection)
                                         : (key.flags & ~uint32_t(kD3D12PipelineInvertProjection));
    key.primitiveType = uint32_t(topology);
    BeforeDrawCall();
    RefreshConstantBufferSlots();
    if (!ApplyGraphicsState(true))
        return nullptr;
    ID3D12GraphicsCommandList* list = m_Core->CurrentContext()->GetCommandList();
    // Either of these two programs is enough to count as tessellation, for which Direct3D 12 takes
    // patches of control points instead of plain triangles or lines.
    const bool tessellated = m_Draw.programs[3] != nullptr || m_Draw.programs[4] != nullptr;
    SetTopology(*list, D3D12DrawTopology(uint32_t(topology), tessellated));
    return list;
}

void GfxDeviceD3D12::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    if (vertexCount <= 0 || instanceCount <= 0)
        return;
    ID3D12GraphicsCommandList* list = PrepareNullGeometryDraw(topology);
    if (list == nullptr)
        return;
    list->DrawInstanced(UINT(vertexCount), UINT(instanceCount), 0, 0);
    DrawBuffersRange range;
    range.topology = topology;
    // The statistics count vertices over all instances: 6 vertices in 10 instances count as 60.
    range.vertexCount = uint32_t(vertexCount) * uint32_t(instanceCount);
    CountDraw(range, true);
}

// Draws with arguments that the GPU reads from a buffer when the list runs. They are four 32-bit
// values, 16 bytes: in a buffer of 32 bytes offset 16 is the last that fits, and 20 would end at
// 36. The CPU does not know the vertex count, so nothing is added to the draw statistics here.
void GfxDeviceD3D12::DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID argsBuffer,
                                              uint32_t argsOffset)
{
    const D3D12ComputeBufferRecord* record = m_ComputeBuffers->Find(argsBuffer);
    if (record == nullptr || record->buffer == nullptr || record->buffer->Resource() == nullptr)
        return;
    // The four arguments lie within the buffer, at a multiple of 4.
    if (argsOffset % 4 != 0 || uint64_t(argsOffset) + 16 > record->buffer->Size())
    {
        printf_console("d3d12: indirect draw arguments at offset %u do not fit their buffer of %llu bytes.\n",
                       argsOffset, static_cast<unsigned long long>(record->buffer->Size()));
        return;
    }
    ID3D12GraphicsCommandList* list = PrepareNullGeometryDraw(topology);
    if (list == nullptr)
        return;
    m_Core->CurrentContext()->RequireResourceState(record->buffer->Resource(), kD3D12StateIndirectArgument);
    // One command, with no count buffer, so exactly one draw is run.
    list->ExecuteIndirect(m_IndirectSignature, 1, record->buffer->Resource(), argsOffset, nullptr, 0);
}

// Fills the table that SkinOnGPU indexes without a null test, so this must have returned true
// before any skinning. It stops at the first program that fails and leaves those made before it in
// the table.
bool GfxDeviceD3D12::MakeSkinningPrograms()
{
    for (int i = 0; i < 12; ++i)
    {
        const D3D12SkinningProgram& entry = kD3D12SkinningPrograms[i];
        m_SkinningPrograms[i] = CreateD3D12GpuProgram(16, entry.blob, entry.size, m_BindingTier);
        if (m_SkinningPrograms[i] == nullptr || !m_SkinningPrograms[i]->HasCode())
        {
            printf_console("d3d12: could not make the skinning programs.\n");
            return false;
        }
    }
    return true;
}

// Makes sure that the index buffer holds 0, 1, 2 and so on for every whole triangle in `count`
// vertices. For 1 or 2 vertices there is no whole triangle, so it succeeds even without a buffer.
bool GfxDeviceD3D12::EnsureSkinningIndices(uint32_t count)
{
    const uint32_t whole = count / 3 * 3;
    if (whole <= m_SkinningIndexCount)
        return true;
    // Grows to at least double, rounded to whole triangles plus one more, so that slowly rising
    // counts do not rebuild the buffer each time. From empty, 1000 vertices need 999 indices and
    // get 1002; 1100 then need 1098 and get 2007.
    const uint32_t capacity = std::max(whole, std::min(m_SkinningIndexCount * 2, 0x3FFFFFFFu)) / 3 * 3 + 3;
    std::vector<uint32_t> indices(capacity);
    for (uint32_t i = 0; i < capacity; ++i)
        indices[i] = i;
    if (m_SkinningIndices == nullptr)
        m_SkinningIndices = QUELT_NEW(D3D12Buffer, kMemGfxDevice)(m_Core.get(), D3D12Buffer::kIndex);
    m_SkinningIndices->Update(0, 0, uint64_t(capacity) * 4, indices.data());
    // On failure the count falls to 0, so the next call tries again and DrawEveryVertexOnce does
    // not use a buffer that is not there.
    m_SkinningIndexCount = m_SkinningIndices->Resource() != nullptr ? capacity : 0;
    return m_SkinningIndexCount >= whole;
}

void GfxDeviceD3D12::DrawEveryVertexOnce(D3D12CommandListContext& context, uint32_t count)
{
    // Whole triangles of the sequential indices (EnsureSkinningIndices made
    // them); the last one or two vertices in a triangle of their own, its
    // last index repeated, from upload space. No index lies past `count`.
    const uint32_t whole = count / 3 * 3;
    if (whole > m_SkinningIndexCount)
        return;
    ID3D12GraphicsCommandList* list = context.GetCommandList();
    if (whole != 0)
    {
        ID3D12Resource* resource = m_SkinningIndices->Resource();
        context.RequireResourceState(resource, kD3D12StateGenericRead);
        // The view spans the whole buffer, which may be larger than needed; the draw below reads
        // only the first `whole` indices.
        const D3D12_INDEX_BUFFER_VIEW view = {resource->GetGPUVirtualAddress(), UINT(m_SkinningIndices->Size()),
                                              DXGI_FORMAT_R32_UINT};
        SetIndexBuffer(*list, view);
        list->DrawIndexedInstanced(whole, 1, 0, 0, 0);
        m_SkinningIndices->MarkUsed(m_Core->PendingFenceValue() + 1);
    }
    if (whole == count)
        return;
    D3D12UploadRange range;
    // If there is no upload space the last one or two vertices go undrawn; the whole triangles are
    // on the list already.
    if (!context.AcquireUploadSpace(12, 4, true, &range))
        return;
    // With 8 vertices `whole` is 6 and the tail is {6, 7, 7}; with 7 it is {6, 6, 6}. The minimum
    // keeps the middle index in range when a single vertex is left.
    const uint32_t tail[3] = {whole, std::min(whole + 1, count - 1), count - 1};
    std::memcpy(range.cpu, tail, sizeof(tail));
    const D3D12_INDEX_BUFFER_VIEW view = {range.gpu, 12, DXGI_FORMAT_R32_UINT};
    SetIndexBuffer(*list, view);
    list->DrawIndexedInstanced(3, 1, 0, 0, 0);
}

// What callers hold as GpuSkinningInfo is really a D3D12SkinPoseBuffer. The casts in the three
// functions below rely on it, so a pointer from anywhere else must not be passed to them.
GpuSkinningInfo* GfxDeviceD3D12::CreateGpuSkinningInfo()
{
    return reinterpret_cast<GpuSkinningInfo*>(QUELT_NEW(D3D12SkinPoseBuffer, kMemGfxDevice)(*m_Core));
}

void GfxDeviceD3D12::DeleteGpuSkinningInfo(GpuSkinningInfo* info)
{
    if (info != nullptr)
        QUELT_DELETE(reinterpret_cast<D3D12SkinPoseBuffer*>(info), kMemGfxDevice);
}

void GfxDeviceD3D12::UpdateSkinPoseBuffer(GpuSkinningInfo* info, const Matrix4x4f* bones, int boneCount)
{
    if (info != nullptr)
        reinterpret_cast<D3D12SkinPoseBuffer*>(info)->Update(bones, boneCount);
}

// Skins vertices with a draw instead of a dispatch: the vertex program reads the source and weight
// streams and the bone matrices, and writes its results into the destination through a
// random-write view. Everything that can be refused is tested before the list is touched, so those
// early returns leave its state alone.
void GfxDeviceD3D12::SkinOnGPU(GfxBuffer* source, int sourceStride, GfxBuffer* skin, GpuSkinningInfo* info,
                               GfxBuffer* destination, int vertexCount, int bonesPerVertex, int channelMask, bool)
{
    D3D12SkinPoseBuffer* pose = reinterpret_cast<D3D12SkinPoseBuffer*>(info);
    D3D12Buffer* from = static_cast<D3D12Buffer*>(source);
    D3D12Buffer* weights = static_cast<D3D12Buffer*>(skin);
    D3D12Buffer* to = static_cast<D3D12Buffer*>(destination);
    if (pose == nullptr || pose->Resource() == nullptr || from == nullptr || from->Resource() == nullptr ||
        weights == nullptr || weights->Resource() == nullptr || to == nullptr || to->Resource() == nullptr ||
        vertexCount <= 0 || sourceStride <= 0)
        return;
    // Negative if there is no program for this pair of channel mask and bone count. The index
    // picks both the program and the stride of the vertices it writes.
    const int index = D3D12SkinningProgramIndex(uint32_t(channelMask), bonesPerVertex);
    if (index < 0)
    {
        printf_console("d3d12: GPU skinning of %d bones a vertex is not done.\n", bonesPerVertex);
        return;
    }
    const uint32_t stride = kD3D12SkinningPrograms[index].stride;
    // Bytes of skin data per vertex: 4 for one bone, 16 for two, 32 otherwise. The size test below
    // and the second vertex stream both use it, so 1000 vertices with four bones need 32000 bytes
    // of weights.
    const uint32_t skinStride = bonesPerVertex == 1 ? 4 : bonesPerVertex == 2 ? 16 : 32;
    // Every vertex read and written lies within its buffer; the destination
    // takes random writes.
    if (uint64_t(vertexCount) * stride > to->Size() || uint64_t(vertexCount) * uint64_t(sourceStride) > from->Size() ||
        uint64_t(vertexCount) * skinStride > weights->Size() ||
        (to->Resource()->GetDesc().Flags & D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS) == 0)
    {
        printf_console("d3d12: GPU skinning of %d vertices does not fit its buffers; not skinned.\n", vertexCount);
        return;
    }
    // The skinned channels laid out in one stream, their skinning inputs in
    // the declaration's variant of the bone count.
    ChannelLayout layout;
    std::memset(&layout, 0, sizeof(layout));
    // The channels come from the chosen program's index, not from the caller's mask, so the
    // declaration matches what the program takes in.
    LayoutChannelsInOneStream(D3D12SkinningChannelMask(index), kDefaultVertexChannelsLayout, layout.channels);
    VertexDeclaration* declaration = GetVertexDeclaration(layout);
    D3D12RootSignatureKey countKey;
    std::memset(&countKey, 0, sizeof(countKey));
    // One read view for the bone matrices and one random-write view for the destination, matching
    // the two sources filled in below. The top bit of uavAndCompute stays clear, since this is a
    // draw.
    countKey.srvCount[0] = 1;
    countKey.uavAndCompute = 1;
    D3D12RootSignature* signature = m_Core->Pipelines().GetRootSignature(countKey);
    // Before anything is recorded: making the indices may submit the list.
    if (signature == nullptr || declaration == nullptr || !EnsureSkinningIndices(uint32_t(vertexCount)))
        return;
    D3D12GraphicsPipelineKey key = D3D12GraphicsPipelineKey::Make();
    key.rootSignature = signature->signature;
    key.vertex = m_SkinningPrograms[index]->Code();
    key.vertexDeclaration = static_cast<const D3D12VertexDeclaration*>(declaration);
    // Puts the bone count into the key, so that skinning with 1, 2 or 4 bones gets separate
    // pipelines.
    key.flags = uint32_t(bonesPerVertex) << kD3D12PipelineVariantShift;
    key.primitiveType = kPrimitiveTriangles;
    ID3D12PipelineState* state = m_Core->Pipelines().GetGraphicsPipelineState(key);
    if (state == nullptr)
        return;
    // A temporary random-write view of the destination as vertices of the
    // program's stride.
    D3D12CpuDescriptor output = m_Core->ViewDescriptors().Allocate();
    // Past this point the descriptor must be freed, so the code below has no early return and runs
    // down to the Free call.
    if (!output.IsValid())
        return;
    D3D12_UNORDERED_ACCESS_VIEW_DESC view;
    std::memset(&view, 0, sizeof(view));
    // A structured view takes an unknown format and a stride instead. Its element count is the
    // vertex count tested above, which keeps the program's writes within the destination.
    view.Format = DXGI_FORMAT_UNKNOWN;
    view.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
    view.Buffer.FirstElement = 0;
    view.Buffer.NumElements = UINT(vertexCount);
    view.Buffer.StructureByteStride = stride;
    m_D3DDevice->CreateUnorderedAccessView(to->Resource(), nullptr, &view, output.handle);
    // The sources' resources stay empty: the states are declared here.
    D3D12DescriptorSources sources;
    // Slots not set below keep the null views, so the tables have a descriptor for each.
    sources.Reset(m_Core->NullDescriptors(), m_Core->Samplers().DefaultSampler().handle);
    sources.stages[0].views[0] = pose->View().handle;
    sources.randomWrites[0] = output.handle;
    // Fetched only now, because EnsureSkinningIndices may have submitted the list that was current
    // at the start.
    D3D12CommandListContext& context = *m_Core->CurrentContext();
    ID3D12GraphicsCommandList* list = context.GetCommandList();
    list->SetGraphicsRootSignature(signature->signature);
    list->SetPipelineState(state);
    D3D12DescriptorHeapBlock* viewBlock = nullptr;
    D3D12DescriptorHeapBlock* samplerBlock = nullptr;
    // The heaps and tables are bound for graphics here, unlike in ApplyComputeState. If either
    // fails nothing is drawn, but the list already has another root signature and pipeline.
    if (D3D12DescriptorBinding::BindDescriptorHeaps(context, countKey, &viewBlock, &samplerBlock) &&
        D3D12DescriptorBinding::BindDescriptorTables(context, m_D3DDevice, false, *signature, sources,
                                                     m_Core->NullDescriptors(), viewBlock, samplerBlock))
    {
        // Nothing is rasterised into: no targets, a one-pixel viewport.
        list->OMSetRenderTargets(0, nullptr, FALSE, nullptr);
        const D3D12_VIEWPORT viewport = {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
        const D3D12_RECT scissor = {0, 0, 1, 1};
        list->RSSetViewports(1, &viewport);
        list->RSSetScissorRects(1, &scissor);
        // Stream 0 is stepped by the caller's stride, which may be larger than the stride written
        // out, and stream 1 holds the weights.
        const D3D12_VERTEX_BUFFER_VIEW streams[2] = {
            {from->Resource()->GetGPUVirtualAddress(), UINT(from->Size()), UINT(sourceStride)},
            {weights->Resource()->GetGPUVirtualAddress(), UINT(weights->Size()), skinStride}};
        list->IASetVertexBuffers(0, 2, streams);
        list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        context.RequireResourceState(from->Resource(), kD3D12StateGenericRead);
        context.RequireResourceState(weights->Resource(), kD3D12StateGenericRead);
        context.RequireResourceState(pose->Resource(), kD3D12StateGenericRead);
        // The destination has to be open to random writes during the draws. Going back to a
        // readable state after them also makes later reads, such as drawing the skinned mesh, wait
        // for the writes.
        context.RequireResourceState(to->Resource(), kD3D12StateUnorderedAccess);
        DrawEveryVertexOnce(context, uint32_t(vertexCount));
        context.RequireResourceState(to->Resource(), kD3D12StateGenericRead);
        const uint64_t lastUse = m_Core->PendingFenceValue() + 1;
        from->MarkUsed(lastUse);
        weights->MarkUsed(lastUse);
        to->MarkUsed(lastUse);
    }
    // Reached whether or not the binding succeeded, so the temporary view is given back exactly
    // once.
    m_Core->ViewDescriptors().Free(output);
    // The list now holds other targets, programs and tables than the
    // pending state: the next draw or clear sets everything again.
    m_Bound.context = nullptr;
}
