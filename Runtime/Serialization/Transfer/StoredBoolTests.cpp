// Every reader turns a stored bool byte into 0 or 1: the bytes below are
// assembled by hand, and each bool read is checked through its own byte, so
// that a reader which copies 0xFF into a bool fails here instead of leaving
// an invalid bool behind.
#include "Runtime/Serialization/Transfer/StoredBool.h"

#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryRead.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

// A namespace of its own: the unity build puts neighbouring tests' helpers
// in the same source.
namespace storedbooltests
{
// A bool, an array of bools read as one block, and bools inside records and
// a map, each read element by element.
struct FlagRecord
{
    bool on = false;
    static const char* GetTypeString() { return "FlagRecord"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(on, "on");
        transfer.Align();
    }
};

struct Flags
{
    bool flag = false;
    dynamic_array<bool> flags;
    std::vector<FlagRecord> records;
    std::map<int32_t, bool> table;
    static const char* GetTypeString() { return "Flags"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(flag, "flag");
        transfer.Align();
        transfer.Transfer(flags, "flags");
        transfer.Align();
        transfer.Transfer(records, "records");
        transfer.Transfer(table, "table");
        transfer.Align();
    }
};

// The same fields stored as "UInt8": the tolerant reader converts them.
struct FlagByteRecord
{
    uint8_t on = 0;
    static const char* GetTypeString() { return "FlagRecord"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(on, "on");
        transfer.Align();
    }
};

struct FlagBytes
{
    uint8_t flag = 0;
    dynamic_array<uint8_t> flags;
    std::vector<FlagByteRecord> records;
    std::map<int32_t, uint8_t> table;
    static const char* GetTypeString() { return "Flags"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(flag, "flag");
        transfer.Align();
        transfer.Transfer(flags, "flags");
        transfer.Align();
        transfer.Transfer(records, "records");
        transfer.Transfer(table, "table");
        transfer.Align();
    }
};

// The stored form of Flags with the stored byte b in every bool place but
// the array's first two (0x00 and 0x01).
std::vector<uint8_t> StoredFlags(uint8_t b, bool bigEndian)
{
    std::vector<uint8_t> bytes;
    auto u32 = [&](uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (bigEndian ? 24 - 8 * i : 8 * i)));
    };
    auto padded = [&](uint8_t v)
    {
        bytes.push_back(v);
        bytes.insert(bytes.end(), 3, 0);
    };
    padded(b); // "flag", aligned
    u32(3);    // "flags": 3 bytes, aligned
    bytes.insert(bytes.end(), {0x00, 0x01, b, 0x00});
    u32(1); // "records": one, aligned inside
    padded(b);
    u32(1); // "table": {7: b}, aligned
    u32(7);
    padded(b);
    return bytes;
}

template <class T> void BuildTree(T& value, TypeTree& tree)
{
    ProxyTransfer proxy(tree, 0, &value, int(sizeof(T)));
    proxy.BeginTransfer("Base", T::GetTypeString(), &value, 0);
    value.Transfer(proxy);
    proxy.EndTransfer();
}

// The byte a bool object holds, read without loading it as a bool.
uint8_t ByteOf(const bool& value)
{
    uint8_t byte;
    std::memcpy(&byte, &value, 1);
    return byte;
}

enum class Reader
{
    kStreamed,
    kStreamedSwapped,
    kTolerant,
    kTolerantSwapped,
    kTolerantFromUInt8,
};

bool ReadFlags(Reader kind, const std::vector<uint8_t>& stored, Flags& out)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(stored.begin(), stored.end());
    MemoryCacheReader backEnd(data);
    if (kind == Reader::kStreamed || kind == Reader::kStreamedSwapped)
    {
        auto read = [&](auto& reader)
        {
            CachedReader& cache = reader.Init(0);
            cache.StartReading(backEnd, 0, data.size());
            out.Transfer(reader);
            return cache.FinishReading() == data.size() && !cache.IsOutOfBounds();
        };
        if (kind == Reader::kStreamed)
        {
            StreamedBinaryRead<false> reader;
            return read(reader);
        }
        StreamedBinaryRead<true> reader;
        return read(reader);
    }
    TypeTree tree;
    if (kind == Reader::kTolerantFromUInt8)
    {
        FlagBytes shape;
        BuildTree(shape, tree);
    }
    else
    {
        Flags shape;
        BuildTree(shape, tree);
    }
    SafeBinaryRead reader;
    const uint32_t flags = kind == Reader::kTolerantSwapped ? uint32_t(kSwapEndianess) : 0u;
    CachedReader& cache = reader.Init(tree.Root(), 0, int64_t(data.size()), flags, kMemDefault);
    cache.StartReading(backEnd, 0, data.size());
    if (reader.BeginTransfer("Base", "Flags", nullptr, true) <= 0)
        return false;
    out.Transfer(reader);
    reader.EndTransfer();
    cache.FinishReading();
    return !reader.IsCorrupted() && !cache.IsOutOfBounds();
}

TEST(StoredBool, EveryReaderStoresAnyNonZeroByteAsTrue)
{
    RegisterBasicTypeConverters();
    const struct
    {
        const char* name;
        Reader kind;
        bool bigEndian;
    } readers[] = {
        {"streamed", Reader::kStreamed, false},
        {"streamed, other byte order", Reader::kStreamedSwapped, true},
        {"tolerant", Reader::kTolerant, false},
        {"tolerant, other byte order", Reader::kTolerantSwapped, true},
        {"tolerant, converted from UInt8", Reader::kTolerantFromUInt8, false},
    };
    for (const auto& r : readers)
        for (uint8_t b : {uint8_t(0x00), uint8_t(0x01), uint8_t(0x02), uint8_t(0x80), uint8_t(0xFF)})
        {
            SCOPED_TRACE(testing::Message() << r.name << ", stored byte " << int(b));
            const uint8_t expected = b != 0 ? 1 : 0;
            Flags flags;
            // The defaults differ from every expected value somewhere.
            flags.flag = !expected;
            ASSERT_TRUE(ReadFlags(r.kind, StoredFlags(b, r.bigEndian), flags));
            EXPECT_EQ(ByteOf(flags.flag), expected);
            ASSERT_EQ(flags.flags.size(), 3u);
            EXPECT_EQ(ByteOf(flags.flags[0]), 0);
            EXPECT_EQ(ByteOf(flags.flags[1]), 1);
            EXPECT_EQ(ByteOf(flags.flags[2]), expected);
            ASSERT_EQ(flags.records.size(), 1u);
            EXPECT_EQ(ByteOf(flags.records[0].on), expected);
            ASSERT_EQ(flags.table.count(7), 1u);
            EXPECT_EQ(ByteOf(flags.table[7]), expected);
        }
}

TEST(StoredBool, CachedReaderReadsABoolAsItsByte)
{
    const uint8_t stored[4] = {0x00, 0x01, 0xFF, 0x7F};
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(stored, stored + 4);
    MemoryCacheReader backEnd(data);
    CachedReader cache;
    cache.StartReading(backEnd, 0, data.size());
    for (uint8_t expected : {0, 1, 1, 1})
    {
        bool value = expected == 0;
        cache.Read(value);
        EXPECT_EQ(ByteOf(value), expected);
    }
    EXPECT_EQ(cache.FinishReading(), 4u);
}

TEST(StoredBool, BlockOfBytesBecomesZerosAndOnes)
{
    bool values[5];
    const uint8_t stored[5] = {0x00, 0x01, 0xFF, 0x00, 0x10};
    std::memcpy(values, stored, sizeof(values));
    NormalizeStoredBools(values, 5);
    const uint8_t expected[5] = {0, 1, 1, 0, 1};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ByteOf(values[i]), expected[i]) << i;
}
} // namespace storedbooltests
