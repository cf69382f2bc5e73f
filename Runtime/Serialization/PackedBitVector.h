#pragma once
// Packed bit vectors: arrays of values quantised to a number of bits per item
// and stored back to back, least significant bit first (item i of an n-bit
// vector is stream bits i*n .. i*n+n-1, stream bit k being bit k%8 of byte
// k/8). Three forms share the stored type "PackedBitVector": floats over a
// range, unsigned integers, and unit quaternions in 32 bits each.
//
// The unpacking calls check the vector against its own numbers first (bit
// size at most 32, enough data for count and bits, the asked items within
// the count) and answer false without writing anything when it fails, so a
// vector read from a file never makes them read outside its data. Plain
// value types, any thread.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Quaternionf.h"

#include <cstdint>

class PackedFloatVector
{
public:
    PackedFloatVector() : m_NumItems(0), m_Range(0.0f), m_Start(0.0f), m_Data(kMemDynamicArray), m_BitSize(0) {}

    // chunkCount chunks of itemsPerChunk floats, strideInBytes apart.
    void PackFloats(const float* values, int itemsPerChunk, int strideInBytes, int chunkCount, int bitSize,
                    bool adjustBitSize);
    // chunkCount -1 unpacks every chunk from startItem on.
    bool UnpackFloats(float* out, int itemsPerChunk, int strideInBytes, int startItem = 0, int chunkCount = -1) const;
    // Whether count items from startItem can be unpacked.
    bool CanUnpack(uint64_t startItem, uint64_t count) const;
    bool IsConsistent() const;

    uint32_t Count() const { return m_NumItems; }
    bool IsEmpty() const { return m_NumItems == 0; }

    static const char* GetTypeString() { return "PackedBitVector"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Range, "m_Range");
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }

    uint32_t m_NumItems;
    float m_Range;
    float m_Start;
    dynamic_array<uint8_t> m_Data;
    uint8_t m_BitSize;
};

class PackedIntVector
{
public:
    PackedIntVector() : m_NumItems(0), m_Data(kMemDynamicArray), m_BitSize(0) {}

    void PackInts(const uint32_t* values, int count);
    void PackInts(const uint16_t* values, int count);
    // Every item, keeping the low bits of each.
    bool UnpackInts(uint32_t* out) const;
    bool UnpackInts(uint16_t* out) const;
    bool IsConsistent() const;

    uint32_t Count() const { return m_NumItems; }
    bool IsEmpty() const { return m_NumItems == 0; }

    static const char* GetTypeString() { return "PackedBitVector"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }

    uint32_t m_NumItems;
    dynamic_array<uint8_t> m_Data;
    uint8_t m_BitSize;
};

class PackedQuatVector
{
public:
    PackedQuatVector() : m_NumItems(0), m_Data(kMemDynamicArray) {}

    void PackQuats(const Quaternionf* values, int count);
    bool UnpackQuats(Quaternionf* out) const;
    bool IsConsistent() const;

    uint32_t Count() const { return m_NumItems; }
    bool IsEmpty() const { return m_NumItems == 0; }

    static const char* GetTypeString() { return "PackedBitVector"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
    }

    uint32_t m_NumItems;
    dynamic_array<uint8_t> m_Data;
};

// Bit sizes of one mesh compression level.
struct MeshCompressionSettings
{
    int vertexBits;
    int normalBits;
    int uvBits;
    int colorBits;
};

// Levels 1 to 3; a level outside them gets the nearest row.
MeshCompressionSettings GetMeshCompressionSettings(int level);
