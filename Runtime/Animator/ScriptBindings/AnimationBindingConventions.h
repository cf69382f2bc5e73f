#pragma once
// What the animation module's script calls share: the check of the records
// they fill field by field (AnimatorStateInfo, AnimatorTransitionInfo and
// AnimatorClipInfo, laid out as the engine assembly declares them), pointer
// wrappers, type arguments and managed booleans. Main thread, like every
// script call. A raise runs no native destructor: check, then allocate.
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/NativeValueHandles.h"

#include <cstdint>

namespace AnimationBindings
{
// The native object behind a pointer wrapper (its first field). A null
// wrapper or a released pointer raises NullReferenceException "GetRef".
template <class T> inline T& PointerSelf(ScriptingObjectPtr self)
{
    void* native = self != nullptr ? Scripting::GetNativeHandlePtr(self) : nullptr;
    if (native == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *static_cast<T*>(native);
}

// The managed class of a System.Type argument; null raises "(null)".
ScriptingClassPtr TypeArgumentClass(ScriptingObjectPtr type);

// A managed bool arrives as one byte; any non-zero byte is true.
inline bool ManagedBool(uint8_t value)
{
    return value != 0;
}

// Compares the engine assembly's records with the native ones above; logs
// one error per mismatching field and returns whether all matched. Run when
// the assemblies have loaded.
bool CheckAnimationRecordLayouts();
void InstallAnimationRecordLayoutCheck();
} // namespace AnimationBindings
