#pragma once
// The native stack's room for a call into managed code. A script whose
// messages or coroutines reach themselves without end nests native frames
// until the thread's stack is gone; each call into managed code first checks
// that a safety margin is left, and is refused with an exception otherwise.
// Any thread; the stack's bounds are read once per thread.

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstddef>
#include <cstdint>

namespace Scripting
{
namespace Detail
{
// The lowest frame address from which this thread may call into managed
// code: its stack's low end plus the margin; 0 when the bounds can not be
// read (every call may go), all ones until they were read.
extern __thread uintptr_t tManagedCallFloor;
ScriptingExceptionPtr CheckStackRoomSlow(MonoMethod* method);
} // namespace Detail

// Room kept free below a call into managed code: a quarter of the thread's
// stack, at most this much.
constexpr size_t kStackSafetyMargin = 64 * 1024;

// Null when the calling thread may call `method`; otherwise a new, unraised
// "System.StackOverflowException" saying that the call was not made.
// The common case, a frame above the floor, is one compare in the caller.
inline ScriptingExceptionPtr CheckStackRoomForManagedCall(MonoMethod* method)
{
    if (reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) > Detail::tManagedCallFloor)
        return nullptr;
    return Detail::CheckStackRoomSlow(method);
}

// The bytes of stack left below the caller's frame, and the margin this
// thread keeps (0 and 0 when the bounds can not be read).
size_t GetStackRoomLeft();
size_t GetStackSafetyMargin();
} // namespace Scripting
