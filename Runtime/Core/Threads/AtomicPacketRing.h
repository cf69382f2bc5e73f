#pragma once
// A ring of variable-length packets with any number of writers and exactly
// one reader. A packet is a 32-bit length header (the payload length as
// given) followed by the payload rounded up to 4 bytes; header and payload
// wrap around the end of the buffer independently. Writers reserve, write and
// commit; packets become visible strictly in reservation order. The ring
// owns its buffer (Thread label) and never fills completely.

#include <cstdint>

class AtomicPacketRing
{
public:
    // size: a power of two.
    explicit AtomicPacketRing(uint32_t size);
    ~AtomicPacketRing();
    AtomicPacketRing(const AtomicPacketRing&) = delete;
    AtomicPacketRing& operator=(const AtomicPacketRing&) = delete;

    // Any writer: reserves a packet of the payload length and returns its
    // header, or null when the ring is full or the packet could never fit.
    void* Reserve(uint32_t length);
    // Copies count bytes into the reserved packet's payload at offset.
    void WriteAt(void* header, const void* source, uint32_t offset, uint32_t count);
    // As WriteAt (when source is given and count > 0), then publishes the
    // packet once every earlier reservation has been published.
    void Commit(void* header, const void* source, uint32_t offset, uint32_t count);
    // The reader: copies the oldest published payload (rounded-up length)
    // into destination and returns true, or returns false when empty. A
    // packet larger than capacity is dropped with an error, never copied.
    bool Pop(void* destination, uint32_t capacity);

    uint32_t GetSize() const { return m_Size; }

private:
    uint32_t HeaderOffset(const void* header) const { return uint32_t(static_cast<const uint8_t*>(header) - m_Buffer); }
    static uint32_t RoundUp4(uint32_t length) { return (length + 3u) & ~3u; }

    uint8_t* m_Buffer;
    uint8_t* m_End;
    uint32_t m_Size;
    uint32_t m_ReadPosition;
    uint32_t m_CommittedPosition;
    uint32_t m_ReservedPosition;
};
