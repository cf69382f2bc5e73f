#include "Runtime/Animator/ScriptBindings/AnimationBindingConventions.h"

#include "Runtime/Animator/Playables/AnimatorStateInfo.h"
#include "Runtime/Animator/Playables/ControllerPlayableRecords.h"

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

#define RECORD_FIELD(record, field) {#field, offsetof(record, field)}
const AnimationRecordLayout kAnimationRecordLayouts[] = {
    {"AnimatorStateInfo",
     sizeof(AnimatorStateInfo),
     {RECORD_FIELD(AnimatorStateInfo, m_Name),
      RECORD_FIELD(AnimatorStateInfo, m_Path),
      RECORD_FIELD(AnimatorStateInfo, m_FullPath),
      RECORD_FIELD(AnimatorStateInfo, m_NormalizedTime),
      RECORD_FIELD(AnimatorStateInfo, m_Length),
      RECORD_FIELD(AnimatorStateInfo, m_Speed),
      RECORD_FIELD(AnimatorStateInfo, m_SpeedMultiplier),
      RECORD_FIELD(AnimatorStateInfo, m_Tag),
      RECORD_FIELD(AnimatorStateInfo, m_Loop)}},
    {"AnimatorTransitionInfo",
     sizeof(AnimatorTransitionInfo),
     {RECORD_FIELD(AnimatorTransitionInfo, m_FullPath),
      RECORD_FIELD(AnimatorTransitionInfo, m_UserName),
      RECORD_FIELD(AnimatorTransitionInfo, m_Name),
      RECORD_FIELD(AnimatorTransitionInfo, m_NormalizedTime),
      RECORD_FIELD(AnimatorTransitionInfo, m_AnyState),
      RECORD_FIELD(AnimatorTransitionInfo, m_TransitionType)}},
    {"AnimatorClipInfo",
     sizeof(AnimatorClipInfo),
     {RECORD_FIELD(AnimatorClipInfo, m_ClipInstanceID),
      RECORD_FIELD(AnimatorClipInfo, m_Weight)}},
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
