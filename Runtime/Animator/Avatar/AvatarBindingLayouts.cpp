/*
 * Copies a script's human description, reached through managed arrays and strings, element by
 * element into a native HumanDescription, so that the avatar builder can work without touching
 * managed memory.
 */
#include "Runtime/Animator/Avatar/AvatarBindingLayouts.h"

#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
QueltStr AvatarLayoutText(ScriptingStringPtr s)
{
    // A null reference gives an empty string, so an element with an unset name is still read and
    // keeps its place.
    return s ? ICallString(s).AsUTF8() : QueltStr();
}
} // namespace

// Elements are appended, so the caller passes a fresh description; reading twice into the same one
// would double both lists.
void ReadManagedHumanDescription(const ManagedHumanDescription& m, HumanDescription& d)
{
    const int64_t humans = m.human ? Scripting::GetArrayLengthSafe(m.human) : 0;
    for (int64_t i = 0; i < humans; ++i)
    {
        const ManagedHumanBone& b = *static_cast<const ManagedHumanBone*>(
            Scripting::GetArrayElementPtr(m.human, size_t(i), sizeof(ManagedHumanBone)));
        HumanBone bone;
        bone.m_BoneName = AvatarLayoutText(b.m_BoneName);
        bone.m_HumanName = AvatarLayoutText(b.m_HumanName);
        bone.m_Limit.m_Min = b.limit.m_Min;
        bone.m_Limit.m_Max = b.limit.m_Max;
        bone.m_Limit.m_Center = b.limit.m_Center;
        bone.m_Limit.m_AxisLength = b.limit.m_AxisLength;
        // The flag changes sense here: 1 (use the defaults) gives modified = false, while 0 and
        // every other value give true.
        bone.m_Limit.m_Modified = b.limit.m_UseDefaultValues != 1;
        d.m_Human.push_back(bone);
    }
    const int64_t bones = m.skeleton ? Scripting::GetArrayLengthSafe(m.skeleton) : 0;
    for (int64_t i = 0; i < bones; ++i)
    {
        const ManagedSkeletonBone& b = *static_cast<const ManagedSkeletonBone*>(
            Scripting::GetArrayElementPtr(m.skeleton, size_t(i), sizeof(ManagedSkeletonBone)));
        SkeletonBone bone;
        bone.m_Name = AvatarLayoutText(b.name);
        bone.m_Position = b.position;
        bone.m_Rotation = b.rotation;
        bone.m_Scale = b.scale;
        // The managed side stores an int, and every non-zero value counts as modified.
        bone.m_TransformModified = b.transformModified != 0;
        d.m_Skeleton.push_back(bone);
    }
    d.m_ArmTwist = m.m_ArmTwist;
    d.m_ForeArmTwist = m.m_ForeArmTwist;
    d.m_UpperLegTwist = m.m_UpperLegTwist;
    d.m_LegTwist = m.m_LegTwist;
    d.m_ArmStretch = m.m_ArmStretch;
    d.m_LegStretch = m.m_LegStretch;
    d.m_FeetSpacing = m.m_FeetSpacing;
    d.m_HasTranslationDoF = m.m_HasTranslationDoF;
}
