/*
 * Keeps a behaviour's membership in the managers in step with its switch and its game object's
 * activity. SetEnabled, AwakeFromLoad and UpdateEnabledState each work out the wanted state and
 * hand it to ApplyWantedState, which calls AddToManager or RemoveFromManager only on a change.
 * Deactivate leaves the managers whatever the switch says.
 */
#include "Runtime/Objects/Behaviours/Behaviour.h"

#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/ClassRegistry.h"
// The Component part transfers a reference to the game object.
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"

QUELT_REGISTER_CORE_CLASS(Behaviour, &Behaviour::InitializeClass, nullptr, &Behaviour::CleanupClass);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(Behaviour)

Behaviour::Behaviour(MemLabelIdentifier label, ObjectCreationMode mode)
    : Component(label, mode), m_Enabled(1), m_AddedToManager(false)
{
}

// Unlinks nothing: destruction runs Deactivate first.
Behaviour::~Behaviour() = default;

void Behaviour::ApplyWantedState(bool wanted)
{
    if (wanted == m_AddedToManager)
        return;
    // Written first, so that an override reading IsAddedToManager sees the new state and a nested
    // call wanting the same state returns above.
    m_AddedToManager = wanted;
    if (wanted)
        AddToManager();
    else
        RemoveFromManager();
}

void Behaviour::SetEnabled(bool enabled)
{
    if (enabled == GetEnabled())
        return;
    m_Enabled = enabled ? 1 : 0;
    // Without a game object a behaviour counts as inactive.
    ApplyWantedState(GetEnabled() && IsActive());
}

void Behaviour::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    ApplyWantedState(GetEnabled() && IsActive());
}

void Behaviour::UpdateEnabledState(bool active)
{
    ApplyWantedState(GetEnabled() && active);
}

void Behaviour::Deactivate(Quelt::DeactivateOperation)
{
    if (!m_AddedToManager)
        return;
    m_AddedToManager = false;
    RemoveFromManager();
}

void Behaviour::InitializeClass()
{
    CreateBehaviourManagers();
}

void Behaviour::CleanupClass()
{
    DestroyBehaviourManagers();
}
