/*
 * Keeps the latest stretch of a byte stream in equal blocks: Write fills them, Read copies out of
 * them, and Advance moves passed blocks from m_Held to m_Spare, where TakeBlock finds them again.
 * m_Held[0] begins at stream position m_WindowStart, and m_Buffered counts the bytes from there to
 * the end. m_Lock guards these fields, while the bytes are copied outside it. A writer over the
 * bound sleeps on m_WakeUp, so code that makes room changes the fields first and calls Release
 * afterwards.
 */
#include "Runtime/Storage/Memory/WindowMemoryFileData.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <cstring>

namespace
{
// Beyond this many buffered blocks the writer waits for the reader.
const uint64_t kMaxBufferedBlocks = 7;
} // namespace

void WindowMemoryFileData::WakeUp::Release()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // Stops at the bound, so the count cannot wrap round to zero and lose wake-ups.
    if (m_Count < 0x7fffffffu)
        ++m_Count;
    m_Signal.notify_one();
}

void WindowMemoryFileData::WakeUp::Wait()
{
    // The alertable wait has no counterpart here: a condition variable has no
    // I/O-completion wake-up, so there is nothing to sleep after.
    std::unique_lock<std::mutex> lock(m_Lock);
    // The condition covers both a Release that came before the wait and a wake-up without one.
    m_Signal.wait(lock, [this] { return m_Count > 0; });
    --m_Count;
}

void WindowMemoryFileData::WakeUp::Reset()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Count = 0;
}

WindowMemoryFileData::WindowMemoryFileData(MemLabelIdentifier label, uint64_t blockSize, bool writerNeverWaits)
    : MemoryFileData(label), m_Held(label), m_Spare(label), m_BlockSize(blockSize),
      m_MaxBufferedBlocks(kMaxBufferedBlocks), m_WriterNeverWaits(writerNeverWaits)
{
    m_Held.reserve(8);
    m_Spare.reserve(8);
}

WindowMemoryFileData::~WindowMemoryFileData()
{
    {
        MutexAutoLock lock(m_Lock);
        m_Ended = true;
        // Set before the Release below; otherwise a woken writer would find the bound still in
        // force and sleep again.
        m_WriterNeverWaits = true;
    }
    m_WakeUp.Release();
    for (uint8_t* block : m_Held)
        free_alloc_internal(block, GetMemoryLabel());
    for (uint8_t* block : m_Spare)
        free_alloc_internal(block, GetMemoryLabel());
}

uint8_t* WindowMemoryFileData::TakeBlock()
{
    if (!m_Spare.empty())
    {
        uint8_t* block = m_Spare.back();
        m_Spare.resize_uninitialized(m_Spare.size() - 1);
        return block;
    }
    return static_cast<uint8_t*>(malloc_internal(m_BlockSize, 16, GetMemoryLabel(), 0, __FILE__, __LINE__));
}

uint64_t WindowMemoryFileData::Write(uint64_t position, uint64_t size, const void* bytes)
{
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    uint64_t written = 0;
    while (written < size)
    {
        m_Lock.Lock();
        // Wait again while the room is still not there: a wake-up left over
        // from an earlier Advance must not let the writer run ahead.
        while (!m_WriterNeverWaits && m_BlockSize * m_MaxBufferedBlocks < m_Buffered)
        {
            m_Lock.Unlock();
            m_WakeUp.Wait();
            m_Lock.Lock();
        }
        // Checked after the wait, since Advance may have moved the window meanwhile. Write then
        // returns a short count.
        if (position < m_WindowStart)
        {
            m_Lock.Unlock();
            break;
        }
        // With 16-byte blocks and a window start of 32, position 70 gives relative 38: block 2,
        // offset 6, and at most 10 bytes in this pass.
        const uint64_t relative = position - m_WindowStart;
        const uint64_t index = relative / m_BlockSize;
        while (m_Held.size() <= index)
            m_Held.push_back(TakeBlock());
        uint8_t* block = m_Held[index];
        m_Lock.Unlock();

        const uint64_t offset = relative % m_BlockSize;
        uint64_t n = m_BlockSize - offset;
        if (n > size - written)
            n = size - written;
        std::memcpy(block + offset, in + written, n);

        m_Lock.Lock();
        // Measured from the window start, which the reader may have moved.
        const uint64_t end = position + n;
        // Raised after the copy, so Read does not reach bytes still being written. Rewriting
        // earlier bytes leaves the count alone.
        if (end > m_WindowStart + m_Buffered)
            m_Buffered = end - m_WindowStart;
        m_Lock.Unlock();
        written += n;
        position += n;
    }
    return written;
}

uint64_t WindowMemoryFileData::Read(uint64_t position, uint64_t size, void* buffer)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t copied = 0;
    while (copied < size)
    {
        m_Lock.Lock();
        const uint64_t end = m_WindowStart + m_Buffered;
        if (position < m_WindowStart || position >= end)
        {
            m_Lock.Unlock();
            break;
        }
        const uint64_t relative = position - m_WindowStart;
        const uint64_t index = relative / m_BlockSize;
        if (index >= m_Held.size())
        {
            m_Lock.Unlock();
            break;
        }
        const uint8_t* block = m_Held[index];
        m_Lock.Unlock();

        const uint64_t offset = relative % m_BlockSize;
        uint64_t n = m_BlockSize - offset;
        if (n > size - copied)
            n = size - copied;
        // The last block may be partly filled; the copy stops at the end seen under the lock.
        if (n > end - position)
            n = end - position;
        std::memcpy(out + copied, block + offset, n);
        copied += n;
        position += n;
    }
    return copied;
}

void WindowMemoryFileData::Advance(uint64_t position)
{
    m_Lock.Lock();
    size_t moved = 0;
    // The comparison is strict: with 16-byte blocks from 0, Advance(16) recycles nothing and
    // Advance(17) recycles the first block.
    while (moved < m_Held.size() && m_WindowStart + m_BlockSize < position)
    {
        m_Spare.push_back(m_Held[moved]);
        m_WindowStart += m_BlockSize;
        // A partly filled last block holds less than m_BlockSize, and the unsigned subtraction
        // would wrap.
        m_Buffered = m_Buffered > m_BlockSize ? m_Buffered - m_BlockSize : 0;
        ++moved;
    }
    if (moved == 0)
    {
        m_Lock.Unlock();
        return;
    }
    // Closes the gap at the front, so that m_Held[0] matches the new window start again.
    std::memmove(m_Held.data(), m_Held.data() + moved, (m_Held.size() - moved) * sizeof(uint8_t*));
    m_Held.resize_uninitialized(m_Held.size() - moved);
    const bool wake = !m_WriterNeverWaits;
    m_Lock.Unlock();
    if (wake)
        m_WakeUp.Release();
}

void WindowMemoryFileData::SetWriterBlocking(bool enabled)
{
    if (enabled)
    {
        m_WakeUp.Reset();
        MutexAutoLock lock(m_Lock);
        // Once the destructor has begun, blocking stays off.
        if (!m_Ended)
            m_WriterNeverWaits = false;
        return;
    }
    {
        MutexAutoLock lock(m_Lock);
        m_WriterNeverWaits = true;
    }
    m_WakeUp.Release();
}

void WindowMemoryFileData::SetMaxBufferedBlocks(uint64_t count)
{
    {
        MutexAutoLock lock(m_Lock);
        // A bound of zero would hold the writer while even one byte is buffered.
        m_MaxBufferedBlocks = count > 0 ? count : 1;
    }
    // A writer waiting on the old bound looks again.
    m_WakeUp.Release();
}

uint64_t WindowMemoryFileData::Size()
{
    MutexAutoLock lock(m_Lock);
    // Counts from the start of the stream, recycled bytes included: a start of 32 with 10 buffered
    // gives 42.
    return m_WindowStart + m_Buffered;
}

uint64_t WindowMemoryFileData::GetWindowStart()
{
    MutexAutoLock lock(m_Lock);
    return m_WindowStart;
}

// Refused, with a null pointer: the bytes lie in separate blocks and the earliest may be gone.
bool WindowMemoryFileData::LockData(void** data)
{
    *data = nullptr;
    return false;
}

void WindowMemoryFileData::UnlockData(void*) {}

// Ignored: the length follows from what Write and Advance have done.
void WindowMemoryFileData::Resize(uint64_t) {}
