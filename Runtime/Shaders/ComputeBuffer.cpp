/*
 * Creates, fills, reads and destroys one device buffer through its id. The id is also the state:
 * it stays kNoComputeBufferID after a refused size or without a device, and the transfers then
 * return early. Ids come from the real device, while the buffer commands go through GetGfxDevice.
 */
#include "Runtime/Shaders/ComputeBuffer.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <algorithm>
#include <cstdio>

ComputeBuffer::ComputeBuffer(int count, int stride, uint32_t typeFlags)
    : m_Count(count), m_Stride(stride), m_TypeFlags(typeFlags)
{
    // The product is checked in 64 bits: in 32 it wraps to a small buffer
    // that later transfers would overrun.
    if (count <= 0 || stride <= 0 || int64_t(count) * int64_t(stride) > kComputeBufferMaxBytes)
    {
        char message[160];
        std::snprintf(message, sizeof(message),
                      "ComputeBuffer: count (%d) and stride (%d) must be above 0 and make at most 2147483648 bytes",
                      count, stride);
        ErrorString(message);
        return;
    }
    // Without a device the object keeps its count and stride but gets no id.
    if (!IsGfxDeviceCreated())
        return;
    m_ID = GetRealGfxDevice().CreateComputeBufferID();
    GetGfxDevice().CreateComputeBuffer(m_ID, size_t(count), size_t(stride), typeFlags);
}

ComputeBuffer::~ComputeBuffer()
{
    Release();
}

void ComputeBuffer::Release()
{
    // Makes a repeated call harmless, as when the destructor runs after an explicit Release.
    if (m_ID == kNoComputeBufferID || !IsGfxDeviceCreated())
    {
        m_ID = kNoComputeBufferID;
        return;
    }
    // The buffer goes before its id is freed, so the id cannot be handed out again while still in
    // use.
    GetGfxDevice().DestroyComputeBuffer(m_ID);
    GetRealGfxDevice().FreeComputeBufferID(m_ID);
    m_ID = kNoComputeBufferID;
}

size_t ComputeBuffer::TransferSize(size_t length) const
{
    if (m_Stride <= 0)
        return 0;
    const size_t stride = size_t(m_Stride);
    const size_t size = std::min(size_t(m_Count) * stride, length);
    // Rounds down to whole elements: 10 elements of 16 bytes and a length of 50 give 48.
    return stride * (size / stride);
}

void ComputeBuffer::SetData(const void* source, size_t length)
{
    if (source == nullptr || length == 0 || m_ID == kNoComputeBufferID)
        return;
    GetGfxDevice().SetComputeBufferData(m_ID, source, TransferSize(length));
}

void ComputeBuffer::GetData(void* destination, size_t length)
{
    if (destination == nullptr || length == 0 || m_ID == kNoComputeBufferID)
        return;
    GetGfxDevice().GetComputeBufferData(m_ID, destination, TransferSize(length));
}

void ComputeBuffer::CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t offset)
{
    if (source == nullptr || destination == nullptr || source->m_ID == kNoComputeBufferID ||
        destination->m_ID == kNoComputeBufferID)
        return;
    // Other buffers have no hidden counter to copy.
    if ((source->m_TypeFlags & (kComputeBufferAppend | kComputeBufferCounter)) == 0)
        return;
    GetGfxDevice().CopyComputeBufferCount(source->m_ID, destination->m_ID, offset);
}
