/*
 * Compares the managed animation records with their native structs, field by field, and builds the
 * managed arrays that animation script calls return. A static table of names, sizes and offsets
 * drives the comparison, which runs from a class cache callback once
 * InstallAnimationRecordLayoutCheck has registered it. The comparison matters because clip records
 * are written into managed arrays as raw native structs, so a layout difference would garble what
 * scripts read. Parameters take another path: each becomes a managed object whose fields are set
 * by name.
 */
#include "Runtime/Animator/ScriptBindings/AnimationBindingConventions.h"

#include "Runtime/Animator/Playables/AnimatorStateInfo.h"
#include "Runtime/Animator/Playables/ControllerPlayableRecords.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/ScriptBindings/ModuleClassCaches.h"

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
    // Null marks the first unused slot, where the check stops reading.
    const char* name;
    size_t offset;
};

struct AnimationRecordLayout
{
    const char* className;
    size_t size;
    // Nine is the field count of the longest record, AnimatorStateInfo. Shorter rows leave zeroed
    // slots behind, so AnimatorClipInfo stops at its third; a record with more fields needs a
    // larger array.
    AnimationRecordField fields[9];
};

// One token gives both the text to look up and the native offset, so a native member must be
// spelled exactly like its managed field.
#define RECORD_FIELD(record, field)                                                                                    \
    {                                                                                                                  \
#field, offsetof(record, field)                                                                                \
    }
// Fields are found by name, so their order within a row is free, but a member left out of its row
// is not compared.
const AnimationRecordLayout kAnimationRecordLayouts[] = {
    {"AnimatorStateInfo",
     sizeof(AnimatorStateInfo),
     {RECORD_FIELD(AnimatorStateInfo, m_Name), RECORD_FIELD(AnimatorStateInfo, m_Path),
      RECORD_FIELD(AnimatorStateInfo, m_FullPath), RECORD_FIELD(AnimatorStateInfo, m_NormalizedTime),
      RECORD_FIELD(AnimatorStateInfo, m_Length), RECORD_FIELD(AnimatorStateInfo, m_Speed),
      RECORD_FIELD(AnimatorStateInfo, m_SpeedMultiplier), RECORD_FIELD(AnimatorStateInfo, m_Tag),
      RECORD_FIELD(AnimatorStateInfo, m_Loop)}},
    {"AnimatorTransitionInfo",
     sizeof(AnimatorTransitionInfo),
     {RECORD_FIELD(AnimatorTransitionInfo, m_FullPath), RECORD_FIELD(AnimatorTransitionInfo, m_UserName),
      RECORD_FIELD(AnimatorTransitionInfo, m_Name), RECORD_FIELD(AnimatorTransitionInfo, m_NormalizedTime),
      RECORD_FIELD(AnimatorTransitionInfo, m_AnyState), RECORD_FIELD(AnimatorTransitionInfo, m_TransitionType)}},
    {"AnimatorClipInfo",
     sizeof(AnimatorClipInfo),
     {RECORD_FIELD(AnimatorClipInfo, m_ClipInstanceID), RECORD_FIELD(AnimatorClipInfo, m_Weight)}},
};
#undef RECORD_FIELD

// Drops the result: at load time a mismatch shows up in the log and stops nothing.
void AnimationRecordLayoutsLoaded()
{
    CheckAnimationRecordLayouts();
}
// Nothing to clear, since the check looks its classes up afresh on each run and keeps none.
void AnimationRecordLayoutsReload() {}
} // namespace

bool CheckAnimationRecordLayouts()
{
    // Value-type field offsets count the object header.
    const size_t header = 2 * sizeof(void*);
    bool matched = true;
    for (const AnimationRecordLayout& record : kAnimationRecordLayouts)
    {
        // An absent class is skipped rather than counted as a mismatch, so the result can be true
        // with nothing compared.
        ScriptingClassPtr klass = Scripting::FindClassOptional("QueltEngine.dll", "QueltEngine", record.className);
        if (klass == nullptr)
            continue;
        // Array elements carry no object header, so the size is compared as it is, unlike the
        // offsets below.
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
            // A missing field counts as a mismatch too. With 8-byte pointers the header is 16, so
            // a member at native offset 4 must be found at managed offset 20.
            if (field == nullptr || size_t(Scripting::GetFieldOffset(field)) != f.offset + header)
            {
                ErrorString(Format("The managed %s does not match the engine's record at %s", record.className, f.name)
                                .c_str());
                matched = false;
            }
        }
    }
    return matched;
}

void InstallAnimationRecordLayoutCheck()
{
    // Keeps repeated calls from registering the callbacks twice.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    RegisterScriptingClassCacheCallbacks(&AnimationRecordLayoutsLoaded, &AnimationRecordLayoutsReload);
}
ScriptingArrayPtr NewClipInfoArray(const std::vector<AnimatorClipInfo>& clips)
{
    ScriptingClassPtr klass = GetAnimationClassCache().animatorClipInfo;
    if (klass == nullptr)
        return nullptr;
    ScriptingArrayPtr array = Scripting::NewManagedArray(klass, sizeof(AnimatorClipInfo), clips.size());
    for (size_t i = 0; i < clips.size(); ++i)
    {
        // Edits a copy because the list is const. A destroyed clip loses its ID but keeps its
        // weight and its place, so the array is as long as the list.
        AnimatorClipInfo entry = clips[i];
        if (entry.m_ClipInstanceID != 0 && Object::IDToPointer(entry.m_ClipInstanceID) == nullptr)
            entry.m_ClipInstanceID = 0;
        *static_cast<AnimatorClipInfo*>(Scripting::GetArrayElementPtr(array, i, sizeof(AnimatorClipInfo))) = entry;
    }
    return array;
}

namespace
{
template <class T>
void AnimationParameterField(ScriptingObjectPtr object, ScriptingClassPtr klass, const char* name, T value)
{
    // Passes the address of the value, as Mono expects for value-type fields, so T must be as wide
    // as the managed field. An unknown name is skipped silently.
    if (MonoClassField* field = Scripting::FindFieldByName(klass, name))
        gMono.mono_field_set_value(object, field, &value);
}
} // namespace

ScriptingArrayPtr NewParameterArray(const std::vector<AnimatorControllerParameter>& parameters)
{
    ScriptingClassPtr klass =
        Scripting::FindClassOptional("QueltEngine.dll", "QueltEngine", "AnimatorControllerParameter");
    if (klass == nullptr)
        return nullptr;
    // The elements are references to objects, hence the pointer size instead of a record size.
    ScriptingArrayPtr array = Scripting::NewManagedArray(klass, sizeof(ScriptingObjectPtr), parameters.size());
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const AnimatorControllerParameter& p = parameters[i];
        // When no object can be made, slot i is left unset and later parameters still land at
        // their own index.
        ScriptingObjectPtr managed = Scripting::NewManagedObject(klass);
        if (managed == nullptr)
            continue;
        // A reference field takes the object itself, not its address.
        if (MonoClassField* field = Scripting::FindFieldByName(klass, "m_Name"))
            gMono.mono_field_set_value(managed, field,
                                       Scripting::NewManagedStringFromBuffer(p.m_Name.c_str(), p.m_Name.size()));
        AnimationParameterField(managed, klass, "m_Type", p.m_Type);
        AnimationParameterField(managed, klass, "m_DefaultFloat", p.m_DefaultFloat);
        AnimationParameterField(managed, klass, "m_DefaultInt", p.m_DefaultInt);
        // Sent as one byte holding 0 or 1, the form a managed bool field has.
        AnimationParameterField(managed, klass, "m_DefaultBool", uint8_t(p.m_DefaultBool ? 1 : 0));
        Scripting::SetArrayElementObject(array, i, managed);
    }
    return array;
}
} // namespace AnimationBindings
