#include "Tests/Support/ProcessSetUp.h"

#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"

void InitializeProcessForTests()
{
    // As the player's early start-up: this is the main thread, and it builds
    // the real allocators with its temporary block; then the start-up
    // registry runs in ascending order.
    InitializeMainThreadMemory();
    ExecuteStaticInitCallbacks();
}
