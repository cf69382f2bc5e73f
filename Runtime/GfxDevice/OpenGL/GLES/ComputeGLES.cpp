#include "Runtime/GfxDevice/OpenGL/GLES/ComputeGLES.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/EnumMapGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ShaderProgramGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TexturesGLES.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
bool HasCompute()
{
    return GetGraphicsCaps().hasComputeShaders;
}

ComputeProgramGLES* AsComputeProgram(ComputeProgramHandle handle)
{
    return reinterpret_cast<ComputeProgramGLES*>(uintptr_t(handle.object));
}

// A slot holds a texture or a buffer, never both.
void SetRandomWriteTarget(ComputeStateGLES& state, int index, TextureID texture, ComputeBufferID buffer)
{
    if (index < 0 || index >= kRandomWriteTargetCountGLES)
    {
        WarningString("Random write target index out of bounds");
        return;
    }
    state.targetTextures[index] = texture;
    state.targetBuffers[index] = buffer;
    state.highestTarget = std::max(state.highestTarget, index);
}
} // namespace

const ComputeBufferGLES* GfxDeviceGLES::FindComputeBuffer(ComputeBufferID id) const
{
    auto found = m_Compute.buffers.find(id);
    return found == m_Compute.buffers.end() ? nullptr : &found->second;
}

ComputeProgramHandle GfxDeviceGLES::CreateComputeProgram(const uint8_t* code, size_t codeSize)
{
    ComputeProgramHandle handle;
    if (!HasCompute() || code == nullptr || codeSize == 0)
        return handle;
    // The text may or may not carry its terminating zero.
    const std::string source(reinterpret_cast<const char*>(code), strnlen(reinterpret_cast<const char*>(code), codeSize));
    GLuint shader = m_Api.glCreateShader(kShaderStageGLES[5]);
    const char* text = source.c_str();
    m_Api.glShaderSource(shader, 1, &text, nullptr);
    m_Api.glCompileShader(shader);
    if (!CheckShaderCompiledGLES(m_Api, shader))
        return handle;
    GLuint program = m_Api.glCreateProgram();
    m_Api.glAttachShader(program, shader);
    m_Api.glLinkProgram(program);
    // Attached, the shader object lives as long as the program needs it.
    m_Api.DeleteShader(shader);
    GLint linked = 0;
    m_Api.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE)
    {
        ErrorString("ERROR: Unable to link compute shader!");
        m_Api.DeleteProgram(program);
        // No handle to a deleted program: the caller sees the failure.
        return handle;
    }
    handle.object = uint64_t(uintptr_t(new ComputeProgramGLES{program}));
    return handle;
}

void GfxDeviceGLES::DestroyComputeProgram(ComputeProgramHandle& handle)
{
    ComputeProgramGLES* program = AsComputeProgram(handle);
    if (program == nullptr)
        return;
    m_Api.DeleteProgram(program->program);
    delete program;
    handle.object = 0;
}

void GfxDeviceGLES::DispatchComputeProgram(ComputeProgramHandle handle, int x, int y, int z)
{
    const ComputeProgramGLES* program = AsComputeProgram(handle);
    if (program == nullptr || m_Api.glDispatchCompute == nullptr)
        return;
    m_Api.BindProgram(program->program, false);
    // The draw program is no longer current.
    m_Program = nullptr;
    m_ProgramParams = nullptr;
    m_Compute.barriers.SetNextOperationMask(kBarrierMaskDispatch);
    m_Compute.barriers.IssuePendingBarriers(m_Api);
    m_Api.glDispatchCompute(GLuint(x), GLuint(y), GLuint(z));
}

void GfxDeviceGLES::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    SetRandomWriteTarget(m_Compute, index, texture, kNoComputeBufferID);
}

void GfxDeviceGLES::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    SetRandomWriteTarget(m_Compute, index, kNoTextureID, buffer);
}

void GfxDeviceGLES::ClearRandomWriteTargets()
{
    for (int i = 0; i <= m_Compute.highestTarget; ++i)
    {
        m_Compute.targetTextures[i] = kNoTextureID;
        m_Compute.targetBuffers[i] = kNoComputeBufferID;
    }
    m_Compute.highestTarget = -1;
}

void GfxDeviceGLES::BindRandomWriteTargets()
{
    if (HasCompute())
        for (int i = 0; i <= m_Compute.highestTarget; ++i)
        {
            if (m_Compute.targetTextures[i] != kNoTextureID)
                BindImage(m_Compute.targetTextures[i], i);
            else if (m_Compute.targetBuffers[i] != kNoComputeBufferID)
                // Draw programs declare no counters of their own here.
                BindComputeBuffer(m_Compute.targetBuffers[i], i, -1, -1, true, false, true);
        }
    // A dispatch that issued nothing left its own mask; a draw honours the
    // draw's bits.
    m_Compute.barriers.SetNextOperationMask(kBarrierMaskDraw);
    m_Compute.barriers.IssuePendingBarriers(m_Api);
}

void GfxDeviceGLES::BindImage(TextureID texture, int unit)
{
    GLTextureRecord* record = texture == kNoTextureID ? nullptr : FindTextureRecordGLES(texture);
    if (record == nullptr)
        return;
    const int format = record->renderTextureFormat;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (format < 0 || format >= kGLESRenderTextureFormatCount || !caps.supportsRandomWriteRenderTextureFormat[format] ||
        m_Api.glBindImageTexture == nullptr)
    {
        WarningString("Bad render texture format for random writes: Not supported as GL image unit format.");
        return;
    }
    BarrierTrackerGLES& barriers = m_Compute.barriers;
    barriers.MarkPending(record->writeStamp, kBarrierImageAccess);
    record->writeStamp = barriers.GetWriteStamp();
    const EnumMapGLES& map = m_Api.GetEnumMap();
    m_Api.glBindImageTexture(GLuint(unit), record->name, 0, GL_TRUE, 0, GL_WRITE_ONLY,
                             map.format[map.renderTextureFormat[format]].internalFormat);
}

DataBufferGLES* GfxDeviceGLES::GetAtomicCounterBuffer(int binding)
{
    DataBufferGLES*& buffer = m_Compute.counterBuffers[binding];
    if (buffer == nullptr)
    {
        buffer = BufferPoolGLES::Get().Acquire(kAtomicCounterBufferBytesGLES, kDataBufferAtomicCounter, false);
        buffer->Clear(kAtomicCounterBufferBytesGLES);
    }
    return buffer;
}

void GfxDeviceGLES::BindComputeBuffer(ComputeBufferID id, int binding, int counterBinding, int counterOffset,
                                      bool resetCounter, bool read, bool write)
{
    auto found = m_Compute.buffers.find(id);
    if (found == m_Compute.buffers.end())
        return;
    ComputeBufferGLES& record = found->second;
    BarrierTrackerGLES& barriers = m_Compute.barriers;
    m_Api.BindShaderStorageBuffer(binding, record.buffer->GetName());
    if (read)
        record.buffer->RecordRender();
    barriers.MarkPending(record.writeStamp, kBarrierShaderStorage);
    if (record.flags & kComputeBufferIndirectArgsGLES)
        barriers.MarkPending(record.writeStamp, kBarrierCommand);
    if (write)
    {
        record.writeStamp = barriers.GetWriteStamp();
        record.buffer->RecordUpdate();
    }
    if (counterBinding < 0 || counterOffset < 0 || counterBinding >= kAtomicCounterBufferCountGLES ||
        size_t(counterOffset) + 4 > kAtomicCounterBufferBytesGLES)
        return;
    record.counterBinding = counterBinding;
    record.counterOffset = counterOffset;
    DataBufferGLES* counters = GetAtomicCounterBuffer(counterBinding);
    if (resetCounter)
    {
        const uint32_t zero = 0;
        counters->Upload(size_t(counterOffset), 4, &zero);
    }
    m_Api.BindAtomicCounterBuffer(counterBinding, counters->GetName());
}

void GfxDeviceGLES::CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags)
{
    if (!HasCompute() || id == kNoComputeBufferID)
        return;
    // A size the GL size type cannot hold is refused before any allocation.
    if (stride != 0 && count > size_t(INT32_MAX) / stride)
    {
        ErrorString("Compute buffer too large");
        return;
    }
    DestroyComputeBuffer(id);
    const size_t bytes = count * stride;
    ComputeBufferGLES record;
    record.buffer = BufferPoolGLES::Get().Acquire(bytes, kDataBufferStorage, false);
    if (bytes > 0)
    {
        void* mapped = record.buffer->Map(0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
        if (mapped != nullptr)
        {
            std::memset(mapped, 0, bytes);
            record.buffer->Unmap();
        }
        else
            record.buffer->Clear(bytes);
    }
    record.count = count;
    record.stride = stride;
    record.flags = flags;
    m_Compute.buffers[id] = record;
}

void GfxDeviceGLES::DestroyComputeBuffer(ComputeBufferID id)
{
    auto found = m_Compute.buffers.find(id);
    if (found == m_Compute.buffers.end())
        return;
    BufferPoolGLES::Get().Release(found->second.buffer);
    m_Compute.buffers.erase(found);
}

void GfxDeviceGLES::SetComputeBufferData(ComputeBufferID id, const void* data, size_t size)
{
    auto found = m_Compute.buffers.find(id);
    if (found == m_Compute.buffers.end() || data == nullptr || size == 0)
        return;
    ComputeBufferGLES& record = found->second;
    BarrierTrackerGLES& barriers = m_Compute.barriers;
    if (record.buffer->IsBusy() || record.buffer->GetSize() < size)
    {
        // Never smaller than the buffer was made, and what the data does not
        // cover is kept: shaders index all of it.
        const size_t bytes = std::max(size, record.count * record.stride);
        DataBufferGLES* fresh = BufferPoolGLES::Get().Acquire(bytes, kDataBufferStorage, bytes > size);
        const size_t kept = std::min(bytes, record.buffer->GetSize());
        if (kept > size)
        {
            barriers.RequireBarrier(m_Api, record.writeStamp, kBarrierBufferUpdate);
            fresh->CopyFrom(*record.buffer, size, size, kept - size);
        }
        BufferPoolGLES::Get().Release(record.buffer);
        record.buffer = fresh;
    }
    else
        barriers.RequireBarrier(m_Api, record.writeStamp, kBarrierBufferUpdate);
    record.buffer->Upload(0, size, data);
    record.writeStamp = barriers.GetCounter();
    barriers.MarkPending(record.writeStamp, kBarrierBufferUpdate);
}

void GfxDeviceGLES::GetComputeBufferData(ComputeBufferID id, void* destination, size_t size)
{
    auto found = m_Compute.buffers.find(id);
    if (found == m_Compute.buffers.end() || destination == nullptr || size == 0)
        return;
    ComputeBufferGLES& record = found->second;
    // Never read past the buffer.
    size = std::min(size, record.buffer->GetSize());
    m_Compute.barriers.RequireBarrier(m_Api, record.writeStamp, kBarrierBufferUpdate);
    const void* mapped = record.buffer->Map(0, size, GL_MAP_READ_BIT);
    if (mapped == nullptr)
        return;
    std::memcpy(destination, mapped, size);
    record.buffer->Unmap();
}

void GfxDeviceGLES::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset)
{
    auto from = m_Compute.buffers.find(source);
    auto to = m_Compute.buffers.find(destination);
    if (from == m_Compute.buffers.end() || to == m_Compute.buffers.end() || from->second.counterBinding < 0 ||
        from->second.counterOffset < 0 || size_t(offset) + 4 > to->second.buffer->GetSize())
        return;
    BarrierTrackerGLES& barriers = m_Compute.barriers;
    barriers.RequireBarrier(m_Api, from->second.writeStamp, kBarrierBufferUpdate);
    barriers.RequireBarrier(m_Api, from->second.writeStamp, kBarrierAtomicCounter);
    barriers.RequireBarrier(m_Api, to->second.writeStamp, kBarrierBufferUpdate);
    DataBufferGLES* counters = GetAtomicCounterBuffer(from->second.counterBinding);
    to->second.buffer->CopyFrom(*counters, size_t(from->second.counterOffset), offset, 4);
}

void GfxDeviceGLES::CreateComputeConstantBuffers(int count, const uint32_t* sizes, ComputeConstantBufferID* outBuffers)
{
    for (int i = 0; i < count; ++i)
    {
        outBuffers[i] = 0;
        if (!HasCompute())
            continue;
        const uint32_t id = ++m_Compute.nextConstantBuffer;
        m_Compute.constantBuffers[id] = BufferPoolGLES::Get().Acquire(sizes[i], kDataBufferUniform, false);
        outBuffers[i] = id;
    }
}

void GfxDeviceGLES::DestroyComputeConstantBuffers(int count, const ComputeConstantBufferID* buffers)
{
    for (int i = 0; i < count; ++i)
    {
        auto found = m_Compute.constantBuffers.find(buffers[i]);
        if (found == m_Compute.constantBuffers.end())
            continue;
        BufferPoolGLES::Get().Release(found->second);
        m_Compute.constantBuffers.erase(found);
    }
}

void GfxDeviceGLES::UpdateComputeConstantBuffers(int count, const ComputeConstantBufferID* buffers, uint32_t dirtyMask,
                                                 size_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                                 const uint32_t* offsets, const int* bindPoints)
{
    for (int i = 0; i < count; ++i)
    {
        auto found = m_Compute.constantBuffers.find(buffers[i]);
        if (bindPoints[i] < 0 || found == m_Compute.constantBuffers.end())
            continue;
        DataBufferGLES*& buffer = found->second;
        if (dirtyMask & (1u << (i % 32)))
        {
            // Data outside what the caller passed is never read.
            if (data == nullptr || offsets[i] > dataSize || sizes[i] > dataSize - offsets[i])
                continue;
            if (buffer->IsBusy())
            {
                const size_t size = buffer->GetSize();
                BufferPoolGLES::Get().Release(buffer);
                buffer = BufferPoolGLES::Get().Acquire(size, kDataBufferUniform, false);
            }
            buffer->Upload(0, std::min<size_t>(sizes[i], buffer->GetSize()), data + offsets[i]);
        }
        m_Api.BindUniformBuffer(bindPoints[i], buffer->GetName());
    }
}

void GfxDeviceGLES::UpdateComputeResources(int textureCount, const void* textures, int, const void*, int inputCount,
                                           const void* inputBuffers, int outputCount, const void* outputBuffers)
{
    const auto* texture = static_cast<const ComputeTextureBindingGLES*>(textures);
    for (int i = 0; i < textureCount; ++i)
    {
        const GLTextureRecord* record = FindTextureRecordGLES(texture[i].texture);
        m_Api.SetActiveTextureUnit(texture[i].unit);
        m_Api.BindTexture(record ? record->name : 0, record ? TextureDimension(record->target) : kTexDim2D);
        if (record != nullptr)
            m_Compute.barriers.MarkPending(record->writeStamp, kBarrierTextureFetch);
    }
    const auto* input = static_cast<const ComputeResourceBindingGLES*>(inputBuffers);
    for (int i = 0; i < inputCount; ++i)
        BindComputeBuffer(input[i].id, int(input[i].binding), input[i].counterBinding, input[i].counterOffset, false,
                          true, false);
    const auto* output = static_cast<const ComputeResourceBindingGLES*>(outputBuffers);
    for (int i = 0; i < outputCount; ++i)
    {
        if (output[i].binding & kComputeBindingImageGLES)
            BindImage(TextureID(output[i].id), int(output[i].binding & ~kComputeBindingImageGLES));
        else
            BindComputeBuffer(output[i].id, int(output[i].binding), output[i].counterBinding,
                              output[i].counterOffset, false, false, true);
    }
}

void GfxDeviceGLES::ReleaseComputeResources()
{
    BufferPoolGLES& pool = BufferPoolGLES::Get();
    for (auto& entry : m_Compute.buffers)
        pool.Release(entry.second.buffer);
    m_Compute.buffers.clear();
    for (auto& entry : m_Compute.constantBuffers)
        pool.Release(entry.second);
    m_Compute.constantBuffers.clear();
    for (DataBufferGLES*& buffer : m_Compute.counterBuffers)
    {
        pool.Release(buffer);
        buffer = nullptr;
    }
}
