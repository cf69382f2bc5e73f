#pragma once
// A byte buffer with a grow step that command writers append to. Owns its
// data (64-byte aligned, label Utility). No lock: one thread at a time.

#include <cstddef>
#include <cstdint>

class GrowableBuffer
{
public:
    GrowableBuffer(size_t capacity, size_t growStep);
    GrowableBuffer(const GrowableBuffer& other);
    GrowableBuffer& operator=(const GrowableBuffer&) = delete;
    ~GrowableBuffer();

    // Makes room for a write from position to end: the capacity grows by the
    // larger of (end - position) and the grow step.
    void Grow(size_t position, size_t end);

    uint8_t* GetData() { return m_Data; }
    const uint8_t* GetData() const { return m_Data; }
    size_t GetCapacity() const { return m_Capacity; }
    size_t GetSize() const { return m_Size; }
    void SetSize(size_t size) { m_Size = size; }
    size_t GetGrowStep() const { return m_GrowStep; }

private:
    uint8_t* m_Data;
    size_t m_Capacity;
    size_t m_Size;
    size_t m_GrowStep;
};
