#pragma once
// Tests: an object's streamed bytes through its transfer slots, in either
// byte order, and back; stored forms assembled by hand; the type tree and
// bytes of a stored structure (an older layout no running class writes).

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialization/Transfer/CachedReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

template <bool kSwap = false> std::vector<uint8_t> WriteObjectBytes(Object& object, uint32_t flags = 0)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    MemoryCacheWriter backEnd(data);
    StreamedBinaryWrite<kSwap> writer;
    writer.Init(flags, BuildTargetSelection::NoTarget()).StartWriting(backEnd);
    object.VirtualRedirectTransfer(writer);
    EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
    return std::vector<uint8_t>(data.begin(), data.end());
}

// Reads the whole buffer into the object and expects no byte to be left over.
template <bool kSwap = false>
void ReadObjectBytes(const std::vector<uint8_t>& bytes, Object& object, uint32_t flags = 0)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes.begin(), bytes.end());
    MemoryCacheReader backEnd(data);
    StreamedBinaryRead<kSwap> reader;
    reader.SetMemoryLabel(object.GetMemoryLabel());
    CachedReader& cache = reader.Init(flags);
    cache.StartReading(backEnd, 0, data.size());
    object.VirtualRedirectTransfer(reader);
    EXPECT_EQ(cache.FinishReading(), data.size());
    EXPECT_FALSE(cache.IsOutOfBounds());
}

// A streamed read of bytes that may end early (a truncated or damaged
// record); true when the reader ran out of them.
inline bool ReadObjectBytesMayEnd(const std::vector<uint8_t>& bytes, Object& object)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes.begin(), bytes.end());
    MemoryCacheReader backEnd(data);
    StreamedBinaryRead<false> reader;
    CachedReader& cache = reader.Init(0);
    cache.StartReading(backEnd, 0, data.size());
    object.VirtualRedirectTransfer(reader);
    cache.FinishReading();
    return cache.IsOutOfBounds();
}

// Reads the bytes into the object through the tolerant reader over the
// stored tree (renaming fields through `conversions` when given); returns
// the end position, and whether the reader found the data corrupt.
struct TolerantReadResult
{
    uint64_t end = 0;
    bool corrupted = false;
};
inline TolerantReadResult ReadObjectBytesTolerantly(const TypeTree& tree, const std::vector<uint8_t>& bytes,
                                                    Object& object, const AllowNameConversions* conversions = nullptr)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes.begin(), bytes.end());
    MemoryCacheReader backEnd(data);
    SafeBinaryRead safe;
    if (conversions != nullptr)
        safe.SetAllowNameConversions(conversions);
    CachedReader& cache = safe.Init(tree.Root(), 0, int64_t(data.size()), 0, object.GetMemoryLabel());
    cache.StartReading(backEnd, 0, data.size());
    object.VirtualRedirectTransfer(safe);
    TolerantReadResult result;
    result.end = cache.FinishReading();
    result.corrupted = safe.IsCorrupted();
    return result;
}

// A manager's live state (VirtualTransferState) written to bytes and read back.
template <class Manager> std::vector<uint8_t> WriteStateBytes(Manager& manager)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    MemoryCacheWriter backEnd(data);
    StreamedBinaryWrite<false> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).StartWriting(backEnd);
    manager.VirtualTransferState(writer);
    EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
    return std::vector<uint8_t>(data.begin(), data.end());
}

template <class Manager> void ReadStateBytes(const std::vector<uint8_t>& bytes, Manager& manager)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes.begin(), bytes.end());
    MemoryCacheReader backEnd(data);
    StreamedBinaryRead<false> reader;
    CachedReader& cache = reader.Init(0);
    cache.StartReading(backEnd, 0, data.size());
    manager.VirtualTransferState(reader);
    cache.FinishReading();
}

// A stored form assembled by hand, little-endian unless asked otherwise:
// counts and strings padded to 4 bytes as the streamed writer lays them out.
// Tests derive from it for the records of their own class.
struct StoredBytes
{
    explicit StoredBytes(bool big = false) : bigEndian(big) {}
    bool bigEndian = false;
    std::vector<uint8_t> data;
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back(uint8_t(v >> (bigEndian ? 24 - 8 * i : 8 * i)));
    }
    void I32(int32_t v) { U32(uint32_t(v)); }
    void I64(int64_t v)
    {
        for (int i = 0; i < 8; ++i)
            data.push_back(uint8_t(uint64_t(v) >> (bigEndian ? 56 - 8 * i : 8 * i)));
    }
    void F32(float f)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        U32(bits);
    }
    void Byte(uint8_t b) { data.push_back(b); }
    void Align()
    {
        while (data.size() % 4)
            data.push_back(0);
    }
    void Str(const std::string& s)
    {
        U32(uint32_t(s.size()));
        data.insert(data.end(), s.begin(), s.end());
        Align();
    }
    void Strings(const std::vector<std::string>& list)
    {
        U32(uint32_t(list.size()));
        for (const std::string& s : list)
            Str(s);
    }
    // Hash bytes keep their order in either byte order.
    void Hash(const Hash128& h) { data.insert(data.end(), h.bytes, h.bytes + 16); }
    // What every behaviour stores first: its game object (no file, no
    // path) and the enabled byte, aligned.
    void Behaviour(bool enabled)
    {
        I32(0);
        I64(0);
        Byte(enabled ? 1 : 0);
        Align();
    }
};

// The leading fields of a hand-made older behaviour form; the form's own
// Transfer calls TransferBehaviour first.
struct StoredBehaviourFields
{
    int32_t gameObjectFile = 0;
    int64_t gameObjectPath = 0;
    uint8_t enabled = 1;
    template <class T> void TransferBehaviour(T& transfer)
    {
        transfer.Transfer(gameObjectFile, "m_GameObject.m_FileID");
        transfer.Transfer(gameObjectPath, "m_GameObject.m_PathID");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
    }
};

// The type tree (root "Base" of the structure's GetTypeString()) and the
// streamed bytes of a stored structure.
template <bool kSwap = false, class Stored>
void BuildStoredForm(Stored& stored, TypeTree& tree, dynamic_array<uint8_t>& bytes)
{
    ProxyTransfer proxy(tree, 0, &stored, int(sizeof(Stored)));
    proxy.BeginTransfer("Base", Stored::GetTypeString(), &stored, 0);
    stored.Transfer(proxy);
    proxy.EndTransfer();

    bytes.clear();
    MemoryCacheWriter backEnd(bytes);
    StreamedBinaryWrite<kSwap> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).StartWriting(backEnd);
    stored.Transfer(writer);
    EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
}

template <bool kSwap = false, class Stored>
void BuildStoredForm(Stored& stored, TypeTree& tree, std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    BuildStoredForm<kSwap>(stored, tree, data);
    bytes.assign(data.begin(), data.end());
}

// Reads a stored structure back from its streamed bytes; the end position.
template <bool kSwap = false, class Stored> uint64_t ReadStoredForm(const std::vector<uint8_t>& bytes, Stored& stored)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes.begin(), bytes.end());
    MemoryCacheReader backEnd(data);
    StreamedBinaryRead<kSwap> reader;
    CachedReader& cache = reader.Init(0);
    cache.StartReading(backEnd, 0, data.size());
    stored.Transfer(reader);
    const uint64_t end = cache.FinishReading();
    EXPECT_FALSE(cache.IsOutOfBounds());
    return end;
}
