/*
 * Forwards script time queries to the time manager and builds random numbers, vectors and
 * rotations from one shared generator. The time functions hold no state of their own. The random
 * functions take their draws from the generator that GetScriptingRand returns, so the number and
 * order of draws in one function affect what later calls produce after a given seed.
 */
#include "Runtime/ScriptBindings/TimeRandomBindings.h"

#include "Runtime/Core/Math/MathConstants.h"
#include "Runtime/Core/Utilities/Rand.h"
#include "Runtime/Objects/Transform/TransformType.h"
#include "Runtime/Player/SceneManager/ScriptingRand.h"
#include "Runtime/Player/TimeManager.h"

#include <cmath>

namespace TimeICalls
{
// The result is narrowed to float, whose resolution drops as the clock grows: near 100000 seconds,
// neighbouring values are about 0.008 s apart.
float get_time()
{
    return float(GetTimeManager().GetCurTime());
}
float get_timeSinceLevelLoad()
{
    return float(GetTimeManager().GetTimeSinceLevelLoad());
}
float get_deltaTime()
{
    return GetTimeManager().GetDeltaTime();
}
float get_smoothDeltaTime()
{
    return GetTimeManager().GetSmoothDeltaTime();
}
float get_fixedTime()
{
    return float(GetTimeManager().GetFixedTime());
}
float get_unscaledTime()
{
    return float(GetTimeManager().GetUnscaledTime());
}
float get_unscaledDeltaTime()
{
    return float(GetTimeManager().GetUnscaledDeltaTime());
}
float get_fixedDeltaTime()
{
    return GetTimeManager().GetFixedDeltaTime();
}
void set_fixedDeltaTime(float value)
{
    GetTimeManager().SetFixedDeltaTime(value);
}
float get_maximumDeltaTime()
{
    return GetTimeManager().GetMaximumDeltaTime();
}
void set_maximumDeltaTime(float value)
{
    GetTimeManager().SetMaximumDeltaTime(value);
}
float get_timeScale()
{
    return GetTimeManager().GetTimeScale();
}
void set_timeScale(float value)
{
    GetTimeManager().SetTimeScale(value);
}
int get_frameCount()
{
    return GetTimeManager().GetFrameCount();
}
int get_renderedFrameCount()
{
    return GetTimeManager().GetRenderedFrameCount();
}
float get_realtimeSinceStartup()
{
    return float(GetTimeManager().GetRealtimeSinceStartup());
}
int get_captureFramerate()
{
    return GetTimeManager().GetCaptureFramerate();
}
void set_captureFramerate(int value)
{
    GetTimeManager().SetCaptureFramerate(value);
}
} // namespace TimeICalls

namespace RandomICalls
{
namespace
{
// t * min + (1 - t) * max, in float arithmetic.
float RangedFloat(float t, float min, float max)
{
    return t * min + (1.0f - t) * max;
}

// Picks z evenly in -1..1, then an angle around the z axis; equal z bands of a sphere have equal
// area, so points don't crowd the poles. A first draw of 0.25 gives z = 0.5 and radius sqrt(0.75),
// about 0.866.
Vector3f UnitVector(Rand& r)
{
    const float t1 = r.GetFloat();
    const float z = 1.0f - t1 - t1;
    const float phi = RangedFloat(r.GetFloat(), 0.0f, kTwoPI);
    const float radius = std::sqrt(1.0f - z * z);
    return Vector3f(std::cos(phi) * radius, std::sin(phi) * radius, z);
}

// q and -q describe the same rotation, so flipping all four signs changes only the representation.
Quaternionf PositiveW(const Quaternionf& q)
{
    return q.w < 0.0f ? Quaternionf(-q.x, -q.y, -q.z, -q.w) : q;
}
} // namespace

int get_seed()
{
    return int(GetScriptingRand().GetSeed());
}
void set_seed(int seed)
{
    GetScriptingRand().SetSeed(uint32_t(seed));
}
float get_value()
{
    return GetScriptingRand().GetFloat();
}
// The weight falls on min, so a draw of 0 yields max: Range(2, 10) with a draw of 0.25 returns 8.
float Range(float min, float max)
{
    return RangedFloat(GetScriptingRand().GetFloat(), min, max);
}
int RandomRangeInt(int min, int max)
{
    return GetScriptingRand().RangeInt(min, max);
}
void INTERNAL_get_onUnitSphere(Vector3f* out)
{
    *out = UnitVector(GetScriptingRand());
}
void INTERNAL_get_insideUnitSphere(Vector3f* out)
{
    // Volume grows with the cube of the radius, hence the cube root: a third draw of 0.125 gives
    // radius 0.5.
    Rand& r = GetScriptingRand();
    const Vector3f v = UnitVector(r);
    *out = v * std::pow(r.GetFloat(), 0.33333334f);
}
void GetRandomUnitCircle(Vector2f* out)
{
    Rand& r = GetScriptingRand();
    const float phi = RangedFloat(r.GetFloat(), 0.0f, kTwoPI);
    // The square root spreads points evenly over the disc's area; a draw of 0.75 becomes 0.25,
    // then radius 0.5.
    const float radius = std::pow(RangedFloat(r.GetFloat(), 0.0f, 1.0f), 0.5f);
    *out = Vector2f(std::cos(phi) * radius, std::sin(phi) * radius);
}
// Normalizing a point from a four-dimensional cube favours the directions of its corners, so these
// rotations are not evenly distributed.
void INTERNAL_get_rotation(Quaternionf* out)
{
    Rand& r = GetScriptingRand();
    float c[4];
    for (float& v : c)
    {
        const float t = r.GetFloat();
        v = 1.0f - t - t;
    }
    *out = PositiveW(NormalizeQuaternionSafe(Quaternionf(c[0], c[1], c[2], c[3])));
}
void INTERNAL_get_rotationUniform(Quaternionf* out)
{
    Rand& r = GetScriptingRand();
    const float a = RangedFloat(r.GetFloat(), 0.0f, 1.0f);
    const float theta1 = RangedFloat(r.GetFloat(), 0.0f, kTwoPI);
    const float theta2 = RangedFloat(r.GetFloat(), 0.0f, kTwoPI);
    // The squares of s1 and s2 sum to 1, so the quaternion already has unit length and needs no
    // normalizing.
    const float s1 = std::sqrt(1.0f - a);
    const float s2 = std::sqrt(a);
    *out = PositiveW(
        Quaternionf(std::sin(theta1) * s1, std::cos(theta1) * s1, std::sin(theta2) * s2, std::cos(theta2) * s2));
}
} // namespace RandomICalls
