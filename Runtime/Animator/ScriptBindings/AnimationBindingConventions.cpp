#include "Runtime/Animator/ScriptBindings/AnimationBindingConventions.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Mono/MonoManager.h"

#include <cstddef>

namespace AnimationBindings
{
ScriptingClassPtr TypeArgumentClass(ScriptingObjectPtr type)
{
    if (type == nullptr)
        Scripting::RaiseNullException("(null)");
    return Scripting::ClassFromSystemType(type);
}

namespace
{
struct AnimationRecordField
{
    const char* name;
    size_t offset;
};

struct AnimationRecordLayout
{
    const char* className;
    size_t size;
    AnimationRecordField fields[9];
};

#define RECORD_FIELD(record, managed, native) {managed, offsetof(record, native)}
const AnimationRecordLayout kAnimationRecordLayouts[] = {
    {"AnimatorStateInfo",
     sizeof(AnimatorStateInfoRecord),
     {RECORD_FIELD(AnimatorStateInfoRecord, "m_Name", nameHash),
      RECORD_FIELD(AnimatorStateInfoRecord, "m_Path", pathHash),
      RECORD_FIELD(AnimatorStateInfoRecord, "m_FullPath", fullPathHash),
      RECORD_FIELD(AnimatorStateInfoRecord, "m_NormalizedTime", normalizedTime),
      RECORD_FIELD(AnimatorStateInfoRecord, "m_Length", length),
      RECORD_FIELD(AnimatorStateInfoRecord, "m_Speed", speed),
      RECORD_FIELD(AnimatorStateInfoRecord, "m_SpeedMultiplier", speedMultiplier),
      RECORD_FIELD(AnimatorStateInfoRecord, "m_Tag", tagHash),
      RECORD_FIELD(AnimatorStateInfoRecord, "m_Loop", loop)}},
    {"AnimatorTransitionInfo",
     sizeof(AnimatorTransitionInfoRecord),
     {RECORD_FIELD(AnimatorTransitionInfoRecord, "m_FullPath", fullPathHash),
      RECORD_FIELD(AnimatorTransitionInfoRecord, "m_UserName", userNameHash),
      RECORD_FIELD(AnimatorTransitionInfoRecord, "m_Name", nameHash),
      RECORD_FIELD(AnimatorTransitionInfoRecord, "m_NormalizedTime", normalizedTime),
      RECORD_FIELD(AnimatorTransitionInfoRecord, "m_AnyState", anyState),
      RECORD_FIELD(AnimatorTransitionInfoRecord, "m_TransitionType", transitionType)}},
    {"AnimatorClipInfo",
     sizeof(AnimatorClipInfoRecord),
     {RECORD_FIELD(AnimatorClipInfoRecord, "m_ClipInstanceID", clipInstanceID),
      RECORD_FIELD(AnimatorClipInfoRecord, "m_Weight", weight)}},
};
#undef RECORD_FIELD

void AnimationRecordLayoutsLoaded()
{
    CheckAnimationRecordLayouts();
}
void AnimationRecordLayoutsReload()
{
}
} // namespace

bool CheckAnimationRecordLayouts()
{
    // Value-type field offsets count the object header.
    const size_t header = 2 * sizeof(void*);
    bool matched = true;
    for (const AnimationRecordLayout& record : kAnimationRecordLayouts)
    {
        ScriptingClassPtr klass = Scripting::FindClassOptional("QueltEngine.dll", "QueltEngine", record.className);
        if (klass == nullptr)
            continue;
        if (size_t(Scripting::GetArrayElementSize(klass)) != record.size)
        {
            ErrorString(Format("The managed %s is not %d bytes long", record.className, int(record.size)).c_str());
            matched = false;
        }
        for (const AnimationRecordField& f : record.fields)
        {
            if (f.name == nullptr)
                break;
            MonoClassField* field = Scripting::FindFieldByName(klass, f.name);
            if (field == nullptr || size_t(Scripting::GetFieldOffset(field)) != f.offset + header)
            {
                ErrorString(
                    Format("The managed %s does not match the engine's record at %s", record.className, f.name).c_str());
                matched = false;
            }
        }
    }
    return matched;
}

void InstallAnimationRecordLayoutCheck()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    RegisterScriptingClassCacheCallbacks(&AnimationRecordLayoutsLoaded, &AnimationRecordLayoutsReload);
}
} // namespace AnimationBindings
