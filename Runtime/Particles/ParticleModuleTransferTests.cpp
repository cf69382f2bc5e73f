// Every module node written by the streamed writer and read back by the
// native, the byte-swapping and the tolerant reader gives the same bytes
// again.
#include "Runtime/Particles/ClampVelocityModule.h"
#include "Runtime/Particles/ColorModule.h"
#include "Runtime/Particles/EmissionModule.h"
#include "Runtime/Particles/ForceModule.h"
#include "Runtime/Particles/InheritVelocityModule.h"
#include "Runtime/Particles/InitialModule.h"
#include "Runtime/Particles/CollisionModule.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/RotationModule.h"
#include "Runtime/Particles/ShapeModule.h"
#include "Runtime/Particles/SizeModule.h"
#include "Runtime/Particles/SubModule.h"
#include "Runtime/Particles/UVModule.h"
#include "Runtime/Particles/VelocityModule.h"
#include "Runtime/Serialization/Transfer/TransferRoundTripForTests.h"

#include <gtest/gtest.h>

namespace
{
using namespace TransferTesting;

// Fills both curves and the scalar whatever the state, so a call differs from a
// default-constructed curve in more than its mode. The curves differ in key count and values,
// three keys against two, so they cannot stand in for each other unnoticed.
void Curve(MinMaxCurve& c, float scalar, int16_t state)
{
    SetCurveKeys(c.maxCurve, {{0.0f, 1.0f}, {0.5f, 2.0f}, {1.0f, 0.5f}});
    SetCurveKeys(c.minCurve, {{0.0f, -1.0f}, {1.0f, 0.25f}});
    c.scalar = scalar;
    c.SetState(state);
}

// The Set overloads give each module values to carry through the round trip. A field left at its
// default proves little, because a reader that skipped it would end with the same value. This one
// leaves the enabled flag as constructed.
void Set(EmissionModule& m)
{
    m.m_Type = 1;
    Curve(m.rate, 20.0f, kMMCTwoCurves);
    m.m_BurstCount = 3;
    // Only the middle of the three bursts is filled, so an entry read into the wrong slot changes
    // the bytes.
    m.time[1] = 0.5f;
    m.cnt[1] = 4;
    m.cntmax[1] = 9;
}
void Set(InitialModule& m)
{
    // Switched off with its settings filled in: a disabled module has to keep them too.
    m.SetEnabled(false);
    Curve(m.startLifetime, 3.0f, kMMCTwoConstants);
    Curve(m.startSpeed, -2.0f, kMMCCurve);
    m.startColor.minMaxState = kMMGRandomBetweenTwoColors;
    // Four different channel values make a changed channel order visible.
    m.startColor.minColor = ColorRGBA32(1, 2, 3, 4);
    Curve(m.startRotation, 1.5f, kMMCTwoCurves);
    m.randomizeRotationDirection = 0.25f;
    m.gravityModifier = 0.5f;
    m.maxNumParticles = 321;
    m.rotation3D = true;
}
void Set(ForceModule& m)
{
    m.SetEnabled(true);
    // One axis alone is set, so a mix-up between axes shows.
    Curve(m.y, -9.0f, kMMCCurve);
    m.inWorldSpace = true;
    m.randomizePerFrame = true;
}
void Set(ClampVelocityModule& m)
{
    m.SetEnabled(true);
    Curve(m.magnitude, 4.0f, kMMCTwoCurves);
    m.separateAxis = true;
    m.dampen = 0.25f;
}
void Set(InheritVelocityModule& m)
{
    m.SetEnabled(true);
    m.m_Mode = 1;
    Curve(m.m_Curve, 0.75f, kMMCCurve);
}
void Set(ExternalForcesModule& m)
{
    m.SetEnabled(true);
    m.multiplier = 2.5f;
}
void Set(ColorModule& m)
{
    m.SetEnabled(true);
    m.gradient.minMaxState = kMMGRandomBetweenTwoGradients;
    m.gradient.maxColor = ColorRGBA32(9, 8, 7, 6);
}
void Set(ColorBySpeedModule& m)
{
    m.SetEnabled(true);
    m.gradient.minMaxState = kMMGGradient;
    m.range = Vector2f(1, 3);
}
void Set(RotationModule& m)
{
    m.SetEnabled(true);
    Curve(m.x, 2.0f, kMMCCurve);
    m.separateAxes = true;
}
void Set(RotationBySpeedModule& m)
{
    m.SetEnabled(true);
    Curve(m.curve, 2.0f, kMMCTwoCurves);
    m.range = Vector2f(-1, 4);
}

// The values need not make sense together, such as a radius and an arc beside a box, since the
// test only transfers the module and never emits from it.
void Set(ShapeModule& m)
{
    m.SetEnabled(false);
    m.type = kShapeBox;
    m.radius = 2.5f;
    m.angle = 40.0f;
    m.boxZ = 3.0f;
    m.arc = 90.0f;
    m.placementMode = 2;
    m.m_MeshMaterialIndex = 1;
    m.m_MeshNormalOffset = 0.5f;
    m.randomDirection = true;
    m.m_UseMeshColors = false;
}
void Set(SizeModule& m)
{
    m.SetEnabled(true);
    Curve(m.curve, 2.0f, kMMCTwoCurves);
}
void Set(SizeBySpeedModule& m)
{
    m.SetEnabled(true);
    Curve(m.curve, 0.5f, kMMCCurve);
    m.range = Vector2f(1, 6);
}
void Set(VelocityModule& m)
{
    m.SetEnabled(true);
    Curve(m.y, 3.0f, kMMCTwoConstants);
    m.inWorldSpace = true;
}
void Set(UVModule& m)
{
    m.SetEnabled(true);
    Curve(m.frameOverTime, 0.75f, kMMCCurve);
    // Unequal tile counts reveal an exchange of the two axes.
    m.tilesX = 4;
    m.tilesY = 2;
    m.animationType = 1;
    m.rowIndex = 1;
    m.cycles = 3.0f;
    m.randomRow = false;
}
void Set(CollisionModule& m)
{
    m.SetEnabled(true);
    m.type = CollisionModule::kTypeWorld;
    m.collisionMode = 1;
    Curve(m.m_Bounce, 0.5f, kMMCTwoConstants);
    m.minKillSpeed = 0.25f;
    m.radiusScale = 2.0f;
    m.collidesWith.m_Bits = 0x5u;
    m.maxCollisionShapes = 12;
    m.quality = 2;
    m.voxelSize = 0.75f;
    m.collisionMessages = true;
    m.interiorCollisions = false;
}
void Set(SubModule& m)
{
    // Just the flag is set here; the rest goes through with its constructed values.
    m.SetEnabled(true);
}

template <class T> class ParticleModuleTransferTest : public ::testing::Test
{
};

// The list needs a typedef because its commas would otherwise split the macro's arguments. A type
// added here also needs a Set overload declared above the test, or the test does not compile for
// it.
typedef ::testing::Types<EmissionModule, InitialModule, ForceModule, ClampVelocityModule, InheritVelocityModule,
                         ExternalForcesModule, ColorModule, ColorBySpeedModule, RotationModule, RotationBySpeedModule,
                         ShapeModule, SizeModule, SizeBySpeedModule, VelocityModule, UVModule, CollisionModule,
                         SubModule>
    ModuleTypes;
TYPED_TEST_SUITE(ParticleModuleTransferTest, ModuleTypes);

TYPED_TEST(ParticleModuleTransferTest, RoundTripsThroughEveryReader)
{
    TypeParam original;
    Set(original);
    // The reference for all comparisons below. Each block reads its own copy into a fresh module.
    const dynamic_array<uint8_t> native = WriteField<false>(original);
    {
        dynamic_array<uint8_t> bytes = native;
        TypeParam read;
        EXPECT_FALSE(ReadField<false>(bytes, read).outOfBounds);
        // Comparing rewritten bytes instead of members works for every module without an equality
        // operator.
        EXPECT_EQ(ToVector(WriteField<false>(read)), ToVector(native));
    }
    {
        dynamic_array<uint8_t> bytes = WriteField<true>(original);
        // Swapping reorders bytes within a value and adds none, so the sizes must agree.
        EXPECT_EQ(bytes.size(), native.size());
        TypeParam read;
        EXPECT_FALSE(ReadField<true>(bytes, read).outOfBounds);
        // Written back unswapped: a 32-bit 321, bytes 00 00 01 41 from the high end, would return
        // as 41 01 00 00 if its swap were missed.
        EXPECT_EQ(ToVector(WriteField<false>(read)), ToVector(native));
    }
    {
        TypeTree tree;
        BuildFieldTree(tree, original);
        EXPECT_STREQ(tree.Root().FirstChild().Type(), TypeParam::GetTypeString());
        // The enabled flag must come first in every module's layout, under exactly this name.
        EXPECT_STREQ(tree.Root().FirstChild().FirstChild().Name(), "enabled");
        dynamic_array<uint8_t> bytes = native;
        TypeParam read;
        EXPECT_FALSE(SafeReadField(tree, bytes, read).corrupted);
        EXPECT_EQ(ToVector(WriteField<false>(read)), ToVector(native));
    }
    // Cut short, the readers report it and leave a usable value.
    for (size_t cut : {size_t(1), native.size() / 3, native.size() - 8})
    {
        dynamic_array<uint8_t> bytes;
        // For 60 bytes the cuts keep 1, 20 and 52. The subtraction is unsigned, so a module must
        // serialize to at least 8 bytes.
        bytes.assign(native.begin(), native.begin() + cut);
        TypeParam read;
        EXPECT_TRUE(ReadField<false>(bytes, read).outOfBounds) << cut;
    }
}
} // namespace
