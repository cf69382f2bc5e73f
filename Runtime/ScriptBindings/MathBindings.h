#pragma once
// The internal calls of the math file: Mathf's bit tricks, colour curves,
// noise and half floats, a part of Quaternion and Bounds, and the native
// curve of AnimationCurve. Static except the curve calls; main thread.

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

namespace MathICalls
{
int Mathf_ClosestPowerOfTwo(int value);
int Mathf_NextPowerOfTwo(int value);
bool Mathf_IsPowerOfTwo(int value);
float Mathf_GammaToLinearSpace(float value);
float Mathf_LinearToGammaSpace(float value);
float Mathf_PerlinNoise(float x, float y);
uint16_t Mathf_FloatToHalf(float value);
float Mathf_HalfToFloat(uint16_t value);

void Quaternion_INTERNAL_CALL_AngleAxis(float angle, const Vector3f* axis, Quaternionf* out);
void Quaternion_INTERNAL_CALL_AxisAngle(const Vector3f* axis, float angle, Quaternionf* out);
void Quaternion_INTERNAL_CALL_Inverse(const Quaternionf* rotation, Quaternionf* out);
void Quaternion_INTERNAL_CALL_LookRotation(const Vector3f* forward, const Vector3f* up, Quaternionf* out);
void Quaternion_INTERNAL_CALL_Internal_ToEulerRad(const Quaternionf* rotation, Vector3f* out);
void Quaternion_INTERNAL_CALL_Internal_FromEulerRad(const Vector3f* euler, Quaternionf* out);

bool Bounds_INTERNAL_CALL_Internal_Contains(const AABB* bounds, const Vector3f* point);

float AnimationCurve_Evaluate(ScriptingObjectPtr self, float time);
int AnimationCurve_AddKey(ScriptingObjectPtr self, float time, float value);
void AnimationCurve_RemoveKey(ScriptingObjectPtr self, int index);
int AnimationCurve_get_length(ScriptingObjectPtr self);
int AnimationCurve_get_preWrapMode(ScriptingObjectPtr self);
void AnimationCurve_set_preWrapMode(ScriptingObjectPtr self, int mode);
int AnimationCurve_get_postWrapMode(ScriptingObjectPtr self);
void AnimationCurve_set_postWrapMode(ScriptingObjectPtr self, int mode);
} // namespace MathICalls
