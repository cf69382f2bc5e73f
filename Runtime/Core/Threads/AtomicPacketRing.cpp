#include "Runtime/Core/Threads/AtomicPacketRing.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"

#include <cstdio>
#include <cstring>

AtomicPacketRing::AtomicPacketRing(uint32_t size)
    : m_Buffer(static_cast<uint8_t*>(QUELT_MALLOC_ALIGNED(kMemThread, size, 16))), m_End(m_Buffer + size), m_Size(size),
      m_ReadPosition(0), m_CommittedPosition(0), m_ReservedPosition(0)
{
}

AtomicPacketRing::~AtomicPacketRing()
{
    QUELT_FREE(kMemThread, m_Buffer);
}

void* AtomicPacketRing::Reserve(uint32_t length)
{
    uint64_t rounded = (uint64_t(length) + 3u) & ~uint64_t(3);
    // A packet that is as long as the ring or longer can never fit (the ring
    // never fills completely); without this it would wrap onto itself.
    if (4u + rounded >= m_Size)
        return nullptr;
    // Positions count bytes from the start and wrap only at 2^32, a multiple
    // of the size: a writer held up between its loads and its exchange while
    // the others go round the ring cannot match a position of an older lap.
    uint32_t write = __atomic_load_n(&m_ReservedPosition, __ATOMIC_RELAXED);
    for (;;)
    {
        uint32_t read = __atomic_load_n(&m_ReadPosition, __ATOMIC_ACQUIRE);
        if (int32_t(write - read) < 0)
        {
            // The reader passed this writer's stale reservation point.
            write = __atomic_load_n(&m_ReservedPosition, __ATOMIC_RELAXED);
            continue;
        }
        if (uint64_t(write - read) + 4u + rounded >= m_Size)
            return nullptr;
        if (__atomic_compare_exchange_n(&m_ReservedPosition, &write, write + 4u + uint32_t(rounded), true,
                                        __ATOMIC_ACQ_REL, __ATOMIC_RELAXED))
            break;
    }
    uint8_t* header = m_Buffer + (write & (m_Size - 1));
    std::memcpy(header, &length, sizeof(length));
    return header;
}

void AtomicPacketRing::WriteAt(void* header, const void* source, uint32_t offset, uint32_t count)
{
    const uint8_t* from = static_cast<const uint8_t*>(source);
    uint64_t destination = uint64_t(HeaderOffset(header)) + 4u + offset;
    if (destination < m_Size)
    {
        uint32_t first = uint32_t(m_Size - destination) < count ? uint32_t(m_Size - destination) : count;
        std::memcpy(m_Buffer + destination, from, first);
        std::memcpy(m_Buffer, from + first, count - first);
    }
    else
    {
        std::memcpy(m_Buffer + (destination - m_Size), from, count);
    }
}

void AtomicPacketRing::Commit(void* header, const void* source, uint32_t offset, uint32_t count)
{
    if (source && count > 0)
        WriteAt(header, source, offset, count);
    uint32_t length;
    std::memcpy(&length, header, sizeof(length));
    const uint32_t mask = m_Size - 1;
    const uint32_t place = HeaderOffset(header);
    const uint32_t span = 4u + RoundUp4(length);
    for (;;)
    {
        // The unpublished reservations before this one span less than the
        // ring, so the published end reaches this place first at this packet.
        uint32_t committed = __atomic_load_n(&m_CommittedPosition, __ATOMIC_RELAXED);
        if ((committed & mask) == place &&
            __atomic_compare_exchange_n(&m_CommittedPosition, &committed, committed + span, false, __ATOMIC_RELEASE,
                                        __ATOMIC_RELAXED))
            return;
        // An earlier reservation is not published yet.
        Thread::Sleep(0.000001);
    }
}

bool AtomicPacketRing::Pop(void* destination, uint32_t capacity)
{
    uint32_t mask = m_Size - 1;
    uint32_t read = __atomic_load_n(&m_ReadPosition, __ATOMIC_RELAXED);
    for (;;)
    {
        if (read == __atomic_load_n(&m_CommittedPosition, __ATOMIC_ACQUIRE))
            return false;
        uint32_t length;
        std::memcpy(&length, m_Buffer + (read & mask), sizeof(length));
        uint32_t rounded = RoundUp4(length);
        uint32_t payload = (read + 4u) & mask;
        uint32_t next = read + 4u + rounded;
        if (rounded > capacity)
        {
            // Copying it would overrun the destination; skip the packet so
            // the ones behind it still arrive.
            char message[128];
            std::snprintf(message, sizeof(message),
                          "Dropped a packet of %u bytes: it does not fit the %u-byte destination.", length, capacity);
            ErrorString(message);
            read = next;
            __atomic_store_n(&m_ReadPosition, read, __ATOMIC_RELEASE);
            continue;
        }
        if (rounded > 0)
        {
            uint8_t* to = static_cast<uint8_t*>(destination);
            uint32_t first = m_Size - payload < rounded ? m_Size - payload : rounded;
            std::memcpy(to, m_Buffer + payload, first);
            std::memcpy(to + first, m_Buffer, rounded - first);
        }
        __atomic_store_n(&m_ReadPosition, next, __ATOMIC_RELEASE);
        return true;
    }
}
