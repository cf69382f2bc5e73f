/*
 * Checks the native functions behind the script calls for math, random numbers, noise, curves,
 * bounds, matrices, quaternions and vectors. The direct tests pass fixed input to an entry point
 * and compare the result with a value worked out by hand or by a second copy of the generator
 * written here. Draws made through RandomICalls share one state, so the tests that use it set the
 * seed first. The last tests go through managed methods instead and compare the text these return,
 * which for a failing call names the exception.
 */
#include "Runtime/ScriptBindings/MathBindings.h"
#include "Runtime/ScriptBindings/TimeRandomBindings.h"

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/GradientNoise.h"
#include "Runtime/Core/Utilities/Rand.h"
#include "Runtime/Mono/ScriptBehavioursForTests.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <cstring>
#include <string>

namespace
{
// The generator written out again: four words, xorshift with 11, 19, 8.
struct ReferenceXorshift
{
    // Oldest word first: x is used up by the next draw, and w is the newest word.
    uint32_t x, y, z, w;
    // Fills the state from one seed, each word made from the one before it. The product is taken
    // in 64 bits and cut to 32, so it wraps modulo 2^32. Seed 0 gives x = 0, y = 1 and z =
    // 1812433254.
    explicit ReferenceXorshift(uint32_t s)
    {
        x = s;
        y = uint32_t(uint64_t(1812433253) * x + 1);
        z = uint32_t(uint64_t(1812433253) * y + 1);
        w = uint32_t(uint64_t(1812433253) * z + 1);
    }
    // Moves the words down by one and returns the new w. The old x has to be mixed into t first,
    // because the next statement overwrites it.
    uint32_t Next()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
};

// Makes a float from its exact bit pattern, so an expected value does not depend on how a decimal
// literal is rounded. The copy avoids reading an integer through a float pointer.
float Bits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}
} // namespace

// With seed 0 the first word is 0, so a draw is needed to see the state move: x then takes over
// the old y, which is 1.
TEST(RandomBindings, SeedZeroGivesTheStateOfTheFormula)
{
    RandomICalls::set_seed(0);
    EXPECT_EQ(RandomICalls::get_seed(), 0);
    ReferenceXorshift reference(0);
    EXPECT_EQ(reference.z, 1812433254u);
    EXPECT_EQ(reference.w, 1900727103u);
    RandomICalls::get_value();
    EXPECT_NE(RandomICalls::get_seed(), 0) << "the seed read back after a draw is the first state word";
}

TEST(RandomBindings, AFixedSeedGivesTheReferenceSequence)
{
    RandomICalls::set_seed(12345);
    ReferenceXorshift reference(12345);
    // This is 2^-23 * (1 + 2^-23), one step above 2^-23. The largest 23-bit value times it rounds
    // to exactly 1, where plain 2^-23 would stop just short.
    const float scale = Bits(0x34000001u);
    for (int i = 0; i < 16; ++i)
    {
        const float t = float(reference.Next() & 0x7FFFFFu) * scale;
        // The draw weighs the first bound: t = 1 gives -3 and t = 0 gives 7, so both ends can be
        // reached. The comparison is exact, so the expression must keep this form and order.
        EXPECT_EQ(RandomICalls::Range(-3.0f, 7.0f), t * -3.0f + (1.0f - t) * 7.0f) << i;
    }
}

// Only the low 23 bits of the integer count. 0xFF800000 has none of them set and therefore gives
// 0, just as 0 does.
TEST(RandomBindings, TheUnitFloatOfTheTopMantissaIsExactlyOne)
{
    EXPECT_EQ(Rand::GetFloatFromInt(0x7FFFFFu), 1.0f);
    EXPECT_EQ(Rand::GetFloatFromInt(0), 0.0f);
    EXPECT_EQ(Rand::GetFloatFromInt(0xFF800000u), 0.0f);
}

// The second bound is never returned. From 5 to 1 the span is 4, so the result is 5 minus 0 to 3,
// that is 5 down to 2; from -5 to 5 it is -5 up to 4.
TEST(RandomBindings, RangeIntFollowsUnsignedModuloBothWays)
{
    struct Case
    {
        int seed, min, max;
    };
    // The pair INT32_MIN, INT32_MAX has a span of 0xFFFFFFFF, which fits only in unsigned
    // arithmetic; a signed subtraction would overflow.
    const Case cases[] = {{1, 0, 10}, {2, -5, 5}, {3, 5, 1}, {4, INT32_MIN, INT32_MAX}, {5, 100, -100}};
    for (const Case& c : cases)
    {
        RandomICalls::set_seed(c.seed);
        ReferenceXorshift reference(uint32_t(c.seed));
        const uint32_t draw = reference.Next();
        const int expected = c.min < c.max ? int(uint32_t(c.min) + draw % (uint32_t(c.max) - uint32_t(c.min)))
                                           : int(uint32_t(c.min) - draw % (uint32_t(c.min) - uint32_t(c.max)));
        EXPECT_EQ(RandomICalls::RandomRangeInt(c.min, c.max), expected) << c.min << " " << c.max;
    }
    // Equal ends have a span of zero, which can not be a divisor, so they are answered without a
    // draw. The unchanged seed shows that the state did not move.
    RandomICalls::set_seed(9);
    EXPECT_EQ(RandomICalls::RandomRangeInt(3, 3), 3);
    EXPECT_EQ(RandomICalls::get_seed(), 9) << "equal ends draw nothing";
}

TEST(RandomBindings, OnUnitSphereHasLengthOne)
{
    RandomICalls::set_seed(77);
    for (int i = 0; i < 32; ++i)
    {
        Vector3f v;
        RandomICalls::INTERNAL_get_onUnitSphere(&v);
        EXPECT_NEAR(Magnitude(v), 1.0f, 1e-5f);
    }
}

// 65535 lies above 65504, the largest finite half (0x7BFF), and is cut down to it; 65536 becomes
// infinity (0x7C00). The smallest half, 0x0001, is 2^-24.
TEST(MathfBindings, HalfFloatsAreTruncatedAndPowersOfTwoRoundHalfwayUp)
{
    EXPECT_EQ(MathICalls::Mathf_FloatToHalf(65535.0f), 0x7BFF);
    EXPECT_EQ(MathICalls::Mathf_FloatToHalf(65536.0f), 0x7C00);
    EXPECT_EQ(MathICalls::Mathf_HalfToFloat(0x0001), Bits(0x33800000u));
    // Ties go up: 3, 6, 12 and 96 lie midway between two powers and give the larger one. 5 is
    // nearer to 4 than to 8 and goes down.
    const std::pair<int, int> closest[] = {{0, 0}, {1, 1}, {3, 4}, {5, 4}, {6, 8}, {12, 16}, {100, 128}, {96, 128}};
    for (const auto& c : closest)
        EXPECT_EQ(MathICalls::Mathf_ClosestPowerOfTwo(c.first), c.second) << c.first;
    // Zero and negative input give 0 here, and zero counts as a power of two below.
    EXPECT_EQ(MathICalls::Mathf_NextPowerOfTwo(0), 0);
    EXPECT_EQ(MathICalls::Mathf_NextPowerOfTwo(-5), 0);
    EXPECT_TRUE(MathICalls::Mathf_IsPowerOfTwo(0));
    EXPECT_FALSE(MathICalls::Mathf_IsPowerOfTwo(6));
    // Negative input stays on the straight part of the sRGB curve, a division by 12.92, and keeps
    // its sign.
    EXPECT_EQ(MathICalls::Mathf_GammaToLinearSpace(-0.5f), -0.5f / 12.92f);
    EXPECT_EQ(MathICalls::Mathf_GammaToLinearSpace(1.0f), 1.0f);
}

TEST(GradientNoise, ZeroAtWholeNumbersSymmetricAndPeriodic)
{
    // Steps of 7 from -3 also land on 256, where the pattern starts again.
    for (int x = -3; x <= 300; x += 7)
        for (int y = -2; y <= 4; ++y)
            EXPECT_EQ(PerlinNoise2D(float(x), float(y)), 0.0f) << x << "," << y;
    const float points[][2] = {{0.3f, 0.7f}, {12.25f, 3.5f}, {100.1f, 0.9f}};
    for (const auto& p : points)
    {
        const float n = PerlinNoise2D(p[0], p[1]);
        EXPECT_EQ(PerlinNoise2D(-p[0], p[1]), n);
        EXPECT_EQ(PerlinNoise2D(p[0], -p[1]), n);
        // Only near equality can be asked for: adding 256 to 0.3 costs low bits of the fraction.
        EXPECT_NEAR(PerlinNoise2D(p[0] + 256.0f, p[1]), n, 1e-4f);
        EXPECT_LE(std::abs(n), 1.5f);
    }
    // The raw noise is 0 at the origin, so just the offset and the divisor are left, about 0.465.
    EXPECT_EQ(MathICalls::Mathf_PerlinNoise(0.0f, 0.0f), 0.69f / 1.483f);
    // A NaN differs from itself, so the comparison is false only if the result is not NaN.
    EXPECT_FALSE(PerlinNoise2D(1e20f, 3.5f) != PerlinNoise2D(1e20f, 3.5f)) << "huge arguments give a number";
}

// Unlike RandomRangeInt, equal ends still use up one draw. Two generators with the same seed show
// it: after one Get on the copy, their first words agree. As in Range, the draw weighs the first
// value.
TEST(GradientNoise, RangedRandomDrawsOnceBetweenTheValues)
{
    Rand rand(5);
    Rand copy(5);
    EXPECT_EQ(RangedRandom(rand, 2.0f, 2.0f), 2.0f);
    copy.Get();
    EXPECT_EQ(rand.x, copy.x) << "one draw even for equal values";
    const float r = Rand(6).GetFloat();
    Rand six(6);
    EXPECT_EQ(RangedRandom(six, 10.0f, 20.0f), (1.0f - r) * 20.0f + r * 10.0f);
}

TEST(AnimationCurveBindings, WrapModesMapBetweenScriptAndCurveCodes)
{
    AnimationCurveTpl<float> curve;
    // A managed handle: the native curve's address in its first field.
    alignas(void*) unsigned char handle[3 * sizeof(void*)] = {};
    void* pointer = &curve;
    // The native pointer goes into the third word, behind a two-word object header. The handle
    // holds just the address, so the curve must outlive the calls made through self.
    std::memcpy(handle + 2 * sizeof(void*), &pointer, sizeof(pointer));
    ScriptingObjectPtr self = reinterpret_cast<ScriptingObjectPtr>(handle);
    EXPECT_EQ(MathICalls::AnimationCurve_get_preWrapMode(self), 8);
    EXPECT_EQ(MathICalls::AnimationCurve_get_postWrapMode(self), 8);
    // Codes 0, 2, 4 and 8 come back as they were set, while 1 and the unknown 77 come back as 8,
    // which is also what a new curve reports.
    const std::pair<int, int> modes[] = {{2, 2}, {1, 8}, {4, 4}, {0, 0}, {8, 8}, {77, 8}};
    for (const auto& m : modes)
    {
        MathICalls::AnimationCurve_set_postWrapMode(self, m.first);
        EXPECT_EQ(MathICalls::AnimationCurve_get_postWrapMode(self), m.second) << m.first;
    }
}

TEST(BoundsBindings, DistanceClosestPointAndRayEntry)
{
    // The second vector is the half size, so the box runs from -1 to 1 on each axis. The outside
    // point is 2 away in x and 1 in y, giving 4 + 1 = 5.
    const AABB box(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    const Vector3f inside(0.5f, 0.0f, 0.0f), outside(3.0f, 2.0f, 0.0f);
    EXPECT_EQ(MathICalls::Bounds_INTERNAL_CALL_Internal_SqrDistance(&box, &inside), 0.0f);
    EXPECT_EQ(MathICalls::Bounds_INTERNAL_CALL_Internal_SqrDistance(&box, &outside), 5.0f);
    Vector3f closest;
    MathICalls::Bounds_INTERNAL_CALL_Internal_GetClosestPoint(&box, &outside, &closest);
    EXPECT_EQ(closest, Vector3f(1.0f, 1.0f, 0.0f));
    MathICalls::Bounds_INTERNAL_CALL_Internal_GetClosestPoint(&box, &inside, &closest);
    EXPECT_EQ(closest, inside);

    // Distance counts multiples of the direction as given: (1, 1, 0) from (-5, -5, 0) enters after
    // 4 of them. In the last case x is inside the box for 4 to 6 multiples but y only up to 1/3,
    // so they never overlap.
    struct Case
    {
        Vector3f origin, direction;
        bool hit;
        float distance;
    } cases[] = {
        {{-5, 0, 0}, {1, 0, 0}, true, 4.0f},  // in front
        {{0, 0, 0}, {1, 0, 0}, true, -1.0f},  // from inside: the entry lies behind
        {{5, 0, 0}, {1, 0, 0}, false, 0.0f},  // behind the origin
        {{-5, 2, 0}, {1, 0, 0}, false, 0.0f}, // parallel, outside the slab
        {{-5, 1, 0}, {1, 0, 0}, true, 4.0f},  // along a face
        {{-5, -5, 0}, {1, 1, 0}, true, 4.0f}, // through a corner edge
        {{-5, 0, 0}, {1, 3, 0}, false, 0.0f}, // passes above
    };
    for (const Case& c : cases)
    {
        const Ray ray{c.origin, c.direction};
        // A start value that no case expects; on a miss the content is not checked.
        float distance = 123.0f;
        EXPECT_EQ(MathICalls::Bounds_INTERNAL_CALL_Internal_IntersectRay(&ray, &box, &distance), c.hit)
            << c.origin.x << "," << c.origin.y << " -> " << c.direction.x << "," << c.direction.y;
        if (c.hit)
        {
            EXPECT_FLOAT_EQ(distance, c.distance);
        }
    }
}

TEST(MatrixBindings, InverseTransposeDeterminantAndIdentity)
{
    // Equal rows make the determinant zero. Inverse reports that by writing zeros, Invert by
    // returning false.
    Matrix4x4f singular;
    for (float& v : singular.m_Data)
        v = 1.0f;
    Matrix4x4f out;
    MathICalls::Matrix4x4_INTERNAL_CALL_Inverse(&singular, &out);
    for (float v : out.m_Data)
        EXPECT_EQ(v, 0.0f);
    EXPECT_FALSE(MathICalls::Matrix4x4_INTERNAL_CALL_Invert(&singular, &out));

    const Vector3f position(1, 2, 3), scale(2, 4, 8);
    const Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    Matrix4x4f trs;
    // Translation sits in column 3, addressed as row, column. The determinant is 2 * 4 * 8 = 64,
    // and the inverse divides the negated position by the scale: -1/2 in x and -3/8 in z.
    MathICalls::Matrix4x4_INTERNAL_CALL_TRS(&position, &rotation, &scale, &trs);
    EXPECT_EQ(trs.Get(0, 3), 1.0f);
    EXPECT_EQ(trs.Get(2, 2), 8.0f);
    EXPECT_FLOAT_EQ(MathICalls::Matrix4x4_INTERNAL_CALL_Determinant(&trs), 64.0f);
    Matrix4x4f inverse;
    EXPECT_TRUE(MathICalls::Matrix4x4_INTERNAL_CALL_Invert(&trs, &inverse));
    EXPECT_FLOAT_EQ(inverse.Get(0, 0), 0.5f);
    EXPECT_FLOAT_EQ(inverse.Get(0, 3), -0.5f);
    EXPECT_FLOAT_EQ(inverse.Get(2, 3), -3.0f / 8.0f);
    Matrix4x4f transposed;
    MathICalls::Matrix4x4_INTERNAL_CALL_Transpose(&trs, &transposed);
    EXPECT_EQ(transposed.Get(3, 0), 1.0f);
    EXPECT_EQ(transposed.Get(0, 3), 0.0f);
    EXPECT_EQ(trs.Get(0, 3), 1.0f) << "the argument is left alone";

    // The identity test has a tolerance: an element off by 0.5e-5 passes and one off by 2e-5 does
    // not.
    Matrix4x4f nearly;
    nearly.SetIdentity();
    nearly.Get(0, 1) = 0.5e-5f;
    EXPECT_TRUE(MathICalls::Matrix4x4_get_isIdentity(&nearly));
    nearly.Get(0, 1) = 2e-5f;
    EXPECT_FALSE(MathICalls::Matrix4x4_get_isIdentity(&nearly));
}

TEST(QuaternionBindings, InterpolationClampsAndAxisAngleDecomposes)
{
    const Quaternionf a(0.0f, 0.0f, 0.0f, 1.0f);
    const float s = std::sqrt(0.5f);
    const Quaternionf b(0.0f, s, 0.0f, s); // 90 degrees about y
    Quaternionf clamped, unclamped, at1;
    MathICalls::Quaternion_INTERNAL_CALL_Slerp(&a, &b, 2.0f, &clamped);
    MathICalls::Quaternion_INTERNAL_CALL_Slerp(&a, &b, 1.0f, &at1);
    MathICalls::Quaternion_INTERNAL_CALL_SlerpUnclamped(&a, &b, 2.0f, &unclamped);
    EXPECT_EQ(clamped, at1);
    EXPECT_NEAR(unclamped.y, 1.0f, 1e-6f) << "twice the turn: 180 degrees about y";
    MathICalls::Quaternion_INTERNAL_CALL_Lerp(&a, &b, -1.0f, &clamped);
    EXPECT_EQ(clamped, a);
    // The plain midpoint has y = 0.354 and w = 0.854, whose squares add up to only 0.854. A sum of
    // 1 shows that the result is normalised.
    MathICalls::Quaternion_INTERNAL_CALL_LerpUnclamped(&a, &b, 0.5f, &unclamped);
    EXPECT_NEAR(unclamped.y * unclamped.y + unclamped.w * unclamped.w, 1.0f, 1e-6f);

    Vector3f axis;
    // No rotation has no axis of its own; x is reported with angle 0.
    EXPECT_EQ(MathICalls::Quaternion_INTERNAL_CALL_Internal_ToAxisAngleRad(&a, &axis), 0.0f);
    EXPECT_EQ(axis, Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(MathICalls::Quaternion_INTERNAL_CALL_Internal_ToAxisAngleRad(&b, &axis), 1.5707964f, 1e-6f);
    EXPECT_NEAR(axis.y, 1.0f, 1e-6f);
    // Twice the length, same rotation: the angle must not depend on the quaternion's length.
    const Quaternionf unnormalised(0.0f, 2.0f * s, 0.0f, 2.0f * s);
    EXPECT_NEAR(MathICalls::Quaternion_INTERNAL_CALL_Internal_ToAxisAngleRad(&unnormalised, &axis), 1.5707964f, 1e-6f);

    const Vector3f x(1, 0, 0), y(0, 1, 0);
    Quaternionf turn;
    MathICalls::Quaternion_INTERNAL_CALL_FromToRotation(&x, &y, &turn);
    EXPECT_NEAR(turn.z, s, 1e-6f);
    EXPECT_NEAR(turn.w, s, 1e-6f);
}

TEST(Vector3Bindings, SlerpClampsOrthoNormalizeAndRotateTowards)
{
    const Vector3f x(1, 0, 0), y(0, 2, 0);
    Vector3f out, end;
    MathICalls::Vector3_INTERNAL_CALL_Slerp(&x, &y, 3.0f, &out);
    MathICalls::Vector3_INTERNAL_CALL_Slerp(&x, &y, 1.0f, &end);
    EXPECT_EQ(out, end);
    MathICalls::Vector3_INTERNAL_CALL_SlerpUnclamped(&x, &y, 0.5f, &out);
    EXPECT_NEAR(Magnitude(out), 1.5f, 1e-5f) << "lengths go linearly";
    // Both vectors are changed in place. The first becomes (1, 0, 0), and the second loses its
    // part along it: (1, 1, 0) becomes (0, 1, 0).
    Vector3f a(2, 0, 0), b(1, 1, 0);
    MathICalls::Vector3_INTERNAL_CALL_Internal_OrthoNormalize2(&a, &b);
    EXPECT_EQ(a, Vector3f(1, 0, 0));
    EXPECT_NEAR(b.y, 1.0f, 1e-6f);
    EXPECT_NEAR(b.x, 0.0f, 1e-6f);
    // The angle and the length have separate limits: 0.1 radians of turn, and 0.25 of growth from
    // 1 towards 2.
    MathICalls::Vector3_INTERNAL_CALL_RotateTowards(&x, &y, 0.1f, 0.25f, &out);
    EXPECT_NEAR(std::atan2(out.y, out.x), 0.1f, 1e-5f);
    EXPECT_NEAR(Magnitude(out), 1.25f, 1e-5f);
}

namespace
{
// Runs the curve calls from managed code, so that sorting, null arrays and exceptions are seen as
// a script sees them.
class CurveScriptTest : public ScriptBehaviourTest
{
protected:
    // Passes the case's name to one managed method, which picks the case and returns its outcome
    // as text.
    static std::string Curve(const char* what)
    {
        ScriptingArguments arguments;
        arguments.AddString(what);
        return TestString(CallTestMethod("BindingCalls", "Curve", arguments));
    }
};
} // namespace

TEST_F(CurveScriptTest, KeysGoInSortedAndComeOutAsKeyframes)
{
    EXPECT_EQ(Curve("SetKeysSorts"), "Keyframe 3 0:0 1:10 2:20 10");
    EXPECT_EQ(Curve("SetKeysNull"), "Keyframe 0");
    EXPECT_EQ(Curve("AddKeyKeepsTangents"), "0 5 6");
    EXPECT_EQ(Curve("MoveKey"), "2 Keyframe 3 1:1 2:2 5:7");
}

// The index is tested before the curve, the key count after it.
TEST_F(CurveScriptTest, IndexChecksComeBeforeTheMissingCurve)
{
    EXPECT_EQ(Curve("GetKeyPastTheEnd"), "System.IndexOutOfRangeException:GetKey");
    EXPECT_EQ(Curve("GetKeyNegativeOnEmptied"), "System.IndexOutOfRangeException:GetKey");
    // The same call with a negative index on an emptied curve gave the index exception above, so
    // this one got past the index test and failed on the missing curve.
    EXPECT_EQ(Curve("GetKeyOnEmptied"), "System.NullReferenceException:GetRef");
    EXPECT_EQ(Curve("MoveKeyNegativeOnEmptied"), "System.IndexOutOfRangeException:MoveKey");
    EXPECT_EQ(Curve("RemoveKeyNegativeOnEmptied"), "System.IndexOutOfRangeException:RemoveKey");
    EXPECT_EQ(Curve("SmoothTangentsNegativeOnEmptied"), "System.IndexOutOfRangeException:SmoothTangents");
    EXPECT_EQ(Curve("SmoothTangentsPastTheEnd"), "System.IndexOutOfRangeException:SmoothTangents");
    EXPECT_EQ(Curve("GetKeysOnEmptied"), "System.NullReferenceException:GetRef");
}

TEST_F(CurveScriptTest, MatrixPropertiesReachTheValueThroughItsAddress)
{
    // The offsets lie on both sides of the tolerance checked natively above.
    ScriptingArguments tiny;
    tiny.AddFloat(0.5e-5f);
    EXPECT_EQ(TestString(CallTestMethod("BindingCalls", "MatrixIsIdentity", tiny)), "true 24");
    ScriptingArguments off;
    off.AddFloat(0.5f);
    EXPECT_EQ(TestString(CallTestMethod("BindingCalls", "MatrixIsIdentity", off)), "false 24");
}
