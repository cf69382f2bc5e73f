// Playables seen from scripts, installed behind the core director tables.
// A handle's first field holds its native
// playable, made and released by the handle's own calls; every other call
// raises NullReferenceException "GetRef" for a handle without one.
#include "Runtime/Animator/ScriptBindings/DirectorScriptBindings.h"

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Animator/ScriptBindings/AnimationBindingConventions.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/ScriptBindings/DirectorBindings.h"

#include <atomic>

namespace AnimationBindings
{
namespace
{
using ScriptBindings::Self;

// Shared by all playables and never reset here. It is incremented before being returned, so the
// first ID handed out is 1.
std::atomic<int> gDirectorUniqueId{0};

// Reads the native pointer without raising. A null handle and a handle with no playable both give
// nullptr, which suits the calls that accept an empty handle; the others use PointerSelf.
Playable* DirectorPlayableOf(ScriptingObjectPtr handle)
{
    return handle != nullptr ? static_cast<Playable*>(Scripting::GetNativeHandlePtr(handle)) : nullptr;
}

// Gives nullptr when the core class table or its Playable entry is absent, so callers must test
// the result before allocating an array.
ScriptingClassPtr DirectorPlayableClass()
{
    CoreScriptingClasses* core = GetCoreScriptingClassesPtr();
    return core != nullptr ? core->Playable : nullptr;
}

int Playable_GenerateUniqueId()
{
    return ++gDirectorUniqueId;
}
void Playable_InstantiateEnginePlayable(ScriptingObjectPtr self)
{
    // A handle that already holds a playable keeps it. Creating another would overwrite the only
    // pointer to the first one stored in the handle.
    if (self == nullptr || DirectorPlayableOf(self) != nullptr)
        return;
    Scripting::SetNativeHandlePtr(self, QUELT_NEW(Playable, kMemDirector)(self));
}
void Playable_ReleaseEnginePlayable(ScriptingObjectPtr self)
{
    Playable* playable = DirectorPlayableOf(self);
    if (playable == nullptr)
        return;
    // The field is cleared before the playable is queued, so the handle no longer reaches it and a
    // second release finds nullptr and returns. The playable is handed to the director manager and
    // not deleted here.
    Scripting::SetNativeHandlePtr(self, nullptr);
    GetDirectorManager().QueueReleasedPlayable(playable);
}
intptr_t Playable_GetUniqueIDInternal(ScriptingObjectPtr self)
{
    // The ID is the address of the native playable, unrelated to the counter behind
    // Playable_GenerateUniqueId. It is distinct among living playables, but an address can be
    // reused after one is destroyed.
    return reinterpret_cast<intptr_t>(&PointerSelf<Playable>(self));
}
bool Playable_SetInputWeightInternal(ScriptingObjectPtr self, int index, float weight)
{
    PointerSelf<Playable>(self).SetInputWeight(index, weight);
    // The result does not depend on the index or the weight: once SetInputWeight returns, the
    // script receives true.
    return true;
}
float Playable_GetInputWeightInternal(ScriptingObjectPtr self, int index)
{
    return PointerSelf<Playable>(self).GetInputWeight(index);
}
double Playable_get_time(ScriptingObjectPtr self)
{
    return PointerSelf<Playable>(self).GetTime();
}
void Playable_set_time(ScriptingObjectPtr self, double time)
{
    PointerSelf<Playable>(self).SetTime(time);
}
int Playable_get_state(ScriptingObjectPtr self)
{
    return PointerSelf<Playable>(self).GetPlayState();
}
void Playable_set_state(ScriptingObjectPtr self, int state)
{
    PointerSelf<Playable>(self).SetPlayState(state);
}
// Empty handles are not rejected here. They reach Connect as nullptr, and its result is returned
// to the script.
bool Playable_ConnectInternal(ScriptingObjectPtr source, ScriptingObjectPtr target, int sourceOutputPort,
                              int targetInputPort)
{
    return Playable::Connect(DirectorPlayableOf(source), DirectorPlayableOf(target), sourceOutputPort, targetInputPort);
}
void Playable_DisconnectInternal(ScriptingObjectPtr target, int inputPort)
{
    // Disconnecting an empty handle does nothing and does not raise, unlike the calls that go
    // through PointerSelf.
    if (Playable* playable = DirectorPlayableOf(target))
        playable->Disconnect(inputPort);
}
ScriptingObjectPtr Playable_GetInput(ScriptingObjectPtr self, int index)
{
    Playable& playable = PointerSelf<Playable>(self);
    // An index outside the range gives null and no exception. With two inputs, 0 and 1 pass while
    // -1 and 2 return null.
    if (index < 0 || index >= playable.GetInputCount())
        return nullptr;
    return Playable::GetManagedObject(playable.GetInputSource(index));
}
ScriptingObjectPtr Playable_GetOutput(ScriptingObjectPtr self, int index)
{
    Playable& playable = PointerSelf<Playable>(self);
    if (index < 0 || index >= playable.GetOutputCount())
        return nullptr;
    return Playable::GetManagedObject(playable.GetOutputTarget(index));
}

// Builds a new Playable array by asking get for the native playable at each index from 0 to count
// - 1 and storing its managed handle. Inputs and outputs share it and differ only in the lambda
// they pass. A missing class gives a null array, a count of 0 an empty one.
template <class Get> ScriptingArrayPtr DirectorHandleArray(int count, Get get)
{
    ScriptingClassPtr klass = DirectorPlayableClass();
    if (klass == nullptr)
        return nullptr;
    ScriptingArrayPtr array = Scripting::NewManagedArray(klass, sizeof(void*), size_t(count));
    // The elements are managed references written from native code, so each store goes through the
    // write barrier. A plain assignment could hide the reference from the garbage collector.
    for (int i = 0; i < count; ++i)
        gMono.mono_gc_wbarrier_generic_store(Scripting::GetObjectArrayElementPtr(array, size_t(i)),
                                             Playable::GetManagedObject(get(i)));
    return array;
}
ScriptingArrayPtr Playable_GetInputs(ScriptingObjectPtr self)
{
    Playable& playable = PointerSelf<Playable>(self);
    return DirectorHandleArray(playable.GetInputCount(), [&](int i) { return playable.GetInputSource(i); });
}
ScriptingArrayPtr Playable_GetOutputs(ScriptingObjectPtr self)
{
    Playable& playable = PointerSelf<Playable>(self);
    return DirectorHandleArray(playable.GetOutputCount(), [&](int i) { return playable.GetOutputTarget(i); });
}

// Stores the handles into a List<Playable>: a new backing array when the
// list's is shorter, elements from index 0, the count set, the version up.
template <class Get> void DirectorFillList(ScriptingObjectPtr list, int count, Get get)
{
    // The list's private fields are found by name at run time, so this depends on List keeping
    // _items, _size and _version.
    ScriptingClassPtr listClass = Scripting::GetObjectClass(list);
    MonoClassField* itemsField = Scripting::FindFieldByName(listClass, "_items");
    MonoClassField* sizeField = Scripting::FindFieldByName(listClass, "_size");
    MonoClassField* versionField = Scripting::FindFieldByName(listClass, "_version");
    // All three fields are checked before anything is written, so an object of another type is
    // left untouched. The raise must not return, since the offsets below need these fields.
    if (itemsField == nullptr || sizeField == nullptr || versionField == nullptr)
        Scripting::RaiseArgumentException("The results list is not a List");
    char* base = reinterpret_cast<char*>(list);
    ScriptingArrayPtr* items = reinterpret_cast<ScriptingArrayPtr*>(base + Scripting::GetFieldOffset(itemsField));
    // For three playables a backing array of length 2 is replaced by one of exactly 3, while one
    // of length 4 is reused. If the class is missing when a new array is needed, the list stays
    // unchanged.
    if (*items == nullptr || Scripting::GetArrayLengthSafe(*items) < count)
    {
        ScriptingClassPtr klass = DirectorPlayableClass();
        if (klass == nullptr)
            return;
        gMono.mono_gc_wbarrier_generic_store(items, reinterpret_cast<ScriptingObjectPtr>(Scripting::NewManagedArray(
                                                        klass, sizeof(void*), size_t(count))));
    }
    // *items is read again for each element, so the stores go to the new array if one was made.
    // The size is written after the elements, and the version change makes a running enumerator
    // detect the modification.
    for (int i = 0; i < count; ++i)
        gMono.mono_gc_wbarrier_generic_store(Scripting::GetObjectArrayElementPtr(*items, size_t(i)),
                                             Playable::GetManagedObject(get(i)));
    *reinterpret_cast<int32_t*>(base + Scripting::GetFieldOffset(sizeField)) = count;
    *reinterpret_cast<int32_t*>(base + Scripting::GetFieldOffset(versionField)) += 1;
}
void Playable_GetInputsInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    // The list is checked before the handle, so a call with both missing reports the list.
    if (list == nullptr)
        Scripting::RaiseArgumentException("The results list cannot be null");
    Playable& playable = PointerSelf<Playable>(self);
    DirectorFillList(list, playable.GetInputCount(), [&](int i) { return playable.GetInputSource(i); });
}
void Playable_GetOutputsInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    if (list == nullptr)
        Scripting::RaiseArgumentException("The results list cannot be null");
    Playable& playable = PointerSelf<Playable>(self);
    DirectorFillList(list, playable.GetOutputCount(), [&](int i) { return playable.GetOutputTarget(i); });
}
int Playable_get_inputCount(ScriptingObjectPtr self)
{
    return PointerSelf<Playable>(self).GetInputCount();
}
int Playable_get_outputCount(ScriptingObjectPtr self)
{
    return PointerSelf<Playable>(self).GetOutputCount();
}
void Playable_ClearInputs(ScriptingObjectPtr self)
{
    PointerSelf<Playable>(self).ClearInputs();
}

void DirectorPlayer_PlayInternal(ScriptingObjectPtr self, ScriptingObjectPtr playable, ScriptingObjectPtr parameter)
{
    // The player must resolve, but the playable may be empty and is then passed on as nullptr.
    Self<DirectorPlayer>(self).PlayInternal(DirectorPlayableOf(playable), parameter);
}
void DirectorPlayer_Stop(ScriptingObjectPtr self)
{
    Self<DirectorPlayer>(self).Stop();
}
void DirectorPlayer_SetTime(ScriptingObjectPtr self, double time)
{
    Self<DirectorPlayer>(self).SetTime(time);
}
double DirectorPlayer_GetTime(ScriptingObjectPtr self)
{
    return Self<DirectorPlayer>(self).GetTime();
}
void DirectorPlayer_SetTimeUpdateMode(ScriptingObjectPtr self, int mode)
{
    Self<DirectorPlayer>(self).SetTimeUpdateMode(mode);
}
int DirectorPlayer_GetTimeUpdateMode(ScriptingObjectPtr self)
{
    return Self<DirectorPlayer>(self).GetTimeUpdateMode();
}

// What the core tables' director calls run.
const DirectorScriptCalls kDirectorCalls = {
#define QUELT_DIRECTOR_CALL_ENTRY(cls, method, result, parameters, arguments) &cls##_##method,
    QUELT_DIRECTOR_SCRIPT_CALLS(QUELT_DIRECTOR_CALL_ENTRY)
#undef QUELT_DIRECTOR_CALL_ENTRY
};
} // namespace

// The installed table has static storage, so its address stays valid after this call. Its entries
// are filled by position from the QUELT_DIRECTOR_SCRIPT_CALLS list, and each entry there needs a
// function named class, underscore, method in this file.
void InstallDirectorScriptCalls()
{
    SetDirectorScriptCalls(&kDirectorCalls);
}
} // namespace AnimationBindings
