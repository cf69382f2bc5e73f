#include "Runtime/ScriptBindings/MathBindings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/EulerAngles.h"
#include "Runtime/Core/Math/GradientNoise.h"
#include "Runtime/Core/Math/HalfFloat.h"
#include "Runtime/Core/Math/Matrix3x3f.h"
#include "Runtime/Core/Math/Rotations.h"
#include "Runtime/Core/Math/SRGBCurves.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/Serialization/NativeValueHandles.h"
#include "Runtime/Objects/Transform/TransformType.h"

#include <cmath>

namespace MathICalls
{
namespace
{
const math::RotationOrder kScriptEulerOrder = math::RotationOrder(4);

// On the 32-bit pattern: 0 gives 0, values above 2^31 wrap to 0.
uint32_t NextPowerOfTwo(uint32_t v)
{
    v -= 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}

Quaternionf AxisAngleRotation(const Vector3f& axis, float angle)
{
    const float length = Magnitude(axis);
    if (!(length > 1e-6f))
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    const float h = angle * 0.5f;
    const float s = std::sin(h) / length;
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(h));
}

// A curve call on a handle without its curve raises "GetRef".
AnimationCurveTpl<float>& CurveOf(ScriptingObjectPtr self)
{
    auto* curve = static_cast<AnimationCurveTpl<float>*>(Scripting::GetNativeHandlePtr(self));
    if (curve == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *curve;
}

// The index is checked before the handle, the count after it.
AnimationCurveTpl<float>& CurveForIndex(ScriptingObjectPtr self, int index, const char* operation)
{
    if (index < 0)
        Scripting::RaiseOutOfRangeException("%s", operation);
    AnimationCurveTpl<float>& curve = CurveOf(self);
    if (index >= curve.GetKeyCount())
        Scripting::RaiseOutOfRangeException("%s", operation);
    return curve;
}
} // namespace

int Mathf_ClosestPowerOfTwo(int value)
{
    const uint32_t v = uint32_t(value);
    const uint32_t b = NextPowerOfTwo(v);
    const uint32_t half = b / 2;
    return int((v - half) < (b - v) ? half : b);
}
int Mathf_NextPowerOfTwo(int value)
{
    return int(NextPowerOfTwo(uint32_t(value)));
}
bool Mathf_IsPowerOfTwo(int value)
{
    return (uint32_t(value) & (uint32_t(value) - 1)) == 0;
}
float Mathf_GammaToLinearSpace(float c)
{
    return GammaToLinearValue(c);
}
float Mathf_LinearToGammaSpace(float value)
{
    return LinearToGammaValue(value);
}
float Mathf_PerlinNoise(float x, float y)
{
    return (PerlinNoise2D(x, y) + 0.69f) / 1.483f;
}
uint16_t Mathf_FloatToHalf(float value)
{
    return FloatToHalf(value);
}
float Mathf_HalfToFloat(uint16_t value)
{
    float out;
    HalfToFloat(value, out);
    return out;
}

void Quaternion_INTERNAL_CALL_AngleAxis(float angle, const Vector3f* axis, Quaternionf* out)
{
    *out = AxisAngleRotation(*axis, angle * 2.0f * 3.1415927f / 360.0f);
}
void Quaternion_INTERNAL_CALL_AxisAngle(const Vector3f* axis, float angle, Quaternionf* out)
{
    *out = AxisAngleRotation(*axis, angle);
}
void Quaternion_INTERNAL_CALL_Inverse(const Quaternionf* q, Quaternionf* out)
{
    *out = Quaternionf(-q->x, -q->y, -q->z, q->w);
}
void Quaternion_INTERNAL_CALL_LookRotation(const Vector3f* forward, const Vector3f* up, Quaternionf* out)
{
    Quaternionf q(0.0f, 0.0f, 0.0f, 1.0f);
    if (LookRotationToQuaternion(*forward, *up, q))
    {
        *out = q;
        return;
    }
    const float length = Magnitude(*forward);
    if (length > 1e-5f)
    {
        Matrix3x3f m;
        m.SetFromToRotation(Vector3f(0.0f, 0.0f, 1.0f), *forward / length);
        MatrixToQuaternion(m, q);
        *out = q;
        return;
    }
    LogString("Look rotation viewing vector is zero");
    *out = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}
void Quaternion_INTERNAL_CALL_Internal_ToEulerRad(const Quaternionf* rotation, Vector3f* out)
{
    *out = QuaternionToEuler(NormalizeQuaternionSafe(*rotation), kScriptEulerOrder);
}
void Quaternion_INTERNAL_CALL_Internal_FromEulerRad(const Vector3f* euler, Quaternionf* out)
{
    *out = EulerToQuaternion(*euler, kScriptEulerOrder);
}

bool Bounds_INTERNAL_CALL_Internal_Contains(const AABB* bounds, const Vector3f* p)
{
    const Vector3f& c = bounds->GetCenter();
    const Vector3f& e = bounds->GetExtent();
    return c.x - e.x <= p->x && p->x <= c.x + e.x && c.y - e.y <= p->y && p->y <= c.y + e.y &&
           c.z - e.z <= p->z && p->z <= c.z + e.z;
}

float AnimationCurve_Evaluate(ScriptingObjectPtr self, float time)
{
    return CurveOf(self).Evaluate(time);
}
int AnimationCurve_AddKey(ScriptingObjectPtr self, float time, float value)
{
    return CurveOf(self).AddKeySmoothTangents(time, value);
}
void AnimationCurve_RemoveKey(ScriptingObjectPtr self, int index)
{
    CurveForIndex(self, index, "RemoveKey").RemoveKeys(index, index + 1);
}
int AnimationCurve_get_length(ScriptingObjectPtr self)
{
    return CurveOf(self).GetKeyCount();
}
int AnimationCurve_get_preWrapMode(ScriptingObjectPtr self)
{
    return CurveOf(self).GetPreInfinity();
}
void AnimationCurve_set_preWrapMode(ScriptingObjectPtr self, int mode)
{
    CurveOf(self).SetPreInfinity(mode);
}
int AnimationCurve_get_postWrapMode(ScriptingObjectPtr self)
{
    return CurveOf(self).GetPostInfinity();
}
void AnimationCurve_set_postWrapMode(ScriptingObjectPtr self, int mode)
{
    CurveOf(self).SetPostInfinity(mode);
}
} // namespace MathICalls
