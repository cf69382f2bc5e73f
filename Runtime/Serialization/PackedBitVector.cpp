/*
 * Packs arrays of floats, unsigned integers and quaternions into a continuous run of bits and
 * unpacks them again. Packing first picks a bit size, from the value range for floats or the
 * largest value for integers, then sizes a zeroed byte array and ORs each item in through
 * WriteBits. Unpacking first tests the stored count and bit size against the data held, and only
 * then reads items back through BitReader or DecodeFloats. Quaternions use a fixed 32-bit record
 * instead of a stored bit size.
 */
#include "Runtime/Serialization/PackedBitVector.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// The low bits set, so 10 gives 1023 and 0 gives 0. Shifting a 64-bit value by 64 is undefined,
// hence the separate case.
uint64_t BitMask(int bits)
{
    return bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
}

uint64_t ByteCountFor(uint64_t count, int bits)
{
    // Rounds up to whole bytes: 3 items of 10 bits are 30 bits, and (30 + 7) / 8 gives 4.
    return (count * uint64_t(bits) + 7) / 8;
}

// Whether data of this size holds count items of bits bits (64-bit sums: a
// count and bit size from a file cannot overflow them).
bool HoldsItems(size_t dataSize, uint64_t count, int bits)
{
    return bits >= 0 && bits <= 32 && uint64_t(dataSize) >= ByteCountFor(count, bits);
}

uint64_t LoadLittleEndian64(const uint8_t* p)
{
    // memcpy because p may have any alignment. On big-endian machines the swap keeps stream bit k
    // at bit k of the word.
    uint64_t word;
    std::memcpy(&word, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    return word;
}

// Items of at most 32 bits start at most 7 bits into a byte, so one 64-bit
// window always covers them; near the end the window is built byte by byte.
class BitReader
{
public:
    BitReader(const uint8_t* data, size_t size, int bits)
        : m_Data(data), m_Size(size), m_Bits(bits), m_Mask(BitMask(bits))
    {
    }

    uint32_t At(uint64_t bitPosition) const
    {
        const size_t byte = size_t(bitPosition >> 3);
        uint64_t word;
        if (byte + 8 <= m_Size)
            word = LoadLittleEndian64(m_Data + byte);
        else
        {
            word = 0;
            // Bytes past the end count as zeros, so a window that overlaps the end never reads
            // beyond m_Size.
            for (size_t i = 0; byte + i < m_Size && i < 8; ++i)
                word |= uint64_t(m_Data[byte + i]) << (8 * i);
        }
        return uint32_t((word >> (bitPosition & 7)) & m_Mask);
    }
    int Bits() const { return m_Bits; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    int m_Bits;
    uint64_t m_Mask;
};

// count items of bits bits from firstBit, each q * scale + start in double.
// Whole bytes and 16-bit items read straight; other sizes through a 64-bit
// window while it lies inside the data, byte by byte at the end.
inline void DecodeFloats(const uint8_t* data, size_t size, int bits, uint64_t firstBit, uint64_t count, double scale,
                         double start, float* out)
{
    // With 8 or 16 bits and a byte-aligned start, every following item is byte-aligned too, so no
    // shift or mask is needed.
    if ((firstBit & 7) == 0 && (bits == 8 || bits == 16))
    {
        const uint8_t* p = data + (firstBit >> 3);
        if (bits == 8)
            for (uint64_t i = 0; i < count; ++i)
                out[i] = float(double(p[i]) * scale + start);
        else
            for (uint64_t i = 0; i < count; ++i)
                out[i] = float(double(uint32_t(p[2 * i]) | (uint32_t(p[2 * i + 1]) << 8)) * scale + start);
        return;
    }
    const uint64_t mask = BitMask(bits);
    uint64_t i = 0;
    uint64_t bit = firstBit;
    if (size >= 8)
    {
        // Last bit position whose test guarantees a full 8-byte load. With 10 bytes it is 16;
        // positions 17 to 23 also start in byte 2 but go to the tail reader, which gives the same
        // values.
        const uint64_t lastWindowBit = uint64_t(size - 8) * 8;
        for (; i < count && bit <= lastWindowBit; ++i, bit += uint64_t(bits))
            out[i] = float(double((LoadLittleEndian64(data + (bit >> 3)) >> (bit & 7)) & mask) * scale + start);
    }
    const BitReader tail(data, size, bits);
    for (; i < count; ++i, bit += uint64_t(bits))
        out[i] = float(double(tail.At(bit)) * scale + start);
}

// Writes into zeroed data; the value already fits its bits.
void WriteBits(uint8_t* data, uint64_t bitPosition, int bits, uint64_t value)
{
    if (bits == 0)
        return;
    const size_t byte = size_t(bitPosition >> 3);
    const int shift = int(bitPosition & 7);
    const uint64_t shifted = value << shift;
    // Bytes the item touches: 10 bits at position 13 start in byte 1 with shift 5, and (5 + 10 +
    // 7) / 8 gives 2 bytes. The largest case, 32 bits at shift 7, still fits the 64-bit value.
    const int byteCount = (shift + bits + 7) / 8;
    for (int i = 0; i < byteCount; ++i)
        data[byte + i] |= uint8_t(shifted >> (8 * i));
}

// [0, 1], with NaN going to 0.
float Clamp01(float v)
{
    // NaN fails the first comparison and so takes the 0 branch; testing the upper bound first with
    // the operands turned round could let it through.
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

int SignificantBits(uint32_t v)
{
    // __builtin_clz is undefined for 0, so 0 is answered separately. 5 has 29 leading zeros and
    // needs 3 bits.
    return v == 0 ? 0 : 32 - __builtin_clz(v);
}

template <class T> void PackIntsImpl(PackedIntVector& vector, const T* values, int count)
{
    if (count < 0)
        count = 0;
    uint32_t largest = 0;
    for (int i = 0; i < count; ++i)
        if (uint32_t(values[i]) > largest)
            largest = uint32_t(values[i]);
    // The widest value sets the size for all items. If all are 0 the size is 0 bits, no data is
    // stored, and the count alone restores the array.
    const int bits = SignificantBits(largest);
    vector.m_NumItems = uint32_t(count);
    vector.m_BitSize = uint8_t(bits);
    vector.m_Data.clear();
    // Neighbouring items share bytes and WriteBits only ORs, so the buffer must start as zeros;
    // clearing first makes sure no earlier content survives.
    vector.m_Data.resize_initialized(size_t(ByteCountFor(uint64_t(count), bits)), 0);
    for (int i = 0; i < count; ++i)
        WriteBits(vector.m_Data.data(), uint64_t(i) * uint64_t(bits), bits, uint32_t(values[i]));
}

template <class T> bool UnpackIntsImpl(const PackedIntVector& vector, T* out)
{
    if (!vector.IsConsistent())
        return false;
    const int bits = vector.m_BitSize;
    const BitReader reader(vector.m_Data.data(), vector.m_Data.size(), bits);
    for (uint32_t i = 0; i < vector.m_NumItems; ++i)
        out[i] = bits == 0 ? T(0) : T(reader.At(uint64_t(i) * uint64_t(bits)));
    return true;
}

// Each quaternion takes 32 bits: 3 of header, then 9 + 10 + 10 for the three stored components.
constexpr int kQuatHeaderBits = 3;
int QuatComponentBits(int component, int largest)
{
    // The component after the largest, wrapping round, gets the 9 bits: with largest 3 that is
    // component 0. Packing and unpacking must both use this rule or the bit positions drift apart.
    return component == (largest + 1) % 4 ? 9 : 10;
}
} // namespace

// ---- floats

void PackedFloatVector::PackFloats(const float* values, int itemsPerChunk, int strideInBytes, int chunkCount,
                                   int bitSize, bool adjustBitSize)
{
    if (itemsPerChunk < 0)
        itemsPerChunk = 0;
    if (chunkCount < 0)
        chunkCount = 0;
    const uint8_t* base = reinterpret_cast<const uint8_t*>(values);
    auto valueAt = [&](int chunk, int item)
    { return reinterpret_cast<const float*>(base + size_t(chunk) * size_t(strideInBytes))[item]; };

    // NaN fails both comparisons below, so it doesn't affect the range; later Clamp01 turns it
    // into item 0, which unpacks as the minimum.
    float minimum = std::numeric_limits<float>::infinity();
    float maximum = -std::numeric_limits<float>::infinity();
    for (int c = 0; c < chunkCount; ++c)
        for (int i = 0; i < itemsPerChunk; ++i)
        {
            const float v = valueAt(c, i);
            if (v < minimum)
                minimum = v;
            if (v > maximum)
                maximum = v;
        }
    const float range = maximum - minimum;

    // Worked out in double and clamped before it becomes an integer: a tiny
    // range makes the adjustment negative, an infinite one unbounded.
    double bits = double(bitSize);
    // Treats bitSize as the precision for a range of 1 and adds bits for wider ranges: 16 bits
    // with a range of 5 becomes 16 + 3 = 19, and a range of 0.25 gives 14.
    if (adjustBitSize && range > 0.0f)
        bits += std::ceil(std::log2(double(range)));
    bits = bits < 0.0 ? 0.0 : (bits > 32.0 ? 32.0 : bits);
    int bitCount = int(bits);
    // Equal values need no items: m_Start alone reproduces them.
    if (minimum == maximum)
        bitCount = 0;

    const uint64_t count = uint64_t(itemsPerChunk) * uint64_t(chunkCount);
    m_Start = minimum;
    m_Range = range;
    m_BitSize = uint8_t(bitCount);
    m_NumItems = uint32_t(count);
    m_Data.clear();
    m_Data.resize_initialized(size_t(ByteCountFor(count, bitCount)), 0);
    if (bitCount == 0)
        return;

    const float inverseRange = range != 0.0f ? 1.0f / range : 0.0f;
    const uint64_t largestItem = BitMask(bitCount);
    const float maxQuantised = float(largestItem);
    uint64_t bitPosition = 0;
    for (int c = 0; c < chunkCount; ++c)
        for (int i = 0; i < itemsPerChunk; ++i)
        {
            // Position within the range from 0 to 1, then rounded to the nearest step. For 8 bits
            // over -1 to 1, the value 0 gives 0.5, item 128, and unpacks as about 0.004.
            const float u = Clamp01((valueAt(c, i) - minimum) * inverseRange);
            // From 25 bits up the single-precision product rounds past the
            // largest item; it is held to the largest item.
            uint64_t q = uint64_t(maxQuantised * u + 0.5f);
            if (q > largestItem)
                q = largestItem;
            WriteBits(m_Data.data(), bitPosition, bitCount, q);
            bitPosition += uint64_t(bitCount);
        }
}

bool PackedFloatVector::IsConsistent() const
{
    return HoldsItems(m_Data.size(), m_NumItems, m_BitSize);
}

bool PackedFloatVector::CanUnpack(uint64_t startItem, uint64_t count) const
{
    // startItem is tested first so that the subtraction cannot wrap; comparing startItem + count
    // instead could overflow.
    return IsConsistent() && startItem <= m_NumItems && count <= uint64_t(m_NumItems) - startItem;
}

bool PackedFloatVector::UnpackFloats(float* out, int itemsPerChunk, int strideInBytes, int startItem,
                                     int chunkCount) const
{
    if (itemsPerChunk <= 0 || startItem < 0)
        return false;
    const uint64_t chunks = chunkCount == -1 ? uint64_t(m_NumItems / uint32_t(itemsPerChunk)) : uint64_t(chunkCount);
    if (chunkCount < -1 || !CanUnpack(uint64_t(startItem), chunks * uint64_t(itemsPerChunk)))
        return false;

    const int bits = m_BitSize;
    uint8_t* base = reinterpret_cast<uint8_t*>(out);
    // Must come before the scale below, whose divisor BitMask(0) is 0.
    if (bits == 0)
    {
        for (uint64_t c = 0; c < chunks; ++c)
        {
            float* chunk = reinterpret_cast<float*>(base + c * uint64_t(strideInBytes));
            for (int i = 0; i < itemsPerChunk; ++i)
                chunk[i] = m_Start;
        }
        return true;
    }
    // Maps the largest item to m_Start + m_Range. Double holds every 32-bit item exactly, which
    // float does not.
    const double scale = double(m_Range) / double(BitMask(bits));
    const double start = double(m_Start);
    const uint64_t firstBit = uint64_t(startItem) * uint64_t(bits);
    if (uint64_t(strideInBytes) == uint64_t(itemsPerChunk) * sizeof(float))
    {
        // One run of items: the common case of a whole channel or array.
        DecodeFloats(m_Data.data(), m_Data.size(), bits, firstBit, chunks * uint64_t(itemsPerChunk), scale, start, out);
        return true;
    }
    // The stride spaces only the output; packed chunks follow each other without gaps, so the bit
    // position advances by the items alone.
    uint64_t bitPosition = firstBit;
    for (uint64_t c = 0; c < chunks; ++c)
    {
        float* chunk = reinterpret_cast<float*>(base + c * uint64_t(strideInBytes));
        DecodeFloats(m_Data.data(), m_Data.size(), bits, bitPosition, uint64_t(itemsPerChunk), scale, start, chunk);
        bitPosition += uint64_t(itemsPerChunk) * uint64_t(bits);
    }
    return true;
}

// ---- integers

void PackedIntVector::PackInts(const uint32_t* values, int count)
{
    PackIntsImpl(*this, values, count);
}
void PackedIntVector::PackInts(const uint16_t* values, int count)
{
    PackIntsImpl(*this, values, count);
}
bool PackedIntVector::UnpackInts(uint32_t* out) const
{
    return UnpackIntsImpl(*this, out);
}
bool PackedIntVector::UnpackInts(uint16_t* out) const
{
    return UnpackIntsImpl(*this, out);
}
bool PackedIntVector::IsConsistent() const
{
    return HoldsItems(m_Data.size(), m_NumItems, m_BitSize);
}

// ---- quaternions

void PackedQuatVector::PackQuats(const Quaternionf* values, int count)
{
    if (count < 0)
        count = 0;
    m_NumItems = uint32_t(count);
    m_Data.clear();
    m_Data.resize_initialized(size_t(count) * 4, 0);
    uint64_t bitPosition = 0;
    for (int q = 0; q < count; ++q)
    {
        const Quaternionf& value = values[q];
        int largest = 0;
        // On a tie the lower index stays, since only a strictly greater magnitude replaces it.
        for (int k = 1; k < 4; ++k)
            if (std::fabs(value[k]) > std::fabs(value[largest]))
                largest = k;
        // Bits 0 and 1 hold the index of the dropped component and bit 2 its sign: a negative
        // component 2 gives 2 | 4 = 6.
        const uint32_t header = uint32_t(largest) | (value[largest] < 0.0f ? 4u : 0u);
        WriteBits(m_Data.data(), bitPosition, kQuatHeaderBits, header);
        bitPosition += kQuatHeaderBits;
        for (int k = 0; k < 4; ++k)
        {
            if (k == largest)
                continue;
            const int bits = QuatComponentBits(k, largest);
            const float maxRaw = float(BitMask(bits));
            // Maps -1..1 to 0..maxRaw and truncates: 0 in 10 bits is 511.5, stored as 511, which
            // reads back as about -0.001.
            const uint64_t raw = uint64_t(maxRaw * Clamp01((value[k] + 1.0f) * 0.5f));
            WriteBits(m_Data.data(), bitPosition, bits, raw);
            bitPosition += uint64_t(bits);
        }
    }
}

bool PackedQuatVector::IsConsistent() const
{
    return uint64_t(m_Data.size()) >= uint64_t(m_NumItems) * 4;
}

bool PackedQuatVector::UnpackQuats(Quaternionf* out) const
{
    if (!IsConsistent())
        return false;
    uint64_t bitPosition = 0;
    // A reader's mask is fixed when it is built, so each field width has its own reader over the
    // same data.
    const BitReader headerReader(m_Data.data(), m_Data.size(), kQuatHeaderBits);
    const BitReader nineBits(m_Data.data(), m_Data.size(), 9);
    const BitReader tenBits(m_Data.data(), m_Data.size(), 10);
    for (uint32_t q = 0; q < m_NumItems; ++q)
    {
        const uint32_t header = headerReader.At(bitPosition);
        bitPosition += kQuatHeaderBits;
        const int largest = int(header % 4);
        float sum = 0.0f;
        Quaternionf value;
        for (int k = 0; k < 4; ++k)
        {
            if (k == largest)
                continue;
            const int bits = QuatComponentBits(k, largest);
            const uint32_t raw = (bits == 9 ? nineBits : tenBits).At(bitPosition);
            bitPosition += uint64_t(bits);
            // Reverses the mapping in PackQuats: raw 0 gives -1 and the largest raw value gives 1.
            value[k] = float(raw) / (float(BitMask(bits)) / 2.0f) - 1.0f;
            sum += value[k] * value[k];
        }
        // Damaged data can make the sum exceed 1; the root is then 0, not NaN.
        const float rest = 1.0f - sum;
        value[largest] = rest > 0.0f ? std::sqrt(rest) : 0.0f;
        // The square root is never negative, so the sign comes from header bit 2.
        if ((header & 4) != 0)
            value[largest] = -value[largest];
        out[q] = value;
    }
    return true;
}

MeshCompressionSettings GetMeshCompressionSettings(int level)
{
    // Columns are vertex, normal, uv and color bits; higher levels use fewer bits.
    static const MeshCompressionSettings kRows[3] = {
        {20, 8, 16, 8},
        {16, 8, 10, 6},
        {10, 6, 8, 4},
    };
    // Level 0 or below uses the first row and level 4 or above the last, so the index stays within
    // the table.
    const int row = level < 1 ? 0 : (level > 3 ? 2 : level - 1);
    return kRows[row];
}
