/*
 * Pins the stored bytes, the type tree nodes and the read results of math types, bit fields,
 * gradients and curves. Values pass through WriteField and ReadField, whose template argument
 * selects the reversed byte order, or through SafeReadField, which matches members against a tree
 * built from the stored shape. Small local structs imitate older or partial layouts under the real
 * type names. The expected byte patterns assume a little-endian host.
 */
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Utilities/BitField.h"
#include "Runtime/Serialization/Transfer/TransferRoundTripForTests.h"
#include "Tests/Support/LogCapture.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace TransferTesting;

namespace
{
// Reads the bytes in host order, so it suits only unswapped output. The copy avoids any alignment
// demand on the byte array, and a remainder of fewer than 4 bytes is dropped.
std::vector<float> FloatsOf(const dynamic_array<uint8_t>& bytes)
{
    std::vector<float> floats(bytes.size() / 4);
    std::memcpy(floats.data(), bytes.data(), floats.size() * 4);
    return floats;
}

// Stored shapes of other versions and types, for the tolerant reader.
struct BitFieldV1
{
    uint32_t m_Bits = 0;
    // The same type name as the current type, so the version is what sets this stored shape apart.
    static const char* GetTypeString() { return "BitField"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_Bits, "m_Bits");
    }
};

struct RectWithoutHeight
{
    float x = 0, y = 0, width = 0;
    static const char* GetTypeString() { return "Rectf"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The version equals that of the current Rectf, which leaves the absent "height" as the
        // only difference under test.
        transfer.SetVersion(2);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(width, "width");
    }
};

// Paths start below the root. Trees from BuildFieldTree hold their field under the name "value",
// while BuildTreeWith uses the names its callback passes.
TypeTreeIterator Child(const TypeTree& tree, const char* path)
{
    return FindChildByPath(tree.Root(), path);
}
} // namespace

TEST(MathSerializeTraits, MatrixIsStoredRowByRow)
{
    Matrix4x4f m;
    for (int i = 0; i < 4; ++i)
        m.Get(i, i) = 1.0f;
    // Off-diagonal values make a transposed order visible: row 0, column 3 is float 12 in memory
    // but must be float 3 in the stored form.
    m.Get(0, 3) = 5.0f;
    m.Get(1, 3) = 6.0f;
    m.Get(2, 3) = 7.0f;
    dynamic_array<uint8_t> bytes = WriteField<false>(m);
    EXPECT_EQ(FloatsOf(bytes), (std::vector<float>{1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1}));

    Matrix4x4f back;
    ReadField<false>(bytes, back);
    EXPECT_EQ(std::memcmp(back.GetPtr(), m.GetPtr(), 64), 0);

    // The other byte order reverses each float and keeps their order.
    dynamic_array<uint8_t> swapped = WriteField<true>(m);
    Matrix4x4f backSwapped;
    ReadField<true>(swapped, backSwapped);
    EXPECT_EQ(std::memcmp(backSwapped.GetPtr(), m.GetPtr(), 64), 0);
    // Element e03 is the fourth stored float, so its bytes begin at 3 * 4 = 12.
    EXPECT_EQ(swapped[12], 0x40); // 5.0f big-endian: 40 a0 00 00
    EXPECT_EQ(swapped[13], 0xa0);
}

TEST(MathSerializeTraits, Color32KeepsItsByteOrderInEveryKind)
{
    ColorRGBA32 color(1, 2, 3, 4);
    EXPECT_EQ(ToVector(WriteField<false>(color)), (std::vector<uint8_t>{1, 2, 3, 4}));
    // The bytes 1, 2, 3, 4 load as 0x04030201, the traits reverse that to 0x01020304, and the
    // reversing transfer writes 1, 2, 3, 4 again. Dropping either reversal would store 4, 3, 2, 1.
    EXPECT_EQ(ToVector(WriteField<true>(color)), (std::vector<uint8_t>{1, 2, 3, 4}));

    dynamic_array<uint8_t> bytes = Bytes({1, 2, 3, 4});
    ColorRGBA32 native, swapped, safe, safeSwapped;
    ReadField<false>(bytes, native);
    ReadField<true>(bytes, swapped);
    TypeTree tree;
    BuildFieldTree(tree, color);
    SafeReadField(tree, bytes, safe);
    // The same tree serves both safe reads, because the byte order comes from the flag and not
    // from the nodes.
    SafeReadField(tree, bytes, safeSwapped, kSwapEndianess);
    for (const ColorRGBA32& c : {native, swapped, safe, safeSwapped})
    {
        EXPECT_EQ(c.r, 1);
        EXPECT_EQ(c.g, 2);
        EXPECT_EQ(c.b, 3);
        EXPECT_EQ(c.a, 4);
    }
}

TEST(MathSerializeTraits, BitFieldInTheOtherByteOrder)
{
    // Unlike the colour, a mask is a number: its value has to survive and its bytes do not. These
    // four give 1 when reversed and 0x01000000 when read as they are.
    dynamic_array<uint8_t> bytes = Bytes({0, 0, 0, 1});
    BitField swapped, native;
    ReadField<true>(bytes, swapped);
    ReadField<false>(bytes, native);
    EXPECT_EQ(swapped.m_Bits, 1u);
    EXPECT_EQ(native.m_Bits, 0x01000000u);

    BitField mask(1);
    TypeTree tree;
    BuildFieldTree(tree, mask);
    BitField safe;
    SafeReadField(tree, bytes, safe, kSwapEndianess);
    EXPECT_EQ(safe.m_Bits, 1u);
}

TEST(MathSerializeTraits, BitFieldOfVersionOneWidensItsEverythingBit)
{
    struct Case
    {
        int version;
        uint32_t stored;
        uint32_t read;
    };
    // In version 1 data a stored 0x20 also gains the upper 16 bits: 0x20 | 0xFFFF0000 =
    // 0xFFFF0020. The second row shows that another bit triggers nothing, the third that version 2
    // data is left alone.
    const Case cases[] = {
        {1, 0x20, 0xFFFF0020u},
        {1, 0x10, 0x10u},
        {2, 0x20, 0x20u},
    };
    for (const Case& c : cases)
    {
        TypeTree tree;
        dynamic_array<uint8_t> bytes;
        // The tree and the bytes must come from the same shape. BitField describes itself as
        // version 2, so version 1 data needs the stand-alone struct.
        if (c.version == 1)
        {
            BitFieldV1 old;
            old.m_Bits = c.stored;
            BuildFieldTree(tree, old);
            bytes = WriteField<false>(old);
        }
        else
        {
            BitField current(c.stored);
            BuildFieldTree(tree, current);
            bytes = WriteField<false>(current);
        }
        BitField read;
        // The version reaches the reader through the tree, so this conversion needs the tolerant
        // reader.
        SafeReadField(tree, bytes, read);
        EXPECT_EQ(read.m_Bits, c.read) << "version " << c.version << " value " << c.stored;
    }
}

TEST(MathSerializeTraits, TypeTreeNodes)
{
    struct Holder
    {
        Vector3f v3;
        Vector2f v2;
        Vector4f v4;
        Quaternionf q;
        Rectf rect;
        Matrix4x4f matrix;
        AABB bounds;
        ColorRGBAf color;
        ColorRGBA32 color32;
        BitField mask;
    } h;
    TypeTree tree;
    // One tree with many named fields lets the table below address each node by its path.
    BuildTreeWith(tree,
                  [&](ProxyTransfer& proxy)
                  {
                      proxy.Transfer(h.v3, "v3");
                      proxy.Transfer(h.v2, "v2");
                      proxy.Transfer(h.v4, "v4");
                      proxy.Transfer(h.q, "q");
                      proxy.Transfer(h.rect, "rect");
                      proxy.Transfer(h.matrix, "matrix");
                      proxy.Transfer(h.bounds, "bounds");
                      proxy.Transfer(h.color, "color");
                      proxy.Transfer(h.color32, "color32");
                      // The flag given here is the 0x800 expected on "mask", and it shows up again
                      // on its member.
                      proxy.Transfer(h.mask, "mask", kSettingFieldFlag);
                  });

    struct Expect
    {
        const char* path;
        const char* type;
        int version;
        uint32_t meta;
        int32_t byteSize;
    };
    // Sizes are sums over the members, such as 2 * 12 = 24 for the bounds and 16 * 4 = 64 for the
    // matrix. Both colour types are called "ColorRGBA", so only the version, the size and the
    // children tell them apart.
    const Expect expected[] = {
        {"v3", "Vector3f", 1, kVectorLikeFlag, 12},
        {"v3.z", "float", 1, 0, 4},
        {"v2", "Vector2f", 1, kVectorLikeFlag, 8},
        {"v4", "Vector4f", 1, kVectorLikeFlag, 16},
        {"v4.w", "float", 1, 0, 4},
        {"q", "Quaternionf", 1, kVectorLikeFlag, 16},
        {"rect", "Rectf", 2, 0, 16},
        {"rect.height", "float", 1, 0, 4},
        {"matrix", "Matrix4x4f", 1, 0, 64},
        {"matrix.e03", "float", 1, 0, 4},
        {"matrix.e33", "float", 1, 0, 4},
        {"bounds", "AABB", 1, 0, 24},
        {"bounds.m_Center", "Vector3f", 1, kVectorLikeFlag, 12},
        {"bounds.m_Extent.x", "float", 1, 0, 4},
        {"color", "ColorRGBA", 1, kVectorLikeFlag, 16},
        {"color.a", "float", 1, 1, 4},
        {"color32", "ColorRGBA", 2, 0, 4},
        {"color32.rgba", "unsigned int", 1, 1, 4},
        {"mask", "BitField", 2, 0x800, 4},
        {"mask.m_Bits", "unsigned int", 1, 0x400801, 4}, // with the inherited 0x800
    };
    for (const Expect& e : expected)
    {
        TypeTreeIterator it = Child(tree, e.path);
        // A missing path ends the whole test here, before the null iterator is used; the streamed
        // path names the row.
        ASSERT_FALSE(it.IsNull()) << e.path;
        EXPECT_STREQ(it.Type(), e.type) << e.path;
        EXPECT_EQ(it.GetNode().m_Version, e.version) << e.path;
        EXPECT_EQ(it.GetNode().m_MetaFlag, e.meta) << e.path;
        EXPECT_EQ(it.GetNode().m_ByteSize, e.byteSize) << e.path;
    }
    // The matrix's members run row by row.
    EXPECT_STREQ(Child(tree, "matrix").FirstChild().Next().Name(), "e01");
}

TEST(MathSerializeTraits, TolerantReadsAcrossTypes)
{
    // A quaternion reads the members of a stored "Vector4f" of its name.
    Vector4f stored(0.5f, -1.0f, 2.0f, 0.25f);
    TypeTree vectorTree;
    BuildFieldTree(vectorTree, stored);
    dynamic_array<uint8_t> vectorBytes = WriteField<false>(stored);
    // The nines occur nowhere in the stored data, so a member that was not read would stand out.
    // The stored values are exact in binary, which allows comparing with ==.
    Quaternionf q(9, 9, 9, 9);
    SafeReadField(vectorTree, vectorBytes, q);
    EXPECT_EQ(q.x, 0.5f);
    EXPECT_EQ(q.y, -1.0f);
    EXPECT_EQ(q.z, 2.0f);
    EXPECT_EQ(q.w, 0.25f);

    // A vector finds none of its members in a stored colour.
    ColorRGBAf color(0.1f, 0.2f, 0.3f, 0.4f);
    TypeTree colorTree;
    BuildFieldTree(colorTree, color);
    dynamic_array<uint8_t> colorBytes = WriteField<false>(color);
    // The names "x" to "w" have no match among "r" to "a", so the values set here must come
    // through the read unchanged.
    Vector4f v(1, 2, 3, 4);
    SafeReadField(colorTree, colorBytes, v);
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.w, 4.0f);

    // A rectangle stored without "height" keeps its own.
    RectWithoutHeight old;
    old.x = 1;
    old.y = 2;
    old.width = 3;
    TypeTree rectTree;
    BuildFieldTree(rectTree, old);
    dynamic_array<uint8_t> rectBytes = WriteField<false>(old);
    // 42 is a marker: it must survive, while the three zeros must be replaced.
    Rectf rect(0, 0, 0, 42);
    SafeReadField(rectTree, rectBytes, rect);
    EXPECT_EQ(rect.x, 1.0f);
    EXPECT_EQ(rect.y, 2.0f);
    EXPECT_EQ(rect.width, 3.0f);
    EXPECT_EQ(rect.height, 42.0f);
}

TEST(MathSerializeTraits, DefaultGradientTakes68Bytes)
{
    Gradient g;
    dynamic_array<uint8_t> bytes = WriteField<false>(g);
    // Two opaque white keys take 8 bytes, and the resize below fills the eight key slots up to 8 *
    // 4 = 32 with zeros.
    std::vector<uint8_t> expected(8, 0xFF);
    expected.resize(32, 0);
    for (int times = 0; times < 2; ++times)
    {
        // Eight 16-bit times, 0 and 65535 followed by six zeros, appended once for the colours and
        // once for the alphas.
        const uint8_t t[16] = {0, 0, 0xFF, 0xFF};
        expected.insert(expected.end(), t, t + 16);
    }
    // Both key counts, then 2 zero bytes that bring 32 + 32 + 2 = 66 up to a multiple of 4, which
    // is 68.
    expected.insert(expected.end(), {2, 2, 0, 0});
    EXPECT_EQ(ToVector(bytes), expected);
}

TEST(MathSerializeTraits, SwappedGradientKeepsColourBytesAndReversesTimes)
{
    Gradient g;
    g.m_Keys[0] = ColorRGBA32(10, 20, 30, 40);
    g.m_ColorTimes[1] = 0x1234;
    dynamic_array<uint8_t> bytes = WriteField<true>(g);
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(bytes[3], 40);
    // The colour times start after the 32 bytes of keys and take 2 bytes each, so time 1 lies at
    // 34, high byte first in the reversed order.
    EXPECT_EQ(bytes[34], 0x12);
    EXPECT_EQ(bytes[35], 0x34);

    Gradient back;
    ReadField<true>(bytes, back);
    EXPECT_EQ(back.m_Keys[0], ColorRGBA32(10, 20, 30, 40));
    EXPECT_EQ(back.m_ColorTimes[1], 0x1234);

    TypeTree tree;
    BuildFieldTree(tree, g);
    Gradient safe;
    SafeReadField(tree, bytes, safe, kSwapEndianess);
    EXPECT_EQ(safe.m_Keys[0], ColorRGBA32(10, 20, 30, 40));
    EXPECT_EQ(safe.m_ColorTimes[1], 0x1234);
}

TEST(MathSerializeTraits, GradientWithOneColourKeyIsRepaired)
{
    Gradient g;
    g.m_Keys[0] = ColorRGBA32(255, 0, 0, 255);
    // Key 1 gets a colour and a time that differ from the repaired ones, so leftovers would be
    // noticed.
    g.m_Keys[1] = ColorRGBA32(0, 0, 0, 255);
    g.m_NumColorKeys = 1;
    g.m_ColorTimes[1] = 500;
    dynamic_array<uint8_t> bytes = WriteField<false>(g);
    Gradient back;
    ReadField<false>(bytes, back);
    EXPECT_EQ(back.m_NumColorKeys, 2);
    // Red 255 can only come from key 0, since key 1 was stored black. The times are spread over
    // the full range, 0 to 65535, and the stored 500 is gone.
    EXPECT_EQ(back.m_Keys[1].r, 255);
    EXPECT_EQ(back.m_Keys[1].g, 0);
    EXPECT_EQ(back.m_ColorTimes[0], 0);
    EXPECT_EQ(back.m_ColorTimes[1], 65535);
}

TEST(MathSerializeTraits, GradientTypeTree)
{
    Gradient g;
    TypeTree tree;
    BuildFieldTree(tree, g);
    EXPECT_STREQ(Child(tree, "value").Type(), "GradientNEW");
    EXPECT_EQ(Child(tree, "value.key7").GetNode().m_MetaFlag, 1u);
    EXPECT_EQ(Child(tree, "value.key7").GetNode().m_Version, 2);
    EXPECT_EQ(Child(tree, "value.key7.rgba").GetNode().m_MetaFlag, 1u);
    EXPECT_EQ(Child(tree, "value.atime3").GetNode().m_ByteSize, 2);
    // The alignment bit is masked out to compare the remaining flags alone and is then tested by
    // itself. This node's alignment accounts for the 2 padding bytes in the 68-byte form.
    EXPECT_EQ(Child(tree, "value.m_NumAlphaKeys").GetNode().m_MetaFlag & ~uint32_t(kAlignAfterFlag), 1u);
    EXPECT_NE(Child(tree, "value.m_NumAlphaKeys").GetNode().m_MetaFlag & kAlignAfterFlag, 0u);
}

TEST(MathSerializeTraits, DefaultCurveTakes16Bytes)
{
    AnimationCurveTpl<float> curve;
    dynamic_array<uint8_t> bytes = WriteField<false>(curve);
    int32_t values[4];
    // Fatal on purpose, as the copy below reads 16 bytes whatever the array holds.
    ASSERT_EQ(bytes.size(), 16u);
    std::memcpy(values, bytes.data(), 16);
    // The first integer is the key count; with no keys, the three other integers follow it
    // directly.
    EXPECT_EQ(values[0], 0);
    EXPECT_EQ(values[1], 2);
    EXPECT_EQ(values[2], 2);
    EXPECT_EQ(values[3], 4);

    TypeTree tree;
    BuildFieldTree(tree, curve);
    EXPECT_EQ(Child(tree, "value").GetNode().m_Version, 2);
    EXPECT_STREQ(Child(tree, "value.m_Curve").Type(), "vector");
    EXPECT_EQ(Child(tree, "value.m_Curve").GetNode().m_MetaFlag, 1u);
    // The array's own flags are 0; it inherits the field's.
    EXPECT_EQ(Child(tree, "value.m_Curve.Array").GetNode().m_MetaFlag, 1u);
    EXPECT_STREQ(Child(tree, "value.m_Curve.Array.data").Type(), "Keyframe");
    EXPECT_EQ(Child(tree, "value.m_RotationOrder").GetNode().m_MetaFlag, 1u);
}

TEST(MathSerializeTraits, CurveKeyCountsPastTheDataReadAsNoKeys)
{
    // One key stored; each count claims more than the bytes hold.
    const int32_t counts[] = {-1, 0x7FFFFFFF, 2};
    for (int32_t count : counts)
    {
        AnimationCurveTpl<float> curve;
        Keyframe key(0.5f, 3.0f);
        curve.Assign(&key, &key + 1);
        dynamic_array<uint8_t> bytes = WriteField<false>(curve);
        // The count occupies the first 4 bytes and is patched in host order, which matches the
        // unswapped read below.
        std::memcpy(bytes.data(), &count, 4);

        LogCapture log;
        AnimationCurveTpl<float> back;
        const ReadOutcome outcome = ReadField<false>(bytes, back);
        // Not even the one key that is really present may be kept: a count that cannot be met
        // gives an empty curve and a stream marked as out of bounds.
        EXPECT_EQ(back.GetKeyCount(), 0) << count;
        EXPECT_TRUE(outcome.outOfBounds) << count;
    }
}
