#pragma once
// CachedReader: a byte cursor over a range of a read back-end, one locked
// block at a time. Reads inside the locked block are inlined (compare, copy,
// advance); block changes, large reads and the range checks run out of line.
// A read outside the range or past the data logs the corrupted-file message
// once per failing test, delivers zeros and sets a sticky out-of-bounds flag.
// Lives inside a transfer object; one thread at a time. Does not own the
// back-end.

#include "Runtime/Serialization/Transfer/CacheReaderBase.h"
#include "Runtime/Serialization/Transfer/StoredBool.h"

#include <cstdint>
#include <cstring>

struct ResourceImage;

class CachedReader
{
public:
    CachedReader() = default;

    // Binds to [position, position + size) and locks the block of position.
    void StartReading(CacheReaderBase& cacher, uint64_t position, uint64_t size);
    // Returns the end position; unlocks the block.
    uint64_t FinishReading();

    void SetPosition(uint64_t position);
    uint64_t GetPosition() const { return uint64_t(m_Block) * m_BlockSize + uint64_t(m_Cur - m_BlockStart); }
    void Skip(uint64_t size)
    {
        if (m_Cur + size <= m_BlockEnd)
            m_Cur += size;
        else
            SetPosition(GetPosition() + size);
    }

    template <class T> void Read(T& value)
    {
        if (m_Cur + sizeof(T) <= m_BlockEnd)
        {
            std::memcpy(&value, m_Cur, sizeof(T));
            m_Cur += sizeof(T);
        }
        else
            ReadAcrossBlocks(&value, sizeof(T));
    }
    // A stored bool is its byte, any byte but 0 true.
    void Read(bool& value)
    {
        uint8_t byte;
        Read(byte);
        value = StoredByteToBool(byte);
    }
    // Any size: head through the cache, whole blocks directly, tail cached.
    void Read(void* destination, uint64_t size)
    {
        if (m_Cur + size <= m_BlockEnd)
        {
            std::memcpy(destination, m_Cur, size);
            m_Cur += size;
        }
        else
            ReadSlow(destination, size);
    }
    // Read, showing each delivered piece to the watcher: cached pieces on
    // this thread, direct ones where the back-end reads them.
    void Read(void* destination, uint64_t size, ReadWatcher& watcher)
    {
        if (m_Cur + size <= m_BlockEnd)
        {
            std::memcpy(destination, m_Cur, size);
            m_Cur += size;
            watcher.See(static_cast<const uint8_t*>(destination), 0, size);
        }
        else
            ReadSlow(destination, size, &watcher);
    }
    // size must not exceed the block size.
    void ReadAcrossBlocks(void* destination, uint64_t size);

    // Moves up to the next multiple of 4 of the stream position.
    void Align4()
    {
        const uint64_t offset = uint64_t(m_Cur - m_BlockStart);
        m_Cur += ((offset + 3) & ~uint64_t(3)) - offset;
    }

    // Whether size more bytes from the position lie inside the range and the
    // data; when not, runs the range check (which logs and marks corruption).
    bool CheckAvailable(uint64_t size);

    bool IsOutOfBounds() const { return m_OutOfBounds; }
    CacheReaderBase* GetCacher() const { return m_Cacher; }
    int32_t GetBlock() const { return m_Block; }
    uint64_t GetMinimumPosition() const { return m_MinimumPosition; }
    uint64_t GetMaximumPosition() const { return m_MaximumPosition; }
    // Bytes left in the range from the current position (0 past its end).
    uint64_t GetRemainingBytes() const
    {
        const uint64_t p = GetPosition();
        return p < m_MaximumPosition ? m_MaximumPosition - p : 0;
    }

    ResourceImage* GetResourceImage(int kind) const { return m_ResourceImages[kind]; }
    void SetResourceImage(int kind, ResourceImage* image) { m_ResourceImages[kind] = image; }

private:
    void ReadSlow(void* destination, uint64_t size, ReadWatcher* watcher = nullptr);
    bool DirectReadShown(uint8_t* destination, uint64_t position, uint64_t size, const uint8_t* start,
                         ReadWatcher& watcher);
    // Logs and sets the sticky flag for each failing test.
    void OutOfBoundsError(uint64_t position, uint64_t size);
    void LockBlock(int32_t block);

    uint8_t* m_Cur = nullptr;
    uint8_t* m_BlockStart = nullptr;
    uint8_t* m_BlockEnd = nullptr;
    CacheReaderBase* m_Cacher = nullptr;
    int32_t m_Block = -1;
    uint64_t m_BlockSize = 0;
    uint64_t m_MinimumPosition = 0;
    uint64_t m_MaximumPosition = 0;
    bool m_OutOfBounds = false;
    ResourceImage* m_ResourceImages[3] = {nullptr, nullptr, nullptr};
};
