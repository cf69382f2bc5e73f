// Readers against bytes laid out by hand from the stored forms, so that a
// writer and a reader can not agree on a mistake.
#include "Runtime/Particles/EmissionModule.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/ParticleSystemCurves.h"
#include "Runtime/Serialization/Transfer/TransferRoundTripForTests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
using namespace TransferTesting;

// Builds a stored stream field by field in either byte order. The calls chain, so a test reads in
// the order of the layout.
struct Layout
{
    bool bigEndian = false;
    std::vector<uint8_t> data;

    void Raw(const void* p, size_t n)
    {
        // Reversing for big-endian assumes a little-endian host: 2.5f (0x40200000) is pushed as 00
        // 00 20 40, or as 40 20 00 00 when bigEndian is set.
        const uint8_t* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i)
            data.push_back(bigEndian ? b[n - 1 - i] : b[i]);
    }
    Layout& F(float v)
    {
        Raw(&v, 4);
        return *this;
    }
    Layout& I(int32_t v)
    {
        Raw(&v, 4);
        return *this;
    }
    Layout& S(int16_t v)
    {
        Raw(&v, 2);
        return *this;
    }
    Layout& U16(uint16_t v)
    {
        Raw(&v, 2);
        return *this;
    }
    Layout& U8(uint8_t v)
    {
        data.push_back(v);
        return *this;
    }
    Layout& Pad()
    {
        // Alignment counts from the start of data, so 22 bytes get two zeros and 24 get none.
        while (data.size() % 4)
            data.push_back(0);
        return *this;
    }
    // "AnimationCurve": the keys (time, value, inSlope, outSlope), the two
    // wrap codes and the rotation order.
    Layout& Curve(std::initializer_list<std::pair<float, float>> keys)
    {
        I(int32_t(keys.size()));
        for (const auto& k : keys)
            F(k.first).F(k.second).F(0.0f).F(0.0f);
        return I(2).I(2).I(4);
    }
};

TEST(ParticleStoredBytesTest, CurveReadsFromItsLayout)
{
    for (bool big : {false, true})
    {
        Layout b;
        b.bigEndian = big;
        // The order is scalar, max curve, min curve, then a 16-bit state and its padding.
        b.F(2.5f).Curve({{0.0f, 1.0f}, {1.0f, 3.0f}}).Curve({{0.0f, -1.0f}}).S(2).Pad();
        dynamic_array<uint8_t> bytes = Bytes(b.data);
        MinMaxCurve c;
        const ReadOutcome outcome = big ? ReadField<true>(bytes, c) : ReadField<false>(bytes, c);
        EXPECT_FALSE(outcome.outOfBounds);
        EXPECT_EQ(c.scalar, 2.5f);
        EXPECT_EQ(c.minMaxState, kMMCTwoCurves);
        ASSERT_EQ(c.maxCurve.GetKeyCount(), 2);
        EXPECT_EQ(c.maxCurve.GetKey(1).value, 3.0f);
        ASSERT_EQ(c.minCurve.GetKeyCount(), 1);
        // No byte of the layout holds isOptimized, so the read has to work it out.
        EXPECT_TRUE(c.isOptimized);
        // At t = 1 and r = 0.5: 2.5 (0.5 * -1 + 0.5 * 3).
        EXPECT_FLOAT_EQ(c.Evaluate(1.0f, 0.5f), 2.5f);
        // The writer lays out the same bytes.
        EXPECT_EQ(ToVector(big ? WriteField<true>(c) : WriteField<false>(c)), b.data);
    }
}

TEST(ParticleStoredBytesTest, AKeyCountPastTheBytesIsReported)
{
    Layout b;
    // At 16 bytes a key this count asks for 1.6 GB, while the bytes of one key follow. The curve
    // must still be fit to evaluate after the failed read.
    b.F(1.0f).I(100000000);
    b.F(0.0f).F(1.0f).F(0.0f).F(0.0f);
    dynamic_array<uint8_t> bytes = Bytes(b.data);
    MinMaxCurve c;
    EXPECT_TRUE(ReadField<false>(bytes, c).outOfBounds);
    (void)c.Evaluate(0.5f, 0.5f);
}

TEST(ParticleStoredBytesTest, GradientColoursAreFourBytesInOrder)
{
    // The two gradients come from the writer; only the colours, the state and the padding are laid
    // out by hand here.
    Gradient white;
    dynamic_array<uint8_t> gradient = WriteField<false>(white);
    Layout b;
    b.data.assign(gradient.begin(), gradient.end());
    b.data.insert(b.data.end(), gradient.begin(), gradient.end());
    // Eight different values, so that a swapped channel or a swapped min and max shows.
    for (uint8_t v : {10, 20, 30, 40, 50, 60, 70, 80})
        b.U8(v);
    b.S(2).Pad();
    dynamic_array<uint8_t> bytes = Bytes(b.data);
    MinMaxGradient g;
    EXPECT_FALSE(ReadField<false>(bytes, g).outOfBounds);
    EXPECT_EQ(g.minColor, ColorRGBA32(10, 20, 30, 40));
    EXPECT_EQ(g.maxColor, ColorRGBA32(50, 60, 70, 80));
    EXPECT_EQ(g.minMaxState, kMMGRandomBetweenTwoColors);
}

TEST(ParticleStoredBytesTest, EmissionReadsCountsThenBoundsThenTimes)
{
    Layout b;
    b.U8(1).Pad().I(0);
    b.F(10.0f).Curve({{0.0f, 1.0f}, {1.0f, 1.0f}}).Curve({{0.0f, 0.0f}, {1.0f, 0.0f}}).S(0).Pad();
    // Counts, upper counts and times are three arrays of four, not one record per burst. All four
    // slots are stored whatever the burst count: with 3 bursts, time[3] still reads 3.5.
    b.U16(1).U16(2).U16(3).U16(4);
    b.U16(5).U16(6).U16(7).U16(8);
    b.F(0.5f).F(1.5f).F(2.5f).F(3.5f);
    b.U8(3).Pad();
    dynamic_array<uint8_t> bytes = Bytes(b.data);
    EmissionModule e;
    EXPECT_FALSE(ReadField<false>(bytes, e).outOfBounds);
    EXPECT_TRUE(e.GetEnabled());
    EXPECT_EQ(e.rate.scalar, 10.0f);
    EXPECT_EQ(e.cnt[2], 3);
    EXPECT_EQ(e.cntmax[0], 5);
    EXPECT_EQ(e.time[3], 3.5f);
    EXPECT_EQ(e.m_BurstCount, 3);
    EXPECT_EQ(ToVector(WriteField<false>(e)), b.data);
}
} // namespace
