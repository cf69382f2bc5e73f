// The QueltEngine.HumanTrait internal calls: the fixed human sets for
// scripts, the name lists as managed string arrays.
#include "Runtime/Animator/AnimatorBindings.h"
#include "Runtime/Animator/Human/HumanTrait.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <string>
#include <vector>

using namespace animator;

namespace
{
// Element i of the result is names[i], so a script can index the array by bone or muscle number.
// Elements are references, hence the pointer-sized element. An empty list skips the loop and gives
// a zero-length array.
ScriptingArrayPtr ManagedStrings(const std::vector<std::string>& names)
{
    ScriptingArrayPtr array =
        Scripting::NewManagedArray(GetScriptingManager().GetCommonClasses().string, sizeof(void*), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        Scripting::SetArrayElementObject(array, i,
                                         reinterpret_cast<ScriptingObjectPtr>(
                                             Scripting::NewManagedStringFromBuffer(names[i].data(), names[i].size())));
    return array;
}

int HumanTrait_get_MuscleCount()
{
    return HumanTrait::MuscleCount();
}
// Every read of this property builds a new managed array from a fresh copy of the list, so the
// cost grows with each access. It also works before the name lists are initialized, because the
// getter then makes the names itself.
ScriptingArrayPtr HumanTrait_get_MuscleName()
{
    return ManagedStrings(HumanTrait::GetMuscleNames());
}
int HumanTrait_get_BoneCount()
{
    return HumanTrait::BoneCount();
}
ScriptingArrayPtr HumanTrait_get_BoneName()
{
    return ManagedStrings(HumanTrait::GetBoneNames());
}
// Arguments go through unchecked. HumanTrait answers -1 for a bone or axis out of range, and
// scripts receive that value unchanged.
int HumanTrait_MuscleFromBone(int bone, int dofIndex)
{
    return HumanTrait::MuscleFromBone(bone, dofIndex);
}
int HumanTrait_BoneFromMuscle(int muscle)
{
    return HumanTrait::BoneFromMuscle(muscle);
}
bool HumanTrait_RequiredBone(int bone)
{
    return HumanTrait::RequiredBone(bone);
}
int HumanTrait_get_RequiredBoneCount()
{
    return HumanTrait::RequiredBoneCount();
}
float HumanTrait_GetMuscleDefaultMin(int muscle)
{
    return HumanTrait::GetMuscleDefaultMin(muscle);
}
float HumanTrait_GetMuscleDefaultMax(int muscle)
{
    return HumanTrait::GetMuscleDefaultMax(muscle);
}
int HumanTrait_GetParentBone(int bone)
{
    return HumanTrait::GetParentBone(bone);
}

// One token produces both the script-side name and the native symbol, so the two cannot drift
// apart: get_BoneName becomes "QueltEngine.HumanTrait::get_BoneName" and &HumanTrait_get_BoneName.
// The cast drops the signature, so the compiler cannot notice a parameter that differs from the
// script declaration.
#define HUMAN_TRAIT_CALL(name)                                                                                         \
    {                                                                                                                  \
        "QueltEngine.HumanTrait::" #name, reinterpret_cast<const void*>(&HumanTrait_##name)                            \
    }
// Registration and the name listing both walk this table; a new call needs a HumanTrait_ function
// above and a row here.
const Scripting::InternalCallBinding kHumanTraitCalls[] = {
    HUMAN_TRAIT_CALL(get_MuscleCount),     HUMAN_TRAIT_CALL(get_MuscleName),
    HUMAN_TRAIT_CALL(get_BoneCount),       HUMAN_TRAIT_CALL(get_BoneName),
    HUMAN_TRAIT_CALL(MuscleFromBone),      HUMAN_TRAIT_CALL(BoneFromMuscle),
    HUMAN_TRAIT_CALL(RequiredBone),        HUMAN_TRAIT_CALL(get_RequiredBoneCount),
    HUMAN_TRAIT_CALL(GetMuscleDefaultMin), HUMAN_TRAIT_CALL(GetMuscleDefaultMax),
    HUMAN_TRAIT_CALL(GetParentBone),
};
#undef HUMAN_TRAIT_CALL
} // namespace

void RegisterHumanTraitInternalCalls()
{
    Scripting::RegisterInternalCalls(kHumanTraitCalls);
}

std::vector<const char*> GetHumanTraitInternalCallNames()
{
    std::vector<const char*> names;
    for (const Scripting::InternalCallBinding& row : kHumanTraitCalls)
        names.push_back(row.name);
    return names;
}
