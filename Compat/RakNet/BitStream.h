#pragma once
// A stream of bits, written from the most significant bit of each byte down.
// Typed numbers go in network byte order; reads past the end fail and leave
// the destination untouched. One stream belongs to one thread at a time.
// Bits go in up to 57 at a time through one 8-byte store, so the buffer keeps
// 8 bytes of slack behind the last used byte; bits behind the write position
// are zero in every byte in use.

#include "Runtime/Core/Utilities/ByteOrder.h"

#include <cstddef>
#include <cstdint>
#include <bit>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace RakNet
{
struct SystemAddress;
struct RakNetGUID;
class BitWriter;

class BitStream
{
public:
    BitStream() = default;
    // Copies the bytes (copyData is accepted for the familiar signature).
    BitStream(const unsigned char* data, size_t lengthInBytes, bool copyData = true);

    void Reset()
    {
        m_BitsUsed = 0;
        m_ReadOffset = 0;
    }
    void ResetReadPointer() { m_ReadOffset = 0; }
    void ResetWritePointer() { m_BitsUsed = 0; }

    // Writes the bits of input: each whole byte from its most significant bit
    // down, then, right-aligned, the low bits of the next byte.
    void WriteBits(const unsigned char* input, size_t numberOfBits, bool rightAlignedBits = true);
    bool ReadBits(unsigned char* output, size_t numberOfBits, bool alignBitsToRight = true);
    void Write0() { PutBits(0, 1); }
    void Write1() { PutBits(1, 1); }
    void WriteBit(bool bit) { PutBits(bit ? 1u : 0u, 1); }
    bool ReadBit(bool& bit)
    {
        if (m_ReadOffset >= m_BitsUsed)
            return false;
        bit = (m_Data[m_ReadOffset >> 3] & (0x80u >> (m_ReadOffset & 7))) != 0;
        ++m_ReadOffset;
        return true;
    }
    // The low count bits of value (count at most 64), most significant first:
    // the form of a count-bit number in network byte order.
    void WriteNumberBits(uint64_t value, unsigned count)
    {
        if (count > 57)
        {
            PutBits((value >> 32) & LowMask(count - 32), count - 32);
            PutBits(value & 0xFFFFFFFFu, 32);
        }
        else if (count > 0)
            PutBits(value & LowMask(count), count);
    }
    void WriteAlignedBytes(const unsigned char* input, size_t numberOfBytes);
    bool ReadAlignedBytes(unsigned char* output, size_t numberOfBytes);
    void Write(const char* input, size_t numberOfBytes) { WriteBytes(input, numberOfBytes); }
    bool Read(char* output, size_t numberOfBytes) { return ReadBytes(output, numberOfBytes); }
    void WriteBytes(const void* input, size_t numberOfBytes);
    bool ReadBytes(void* output, size_t numberOfBytes);
    void Write(const BitStream& other);

    void Write(bool value) { WriteBit(value); }
    bool Read(bool& value) { return ReadBit(value); }

    template <typename T> std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>> Write(T value)
    {
        static_assert(sizeof(T) <= 8);
        WriteNumberBits(UnsignedOf(value), sizeof(T) * 8);
    }
    template <typename T> std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>, bool> Read(T& value)
    {
        static_assert(sizeof(T) <= 8);
        constexpr unsigned bits = sizeof(T) * 8;
        if (bits > m_BitsUsed - m_ReadOffset)
            return false;
        uint64_t number = 0;
        if constexpr (bits > 57)
        {
            number = TakeBits(bits - 32) << 32;
            number |= TakeBits(32);
        }
        else
            number = TakeBits(bits);
        if constexpr (sizeof(T) == 1)
            value = std::bit_cast<T>(static_cast<uint8_t>(number));
        else if constexpr (sizeof(T) == 2)
            value = std::bit_cast<T>(static_cast<uint16_t>(number));
        else if constexpr (sizeof(T) == 4)
            value = std::bit_cast<T>(static_cast<uint32_t>(number));
        else
            value = std::bit_cast<T>(number);
        return true;
    }

    void Write(const SystemAddress& address);
    bool Read(SystemAddress& address);
    void Write(const RakNetGUID& guid);
    bool Read(RakNetGUID& guid);

    void IgnoreBits(size_t numberOfBits);
    void IgnoreBytes(size_t numberOfBytes) { IgnoreBits(numberOfBytes * 8); }
    void SetReadOffset(size_t bitOffset) { m_ReadOffset = bitOffset <= m_BitsUsed ? bitOffset : m_BitsUsed; }
    void AlignReadToByteBoundary();
    void AlignWriteToByteBoundary();

    size_t GetNumberOfBitsUsed() const { return m_BitsUsed; }
    size_t GetWriteOffset() const { return m_BitsUsed; }
    size_t GetNumberOfBytesUsed() const { return (m_BitsUsed + 7) / 8; }
    size_t GetReadOffset() const { return m_ReadOffset; }
    size_t GetNumberOfUnreadBits() const { return m_BitsUsed - m_ReadOffset; }
    const unsigned char* GetData() const { return m_Data.data(); }
    unsigned char* GetData() { return m_Data.data(); }

private:
    friend class BitWriter;
    static constexpr size_t kSlackBytes = 8;

    static constexpr uint64_t LowMask(unsigned count)
    {
        return count >= 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1;
    }
    template <typename T> static uint64_t UnsignedOf(T value)
    {
        if constexpr (sizeof(T) == 1)
            return std::bit_cast<uint8_t>(value);
        else if constexpr (sizeof(T) == 2)
            return std::bit_cast<uint16_t>(value);
        else if constexpr (sizeof(T) == 4)
            return std::bit_cast<uint32_t>(value);
        else
            return std::bit_cast<uint64_t>(value);
    }

    // Room for count more bits and the slack behind them.
    void Reserve(size_t bits)
    {
        if ((m_BitsUsed + bits + 7) / 8 + kSlackBytes > m_Data.size())
            Grow(bits);
    }
    void Grow(size_t bits);
    // value < 2^count, 1 <= count <= 57: the bits keep the high part of the
    // byte at the write position and clear everything behind them.
    void PutBits(uint64_t value, unsigned count)
    {
        Reserve(count);
        unsigned char* at = m_Data.data() + (m_BitsUsed >> 3);
        const unsigned offset = static_cast<unsigned>(m_BitsUsed & 7);
        uint64_t word = uint64_t(at[0] & (0xFF00u >> offset)) << 56;
        word |= value << (64 - count - offset);
        PutBig64(at, word);
        m_BitsUsed += count;
    }
    // 1 <= count <= 57 unread bits, checked by the caller.
    uint64_t TakeBits(unsigned count)
    {
        const uint64_t word = GetBig64(m_Data.data() + (m_ReadOffset >> 3)) << (m_ReadOffset & 7);
        m_ReadOffset += count;
        return word >> (64 - count);
    }

    std::vector<unsigned char> m_Data;
    size_t m_BitsUsed = 0;
    size_t m_ReadOffset = 0;
};

// Appends numbers to a stream from a register: the bits are gathered into
// 64-bit words and each full word is stored once, so that nothing written is
// read back from memory before the next number (a run of stream writes waits
// at every call on its own last store). The bits are those of WriteNumberBits.
// It takes room for maxBits when made and puts no more than that; until
// Finish (or its end) the stream is used through it alone. The stream's thread.
class BitWriter
{
public:
    BitWriter(BitStream& stream, size_t maxBits) : m_Stream(stream)
    {
        stream.Reserve(maxBits);
        m_At = stream.m_Data.data() + (stream.m_BitsUsed >> 3);
        m_Count = static_cast<unsigned>(stream.m_BitsUsed & 7);
        m_Word = uint64_t(m_At[0] & (0xFF00u >> m_Count)) << 56;
    }
    ~BitWriter()
    {
        if (m_Open)
            Finish();
    }
    BitWriter(const BitWriter&) = delete;
    BitWriter& operator=(const BitWriter&) = delete;

    // The low count bits of value (1 <= count <= 64), most significant first.
    void Put(uint64_t value, unsigned count) { PutFit(value & BitStream::LowMask(count), count); }
    // Put of a value that has no bits above its count (value < 2^count).
    void PutFit(uint64_t value, unsigned count)
    {
        const unsigned total = m_Count + count;
        if (total < 64)
        {
            m_Word |= value << (64 - total);
            m_Count = total;
            return;
        }
        // The word is full: its last bits are the value's high ones, and the
        // next word starts with the rest (none when rest is 0: two shifts,
        // since one of 64 is undefined).
        const unsigned rest = total - 64;
        m_Word |= value >> rest;
        PutBig64(m_At, m_Word);
        m_At += 8;
        m_Word = (value << 1) << (63 - rest);
        m_Count = rest;
    }
    // count zero bits (count <= 64).
    void Skip(unsigned count)
    {
        const unsigned total = m_Count + count;
        if (total < 64)
        {
            m_Count = total;
            return;
        }
        PutBig64(m_At, m_Word);
        m_At += 8;
        m_Word = 0;
        m_Count = total - 64;
    }
    // Stores the last word (zeros behind its bits) and hands the stream back;
    // the writer puts nothing more.
    void Finish()
    {
        PutBig64(m_At, m_Word);
        m_Stream.m_BitsUsed = static_cast<size_t>(m_At - m_Stream.m_Data.data()) * 8 + m_Count;
        m_Open = false;
    }

private:
    BitStream& m_Stream;
    unsigned char* m_At;
    uint64_t m_Word;
    unsigned m_Count;
    bool m_Open = true;
};
} // namespace RakNet
