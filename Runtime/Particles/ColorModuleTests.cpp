/*
 * Checks both colour modules with known start colours, mostly white, and a red-to-blue gradient,
 * so the result shows directly which gradient time was used. The array path and the single-record
 * path are held to the same gradient times. Edge cases cover a zero start lifetime, a collapsed
 * range, a NaN range and a state past the named ones.
 */
#include "Runtime/Particles/ColorModule.h"

#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleTestHelpers.h"
#include "Runtime/Serialization/Transfer/TransferRoundTripForTests.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
using namespace ParticleTesting;

// Alpha stays 1 while red falls and blue rises linearly with time; halfway gives 127.5 per
// channel, stored as 0x7F.
Gradient RedToBlueGradient()
{
    Gradient g;
    const GradientColorKey colors[] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    const GradientAlphaKey alphas[] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    g.SetKeys(colors, 2, alphas, 2);
    return g;
}

TEST(ColorModuleTest, DefaultGradientsLeaveColoursUnchanged)
{
    ParticleArrays p;
    FillParticles(p, 3);
    std::vector<ColorRGBA32> colours = {ColorRGBA32(1, 2, 3, 4), ColorRGBA32(200, 100, 50, 25),
                                        ColorRGBA32(255, 255, 255, 255)};
    const std::vector<ColorRGBA32> before = colours;
    ColorModule c;
    ColorBySpeedModule s;
    // The colours aren't restored between modes, so a loss of even one step in a channel would
    // carry through the eight passes and show.
    for (int16_t mode : {0, 1, 2, 3})
    {
        c.gradient.minMaxState = s.gradient.minMaxState = mode;
        c.Apply(p, colours.data(), 0, 3);
        s.Apply(p, colours.data(), 0, 3);
        EXPECT_EQ(colours, before) << mode;
    }
}

TEST(ColorModuleTest, ModulatesByTheGradientColour)
{
    ColorModule c;
    c.gradient.maxColor = ColorRGBA32(128, 0, 255, 255);
    ParticleArrays p;
    FillParticles(p, 1);
    // 200 by 128 is about half, 100; 0 clears green, and 255 must act as exactly one and leave
    // 200.
    ColorRGBA32 colour(200, 200, 200, 255);
    c.Apply(p, &colour, 0, 1);
    EXPECT_EQ(colour, ColorRGBA32(100, 0, 200, 255));

    // Over lifetime: red at birth, the middle blend at half age.
    c.gradient.minMaxState = kMMGGradient;
    c.gradient.maxGradient = RedToBlueGradient();
    FillParticles(p, 2);
    p.agePercent[1] = 50.0f;
    std::vector<ColorRGBA32> colours(2, ColorRGBA32(255, 255, 255, 255));
    c.Apply(p, colours.data(), 0, 2);
    EXPECT_EQ(colours[0], ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(colours[1], ColorRGBA32(0x7F, 0, 0x7F, 255));

    ParticleSystemParticle record{};
    record.startLifetime = 4.0f;
    // Half of the 4 is left, so the age is (4 - 2) / 4 = 0.5, the same point as agePercent 50
    // above.
    record.lifetime = 2.0f;
    EXPECT_EQ(c.ApplyToParticle(record, ColorRGBA32(255, 255, 255, 255)).b, 0x7F);
    // A zero start lifetime reads as age 0, hence pure red.
    record.startLifetime = 0.0f;
    EXPECT_EQ(c.ApplyToParticle(record, ColorRGBA32(255, 255, 255, 255)), ColorRGBA32(255, 0, 0, 255));
}

TEST(ColorModuleTest, RandomColoursNeverReachTheMaximum)
{
    ColorModule c;
    c.gradient.minMaxState = kMMGRandomBetweenTwoColors;
    c.gradient.minColor = ColorRGBA32(0, 0, 0, 0);
    c.gradient.maxColor = ColorRGBA32(255, 255, 255, 255);
    // Seeds whose colour-over-lifetime byte is 0 and 255.
    uint32_t zero = 0, full = 0;
    // The flags are separate from the seeds because seed 0 may itself be a match; they also keep
    // the first match found.
    bool haveZero = false, haveFull = false;
    for (uint32_t s = 0; s < 200000 && !(haveZero && haveFull); ++s)
    {
        const uint8_t b = GetParticleRandomByte(s, kParticleRandomColorOverLifetime);
        if (b == 0 && !haveZero)
            zero = s, haveZero = true;
        if (b == 255 && !haveFull)
            full = s, haveFull = true;
    }
    ASSERT_TRUE(haveZero && haveFull);
    ParticleArrays p;
    FillParticles(p, 2);
    p.seed[0] = zero;
    p.seed[1] = full;
    std::vector<ColorRGBA32> colours(2, ColorRGBA32(255, 255, 255, 255));
    c.Apply(p, colours.data(), 0, 2);
    EXPECT_EQ(colours[0], ColorRGBA32(0, 0, 0, 0));
    // 254 modulating 255: (255 * 255) >> 8 = 254.
    EXPECT_EQ(colours[1], ColorRGBA32(254, 254, 254, 254));
}

TEST(ColorBySpeedModuleTest, MapsSpeedIntoTheRange)
{
    ColorBySpeedModule s;
    s.gradient.minMaxState = kMMGGradient;
    s.gradient.maxGradient = RedToBlueGradient();
    // Equal bounds are written as they stand, since the check runs only on reading. There 2 > 2 -
    // 0.001 pulls x down to 1.999, so the range keeps a width.
    s.range = Vector2f(2, 2);
    dynamic_array<uint8_t> bytes = TransferTesting::WriteField<false>(s);
    ColorBySpeedModule read;
    TransferTesting::ReadField<false>(bytes, read);
    EXPECT_FLOAT_EQ(read.range.x, 1.999f);
    EXPECT_EQ(read.range.y, 2.0f);

    ParticleArrays p;
    FillParticles(p, 4);
    // Speeds 3 and 50 lie above the range and give blue; 1 lies below it and 1.999 on its lower
    // edge, and both give red. The last particle gets its speed from the animated velocity.
    p.velocity[0] = Vector3f(3, 0, 0);
    p.velocity[1] = Vector3f(0, 1, 0);
    p.velocity[2] = Vector3f(0, 0, 1.999f);
    p.animatedVelocity[3] = Vector3f(0, 50, 0);
    std::vector<ColorRGBA32> colours(4, ColorRGBA32(255, 255, 255, 255));
    read.Apply(p, colours.data(), 0, 4);
    EXPECT_EQ(colours[0], ColorRGBA32(0, 0, 255, 255));
    EXPECT_EQ(colours[1], ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(colours[2], ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(colours[3], ColorRGBA32(0, 0, 255, 255));

    ParticleSystemParticle record{};
    record.velocity = Vector3f(3, 0, 0);
    EXPECT_EQ(read.ApplyToParticle(record, ColorRGBA32(255, 255, 255, 255)), ColorRGBA32(0, 0, 255, 255));
}
} // namespace

namespace
{
TEST(ColorModuleTest, ModesPastThreeBlendTwoGradientsLikeThree)
{
    ParticleArrays p;
    FillParticles(p, 16);
    for (size_t i = 0; i < 16; ++i)
        p.agePercent[i] = float(i) * 6.0f;
    ColorModule c;
    c.gradient.maxGradient = RedToBlueGradient();
    // five is copied while three is still white, so both runs start alike.
    std::vector<ColorRGBA32> three(16, ColorRGBA32(255, 255, 255, 255)), five = three;
    c.gradient.minMaxState = kMMGRandomBetweenTwoGradients;
    c.Apply(p, three.data(), 0, 16);
    // 5 has no case of its own and takes the default branch; equal seeds and ages then give equal
    // colours.
    c.gradient.minMaxState = 5;
    c.Apply(p, five.data(), 0, 16);
    EXPECT_EQ(three, five);
}

TEST(ColorBySpeedModuleTest, ANonFiniteRangeGivesTheGradientsStart)
{
    ColorBySpeedModule s;
    s.gradient.minMaxState = kMMGGradient;
    s.gradient.maxGradient = RedToBlueGradient();
    // Set directly, so no read check runs. The clamp in SpeedTime turns a NaN time into 0, the red
    // end, on both paths.
    s.range = Vector2f(std::numeric_limits<float>::quiet_NaN(), 1.0f);
    ParticleArrays p;
    FillParticles(p, 1);
    ColorRGBA32 colour(255, 255, 255, 255);
    s.Apply(p, &colour, 0, 1);
    EXPECT_EQ(colour, ColorRGBA32(255, 0, 0, 255));
    ParticleSystemParticle record{};
    EXPECT_EQ(s.ApplyToParticle(record, ColorRGBA32(255, 255, 255, 255)), ColorRGBA32(255, 0, 0, 255));
}
} // namespace
