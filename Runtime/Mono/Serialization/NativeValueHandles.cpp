#include "Runtime/Mono/Serialization/NativeValueHandles.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingEngineBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"

#include <new>

namespace
{
const MemLabelIdentifier kNativeValueLabel = kMemScriptingNativeRuntime;
const int kIntPtrElementType = 0x18;

// A value made under the label, or null when the allocation fails.
template <class T> T* NewNativeValue()
{
    void* memory = QUELT_MALLOC_NULL(kNativeValueLabel, sizeof(T));
    return memory ? new (memory) T() : nullptr;
}

template <class T> void InitHandle(ScriptingObjectPtr self)
{
    if (self != nullptr)
        Scripting::SetNativeHandlePtr(self, NewNativeValue<T>());
}

// The pointer stays: the object is being finalised.
template <class T> void CleanupHandle(ScriptingObjectPtr self)
{
    if (T* value = static_cast<T*>(Scripting::GetNativeHandlePtr(self)))
        QUELT_DELETE(value, kNativeValueLabel);
}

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
    Scripting::SetNativeHandlePtr(self, curve);
    const int64_t count = Scripting::GetArrayLengthSafe(keys);
    if (curve == nullptr || count == 0)
        return;
    const Keyframe* first = static_cast<const Keyframe*>(Scripting::GetArrayElementPtr(keys, 0, sizeof(Keyframe)));
    curve->Assign(first, first + count);
    curve->Sort();
}

void RegisterValueHandleCall(const char* name, const void* function)
{
    Scripting::RegisterInternalCall(name, function);
}
} // namespace

ScriptingClassPtr GetEngineGUIStyleClass()
{
    return Scripting::FindClassOptional("QueltEngine.dll", "QueltEngine", "GUIStyle");
}

void RegisterNativeValueHandleBindings()
{
    RegisterValueHandleCall("QueltEngine.RectOffset::Init", reinterpret_cast<const void*>(&InitHandle<RectOffset>));
    RegisterValueHandleCall("QueltEngine.RectOffset::Cleanup",
                            reinterpret_cast<const void*>(&CleanupHandle<RectOffset>));
    RegisterValueHandleCall("QueltEngine.RectOffset::get_left", reinterpret_cast<const void*>(&RectOffset_get_left));
    RegisterValueHandleCall("QueltEngine.RectOffset::get_right", reinterpret_cast<const void*>(&RectOffset_get_right));
    RegisterValueHandleCall("QueltEngine.RectOffset::get_top", reinterpret_cast<const void*>(&RectOffset_get_top));
    RegisterValueHandleCall("QueltEngine.RectOffset::get_bottom",
                            reinterpret_cast<const void*>(&RectOffset_get_bottom));
    RegisterValueHandleCall("QueltEngine.RectOffset::set_left", reinterpret_cast<const void*>(&RectOffset_set_left));
    RegisterValueHandleCall("QueltEngine.RectOffset::set_right", reinterpret_cast<const void*>(&RectOffset_set_right));
    RegisterValueHandleCall("QueltEngine.RectOffset::set_top", reinterpret_cast<const void*>(&RectOffset_set_top));
    RegisterValueHandleCall("QueltEngine.RectOffset::set_bottom",
                            reinterpret_cast<const void*>(&RectOffset_set_bottom));
    RegisterValueHandleCall("QueltEngine.AnimationCurve::Init", reinterpret_cast<const void*>(&AnimationCurve_Init));
    RegisterValueHandleCall("QueltEngine.AnimationCurve::Cleanup",
                            reinterpret_cast<const void*>(&CleanupHandle<AnimationCurveTpl<float>>));
    RegisterValueHandleCall("QueltEngine.Gradient::Init", reinterpret_cast<const void*>(&InitHandle<Gradient>));
    RegisterValueHandleCall("QueltEngine.Gradient::Cleanup", reinterpret_cast<const void*>(&CleanupHandle<Gradient>));
    RegisterValueHandleCall("QueltEngine.GUIStyle::Init", reinterpret_cast<const void*>(&InitHandle<GUIStyle>));
    RegisterValueHandleCall("QueltEngine.GUIStyle::Cleanup", reinterpret_cast<const void*>(&CleanupHandle<GUIStyle>));
}

bool CheckNativeValueHandleLayouts()
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    bool ok = CheckFirstField(core.RectOffset, "m_Ptr", kIntPtrElementType);
    ok &= CheckFirstField(core.AnimationCurve, "m_Ptr", kIntPtrElementType);
    ok &= CheckFirstField(core.Gradient, "m_Ptr", kIntPtrElementType);
    ok &= CheckFirstField(GetEngineGUIStyleClass(), "m_Ptr", kIntPtrElementType);
    return ok;
}
