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
#include <cstring>
#include <vector>

struct AnimatorClipInfo;
struct AnimatorControllerParameter;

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

// A record handed to a state or transition query starts as zero bytes,
// whatever its members' defaults say.
template <class T> inline T ZeroFilledRecord()
{
    T record;
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
    return record;
}

// A new AnimatorClipInfo array of the listed clips (a clip destroyed since
// it was listed reads as none); null without the managed class.
ScriptingArrayPtr NewClipInfoArray(const std::vector<AnimatorClipInfo>& clips);

// A new array of one new AnimatorControllerParameter per parameter (the
// class looked up on every call); null without the managed class.
ScriptingArrayPtr NewParameterArray(const std::vector<AnimatorControllerParameter>& parameters);

// Compares the engine assembly's records with the native ones above; logs
// one error per mismatching field and returns whether all matched. Run when
// the assemblies have loaded.
bool CheckAnimationRecordLayouts();
void InstallAnimationRecordLayoutCheck();
} // namespace AnimationBindings
