/*
 * Checks that SafeBinaryRead can load an object whose stored layout differs from the type reading
 * it. Write turns a value into bytes, Build records its layout in a TypeTree, and SafeRead reads
 * those bytes into a possibly different type with that tree as the guide. The version tests store
 * a ThingV1 and mostly read a ThingV2, from whole, cut or altered bytes. The converter tests build
 * a one-field tree by hand and compare results with a separately computed rule. Converters live in
 * a static table, so tests that need them register them before reading.
 */
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"

#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryWrite.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

namespace
{
// Runs the value's own Transfer with a StreamedBinaryWrite; kSwap = true stores the opposite byte
// order. The transfer has to sit between StartWriting and FinishWriting, and the bytes are
// returned only after the latter.
template <bool kSwap, class T> dynamic_array<uint8_t> Write(T& value)
{
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter backEnd(bytes);
    StreamedBinaryWrite<kSwap> writer;
    CachedWriter& cache = writer.Init(0, BuildTargetSelection::NoTarget());
    cache.StartWriting(backEnd);
    value.Transfer(writer);
    cache.FinishWriting();
    return bytes;
}

// Runs the same Transfer as Write, but through a ProxyTransfer that fills the tree, so layout and
// bytes agree as long as both use the same type. The root is named "Base", which is also
// SafeRead's default rootName.
template <class T> void Build(T& value, TypeTree& tree)
{
    ProxyTransfer proxy(tree, 0, &value, int(sizeof(T)));
    proxy.BeginTransfer("Base", T::GetTypeString(), &value, 0);
    value.Transfer(proxy);
    proxy.EndTransfer();
}

// Two separate signals: outOfBounds comes from the cache under the reader, corrupted from the
// reader itself. Tests on altered data check whichever applies.
struct ReadResult
{
    bool outOfBounds;
    bool corrupted;
};

// Reads bytes laid out as the stored tree says into value, whose type may differ. The flags must
// match how the bytes were written: kSwapEndianess for Write<true>, 0 for Write<false>. With
// renames null, only the globally registered renames can apply. Both result flags are collected
// after FinishReading.
template <class T>
ReadResult SafeRead(const TypeTree& stored, dynamic_array<uint8_t>& bytes, T& value, uint32_t flags = 0,
                    const AllowNameConversions* renames = nullptr, const char* rootName = "Base")
{
    SafeBinaryRead reader;
    CachedReader& cache = reader.Init(stored.Root(), 0, int64_t(bytes.size()), flags, kMemDefault);
    reader.SetAllowNameConversions(renames);
    MemoryCacheReader backEnd(bytes);
    cache.StartReading(backEnd, 0, bytes.size());
    SafeBinaryRead::ConversionFunction* converter = nullptr;
    // EndTransfer pairs with a successful BeginTransfer only. On a result of zero or less, value
    // keeps what the caller put in it.
    if (reader.BeginTransfer(rootName, T::GetTypeString(), &converter, true) > 0)
    {
        value.Transfer(reader);
        reader.EndTransfer();
    }
    cache.FinishReading();
    return {cache.IsOutOfBounds(), reader.IsCorrupted()};
}

// Has the member names of Vector3f but another type name, so m_Direction is found by name in
// ThingV2 while its type does not match.
struct StoredVec
{
    float x = 0, y = 0, z = 0;
    static const char* GetTypeString() { return "OldVector"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }
};

// Version 1 of a test class as it was stored.
struct ThingV1
{
    int32_t m_Health = 0;
    float m_Speed = 0;
    QueltStr m_Name;
    std::vector<Vector3f> m_Points;
    int32_t m_OldName = 0;
    bool m_Removed = false;
    int16_t m_Retyped = 0;
    std::vector<QueltStr> m_Tags;
    std::map<int32_t, float> m_Table;
    int32_t m_IntToFloat = 0;
    int32_t m_IntToDouble = 0;
    StoredVec m_Direction;
    static const char* GetTypeString() { return "Thing"; }
    // With the values from Fill the offsets are: m_Health 0, m_Speed 4, m_Name 8, m_Points 16,
    // m_OldName 44, m_Removed 48, m_Retyped 52, m_Tags 56. Two tests overwrite counts at 16 and
    // 56, so a change to the order, the alignment or the filled values before m_Tags must be
    // carried over to them.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Health, "m_Health");
        transfer.Transfer(m_Speed, "m_Speed");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Points, "m_Points");
        transfer.Transfer(m_OldName, "m_OldName");
        transfer.Transfer(m_Removed, "m_Removed");
        // Pads the single bool byte at 48 so that m_Retyped starts at 52; the next Align pads its
        // two bytes so that the m_Tags count starts at 56.
        transfer.Align();
        transfer.Transfer(m_Retyped, "m_Retyped");
        transfer.Align();
        transfer.Transfer(m_Tags, "m_Tags");
        transfer.Transfer(m_Table, "m_Table");
        transfer.Transfer(m_IntToFloat, "m_IntToFloat");
        transfer.Transfer(m_IntToDouble, "m_IntToDouble");
        transfer.Transfer(m_Direction, "m_Direction");
    }
    void Fill()
    {
        m_Health = 90;
        m_Speed = 2.5f;
        m_Name = "hero";
        m_Points = {Vector3f(1, 2, 3), Vector3f(4, 5, 6)};
        m_OldName = 17;
        m_Removed = true;
        m_Retyped = -2;
        m_Tags = {"a", "bcdef", "gh"};
        m_Table = {{1, 0.5f}, {7, 7.25f}};
        m_IntToFloat = -3;
        m_IntToDouble = 9;
        m_Direction.x = 0.25f;
        m_Direction.y = -1;
        m_Direction.z = 8;
    }
};

// Version 2: fields reordered, one removed, one added, one renamed, some retyped.
struct ThingV2
{
    std::vector<QueltStr> m_Tags;
    std::map<int32_t, float> m_Table;
    Vector3f m_Direction;
    // The default differs from the stored 9 and from zero, so a member left alone can be told from
    // one that was read or cleared. The 77 in m_Added serves the same purpose.
    double m_IntToDouble = -1;
    float m_IntToFloat = 0;
    int32_t m_Retyped = 0;
    int32_t m_NewName = 0;
    int32_t m_Added = 77;
    std::vector<Vector3f> m_Points;
    QueltStr m_Name;
    float m_Speed = 0;
    int32_t m_Health = 0;
    static const char* GetTypeString() { return "ThingV2"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Tags, "m_Tags");
        transfer.Transfer(m_Table, "m_Table");
        transfer.Transfer(m_Direction, "m_Direction");
        transfer.Transfer(m_IntToDouble, "m_IntToDouble");
        transfer.Transfer(m_IntToFloat, "m_IntToFloat");
        transfer.Transfer(m_Retyped, "m_Retyped");
        transfer.Transfer(m_NewName, "m_NewName");
        transfer.Transfer(m_Added, "m_Added");
        transfer.Transfer(m_Points, "m_Points");
        transfer.Transfer(m_Name, "m_Name");
        // ThingV1 has no explicit Align after m_Name. The expected m_Speed of 2.5 shows that this
        // extra call does not shift the fields that follow.
        transfer.Align();
        transfer.Transfer(m_Speed, "m_Speed");
        transfer.Transfer(m_Health, "m_Health");
    }
};

// Holds a filled ThingV1, its tree and the rename list; the tests differ in how they write, alter
// and read it.
class SafeBinaryReadTwoVersions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // ThingV2 depends on the SInt16 to int and int to float converters; without them m_Retyped
        // and m_IntToFloat would keep their default of 0.
        RegisterBasicTypeConverters();
        stored.Fill();
        Build(stored, tree);
        // The rename is keyed by the type name of the reading class, "ThingV2", not by the stored
        // name "Thing".
        renames.Add("ThingV2", "m_OldName", "m_NewName");
    }

    void ExpectReadsVersion1(const ThingV2& v)
    {
        EXPECT_EQ(v.m_Health, 90);
        EXPECT_EQ(v.m_Speed, 2.5f);
        EXPECT_EQ(v.m_Name, "hero");
        // Fatal, unlike the checks around it, because the next line indexes element 1. ASSERT_EQ
        // leaves only this helper, not the calling test.
        ASSERT_EQ(v.m_Points.size(), 2u);
        EXPECT_EQ(v.m_Points[1].z, 6.0f);
        EXPECT_EQ(v.m_NewName, 17);
        EXPECT_EQ(v.m_Retyped, -2);
        EXPECT_EQ(v.m_Added, 77);
        ASSERT_EQ(v.m_Tags.size(), 3u);
        EXPECT_EQ(v.m_Tags[0], "a");
        EXPECT_EQ(v.m_Tags[1], "bcdef");
        EXPECT_EQ(v.m_Tags[2], "gh");
        EXPECT_EQ(v.m_Table, (std::map<int32_t, float>{{1, 0.5f}, {7, 7.25f}}));
        EXPECT_EQ(v.m_IntToFloat, -3.0f);
        EXPECT_EQ(v.m_IntToDouble, -1.0) << "no converter from int to double";
        EXPECT_EQ(v.m_Direction.x, 0.25f) << "a retyped structure is read member by member";
        EXPECT_EQ(v.m_Direction.y, -1.0f);
        EXPECT_EQ(v.m_Direction.z, 8.0f);
    }

    ThingV1 stored;
    TypeTree tree;
    AllowNameConversions renames{true};
};

TEST_F(SafeBinaryReadTwoVersions, ReadsAddedRemovedRenamedReorderedAndRetypedFields)
{
    dynamic_array<uint8_t> bytes = Write<false>(stored);
    ThingV2 v;
    ReadResult r = SafeRead(tree, bytes, v, 0, &renames);
    EXPECT_FALSE(r.outOfBounds);
    EXPECT_FALSE(r.corrupted);
    ExpectReadsVersion1(v);
}

TEST_F(SafeBinaryReadTwoVersions, ReadsTheOtherByteOrder)
{
    dynamic_array<uint8_t> bytes = Write<true>(stored);
    ThingV2 v;
    ReadResult r = SafeRead(tree, bytes, v, kSwapEndianess, &renames);
    EXPECT_FALSE(r.outOfBounds);
    ExpectReadsVersion1(v);
}

TEST_F(SafeBinaryReadTwoVersions, RenameNeedsItsRegistration)
{
    dynamic_array<uint8_t> bytes = Write<false>(stored);
    ThingV2 v;
    // This read has to come before the global registration below; afterwards m_NewName would be
    // found even without a local rename list.
    SafeRead(tree, bytes, v);
    EXPECT_EQ(v.m_NewName, 0);
    EXPECT_EQ(v.m_Health, 90);

    // The global table serves every reader.
    RegisterAllowNameConversion("ThingV2", "m_OldName", "m_NewName");
    ThingV2 w;
    SafeRead(tree, bytes, w);
    EXPECT_EQ(w.m_NewName, 17);
}

TEST_F(SafeBinaryReadTwoVersions, SameLayoutReadsBackEverything)
{
    dynamic_array<uint8_t> bytes = Write<false>(stored);
    ThingV1 v;
    SafeRead(tree, bytes, v);
    EXPECT_EQ(v.m_Removed, true);
    EXPECT_EQ(v.m_Retyped, -2);
    EXPECT_EQ(v.m_Tags, stored.m_Tags);
    EXPECT_EQ(v.m_IntToDouble, 9);
    EXPECT_EQ(v.m_Direction.z, 8.0f);
}

TEST_F(SafeBinaryReadTwoVersions, WrongRootNameIsLoggedAndReadAnyway)
{
    LogCapture log;
    dynamic_array<uint8_t> bytes = Write<false>(stored);
    ThingV2 v;
    // The name mismatch only logs: BeginTransfer still has to return a positive value, or m_Health
    // would stay 0.
    SafeRead(tree, bytes, v, 0, &renames, "Other");
    EXPECT_TRUE(log.Contains("name != m_OldBaseType.Name ()"));
    EXPECT_EQ(v.m_Health, 90);
}

TEST_F(SafeBinaryReadTwoVersions, TruncatedDataReadsZerosAndReportsCorruption)
{
    dynamic_array<uint8_t> bytes = Write<false>(stored);
    dynamic_array<uint8_t> cut;
    // Twelve bytes hold m_Health, m_Speed and the count of m_Name, but none of its text. The first
    // two therefore still read correctly, while m_Tags, at offset 56, lies wholly past the end.
    cut.assign(bytes.begin(), bytes.begin() + 12);
    LogCapture log;
    ThingV2 v;
    ReadResult r = SafeRead(tree, cut, v, 0, &renames);
    EXPECT_TRUE(r.outOfBounds);
    EXPECT_EQ(v.m_Health, 90);
    EXPECT_EQ(v.m_Speed, 2.5f);
    EXPECT_TRUE(v.m_Tags.empty());
    EXPECT_GT(log.Count(), 0u);
}

TEST_F(SafeBinaryReadTwoVersions, CountsPastTheEndAreReadAsEmpty)
{
    // m_Points' count sits after 4 + 4 + ("hero": 4 + 4) bytes.
    const size_t pointsCount = 16;
    // Covers the largest signed 32-bit value, a count with the sign bit set, and a modest count
    // that is still too large: 1000 points of 12 bytes need 12000 bytes, and the whole object has
    // 128.
    for (uint32_t count : {0x7FFFFFFFu, 0x80000000u, 1000u})
    {
        dynamic_array<uint8_t> bytes = Write<false>(stored);
        std::memcpy(bytes.data() + pointsCount, &count, 4);
        LogCapture log;
        ThingV2 v;
        ReadResult r = SafeRead(tree, bytes, v, 0, &renames);
        EXPECT_TRUE(r.corrupted) << count;
        EXPECT_TRUE(r.outOfBounds) << count;
        EXPECT_TRUE(v.m_Points.empty()) << count;
        EXPECT_TRUE(log.Contains("runs past the end of the object's data")) << count;
        // Fields before the damage are intact.
        EXPECT_EQ(v.m_Name, "hero");
    }
}

TEST_F(SafeBinaryReadTwoVersions, SkippedArrayWithHugeCountEndsTheWalk)
{
    // Looking for m_Table walks over m_Tags, whose strings have variable
    // size: a huge count there must not be walked element by element.
    dynamic_array<uint8_t> bytes = Write<false>(stored);
    const uint32_t huge = 0x7FFFFFF0u;
    const size_t tagsCount = 56;
    uint32_t original = 0;
    std::memcpy(&original, bytes.data() + tagsCount, 4);
    // Proves that offset 56 really is the m_Tags count before it is overwritten; a changed layout
    // stops the test here instead of damaging some other field.
    ASSERT_EQ(original, 3u);
    std::memcpy(bytes.data() + tagsCount, &huge, 4);
    LogCapture log;
    ThingV2 v;
    ReadResult r = SafeRead(tree, bytes, v, 0, &renames);
    EXPECT_TRUE(r.corrupted);
    EXPECT_TRUE(v.m_Tags.empty());
    // The position of m_Table depends on the length of m_Tags, so it cannot be found once that
    // count is unusable. m_Health sits at offset 0 and is not affected.
    EXPECT_TRUE(v.m_Table.empty());
    EXPECT_EQ(v.m_Health, 90);
}

// A single stored field "v" of the given type, read as T.
template <class T> struct Holder
{
    T v{};
    static const char* GetTypeString() { return "Holder"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(v, "v"); }
};

// Builds the tree by hand so that the stored type can be any name, including one with no matching
// C++ type here. The low width bytes of raw become the data, so width must be 1 to 8 and the host
// little-endian. The initial value comes back unchanged when no converter applies. Callers
// register the converters first.
template <class T> T ReadStoredAs(const char* storedType, int width, uint64_t raw, T initial = T(), bool swap = false)
{
    TypeTree tree;
    tree.SetName(tree.Root(), "Base");
    tree.SetType(tree.Root(), "Holder");
    TypeTreeIterator field = tree.AddChildNode(tree.Root());
    tree.SetName(field, "v");
    tree.SetType(field, storedType);
    // The field is the only content of the object, so field and root have the same size.
    tree.GetNode(field).m_ByteSize = width;
    tree.GetNode(tree.Root()).m_ByteSize = width;
    dynamic_array<uint8_t> bytes;
    bytes.resize_initialized(size_t(width), 0);
    std::memcpy(bytes.data(), &raw, size_t(width));
    if (swap)
        std::reverse(bytes.begin(), bytes.end());
    Holder<T> holder;
    holder.v = initial;
    SafeRead(tree, bytes, holder, swap ? uint32_t(kSwapEndianess) : 0u);
    return holder.v;
}

struct IntegerType
{
    const char* name;
    int width;
    bool isSigned;
};
// SInt64 is absent because it is not a stored type the converters accept: the table test expects
// no converter from "SInt64" to "int".
const IntegerType kStoredIntegers[] = {{"UInt64", 8, false}, {"int", 4, true},    {"unsigned int", 4, false},
                                       {"UInt16", 2, false}, {"SInt16", 2, true}, {"UInt8", 1, false},
                                       {"SInt8", 1, true},   {"bool", 1, false}};

// The value as the wanted type holds it, by the documented rule: to "bool"
// non-zero; otherwise extend by the stored signedness, keep the wanted width.
uint64_t ExpectedBits(const IntegerType& from, uint64_t raw, int toWidth, bool toBool)
{
    // Example: SInt16 0xFFFE read as a 4-byte type has bits = 16 and bit 15 set, so it is extended
    // to 0xFFFFFFFFFFFFFFFE and cut to 0xFFFFFFFE, which is -2. From UInt16 the same bits stay
    // 0xFFFE, 65534. Width 8 is handled apart, here and in the return, because shifting a 64-bit
    // value by 64 is undefined.
    const int bits = from.width * 8;
    uint64_t value = bits == 64 ? raw : raw & ((uint64_t(1) << bits) - 1);
    if (toBool)
        return value != 0;
    if (from.isSigned && bits < 64 && (value >> (bits - 1)) & 1)
        value |= ~uint64_t(0) << bits;
    return toWidth == 8 ? value : value & ((uint64_t(1) << (toWidth * 8)) - 1);
}

// Copies the result into the low bytes of a zeroed 64-bit word, so signed, unsigned and bool
// results compare with ExpectedBits without any sign extension.
template <class To> uint64_t ReadBits(const IntegerType& from, uint64_t raw, bool swap)
{
    To value = ReadStoredAs<To>(from.name, from.width, raw, To(), swap);
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(To));
    return bits;
}
} // namespace

TEST(SafeBinaryReadConverters, TableHoldsTheBasicConversions)
{
    // Emptying the table first makes the count independent of what earlier tests registered.
    SafeBinaryRead::CleanupConverterTable();
    RegisterBasicTypeConverters();
    // The number matches 8 stored integer types times 9 wanted ones, 72, plus int to float, float
    // to double and double to float.
    EXPECT_EQ(SafeBinaryRead::GetConverterCount(), 75u);
    EXPECT_NE(SafeBinaryRead::FindConverter("int", "float"), nullptr);
    EXPECT_EQ(SafeBinaryRead::FindConverter("int", "double"), nullptr);
    EXPECT_EQ(SafeBinaryRead::FindConverter("SInt64", "int"), nullptr);
    EXPECT_EQ(SafeBinaryRead::FindConverter("char", "int"), nullptr);
    EXPECT_EQ(SafeBinaryRead::FindConverter("int", "string"), nullptr);
}

TEST(SafeBinaryReadConverters, EveryIntegerPairFollowsTheExtensionRule)
{
    RegisterBasicTypeConverters();
    // The samples set the top bit of different widths and put bits above the narrower ones. For
    // example, 0x100000001 stored as "int" keeps only 1, and 0x8000000000000080 stored as "SInt8"
    // keeps 0x80, which extends to -128.
    const uint64_t samples[] = {0, 1, 0xFE, 0xFFFE, 0xFFFFFFFE, 0x100000001ull, 0x8000000000000080ull, 0x7F};
    struct Wanted
    {
        const char* name;
        int width;
        bool isBool;
        // The wanted type is a template argument, so a function pointer lets a row of the table
        // select its ReadBits instance at run time.
        uint64_t (*read)(const IntegerType&, uint64_t, bool);
    };
    const Wanted wanted[] = {
        {"UInt64", 8, false, &ReadBits<uint64_t>}, {"SInt64", 8, false, &ReadBits<int64_t>},
        {"int", 4, false, &ReadBits<int32_t>},     {"unsigned int", 4, false, &ReadBits<uint32_t>},
        {"UInt16", 2, false, &ReadBits<uint16_t>}, {"SInt16", 2, false, &ReadBits<int16_t>},
        {"UInt8", 1, false, &ReadBits<uint8_t>},   {"SInt8", 1, false, &ReadBits<int8_t>},
        {"bool", 1, true, &ReadBits<bool>},
    };
    for (const IntegerType& from : kStoredIntegers)
        for (const Wanted& to : wanted)
            for (uint64_t raw : samples)
            {
                if (std::strcmp(from.name, "bool") == 0 && raw > 1)
                    continue; // a stored bool is 0 or 1
                for (bool swap : {false, true})
                    EXPECT_EQ(to.read(from, raw, swap), ExpectedBits(from, raw, to.width, to.isBool))
                        << from.name << " -> " << to.name << " raw " << raw << (swap ? " swapped" : "");
            }
}

TEST(SafeBinaryReadConverters, ValuesGivenByTheRules)
{
    RegisterBasicTypeConverters();
    EXPECT_EQ(ReadStoredAs<int32_t>("SInt16", 2, 0xFFFE), -2);
    EXPECT_EQ(ReadStoredAs<int32_t>("UInt16", 2, 0xFFFE), 65534);
    EXPECT_EQ(ReadStoredAs<int32_t>("UInt64", 8, (uint64_t(1) << 32) + 1), 1);
    // The low 32 bits are zero, so this fails if the value is narrowed before it is tested for
    // non-zero.
    EXPECT_EQ(ReadStoredAs<bool>("UInt64", 8, (uint64_t(1) << 32)), true);
    EXPECT_EQ(ReadStoredAs<uint8_t>("bool", 1, 1), 1);

    float f = 1.5f;
    double d = 0;
    uint64_t raw = 0;
    std::memcpy(&raw, &f, 4);
    EXPECT_EQ(ReadStoredAs<double>("float", 4, raw), 1.5);
    EXPECT_EQ(ReadStoredAs<double>("float", 4, raw, 0.0, true), 1.5);
    d = 0.1;
    std::memcpy(&raw, &d, 8);
    EXPECT_EQ(ReadStoredAs<float>("double", 8, raw), 0.1f);
    EXPECT_EQ(ReadStoredAs<float>("int", 4, uint64_t(uint32_t(-7))), -7.0f);
    // No converter: the member keeps its value.
    EXPECT_EQ(ReadStoredAs<double>("int", 4, 5, 3.25), 3.25);
    EXPECT_EQ(ReadStoredAs<int32_t>("SInt64", 8, 5, 11), 11);
    // raw still holds the bits of the double 0.1, but its content does not matter: with no float
    // to int converter the 12 must survive.
    EXPECT_EQ(ReadStoredAs<int32_t>("float", 4, raw, 12), 12);
}

namespace
{
struct Blob
{
    uint32_t size = 0;
    uint8_t data[8] = {};
    int32_t m_After = 0;
    static const char* GetTypeString() { return "Blob"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferTypeless(&size, "m_Data");
        // When reading, size has just been set by the call above, so the two calls must stay in
        // this order. A count above 8 passes null instead of data, which has room for only 8
        // bytes.
        transfer.TransferTypelessData(size, size <= 8 ? data : nullptr);
        transfer.Transfer(m_After, "m_After");
    }
};
} // namespace

TEST(SafeBinaryReadTypeless, ReadsCountAndBytesAndRefusesCountsPastTheEnd)
{
    Blob value;
    value.size = 5;
    std::memcpy(value.data, "hello", 5);
    value.m_After = 42;
    TypeTree tree;
    Build(value, tree);
    dynamic_array<uint8_t> bytes = Write<false>(value);
    // 4 bytes of count, 5 of text, 3 of padding and 4 for m_After. Blob never calls Align itself,
    // so the padding comes from the typeless calls.
    ASSERT_EQ(bytes.size(), 16u);

    Blob read;
    EXPECT_FALSE(SafeRead(tree, bytes, read).outOfBounds);
    EXPECT_EQ(read.size, 5u);
    EXPECT_EQ(std::memcmp(read.data, "hello", 5), 0);
    EXPECT_EQ(read.m_After, 42);

    const uint32_t huge = 0x40000000u;
    // The count is the first thing stored, so the start of the buffer is overwritten.
    std::memcpy(bytes.data(), &huge, 4);
    LogCapture log;
    Blob damaged;
    ReadResult r = SafeRead(tree, bytes, damaged);
    EXPECT_TRUE(r.corrupted);
    EXPECT_EQ(damaged.size, 0u);
}

TEST(SafeBinaryReadVersions, VersionQueriesCompareTheStoredVersion)
{
    TypeTree tree;
    tree.SetName(tree.Root(), "Base");
    // The stored version is 2. SetVersion gives the version of the reading code, so
    // IsCurrentVersion changes from false to true between 3 and 2, while the other two queries
    // compare the stored 2 with their argument.
    tree.GetNode(tree.Root()).m_Version = 2;
    dynamic_array<uint8_t> bytes;
    bytes.resize_initialized(4, 0);
    SafeBinaryRead reader;
    CachedReader& cache = reader.Init(tree.Root(), 0, 4, 0, kMemDefault);
    MemoryCacheReader backEnd(bytes);
    cache.StartReading(backEnd, 0, 4);
    ASSERT_EQ(reader.BeginTransfer("Base", "Versioned", nullptr, true), 1);
    reader.SetVersion(3);
    EXPECT_FALSE(reader.IsCurrentVersion());
    EXPECT_TRUE(reader.IsOldVersion(2));
    EXPECT_FALSE(reader.IsOldVersion(1));
    EXPECT_TRUE(reader.IsVersionSmallerOrEqual(2));
    EXPECT_FALSE(reader.IsVersionSmallerOrEqual(1));
    reader.SetVersion(2);
    EXPECT_TRUE(reader.IsCurrentVersion());
    reader.EndTransfer();
    cache.FinishReading();
}
