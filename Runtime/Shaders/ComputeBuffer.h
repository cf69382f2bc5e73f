#pragma once
// ComputeBuffer: a block of GPU memory of count elements of a fixed stride,
// made and released by scripts. Not an engine object; the rest of the engine
// knows it by its device id. Main thread.
//
// A count or stride of 0 or less, or a size past 2^31 bytes, is refused with
// a message: the record then holds no device buffer and every transfer
// through it does nothing.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>

// Type flags that give a buffer a hidden counter.
const uint32_t kComputeBufferAppend = 2;
const uint32_t kComputeBufferCounter = 4;
const int64_t kComputeBufferMaxBytes = int64_t(1) << 31;

class ComputeBuffer
{
public:
    ComputeBuffer(int count, int stride, uint32_t typeFlags);
    ~ComputeBuffer();
    ComputeBuffer(const ComputeBuffer&) = delete;
    ComputeBuffer& operator=(const ComputeBuffer&) = delete;

    void Release();
    void SetData(const void* source, size_t length);
    void GetData(void* destination, size_t length);
    static void CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t offset);

    int GetCount() const { return m_Count; }
    int GetStride() const { return m_Stride; }
    uint32_t GetTypeFlags() const { return m_TypeFlags; }
    ComputeBufferID GetBufferID() const { return m_ID; }

private:
    size_t TransferSize(size_t length) const;

    int m_Count;
    int m_Stride;
    uint32_t m_TypeFlags;
    ComputeBufferID m_ID = kNoComputeBufferID;
};
