#pragma once
// How the stack walker asks the scripting runtime about an address in
// JIT-compiled code. The scripting runtime installs its lookup when it loads;
// until then no address is managed. Install before walks start.

#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstdint>

struct ManagedFrameInfo
{
    int lineNumber = 0;
    QueltStr sourceFile;
    QueltStr methodName;
    QueltStr fullMethodName;
    QueltStr assemblyImageName;
};

// False when the runtime is not loaded, has no current domain, or the address
// lies in no JIT-compiled method.
typedef bool (*LookupManagedFrameFunction)(uint64_t address, ManagedFrameInfo& info);
void SetLookupManagedFrame(LookupManagedFrameFunction lookup);
bool LookupManagedFrame(uint64_t address, ManagedFrameInfo& info);
