#pragma once
// Quelt::GameObject: the scene entity. Owns its ordered component list (the
// entries, not the components), its layer, tag, name and active flag, and its
// place in the lists of active game objects. Components are created and
// destroyed by the adding and destruction routines, never by the game object.
// Main thread only.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/RefCountedString.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/ImmediatePtr.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

#include <cstdint>

class Transform;
class AwakeFromLoadQueue;
struct GarbageCollectorThreadState;

namespace Quelt
{

// An intrusive node of the active game object lists.
struct GameObjectListNode
{
    GameObjectListNode* next = nullptr;
    GameObjectListNode* previous = nullptr;
    class GameObject* owner = nullptr;

    bool IsInList() const { return next != nullptr; }
    // Unlinks when linked.
    void RemoveFromList();
    // Links directly after `head`.
    void InsertAfter(GameObjectListNode& head);
};

class GameObject : public EditorExtension
{
    QUELT_DECLARE_OBJECT_CLASS(GameObject, EditorExtension, ClassID(GameObject), "GameObject")

    // One entry of the component list: the class ID is a copy taken when the
    // entry is made, so queries never touch the component.
    struct ComponentPair
    {
        int32_t typeID;
        ImmediatePtr<Component> component;

        int32_t GetTypeIndex() const { return typeID; }
        Component* GetComponentPtr() const { return component; }

        // Stored as a "pair": "first" the class ID, "second" the reference.
        static const char* GetTypeString() { return "pair"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(typeID, "first");
            transfer.Transfer(component, "second");
        }
    };
    typedef dynamic_array<ComponentPair> Container;

    typedef void DestroyedCallbackFunction(GameObject* gameObject);
    typedef void SetGONameFunction(GameObject* gameObject);

    GameObject(MemLabelIdentifier label, ObjectCreationMode mode);
    ~GameObject() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    // Version 4: "m_Component" (strong; left out of copies, which keep the
    // components they were given), "m_Layer", "m_Name", "m_Tag" and
    // "m_IsActive", each small value aligned after. Persistent game objects
    // stored at version 3 or lower read as active.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.SetVersion(4);
        if ((transfer.GetFlags() & kIsCloningObject) == 0)
            transfer.Transfer(m_Component, "m_Component",
                              kHierarchyLinkFlag | kStrongReferenceFlag | kHideInEditorMask);
        transfer.Transfer(m_Layer, "m_Layer");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Tag, "m_Tag");
        transfer.Align();
        transfer.Transfer(m_IsActive, "m_IsActive");
        transfer.Align();
        if (transfer.IsVersionSmallerOrEqual(3) && IsPersistent())
            m_IsActive = true;
    }

    // Object overrides.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    void CheckConsistency() override;
    void Reset() override;
    void MainThreadCleanup() override;
    const char* GetName() const override { return m_Name.c_str() ? m_Name.c_str() : ""; }
    void SetName(const char* name) override;
    void SetHideFlags(int flags) override;

    // Class start-up and shut-down: the active lists and the message table.
    static void InitializeClass();
    static void CleanupClass();

    // Accessors. Index arguments are not checked: pass 0 to count - 1.
    int GetComponentCount() const { return int(m_Component.size()); }
    // Unused-asset marking: every component.
    void MarkGameObjectAndComponentDependencies(GarbageCollectorThreadState& state) const;
    Component* GetComponentPtrAtIndex(int i) const { return m_Component[i].component; }
    Component& GetComponentAtIndex(int i) const { return *m_Component[i].component; }
    int GetComponentClassIDAtIndex(int i) const { return m_Component[i].typeID; }
    Container& GetComponentContainerInternal() { return m_Component; }
    const Container& GetComponentContainerInternal() const { return m_Component; }
    uint32_t GetLayer() const { return m_Layer; }
    uint32_t GetLayerMask() const { return 1u << m_Layer; }
    uint32_t GetTag() const { return m_Tag; }
    bool IsSelfActive() const { return m_IsActive; }
    void SetActiveBitInternal(bool active) { m_IsActive = active; }
    void ActivateInternal() { m_IsActive = true; }
    bool IsDestroying() const { return m_DestroyingFlag; }
    bool IsActivating() const { return m_ActivatingFlag; }
    void InvalidateSupportedMessages() { m_SupportedMessagesMask = 0; }
    uint32_t GetSupportedMessages() const { return m_SupportedMessagesMask; }
    const RefCountedString& GetNameString() const { return m_Name; }

    // Queries: index order, first match wins; they read the cached class IDs.
    Component* QueryComponentTransformPtr() const;
    // T is Transform; complete where used.
    template <class T = ::Transform> T* QueryComponentTransform() const
    {
        return static_cast<T*>(QueryComponentTransformPtr());
    }
    Component* QueryComponentExactTypeImplementation(int classID) const;
    Component* QueryComponentImplementation(int classID) const;
    int CountDerivedComponents(int classID) const;
    int GetComponentIndex(const Component* component) const;
    Component* FindConflictingComponentPtr(int classID) const;
    bool HasConflictingComponents(int classID) const { return FindConflictingComponentPtr(classID) != nullptr; }
    template <class T> T* QueryComponent() const
    {
        return static_cast<T*>(QueryComponentImplementation(T::GetClassIDStatic()));
    }
    template <class T> T& GetComponent() const { return *QueryComponent<T>(); }
    template <class T> T* QueryComponentExactType() const
    {
        return static_cast<T*>(QueryComponentExactTypeImplementation(T::GetClassIDStatic()));
    }

    // Adding and removing entries.
    void AddComponentInternal(Component* component);
    static void AddComponentInternal(GameObject& gameObject, Component* component);
    void RemoveComponentAtIndex(int index);
    static void RemoveComponentFromGameObjectInternal(Component& component);
    void SetComponentAtIndexInternal(Component* component, int index);
    void SwapComponents(int a, int b);

    // Adding with requirement checks: see ComponentRequirement.h.
    bool CanAddComponentOfClass(int classID) const;

    // Messages.
    void SendMessageAny(const MessageIdentifier& message, MessageData& data);
    void SendMessage(const MessageIdentifier& message)
    {
        MessageData data;
        SendMessageAny(message, data);
    }
    bool WillHandleMessage(const MessageIdentifier& message);
    void SetSupportedMessagesDirty();
    uint32_t GetSupportedMessagesRecalculate();

    // Activation.
    void Activate();
    void Deactivate(DeactivateOperation operation);
    void SetSelfActive(bool active);
    // Inline while the answer is cached: behaviours ask it on every call.
    bool IsActive() const
    {
        return m_ActiveInHierarchyCache <= 1 ? m_ActiveInHierarchyCache != 0 : IsActiveWorkedOut();
    }
    // The byte IsActive reads while its answer is cached: what a walk over
    // many behaviours fetches of their game objects ahead of the calls.
    const void* GetActiveStateAddress() const { return &m_ActiveInHierarchyCache; }
    bool IsActiveIgnoreImplicitPrefab() const;
    void ActivateAwakeRecursively(DeactivateOperation operation);
    void ActivateAwakeRecursivelyInternal(DeactivateOperation operation, AwakeFromLoadQueue& queue);
    void SetActiveRecursivelyDeprecated(bool active);
    void MarkActiveRecursively(bool active);
    // Called by the transform when its parent changed.
    void TransformParentHasChanged();
    void UpdateActiveGONode();

    // Layer, tag, name.
    void SetLayer(int layer);
    void SetTag(uint32_t tag);
    void CopyProperties(GameObject& target) const;
    void WillDestroyGameObject();

    // Consistency: true when exactly one transform was present.
    bool EnsureUniqueTransform(bool preferTransform, bool allowDestroy);

    // Callbacks (registering replaces the previous one).
    static void RegisterDestroyedCallback(DestroyedCallbackFunction* callback);
    static void InvokeDestroyedCallback(GameObject* gameObject);
    static void RegisterSetGONameCallback(SetGONameFunction* callback);

    static bool IsWorldPlaying();

    // The active lists: index 0 tagged (tag not 0), 1 untagged. Null before
    // InitializeClass. Walk from the head backwards to meet the oldest first.
    static GameObjectListNode* GetActiveGameObjectListHead(int list);

    // Message table entry points.
    static void InitializeMessageIdentifiers() { Quelt::InitializeMessageIdentifiers(); }
    static void RegisterMessageHandler(int classID, const MessageIdentifier& message, MessagePtr handler,
                                       int parameterClassID)
    {
        Quelt::RegisterMessageHandler(classID, message, handler, parameterClassID);
    }
    static void RegisterAllMessagesHandler(int classID, MessagePtr handler, CanHandleMessagePtr canHandleTest)
    {
        Quelt::RegisterAllMessagesHandler(classID, handler, canHandleTest);
    }
    static void InitializeMessageHandlers() { Quelt::InitializeMessageHandlers(); }
    static MessageHandler& GetMessageHandler() { return Quelt::GetMessageHandler(); }

private:
    bool IsActiveWorkedOut() const;
    struct ActivationFrame;
    bool BeginActivation(ActivationFrame& frame);
    void EndActivation(const ActivationFrame& frame, DeactivateOperation operation, AwakeFromLoadQueue& queue);
    void AddComponentEntry(Component* component);
    void RemoveEntryAtIndexNoMessage(int index);
    // Takes each entry's class from its component; with `logMismatch`,
    // names every entry whose stored class was another.
    void RefreshComponentClassIDs(bool logMismatch);

    Container m_Component;
    uint32_t m_Layer;
    uint16_t m_Tag;
    bool m_IsActive;
    mutable uint8_t m_ActiveInHierarchyCache;
    bool m_DestroyingFlag;
    bool m_ActivatingFlag;
    uint32_t m_SupportedMessagesMask;
    RefCountedString m_Name;
    GameObjectListNode m_ActiveListNode;
};

template <class T> T* Component::QueryComponent() const
{
    return m_GameObject ? m_GameObject->QueryComponent<T>() : nullptr;
}

} // namespace Quelt
