/*
 * Pins down the byte form that StreamedBinaryWrite produces and StreamedBinaryRead accepts, in
 * both byte orders. WriteValue sends a value through a writer into memory and returns the bytes;
 * ReadValue sends bytes through a reader and reports where it ended and whether it ran out of
 * bounds. The stored-form tests compare against literal bytes, so an error made alike by writer
 * and reader cannot cancel out, as it could in a round trip. The bad-input tests feed short
 * streams and oversized counts, and expect zero or empty values plus the out-of-bounds mark. Each
 * helper call builds its own buffer and stream, so calls share no state.
 */
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryWrite.h"

#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace
{
typedef std::vector<uint8_t> Bytes;

// Copied into a std::vector because that compares with == and gtest prints its elements when an
// expectation fails.
Bytes ToBytes(const dynamic_array<uint8_t>& data)
{
    return Bytes(data.begin(), data.end());
}

dynamic_array<uint8_t> ToArray(const Bytes& bytes)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes.begin(), bytes.end());
    return data;
}

// Writes one value as the only field of a stream.
template <bool kSwap, class T> Bytes WriteValue(T& value, uint32_t flags = 0)
{
    // The back end fills this array, so it is declared first and outlives both the back end and
    // the writer.
    dynamic_array<uint8_t> data(kMemTempAlloc);
    MemoryCacheWriter backEnd(data);
    StreamedBinaryWrite<kSwap> writer;
    writer.Init(flags, BuildTargetSelection::NoTarget()).StartWriting(backEnd);
    writer.Transfer(value, "value");
    // Finish before copying data out, so that the bytes are taken from a completed stream. This
    // has to be EXPECT: ASSERT expands to a plain return, which does not compile in a function
    // that returns Bytes.
    EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
    return ToBytes(data);
}

struct ReadResult
{
    // The end position given by FinishReading. It equals the number of bytes read only because
    // ReadValue starts at offset 0.
    uint64_t consumed;
    bool corrupted;
};

template <bool kSwap, class T> ReadResult ReadValue(const Bytes& bytes, T& value, uint32_t flags = 0)
{
    // The reader works on a local copy, which must stay alive until FinishReading has returned.
    dynamic_array<uint8_t> data = ToArray(bytes);
    MemoryCacheReader backEnd(data);
    StreamedBinaryRead<kSwap> reader;
    CachedReader& cache = reader.Init(flags);
    cache.StartReading(backEnd, 0, data.size());
    // The caller's value is passed in as it is, not reset first. Tests rely on this: they preload
    // stale content to show that the read replaces it.
    reader.Transfer(value, "value");
    const uint64_t end = cache.FinishReading();
    return {end, cache.IsOutOfBounds()};
}

// A class body with a "bool" and an "int", aligned after the bool or not.
template <bool kAlign> struct BoolThenInt
{
    // The defaults are also the values that AlignAfterBoolPadsWithZeros expects in the bytes, so
    // changing them breaks its literals.
    bool flag = true;
    int32_t value = 0x01020304;
    static const char* GetTypeString() { return "BoolThenInt"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(flag);
        if (kAlign)
            transfer.Align();
        TRANSFER(value);
    }
};

// Has one field for each form under test. A new field must be added here, in Transfer, in
// MakeMixed and in ExpectSame; if the last is forgotten, a bad read of it goes unnoticed.
struct Mixed
{
    bool b = false;
    uint8_t u8 = 0;
    int16_t s16 = 0;
    uint16_t u16 = 0;
    int32_t i = 0;
    uint32_t u = 0;
    float f = 0;
    int64_t s64 = 0;
    uint64_t u64 = 0;
    double d = 0;
    QueltStr text;
    std::vector<int32_t> ints;
    dynamic_array<float> floats;
    std::map<QueltStr, int32_t> table;
    Vector3f position;
    PPtr<Object> target;
    StreamedResource resource;

    static const char* GetTypeString() { return "Mixed"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(b);
        TRANSFER(u8);
        // The bool and the byte take offsets 0 and 1; Align pads two bytes so that s16 starts at
        // offset 4. Nothing aligns the later scalars: s64 starts at offset 20, which is no
        // multiple of 8.
        transfer.Align();
        TRANSFER(s16);
        TRANSFER(u16);
        TRANSFER(i);
        TRANSFER(u);
        TRANSFER(f);
        TRANSFER(s64);
        TRANSFER(u64);
        TRANSFER(d);
        TRANSFER(text);
        TRANSFER(ints);
        TRANSFER(floats);
        TRANSFER(table);
        TRANSFER(position);
        TRANSFER(target);
        TRANSFER(resource);
    }
};

// Typeless data after a 16-bit value: count unpadded, bytes, then padding.
struct Blob
{
    // Two bytes in front put the count at offset 2, which shows that no padding is inserted before
    // it.
    uint16_t tag = 0x0102;
    // Must not exceed 3, the length of data, since TransferTypelessData is given this many bytes
    // to take from it.
    uint32_t size = 3;
    uint8_t data[3] = {9, 8, 7};
    static const char* GetTypeString() { return "Blob"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(tag);
        // The count goes first because the next call uses size as its byte count.
        transfer.TransferTypeless(&size, "data");
        transfer.TransferTypelessData(size, data);
    }
};

struct Resource
{
    StreamingInfo info;
    static const char* GetTypeString() { return "Resource"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferResourceImage(kStreamingResourceImage, "m_StreamData", info, nullptr, 0);
    }
};

// The numbers are non-zero, unlike the defaults in Mixed, so a field that the read skips shows up
// in ExpectSame. Negative values check the sign, and multi-byte patterns such as 0xBEEF change
// when their bytes are reversed.
Mixed MakeMixed()
{
    Mixed m;
    m.b = true;
    m.u8 = 0xAB;
    m.s16 = -2;
    m.u16 = 0xBEEF;
    m.i = -123456;
    m.u = 0xDEADBEEF;
    m.f = 1.5f;
    m.s64 = -0x123456789LL;
    m.u64 = 0x0102030405060708ULL;
    m.d = -2.25;
    m.text = "hello";
    m.ints = {1, -2, 3};
    m.floats.push_back(0.5f);
    m.floats.push_back(-4.0f);
    m.table["b"] = 2;
    m.table["a"] = 1;
    m.position = Vector3f(1, 2, 3);
    m.target.SetInstanceID(42);
    m.resource.m_Source = "archive:/CAB-1.resS";
    // Needs more than 32 bits: cut down to 32, it would come back as 0.
    m.resource.m_Offset = 1ull << 40;
    m.resource.m_Size = 77;
    return m;
}

// A record of fixed-size fields without gaps, stored as its memory: arrays of
// it may be read as one block. Its twin is read field by field.
template <bool kPlain> struct Record
{
    int32_t id = 0;
    float weight = 0;
    int16_t x = 0;
    uint16_t y = 0;
    uint32_t mask = 0;

    static const char* GetTypeString() { return "Record"; }
    static bool MightContainPPtr() { return false; }
    // The only difference between the twins, so any mismatch between their bytes or values comes
    // from the block path.
    static bool AllowTransferOptimization() { return kPlain; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Same order as the declarations. Block storage follows memory order, so reordering only
        // one of the two would make the twins' bytes differ.
        TRANSFER(id);
        TRANSFER(weight);
        TRANSFER(x);
        TRANSFER(y);
        TRANSFER(mask);
    }
    // A template so that a Record<true> can be compared with a Record<false>.
    template <bool kOther> bool operator==(const Record<kOther>& o) const
    {
        return id == o.id && weight == o.weight && x == o.x && y == o.y && mask == o.mask;
    }
};
// The fields add up to 4 + 4 + 2 + 2 + 4 = 16, so equality means there is no padding. With a gap,
// a block copy would carry bytes that the field-by-field form does not have.
static_assert(sizeof(Record<true>) == 16, "the record has no gaps");

// Each record is derived from its index: for i = 4 it is {-3, 1.0, -4, 12, 0x04040404}. Quarters
// are exact in a float, so == is a fair test; mask wraps from i = 256 on, which is well defined
// for unsigned values.
template <bool kPlain> dynamic_array<Record<kPlain>> MakeRecords(size_t count)
{
    dynamic_array<Record<kPlain>> records(kMemTempAlloc);
    records.resize(count);
    for (size_t i = 0; i < count; ++i)
        records[i] = {int32_t(i) - 7, float(i) * 0.25f, int16_t(-int(i)), uint16_t(i * 3), uint32_t(i) * 0x01010101u};
    return records;
}

void ExpectSame(const Mixed& a, const Mixed& b)
{
    EXPECT_EQ(a.b, b.b);
    EXPECT_EQ(a.u8, b.u8);
    EXPECT_EQ(a.s16, b.s16);
    EXPECT_EQ(a.u16, b.u16);
    EXPECT_EQ(a.i, b.i);
    EXPECT_EQ(a.u, b.u);
    EXPECT_EQ(a.f, b.f);
    EXPECT_EQ(a.s64, b.s64);
    EXPECT_EQ(a.u64, b.u64);
    EXPECT_EQ(a.d, b.d);
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.ints, b.ints);
    // Guards the indexing below. A failed ASSERT leaves only this helper: the remaining fields go
    // uncompared, but the calling test goes on.
    ASSERT_EQ(a.floats.size(), b.floats.size());
    for (size_t k = 0; k < a.floats.size(); ++k)
        EXPECT_EQ(a.floats[k], b.floats[k]);
    EXPECT_EQ(a.table, b.table);
    EXPECT_EQ(a.position.x, b.position.x);
    EXPECT_EQ(a.position.z, b.position.z);
    EXPECT_EQ(a.target.GetInstanceID(), b.target.GetInstanceID());
    EXPECT_EQ(a.resource, b.resource);
}
} // namespace

TEST(StreamedBinaryStoredForm, StringsAreCountedCharactersPaddedToFour)
{
    struct Case
    {
        const char* text;
        Bytes expected;
    };
    // The count excludes the padding: "abc" gets one zero byte, "abcd" none and "hello" three. The
    // empty string is its count alone.
    const Case cases[] = {
        {"", {0, 0, 0, 0}},
        {"abc", {0x03, 0, 0, 0, 0x61, 0x62, 0x63, 0x00}},
        {"abcd", {0x04, 0, 0, 0, 0x61, 0x62, 0x63, 0x64}},
        {"hello", {0x05, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        QueltStr text(c.text);
        EXPECT_EQ(WriteValue<false>(text), c.expected) << c.text;
        RefCountedString shared;
        shared.SetText(c.text);
        EXPECT_EQ(WriteValue<false>(shared), c.expected) << c.text;

        // Starts non-empty so that the "" case passes only if the read clears the old text.
        QueltStr back("garbage");
        const ReadResult r = ReadValue<false>(c.expected, back);
        EXPECT_EQ(back, c.text);
        EXPECT_EQ(r.consumed, c.expected.size());
        EXPECT_FALSE(r.corrupted);
    }
    // Characters are not reversed; the count is.
    QueltStr abc("abc");
    EXPECT_EQ(WriteValue<true>(abc), (Bytes{0, 0, 0, 0x03, 0x61, 0x62, 0x63, 0x00}));
}

TEST(StreamedBinaryStoredForm, AlignAfterBoolPadsWithZeros)
{
    BoolThenInt<false> packed;
    EXPECT_EQ(WriteValue<false>(packed), (Bytes{0x01, 0x04, 0x03, 0x02, 0x01}));
    BoolThenInt<true> aligned;
    const Bytes alignedBytes = WriteValue<false>(aligned);
    EXPECT_EQ(alignedBytes, (Bytes{0x01, 0, 0, 0, 0x04, 0x03, 0x02, 0x01}));

    // The reader skips the padding whatever it holds.
    BoolThenInt<true> back;
    // Cleared because the defaults equal the expected values, and a read that did nothing would
    // pass.
    back.flag = false;
    back.value = 0;
    const ReadResult r = ReadValue<false>(Bytes{0x01, 0xEE, 0xEE, 0xEE, 0x04, 0x03, 0x02, 0x01}, back);
    EXPECT_TRUE(back.flag);
    EXPECT_EQ(back.value, 0x01020304);
    EXPECT_EQ(r.consumed, 8u);
}

// The literals assume a little-endian host: without the swap the least significant byte comes
// first, with it the most significant. Floats are reversed as whole bit patterns, and a bool is
// one byte either way.
TEST(StreamedBinaryStoredForm, ScalarsInBothByteOrders)
{
    int32_t one = 1;
    EXPECT_EQ(WriteValue<false>(one), (Bytes{1, 0, 0, 0}));
    EXPECT_EQ(WriteValue<true>(one), (Bytes{0, 0, 0, 1}));
    int64_t pathID = 0x0102030405060708LL;
    EXPECT_EQ(WriteValue<true>(pathID), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(WriteValue<false>(pathID), (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
    uint16_t half = 0x1234;
    EXPECT_EQ(WriteValue<true>(half), (Bytes{0x12, 0x34}));
    float f = 1.0f; // 0x3F800000
    EXPECT_EQ(WriteValue<true>(f), (Bytes{0x3F, 0x80, 0, 0}));
    EXPECT_EQ(WriteValue<false>(f), (Bytes{0, 0, 0x80, 0x3F}));
    double d = 2.0; // 0x4000000000000000
    EXPECT_EQ(WriteValue<true>(d), (Bytes{0x40, 0, 0, 0, 0, 0, 0, 0}));
    bool yes = true;
    EXPECT_EQ(WriteValue<true>(yes), (Bytes{1}));

    int32_t back = 0;
    ReadValue<true>(Bytes{0, 0, 0, 1}, back);
    EXPECT_EQ(back, 1);
    int64_t backPath = 0;
    ReadValue<true>(Bytes{1, 2, 3, 4, 5, 6, 7, 8}, backPath);
    EXPECT_EQ(backPath, 0x0102030405060708LL);
}

TEST(StreamedBinaryStoredForm, ArraysAndMaps)
{
    std::vector<int32_t> empty;
    EXPECT_EQ(WriteValue<false>(empty), (Bytes{0, 0, 0, 0}));
    std::vector<int32_t> ints = {1, 0x0200};
    EXPECT_EQ(WriteValue<false>(ints), (Bytes{2, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0}));
    EXPECT_EQ(WriteValue<true>(ints), (Bytes{0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 2, 0}));
    // A byte array is not padded after its count; its elements decide.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.push_back(7);
    EXPECT_EQ(WriteValue<false>(bytes), (Bytes{1, 0, 0, 0, 7}));

    // Entries in key order, key then value, a string key aligned.
    std::map<QueltStr, int32_t> table;
    table["b"] = 2;
    table["a"] = 1;
    // 28 bytes: the count, then 12 per entry, made of a 4-byte key length, one character with
    // three padding bytes, and a 4-byte value. "a" comes first although "b" was inserted first.
    const Bytes expected = {2, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 'b', 0, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(WriteValue<false>(table), expected);
    std::map<QueltStr, int32_t> back;
    // Must be gone after the read: the stored entries replace the map's content and are not merged
    // into it.
    back["stale"] = 9;
    ReadValue<false>(expected, back);
    EXPECT_EQ(back, table);

    std::vector<int32_t> backInts;
    ReadValue<true>(Bytes{0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 2, 0}, backInts);
    EXPECT_EQ(backInts, ints);
}

TEST(StreamedBinaryStoredForm, ReferencesTypelessAndStreamedData)
{
    PPtr<Object> ref(42);
    // A reference takes 12 bytes: a 4-byte ID, then an 8-byte path ID, which is zero here.
    EXPECT_EQ(WriteValue<false>(ref), (Bytes{42, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    PPtr<Object> null;
    EXPECT_EQ(WriteValue<false>(null, kReadWriteFromSerializedFile), Bytes(12, 0));
    PPtr<Object> back;
    ReadValue<false>(Bytes{42, 0, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9}, back);
    EXPECT_EQ(back.GetInstanceID(), 42); // the path ID is ignored without flag 0x1

    StreamedResource resource;
    resource.m_Source = "ab";
    resource.m_Offset = 1;
    resource.m_Size = 2;
    // The 2-byte name is padded to 4, then offset and size take 8 bytes each: 4 + 4 + 8 + 8 = 24.
    EXPECT_EQ(WriteValue<true>(resource),
              (Bytes{0, 0, 0, 2, 'a', 'b', 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2}));

    Blob blob;
    // Tag 2, count 4 and data 3 end at offset 9, so three zeros pad to 12. With size 0 the padding
    // still runs, from 6 to 8.
    EXPECT_EQ(WriteValue<false>(blob), (Bytes{2, 1, 3, 0, 0, 0, 9, 8, 7, 0, 0, 0}));
    blob.size = 0;
    EXPECT_EQ(WriteValue<false>(blob), (Bytes{2, 1, 0, 0, 0, 0, 0, 0}));

    Resource image;
    image.info.offset = 16;
    image.info.size = 5;
    image.info.path = "a.resS";
    // Unlike StreamedResource above, offset and size come first and take 4 bytes each, and the
    // path follows.
    const Bytes imageBytes = {16, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 'a', '.', 'r', 'e', 's', 'S', 0, 0};
    EXPECT_EQ(WriteValue<false>(image), imageBytes);
    Resource imageBack;
    ReadValue<false>(imageBytes, imageBack);
    EXPECT_EQ(imageBack.info.offset, 16u);
    EXPECT_EQ(imageBack.info.size, 5u);
    EXPECT_EQ(imageBack.info.path, "a.resS");
}

TEST(StreamedBinaryRoundTrip, EveryFieldFormInBothByteOrders)
{
    Mixed original = MakeMixed();
    Mixed little;
    const Bytes littleBytes = WriteValue<false>(original);
    ReadResult r = ReadValue<false>(littleBytes, little);
    EXPECT_EQ(r.consumed, littleBytes.size());
    EXPECT_FALSE(r.corrupted);
    ExpectSame(original, little);

    Mixed big;
    const Bytes bigBytes = WriteValue<true>(original);
    r = ReadValue<true>(bigBytes, big);
    EXPECT_EQ(r.consumed, bigBytes.size());
    ExpectSame(original, big);
    EXPECT_EQ(littleBytes.size(), bigBytes.size());
    // Without this, a writer and reader that both ignored kSwap would pass.
    EXPECT_NE(littleBytes, bigBytes);
}

TEST(StreamedBinaryRoundTrip, LongStreamsCrossManyBlocks)
{
    std::vector<QueltStr> texts;
    for (int i = 0; i < 300; ++i)
        texts.push_back(QueltStr(size_t(i % 37), char('a' + i % 26)));
    std::vector<QueltStr> back;
    const Bytes bytes = WriteValue<true>(texts);
    // The lengths cycle through 0 to 36, empty strings included. With counts and padding the
    // stream is 6,976 bytes, so raising kBlockSize to 698 or more would fail here and call for
    // more strings.
    EXPECT_GT(bytes.size(), 10 * MemoryCacheWriter::kBlockSize);
    const ReadResult r = ReadValue<true>(bytes, back);
    EXPECT_EQ(back, texts);
    EXPECT_EQ(r.consumed, bytes.size());
}

// Many blocks of records, in both byte orders: the plain records (one block
// where no reversal is needed) store and read as their field-by-field twins.
template <bool kSwap> void ExpectPlainRecordsReadAsTheirTwins()
{
    dynamic_array<Record<true>> plain = MakeRecords<true>(5000);
    dynamic_array<Record<false>> twin = MakeRecords<false>(5000);
    const Bytes plainBytes = WriteValue<kSwap>(plain);
    EXPECT_EQ(plainBytes, WriteValue<kSwap>(twin));
    EXPECT_GT(plainBytes.size(), 10 * MemoryCacheWriter::kBlockSize);

    dynamic_array<Record<true>> back(kMemTempAlloc);
    const ReadResult r = ReadValue<kSwap>(plainBytes, back);
    EXPECT_EQ(r.consumed, plainBytes.size());
    EXPECT_FALSE(r.corrupted);
    // Stops before the loop, which indexes twin by the size of back.
    ASSERT_EQ(back.size(), twin.size());
    for (size_t i = 0; i < back.size(); ++i)
        ASSERT_TRUE(back[i] == twin[i]) << i;
}

TEST(StreamedBinaryRoundTrip, PlainRecordArraysReadAsTheirFieldByFieldTwins)
{
    ExpectPlainRecordsReadAsTheirTwins<false>();
    ExpectPlainRecordsReadAsTheirTwins<true>();
}

TEST(StreamedBinaryBadInput, PlainRecordCountPastTheEndReadsAsEmpty)
{
    // Two records claimed, 20 bytes after the count: fewer than two records
    // need, though more than two bytes.
    Bytes bytes = {2, 0, 0, 0};
    bytes.resize(4 + 20, 0x5A);
    LogCapture log;
    // Starts with one record, so the result is empty only if the read clears the array. Two
    // records need 32 bytes and 20 are there.
    dynamic_array<Record<true>> records = MakeRecords<true>(1);
    const ReadResult r = ReadValue<false>(bytes, records);
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(r.corrupted);
    EXPECT_TRUE(log.Contains("is corrupted!"));
}

TEST(StreamedBinaryBadInput, TruncatedValueReadsZerosAndMarksCorruption)
{
    LogCapture log;
    // Starts at -1 so that a read that left the value untouched would fail. The two bytes present
    // do not survive as 0x2211 either.
    int32_t value = -1;
    const ReadResult r = ReadValue<false>(Bytes{0x11, 0x22}, value);
    EXPECT_EQ(value, 0x2211 & 0); // the missing bytes and the read are zeros
    EXPECT_TRUE(r.corrupted);
    EXPECT_TRUE(log.Contains("The file 'MemoryStream' is corrupted! Remove it and launch quelt again!\n"
                             "[Position out of bounds!]"));
}

TEST(StreamedBinaryBadInput, CountsPastTheEndReadAsEmpty)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    // The last case leaves 8 bytes after a count of 9: one too many for the string's characters,
    // and far too many for 4-byte ints.
    const Case cases[] = {
        {"huge count", {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4}},
        {"negative count", {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}},
        {"count one past", {9, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case, checked right after the vector read, ties the message to
        // that read.
        LogCapture log;
        std::vector<int32_t> ints = {5};
        ReadResult r = ReadValue<false>(c.bytes, ints);
        EXPECT_TRUE(ints.empty()) << c.what;
        EXPECT_TRUE(r.corrupted) << c.what;
        EXPECT_TRUE(log.Contains("is corrupted!")) << c.what;

        QueltStr text = "x";
        r = ReadValue<false>(c.bytes, text);
        EXPECT_TRUE(text.empty()) << c.what;
        EXPECT_TRUE(r.corrupted) << c.what;

        std::map<int32_t, int32_t> table;
        // Read with the swap, so the same bytes give other counts: 9, 0, 0, 0 becomes 0x09000000,
        // still far past the end.
        r = ReadValue<true>(c.bytes, table);
        EXPECT_TRUE(table.empty()) << c.what;
    }

    // A typeless byte count past the end reads as 0.
    dynamic_array<uint8_t> data = ToArray(Bytes{0x00, 0x01, 0, 0, 1, 2});
    MemoryCacheReader backEnd(data);
    StreamedBinaryRead<false> reader;
    reader.Init(0).StartReading(backEnd, 0, data.size());
    uint32_t size = 0;
    {
        LogCapture log;
        reader.TransferTypeless(&size, "data");
        EXPECT_EQ(size, 0u);
        EXPECT_TRUE(reader.GetCachedReader().IsOutOfBounds());
    }
}
