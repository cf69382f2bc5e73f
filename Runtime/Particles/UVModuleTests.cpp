// Texture sheet positions against values worked out in the test, the
// checks of stored values and the random row's last-row guard.
#include "Runtime/Particles/UVModule.h"

#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleTestHelpers.h"
#include "Runtime/Serialization/Transfer/TransferRoundTripForTests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace ParticleTesting;

std::vector<float> Sheet(const UVModule& m, const ParticleArrays& p)
{
    std::vector<float> s(p.array_size(), -1.0f);
    m.Update(p, s.data(), 0, s.size());
    return s;
}

// 4 x 4 tiles, constant 0.5: position 0.5, frame 8 (column 0, third row).
TEST(UVModuleTest, AHalfWayConstantOnFourByFourShowsFrameEight)
{
    UVModule m;
    m.tilesX = m.tilesY = 4;
    m.frameOverTime.SetScalar(0.5f);
    ParticleArrays p;
    FillParticles(p, 3);
    for (float s : Sheet(m, p))
    {
        EXPECT_EQ(s, 0.5f);
        const float f = s * float(m.tilesX * m.tilesY);
        EXPECT_EQ(int(f), 8);
        EXPECT_EQ(int(f) % m.tilesX, 0);
        EXPECT_EQ(int(f) / m.tilesX, 2);
        EXPECT_EQ(f - std::floor(f), 0.0f);
    }
    // A value of exactly 1 wraps to the first frame.
    m.frameOverTime.SetScalar(1.0f);
    for (float s : Sheet(m, p))
        EXPECT_EQ(s, 0.0f);
}

TEST(UVModuleTest, TheCheckMakesStoredValuesUsable)
{
    struct Case
    {
        float cycles;
        int rowIndex, tilesY, animationType;
        float scalar;
        float cyclesAfter;
        int rowAfter, tilesYAfter, typeAfter;
        float scalarAfter;
    } cases[] = {
        {2.7f, 1, 4, 0, 0.5f, 2.0f, 1, 4, 0, 0.5f},
        {0.5f, 7, 4, 1, 1.5f, 1.0f, 3, 4, 1, 1.0f},
        {-3.0f, -2, 0, 5, -1.0f, 1.0f, 0, 1, 1, 0.0f},
        {std::nanf(""), 0, 1, -1, 0.25f, 1.0f, 0, 1, 0, 0.25f},
    };
    for (const Case& c : cases)
    {
        UVModule m;
        m.cycles = c.cycles;
        m.rowIndex = c.rowIndex;
        m.tilesY = c.tilesY;
        m.animationType = c.animationType;
        m.frameOverTime.scalar = c.scalar;
        dynamic_array<uint8_t> bytes = TransferTesting::WriteField<false>(m);
        UVModule read;
        EXPECT_FALSE(TransferTesting::ReadField<false>(bytes, read).outOfBounds);
        EXPECT_EQ(read.cycles, c.cyclesAfter);
        EXPECT_EQ(read.rowIndex, c.rowAfter);
        EXPECT_EQ(read.tilesY, c.tilesYAfter);
        EXPECT_EQ(read.animationType, c.typeAfter);
        EXPECT_EQ(read.frameOverTime.scalar, c.scalarAfter);
    }
    UVModule m;
    m.SetTilesX(0);
    m.SetTilesY(-4);
    EXPECT_EQ(m.tilesX, 1);
    EXPECT_EQ(m.tilesY, 1);
}

// 8 x 4, row 2 without a random row: from 0.5 up to (not including) 0.75.
TEST(UVModuleTest, ASingleRowRunsThroughItsRowOnly)
{
    UVModule m;
    m.tilesX = 8;
    m.tilesY = 4;
    m.animationType = 1;
    m.rowIndex = 2;
    m.randomRow = false;
    m.frameOverTime.SetState(kMMCCurve); // default keys 1 and 1: use ages
    SetCurveKeys(m.frameOverTime.maxCurve, {{0.0f, 0.0f}, {1.0f, 1.0f}});
    m.frameOverTime.CurvesChanged();
    ParticleArrays p;
    FillParticles(p, 11);
    for (size_t i = 0; i < 11; ++i)
        p.agePercent[i] = float(i) * 10.0f;
    const std::vector<float> s = Sheet(m, p);
    EXPECT_NEAR(s[0], 0.5f, 1e-6f);
    for (float v : s)
    {
        EXPECT_GE(v, 0.5f - 1e-6f);
        EXPECT_LT(v, 0.75f);
    }
    EXPECT_NEAR(s[10], 0.5f, 1e-6f); // a value of 1 wraps
}

// A random row draw of exactly 1 stays on the last row (not one past it).
TEST(UVModuleTest, ARandomRowDrawOfOneStaysOnTheLastRow)
{
    uint32_t seed = 0;
    while (GetParticleRandomFloat(seed, kParticleRandomSheetRow) != 1.0f)
        ++seed;
    UVModule m;
    m.tilesX = 2;
    m.tilesY = 4;
    m.animationType = 1;
    m.randomRow = true;
    m.frameOverTime.SetScalar(0.5f);
    ParticleArrays p;
    FillParticles(p, 1);
    p.seed[0] = seed;
    const float s = Sheet(m, p)[0];
    // Row 3 spans [0.75, 1); halfway through it.
    EXPECT_NEAR(s, 0.875f, 1e-6f);
    EXPECT_LT(s, 1.0f);
}
} // namespace
