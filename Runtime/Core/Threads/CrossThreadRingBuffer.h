#pragma once
// The byte stream from exactly one writing thread to exactly one reading
// thread. No framing is stored: the reader makes the same sequence of
// requests (sizes and alignments) as the writer, so both wrap at the same
// points. Also serves single-threaded recording (growable mode) and playback
// of a block owned by someone else (read-only mode). Owns its buffer except
// in read-only mode. The writer calls only the writer operations, the reader
// only the reader operations; set-up and destruction happen on one thread
// while neither side runs.

#include <cstdint>
#include <cstring>

class Semaphore;

class CrossThreadRingBuffer
{
public:
    enum Mode
    {
        kModeThreaded = 0,
        kModeReadOnly = 1,
        kModeGrowable = 2,
    };

    CrossThreadRingBuffer();
    CrossThreadRingBuffer(Mode mode, uint32_t size);
    ~CrossThreadRingBuffer();
    CrossThreadRingBuffer(const CrossThreadRingBuffer&) = delete;
    CrossThreadRingBuffer& operator=(const CrossThreadRingBuffer&) = delete;

    void Create(Mode mode, uint32_t size);
    // Read-only view of memory the caller owns; all of it can be read at once.
    void CreateReadOnlyMemory(const void* memory, uint32_t size);
    // Starts over in the same buffer (to record again into a growable one).
    void ResetPositions();

    Mode GetMode() const { return m_Mode; }
    // Growable: the bytes recorded so far; else the buffer size.
    uint32_t GetCurrentSize() const;
    uint32_t GetMaxDirectWriteSize() const { return m_Size / 2; }
    const void* GetBuffer() const { return m_Buffer; }
    bool HasDataToRead() const;
    void WakeReader();

    // Writer. Null only when a growable buffer cannot grow, or when a buffer
    // without a reader thread (read-only mode) is full.
    void* GetWritePointer(uint32_t bytes, uint32_t alignment = 4)
    {
        uint32_t position = AlignPosition(m_Writer.position, alignment);
        uint32_t end = position + bytes;
        if (end > m_Writer.limit && !WaitForSpaceToWrite(position, end))
            return nullptr;
        m_Writer.position = end;
        return m_Buffer + position;
    }
    template <typename T> void WriteValue(const T& value)
    {
        if (void* p = GetWritePointer(sizeof(T), alignof(T)))
            std::memcpy(p, &value, sizeof(T));
    }
    void PublishWritePosition();
    // Publishes only once at least the given bytes were written since the
    // last publish: a writer of many small records spares the reader's line.
    void PublishWritePositionAfter(uint32_t bytes)
    {
        if (m_Writer.base + m_Writer.position - m_WriterPublished >= bytes)
            PublishWritePosition();
    }

    // Reader. Null when a request runs past the end of what a buffer without
    // a writer thread holds (it would wait for ever otherwise).
    const void* GetReadPointer(uint32_t bytes, uint32_t alignment = 4)
    {
        uint32_t position = AlignPosition(m_Reader.position, alignment);
        uint32_t end = position + bytes;
        if (end > m_Reader.limit && !WaitForDataToRead(position, end))
            return nullptr;
        m_Reader.position = end;
        return m_Buffer + position;
    }
    // A zero value when the read fails.
    template <typename T> T ReadValue()
    {
        T value{};
        if (const void* p = GetReadPointer(sizeof(T), alignof(T)))
            std::memcpy(&value, p, sizeof(T));
        return value;
    }
    void PublishReadPosition();
    // Publishes only once at least the given bytes were read since the last
    // publish: the writer needs the room only when it runs short, and a
    // reader that runs out of data publishes before it waits.
    void PublishReadPositionAfter(uint32_t bytes)
    {
        if (m_Reader.base + m_Reader.position - m_ReaderPublished >= bytes)
            PublishReadPosition();
    }

    // The slow paths of the requests; they may move position and end.
    bool WaitForSpaceToWrite(uint32_t& position, uint32_t& end);
    bool WaitForDataToRead(uint32_t& position, uint32_t& end);

    // A block of any size, also larger than the buffer, in chunks.
    void WriteStreamingData(const void* source, uint32_t size, uint32_t alignment, uint32_t chunkSize);
    // A null destination only consumes.
    void ReadStreamingData(void* destination, uint32_t size, uint32_t alignment, uint32_t chunkSize);

    double GetTotalReaderWaitTime() const { return m_TotalReaderWaitTime; }
    double GetTotalWriterWaitTime() const { return m_TotalWriterWaitTime; }

private:
    friend struct CrossThreadRingBufferTestAccess;

    struct SideState
    {
        uint32_t position; // offset into the buffer
        uint32_t limit;    // how far this side may go without waiting
        uint32_t base;     // sum of the buffer sizes of the completed laps
    };

    static uint32_t AlignPosition(uint32_t position, uint32_t alignment)
    {
        return alignment > 4 ? (position + alignment - 1) & ~(alignment - 1) : position;
    }
    uint32_t ComputeWriteLimit(uint32_t publishedRead) const;
    uint32_t ComputeReadLimit(uint32_t publishedWrite) const;
    void ReleaseResources();

    Mode m_Mode;
    uint8_t* m_Buffer;
    uint32_t m_Size;
    uint32_t m_GrowStep;
    uint32_t m_SpinCount;
    Semaphore* m_WriterSemaphore;
    Semaphore* m_ReaderSemaphore;
    uint32_t m_WriterWaiting;
    uint32_t m_ReaderWaiting;
    double m_TotalReaderWaitTime;
    double m_TotalWriterWaitTime;
    uint32_t m_ReaderBlocks = 0; // times the reader slept on its semaphore

    // Each on a cache line of its own.
    alignas(64) uint32_t m_PublishedReadPosition;
    alignas(64) uint32_t m_PublishedWritePosition;
    alignas(64) SideState m_Reader;
    uint32_t m_ReaderPublished = 0; // the reader's last published position
    alignas(64) SideState m_Writer;
    uint32_t m_WriterPublished = 0; // the writer's last published position
};
