#pragma once
// A stream written at its end by one writer thread and read behind it by one
// reader thread. The reader's Advance recycles the blocks it has passed; the
// writer waits while more than seven blocks (or the number set) are
// buffered, unless blocking is off. Write, Read, Advance and SetWriterBlocking may be called from the two
// threads at once.

#include "Runtime/Storage/Memory/MemoryFileData.h"

#include <condition_variable>
#include <mutex>

class WindowMemoryFileData : public MemoryFileData
{
public:
    WindowMemoryFileData(MemLabelIdentifier label, uint64_t blockSize, bool writerNeverWaits);
    ~WindowMemoryFileData() override;

    bool LockData(void** data) override;
    void UnlockData(void* data) override;
    uint64_t Read(uint64_t position, uint64_t size, void* buffer) override;
    uint64_t Write(uint64_t position, uint64_t size, const void* bytes) override;
    void Resize(uint64_t length) override;
    uint64_t Size() override;

    // Recycles every held block that lies wholly before the position.
    void Advance(uint64_t position);
    void SetWriterBlocking(bool enabled);
    // How many blocks the writer may buffer before it waits (at least one).
    void SetMaxBufferedBlocks(uint64_t count);

    uint64_t GetWindowStart();

private:
    // The writer's wake-up count. A Windows semaphore is replaced to reset its
    // count; a waiter may still sit on it, so here the count is set to zero in
    // place instead, under the semaphore's own lock.
    class WakeUp
    {
    public:
        void Release();
        void Wait();
        void Reset();

    private:
        std::mutex m_Lock;
        std::condition_variable m_Signal;
        uint32_t m_Count = 0;
    };

    uint8_t* TakeBlock();

    dynamic_array<uint8_t*> m_Held;
    dynamic_array<uint8_t*> m_Spare;
    uint64_t m_WindowStart = 0;
    uint64_t m_Buffered = 0;
    uint64_t m_BlockSize;
    uint64_t m_MaxBufferedBlocks;
    Mutex m_Lock;
    bool m_Ended = false;
    bool m_WriterNeverWaits;
    WakeUp m_WakeUp;
};
