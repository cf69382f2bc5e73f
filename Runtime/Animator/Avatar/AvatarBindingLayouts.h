#pragma once
// The managed HumanDescription and its elements as the runtime lays them
// out (sequential fields, references first as declared), and their reading
// into the native description. Main thread, attached to the runtime.

#include "Runtime/Animator/Avatar/AvatarBuilder.h"
#include "Runtime/Mono/ScriptingTypes.h"

struct ManagedHumanLimit
{
    Vector3f m_Min;
    Vector3f m_Max;
    Vector3f m_Center;
    float m_AxisLength;
    int32_t m_UseDefaultValues;
};

struct ManagedHumanBone
{
    ScriptingStringPtr m_BoneName;
    ScriptingStringPtr m_HumanName;
    ManagedHumanLimit limit;
};

struct ManagedSkeletonBone
{
    ScriptingStringPtr name;
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
    int32_t transformModified;
};

struct ManagedHumanDescription
{
    ScriptingArrayPtr human;
    ScriptingArrayPtr skeleton;
    float m_ArmTwist;
    float m_ForeArmTwist;
    float m_UpperLegTwist;
    float m_LegTwist;
    float m_ArmStretch;
    float m_LegStretch;
    float m_FeetSpacing;
    bool m_HasTranslationDoF;
};

static_assert(sizeof(ManagedHumanBone) == 64 && sizeof(ManagedSkeletonBone) == 56 &&
              sizeof(ManagedHumanDescription) == 48);

// Null arrays and strings read as empty.
void ReadManagedHumanDescription(const ManagedHumanDescription& managed, HumanDescription& description);
