/*
 * Destroys objects on request, choosing the path by class: components, game objects with their
 * subtree, asset bundles, which are refused, and plain objects, which go at once. Refused requests
 * are logged. A game object is deactivated, its hierarchy is notified top-down, it is detached
 * from its parent, and the hierarchy is then collected bottom-up into one batch and committed. A
 * component is deactivated, notified, unlinked and destroyed, with a check after each callback
 * that it still exists. Timed destruction schedules a delayed call that comes back to the same
 * entry point.
 */
#include "Runtime/Objects/DestroyObject.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/Behaviours/DelayedCallManager.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PersistentManagerInterface.h"
#include "Runtime/Objects/ScriptBehaviourHooks.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <algorithm>
#include <vector>

namespace
{
const char* const kMultipleTimes =
    "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
const char* const kGameObjectActivating = "Cannot destroy GameObject while it is being activated or deactivated.";

// Runs when the delay is over, with the dependency check on. The refusals of an immediate request
// therefore apply at that moment and not when the call was scheduled.
void DestroyDelayedCall(Object* object, void*)
{
    DestroyObjectHighLevel(object, false);
}

void LogRefusal(const char* message, int instanceID)
{
    ErrorStringObject(message, instanceID);
}

// Looks up the ID and compares addresses without reading the object, which may already be freed.
// The caller must have saved the ID beforehand.
bool IsStillAlive(int instanceID, const Object* object)
{
    return Object::IDToPointer(instanceID) == object;
}

// Does nothing for a game object without a Transform or already at the top level.
void DetachFromParent(Quelt::GameObject& gameObject)
{
    Transform* transform = gameObject.QueryComponentTransform<Transform>();
    if (transform == nullptr || transform->GetParent() == nullptr)
        return;
    // Re-parenting refuses a game object that is being destroyed; the parent
    // that stays must still lose it from its children.
    if (gameObject.IsDestroying())
        transform->RemoveFromParent(false);
    else
        transform->SetParent(nullptr);
}

// Pre-order: notify and count. Game objects being (de)activated are left
// out with their subtree. A loop with its own stack: hierarchies may be
// deeper than the thread's stack.
void PrepareHierarchy(Quelt::GameObject& root, uint32_t& count)
{
    struct Frame
    {
        Transform* transform;
        int nextChild;
    };
    std::vector<Frame> stack;
    auto visit = [&stack, &count](Quelt::GameObject& gameObject)
    {
        // Returning before the push keeps the whole subtree out of the walk and out of the count.
        // For the root this leaves the count at zero.
        if (gameObject.IsActivating())
        {
            LogRefusal(kGameObjectActivating, gameObject.GetInstanceID());
            return;
        }
        Quelt::GameObject::InvokeDestroyedCallback(&gameObject);
        gameObject.WillDestroyGameObject();
        // The extra one is the game object itself: a Transform and two other components add 4. It
        // is read after the notifications, so components they add or remove are reflected.
        count += uint32_t(gameObject.GetComponentCount()) + 1;
        if (Transform* transform = gameObject.QueryComponentTransform<Transform>())
            stack.push_back({transform, 0});
    };
    visit(root);
    while (!stack.empty())
    {
        Frame& top = stack.back();
        // The child count is read again on every round because a notification may change the list
        // of children.
        if (top.nextChild >= top.transform->GetChildrenCount())
        {
            stack.pop_back();
            continue;
        }
        // The index is advanced before visit runs. Its push may move the vector's storage, after
        // which top would dangle, so top must not be used past this call.
        visit(top.transform->GetChild(top.nextChild++).GetGameObject());
    }
}

// A persistent object is detached from its file while it is still intact and its instance ID can
// be read; the batch comes after that.
void AppendObject(BatchDelete& batch, Object* object)
{
    if (object->IsPersistent())
        GetPersistentManager().DetachObjectFromFile(object->GetInstanceID(), true);
    AddToBatchDelete(batch, object);
}

// Post-order: children, components, the game object. The skip is decided
// before the subtree is collected so that a game object that stays never
// keeps freed children; it is detached from the parent being freed. A loop
// with its own stack, as above.
void CollectHierarchy(Quelt::GameObject& root, BatchDelete& batch)
{
    struct Frame
    {
        Quelt::GameObject* gameObject;
        Transform* transform;
        int nextChild;
    };
    std::vector<Frame> stack;
    // False for a game object that stays (with its subtree).
    auto enter = [&stack](Quelt::GameObject& gameObject, bool isRoot)
    {
        const bool activating = gameObject.IsActivating();
        // Takes only game objects that are marked as being destroyed, so one that the first pass
        // left out stays here as well.
        if (activating || !gameObject.IsDestroying())
        {
            if (activating)
                LogRefusal(kGameObjectActivating, gameObject.GetInstanceID());
            // The root needs no detaching here, since DestroyGameObjectHierarchy has done it
            // before collecting.
            if (!isRoot)
                DetachFromParent(gameObject);
            return;
        }
        stack.push_back({&gameObject, gameObject.QueryComponentTransform<Transform>(), 0});
    };
    enter(root, true);
    while (!stack.empty())
    {
        Frame& top = stack.back();
        if (top.transform != nullptr && top.nextChild < top.transform->GetChildrenCount())
        {
            // Detaching a skipped child shrinks the list: the index moves on
            // only past children that go.
            Transform& child = top.transform->GetChild(top.nextChild);
            // The same test as in enter, made beforehand because detaching changes the list. With
            // children A, B and C where B stays, A moves the index to 1; B is detached without
            // moving it, and C is then found at 1.
            const bool stays = child.GetGameObject().IsActivating() || !child.GetGameObject().IsDestroying();
            if (!stays)
                ++top.nextChild;
            enter(child.GetGameObject(), false);
            continue;
        }
        // Reached once no children are left. The reference is taken before the pop because top is
        // gone afterwards.
        Quelt::GameObject& gameObject = *top.gameObject;
        stack.pop_back();
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            AppendObject(batch, gameObject.GetComponentPtrAtIndex(i));
        AppendObject(batch, &gameObject);
    }
}

// Null for engine components, for a behaviour without a script class and when the scripting hooks
// are not installed.
const char* ScriptClassNameOf(const Quelt::Component& component)
{
    const ScriptBehaviourHooks& hooks = GetScriptBehaviourHooks();
    if (!component.IsDerivedFrom(ClassID(MonoBehaviour)) || hooks.behaviourClass == nullptr ||
        hooks.className == nullptr)
        return nullptr;
    ScriptingClassPtr klass = hooks.behaviourClass(component);
    return klass ? hooks.className(klass) : nullptr;
}

// A script whose class is Mover gives "Mover (Script)"; an engine component gives its plain class
// name.
QueltStr ComponentDescription(const Quelt::Component& component)
{
    if (const char* name = ScriptClassNameOf(component))
        return QueltStr(name) + " (Script)";
    return QueltStr(component.GetClassName());
}

// False without the scripting hook, so engine components and builds without a scripting runtime
// pass.
bool ScriptDestructionBegun(const Quelt::Component& component)
{
    const ScriptBehaviourHooks& hooks = GetScriptBehaviourHooks();
    return component.IsDerivedFrom(ClassID(MonoBehaviour)) && hooks.isDestroying != nullptr &&
           hooks.isDestroying(component);
}

// Whether a script behaviour needs the removed component: one of its
// script's required types is met by it and by nothing else that stays.
bool ScriptDependsOn(const Quelt::GameObject& go, const Quelt::Component& dependant, const Quelt::Component& removed,
                     int replacementClassID)
{
    const ScriptBehaviourHooks& hooks = GetScriptBehaviourHooks();
    if (!dependant.IsDerivedFrom(ClassID(MonoBehaviour)) || hooks.requiredComponentTypes == nullptr ||
        hooks.behaviourClass == nullptr || hooks.isSubclassOf == nullptr)
        return false;
    ScriptingClassPtr klass = hooks.behaviourClass(dependant);
    if (klass == nullptr)
        return false;
    dynamic_array<ScriptingClassPtr> required(kMemTempAlloc);
    hooks.requiredComponentTypes(klass, required);
    for (ScriptingClassPtr type : required)
    {
        if (type == nullptr || !ComponentSatisfiesType(removed, type))
            continue;
        // When the replacement derives from the required type, the requirement is still met after
        // the swap. An ID of -1 means removal without a replacement.
        if (replacementClassID != -1 && hooks.classForClassID != nullptr)
            if (ScriptingClassPtr replacement = hooks.classForClassID(replacementClassID))
                if (hooks.isSubclassOf(replacement, type))
                    continue;
        bool metElsewhere = false;
        for (int i = 0, n = go.GetComponentCount(); i < n && !metElsewhere; ++i)
        {
            const Quelt::Component* other = go.GetComponentPtrAtIndex(i);
            // The dependant itself doesn't count, so a script can't meet its own requirement. If
            // it needs a Collider and the object has two BoxColliders, either one can go because
            // the other still meets the type.
            metElsewhere =
                other != nullptr && other != &removed && other != &dependant && ComponentSatisfiesType(*other, type);
        }
        if (!metElsewhere)
            return true;
    }
    return false;
}

// True means refused, with the reason already logged, so the caller just returns. The component
// must have a game object.
bool RefuseComponentDestruction(Quelt::Component& component, bool skipDependencyCheck)
{
    Quelt::GameObject& go = component.GetGameObject();
    if (GetDisableImmediateDestruction())
    {
        LogRefusal("Destroying components immediately is not permitted during physics trigger/contact, animation "
                   "event callbacks or OnValidate. You must use Destroy instead.",
                   component.GetInstanceID());
        return true;
    }
    if (go.IsDestroying())
    {
        LogRefusal(kMultipleTimes, 0);
        return true;
    }
    if (go.IsActivating())
    {
        LogRefusal("Cannot destroy Component while GameObject is being activated or deactivated.", go.GetInstanceID());
        return true;
    }
    // Skipping this drops only the checks made by CheckComponentRemoval; the tests before and
    // after it still hold.
    if (!skipDependencyCheck)
    {
        QueltStr error;
        if (!CheckComponentRemoval(component, -1, error))
        {
            LogRefusal(error.c_str(), component.GetInstanceID());
            return true;
        }
    }
    // Stands outside the dependency check, so a RectTransform is refused even when that check is
    // skipped.
    if (component.IsDerivedFrom(ClassID(RectTransform)))
    {
        QueltStr text = Format("Can't destroy RectTransform component of '%s'. If you want to destroy the game object, "
                               "please call 'Destroy' on the game object instead. Destroying the RectTransform "
                               "component is not allowed.",
                               go.GetName());
        LogRefusal(text.c_str(), component.GetInstanceID());
        return true;
    }
    return false;
}

void DestroyComponent(Quelt::Component& component, bool skipDependencyCheck)
{
    // Comes first so that a script destroying itself again from its own destruction callback is
    // stopped before any further callback runs.
    if (ScriptDestructionBegun(component))
    {
        LogRefusal(kMultipleTimes, 0);
        return;
    }
    Quelt::GameObject* go = component.GetGameObjectPtr();
    // Without a game object there is nothing to deactivate in or unlink from, and the refusal
    // checks, which read the game object, don't apply.
    if (go == nullptr)
    {
        component.WillDestroyComponent();
        DestroySingleObject(&component);
        return;
    }
    if (RefuseComponentDestruction(component, skipDependencyCheck))
        return;

    // Saved now because the callbacks below may destroy the component, and its ID couldn't be read
    // from it then.
    const int instanceID = component.GetInstanceID();
    if (go->IsActive())
    {
        component.Deactivate(Quelt::kDeactivateToRemoveComponent);
        // If a callback has destroyed the component, the work is done; going on would use freed
        // memory and destroy it twice.
        if (!IsStillAlive(instanceID, &component))
            return;
    }
    component.WillDestroyComponent();
    if (!IsStillAlive(instanceID, &component))
        return;

    // Looked up only after the callbacks, since they may have added or removed components and
    // shifted the index.
    const int index = go->GetComponentIndex(&component);
    if (index >= 0)
        go->RemoveComponentAtIndex(index);
    else
        LogRefusal("Component Removing internal failure", 0);
    DestroySingleObject(&component);
}

void DestroyGameObject(Quelt::GameObject& go)
{
    if (GetDisableImmediateDestruction())
    {
        LogRefusal("Destroying GameObjects immediately is not permitted during physics trigger/contact, animation "
                   "event callbacks or OnValidate. You must use Destroy instead.",
                   go.GetInstanceID());
        return;
    }
    if (go.IsDestroying())
    {
        LogRefusal(kMultipleTimes, 0);
        return;
    }
    // The direct parent counts too: destroying this object takes it out of the parent's children,
    // which must not happen while the parent is being switched.
    bool activating = go.IsActivating();
    if (!activating)
        if (Transform* transform = go.QueryComponentTransform<Transform>())
            if (Transform* parent = transform->GetParent())
                activating = parent->GetGameObject().IsActivating();
    if (activating)
    {
        LogRefusal(kGameObjectActivating, go.GetInstanceID());
        return;
    }
    DestroyGameObjectHierarchy(go);
}
} // namespace

// Only decides; it changes and logs nothing. A component that is not in a game object's list gives
// false with an empty error, so callers must go by the result and not by the text.
bool CheckComponentRemoval(Quelt::Component& component, int replacementClassID, QueltStr& error)
{
    error.clear();
    Quelt::GameObject* go = component.GetGameObjectPtr();
    if (go == nullptr || go->GetComponentIndex(&component) < 0)
        return false;
    if (component.GetClassID() == ClassID(Transform))
    {
        error = Format("Can't destroy Transform component of '%s'. If you want to destroy the game object, please "
                       "call 'Destroy' on the game object instead. Destroying the transform component is not allowed.",
                       go->GetName());
        return false;
    }

    // Engine requirements are exact class IDs; script requirements are the
    // managed types a script asks for.
    const int removedClassID = component.GetClassID();
    const ScriptBehaviourHooks& hooks = GetScriptBehaviourHooks();
    // Script behaviours share one class ID, so the script class is needed to tell them apart. It
    // stays null for engine classes.
    ScriptingClassPtr removedScript =
        removedClassID == ClassID(MonoBehaviour) && hooks.behaviourClass ? hooks.behaviourClass(component) : nullptr;
    QueltStr dependants;
    // Counts the component being removed as well, so 1 means that it is the last of its kind.
    int sameKind = 0;
    for (int i = 0; i < go->GetComponentCount(); ++i)
    {
        const int classID = go->GetComponentClassIDAtIndex(i);
        Quelt::Component* other = go->GetComponentPtrAtIndex(i);
        if (classID == removedClassID &&
            (removedScript == nullptr || (other && hooks.behaviourClass(*other) == removedScript)))
            ++sameKind;
        // The binary search relies on this list being ascending.
        const dynamic_array<int>& required = GetRequiredComponentClasses(classID);
        if (std::binary_search(required.begin(), required.end(), removedClassID))
        {
            if (!dependants.empty())
                dependants += ", ";
            dependants += other->GetClassName();
        }
        else if (other != nullptr && other != &component && ScriptDependsOn(*go, *other, component, replacementClassID))
        {
            if (!dependants.empty())
                dependants += ", ";
            dependants += ScriptClassNameOf(*other);
            dependants += " (Script)";
        }
    }
    // A lone Rigidbody beside a HingeJoint has a count of 1 and the dependant "HingeJoint", so it
    // is refused. With a second Rigidbody the count would be 2 and either could go.
    if (!dependants.empty() && sameKind <= 1)
    {
        error = Format("Can't remove %s because %s depends on it", ComponentDescription(component).c_str(),
                       dependants.c_str());
        return false;
    }
    return true;
}

// Makes none of the checks for repeated or forbidden destruction; DestroyGameObject does those
// before it calls this.
void DestroyGameObjectHierarchy(Quelt::GameObject& gameObject)
{
    gameObject.Deactivate(Quelt::kDeactivateToDestroy);

    uint32_t count = 0;
    PrepareHierarchy(gameObject, count);
    // The parent survives, so it must lose this child before the memory is freed.
    DetachFromParent(gameObject);
    // A visited game object adds at least one, so zero means that the root was being activated or
    // deactivated and nothing may be freed.
    if (count == 0)
        return;
    // The first pass sizes the batch, up to the limit; CollectHierarchy then decides anew what
    // goes in.
    BatchDelete batch = CreateBatchDelete(std::min<uint32_t>(count, kMaxBatchDeleteCount));
    CollectHierarchy(gameObject, batch);
    CommitBatchDelete(batch);
}

// A null object is ignored. The class tests include derived classes, which makes the casts below
// valid.
void DestroyObjectHighLevel(Object* object, bool skipDependencyCheck)
{
    if (object == nullptr)
        return;
    if (object->IsDerivedFrom(ClassID(Component)))
    {
        DestroyComponent(*static_cast<Quelt::Component*>(object), skipDependencyCheck);
        return;
    }
    if (object->IsDerivedFrom(ClassID(GameObject)))
    {
        DestroyGameObject(*static_cast<Quelt::GameObject*>(object));
        return;
    }
    if (object->IsDerivedFrom(ClassID(AssetBundle)))
    {
        LogRefusal("Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an "
                   "AssetBundle.",
                   object->GetInstanceID());
        return;
    }
    DestroySingleObject(object);
}

void DestroyObjectDelayed(Object* object, float delay)
{
    // Fixed or frame point, whichever comes first; still destroyed on ClearAll.
    const int32_t kDestroyMode = DelayedCallManager::kDelayedFixedStep | DelayedCallManager::kDelayedFrameStep |
                                 DelayedCallManager::kDelayedRunOnClear;
    static_assert(kDestroyMode == 0x43, "timed destruction runs at fixed or frame points and on clear");
    // The call is scheduled by instance ID and not by pointer, as the object may be gone before
    // the delay ends. A null object is passed on as ID 0.
    const int32_t instanceID = object != nullptr ? object->GetInstanceID() : 0;
    GetDelayedCallManager().ScheduleCall(&DestroyDelayedCall, instanceID, delay, nullptr, 0.0f, nullptr, kDestroyMode);
}
