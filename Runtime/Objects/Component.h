#pragma once
// Quelt::Component: the base of everything attached to a game object. Knows
// its owner (not owned) and forwards naming and messages to it.
// Main thread only.

#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/ImmediatePtr.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

#include <cstdint>

struct GarbageCollectorThreadState;

namespace Quelt
{
class GameObject;

// Passed unchanged to every component's Deactivate.
enum DeactivateOperation : int32_t
{
    // A game object or hierarchy becomes inactive.
    kPlainDeactivate = 0,
    // One component is about to be destroyed.
    kDeactivateToRemoveComponent = 1,
    // The game object is about to be destroyed.
    kDeactivateToDestroy = 2,
};

class Component : public EditorExtension
{
    QUELT_DECLARE_OBJECT_CLASS(Component, EditorExtension, ClassID(Component), "Component")

    Component(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Component() override;

    // Repairs an owner that does not list this component (after loading).
    void CheckConsistency() override;
    // The owner's name, else the class name.
    const char* GetName() const override;
    // Renames the owner; nothing without owner.
    void SetName(const char* name) override;

    // Message groups this component wants (OR-ed into the owner's mask).
    virtual uint32_t CalculateSupportedMessages() { return 0; }
    // Told the owner's new mask.
    virtual void SupportedMessagesDidChange(int /*mask*/) {}
    // Called before the component or its game object is destroyed.
    virtual void WillDestroyComponent() {}
    // Called when the component stops being active.
    virtual void Deactivate(DeactivateOperation /*operation*/) {}

    GameObject& GetGameObject() const { return *m_GameObject; }
    GameObject* GetGameObjectPtr() const { return m_GameObject; }
    // Unused-asset marking: the owner (ID 0 without one).
    void MarkGameObjectAndComponentDependencies(GarbageCollectorThreadState& state) const;
    // 0 without owner.
    int GetGameObjectInstanceID() const;
    // Sets the owner only.
    void SetGameObjectInternal(GameObject* gameObject) { m_GameObject = gameObject; }

    QUELT_DECLARE_OBJECT_SERIALIZE()
    // The Object part, then "m_GameObject" ("PPtr<GameObject>", strong),
    // except in copies: a copy keeps the owner it was given. Defined and
    // instantiated for every kind in Component.cpp, where the owner's class
    // is complete.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    // The owner exists and is active in the hierarchy.
    bool IsActive() const;

    // Forwarded to the owner; nothing without one.
    void SendMessageAny(const MessageIdentifier& message, MessageData& data);
    // Sends with empty data.
    void SendMessage(const MessageIdentifier& message);

    // Queries over the owner's components; null without owner. T must be a
    // complete component class where these are used.
    template <class T> T* QueryComponent() const;
    template <class T> T& GetComponent() const { return *QueryComponent<T>(); }

private:
    ImmediatePtr<GameObject> m_GameObject;
};

} // namespace Quelt
