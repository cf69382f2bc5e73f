#pragma once
// A stream of bits, written from the most significant bit of each byte down.
// Typed numbers go in network byte order; reads past the end fail and leave
// the destination untouched. One stream belongs to one thread at a time.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace RakNet
{
struct SystemAddress;
struct RakNetGUID;

class BitStream
{
public:
    BitStream() = default;
    // Copies the bytes (copyData is accepted for the familiar signature).
    BitStream(const unsigned char* data, size_t lengthInBytes, bool copyData = true);

    void Reset();
    void ResetReadPointer() { m_ReadOffset = 0; }
    void ResetWritePointer() { m_BitsUsed = 0; }

    // Writes the bits of input: each whole byte from its most significant bit
    // down, then, right-aligned, the low bits of the next byte.
    void WriteBits(const unsigned char* input, size_t numberOfBits, bool rightAlignedBits = true);
    bool ReadBits(unsigned char* output, size_t numberOfBits, bool alignBitsToRight = true);
    void Write0() { WriteBit(false); }
    void Write1() { WriteBit(true); }
    void WriteBit(bool bit);
    bool ReadBit(bool& bit);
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
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        ReverseToNetworkOrder(bytes, sizeof(T));
        WriteBits(bytes, sizeof(T) * 8, true);
    }
    template <typename T> std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>, bool> Read(T& value)
    {
        unsigned char bytes[sizeof(T)];
        if (!ReadBits(bytes, sizeof(T) * 8, true))
            return false;
        ReverseToNetworkOrder(bytes, sizeof(T));
        std::memcpy(&value, bytes, sizeof(T));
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
    static void ReverseToNetworkOrder(unsigned char* bytes, size_t count);
    void Reserve(size_t bits);

    std::vector<unsigned char> m_Data;
    size_t m_BitsUsed = 0;
    size_t m_ReadOffset = 0;
};
} // namespace RakNet
