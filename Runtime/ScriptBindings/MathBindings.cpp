/*
 * Carries out the scripts' math calls natively: an entry point takes plain values or pointers to
 * structs, hands the work to the core math code or does it on the spot, and sends a struct result
 * out through a pointer. The functions keep no state of their own between calls; the curve calls
 * read or change the native curve behind a managed object. They reach it through CurveOf, or
 * through CurveForIndex when they take an index, so a missing curve or a bad index raises a
 * managed exception before any key is touched. Struct pointers are dereferenced without a null
 * check.
 */
#include "Runtime/ScriptBindings/MathBindings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/EulerAngles.h"
#include "Runtime/Core/Math/GradientNoise.h"
#include "Runtime/Core/Math/HalfFloat.h"
#include "Runtime/Core/Math/MathConstants.h"
#include "Runtime/Core/Math/Matrix3x3f.h"
#include "Runtime/Core/Math/Rotations.h"
#include "Runtime/Core/Math/SRGBCurves.h"
#include "Runtime/Core/Math/VectorInterpolation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/Serialization/NativeValueHandles.h"
#include "Runtime/Objects/Transform/TransformType.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace MathICalls
{
namespace
{
// Shared by Internal_ToEulerRad and Internal_FromEulerRad; the two must use the same order, or
// angles read from a rotation would not rebuild it.
const math::RotationOrder kScriptEulerOrder = math::RotationOrder(4);

// On the 32-bit pattern: 0 gives 0, values above 2^31 wrap to 0.
uint32_t NextPowerOfTwo(uint32_t v)
{
    // Taking 1 off first lets an exact power map to itself: 8 becomes 7, the shifts leave 7, and
    // adding 1 gives 8. The shifts copy the highest set bit into every lower one, so 5 becomes 4,
    // then 7, then 8.
    v -= 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}

// The angle is in radians and the axis may have any length, since the sine is divided by it. Axis
// (0, 2, 0) with angle pi has length 2 and s = 0.5, which gives (0, 1, 0) and a w of about 0.
Quaternionf AxisAngleRotation(const Vector3f& axis, float angle)
{
    const float length = Magnitude(axis);
    // Written as a negated "greater than" so that a NaN length also ends in the identity rotation.
    if (!(length > 1e-6f))
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    const float h = angle * 0.5f;
    const float s = std::sin(h) / length;
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(h));
}

// A curve call on a handle without its curve raises "GetRef".
AnimationCurveTpl<float>& CurveOf(ScriptingObjectPtr self)
{
    // Looked up anew on each call. The dereference at the end relies on the raise not returning
    // here.
    auto* curve = static_cast<AnimationCurveTpl<float>*>(Scripting::GetNativeHandlePtr(self));
    if (curve == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *curve;
}

// The index is checked before the handle, the count after it.
AnimationCurveTpl<float>& CurveForIndex(ScriptingObjectPtr self, int index, const char* operation)
{
    // This order decides which exception a script sees: -1 on a missing curve is out of range,
    // while 0 on a missing curve is "GetRef". Valid indices run from 0 to the key count less one,
    // so an empty curve refuses every index.
    if (index < 0)
        Scripting::RaiseOutOfRangeException("%s", operation);
    AnimationCurveTpl<float>& curve = CurveOf(self);
    if (index >= curve.GetKeyCount())
        Scripting::RaiseOutOfRangeException("%s", operation);
    return curve;
}
} // namespace

// Compares the distances to the powers on either side, and a tie goes up: 5 is 1 from 4 and 3 from
// 8 and gives 4, while 6 is 2 from both and gives 8. An exact power such as 8 is at distance 0
// from b and stays.
int Mathf_ClosestPowerOfTwo(int value)
{
    const uint32_t v = uint32_t(value);
    const uint32_t b = NextPowerOfTwo(v);
    const uint32_t half = b / 2;
    return int((v - half) < (b - v) ? half : b);
}
// Works on the unsigned pattern, so -5 wraps to 0, and an input above 2^30 gives 2^31, which reads
// back as the lowest int.
int Mathf_NextPowerOfTwo(int value)
{
    return int(NextPowerOfTwo(uint32_t(value)));
}
bool Mathf_IsPowerOfTwo(int value)
{
    // The AND clears the lowest set bit, so the rest is 0 when at most one bit was set: 8 & 7 is
    // 0, 6 & 5 is 4. Zero therefore counts as true.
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
    // Shifts and scales the signed noise so that -0.69 goes to 0 and 0.793 to 1; noise of 0 gives
    // about 0.465. Nothing is clamped, so noise beyond those ends gives a result outside 0 to 1.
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

namespace
{
// A NaN fails both comparisons and passes through unchanged.
float Clamp01(float t)
{
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}
} // namespace

void Vector3_INTERNAL_CALL_Slerp(const Vector3f* a, const Vector3f* b, float t, Vector3f* out)
{
    *out = SlerpVector3(*a, *b, Clamp01(t));
}
void Vector3_INTERNAL_CALL_SlerpUnclamped(const Vector3f* a, const Vector3f* b, float t, Vector3f* out)
{
    *out = SlerpVector3(*a, *b, t);
}
// Works in place: the caller's vectors are passed by reference and there is no separate output.
void Vector3_INTERNAL_CALL_Internal_OrthoNormalize2(Vector3f* a, Vector3f* b)
{
    OrthoNormalize(*a, *b);
}
void Vector3_INTERNAL_CALL_Internal_OrthoNormalize3(Vector3f* a, Vector3f* b, Vector3f* c)
{
    OrthoNormalize(*a, *b, *c);
}
void Vector3_INTERNAL_CALL_RotateTowards(const Vector3f* current, const Vector3f* target, float maxRadians,
                                         float maxMagnitude, Vector3f* out)
{
    *out = RotateTowards(*current, *target, maxRadians, maxMagnitude);
}

void Quaternion_INTERNAL_CALL_FromToRotation(const Vector3f* from, const Vector3f* to, Quaternionf* out)
{
    *out = FromToRotationQuaternion(*from, *to);
}
void Quaternion_INTERNAL_CALL_Slerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* out)
{
    *out = Slerp(*a, *b, Clamp01(t));
}
void Quaternion_INTERNAL_CALL_SlerpUnclamped(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* out)
{
    *out = Slerp(*a, *b, t);
}
// Blends through QuaternionNlerp where Slerp above uses the spherical form, so equal steps of t
// need not turn by equal angles.
void Quaternion_INTERNAL_CALL_Lerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* out)
{
    *out = QuaternionNlerp(*a, *b, Clamp01(t));
}
void Quaternion_INTERNAL_CALL_LerpUnclamped(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* out)
{
    *out = QuaternionNlerp(*a, *b, t);
}
// The angle, the axis through the out reference; (1, 0, 0) for no turn.
float Quaternion_INTERNAL_CALL_Internal_ToAxisAngleRad(const Quaternionf* rotation, Vector3f* axis)
{
    // Normalised first because acos and the square root below need w between -1 and 1.
    const Quaternionf q = NormalizeQuaternionSafe(*rotation);
    const float angle = 2.0f * std::acos(q.w);
    if (std::fabs(angle) <= 1e-6f)
        *axis = Vector3f(1.0f, 0.0f, 0.0f);
    else
    {
        // With w the cosine of the half angle, s is its sine, and dividing by it undoes the factor
        // that AxisAngleRotation puts in. For (0, 0, 0.7071, 0.7071) the angle is about 1.5708, s
        // is 0.7071 and the axis is (0, 0, 1). At w = 1 s would be 0, which the branch above
        // catches.
        const float s = std::sqrt(1.0f - q.w * q.w);
        *axis = Vector3f(q.x / s, q.y / s, q.z / s);
    }
    return angle;
}

// The zero matrix when singular.
void Matrix4x4_INTERNAL_CALL_Inverse(const Matrix4x4f* m, Matrix4x4f* out)
{
    // Built in a local and copied out last, so out may point to the same matrix as m.
    Matrix4x4f result;
    if (!Matrix4x4f::Invert_Full(*m, result))
        std::fill(std::begin(result.m_Data), std::end(result.m_Data), 0.0f);
    *out = result;
}
bool Matrix4x4_INTERNAL_CALL_Invert(const Matrix4x4f* m, Matrix4x4f* out)
{
    Matrix4x4f result;
    const bool invertible = Matrix4x4f::Invert_Full(*m, result);
    // Overwrites whatever the failed inversion left in result, so a script does not see a
    // half-finished matrix.
    if (!invertible)
        std::fill(std::begin(result.m_Data), std::end(result.m_Data), 0.0f);
    *out = result;
    return invertible;
}
void Matrix4x4_INTERNAL_CALL_Transpose(const Matrix4x4f* m, Matrix4x4f* out)
{
    // Transposing a copy leaves the const source as it was, even when out is another matrix.
    Matrix4x4f copy = *m;
    *out = copy.Transpose();
}
bool Matrix4x4_get_isIdentity(const Matrix4x4f* self)
{
    // Compares with a tolerance, so a matrix that rounding has moved slightly off identity still
    // passes.
    return self->IsIdentity(1e-5f);
}
float Matrix4x4_INTERNAL_CALL_Determinant(const Matrix4x4f* m)
{
    return m->GetDeterminant();
}
void Matrix4x4_INTERNAL_CALL_TRS(const Vector3f* position, const Quaternionf* rotation, const Vector3f* scale,
                                 Matrix4x4f* out)
{
    Matrix4x4f m;
    m.SetTRS(*position, *rotation, *scale);
    *out = m;
}
void Matrix4x4_INTERNAL_CALL_Ortho(float left, float right, float bottom, float top, float zNear, float zFar,
                                   Matrix4x4f* out)
{
    Matrix4x4f m;
    m.SetOrtho(left, right, bottom, top, zNear, zFar);
    *out = m;
}
void Matrix4x4_INTERNAL_CALL_Perspective(float fov, float aspect, float zNear, float zFar, Matrix4x4f* out)
{
    Matrix4x4f m;
    m.SetPerspective(fov, aspect, zNear, zFar);
    *out = m;
}

// Takes degrees and converts them: 90 becomes about 1.5708 radians. AxisAngle below passes its
// angle on as radians.
void Quaternion_INTERNAL_CALL_AngleAxis(float angle, const Vector3f* axis, Quaternionf* out)
{
    *out = AxisAngleRotation(*axis, angle * 2.0f * kPI / 360.0f);
}
void Quaternion_INTERNAL_CALL_AxisAngle(const Vector3f* axis, float angle, Quaternionf* out)
{
    *out = AxisAngleRotation(*axis, angle);
}
// Negates the vector part without dividing by the squared length, so this is the inverse for unit
// quaternions only.
void Quaternion_INTERNAL_CALL_Inverse(const Quaternionf* q, Quaternionf* out)
{
    *out = Quaternionf(-q->x, -q->y, -q->z, q->w);
}
// Tries three answers in turn: the rotation from forward and up; if that fails, a turn from +Z to
// forward that ignores up; and for a forward with almost no length, a log line and the identity.
// Each path writes out.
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
        // The division makes forward a unit vector like the +Z it is paired with: (0, 0, 5)
        // becomes (0, 0, 1), which needs no turn.
        m.SetFromToRotation(Vector3f(0.0f, 0.0f, 1.0f), *forward / length);
        MatrixToQuaternion(m, q);
        *out = q;
        return;
    }
    LogString("Look rotation viewing vector is zero");
    *out = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}
// Normalises its input, which Internal_FromEulerRad has no need to do because it starts from
// angles.
void Quaternion_INTERNAL_CALL_Internal_ToEulerRad(const Quaternionf* rotation, Vector3f* out)
{
    *out = QuaternionToEuler(NormalizeQuaternionSafe(*rotation), kScriptEulerOrder);
}
void Quaternion_INTERNAL_CALL_Internal_FromEulerRad(const Vector3f* euler, Quaternionf* out)
{
    *out = EulerToQuaternion(*euler, kScriptEulerOrder);
}

// The extent is half the size and the faces belong to the box: with centre 0 and extent 1, x = 1
// is inside and x = 1.01 is not.
bool Bounds_INTERNAL_CALL_Internal_Contains(const AABB* bounds, const Vector3f* p)
{
    const Vector3f& c = bounds->GetCenter();
    const Vector3f& e = bounds->GetExtent();
    return c.x - e.x <= p->x && p->x <= c.x + e.x && c.y - e.y <= p->y && p->y <= c.y + e.y && c.z - e.z <= p->z &&
           p->z <= c.z + e.z;
}

// Runs the same closest-point calculation as Internal_GetClosestPoint and keeps the other of its
// two results.
float Bounds_INTERNAL_CALL_Internal_SqrDistance(const AABB* bounds, const Vector3f* point)
{
    Vector3f closest;
    float sqrDistance = 0.0f;
    CalculateClosestPoint(*point, *bounds, closest, sqrDistance);
    return sqrDistance;
}
// Slabs: the entry distance goes out (negative from inside); a box behind
// the origin, or missed, gives false.
bool Bounds_INTERNAL_CALL_Internal_IntersectRay(const Ray* ray, const AABB* bounds, float* distance)
{
    // Start as an unbounded interval, which each axis can only narrow. For origin (0, 0, -5),
    // direction (0, 0, 1) and a box from -1 to 1, x and y leave it alone and z makes it 4 to 6, so
    // the distance is 4. From the box's centre it would be -1 to 1, giving -1.
    float enter = -std::numeric_limits<float>::infinity();
    float exit = std::numeric_limits<float>::infinity();
    const Vector3f low = bounds->GetCenter() - bounds->GetExtent();
    const Vector3f high = bounds->GetCenter() + bounds->GetExtent();
    const float origin[3] = {ray->m_Origin.x, ray->m_Origin.y, ray->m_Origin.z};
    const float direction[3] = {ray->m_Direction.x, ray->m_Direction.y, ray->m_Direction.z};
    const float lows[3] = {low.x, low.y, low.z};
    const float highs[3] = {high.x, high.y, high.z};
    for (int axis = 0; axis < 3; ++axis)
    {
        // A ray parallel to this pair of faces crosses neither, and dividing by 0 could give NaN.
        // It misses if it starts outside the slab; otherwise this axis sets no limit.
        if (direction[axis] == 0.0f)
        {
            if (origin[axis] < lows[axis] || origin[axis] > highs[axis])
                return false;
            continue;
        }
        float t0 = (lows[axis] - origin[axis]) / direction[axis];
        float t1 = (highs[axis] - origin[axis]) / direction[axis];
        // A negative direction meets the high face first: from z = 5 going down, t0 is 6 and t1 is
        // 4 until they are swapped.
        if (t0 > t1)
            std::swap(t0, t1);
        enter = std::max(enter, t0);
        exit = std::min(exit, t1);
    }
    // The ray must be inside all three slabs at once: entering one at 5 after leaving another at 4
    // is a miss. Equal values, a touch, count as a hit. The distance is left unwritten on a miss.
    if (exit < enter || exit < 0.0f)
        return false;
    *distance = enter;
    return true;
}
void Bounds_INTERNAL_CALL_Internal_GetClosestPoint(const AABB* bounds, const Vector3f* point, Vector3f* out)
{
    Vector3f closest;
    float sqrDistance = 0.0f;
    CalculateClosestPoint(*point, *bounds, closest, sqrDistance);
    *out = closest;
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
    // The range excludes its end, so index 2 passes 2 and 3 and removes one key.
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
int AnimationCurve_INTERNAL_CALL_AddKey_Internal(ScriptingObjectPtr self, const KeyframeTpl<float>* key)
{
    return CurveOf(self).AddKey(*key);
}
int AnimationCurve_INTERNAL_CALL_MoveKey(ScriptingObjectPtr self, int index, const KeyframeTpl<float>* key)
{
    AnimationCurveTpl<float>& curve = CurveForIndex(self, index, "MoveKey");
    // The curve works with a copy, so the script's keyframe is not changed through the pointer.
    KeyframeTpl<float> moved = *key;
    return curve.MoveKey(index, moved);
}
void AnimationCurve_INTERNAL_CALL_GetKey_Internal(ScriptingObjectPtr self, int index, KeyframeTpl<float>* out)
{
    *out = CurveForIndex(self, index, "GetKey").GetKey(index);
}
ScriptingArrayPtr AnimationCurve_GetKeys(ScriptingObjectPtr self)
{
    AnimationCurveTpl<float>& curve = CurveOf(self);
    const int count = curve.GetKeyCount();
    // The native keyframe is written straight into the array's elements, so its size and layout
    // must match the managed Keyframe struct.
    ScriptingArrayPtr array =
        Scripting::NewManagedArray(GetCoreScriptingClasses().Keyframe, sizeof(KeyframeTpl<float>), size_t(count));
    // Testing the array in the condition skips the copy when no array came back, and null is then
    // returned.
    for (int i = 0; array && i < count; ++i)
        *static_cast<KeyframeTpl<float>*>(Scripting::GetArrayElementPtr(array, i, sizeof(KeyframeTpl<float>))) =
            curve.GetKey(i);
    return array;
}
// A null array leaves no keys; equal times may change order.
void AnimationCurve_SetKeys(ScriptingObjectPtr self, ScriptingArrayPtr keys)
{
    AnimationCurveTpl<float>& curve = CurveOf(self);
    const int64_t count = Scripting::GetArrayLengthSafe(keys);
    // Element 0 is asked for only when there is one; a null or empty array gives Assign an empty
    // range of two null pointers.
    const KeyframeTpl<float>* first =
        count > 0
            ? static_cast<const KeyframeTpl<float>*>(Scripting::GetArrayElementPtr(keys, 0, sizeof(KeyframeTpl<float>)))
            : nullptr;
    curve.Assign(first, first ? first + count : nullptr);
    // A script may hand over keys in any time order, so they are sorted after the assignment. The
    // cache is dropped last because it may describe the keys just replaced.
    curve.Sort();
    curve.InvalidateCache();
}
void AnimationCurve_SmoothTangents(ScriptingObjectPtr self, int index, float weight)
{
    // Shares the index check with RemoveKey, MoveKey and GetKey, so the exception names this
    // operation.
    CurveForIndex(self, index, "SmoothTangents").SmoothTangents(index, weight);
}
} // namespace MathICalls
