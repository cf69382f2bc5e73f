/*
 * Declares the native side of the script math calls as free functions. Structs come in by pointer
 * and struct results usually leave through a trailing out pointer, while scalars are passed and
 * returned by value. The curve functions take the managed object instead and look up its native
 * curve on each call, so they hold nothing between calls and raise a managed exception when the
 * curve is missing.
 */
#pragma once
// The internal calls of the math file: Mathf's bit tricks, colour curves,
// noise and half floats, a part of Quaternion and Bounds, and the native
// curve of AnimationCurve. Static except the curve calls; main thread.

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

namespace MathICalls
{
// A value midway between two powers goes to the larger one.
int Mathf_ClosestPowerOfTwo(int value);
int Mathf_NextPowerOfTwo(int value);
// True for 0 too, so a caller that needs a real power of two must rule out 0 itself.
bool Mathf_IsPowerOfTwo(int value);
float Mathf_GammaToLinearSpace(float value);
float Mathf_LinearToGammaSpace(float value);
float Mathf_PerlinNoise(float x, float y);
uint16_t Mathf_FloatToHalf(float value);
float Mathf_HalfToFloat(uint16_t value);

// Holds t to 0..1, so 1.5 acts as 1; the Unclamped form passes 1.5 on.
void Vector3_INTERNAL_CALL_Slerp(const Vector3f* a, const Vector3f* b, float t, Vector3f* out);
void Vector3_INTERNAL_CALL_SlerpUnclamped(const Vector3f* a, const Vector3f* b, float t, Vector3f* out);
// The arguments are input and output at once; copy them first if the originals are still needed.
void Vector3_INTERNAL_CALL_Internal_OrthoNormalize2(Vector3f* a, Vector3f* b);
void Vector3_INTERNAL_CALL_Internal_OrthoNormalize3(Vector3f* a, Vector3f* b, Vector3f* c);
void Vector3_INTERNAL_CALL_RotateTowards(const Vector3f* current, const Vector3f* target, float maxRadians,
                                         float maxMagnitude, Vector3f* out);

void Quaternion_INTERNAL_CALL_FromToRotation(const Vector3f* from, const Vector3f* to, Quaternionf* out);
void Quaternion_INTERNAL_CALL_Slerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* out);
void Quaternion_INTERNAL_CALL_SlerpUnclamped(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* out);
void Quaternion_INTERNAL_CALL_Lerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* out);
void Quaternion_INTERNAL_CALL_LerpUnclamped(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* out);
// The returned angle is in radians, so the pair fits AxisAngle below and not AngleAxis.
float Quaternion_INTERNAL_CALL_Internal_ToAxisAngleRad(const Quaternionf* rotation, Vector3f* axis);

void Matrix4x4_INTERNAL_CALL_Inverse(const Matrix4x4f* m, Matrix4x4f* out);
// Gives the same matrix as Inverse, and its return value tells a singular input from a successful
// inversion.
bool Matrix4x4_INTERNAL_CALL_Invert(const Matrix4x4f* m, Matrix4x4f* out);
void Matrix4x4_INTERNAL_CALL_Transpose(const Matrix4x4f* m, Matrix4x4f* out);
bool Matrix4x4_get_isIdentity(const Matrix4x4f* self);
float Matrix4x4_INTERNAL_CALL_Determinant(const Matrix4x4f* m);
void Matrix4x4_INTERNAL_CALL_TRS(const Vector3f* position, const Quaternionf* rotation, const Vector3f* scale,
                                 Matrix4x4f* out);
void Matrix4x4_INTERNAL_CALL_Ortho(float left, float right, float bottom, float top, float zNear, float zFar,
                                   Matrix4x4f* out);
void Matrix4x4_INTERNAL_CALL_Perspective(float fov, float aspect, float zNear, float zFar, Matrix4x4f* out);

// Degrees here but radians in AxisAngle, with the two arguments in the opposite order: 180 here
// matches about 3.14159 there.
void Quaternion_INTERNAL_CALL_AngleAxis(float angle, const Vector3f* axis, Quaternionf* out);
void Quaternion_INTERNAL_CALL_AxisAngle(const Vector3f* axis, float angle, Quaternionf* out);
// Expects a unit quaternion; it does not normalise.
void Quaternion_INTERNAL_CALL_Inverse(const Quaternionf* rotation, Quaternionf* out);
void Quaternion_INTERNAL_CALL_LookRotation(const Vector3f* forward, const Vector3f* up, Quaternionf* out);
void Quaternion_INTERNAL_CALL_Internal_ToEulerRad(const Quaternionf* rotation, Vector3f* out);
void Quaternion_INTERNAL_CALL_Internal_FromEulerRad(const Vector3f* euler, Quaternionf* out);

bool Bounds_INTERNAL_CALL_Internal_Contains(const AABB* bounds, const Vector3f* point);
float Bounds_INTERNAL_CALL_Internal_SqrDistance(const AABB* bounds, const Vector3f* point);
// Read distance only after a true result. It counts in lengths of the ray's direction: a box 4
// units away is at 2 for a direction of length 2.
bool Bounds_INTERNAL_CALL_Internal_IntersectRay(const Ray* ray, const AABB* bounds, float* distance);
void Bounds_INTERNAL_CALL_Internal_GetClosestPoint(const AABB* bounds, const Vector3f* point, Vector3f* out);

float AnimationCurve_Evaluate(ScriptingObjectPtr self, float time);
int AnimationCurve_AddKey(ScriptingObjectPtr self, float time, float value);
// A negative index, or one not below the key count, raises an out-of-range exception; the other
// calls that take an index follow the same rule.
void AnimationCurve_RemoveKey(ScriptingObjectPtr self, int index);
int AnimationCurve_get_length(ScriptingObjectPtr self);
int AnimationCurve_get_preWrapMode(ScriptingObjectPtr self);
void AnimationCurve_set_preWrapMode(ScriptingObjectPtr self, int mode);
int AnimationCurve_get_postWrapMode(ScriptingObjectPtr self);
void AnimationCurve_set_postWrapMode(ScriptingObjectPtr self, int mode);
// Adds the keyframe as given, where AddKey takes a time and a value and has the curve smooth the
// tangents.
int AnimationCurve_INTERNAL_CALL_AddKey_Internal(ScriptingObjectPtr self, const KeyframeTpl<float>* key);
int AnimationCurve_INTERNAL_CALL_MoveKey(ScriptingObjectPtr self, int index, const KeyframeTpl<float>* key);
void AnimationCurve_INTERNAL_CALL_GetKey_Internal(ScriptingObjectPtr self, int index, KeyframeTpl<float>* out);
// The array holds copies: editing it does not change the curve until it is passed to SetKeys.
ScriptingArrayPtr AnimationCurve_GetKeys(ScriptingObjectPtr self);
// Replaces the whole key list rather than adding to it, and the keys need not arrive sorted by
// time.
void AnimationCurve_SetKeys(ScriptingObjectPtr self, ScriptingArrayPtr keys);
void AnimationCurve_SmoothTangents(ScriptingObjectPtr self, int index, float weight);
} // namespace MathICalls
