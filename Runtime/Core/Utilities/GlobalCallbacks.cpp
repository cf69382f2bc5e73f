#include "Runtime/Core/Utilities/GlobalCallbacks.h"

#include "Runtime/Core/Logging/LogAssert.h"

// A function-local slot: a thread_local class member defined in another
// translation unit is reached through a wrapper that the undefined-behaviour
// checker misreads as a null store.
CallbackArrayInvokeCursor*& CallbackArrayInvokeCursor::Innermost()
{
    static thread_local CallbackArrayInvokeCursor* tInnermost = nullptr;
    return tInnermost;
}

void LogCallbackRegistrationFailed()
{
    ErrorString("Callback registration failed. Increase kMaxCallback.");
}

GlobalCallbacks& GlobalCallbacks::Get()
{
    // Constant-initialised static storage: usable from any static initialiser.
    static GlobalCallbacks gGlobalCallbacks;
    return gGlobalCallbacks;
}
