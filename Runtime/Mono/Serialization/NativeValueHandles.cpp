/*
 * Creates, reads and frees the native values that managed RectOffset, AnimationCurve, Gradient and
 * GUIStyle objects point to. Init allocates a value and stores its address in the object, and
 * Cleanup deletes what that address names. Styles are also entered in a locked set of live
 * addresses between those two calls, so a pointer can be checked without being read. This all
 * depends on the pointer being the first field of each class, which CheckNativeValueHandleLayouts
 * verifies.
 */
#include "Runtime/Mono/Serialization/NativeValueHandles.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingEngineBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"

#include <mutex>
#include <new>
#include <unordered_set>

namespace NativeValueICalls
{
// Allocation and deletion must both use this label, so change it for the two together.
const MemLabelIdentifier kNativeValueLabel = kMemScriptingNativeRuntime;
const int kIntPtrElementType = 0x18;

// A value made under the label, or null when the allocation fails.
template <class T> T* NewNativeValue()
{
    // Uses the allocation form that may return null, so construction happens only when there is
    // memory.
    void* memory = QUELT_MALLOC_NULL(kNativeValueLabel, sizeof(T));
    return memory ? new (memory) T() : nullptr;
}

// A failed allocation stores null, which CleanupHandle later skips. An address already in the
// object is overwritten without being freed, so this is for a new object.
template <class T> void InitHandle(ScriptingObjectPtr self)
{
    if (self != nullptr)
        Scripting::SetNativeHandlePtr(self, NewNativeValue<T>());
}

// The pointer stays: the object is being finalised.
template <class T> void CleanupHandle(ScriptingObjectPtr self)
{
    // Must run only once per object, since the address remains in it after the delete.
    if (T* value = static_cast<T*>(Scripting::GetNativeHandlePtr(self)))
        QUELT_DELETE(value, kNativeValueLabel);
}

// The common path of the eight accessors below. A null object and an object without a value both
// give a null pointer here and raise the same exception. The dereference relies on that raise not
// returning.
RectOffset& RectOffsetOf(ScriptingObjectPtr self)
{
    RectOffset* offset = static_cast<RectOffset*>(Scripting::GetNativeHandlePtr(self));
    if (offset == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *offset;
}

int RectOffset_get_left(ScriptingObjectPtr self)
{
    return RectOffsetOf(self).m_Left;
}
int RectOffset_get_right(ScriptingObjectPtr self)
{
    return RectOffsetOf(self).m_Right;
}
int RectOffset_get_top(ScriptingObjectPtr self)
{
    return RectOffsetOf(self).m_Top;
}
int RectOffset_get_bottom(ScriptingObjectPtr self)
{
    return RectOffsetOf(self).m_Bottom;
}
void RectOffset_set_left(ScriptingObjectPtr self, int value)
{
    RectOffsetOf(self).m_Left = value;
}
void RectOffset_set_right(ScriptingObjectPtr self, int value)
{
    RectOffsetOf(self).m_Right = value;
}
void RectOffset_set_top(ScriptingObjectPtr self, int value)
{
    RectOffsetOf(self).m_Top = value;
}
void RectOffset_set_bottom(ScriptingObjectPtr self, int value)
{
    RectOffsetOf(self).m_Bottom = value;
}

// A new curve; with a key array its keys, sorted by time.
void AnimationCurve_Init(ScriptingObjectPtr self, ScriptingArrayPtr keys)
{
    if (self == nullptr)
        return;
    AnimationCurveTpl<float>* curve = NewNativeValue<AnimationCurveTpl<float>>();
    // Stored before the keys are looked at, so the early return below still leaves the object with
    // an empty curve, or with null when the allocation failed.
    Scripting::SetNativeHandlePtr(self, curve);
    const int64_t count = Scripting::GetArrayLengthSafe(keys);
    if (curve == nullptr || count == 0)
        return;
    // Keys are read straight from the array's memory, so the managed key struct must have the same
    // layout and size as Keyframe.
    const Keyframe* first = static_cast<const Keyframe*>(Scripting::GetArrayElementPtr(keys, 0, sizeof(Keyframe)));
    curve->Assign(first, first + count);
    // Scripts may pass keys in any order: times 2, 0, 1 end up as 0, 1, 2.
    curve->Sort();
}

void RectOffset_Init(ScriptingObjectPtr self)
{
    InitHandle<RectOffset>(self);
}
void RectOffset_Cleanup(ScriptingObjectPtr self)
{
    CleanupHandle<RectOffset>(self);
}
void AnimationCurve_Cleanup(ScriptingObjectPtr self)
{
    CleanupHandle<AnimationCurveTpl<float>>(self);
}
void Gradient_Init(ScriptingObjectPtr self)
{
    InitHandle<Gradient>(self);
}
void Gradient_Cleanup(ScriptingObjectPtr self)
{
    CleanupHandle<Gradient>(self);
}
void GUIStyle_Init(ScriptingObjectPtr self)
{
    InitHandle<GUIStyle>(self);
    // Reads the address back from the object. After a failed allocation it is null, which the
    // record function ignores.
    if (self != nullptr)
        AddLiveGUIStyleRecord(static_cast<const GUIStyle*>(Scripting::GetNativeHandlePtr(self)));
}
void GUIStyle_Cleanup(ScriptingObjectPtr self)
{
    // The record goes before the memory does. In the other order a new style could get the freed
    // address on another thread, and this erase would then remove the record of that live style.
    RemoveLiveGUIStyleRecord(static_cast<const GUIStyle*>(Scripting::GetNativeHandlePtr(self)));
    CleanupHandle<GUIStyle>(self);
}
} // namespace NativeValueICalls

namespace
{
// Guards the set below, which script threads and the finaliser thread change.
std::mutex gLiveStyleLock;

// Callers hold gLiveStyleLock for as long as they use the returned set.
std::unordered_set<const void*>& LiveStyles()
{
    // Never destroyed: finalisers may still run while the process ends.
    static auto* styles = new std::unordered_set<const void*>();
    return *styles;
}
} // namespace

void AddLiveGUIStyleRecord(const GUIStyle* style)
{
    if (style == nullptr)
        return;
    std::lock_guard<std::mutex> lock(gLiveStyleLock);
    LiveStyles().insert(style);
}

// An address that was never added is ignored, as erase then removes nothing.
void RemoveLiveGUIStyleRecord(const GUIStyle* style)
{
    if (style == nullptr)
        return;
    std::lock_guard<std::mutex> lock(gLiveStyleLock);
    LiveStyles().erase(style);
}

// Only compares the address and never reads through it, so a stale or arbitrary pointer may be
// passed.
bool IsLiveGUIStyleRecord(const void* style)
{
    if (style == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(gLiveStyleLock);
    return LiveStyles().count(style) != 0;
}

ScriptingClassPtr GetEngineGUIStyleClass()
{
    return Scripting::FindClassOptional("QueltEngine.dll", "QueltEngine", "GUIStyle");
}

bool CheckNativeValueHandleLayouts()
{
    using NativeValueICalls::kIntPtrElementType;
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    bool ok = CheckFirstField(core.RectOffset, "m_Ptr", kIntPtrElementType);
    // Combined with &= and not &&, so a class that fails does not keep the later ones from being
    // checked and logged.
    ok &= CheckFirstField(core.AnimationCurve, "m_Ptr", kIntPtrElementType);
    ok &= CheckFirstField(core.Gradient, "m_Ptr", kIntPtrElementType);
    ok &= CheckFirstField(GetEngineGUIStyleClass(), "m_Ptr", kIntPtrElementType);
    return ok;
}
