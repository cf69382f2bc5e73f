#pragma once
// The classes that the player's process tests put into their games, linked
// into the test player and into the tests that write its data folders:
// UpdateCountingBehaviour, which logs each Update (and at the first one the
// graphics device's renderer), closes the player's top-level windows at a
// chosen one and faults on purpose at another, and stand-ins for the start-up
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
    // Logs "UpdateCountingBehaviour: update <n>" (at the first one also
    // "UpdateCountingBehaviour: renderer <r>" and "UpdateCountingBehaviour:
    // quality <level>"); at update m_CloseAtUpdate
    // posts WM_CLOSE to each top-level window of the process; at update
    // m_CrashAtUpdate writes through a null pointer.
    void Update() override;

    // Logs "UpdateCountingBehaviour: quit accepted" for each accepted quit
    // and "UpdateCountingBehaviour: engine clean-up" for each clean-up. With
    // "QUELT_TEST_PLAYER_REFUSED_GPU" set in the environment the null device
    // poses as an OpenGL Core device of version 3.0, which the start-up's
    // GPU check refuses.
    static void InitializeClass();
    static void CleanupClass();

    int32_t m_CloseAtUpdate = 0;
    int32_t m_CrashAtUpdate = 0;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_CloseAtUpdate, "m_CloseAtUpdate");
        transfer.Transfer(m_CrashAtUpdate, "m_CrashAtUpdate");
    }

private:
    BehaviourListNode m_UpdateNode;
    int32_t m_Updates = 0;
};
