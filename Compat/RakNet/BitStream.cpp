#include "Compat/RakNet/BitStream.h"

#include "Compat/RakNet/RakNetTypes.h"

#include <algorithm>
#include <bit>

namespace RakNet
{
BitStream::BitStream(const unsigned char* data, size_t lengthInBytes, bool)
    : m_Data(data, data + lengthInBytes), m_BitsUsed(lengthInBytes * 8)
{
}

void BitStream::Reset()
{
    m_BitsUsed = 0;
    m_ReadOffset = 0;
}

void BitStream::ReverseToNetworkOrder(unsigned char* bytes, size_t count)
{
    if constexpr (std::endian::native == std::endian::little)
        std::reverse(bytes, bytes + count);
}

void BitStream::Reserve(size_t bits)
{
    size_t bytes = (m_BitsUsed + bits + 7) / 8;
    if (bytes > m_Data.size())
        m_Data.resize(std::max(bytes, m_Data.size() * 2));
}

void BitStream::WriteBit(bool bit)
{
    Reserve(1);
    unsigned char& byte = m_Data[m_BitsUsed / 8];
    unsigned mask = 0x80u >> (m_BitsUsed % 8);
    byte = bit ? (byte | mask) : (byte & ~mask);
    ++m_BitsUsed;
}

bool BitStream::ReadBit(bool& bit)
{
    if (m_ReadOffset >= m_BitsUsed)
        return false;
    bit = (m_Data[m_ReadOffset / 8] & (0x80u >> (m_ReadOffset % 8))) != 0;
    ++m_ReadOffset;
    return true;
}

void BitStream::WriteBits(const unsigned char* input, size_t numberOfBits, bool rightAlignedBits)
{
    Reserve(numberOfBits);
    unsigned char* data = m_Data.data();
    size_t index = 0;
    while (numberOfBits > 0)
    {
        unsigned take = numberOfBits < 8 ? static_cast<unsigned>(numberOfBits) : 8u;
        unsigned value = input[index++];
        // The last partial byte: its low bits when right-aligned, else its high ones.
        if (take < 8 && rightAlignedBits)
            value <<= (8 - take);
        unsigned mask = (0xFFu << (8 - take)) & 0xFFu;
        value &= mask;
        size_t pos = m_BitsUsed / 8;
        unsigned offset = static_cast<unsigned>(m_BitsUsed % 8);
        if (offset == 0 && take == 8)
            data[pos] = static_cast<unsigned char>(value);
        else
        {
            data[pos] = static_cast<unsigned char>((data[pos] & ~(mask >> offset)) | (value >> offset));
            if (offset + take > 8)
                data[pos + 1] = static_cast<unsigned char>((data[pos + 1] & ~((mask << (8 - offset)) & 0xFFu)) |
                                                           ((value << (8 - offset)) & 0xFFu));
        }
        m_BitsUsed += take;
        numberOfBits -= take;
    }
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
    m_ReadOffset = std::min(m_BitsUsed, (m_ReadOffset + 7) / 8 * 8);
}

void BitStream::AlignWriteToByteBoundary()
{
    size_t aligned = (m_BitsUsed + 7) / 8 * 8;
    Reserve(aligned - m_BitsUsed);
    while (m_BitsUsed < aligned)
        WriteBit(false);
}
} // namespace RakNet
