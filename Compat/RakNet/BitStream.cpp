/*
 * Moves runs of bits, bytes, addresses and ids in and out of one growing byte buffer. Writes
 * append at m_BitsUsed through WriteBits or the header's PutBits; reads advance m_ReadOffset and
 * fail once m_BitsUsed would be passed. The stream stores no marks between values, so a reader has
 * to repeat the writer's sequence of types and alignments.
 */
#include "Compat/RakNet/BitStream.h"

#include "Compat/RakNet/RakNetTypes.h"

#include <algorithm>
#include <bit>

namespace RakNet
{
BitStream::BitStream(const unsigned char* data, size_t lengthInBytes, bool)
    : m_Data(lengthInBytes + kSlackBytes, 0), m_BitsUsed(lengthInBytes * 8)
{
    if (lengthInBytes > 0)
        std::memcpy(m_Data.data(), data, lengthInBytes);
}

// Doubling keeps many small appends cheap. An empty stream asked for 1 bit gets 1 + 8 = 9 bytes;
// when the ninth bit needs 10, the size goes to 18.
void BitStream::Grow(size_t bits)
{
    const size_t bytes = (m_BitsUsed + bits + 7) / 8 + kSlackBytes;
    m_Data.resize(std::max(bytes, m_Data.size() * 2));
}

void BitStream::WriteBits(const unsigned char* input, size_t numberOfBits, bool rightAlignedBits)
{
    // Makes room for the whole run at once, since the memcpy path below bypasses PutBits and its
    // own Reserve.
    Reserve(numberOfBits);
    size_t whole = numberOfBits / 8;
    // 12 bits are one whole byte and a rest of 4: 0xAB 0x0C right-aligned and 0xAB 0xC0
    // left-aligned both append the bits of 0xABC.
    const unsigned rest = static_cast<unsigned>(numberOfBits % 8);
    if ((m_BitsUsed & 7) == 0)
    {
        if (whole > 0)
            std::memcpy(m_Data.data() + m_BitsUsed / 8, input, whole);
        m_BitsUsed += whole * 8;
        input += whole;
    }
    else
    {
        // Seven bytes at a time: one store carries 56 bits at any offset.
        for (; whole >= 7; whole -= 7, input += 7)
        {
            uint64_t word = 0;
            for (int i = 0; i < 7; ++i)
                word = (word << 8) | input[i];
            PutBits(word, 56);
        }
        for (; whole > 0; --whole)
            PutBits(*input++, 8);
    }
    // The last partial byte: its low bits when right-aligned, else its high ones.
    if (rest > 0)
        PutBits(rightAlignedBits ? (*input & ((1u << rest) - 1)) : (*input >> (8 - rest)), rest);
}

bool BitStream::ReadBits(unsigned char* output, size_t numberOfBits, bool alignBitsToRight)
{
    if (numberOfBits > GetNumberOfUnreadBits())
        return false;
    const unsigned char* data = m_Data.data();
    size_t index = 0;
    while (numberOfBits > 0)
    {
        unsigned take = numberOfBits < 8 ? static_cast<unsigned>(numberOfBits) : 8u;
        size_t pos = m_ReadOffset / 8;
        unsigned offset = static_cast<unsigned>(m_ReadOffset % 8);
        // At offset 4 over 0xAB 0xCD, the first byte gives 0xB0 and the second adds 0x0C, so the
        // value is 0xBC.
        unsigned value = (data[pos] << offset) & 0xFFu;
        if (offset + take > 8)
            value |= data[pos + 1] >> (8 - offset);
        value &= (0xFFu << (8 - take)) & 0xFFu;
        if (take < 8 && alignBitsToRight)
            value >>= (8 - take);
        output[index++] = static_cast<unsigned char>(value);
        m_ReadOffset += take;
        numberOfBits -= take;
    }
    return true;
}

void BitStream::WriteBytes(const void* input, size_t numberOfBytes)
{
    WriteBits(static_cast<const unsigned char*>(input), numberOfBytes * 8, true);
}

bool BitStream::ReadBytes(void* output, size_t numberOfBytes)
{
    // Dividing the unread bits keeps a huge byte count from wrapping in a multiplication by 8.
    if (numberOfBytes > GetNumberOfUnreadBits() / 8)
        return false;
    return ReadBits(static_cast<unsigned char*>(output), numberOfBytes * 8, true);
}

void BitStream::WriteAlignedBytes(const unsigned char* input, size_t numberOfBytes)
{
    AlignWriteToByteBoundary();
    WriteBytes(input, numberOfBytes);
}

bool BitStream::ReadAlignedBytes(unsigned char* output, size_t numberOfBytes)
{
    size_t saved = m_ReadOffset;
    AlignReadToByteBoundary();
    if (!ReadBytes(output, numberOfBytes))
    {
        // Gives back the padding skipped by the alignment, so a failed read moves nothing.
        m_ReadOffset = saved;
        return false;
    }
    return true;
}

void BitStream::Write(const BitStream& other)
{
    // The other stream's bits are left-aligned in its last byte.
    WriteBits(other.m_Data.data(), other.GetNumberOfBitsUsed(), false);
}

void BitStream::Write(const SystemAddress& address)
{
    // The IPv4 bytes as stored, each bit inverted, then the port.
    unsigned char ip[4];
    std::memcpy(ip, &address.binaryAddress, 4);
    for (unsigned char& b : ip)
        b = static_cast<unsigned char>(~b);
    WriteBytes(ip, 4);
    Write<uint16_t>(address.port);
}

bool BitStream::Read(SystemAddress& address)
{
    // 32 address bits and 16 port bits, tested together so that a truncated address changes
    // neither field.
    if (GetNumberOfUnreadBits() < 48)
        return false;
    unsigned char ip[4];
    ReadBytes(ip, 4);
    for (unsigned char& b : ip)
        b = static_cast<unsigned char>(~b);
    std::memcpy(&address.binaryAddress, ip, 4);
    return Read<uint16_t>(address.port);
}

void BitStream::Write(const RakNetGUID& guid)
{
    Write<uint64_t>(guid.g);
}

bool BitStream::Read(RakNetGUID& guid)
{
    return Read<uint64_t>(guid.g);
}

void BitStream::IgnoreBits(size_t numberOfBits)
{
    m_ReadOffset = std::min(m_BitsUsed, m_ReadOffset + numberOfBits);
}

void BitStream::AlignReadToByteBoundary()
{
    // Bit 10 moves to 16 and 16 stays; the clamp matters when the last byte is partial.
    m_ReadOffset = std::min(m_BitsUsed, (m_ReadOffset + 7) / 8 * 8);
}

void BitStream::AlignWriteToByteBoundary()
{
    // 13 bits used give a pad of 3; at a boundary the outer mask turns 8 into 0, a count PutBits
    // does not take.
    if (const unsigned pad = static_cast<unsigned>((8 - (m_BitsUsed & 7)) & 7))
        PutBits(0, pad);
}
} // namespace RakNet
