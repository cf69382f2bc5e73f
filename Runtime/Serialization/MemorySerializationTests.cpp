/*
 * Checks that values and objects survive a trip through serialized bytes, and that the stored
 * bytes have the expected form. Two parameterized suites send data through four ways, combining
 * two byte orders with a streamed or a tolerant reader; the round-trip helpers build on WriteWith
 * and ReadWith. Other tests pin exact byte positions, or edit or cut the bytes and check what the
 * read makes of them. The rest drive the public buffer and copy functions, with a LogCapture in
 * place first wherever logged errors are examined, since those functions return nothing.
 */
#include "Runtime/Serialization/MemorySerialization.h"

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SerializationTestClasses.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>
#include <vector>

namespace
{
typedef dynamic_array<uint8_t> Bytes;

// The ways a value travels: written in one byte order, then read back by
// the matching streamed reader or by the tolerant reader over the tree of
// the running layout.
enum class ReadWay
{
    kStreamed,
    kTolerant,
};

struct Way
{
    bool swap;
    ReadWay read;
    // Ends up in the generated test name, so it has to stay unique after spaces and hyphens become
    // underscores.
    const char* name;
};

const Way kWays[] = {
    {false, ReadWay::kStreamed, "little-endian streamed"},
    {true, ReadWay::kStreamed, "big-endian streamed"},
    {false, ReadWay::kTolerant, "little-endian tolerant"},
    {true, ReadWay::kTolerant, "big-endian tolerant"},
};

// The stream's type depends on kSwap, so callers pass a generic lambda that works on either type.
// Init has to come first because it yields the cache that StartWriting binds to the memory;
// FinishWriting ends the write before the bytes are used.
template <bool kSwap, class Writer> void WriteWith(Bytes& bytes, uint32_t flags, Writer&& write)
{
    MemoryCacheWriter memory(bytes);
    StreamedBinaryWrite<kSwap> stream;
    CachedWriter& cache = stream.Init(flags, BuildTargetSelection::NoTarget());
    cache.StartWriting(memory);
    write(stream);
    cache.FinishWriting();
}

// Reads through the given transfer; false when the data ran short or, for
// the streamed readers, was not consumed exactly (the tolerant reader finds
// fields by position and says itself whether a count was corrupt).
template <class Transfer, class Reader>
bool ReadWith(Transfer& stream, CachedReader& cache, Bytes& bytes, Reader&& read)
{
    MemoryCacheReader memory(bytes);
    cache.StartReading(memory, 0, bytes.size());
    read(stream);
    const uint64_t end = cache.FinishReading();
    if (cache.IsOutOfBounds())
        return false;
    // The compile-time branch keeps IsCorrupted out of the instantiations for streamed readers.
    // Their exact-length test catches a read that stops early: if 60 of 64 bytes are consumed, the
    // result is false though nothing ran out of bounds.
    if constexpr (std::is_same_v<Transfer, SafeBinaryRead>)
        return !stream.IsCorrupted();
    else
        return end == bytes.size();
}

// A value through one way; `tree` describes the running layout.
template <class T> bool RoundTripValue(const Way& way, T& source, T& destination)
{
    Bytes bytes(kMemTempAlloc);
    if (way.swap)
        WriteWith<true>(bytes, 0, [&](auto& s) { s.Transfer(source, "Base"); });
    else
        WriteWith<false>(bytes, 0, [&](auto& s) { s.Transfer(source, "Base"); });
    if (way.read == ReadWay::kTolerant)
    {
        // The tree comes from the destination, which has the same type T as the source, so it
        // describes the stored bytes too. The proxy works from the object's address and size.
        TypeTree tree;
        ProxyTransfer proxy(tree, 0, &destination, int(sizeof(T)));
        proxy.Transfer(destination, "Base");
        SafeBinaryRead safe;
        // The tolerant reader learns the byte order from a flag, unlike the streamed one, whose
        // type fixes it.
        CachedReader& cache =
            safe.Init(tree.Root(), 0, int64_t(bytes.size()), way.swap ? uint32_t(kSwapEndianess) : 0u, kMemTempAlloc);
        return ReadWith(safe, cache, bytes, [&](auto& s) { s.Transfer(destination, "Base"); });
    }
    if (way.swap)
    {
        StreamedBinaryRead<true> stream;
        CachedReader& cache = stream.Init(0);
        return ReadWith(stream, cache, bytes, [&](auto& s) { s.Transfer(destination, "Base"); });
    }
    StreamedBinaryRead<false> stream;
    CachedReader& cache = stream.Init(0);
    return ReadWith(stream, cache, bytes, [&](auto& s) { s.Transfer(destination, "Base"); });
}

// An object through one way, by its transfer slots.
bool RoundTripObject(const Way& way, Object& source, Object& destination)
{
    Bytes bytes(kMemTempAlloc);
    if (way.swap)
        WriteWith<true>(bytes, 0, [&](auto& s) { source.VirtualRedirectTransfer(s); });
    else
        WriteWith<false>(bytes, 0, [&](auto& s) { source.VirtualRedirectTransfer(s); });
    if (way.read == ReadWay::kTolerant)
    {
        TypeTree tree;
        BuildObjectTypeTree(destination, tree, 0);
        SafeBinaryRead safe;
        CachedReader& cache = safe.Init(tree.Root(), 0, int64_t(bytes.size()), way.swap ? uint32_t(kSwapEndianess) : 0u,
                                        destination.GetMemoryLabel());
        return ReadWith(safe, cache, bytes, [&](auto& s) { destination.VirtualRedirectTransfer(s); });
    }
    if (way.swap)
    {
        StreamedBinaryRead<true> stream;
        CachedReader& cache = stream.Init(0);
        return ReadWith(stream, cache, bytes, [&](auto& s) { destination.VirtualRedirectTransfer(s); });
    }
    StreamedBinaryRead<false> stream;
    CachedReader& cache = stream.Init(0);
    return ReadWith(stream, cache, bytes, [&](auto& s) { destination.VirtualRedirectTransfer(s); });
}

// Three keys at uneven times, slopes set on one side of two keys, and different wrap modes before
// and after: values put into the wrong field show up as a difference.
AnimationCurveTpl<float> MakeFloatCurve()
{
    AnimationCurveTpl<float> curve;
    KeyframeTpl<float> a(0.0f, 1.5f);
    a.outSlope = 2.0f;
    KeyframeTpl<float> b(1.25f, -3.0f);
    b.inSlope = 0.5f;
    curve.AddKey(a);
    curve.AddKey(b);
    curve.AddKey(KeyframeTpl<float>(3.0f, 7.0f));
    curve.SetPreInfinity(kWrapModePingPong);
    curve.SetPostInfinity(kWrapModeLoop);
    curve.SetRotationOrder(math::RotationOrder(2));
    return curve;
}

template <class T> void ExpectSameKeys(const AnimationCurveTpl<T>& a, const AnimationCurveTpl<T>& b)
{
    // ASSERT_EQ leaves just this helper, not the calling test, and stops the loop from indexing
    // keys that b lacks.
    ASSERT_EQ(a.GetKeyCount(), b.GetKeyCount());
    for (int i = 0; i < a.GetKeyCount(); ++i)
        EXPECT_EQ(std::memcmp(&a.GetKey(i), &b.GetKey(i), sizeof(KeyframeTpl<T>)), 0) << "key " << i;
    EXPECT_EQ(a.GetPreInfinityInternal(), b.GetPreInfinityInternal());
    EXPECT_EQ(a.GetPostInfinityInternal(), b.GetPostInfinityInternal());
    EXPECT_EQ(a.GetRotationOrder(), b.GetRotationOrder());
}

// Three colour keys against two alpha keys, so exchanged counts would not go unnoticed. The times
// 0.25 and 0.75 are not exact in 16 bits: 0.25 * 65535 = 16383.75, stored as 16384.
Gradient MakeGradient()
{
    Gradient g;
    const GradientColorKey colors[3] = {
        {ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 1, 0, 1), 0.25f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {0.2f, 0.75f}};
    g.SetKeys(colors, 3, alphas, 2);
    return g;
}

class EngineValueRoundTrip : public ::testing::TestWithParam<Way>
{
};

TEST_P(EngineValueRoundTrip, FloatCurveComesBackWithItsCachesInvalidated)
{
    AnimationCurveTpl<float> source = MakeFloatCurve();
    AnimationCurveTpl<float> destination;
    destination.Evaluate(0.5f); // fills a cache that the read must drop
    ASSERT_TRUE(RoundTripValue(GetParam(), source, destination));
    ExpectSameKeys(source, destination);
    // Equal results at 0.7, between the keys at 0 and 1.25, show that the destination evaluates
    // the new keys and not what the earlier call cached.
    EXPECT_EQ(destination.Evaluate(0.7f), source.Evaluate(0.7f));
}

TEST_P(EngineValueRoundTrip, VectorAndQuaternionCurvesComeBack)
{
    AnimationCurveTpl<Vector3f> vectors;
    vectors.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(1, 2, 3)));
    vectors.AddKey(KeyframeTpl<Vector3f>(2.0f, Vector3f(-4, 5.5f, 6)));
    AnimationCurveTpl<Vector3f> vectorsBack;
    ASSERT_TRUE(RoundTripValue(GetParam(), vectors, vectorsBack));
    ExpectSameKeys(vectors, vectorsBack);

    AnimationCurveTpl<Quaternionf> rotations;
    rotations.AddKey(KeyframeTpl<Quaternionf>(0.5f, Quaternionf(0.1f, 0.2f, 0.3f, 0.9f)));
    AnimationCurveTpl<Quaternionf> rotationsBack;
    ASSERT_TRUE(RoundTripValue(GetParam(), rotations, rotationsBack));
    ExpectSameKeys(rotations, rotationsBack);
}

TEST_P(EngineValueRoundTrip, GradientComesBack)
{
    Gradient source = MakeGradient();
    Gradient destination;
    ASSERT_TRUE(RoundTripValue(GetParam(), source, destination));
    EXPECT_EQ(std::memcmp(&source, &destination, offsetof(Gradient, m_Padding)), 0);
    // 0.6 lies between the colour keys at 0.25 and 1.0 and the alpha keys at 0 and 0.75, so both
    // blends are exercised.
    EXPECT_EQ(destination.Evaluate(0.6f).GetUInt32(), source.Evaluate(0.6f).GetUInt32());
}

INSTANTIATE_TEST_SUITE_P(AllWays, EngineValueRoundTrip, ::testing::ValuesIn(kWays),
                         [](const ::testing::TestParamInfo<Way>& info)
                         {
                             // GoogleTest accepts letters, digits and underscores in a parameter
                             // name, so "little-endian streamed" becomes little_endian_streamed.
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == ' ' || c == '-')
                                     c = '_';
                             return name;
                         });

TEST(GradientTransfer, StoredFormIsKeysTimesCountsAndPadding)
{
    Gradient g = MakeGradient();
    Bytes bytes(kMemTempAlloc);
    WriteWith<false>(bytes, 0, [&](auto& s) { s.Transfer(g, "Base"); });
    // Eight 4-byte colour keys, eight 2-byte colour times, eight 2-byte alpha times and four
    // single bytes: 32 + 16 + 16 + 4 = 68. Unused key slots are stored too, so the size does not
    // depend on the counts.
    ASSERT_EQ(bytes.size(), 68u);
    // key0 red and opaque, then ctime0..: 0, 16384 (0.25), 65535.
    const uint8_t key0[4] = {0xff, 0x00, 0x00, 0xff};
    EXPECT_EQ(std::memcmp(&bytes[0], key0, 4), 0);
    const uint8_t ctimes[6] = {0x00, 0x00, 0x00, 0x40, 0xff, 0xff};
    EXPECT_EQ(std::memcmp(&bytes[32], ctimes, 6), 0);
    EXPECT_EQ(bytes[64], 3); // m_NumColorKeys
    EXPECT_EQ(bytes[65], 2); // m_NumAlphaKeys
    EXPECT_EQ(bytes[66], 0);
    EXPECT_EQ(bytes[67], 0);

    // Big-endian: each key word and each time reversed.
    Bytes swapped(kMemTempAlloc);
    WriteWith<true>(swapped, 0, [&](auto& s) { s.Transfer(g, "Base"); });
    // Opaque red reads the same in both directions, ff 00 00 ff. The reversal shows in the second
    // time at bytes 34 and 35, where 00 40 turns into 40 00.
    const uint8_t key0Swapped[4] = {0xff, 0x00, 0x00, 0xff};
    EXPECT_EQ(std::memcmp(&swapped[0], key0Swapped, 4), 0);
    EXPECT_EQ(swapped[34], 0x40);
    EXPECT_EQ(swapped[35], 0x00);
}

TEST(GradientTransfer, StoredCountsAreRepairedAndKeptWithinTheKeyArrays)
{
    struct Case
    {
        uint8_t storedColors, storedAlphas, colors, alphas;
    };
    // Counts are brought into the range 2 to 8: a stored 0 or 1 becomes 2, 200 or 9 becomes 8, and
    // 8 stays as it is.
    const Case cases[] = {{0, 1, 2, 2}, {200, 9, 8, 8}, {8, 8, 8, 8}};
    for (const Case& c : cases)
    {
        Gradient g = MakeGradient();
        Bytes bytes(kMemTempAlloc);
        WriteWith<false>(bytes, 0, [&](auto& s) { s.Transfer(g, "Base"); });
        bytes[64] = c.storedColors;
        bytes[65] = c.storedAlphas;
        Gradient back;
        StreamedBinaryRead<false> stream;
        CachedReader& cache = stream.Init(0);
        // A repaired count is not a failed read: the key arrays have a fixed size, so all 68 bytes
        // are consumed whatever the counts say.
        ASSERT_TRUE(ReadWith(stream, cache, bytes, [&](auto& s) { s.Transfer(back, "Base"); }));
        EXPECT_EQ(back.m_NumColorKeys, c.colors) << int(c.storedColors);
        EXPECT_EQ(back.m_NumAlphaKeys, c.alphas) << int(c.storedAlphas);
        back.Evaluate(0.5f);
    }
}

TEST(AnimationCurveTransfer, StoredFormIsKeyArrayThenThreeInts)
{
    AnimationCurveTpl<float> curve = MakeFloatCurve();
    Bytes bytes(kMemTempAlloc);
    WriteWith<true>(bytes, 0, [&](auto& s) { s.Transfer(curve, "Base"); });
    // A 4-byte key count, three 16-byte keys and three 4-byte integers give 64 bytes, which puts
    // the tail at 4 + 48 = 52.
    ASSERT_EQ(bytes.size(), 4u + 3 * 16 + 12);
    const uint8_t count[4] = {0, 0, 0, 3};
    EXPECT_EQ(std::memcmp(&bytes[0], count, 4), 0);
    // m_PreInfinity ping-pong (internal 0), m_PostInfinity loop (1), order 2.
    const uint8_t tail[12] = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2};
    EXPECT_EQ(std::memcmp(&bytes[52], tail, 12), 0);
}

TEST(AnimationCurveTransfer, TolerantReadOfDataWithoutRotationOrderKeepsItsValue)
{
    // Stored: the key array and the two wrap codes only.
    AnimationCurveTpl<float> source = MakeFloatCurve();
    AnimationCurveTpl<float> shape;
    TypeTree tree;
    ProxyTransfer proxy(tree, 0, &shape, int(sizeof(shape)));
    proxy.Transfer(shape, "Base");
    // Drop the last child ("m_RotationOrder") of the root from the tree.
    ASSERT_GE(tree.m_Nodes.size(), 2u);
    // The tree is a flat node array, and the rotation order is a single integer node at its end,
    // so shortening the array by one removes that field. The parallel byte offsets, if present,
    // are cut to the same length.
    tree.m_Nodes.resize_uninitialized(tree.m_Nodes.size() - 1);
    if (!tree.m_ByteOffsets.empty())
        tree.m_ByteOffsets.resize_uninitialized(tree.m_Nodes.size());

    Bytes stored(kMemTempAlloc);
    WriteWith<false>(stored, 0, [&](auto& s) { s.Transfer(source, "Base"); });
    // Removes the matching 4-byte integer from the data, 64 bytes down to 60, so tree and bytes
    // agree again.
    stored.resize_uninitialized(stored.size() - 4);

    AnimationCurveTpl<float> back;
    back.Evaluate(0.5f);
    SafeBinaryRead safe;
    CachedReader& cache = safe.Init(tree.Root(), 0, int64_t(stored.size()), 0, kMemTempAlloc);
    ASSERT_TRUE(ReadWith(safe, cache, stored, [&](auto& s) { s.Transfer(back, "Base"); }));
    EXPECT_EQ(back.GetKeyCount(), 3);
    EXPECT_EQ(back.GetPostInfinityInternal(), kInternalRepeat);
    // The source has order 2, but the stored data no longer says so; the value the new curve
    // started with stays.
    EXPECT_EQ(back.GetRotationOrder(), math::kOrderDefault);
    EXPECT_EQ(back.Evaluate(0.7f), source.Evaluate(0.7f));
}

// --- Objects ------------------------------------------------------------------

class MemorySerializationTest : public ProducedObjectsTest
{
protected:
    // Apart from m_Immediate, the references are bare instance IDs with no object made for them.
    // m_Immediate gets a real one, since ExpectSameFields compares it through Get().
    ReferenceTestObject* MakeFilled()
    {
        ReferenceTestObject* o = Make();
        o->SetName("Lantern");
        o->m_Enabled = true;
        o->m_Value = -123456;
        o->m_Plain = PPtr<Object>(-40);
        o->m_Strong = PPtr<Object>(-42);
        o->m_Immediate = Make<OtherTestObject>();
        o->m_List.push_back(PPtr<Object>(-44));
        // A zero ID in the list checks that a null entry keeps its place instead of being dropped.
        o->m_List.push_back(PPtr<Object>(0));
        o->m_Holder.m_Weak = PPtr<Object>(-46);
        o->m_Holder.m_Marked = PPtr<Object>(-48);
        o->m_Map[7] = PPtr<Object>(-50);
        // One third has no exact binary form and fills the whole double, so a detour through float
        // would change it.
        o->m_Big = 1.0 / 3.0;
        return o;
    }
    static void ExpectSameFields(const ReferenceTestObject& a, const ReferenceTestObject& b)
    {
        EXPECT_STREQ(a.GetName(), b.GetName());
        EXPECT_EQ(a.m_Enabled, b.m_Enabled);
        EXPECT_EQ(a.m_Value, b.m_Value);
        EXPECT_EQ(a.m_Plain, b.m_Plain);
        EXPECT_EQ(a.m_Strong, b.m_Strong);
        EXPECT_EQ(a.m_Immediate.Get(), b.m_Immediate.Get());
        ASSERT_EQ(a.m_List.size(), b.m_List.size());
        for (size_t i = 0; i < a.m_List.size(); ++i)
            EXPECT_EQ(a.m_List[i], b.m_List[i]);
        EXPECT_EQ(a.m_Holder.m_Weak, b.m_Holder.m_Weak);
        EXPECT_EQ(a.m_Holder.m_Marked, b.m_Holder.m_Marked);
        EXPECT_EQ(a.m_Map, b.m_Map);
        EXPECT_EQ(a.m_Big, b.m_Big);
    }
};

// WithParamInterface adds the parameter alone; TestWithParam would bring in ::testing::Test a
// second time next to the one inherited through the fixture.
class NamedObjectRoundTrip : public MemorySerializationTest, public ::testing::WithParamInterface<Way>
{
};

TEST_P(NamedObjectRoundTrip, EveryFieldComesBack)
{
    ReferenceTestObject* source = MakeFilled();
    ReferenceTestObject* destination = Make();
    ASSERT_TRUE(RoundTripObject(GetParam(), *source, *destination));
    ExpectSameFields(*source, *destination);
}

INSTANTIATE_TEST_SUITE_P(AllWays, NamedObjectRoundTrip, ::testing::ValuesIn(kWays),
                         [](const ::testing::TestParamInfo<Way>& info)
                         {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == ' ' || c == '-')
                                     c = '_';
                             return name;
                         });

TEST_F(MemorySerializationTest, NamedObjectStoresItsNameAsAnAlignedString)
{
    OtherTestObject* o = Make<OtherTestObject>();
    o->SetName("abc");
    o->m_Value = 1;
    Bytes bytes(kMemTempAlloc);
    WriteObjectToBuffer(*o, bytes, 0);
    // The length 3 as a 4-byte integer, the three letters, one zero byte up to the next multiple
    // of four, then the value: 4 + 3 + 1 + 4 = 12 bytes.
    const uint8_t expected[] = {0x03, 0, 0, 0, 'a', 'b', 'c', 0, 0x01, 0, 0, 0};
    ASSERT_EQ(bytes.size(), sizeof(expected));
    EXPECT_EQ(std::memcmp(bytes.data(), expected, sizeof(expected)), 0);
}

TEST_F(MemorySerializationTest, BufferRoundTripKeepsEveryField)
{
    ReferenceTestObject* source = MakeFilled();
    ReferenceTestObject* destination = Make();
    Bytes bytes(kMemTempAlloc);
    bytes.push_back(0xAB); // stale contents are dropped
    LogCapture log;
    WriteObjectToBuffer(*source, bytes, 0);
    ReadObjectFromBuffer(*destination, bytes, 0);
    EXPECT_EQ(log.Count(), 0u);
    ExpectSameFields(*source, *destination);
}

TEST_F(MemorySerializationTest, ObjectWithoutFieldsWritesAnEmptyBuffer)
{
    Object* plain = Object::Produce(ClassID(EditorExtension), 0, kMemBaseObject, kCreateObjectDefault);
    m_Objects.push_back(plain);
    Bytes bytes(kMemTempAlloc);
    bytes.push_back(1);
    LogCapture log;
    WriteObjectToBuffer(*plain, bytes, 0);
    // The stale byte is gone and nothing took its place. Zero bytes written equals a size of zero,
    // so the size check in WriteObjectToBuffer stays quiet.
    EXPECT_EQ(bytes.size(), 0u);
    EXPECT_EQ(log.Count(), 0u);
}

TEST_F(MemorySerializationTest, ShortBufferIsReportedAndLeavesMissingFieldsZero)
{
    OtherTestObject* source = Make<OtherTestObject>();
    source->SetName("abcdefgh");
    source->m_Value = 99;
    Bytes bytes(kMemTempAlloc);
    WriteObjectToBuffer(*source, bytes, 0);
    // The full form is 4 + 8 + 4 = 16 bytes. With 14 left, the byte holding 99 is still there, but
    // the field is incomplete and none of it is used.
    bytes.resize_uninitialized(bytes.size() - 2); // cut into m_Value

    OtherTestObject* destination = Make<OtherTestObject>();
    // A non-zero start value tells a field set to zero by the read from one left alone.
    destination->m_Value = 5;
    LogCapture log;
    ReadObjectFromBuffer(*destination, bytes, 0);
    EXPECT_TRUE(log.Contains("Error while reading serialized data."));
    EXPECT_STREQ(destination->GetName(), "abcdefgh");
    EXPECT_EQ(destination->m_Value, 0);
    EXPECT_EQ(destination->m_AwakeCount, 0);
}

TEST_F(MemorySerializationTest, CountPastTheEndReadsAsEmptyWithoutOverrun)
{
    ReferenceTestObject* source = MakeFilled();
    Bytes bytes(kMemTempAlloc);
    WriteObjectToBuffer(*source, bytes, 0);
    // The name's length claims far more bytes than the buffer holds.
    bytes[0] = 0xff;
    bytes[1] = 0xff;
    bytes[2] = 0xff;
    // Little-endian ff ff ff 7f is 0x7fffffff, or 2147483647, the largest positive 32-bit signed
    // count.
    bytes[3] = 0x7f;
    ReferenceTestObject* destination = Make();
    LogCapture log;
    ReadObjectFromBuffer(*destination, bytes, 0);
    EXPECT_TRUE(log.Contains("Error while reading serialized data."));
    EXPECT_STREQ(destination->GetName(), "");
}

TEST_F(MemorySerializationTest, CopyBySerializationCopiesFieldsAndAwakensAsCreatedFromCode)
{
    OtherTestObject* source = Make<OtherTestObject>();
    source->SetName("Source");
    source->m_Value = 17;
    OtherTestObject* destination = Make<OtherTestObject>();
    LogCapture log;
    CopyObjectBySerialization(*source, *destination);
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_STREQ(destination->GetName(), "Source");
    EXPECT_EQ(destination->m_Value, 17);
    EXPECT_EQ(destination->m_AwakeCount, 1);
    EXPECT_EQ(destination->m_LastAwakeMode, int(kAwakeCreatedFromCode));
    EXPECT_EQ(source->m_AwakeCount, 0);

    // References are copied as instance IDs: the copy names the same objects.
    ReferenceTestObject* full = MakeFilled();
    ReferenceTestObject* copy = Make();
    CopyObjectBySerialization(*full, *copy);
    ExpectSameFields(*full, *copy);
}

TEST_F(MemorySerializationTest, CopyBetweenDifferentClassesIsRefused)
{
    OtherTestObject* source = Make<OtherTestObject>();
    source->m_Value = 17;
    ReferenceTestObject* destination = Make();
    destination->m_Value = 3;
    LogCapture log;
    CopyObjectBySerialization(*source, *destination);
    EXPECT_TRUE(log.Contains("Source and Destination Types do not match"));
    // The class check comes before the destination is touched, so its 3 survives and the source's
    // 17 never arrives.
    EXPECT_EQ(destination->m_Value, 3);
}
TEST_F(MemorySerializationTest, CopyBetweenInstanceLayoutsIsRefusedUnlessTheyMatch)
{
    // Both objects have the same class, so the class ID check passes and the refusal comes from
    // comparing the per-instance type trees.
    PerInstanceLayoutObject* source = Make<PerInstanceLayoutObject>();
    source->m_HasExtra = true;
    source->m_Value = 8;
    source->m_Extra = 2.5f;
    PerInstanceLayoutObject* other = Make<PerInstanceLayoutObject>();
    LogCapture log;
    CopyObjectBySerialization(*source, *other);
    EXPECT_TRUE(log.Contains("Source and Destination Types do not match"));
    EXPECT_EQ(other->m_Value, 0);

    PerInstanceLayoutObject* same = Make<PerInstanceLayoutObject>();
    same->m_HasExtra = true;
    // The refusal above is still in the capture and would spoil the count of zero.
    log.Clear();
    CopyObjectBySerialization(*source, *same);
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(same->m_Value, 8);
    EXPECT_EQ(same->m_Extra, 2.5f);
}
} // namespace
