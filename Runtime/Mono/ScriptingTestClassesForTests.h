#pragma once
// Tests: engine classes that the scripting runtime's tests need and that no
// subsystem below registers yet, registered once in ScriptingDestroyTests.cpp
// (with the helper below). Both are behaviours that join no manager.

#include "Runtime/Objects/Behaviours/Behaviour.h"

// The director's player: sealed, with a managed class of its name in the
// director's namespace.
class DirectorPlayerStandIn : public Behaviour
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(DirectorPlayerStandIn, Behaviour, ClassID(DirectorPlayer), "DirectorPlayer")
    DirectorPlayerStandIn(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

// A behaviour without a managed class of its own: class ID 321, which no
// engine class uses.
class PlainBehaviourStandIn : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(PlainBehaviourStandIn, Behaviour, ClassIDType(321), "PlainBehaviour")
    PlainBehaviourStandIn(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

namespace Quelt
{
class GameObject;
}

// A game object with a transform and one component of the class; the
// object made inactive when asked. Destroy it with DestroyObjectHighLevel.
Quelt::GameObject& CreateGameObjectWithComponentForTests(int classID, bool active);
