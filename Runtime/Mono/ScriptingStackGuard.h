#pragma once
// The native stack's room for a call into managed code. A script whose
// messages or coroutines reach themselves without end nests native frames
// until the thread's stack is gone; each call into managed code first checks
// that a safety margin is left, and is refused with an exception otherwise.
// Any thread; the stack's bounds are read once per thread.

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstddef>

namespace Scripting
{
// Room kept free below a call into managed code: a quarter of the thread's
// stack, at most this much.
constexpr size_t kStackSafetyMargin = 64 * 1024;

// Null when the calling thread may call `method`; otherwise a new, unraised
// "System.StackOverflowException" saying that the call was not made.
ScriptingExceptionPtr CheckStackRoomForManagedCall(MonoMethod* method);

// The bytes of stack left below the caller's frame, and the margin this
// thread keeps (0 and 0 when the bounds can not be read).
size_t GetStackRoomLeft();
size_t GetStackSafetyMargin();
} // namespace Scripting
