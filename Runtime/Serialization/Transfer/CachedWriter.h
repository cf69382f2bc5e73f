#pragma once
// CachedWriter: a byte cursor that fills the blocks of a write back-end one
// after another. Writes inside the current block are inlined; a write that
// reaches the block end locks the next block at once, so the current block
// always holds the next byte. Lives inside a transfer object; one thread at
// a time. Does not own the back-end.

#include "Runtime/Serialization/Transfer/CacheWriterBase.h"

#include <cstdint>
#include <cstring>

class CachedWriter
{
public:
    CachedWriter() = default;

    // Binds and locks block 0; the position is 0.
    void StartWriting(CacheWriterBase& cacher);
    // Unlocks the block and completes the back-end with the position.
    bool FinishWriting();

    template <class T> void Write(const T& value)
    {
        if (m_Cur + sizeof(T) < m_BlockEnd)
        {
            std::memcpy(m_Cur, &value, sizeof(T));
            m_Cur += sizeof(T);
        }
        else
            WriteAcrossBlocks(&value, sizeof(T));
    }
    // Any size.
    void Write(const void* source, uint64_t size)
    {
        // An empty array may have no storage at all: nothing to copy.
        if (size == 0)
            return;
        if (m_Cur + size < m_BlockEnd)
        {
            std::memcpy(m_Cur, source, size);
            m_Cur += size;
        }
        else
            WriteSlow(source, size);
    }
    // Nothing is written when size exceeds the block size.
    void WriteAcrossBlocks(const void* source, uint64_t size);
    // Zero bytes up to the next multiple of 4.
    void Align4();

    uint64_t GetPosition() const;
    bool IsBound() const { return m_Cacher != nullptr; }
    CacheWriterBase* GetCacher() const { return m_Cacher; }
    int32_t GetBlock() const { return m_Block; }

private:
    void WriteSlow(const void* source, uint64_t size);
    void ChangeBlock(uint64_t position);

    uint8_t* m_Cur = nullptr;
    uint8_t* m_BlockStart = nullptr;
    uint8_t* m_BlockEnd = nullptr;
    int32_t m_Block = -1;
    CacheWriterBase* m_Cacher = nullptr;
};
