/*
 * Keeps the component entries, active state, name, layer and tag of a game object in step with one
 * another. A load passes through AwakeFromLoadThreaded, which corrects the class IDs cached in the
 * entries, and then AwakeFromLoad, which repairs broken lists, refreshes the message mask and
 * links the active list node. Queries and message delivery choose components by those cached IDs.
 * An activation change first walks the subtree, recomputing cached states and deactivating or
 * queueing components, and then awakes the queue. The two active list heads are shared by the game
 * objects and exist from InitializeClass to CleanupClass.
 */
#include "Runtime/Objects/GameObject.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/UnusedAssets.h"

#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/Transform/Transform.h"

QUELT_REGISTER_CORE_CLASS(Quelt::GameObject, &Quelt::GameObject::InitializeClass, nullptr,
                          &Quelt::GameObject::CleanupClass);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(Quelt::GameObject)

namespace Quelt
{
namespace
{
// Two circular list heads: tagged, then untagged.
GameObjectListNode* gActiveGameObjectLists = nullptr;
GameObject::DestroyedCallbackFunction* s_GameObjectDestroyedCallback = nullptr;
// One slot each for the two callbacks, null until registered; every call site tests for null
// first.
GameObject::SetGONameFunction* s_SetGONameCallback = nullptr;

void LogForObject(const QueltStr& message, int instanceID)
{
    ErrorStringObject(message.c_str(), instanceID);
}

// Compares exact class IDs, so a RectTransform counts as the game object's transform just as a
// Transform does.
bool IsTransformClass(int classID)
{
    return classID == ClassID(Transform) || classID == ClassID(RectTransform);
}

// The hierarchy as the walk and the active state see it.
template <class T> T* AsPointer(T* p)
{
    return p;
}
// With the pointer overload above, lets the helpers below call the transform's accessors the same
// way whether they return a pointer or a reference.
template <class T> T* AsPointer(T& r)
{
    return &r;
}
// Null has two meanings here: the game object has no transform, or its transform has no parent.
// The walks treat both as the top of the hierarchy.
GameObject* ParentGameObject(const GameObject& go)
{
    Transform* transform = go.QueryComponentTransform<Transform>();
    if (transform == nullptr)
        return nullptr;
    Transform* parent = AsPointer(transform->GetParent());
    return parent ? parent->GetGameObjectPtr() : nullptr;
}
int ChildCount(const GameObject& go)
{
    Transform* transform = go.QueryComponentTransform<Transform>();
    return transform ? int(transform->GetChildrenCount()) : 0;
}
// The transform is dereferenced unchecked, so call this with an index below ChildCount, which is 0
// when there is no transform.
GameObject* ChildGameObject(const GameObject& go, int i)
{
    Transform* child = AsPointer(go.QueryComponentTransform<Transform>()->GetChild(i));
    return child ? child->GetGameObjectPtr() : nullptr;
}

// The hierarchy half of a merge (parent slot, children, local values) is
// the transform's own.
void MergeTransformInto(Component& from, Component& to, bool takeLocalValues)
{
    // The casts are unchecked: callers pass components whose class has already satisfied
    // IsTransformClass.
    static_cast<Transform&>(to).MergeFrom(static_cast<Transform&>(from), takeLocalValues);
}

// Switches an enabled behaviour off and on again so that it registers anew; a disabled one is left
// alone, since the pair of calls would end by enabling it.
void ReenableBehaviour(Component* component)
{
    if (component && component->IsDerivedFrom(ClassID(Behaviour)))
    {
        Behaviour* behaviour = static_cast<Behaviour*>(component);
        if (behaviour->GetEnabled())
        {
            behaviour->SetEnabled(false);
            behaviour->SetEnabled(true);
        }
    }
}
} // namespace

// --- List node ----------------------------------------------------------------

void GameObjectListNode::RemoveFromList()
{
    if (!IsInList())
        return;
    // The lists are circular through their heads, so a linked node has two non-null neighbours and
    // no end case is needed. Nulling both links afterwards makes a second call do nothing.
    previous->next = next;
    next->previous = previous;
    next = previous = nullptr;
}

// Unlinking first lets a node move between lists. The old first node is reached through head.next,
// so that pointer must be overwritten last. Inserting A and then B gives head, B, A: the newest
// node comes first.
void GameObjectListNode::InsertAfter(GameObjectListNode& head)
{
    RemoveFromList();
    next = head.next;
    previous = &head;
    head.next->previous = this;
    head.next = this;
}

// --- Construction ---------------------------------------------------------------

GameObject::GameObject(MemLabelIdentifier label, ObjectCreationMode mode)
    : EditorExtension(label, mode), m_Component(label), m_Layer(0), m_Tag(0), m_IsActive(false),
      m_ActiveInHierarchyCache(255), m_DestroyingFlag(false), m_ActivatingFlag(false), m_SupportedMessagesMask(0)
{
    // The cached active state starts at 255, meaning not yet worked out; 0 and 1 are the known
    // answers. IsActive works the state out on first use.
    m_Name.Clear();
    m_ActiveListNode.owner = this;
}

GameObject::~GameObject()
{
    // Never left linked, whatever the destruction path did.
    m_ActiveListNode.RemoveFromList();
    m_Name.Release();
    m_Component.clear_dealloc();
}

void GameObject::InitializeClass()
{
    if (gActiveGameObjectLists != nullptr)
        return;
    void* memory = QUELT_MALLOC(kMemBaseObject, 2 * sizeof(GameObjectListNode));
    gActiveGameObjectLists = static_cast<GameObjectListNode*>(memory);
    for (int i = 0; i < 2; ++i)
        new (&gActiveGameObjectLists[i]) GameObjectListNode();
    // An empty list is a head linked to itself. InsertAfter relies on this, as it writes through
    // head.next without a null test.
    for (int i = 0; i < 2; ++i)
        gActiveGameObjectLists[i].next = gActiveGameObjectLists[i].previous = &gActiveGameObjectLists[i];
}

void GameObject::CleanupClass()
{
    if (gActiveGameObjectLists != nullptr)
    {
        for (int i = 0; i < 2; ++i)
        {
            GameObjectListNode& head = gActiveGameObjectLists[i];
            // The nodes are members of their game objects and are unlinked, not freed. A node left
            // linked would point into the heads' memory once it is released below, and the game
            // object's destructor would write there.
            while (head.next != &head)
                head.next->RemoveFromList();
        }
        QUELT_FREE(kMemBaseObject, gActiveGameObjectLists);
        gActiveGameObjectLists = nullptr;
    }
    CleanupMessageHandlers();
}

// The index is not checked: pass 0 or 1.
GameObjectListNode* GameObject::GetActiveGameObjectListHead(int list)
{
    return gActiveGameObjectLists ? &gActiveGameObjectLists[list] : nullptr;
}

void GameObject::Reset()
{
    // Name, active flag and component list are not touched here; just the layer and tag go back to
    // 0.
    Super::Reset();
    m_Layer = 0;
    m_Tag = 0;
}

void GameObject::SetName(const char* name)
{
    // A null name is stored as an empty one. The callback runs after the change, so it reads the
    // new name.
    m_Name.SetText(name ? name : "", GetMemoryLabel());
    if (s_SetGONameCallback)
        s_SetGONameCallback(this);
}

void GameObject::SetHideFlags(int flags)
{
    SetHideFlagsObjectOnly(flags & kHideFlagsMask);
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (Component* component = m_Component[i].component)
            component->SetHideFlags(flags);
}

// The stored class of an entry is only a claim: queries downcast by it, so
// an entry naming another class than its component's would have one
// component used as another. Refreshed on the loading thread, before any
// component of the load is awoken (the awake queue may reach a component
// before its game object), and again at every awake.
void GameObject::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    RefreshComponentClassIDs(true);
}

void GameObject::RefreshComponentClassIDs(bool logMismatch)
{
    // Takes the class from each live component and overwrites an entry that disagrees. An entry
    // with a null component keeps its stored class, as there is nothing to compare it with.
    for (ComponentPair& pair : m_Component)
    {
        const Component* component = pair.component;
        if (component == nullptr)
            continue;
        const int32_t classID = int32_t(component->GetClassID());
        if (pair.typeID == classID)
            continue;
        if (logMismatch)
            LogForObject(Format("Component (%s) is listed as class %d by its game object '%s'. Fixing!",
                                component->GetClassName(), int(pair.typeID), GetName()),
                         GetInstanceID());
        pair.typeID = classID;
    }
}

void GameObject::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    RefreshComponentClassIDs(true);
    // A loaded entry that read as null (its object is missing, or of
    // another class) or a loaded list without a transform would be taken for
    // a component by every query: stored data that broken is repaired, and
    // logged, as the consistency check does.
    if (mode == kDidLoadThreaded)
    {
        // A missing transform and a null entry each set the flag, and one full consistency check
        // then repairs both.
        bool broken = QueryComponentTransformPtr() == nullptr;
        for (const ComponentPair& pair : m_Component)
            broken = broken || pair.component.Get() == nullptr;
        if (broken)
            CheckConsistency();
    }
    // Runs after the repair so that the mask is built from the final component list.
    // UpdateActiveGONode asks IsActive, which also fills the cached state if it was still unknown.
    SetSupportedMessagesDirty();
    UpdateActiveGONode();
    if (s_SetGONameCallback)
        s_SetGONameCallback(this);
}

// --- Queries --------------------------------------------------------------------

Component* GameObject::QueryComponentTransformPtr() const
{
    // Returns the first entry of either transform class. EnsureUniqueTransform moves the transform
    // to index 0, so the loop then ends at its first step.
    for (const ComponentPair& pair : m_Component)
        if (IsTransformClass(pair.typeID))
            return pair.component;
    return nullptr;
}

Component* GameObject::QueryComponentExactTypeImplementation(int classID) const
{
    for (const ComponentPair& pair : m_Component)
        if (pair.typeID == classID)
            return pair.component;
    return nullptr;
}

// Matches by derivation, so asking for a base class returns the first listed component of a class
// derived from it; the exact-type query above would pass over that entry.
Component* GameObject::QueryComponentImplementation(int classID) const
{
    for (const ComponentPair& pair : m_Component)
        if (Object::IsDerivedFromClassID(pair.typeID, classID))
            return pair.component;
    return nullptr;
}

int GameObject::CountDerivedComponents(int classID) const
{
    int count = 0;
    for (const ComponentPair& pair : m_Component)
        if (Object::IsDerivedFromClassID(pair.typeID, classID))
            ++count;
    return count;
}

int GameObject::GetComponentIndex(const Component* component) const
{
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].component.Get() == component)
            return int(i);
    return -1;
}

Component* GameObject::FindConflictingComponentPtr(int classID) const
{
    const dynamic_array<int>& conflicts = GetConflictingComponentClasses(classID);
    if (conflicts.empty())
        return nullptr;
    // The outer loop runs over the components, so with several conflicts the one earliest in the
    // component list is returned, whatever the order of the conflicting classes.
    for (const ComponentPair& pair : m_Component)
        for (int conflict : conflicts)
            if (Object::IsDerivedFromClassID(pair.typeID, conflict))
                return pair.component;
    return nullptr;
}

bool GameObject::CanAddComponentOfClass(int classID) const
{
    // A class that allows several instances passes this test even when one is present, but must
    // still be free of conflicts below.
    if (QueryComponentImplementation(classID) != nullptr && !AllowsMultipleInstances(classID))
        return false;
    return FindConflictingComponentPtr(classID) == nullptr;
}

// --- Entries ----------------------------------------------------------------------

void GameObject::AddComponentEntry(Component* component)
{
    m_Component.push_back(ComponentPair{int32_t(component->GetClassID()), component});
}

void GameObject::AddComponentInternal(Component* component)
{
    // The entry and the owner are set before the component awakes, so its awake code can already
    // find its game object and be found by queries. The message mask is refreshed last, once the
    // component has awoken.
    AddComponentEntry(component);
    component->SetGameObjectInternal(this);
    component->SetHideFlags(GetHideFlags());
    component->AwakeFromLoad(IsActive() ? kAwakeActivated : kAwakeDefault);
    SetSupportedMessagesDirty();
}

// Links entry and owner and does nothing more: no hide flags, no awake and no message mask
// refresh. A caller that needs those must do them itself.
void GameObject::AddComponentInternal(GameObject& gameObject, Component* component)
{
    gameObject.AddComponentEntry(component);
    component->SetGameObjectInternal(&gameObject);
}

void GameObject::RemoveEntryAtIndexNoMessage(int index)
{
    // Later entries move down by one, so an index held across this call may name another
    // component.
    m_Component.erase(m_Component.begin() + index);
}

void GameObject::RemoveComponentAtIndex(int index)
{
    Component* component = m_Component[index].component;
    // The entry goes before the message is sent, so kDidRemoveComponent reaches the remaining
    // components and not the removed one, which they receive as the message data. The component is
    // detached, not destroyed.
    RemoveEntryAtIndexNoMessage(index);
    if (component)
        component->SetGameObjectInternal(nullptr);
    MessageData data;
    data.SetData(component, ClassID(Component));
    SendMessageAny(kDidRemoveComponent, data);
    SetSupportedMessagesDirty();
}

// The quiet counterpart of RemoveComponentAtIndex: no message is sent and the message mask is not
// refreshed. A component with no owner, or one its owner does not list, is left as it is.
void GameObject::RemoveComponentFromGameObjectInternal(Component& component)
{
    GameObject* owner = component.GetGameObjectPtr();
    if (owner == nullptr)
        return;
    const int index = owner->GetComponentIndex(&component);
    if (index == -1)
        return;
    owner->RemoveEntryAtIndexNoMessage(index);
    component.SetGameObjectInternal(nullptr);
}

void GameObject::SetComponentAtIndexInternal(Component* component, int index)
{
    // A null component is stored under the base Component class. The component's own owner
    // reference is not changed here, and the index must already exist.
    m_Component[index].typeID = component ? int32_t(component->GetClassID()) : int32_t(ClassID(Component));
    m_Component[index].component = component;
}

void GameObject::SwapComponents(int a, int b)
{
    std::swap(m_Component[a], m_Component[b]);
    // The behaviour managers keep the component order only through re-enabling.
    ReenableBehaviour(m_Component[a].component);
    ReenableBehaviour(m_Component[b].component);
}

// --- Messages ---------------------------------------------------------------------

void GameObject::SendMessageAny(const MessageIdentifier& message, MessageData& data)
{
    const int messageID = message.messageID;
    if (messageID < 0 || !HasMessageHandlerTable())
        return;
    const MessageHandler& handler = GetMessageHandler();
    if (messageID >= handler.GetMessageCount())
        return;
    // The count is re-read: components added during delivery are reached.
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        // The handler is chosen by the cached class ID and not by the component's own, which is
        // why a stale ID must be corrected before messages are sent. The same data object is
        // handed to each receiver in index order.
        const int classID = m_Component[i].typeID;
        if (classID < 0 || classID >= handler.GetClassCount() || !handler.HasMessageHandler(classID, messageID))
            continue;
        handler.HandleMessage(m_Component[i].component, classID, messageID, data);
    }
}

// Applies the same filters as SendMessageAny but delivers nothing, and stops at the first
// component that would accept the message.
bool GameObject::WillHandleMessage(const MessageIdentifier& message)
{
    const int messageID = message.messageID;
    if (messageID < 0 || !HasMessageHandlerTable())
        return false;
    const MessageHandler& handler = GetMessageHandler();
    if (messageID >= handler.GetMessageCount())
        return false;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        const int classID = m_Component[i].typeID;
        if (classID < 0 || classID >= handler.GetClassCount() || !handler.HasMessageHandler(classID, messageID))
            continue;
        if (handler.WillHandle(m_Component[i].component, classID, messageID))
            return true;
    }
    return false;
}

uint32_t GameObject::GetSupportedMessagesRecalculate()
{
    uint32_t mask = 0;
    // The mask is the union of what the components support: masks 0x1 and 0x4 give 0x5. Null
    // entries add nothing.
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (Component* component = m_Component[i].component)
            mask |= component->CalculateSupportedMessages();
    m_SupportedMessagesMask = mask;
    return mask;
}

void GameObject::SetSupportedMessagesDirty()
{
    // Components are told of a change only when the union differs from the old mask. After
    // InvalidateSupportedMessages the old mask is 0, so any non-zero result is reported again.
    // While the game object is being destroyed the mask stays 0 and no component is called.
    const uint32_t oldMask = m_SupportedMessagesMask;
    m_SupportedMessagesMask = 0;
    if (m_DestroyingFlag)
        return;
    const uint32_t newMask = GetSupportedMessagesRecalculate();
    if (newMask == oldMask)
        return;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (Component* component = m_Component[i].component)
            component->SupportedMessagesDidChange(int(newMask));
}

// --- Activation -----------------------------------------------------------------

bool GameObject::IsActiveWorkedOut() const
{
    // Up the chain to the first game object whose state is known or decided
    // by itself; every one below it takes its answer. A game object in an
    // asset file is never active. The chain is walked a second time to hand
    // the answer down rather than kept in an array: every game object a load
    // awakes comes here, and the array's allocation cost more than the walk.
    const GameObject* go = this;
    uint8_t state;
    for (;;)
    {
        // Take a root A with child B and grandchild C, all unknown and self-active. Asked of C,
        // the loop climbs to A, finds no parent and stores 1; the second walk gives C and B the
        // same. Were B not self-active, the climb would stop there, B and C would store 0, and A
        // would stay unknown.
        if (go->m_ActiveInHierarchyCache <= 1)
        {
            state = go->m_ActiveInHierarchyCache;
            break;
        }
        // An object that is off by its own flag needs no look at its parent: the answer is 0
        // whatever lies above.
        const bool own = go->m_IsActive && !go->IsPersistent();
        GameObject* parent = own ? ParentGameObject(*go) : nullptr;
        if (parent == nullptr)
        {
            state = own ? 1 : 0;
            go->m_ActiveInHierarchyCache = state;
            break;
        }
        go = parent;
    }
    for (const GameObject* below = this; below != go; below = ParentGameObject(*below))
        below->m_ActiveInHierarchyCache = state;
    return state != 0;
}

// Reads the flags along the whole chain at each call and neither uses nor fills the cache. Unlike
// IsActive, it can answer true for a persistent game object.
bool GameObject::IsActiveIgnoreImplicitPrefab() const
{
    for (const GameObject* go = this; go != nullptr; go = ParentGameObject(*go))
        if (!go->m_IsActive)
            return false;
    return true;
}

// One game object's visit: the activating flag is set and its new state
// known before its children are visited; its components follow them.
struct GameObject::ActivationFrame
{
    GameObject* gameObject;
    int nextChild;
    bool changed;
    bool nowActive;
};

bool GameObject::BeginActivation(ActivationFrame& frame)
{
    // The flag stays set until EndActivation, so a component that toggles this game object from
    // inside the walk is refused here instead of starting a nested visit.
    if (m_ActivatingFlag)
    {
        LogForObject("GameObject is already being activated or deactivated.", GetInstanceID());
        return false;
    }
    m_ActivatingFlag = true;
    frame.gameObject = this;
    frame.nextChild = 0;
    // A state that was never worked out counts as changed, so the components are activated or
    // deactivated even though there is no earlier state to compare with.
    if (m_ActiveInHierarchyCache == 255)
    {
        frame.nowActive = IsActive();
        frame.changed = true;
    }
    else
    {
        // The old answer must be dropped, or IsActive would simply return it. The parent was
        // visited first and its cache is already fresh. When a parent is switched on, a child
        // whose own flag is off goes from 0 to 0: it is unchanged and its components are left
        // alone.
        const uint8_t before = m_ActiveInHierarchyCache;
        m_ActiveInHierarchyCache = 255;
        frame.nowActive = IsActive();
        frame.changed = before != m_ActiveInHierarchyCache;
    }
    return true;
}

void GameObject::EndActivation(const ActivationFrame& frame, DeactivateOperation operation, AwakeFromLoadQueue& queue)
{
    if (frame.changed)
    {
        for (size_t i = 0; i < m_Component.size(); ++i)
        {
            Component* component = m_Component[i].component;
            if (component == nullptr)
                continue;
            // The two directions differ in timing: activated components are queued and awake after
            // the whole walk, whereas deactivated ones are told at once.
            if (frame.nowActive)
            {
                component->SetGameObjectInternal(this);
                queue.Add(*component);
            }
            else
                component->Deactivate(operation);
        }
        if (frame.nowActive)
            UpdateActiveGONode();
        else
            m_ActiveListNode.RemoveFromList();
    }
    // Cleared after the components are handled, so that BeginActivation still refuses re-entry
    // from within their Deactivate.
    m_ActivatingFlag = false;
}

void GameObject::ActivateAwakeRecursivelyInternal(DeactivateOperation operation, AwakeFromLoadQueue& queue)
{
    // Children first, whether or not a game object changed; a loop with its
    // own stack, as hierarchies may be far deeper than the thread's stack.
    // The child count is re-read at every step since a component's
    // Deactivate may change the hierarchy.
    dynamic_array<ActivationFrame> stack(kMemTempAlloc);
    ActivationFrame frame;
    if (!BeginActivation(frame))
        return;
    stack.push_back(frame);
    while (!stack.empty())
    {
        // This reference lives in the stack array, which push_back may reallocate. The child index
        // is therefore advanced before the push, and the reference is not used after it.
        ActivationFrame& top = stack.back();
        GameObject& go = *top.gameObject;
        if (top.nextChild < ChildCount(go))
        {
            GameObject* child = ChildGameObject(go, top.nextChild++);
            if (child != nullptr && child->BeginActivation(frame))
                stack.push_back(frame);
            continue;
        }
        // Copied because the slot is gone after pop_back. For a root with children X and Y the
        // components are handled in the order X, Y, root.
        const ActivationFrame done = top;
        stack.pop_back();
        go.EndActivation(done, operation, queue);
    }
}

void GameObject::ActivateAwakeRecursively(DeactivateOperation operation)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    ActivateAwakeRecursivelyInternal(operation, queue);
    // By now every visited game object has its new state and a cleared activating flag, so
    // awakening components may query the hierarchy or toggle objects again.
    queue.AwakeFromLoad(kAwakeActivated, false);
    queue.Clear();
}

void GameObject::Activate()
{
    // A game object being destroyed stays inactive: it is about to be handed
    // to the deletion thread.
    if (IsActive() || m_DestroyingFlag)
        return;
    // Below an inactive parent this records the flag, but the walk finds the state still 0 and
    // awakes nothing. The components awake later, when the parent is activated.
    m_IsActive = true;
    ActivateAwakeRecursively(kPlainDeactivate);
}

void GameObject::Deactivate(DeactivateOperation operation)
{
    if (IsActive())
    {
        m_IsActive = false;
        ActivateAwakeRecursively(operation);
    }
    else if (m_IsActive != IsActive())
        m_IsActive = false;
}

void GameObject::SetSelfActive(bool active)
{
    if (active)
        Activate();
    else
        Deactivate(kPlainDeactivate);
}

// Writes the flags alone; the cached states stay out of date until the activation walk that
// follows in SetActiveRecursivelyDeprecated.
void GameObject::MarkActiveRecursively(bool active)
{
    // Every game object of the subtree; the order does not matter.
    dynamic_array<GameObject*> stack(kMemTempAlloc);
    stack.push_back(this);
    while (!stack.empty())
    {
        GameObject* go = stack.back();
        stack.pop_back();
        go->m_IsActive = active;
        for (int i = 0; i < ChildCount(*go); ++i)
            if (GameObject* child = ChildGameObject(*go, i))
                stack.push_back(child);
    }
}

void GameObject::SetActiveRecursivelyDeprecated(bool active)
{
    MarkActiveRecursively(active);
    ActivateAwakeRecursively(kPlainDeactivate);
}

void GameObject::TransformParentHasChanged()
{
    // A state never computed has nothing to update.
    if (m_ActiveInHierarchyCache != 255)
        ActivateAwakeRecursively(kPlainDeactivate);
}

void GameObject::UpdateActiveGONode()
{
    // Unlinks first in every case, so an object that is inactive or being destroyed ends up in
    // neither list. One that is still active is linked again as the newest node of the list its
    // current tag selects.
    m_ActiveListNode.RemoveFromList();
    if (gActiveGameObjectLists == nullptr || m_DestroyingFlag || !IsActive())
        return;
    m_ActiveListNode.InsertAfter(gActiveGameObjectLists[m_Tag != 0 ? 0 : 1]);
}

// --- Layer, tag, properties -------------------------------------------------------

void GameObject::SetLayer(int layer)
{
    // The unsigned cast covers both ends with one test: -1 becomes 4294967295 and is refused like
    // 32. The limit also keeps the shift in GetLayerMask within 32 bits.
    if (uint32_t(layer) > 31u)
    {
        ErrorString("A game object can only be in one layer. The layer needs to be in the range [0...31]");
        return;
    }
    m_Layer = uint32_t(layer);
    SendMessage(kLayerChanged);
}

void GameObject::SetTag(uint32_t tag)
{
    // The tag is stored before the node is updated, because whether it is 0 decides which list the
    // node joins.
    m_Tag = uint16_t(tag);
    UpdateActiveGONode();
    SendMessage(kLayerChanged);
}

void GameObject::CopyProperties(GameObject& target) const
{
    target.m_Layer = m_Layer;
    target.m_Tag = m_Tag;
    target.m_IsActive = m_IsActive;
    // The target's own hierarchy decides its state, so the cached answer is dropped instead of
    // copied. Nothing is awoken or deactivated here, and the components are not copied.
    target.m_ActiveInHierarchyCache = 255;
    target.m_Name = m_Name;
}

void GameObject::MainThreadCleanup()
{
    // Every deletion path passes here on the main thread: the destructor,
    // perhaps on the deletion thread, must find the node unlinked.
    m_ActiveListNode.RemoveFromList();
    Super::MainThreadCleanup();
}

void GameObject::WillDestroyGameObject()
{
    // Set before the components are told, so that nothing they do in response can activate this
    // game object or link it into an active list again.
    m_DestroyingFlag = true;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (Component* component = m_Component[i].component)
            component->WillDestroyComponent();
}

void GameObject::RegisterDestroyedCallback(DestroyedCallbackFunction* callback)
{
    s_GameObjectDestroyedCallback = callback;
}

void GameObject::InvokeDestroyedCallback(GameObject* gameObject)
{
    if (s_GameObjectDestroyedCallback)
        s_GameObjectDestroyedCallback(gameObject);
}

void GameObject::RegisterSetGONameCallback(SetGONameFunction* callback)
{
    s_SetGONameCallback = callback;
}

bool GameObject::IsWorldPlaying()
{
    // The player always runs its world.
    return true;
}

// --- Consistency -------------------------------------------------------------------

bool GameObject::EnsureUniqueTransform(bool preferTransform, bool allowDestroy)
{
    Component* kept = nullptr;
    int found = 0;
    bool merged = false;
    // Folds every further transform into one survivor. `found` counts the transforms as they were
    // before the merge and decides the return value.
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        Component* component = m_Component[i].component;
        if (component == nullptr || !IsTransformClass(component->GetClassID()))
            continue;
        ++found;
        if (kept == nullptr)
        {
            kept = component;
            continue;
        }
        // A persistent game object is left as it was unless destroying is allowed; this is met at
        // the first surplus transform, before any merge.
        if (!allowDestroy && IsPersistent())
            return false;
        if (merged || component->GetClassID() == kept->GetClassID())
        {
            // Same class, or a survivor already chosen: the earlier transform keeps its local
            // values. Stepping back after the erase makes the loop examine the entry that moved
            // into this slot: with the duplicate at 2, i drops to 1 and returns to 2.
            MergeTransformInto(*component, *kept, false);
            RemoveEntryAtIndexNoMessage(int(i));
            DestroySingleObject(component);
            --i;
        }
        else if (!preferTransform && kept->GetClassID() == ClassID(RectTransform))
        {
            // A RectTransform followed by a plain Transform: the RectTransform survives but takes
            // over the plain one's local values.
            MergeTransformInto(*component, *kept, true);
            RemoveEntryAtIndexNoMessage(int(i));
            DestroySingleObject(component);
            --i;
        }
        else
        {
            // Here the later transform replaces the kept one and takes its local values, as when a
            // RectTransform follows a plain Transform. Erasing the earlier entry shifts the
            // survivor down, so its index is looked up again: kept at 0 and survivor at 2 leave
            // the survivor at 1.
            MergeTransformInto(*kept, *component, true);
            const int keptIndex = GetComponentIndex(kept);
            RemoveEntryAtIndexNoMessage(keptIndex);
            DestroySingleObject(kept);
            kept = component;
            i = size_t(GetComponentIndex(kept));
        }
        merged = true;
    }

    if (found == 0)
    {
        LogForObject("Transform component could not be found on game object. Adding one!", GetInstanceID());
        kept = CreateAndAttachComponent(*this, ClassID(Transform), nullptr, nullptr, nullptr);
    }

    if (kept != nullptr)
    {
        const int index = GetComponentIndex(kept);
        if (index > 0)
        {
            // The entry is copied before the erase overwrites its slot. Erasing and inserting,
            // rather than swapping, preserves the relative order of the other components.
            const ComponentPair entry = m_Component[index];
            m_Component.erase(m_Component.begin() + index);
            m_Component.insert(m_Component.begin(), entry);
        }
    }
    return found == 1;
}

// The steps build on each other: duplicates and unavailable entries go first, then class IDs are
// refreshed from the remaining objects, then owners are checked. The transform step comes last, so
// it sees only entries that survived.
void GameObject::CheckConsistency()
{
    Super::CheckConsistency();
    const int id = GetInstanceID();

    // 1. The same component listed twice.
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        for (size_t j = i + 1; j < m_Component.size();)
        {
            if (m_Component[i].component.GetInstanceID() == m_Component[j].component.GetInstanceID())
            {
                LogForObject(
                    Format("Object %s (named '%s') has multiple entries of the same %s component. Removing it!",
                           GetClassName(), GetName(), Object::ClassIDToString(m_Component[i].typeID)),
                    id);
                // The first entry is the one kept. j does not advance, because the next entry has
                // moved into its place.
                RemoveEntryAtIndexNoMessage(int(j));
            }
            else
                ++j;
        }
    }

    // 2. Entries that could not be loaded.
    for (size_t i = 0; i < m_Component.size();)
    {
        const int componentID = m_Component[i].component.GetInstanceID();
        if (IsObjectAvailable(componentID))
        {
            ++i;
            continue;
        }
        const int classID = m_Component[i].typeID;
        // An entry of class 17 goes without a log line and its object is destroyed by ID; for
        // other classes the loss is logged and just the entry is dropped.
        if (classID == 17)
            DestroyObjectByInstanceID(componentID);
        else
            LogForObject(Format("Component %s could not be loaded when loading game object. Cleaning up!",
                                Object::ClassIDToString(classID)),
                         id);
        RemoveEntryAtIndexNoMessage(int(i));
    }

    // 3. Cached class IDs from the objects.
    RefreshComponentClassIDs(false);

    // 4. Owner references.
    for (size_t i = 0; i < m_Component.size();)
    {
        Component* component = m_Component[i].component;
        if (component == nullptr)
        {
            LogForObject(
                Format("Failed to load component (%s)! Removing it!", Object::ClassIDToString(m_Component[i].typeID)),
                id);
            RemoveEntryAtIndexNoMessage(int(i));
            continue;
        }
        GameObject* owner = component->GetGameObjectPtr();
        if (owner == this)
        {
            ++i;
            continue;
        }
        if (owner == nullptr)
        {
            component->SetGameObjectInternal(this);
            LogForObject(Format("Component (%s) has a broken GameObject reference. Fixing!", component->GetClassName()),
                         id);
            // The index is not advanced: on the second look the owner is this game object and the
            // loop moves on.
            continue; // examined again
        }
        // The component belongs to another game object. It is dropped from this list, and its
        // owner reference is left pointing there.
        LogForObject(Format("Failed to load component (%s)! Removing it!", component->GetClassName()), id);
        component->SetHideFlags(61);
        RemoveEntryAtIndexNoMessage(int(i));
    }

    // 5. One transform, at index 0.
    int transformCount = 0;
    // Counted beforehand because the merge below reduces the number, and the log message depends
    // on how many there were.
    for (const ComponentPair& pair : m_Component)
        if (pair.component && IsTransformClass(pair.component->GetClassID()))
            ++transformCount;
    EnsureUniqueTransform(false, false);
    if (transformCount > 1)
    {
        if (IsPersistent())
            LogForObject("Prefab has multiple Transform components! Removing them automatically would not be safe.",
                         id);
        else
            LogForObject("GameObject has multiple Transform components! Merged into single one.", id);
    }
}

} // namespace Quelt

void Quelt::GameObject::MarkGameObjectAndComponentDependencies(GarbageCollectorThreadState& state) const
{
    // Marks the listed components; the game object itself is not marked here.
    for (const ComponentPair& pair : m_Component)
        MarkObjectPointer(pair.component, state);
}
