/*
 * Registers the manager classes and empties the context slots of a manager during its cleanup.
 */
#include "Runtime/Objects/GameManager.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"

QUELT_REGISTER_CORE_CLASS(GameManager, nullptr, nullptr, nullptr);
QUELT_REGISTER_CORE_CLASS(LevelGameManager, nullptr, nullptr, nullptr);
QUELT_REGISTER_CORE_CLASS(GlobalGameManager, nullptr, nullptr, nullptr);

// Slots that hold another manager are left alone.
void GameManager::MainThreadCleanup()
{
    // A manager may sit in more than one slot.
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        if (GetManagerFromContext(slot) == this)
            SetManagerInContext(slot, nullptr);
}
