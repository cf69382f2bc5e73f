/*
 * Checks the packed float, integer and quaternion vectors against an independent packer that
 * handles one bit at a time, so a mistake shared by the engine's packing and unpacking still shows
 * up. Source values go through a Pack call, the resulting m_Data is compared byte for byte with
 * the reference stream, and Unpack results are compared with the source or with items read back
 * from that stream. Further tests pin hand-computed headers and sizes, damaged vectors that must
 * be refused, and the stored layout. Random inputs use fixed seeds, so a failure repeats from run
 * to run.
 */
#include "Runtime/Serialization/PackedBitVector.h"

#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
// An independent packer, bit by bit from the layout rule: item i occupies
// stream bits i*n .. i*n+n-1, low bits first, stream bit k being bit k%8 of
// byte k/8.
struct ReferenceBits
{
    std::vector<uint8_t> bytes;
    // Write position in bits over the whole stream. It carries on between Put calls, so items of
    // different widths can follow each other, as the 3, 9 and 10 bit fields of a quaternion do.
    uint64_t bit = 0;

    // Appends the low bits of value and ignores higher ones. Putting 5 and then 1 at 3 bits each
    // gives the single byte 5 | (1 << 3) = 13.
    void Put(uint64_t value, int bits)
    {
        for (int b = 0; b < bits; ++b, ++bit)
        {
            // A byte is added when the position reaches a new multiple of 8. It starts at zero
            // because set bits are ORed in and clear bits are skipped.
            if (bit / 8 >= bytes.size())
                bytes.push_back(0);
            if ((value >> b) & 1)
                bytes[bit / 8] |= uint8_t(1u << (bit % 8));
        }
    }
    // Reads at an absolute bit position, apart from the write cursor. There is no bounds check, so
    // first + bits must lie within the stream; with 0 bits nothing is touched, even in an empty
    // vector, and the result is 0.
    static uint64_t Get(const std::vector<uint8_t>& bytes, uint64_t first, int bits)
    {
        uint64_t value = 0;
        for (int b = 0; b < bits; ++b)
        {
            const uint64_t k = first + uint64_t(b);
            value |= uint64_t((bytes[k / 8] >> (k % 8)) & 1) << b;
        }
        return value;
    }
};

std::vector<uint8_t> DataOf(const dynamic_array<uint8_t>& data)
{
    return std::vector<uint8_t>(data.begin(), data.end());
}

// 2^bits - 1 in double, which holds it exactly at each width up to 32, whereas float cannot from
// 25 bits up. 8 gives 255 and 0 gives 0.
double Largest(int bits)
{
    return std::ldexp(1.0, bits) - 1.0;
}

// The float quantisation written from the rule: over [start, start+range],
// single precision, rounded, held to the largest item.
uint64_t ReferenceQuantise(float value, float start, float range, int bits)
{
    // A zero range uses the factor 0 instead of dividing by zero, so each value lands on item 0.
    float u = (value - start) * (range != 0.0f ? 1.0f / range : 0.0f);
    u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
    // The product and the added half stay in single precision and are widened just for the floor.
    // At 25 bits float(33554431) is already 33554432, so u = 1 gives one more than the item can
    // hold.
    const double q = std::floor(double(float(Largest(bits)) * u + 0.5f));
    // Brings 33554432 back to 33554431 in that case. Without the limit Put would keep the low 25
    // bits, which are all zero.
    return q > Largest(bits) ? uint64_t(Largest(bits)) : uint64_t(q);
}

TEST(PackedFloatVector, EqualValuesTakeNoBitsAndUnpackToTheStart)
{
    const float values[5] = {2.5f, 2.5f, 2.5f, 2.5f, 2.5f};
    PackedFloatVector v;
    // Five chunks of one float each, 4 bytes apart, with 16 bits asked for and the adjustment on.
    // The range is 0, so the value is carried by m_Start alone.
    v.PackFloats(values, 1, sizeof(float), 5, 16, true);
    EXPECT_EQ(v.m_BitSize, 0);
    EXPECT_TRUE(v.m_Data.empty());
    EXPECT_EQ(v.m_NumItems, 5u);
    EXPECT_EQ(v.m_Start, 2.5f);
    float out[5] = {};
    ASSERT_TRUE(v.UnpackFloats(out, 1, sizeof(float)));
    for (float f : out)
        EXPECT_EQ(f, 2.5f);
}

TEST(PackedFloatVector, ZeroHalfOneAtEightBits)
{
    const float values[3] = {0.0f, 0.5f, 1.0f};
    PackedFloatVector v;
    // The values form one chunk of three, so there is no second chunk to step to and a stride of 0
    // will do.
    v.PackFloats(values, 3, 0, 1, 8, false);
    EXPECT_EQ(v.m_Start, 0.0f);
    EXPECT_EQ(v.m_Range, 1.0f);
    EXPECT_EQ(v.m_BitSize, 8);
    // The middle item is 0.5 * 255 + 0.5 = 128 after rounding; plain truncation would give 127.
    EXPECT_EQ(DataOf(v.m_Data), (std::vector<uint8_t>{0, 128, 255}));
    float out[3] = {};
    ASSERT_TRUE(v.UnpackFloats(out, 3, 0));
    EXPECT_EQ(out[0], 0.0f);
    // Unpacking returns the grid point, not the source: 128/255 is about 0.50196, half a step
    // above 0.5.
    EXPECT_FLOAT_EQ(out[1], 128.0f / 255.0f);
    EXPECT_EQ(out[2], 1.0f);
}

// A range of 2^-20 with the adjustment would ask for 16 - 20 bits; the size
// is held at 0 (a negative size gave a negative data size).
TEST(PackedFloatVector, TinyRangeWithAdjustmentTakesZeroBits)
{
    const float values[4] = {1.0f, 1.0f + std::ldexp(1.0f, -20), 1.0f, 1.0f};
    PackedFloatVector v;
    v.PackFloats(values, 1, sizeof(float), 4, 16, true);
    EXPECT_EQ(v.m_BitSize, 0);
    EXPECT_TRUE(v.m_Data.empty());
    float out[4] = {};
    ASSERT_TRUE(v.UnpackFloats(out, 1, sizeof(float)));
    // The second value lay 2^-20, about 9.5e-7, above the start. It comes back as the start and
    // still falls inside the tolerance.
    for (float f : out)
        EXPECT_NEAR(f, 1.0f, 1e-6);
}

TEST(PackedFloatVector, AdjustmentAddsTheBitsOfTheRangeUpTo32)
{
    // The expected size is bitSize plus the base 2 logarithm of the range, rounded up: 3 adds 2,
    // 1000 adds 10 and 0.25 takes 2 away. A range of 1e30 would add 100 to 16, so the limit of 32
    // applies.
    struct Case
    {
        float range;
        int bitSize;
        int expected;
    } cases[] = {{1.0f, 10, 10}, {2.0f, 10, 11}, {3.0f, 10, 12}, {1000.0f, 16, 26}, {0.25f, 10, 8}, {1e30f, 16, 32}};
    for (const Case& c : cases)
    {
        const float values[2] = {0.0f, c.range};
        PackedFloatVector v;
        v.PackFloats(values, 1, sizeof(float), 2, c.bitSize, true);
        EXPECT_EQ(v.m_BitSize, c.expected) << c.range;
    }
}

// From 25 bits up (2^bits - 1) rounds up in single precision; the largest
// value must still pack as the largest item, not as 0.
TEST(PackedFloatVector, LargestValueKeepsTheLargestItemAtWideSizes)
{
    // Starts at 20 so that widths where float still holds 2^bits - 1 exactly are covered beside
    // those where it rounds up.
    for (int bits = 20; bits <= 32; ++bits)
    {
        const float values[3] = {-3.0f, 0.25f, 5.0f};
        PackedFloatVector v;
        v.PackFloats(values, 1, sizeof(float), 3, bits, false);
        ASSERT_EQ(v.m_BitSize, bits);
        // The third item begins at bit 2 * bits; at 25 bits that is stream bit 50, which is bit 2
        // of byte 6.
        const uint64_t top = ReferenceBits::Get(DataOf(v.m_Data), 2 * uint64_t(bits), bits);
        EXPECT_EQ(top, uint64_t(Largest(bits))) << bits;
        float out[3] = {};
        ASSERT_TRUE(v.UnpackFloats(out, 1, sizeof(float)));
        EXPECT_EQ(out[0], -3.0f) << bits;
        EXPECT_FLOAT_EQ(out[2], 5.0f) << bits;
    }
}

TEST(PackedFloatVector, NaNAndInfinityPackWithoutUndefinedConversions)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int bits : {1, 8, 24, 31, 32})
    {
        // A NaN comes first, so a minimum seeded from the first element without a check would be
        // NaN. The expected start 1 and range 3 - 1 = 2 come from the ordinary numbers alone.
        const float values[5] = {nan, 1.0f, nan, 3.0f, 2.0f};
        PackedFloatVector v;
        v.PackFloats(values, 1, sizeof(float), 5, bits, true);
        EXPECT_EQ(v.m_Start, 1.0f);
        EXPECT_EQ(v.m_Range, 2.0f);
        float out[5] = {};
        ASSERT_TRUE(v.UnpackFloats(out, 1, sizeof(float)));
        EXPECT_EQ(out[0], 1.0f) << "a NaN packs as the start";
        // 3 is the largest value and packs as the top item, so it comes back at the narrowest size
        // too. The 2 is not checked, since its error depends on the width.
        EXPECT_FLOAT_EQ(out[3], 3.0f);

        // An infinite range has no finite number of extra bits, so the adjusted size is expected
        // to stop at 32 whatever was asked for.
        const float wide[3] = {-inf, 0.0f, inf};
        PackedFloatVector w;
        w.PackFloats(wide, 1, sizeof(float), 3, bits, true);
        EXPECT_EQ(w.m_BitSize, 32);
        // With no ordinary number there is no minimum to take; the test asks just that packing
        // finishes with a size of at most 32.
        const float allNaN[2] = {nan, nan};
        PackedFloatVector x;
        x.PackFloats(allNaN, 1, sizeof(float), 2, bits, true);
        EXPECT_LE(x.m_BitSize, 32);
    }
}

// Every bit size 0 to 32, odd counts, interleaved chunks: the engine's bytes
// equal the reference packer's, and the engine unpacks them at any start
// item and stride as the reference reads them.
TEST(PackedFloatVector, AgreesWithTheReferencePackerAtEveryBitSize)
{
    std::mt19937 random(20261217);
    std::uniform_real_distribution<float> value(-50.0f, 80.0f);
    const int kItemsPerChunk = 3;
    const int kStrideFloats = 5; // chunks 20 bytes apart in the source
    for (int bits = 0; bits <= 32; ++bits)
    {
        for (int chunks : {1, 7, 33})
        {
            // The filler lies far outside the generated -50 to 80, so reading one of the two gap
            // floats in a chunk would move the maximum and fail the range check.
            std::vector<float> source(size_t(chunks) * kStrideFloats, 12345.0f);
            std::vector<float> items;
            for (int c = 0; c < chunks; ++c)
                for (int i = 0; i < kItemsPerChunk; ++i)
                {
                    source[size_t(c) * kStrideFloats + i] = value(random);
                    items.push_back(source[size_t(c) * kStrideFloats + i]);
                }
            PackedFloatVector v;
            v.PackFloats(source.data(), kItemsPerChunk, kStrideFloats * sizeof(float), chunks, bits, false);

            float minimum = items[0], maximum = items[0];
            for (float f : items)
            {
                minimum = f < minimum ? f : minimum;
                maximum = f > maximum ? f : maximum;
            }
            // These are assertions because the reference packer quantises with the same minimum
            // and range; if they differed, the byte comparison below would say nothing useful.
            ASSERT_EQ(v.m_Start, minimum);
            ASSERT_EQ(v.m_Range, maximum - minimum);
            ASSERT_EQ(v.m_BitSize, bits);
            ReferenceBits reference;
            for (float f : items)
                reference.Put(ReferenceQuantise(f, minimum, maximum - minimum, bits), bits);
            // The stream is rounded up to whole bytes: 21 items of 5 bits are 105 bits, so 14
            // bytes, with the last 7 bits zero.
            reference.bytes.resize((items.size() * size_t(bits) + 7) / 8);
            ASSERT_EQ(DataOf(v.m_Data), reference.bytes) << bits << " bits, " << chunks << " chunks";

            // Unpack from a start item into a stream of 2-float chunks 12 bytes apart.
            for (int startItem : {0, 1, 5})
            {
                // A single chunk gives 3 items, so start 5 does not apply. Refusal of such a start
                // is tested with the damaged vectors.
                if (startItem > int(items.size()))
                    continue;
                // Rounds down: 21 items from start 0 make 10 pairs and leave one item, which the
                // contiguous run below still covers.
                const int outChunks = (int(items.size()) - startItem) / 2;
                std::vector<float> out(size_t(outChunks) * 3 + 1, -1.0f);
                ASSERT_TRUE(v.UnpackFloats(out.data(), 2, 3 * sizeof(float), startItem, outChunks));
                // Zero bits would divide by 2^0 - 1 = 0, so the scale is set to 0 and each item
                // decodes to the minimum.
                const double scale = bits == 0 ? 0.0 : double(v.m_Range) / Largest(bits);
                for (int c = 0; c < outChunks; ++c)
                {
                    for (int i = 0; i < 2; ++i)
                    {
                        const uint64_t item = uint64_t(startItem + 2 * c + i);
                        const uint64_t q = ReferenceBits::Get(reference.bytes, item * uint64_t(bits), bits);
                        // Exact equality holds only if the engine also decodes in double and
                        // narrows to float once, at the end.
                        EXPECT_EQ(out[size_t(c) * 3 + i], float(double(q) * scale + double(minimum)));
                    }
                    EXPECT_EQ(out[size_t(c) * 3 + 2], -1.0f) << "the gap between chunks is left alone";
                }
                // And as one contiguous run.
                const size_t rest = items.size() - size_t(startItem);
                // The extra element at the end shows a write past the requested items.
                std::vector<float> flat(rest + 1, -1.0f);
                ASSERT_TRUE(v.UnpackFloats(flat.data(), 1, sizeof(float), startItem, int(rest)));
                for (size_t i = 0; i < rest; ++i)
                {
                    const uint64_t q = ReferenceBits::Get(reference.bytes, (startItem + i) * uint64_t(bits), bits);
                    ASSERT_EQ(flat[i], float(double(q) * scale + double(minimum))) << bits << " bits";
                }
                EXPECT_EQ(flat[rest], -1.0f);
            }
        }
    }
}

TEST(PackedIntVector, BitSizeFollowsTheLargestValue)
{
    const uint32_t zeroToFive[6] = {0, 1, 2, 3, 4, 5};
    PackedIntVector v;
    v.PackInts(zeroToFive, 6);
    // 5 is 101 in binary, so 3 bits are enough; six items take 18 bits, which need 3 bytes.
    EXPECT_EQ(v.m_BitSize, 3);
    EXPECT_EQ(v.m_Data.size(), 3u);
    uint32_t out[6] = {};
    ASSERT_TRUE(v.UnpackInts(out));
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(out[i], i);

    const uint16_t zeros[4] = {0, 0, 0, 0};
    // Packs into the same vector again, now from 16-bit values, so the size and data left by the
    // first pack must be replaced.
    v.PackInts(zeros, 4);
    EXPECT_EQ(v.m_BitSize, 0);
    EXPECT_TRUE(v.m_Data.empty());
    // Filled with 9 so that an unpack which skipped writing because the items have no bits would
    // be noticed.
    uint16_t back[4] = {9, 9, 9, 9};
    ASSERT_TRUE(v.UnpackInts(back));
    for (uint16_t b : back)
        EXPECT_EQ(b, 0);
}

TEST(PackedIntVector, AgreesWithTheReferencePackerAtEveryBitSize)
{
    std::mt19937_64 random(77);
    for (int bits = 0; bits <= 32; ++bits)
    {
        for (int count : {1, 3, 17, 101})
        {
            std::vector<uint32_t> values(static_cast<size_t>(count));
            // Computed in 64 bits because at 32 bits both the shift and limit + 1 reach 2^32.
            const uint64_t limit = bits == 0 ? 0 : (uint64_t(1) << bits) - 1;
            for (uint32_t& x : values)
                x = uint32_t(limit == 0 ? 0 : random() % (limit + 1));
            // Sets the top bit of the middle item so the maximum needs exactly this many bits;
            // random values alone might all be smaller. With a count of 1 the middle item is item
            // 0.
            if (bits > 0)
                values[size_t(count) / 2] = uint32_t(uint64_t(1) << (bits - 1)) | values[size_t(count) / 2];
            PackedIntVector v;
            v.PackInts(values.data(), count);
            ASSERT_EQ(v.m_BitSize, bits);
            ReferenceBits reference;
            for (uint32_t x : values)
                reference.Put(x, bits);
            reference.bytes.resize((size_t(count) * size_t(bits) + 7) / 8);
            ASSERT_EQ(DataOf(v.m_Data), reference.bytes) << bits << " bits, count " << count;

            std::vector<uint32_t> back(static_cast<size_t>(count));
            ASSERT_TRUE(v.UnpackInts(back.data()));
            EXPECT_EQ(back, values);
            // The same stream read into 16-bit output keeps the low half of wider items: 0x12345
            // comes back as 0x2345.
            std::vector<uint16_t> low(static_cast<size_t>(count));
            ASSERT_TRUE(v.UnpackInts(low.data()));
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(low[size_t(i)], uint16_t(values[size_t(i)]));
        }
    }
}

TEST(PackedQuatVector, IdentityHeaderAndComponents)
{
    const Quaternionf identity(0.0f, 0.0f, 0.0f, 1.0f);
    PackedQuatVector v;
    v.PackQuats(&identity, 1);
    // 3 + 9 + 10 + 10 bits make one 32-bit item.
    ASSERT_EQ(v.m_Data.size(), 4u);
    const std::vector<uint8_t> data = DataOf(v.m_Data);
    // The largest component is w, index 3, and it is positive, so the sign bit with value 4 stays
    // clear.
    EXPECT_EQ(ReferenceBits::Get(data, 0, 3), 3u);
    // A component of 0 maps to (0 + 1) / 2 = 0.5. At 9 bits 511 * 0.5 = 255.5 is cut to 255, and
    // at 10 bits 1023 * 0.5 = 511.5 is cut to 511.
    EXPECT_EQ(ReferenceBits::Get(data, 3, 9), 255u);
    EXPECT_EQ(ReferenceBits::Get(data, 12, 10), 511u);
    EXPECT_EQ(ReferenceBits::Get(data, 22, 10), 511u);
    Quaternionf back;
    ASSERT_TRUE(v.UnpackQuats(&back));
    // The cut leaves a small bias: 255 * 2 / 511 - 1 is about -0.00196, just inside the tolerance.
    EXPECT_NEAR(back.x, 0.0f, 2e-3);
    EXPECT_NEAR(back.w, 1.0f, 1e-5);
}

TEST(PackedQuatVector, NegativeLargestComponentSetsBitTwo)
{
    Quaternionf q(0.1f, -0.9f, 0.2f, 0.3f);
    // The largest component is not stored and has to be rebuilt from the unit length, so the input
    // must be normalised first.
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    q = Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
    PackedQuatVector v;
    v.PackQuats(&q, 1);
    EXPECT_EQ(ReferenceBits::Get(DataOf(v.m_Data), 0, 3), 1u | 4u);
    Quaternionf back;
    ASSERT_TRUE(v.UnpackQuats(&back));
    // The rebuilt component has no sign of its own; without the sign bit y would come back
    // positive.
    EXPECT_LT(back.y, 0.0f);
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(back[c], q[c], 1e-2) << c;
}

TEST(PackedQuatVector, AgreesWithTheReferencePacker)
{
    std::mt19937 random(5);
    std::normal_distribution<float> gauss;
    std::vector<Quaternionf> values(257);
    for (Quaternionf& q : values)
    {
        float c[4] = {gauss(random), gauss(random), gauss(random), gauss(random)};
        const float length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2] + c[3] * c[3]);
        q = Quaternionf(c[0] / length, c[1] / length, c[2] / length, c[3] / length);
    }
    PackedQuatVector v;
    v.PackQuats(values.data(), int(values.size()));

    ReferenceBits reference;
    for (const Quaternionf& q : values)
    {
        // The strict comparison below keeps the lower index when two components have the same
        // size.
        int m = 0;
        for (int k = 1; k < 4; ++k)
            if (std::fabs(q[k]) > std::fabs(q[m]))
                m = k;
        reference.Put(uint64_t(m) + (q[m] < 0.0f ? 4 : 0), 3);
        for (int k = 0; k < 4; ++k)
        {
            if (k == m)
                continue;
            // The 9-bit field belongs to the component after the dropped one, wrapping round,
            // while fields are written in rising k. For m = 1 the widths are therefore 10, 9, 10
            // for components 0, 2, 3.
            const int bits = k == (m + 1) % 4 ? 9 : 10;
            float u = (q[k] + 1.0f) / 2.0f;
            u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
            // Truncated, with no half added, unlike the float items.
            reference.Put(uint64_t(float(Largest(bits)) * u), bits);
        }
    }
    ASSERT_EQ(DataOf(v.m_Data), reference.bytes);

    std::vector<Quaternionf> back(values.size());
    ASSERT_TRUE(v.UnpackQuats(back.data()));
    for (size_t i = 0; i < values.size(); ++i)
        for (int c = 0; c < 4; ++c)
            ASSERT_NEAR(back[i][c], values[i][c], 1e-2) << i;
}

// Vectors from a file: too little data, an impossible bit size, items past
// the count. Each unpack answers false and writes nothing.
TEST(PackedBitVectors, DamagedVectorsAreRefusedWithoutWriting)
{
    const float values[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    PackedFloatVector good;
    // Eight items of 12 bits fill exactly 12 bytes, so one byte less or one item more already runs
    // past the data.
    good.PackFloats(values, 1, sizeof(float), 8, 12, false);

    // Nine items would need 14 bytes. Start 9 is refused even with no chunks to read, and 2 + 7
    // passes the count of 8. The huge count fails although a single item is requested, because the
    // count itself must fit the data.
    struct Case
    {
        const char* what;
        uint32_t numItems;
        int bitSize;
        size_t dataSize;
        int startItem;
        int chunks;
    } cases[] = {
        {"data one byte short", 8, 12, 11, 0, -1},
        {"count past the data", 9, 12, 12, 0, -1},
        {"bit size 33", 8, 33, 12, 0, -1},
        {"bit size 255", 8, 255, 12, 0, -1},
        {"start item past the count", 8, 12, 12, 9, 0},
        {"chunks past the count", 8, 12, 12, 2, 7},
        {"huge count", 0xFFFFFFFFu, 12, 12, 0, 1},
    };
    for (const Case& c : cases)
    {
        PackedFloatVector v = good;
        v.m_NumItems = c.numItems;
        v.m_BitSize = uint8_t(c.bitSize);
        v.m_Data.resize_initialized(c.dataSize, 0);
        // -7 is outside the packed values 0 to 7, so a partial write before the refusal would be
        // visible.
        std::vector<float> out(16, -7.0f);
        EXPECT_FALSE(v.UnpackFloats(out.data(), 1, sizeof(float), c.startItem, c.chunks)) << c.what;
        for (float f : out)
            ASSERT_EQ(f, -7.0f) << c.what;
    }

    PackedIntVector ints;
    const uint32_t six[6] = {0, 1, 2, 3, 4, 5};
    ints.PackInts(six, 6);
    // Nine items of 3 bits need 4 bytes and 3 are stored. Seven or eight items would still fit in
    // 24 bits, so a smaller change would not show.
    ints.m_NumItems = 9;
    uint32_t out[16] = {};
    EXPECT_FALSE(ints.UnpackInts(out));
    // The count is put back so that the width is the one thing wrong in the next call.
    ints.m_NumItems = 6;
    ints.m_BitSize = 40;
    EXPECT_FALSE(ints.UnpackInts(out));

    PackedQuatVector quats;
    const Quaternionf q;
    quats.PackQuats(&q, 1);
    // Two quaternions need 8 bytes; the data holds the 4 of the one that was packed.
    quats.m_NumItems = 2;
    Quaternionf back[2];
    EXPECT_FALSE(quats.UnpackQuats(back));
}

TEST(PackedBitVectors, StoredForms)
{
    const float values[3] = {0.0f, 0.5f, 1.0f};
    PackedFloatVector floats;
    floats.PackFloats(values, 3, 0, 1, 8, false);
    TypeTree tree;
    std::vector<uint8_t> bytes;
    BuildStoredForm(floats, tree, bytes);
    EXPECT_STREQ(tree.Root().Type(), "PackedBitVector");
    std::vector<std::string> names;
    for (TypeTreeIterator it = tree.Root().FirstChild(); !it.IsNull(); it = it.Next())
        names.push_back(std::string(it.Name()) + ":" + it.Type());
    EXPECT_EQ(names, (std::vector<std::string>{"m_NumItems:unsigned int", "m_Range:float", "m_Start:float",
                                               "m_Data:vector", "m_BitSize:UInt8"}));
    StoredBytes expected;
    expected.U32(3);
    expected.U32(0x3F800000); // range 1
    expected.U32(0);          // start 0
    expected.U32(3);
    // The array length 3 comes before the bytes, and alignment follows both the array and the
    // single bit size byte.
    expected.data.insert(expected.data.end(), {0, 128, 255});
    expected.Align();
    expected.data.push_back(8);
    expected.Align();
    EXPECT_EQ(bytes, expected.data);

    PackedIntVector ints;
    const uint32_t five[2] = {5, 1};
    ints.PackInts(five, 2);
    // The tree and bytes are used again, and the exact comparison relies on the call replacing
    // their earlier contents.
    BuildStoredForm(ints, tree, bytes);
    StoredBytes expectedInts;
    expectedInts.U32(2);
    expectedInts.U32(1);
    // Integers store no range or start. 5 takes bits 0 to 2 and 1 takes bits 3 to 5, followed
    // later by the bit size 3.
    expectedInts.data.push_back(5 | (1 << 3));
    expectedInts.Align();
    expectedInts.data.push_back(3);
    expectedInts.Align();
    EXPECT_EQ(bytes, expectedInts.data);

    PackedQuatVector quats;
    const Quaternionf identity;
    quats.PackQuats(&identity, 1);
    BuildStoredForm(quats, tree, bytes);
    // Quaternions have fixed field widths, so no bit size is stored: a count, the data length 4,
    // and one word with its fields at bits 0, 3, 12 and 22.
    StoredBytes expectedQuats;
    expectedQuats.U32(1);
    expectedQuats.U32(4);
    expectedQuats.U32(3u | (255u << 3) | (511u << 12) | (511u << 22));
    EXPECT_EQ(bytes, expectedQuats.data);
}

TEST(PackedBitVectors, MeshCompressionSettingsRows)
{
    // Expected bits for levels 1 to 3. No column rises with the level, so a higher level never
    // keeps more precision.
    struct Row
    {
        int level, vertex, normal, uv, color;
    } rows[] = {{1, 20, 8, 16, 8}, {2, 16, 8, 10, 6}, {3, 10, 6, 8, 4}};
    for (const Row& r : rows)
    {
        const MeshCompressionSettings s = GetMeshCompressionSettings(r.level);
        EXPECT_EQ(s.vertexBits, r.vertex);
        EXPECT_EQ(s.normalBits, r.normal);
        EXPECT_EQ(s.uvBits, r.uv);
        EXPECT_EQ(s.colorBits, r.color);
    }
}
} // namespace
