#pragma once
// The classes that the player's process tests put into their games, linked
// into the test player and into the tests that write its data folders:
// UpdateCountingBehaviour, which logs each Update and closes the player's
// top-level windows at a chosen one, and stand-ins for the start-up
// managers whose classes are not part of this player yet (registered only
// while the real class is missing). Main thread.

#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/GameManager.h"

#include <cstdint>

class UpdateCountingBehaviour : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(UpdateCountingBehaviour, Behaviour, ClassIDType(262), "UpdateCountingBehaviour")

    UpdateCountingBehaviour(MemLabelIdentifier label, ObjectCreationMode mode);

    void AddToManager() override;
    void RemoveFromManager() override;
    // Logs "UpdateCountingBehaviour: update <n>"; at update m_CloseAtUpdate
    // posts WM_CLOSE to each top-level window of the process.
    void Update() override;

    // Logs "UpdateCountingBehaviour: quit accepted" for each accepted quit
    // and "UpdateCountingBehaviour: engine clean-up" for each clean-up.
    static void InitializeClass();
    static void CleanupClass();

    int32_t m_CloseAtUpdate = 0;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_CloseAtUpdate, "m_CloseAtUpdate");
    }

private:
    BehaviourListNode m_UpdateNode;
    int32_t m_Updates = 0;
};
