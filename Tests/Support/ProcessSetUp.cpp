#include "Tests/Support/ProcessSetUp.h"

#include "Runtime/Core/Allocator/MemoryManager.h"

void InitializeProcessForTests()
{
    // As the player's early start-up: this is the main thread, and it builds
    // the real allocators with its temporary block.
    InitializeMainThreadMemory();
}
