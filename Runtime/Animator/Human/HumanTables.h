#pragma once
// The runtime's constant human tables: per-bone axes defaults for the body
// and a hand, the mirror signs of the centre muscles, the translation
// degrees of freedom with their reference bones, and the goals' limb
// chains. Constant data and lookups over it: any thread.

#include "Runtime/Animator/AnimatorMath.h"

#include <cstdint>

namespace animator
{
inline constexpr int32_t kHumanTDoFCount = 7;
inline constexpr int32_t kHumanGoalCount = 4;
// Muscles 0 to 17 (Spine to Jaw) carry a mirror sign; the rest swap sides.
inline constexpr int32_t kHumanMirroredCentreMuscles = 18;

// The values a bone's Axes are built from (limits in degrees).
struct AxesDefault
{
    float4 m_PreQ;
    float4 m_MainAxis;
    float4 m_Min;
    float4 m_Max;
    float4 m_Sgn;
    int32_t m_Type;
    // 0 toward the child; 1, 2, 3 +X, +Y, +Z; -1, -2 -X, -Y; other -Z.
    int32_t m_AxisMode;
};

// End, top, middle, end bones of a goal's limb.
struct GoalChain
{
    int32_t m_EndIndex;
    int32_t m_TopIndex;
    int32_t m_MidIndex;
    int32_t m_LastIndex;
};

const char* HumanBoneName(int32_t bodyBone);
const char* HumanMuscleName(int32_t bodyMuscle);
bool HumanRequiredBone(int32_t bodyBone);
int32_t HumanMuscleFromBone(int32_t bodyBone, int32_t axis);
int32_t HumanBoneFromMuscle(int32_t bodyMuscle);
const AxesDefault& HumanBoneDefaultAxes(int32_t bodyBone);
int32_t HumanTDoFBone(int32_t tdof);
int32_t HumanTDoFReferenceBone(int32_t tdof);
const GoalChain& HumanGoalChain(int32_t goal);
// +1 or -1 for muscles 0 to 17.
float HumanMuscleMirrorSign(int32_t bodyMuscle);

const char* HandFingerName(int32_t finger);
const char* HandPhalangeName(int32_t phalanx);
// 0 to 4: the four finger muscles and "Base", which belongs to none.
const char* HandFingerMuscleName(int32_t fingerMuscle);
int32_t HandMuscleFromBone(int32_t handBone, int32_t axis);
int32_t HandBoneFromMuscle(int32_t handMuscle);
const AxesDefault& HandBoneDefaultAxes(int32_t handBone);
} // namespace animator
