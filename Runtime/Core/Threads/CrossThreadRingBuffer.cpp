#include "Runtime/Core/Threads/CrossThreadRingBuffer.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Semaphore.h"

#include <chrono>
#include <thread>

namespace
{
constexpr uint32_t kGrowStep = 8192;
constexpr uint32_t kSpinCount = 10000;
constexpr uint32_t kStreamMarker = 1234;

// The first spins of a wait hand the processor over. Ten thousand bare
// spins last about 3 microseconds: a reader that shares its processor with
// the writer (the scheduler wakes it there) caught up, slept and was woken
// again at each publish, and the two threads ran in turns while another
// processor stayed idle. Yielding lets the other side run and keeps this one
// runnable, so the scheduler moves one of them away. On a loaded machine a
// yield may give the processor away for a whole time slice: the yielding
// spins end after 50 microseconds however few were made, so that a long
// wait still ends in its sleep.
constexpr uint32_t kYieldingSpins = 100;
constexpr double kYieldingSeconds = 50e-6;

// Sequentially consistent loads and stores stand in for the full fences
// around publication and the waiting flags: a side that announces its sleep
// and then re-reads the other's position, and a side that publishes and then
// reads the flag, cannot both miss each other.
uint32_t Load(const uint32_t& value)
{
    return __atomic_load_n(&value, __ATOMIC_SEQ_CST);
}

// Clears a waiting flag that is 1 and, when this call cleared it, wakes the
// side that sleeps on the semaphore.
void WakeIfWaiting(uint32_t& flag, Semaphore* semaphore)
{
    uint32_t expected = 1;
    if (__atomic_load_n(&flag, __ATOMIC_SEQ_CST) == 1 &&
        __atomic_compare_exchange_n(&flag, &expected, 0, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
        semaphore->Signal();
}

double Seconds()
{
    // The performance counter maps to the steady clock.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One spin of a wait; the first ones yield (above), from the time of the
// wait's first.
void Spin(uint32_t& spins, double& yieldingSince)
{
    if (spins < kYieldingSpins)
    {
        const double now = Seconds();
        if (spins == 0)
            yieldingSince = now;
        if (now - yieldingSince < kYieldingSeconds)
            std::this_thread::yield();
        else
            spins = kYieldingSpins;
    }
    ++spins;
}

uint32_t ClampToSize(int32_t available, uint32_t size)
{
    if (available < 0)
        return 0;
    return uint32_t(available) < size ? uint32_t(available) : size;
}
} // namespace

CrossThreadRingBuffer::CrossThreadRingBuffer()
    : m_Mode(kModeReadOnly), m_Buffer(nullptr), m_Size(0), m_GrowStep(kGrowStep), m_SpinCount(kSpinCount),
      m_WriterSemaphore(nullptr), m_ReaderSemaphore(nullptr), m_WriterWaiting(0), m_ReaderWaiting(0),
      m_TotalReaderWaitTime(0), m_TotalWriterWaitTime(0), m_PublishedReadPosition(0),
      m_PublishedWritePosition(0), m_Reader{0, 0, 0}, m_Writer{0, 0, 0}
{
}

CrossThreadRingBuffer::CrossThreadRingBuffer(Mode mode, uint32_t size) : CrossThreadRingBuffer()
{
    Create(mode, size);
}

CrossThreadRingBuffer::~CrossThreadRingBuffer()
{
    ReleaseResources();
}

void CrossThreadRingBuffer::ReleaseResources()
{
    if (!m_Buffer)
        return;
    if (m_Mode != kModeReadOnly)
        QUELT_FREE(kMemUtility, m_Buffer);
    if (m_Mode == kModeThreaded)
    {
        QUELT_DELETE(m_WriterSemaphore, kMemUtility);
        QUELT_DELETE(m_ReaderSemaphore, kMemUtility);
    }
    m_Mode = kModeReadOnly;
    m_Buffer = nullptr;
    m_Size = 0;
    m_WriterSemaphore = nullptr;
    m_ReaderSemaphore = nullptr;
    m_WriterWaiting = 0;
    m_ReaderWaiting = 0;
    m_TotalReaderWaitTime = 0;
    m_TotalWriterWaitTime = 0;
    m_ReaderBlocks = 0;
    m_PublishedReadPosition = 0;
    m_PublishedWritePosition = 0;
    m_WriterPublished = 0;
    m_ReaderPublished = 0;
    m_Reader = SideState{0, 0, 0};
    m_Writer = SideState{0, 0, 0};
}

void CrossThreadRingBuffer::Create(Mode mode, uint32_t size)
{
    m_Mode = mode;
    m_Size = size;
    if (size > 0)
        m_Buffer = static_cast<uint8_t*>(QUELT_MALLOC_ALIGNED(kMemUtility, size, 64));
    m_PublishedReadPosition = 0;
    m_PublishedWritePosition = 0;
    m_WriterPublished = 0;
    m_ReaderPublished = 0;
    m_Reader = SideState{0, 0, 0};
    m_Writer = SideState{0, size, 0};
    if (mode == kModeThreaded)
    {
        m_WriterSemaphore = QUELT_NEW(Semaphore, kMemUtility)();
        m_ReaderSemaphore = QUELT_NEW(Semaphore, kMemUtility)();
    }
}

void CrossThreadRingBuffer::CreateReadOnlyMemory(const void* memory, uint32_t size)
{
    ReleaseResources();
    m_Mode = kModeReadOnly;
    m_Buffer = static_cast<uint8_t*>(const_cast<void*>(memory));
    m_Size = size;
    m_Reader.limit = size;
    m_PublishedWritePosition = size;
}

void CrossThreadRingBuffer::ResetPositions()
{
    m_Reader = SideState{0, 0, 0};
    m_Writer = SideState{0, m_Size, 0};
    m_WriterPublished = 0;
    m_ReaderPublished = 0;
}

uint32_t CrossThreadRingBuffer::GetCurrentSize() const
{
    return m_Mode == kModeGrowable ? m_Writer.position : m_Size;
}

bool CrossThreadRingBuffer::HasDataToRead() const
{
    return int32_t(Load(m_PublishedWritePosition) - m_Reader.base - m_Reader.position) > 0;
}

void CrossThreadRingBuffer::WakeReader()
{
    if (m_ReaderSemaphore)
        WakeIfWaiting(m_ReaderWaiting, m_ReaderSemaphore);
}

// Differences of the wrapping counters are signed 32-bit values.
uint32_t CrossThreadRingBuffer::ComputeWriteLimit(uint32_t publishedRead) const
{
    return ClampToSize(int32_t(m_Size + publishedRead - m_Writer.base), m_Size);
}

uint32_t CrossThreadRingBuffer::ComputeReadLimit(uint32_t publishedWrite) const
{
    return ClampToSize(int32_t(publishedWrite - m_Reader.base), m_Size);
}

bool CrossThreadRingBuffer::WaitForSpaceToWrite(uint32_t& position, uint32_t& end)
{
    if (end < position)
        return false;
    if (m_Mode == kModeGrowable)
    {
        uint32_t request = end - position;
        uint64_t grown = uint64_t(m_Size) + (request > m_GrowStep ? request : m_GrowStep);
        // The aligned position may lie past the old end, so growing by the
        // request alone could stop short of it.
        if (grown < end)
            grown = end;
        if (grown > UINT32_MAX)
            return false;
        void* buffer = QUELT_REALLOC(kMemUtility, m_Buffer, grown);
        if (!buffer)
            return false;
        m_Buffer = static_cast<uint8_t*>(buffer);
        m_Size = uint32_t(grown);
        m_Writer.limit = m_Size;
        return true;
    }

    if (end > m_Size)
    {
        end -= position;
        position = 0;
        m_Writer.base += m_Size;
        m_Writer.position = 0;
    }
    uint32_t seenRead = Load(m_PublishedReadPosition);
    m_Writer.limit = ComputeWriteLimit(seenRead);
    // What was written so far goes to the reader before this side waits:
    // a reader waiting for unpublished data would otherwise never make room.
    if (m_Writer.limit < end && m_Mode == kModeThreaded)
        PublishWritePosition();
    uint32_t spins = 0;
    double yieldingSince = 0.0;
    while (m_Writer.limit < end)
    {
        // No reader thread to wait for.
        if (m_Mode != kModeThreaded)
            return false;
        if (spins < m_SpinCount)
        {
            Spin(spins, yieldingSince);
        }
        else
        {
            __atomic_fetch_add(&m_WriterWaiting, 1, __ATOMIC_SEQ_CST);
            // The reader moved meanwhile: cancel the sleep.
            if (Load(m_PublishedReadPosition) != seenRead)
                WakeIfWaiting(m_WriterWaiting, m_WriterSemaphore);
            WakeIfWaiting(m_ReaderWaiting, m_ReaderSemaphore);
            double start = Seconds();
            m_WriterSemaphore->WaitForSignal();
            m_TotalWriterWaitTime += float(Seconds() - start);
        }
        seenRead = Load(m_PublishedReadPosition);
        m_Writer.limit = ComputeWriteLimit(seenRead);
    }
    return true;
}

bool CrossThreadRingBuffer::WaitForDataToRead(uint32_t& position, uint32_t& end)
{
    if (end < position)
        return false;
    // Without a writer thread nothing more can arrive: fail instead of
    // waiting for ever (there are no semaphores to wait on).
    if (m_Mode != kModeThreaded)
    {
        uint32_t limit = ComputeReadLimit(Load(m_PublishedWritePosition));
        m_Reader.limit = limit;
        if (end <= limit)
            return true;
        ErrorString("Read past the end of the data in a ring buffer without a writer thread.");
        return false;
    }

    if (end > m_Size)
    {
        end -= position;
        position = 0;
        m_Reader.base += m_Size;
        m_Reader.position = 0;
    }
    uint32_t seenWrite = Load(m_PublishedWritePosition);
    m_Reader.limit = ComputeReadLimit(seenWrite);
    // Likewise the space read so far goes back to the writer.
    if (m_Reader.limit < end)
        PublishReadPosition();
    uint32_t spins = 0;
    double yieldingSince = 0.0;
    while (m_Reader.limit < end)
    {
        if (spins < m_SpinCount)
        {
            Spin(spins, yieldingSince);
        }
        else
        {
            __atomic_fetch_add(&m_ReaderWaiting, 1, __ATOMIC_SEQ_CST);
            if (Load(m_PublishedWritePosition) != seenWrite)
                WakeIfWaiting(m_ReaderWaiting, m_ReaderSemaphore);
            WakeIfWaiting(m_WriterWaiting, m_WriterSemaphore);
            double start = Seconds();
            ++m_ReaderBlocks;
            m_ReaderSemaphore->WaitForSignal();
            m_TotalReaderWaitTime += float(Seconds() - start);
        }
        seenWrite = Load(m_PublishedWritePosition);
        m_Reader.limit = ComputeReadLimit(seenWrite);
    }
    return true;
}

void CrossThreadRingBuffer::PublishWritePosition()
{
    m_WriterPublished = m_Writer.base + m_Writer.position;
    __atomic_store_n(&m_PublishedWritePosition, m_WriterPublished, __ATOMIC_SEQ_CST);
    if (m_ReaderSemaphore)
        WakeIfWaiting(m_ReaderWaiting, m_ReaderSemaphore);
}

void CrossThreadRingBuffer::PublishReadPosition()
{
    m_ReaderPublished = m_Reader.base + m_Reader.position;
    __atomic_store_n(&m_PublishedReadPosition, m_ReaderPublished, __ATOMIC_SEQ_CST);
    if (m_WriterSemaphore)
        WakeIfWaiting(m_WriterWaiting, m_WriterSemaphore);
}

void CrossThreadRingBuffer::WriteStreamingData(const void* source, uint32_t size, uint32_t alignment,
                                               uint32_t chunkSize)
{
    const uint8_t* from = static_cast<const uint8_t*>(source);
    uint32_t granule = alignment > 4 ? alignment : 4;
    WriteValue<uint32_t>(size);
    for (uint32_t offset = 0; offset < size;)
    {
        uint32_t chunk = size - offset < chunkSize ? size - offset : chunkSize;
        uint32_t rounded = (chunk + granule - 1) & ~(granule - 1);
        void* to = GetWritePointer(rounded, alignment);
        if (!to)
            return;
        std::memcpy(to, from + offset, chunk);
        WriteValue<uint32_t>(kStreamMarker);
        PublishWritePosition();
        offset += chunk;
    }
    PublishWritePosition();
}

void CrossThreadRingBuffer::ReadStreamingData(void* destination, uint32_t size, uint32_t alignment, uint32_t chunkSize)
{
    uint8_t* to = static_cast<uint8_t*>(destination);
    uint32_t granule = alignment > 4 ? alignment : 4;
    // The stored size is not used: the caller knows it.
    if (!GetReadPointer(4, 4))
        return;
    if (size == 0)
        return;
    for (uint32_t offset = 0; offset < size;)
    {
        uint32_t chunk = size - offset < chunkSize ? size - offset : chunkSize;
        uint32_t rounded = (chunk + granule - 1) & ~(granule - 1);
        const void* from = GetReadPointer(rounded, alignment);
        if (!from)
            return;
        if (to)
            std::memcpy(to + offset, from, chunk);
        GetReadPointer(4, 4);
        PublishReadPosition();
        offset += chunk;
    }
}
