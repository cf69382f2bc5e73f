#include "Runtime/Core/Utilities/GlobalCallbacks.h"

#include "Runtime/Core/Logging/LogAssert.h"

thread_local CallbackArrayInvokeCursor* CallbackArrayInvokeCursor::tInnermost = nullptr;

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
