/*
 * Finds game objects and components by tag, class or script, describes objects as text for
 * messages, and broadcasts messages to active game objects. Tag searches walk the list of active
 * tagged objects, while subtree searches go down from a Transform and append matches to the
 * caller's array without clearing it. Tag names and script classes are known only through hooks
 * that the setters store in globals; where a hook is not set, the functions fall back to null, -1
 * or the plain class name.
 */
#include "Runtime/Objects/GameObjectUtility.h"

#include "Runtime/Objects/MessageHandler.h"

#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/ClassIDType.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace Quelt
{

namespace
{
const uint32_t kMainCameraTag = 5;

// While null, TagNameToTagForScripts reports every name as not defined.
TagNameLookupFunction* gTagNameLookup = nullptr;
// Callers test the member they need for null before calling it, so a partly filled set works.
ScriptClassQueries gScriptClassQueries;

bool IsScriptBehaviour(const Object& object)
{
    return object.IsDerivedFrom(kClassID_MonoBehaviour);
}

// Calls `visit` for each active tagged game object with `tag`, oldest first,
// until it returns false.
template <class Visit> void ForEachActiveWithTag(uint32_t tag, Visit visit)
{
    // Tag 0 finds nothing: list 0, read below, holds the objects that have a tag.
    if (tag == 0)
        return;
    GameObjectListNode* head = GameObject::GetActiveGameObjectListHead(0);
    if (head == nullptr)
        return;
    // The list is a ring that ends at its head. The next step is read from the node after the
    // visit returns, so a visitor must not take the current object off the list, for example by
    // deactivating or retagging it.
    for (GameObjectListNode* node = head->previous; node != nullptr && node != head; node = node->previous)
    {
        GameObject* go = node->owner;
        if (go != nullptr && go->GetTag() == tag && !visit(*go))
            return;
    }
}

// Filters by the class ID stored in the list entry before it fetches the pointer, and skips
// entries whose component is null. Matches are added in list order.
void CollectDerived(const GameObject& gameObject, int classID, dynamic_array<Component*>& result)
{
    for (int i = 0, n = gameObject.GetComponentCount(); i < n; ++i)
        if (Object::IsDerivedFromClassID(gameObject.GetComponentClassIDAtIndex(i), classID))
            if (Component* c = gameObject.GetComponentPtrAtIndex(i))
                result.push_back(c);
}

// Pre-order over the subtree with a stack of its own (hierarchies may be
// deeper than the thread's stack): children are pushed last first so that
// they are visited in index order.
template <class Visit> void ForEachInSubtree(const Transform& root, Visit visit)
{
    dynamic_array<const Transform*> stack(kMemTempAlloc);
    stack.push_back(&root);
    while (!stack.empty())
    {
        const Transform& transform = *stack.back();
        stack.pop_back();
        // The visit runs before the children are read, and the stack holds plain pointers, so a
        // visitor must not destroy or move transforms. For a root with children A and B, where A
        // has a child X, the order is root, A, X, B.
        visit(transform);
        for (int i = transform.GetChildrenCount() - 1; i >= 0; --i)
            stack.push_back(&transform.GetChild(i));
    }
}

void CollectInChildren(const Transform& transform, bool includeInactive, int classID, dynamic_array<Component*>& result)
{
    ForEachInSubtree(transform,
                     [&](const Transform& t)
                     {
                         const GameObject* go = t.GetGameObjectPtr();
                         // Skips only this object's own components; the walk still goes on to its
                         // children, and each is asked for itself.
                         if (go != nullptr && (includeInactive || go->IsActive()))
                             CollectDerived(*go, classID, result);
                     });
}

void CollectInHierarchy(const Transform& transform, int classID, dynamic_array<Component*>& result)
{
    ForEachInSubtree(transform,
                     [&](const Transform& t)
                     {
                         if (const GameObject* go = t.GetGameObjectPtr())
                             CollectDerived(*go, classID, result);
                     });
}

void AppendPath(const Transform& transform, QueltStr& path)
{
    // Root first, one "/" between names.
    dynamic_array<const Transform*> chain(kMemTempAlloc);
    for (const Transform* t = &transform; t != nullptr; t = t->GetParent())
        chain.push_back(t);
    // The chain runs from the object up to its root, so it is read backwards. The test comes
    // before the decrement, which lets an unsigned index stop cleanly at 0: {Leaf, Mid, Root}
    // gives "Root/Mid/Leaf", with no slash after index 0.
    for (size_t i = chain.size(); i-- > 0;)
    {
        path += chain[i]->GetName();
        if (i > 0)
            path += '/';
    }
}
} // namespace

// --- Tag searches -----------------------------------------------------------------

GameObject* FindGameObjectWithTag(uint32_t tag)
{
    GameObject* found = nullptr;
    ForEachActiveWithTag(tag,
                         [&](GameObject& go)
                         {
                             found = &go;
                             // Stops at the first match, which is the one that has been in the
                             // active list longest.
                             return false;
                         });
    return found;
}

void FindGameObjectsWithTag(uint32_t tag, dynamic_array<GameObject*>& result)
{
    ForEachActiveWithTag(tag,
                         [&](GameObject& go)
                         {
                             result.push_back(&go);
                             return true;
                         });
}

GameObject* FindMainCamera()
{
    GameObject* found = nullptr;
    ForEachActiveWithTag(kMainCameraTag,
                         [&](GameObject& go)
                         {
                             Component* camera = go.QueryComponentExactTypeImplementation(kClassID_Camera);
                             // The Behaviour test guards the downcast needed to read the enabled
                             // flag. An object whose camera is missing or disabled doesn't end the
                             // search; the next one with the tag is tried.
                             if (camera != nullptr && camera->IsDerivedFrom(ClassID(Behaviour)) &&
                                 static_cast<Behaviour*>(camera)->GetEnabled())
                             {
                                 found = &go;
                                 return false;
                             }
                             return true;
                         });
    return found;
}

void SetTagNameLookup(TagNameLookupFunction* lookup)
{
    gTagNameLookup = lookup;
}

// Returns -1 and fills `error` when the name is null, unknown, or no lookup is set. On success
// `error` is left as it was, so callers should go by the return value. An unknown "Foo" gives
// "Tag: Foo is not defined."
int TagNameToTagForScripts(const char* utf8Name, QueltStr& error)
{
    if (utf8Name == nullptr)
    {
        error = "Tag: tag name is null.";
        return -1;
    }
    const int tag = gTagNameLookup ? gTagNameLookup(utf8Name) : -1;
    if (tag < 0)
    {
        error = "Tag: ";
        error += utf8Name;
        error += " is not defined.";
        return -1;
    }
    return tag;
}

void SetScriptClassQueries(const ScriptClassQueries& queries)
{
    gScriptClassQueries = queries;
}

// --- Component searches -------------------------------------------------------------

Component* QueryComponentByClassOrScript(const GameObject& gameObject, int classID, const Object* scriptAsset)
{
    // Other classes are told apart by class ID alone. Script components share the MonoBehaviour
    // ID, so for them the script asset decides, and without an asset or the hook there is no
    // match.
    if (classID != kClassID_MonoBehaviour)
        return gameObject.QueryComponentImplementation(classID);
    if (scriptAsset == nullptr || gScriptClassQueries.isOrDerivesFrom == nullptr)
        return nullptr;
    for (int i = 0, n = gameObject.GetComponentCount(); i < n; ++i)
    {
        Component* c = gameObject.GetComponentPtrAtIndex(i);
        // The hook is asked last, so it only ever gets a non-null script component.
        if (c != nullptr && IsScriptBehaviour(*c) && gScriptClassQueries.isOrDerivesFrom(*c, *scriptAsset))
            return c;
    }
    return nullptr;
}

// Starts with the object itself, then climbs through the transforms. It ends at the root, or at
// the first object that has no transform.
Component* QueryComponentExactTypeInParents(const GameObject& gameObject, int classID)
{
    const GameObject* go = &gameObject;
    while (go != nullptr)
    {
        if (Component* c = go->QueryComponentExactTypeImplementation(classID))
            return c;
        const Transform* t = go->QueryComponentTransform<Transform>();
        const Transform* parent = t ? t->GetParent() : nullptr;
        go = parent ? parent->GetGameObjectPtr() : nullptr;
    }
    return nullptr;
}

void CollectComponentsDerivedFrom(const GameObject& gameObject, int classID, dynamic_array<Component*>& result)
{
    CollectDerived(gameObject, classID, result);
}

void CollectComponentsInChildren(const GameObject& gameObject, bool includeInactive, int classID,
                                 dynamic_array<Component*>& result)
{
    // An object without a transform has no children to walk, so it is searched on its own under
    // the same active rule.
    if (const Transform* t = gameObject.QueryComponentTransform<Transform>())
        CollectInChildren(*t, includeInactive, classID, result);
    else if (includeInactive || gameObject.IsActive())
        CollectDerived(gameObject, classID, result);
}

void CollectComponentsInHierarchy(const GameObject& gameObject, int classID, dynamic_array<Component*>& result)
{
    if (const Transform* t = gameObject.QueryComponentTransform<Transform>())
        CollectInHierarchy(*t, classID, result);
    else
        CollectDerived(gameObject, classID, result);
}

// Returns the same pointer or null, so a null input and an object that isn't a script look alike
// to the caller.
Object* AsScriptBehaviour(Object* object)
{
    return object != nullptr && IsScriptBehaviour(*object) ? object : nullptr;
}

// --- Descriptions -----------------------------------------------------------------

QueltStr GetComponentDescription(const Component& component)
{
    // A null name from the hook falls through to the plain class name. A script named Mover reads
    // "Mover (Script)".
    if (IsScriptBehaviour(component) && gScriptClassQueries.className != nullptr)
        if (const char* name = gScriptClassQueries.className(component))
            return QueltStr(name) + " (Script)";
    return QueltStr(component.GetClassName());
}

QueltStr GetObjectDescription(const Object* object)
{
    if (object == nullptr)
        return QueltStr("null");
    QueltStr text(object->GetName());
    text += " (";
    const char* scriptName = nullptr;
    // Compares the exact class, unlike GetComponentDescription, which also accepts derived
    // classes. Everything else gets the engine prefix: a Transform on "Cube" reads "Cube
    // (QueltEngine.Transform)".
    if (object->GetClassID() == kClassID_MonoBehaviour && gScriptClassQueries.fullClassName != nullptr)
        scriptName = gScriptClassQueries.fullClassName(*object);
    if (scriptName != nullptr)
        text += scriptName;
    else
    {
        text += "QueltEngine.";
        text += object->GetClassName();
    }
    text += ')';
    return text;
}

// The path is empty for null, for an object that is neither a game object nor a component, for a
// component without a game object, and for a game object without a transform.
QueltStr GetHierarchyPath(const Object* object)
{
    QueltStr path;
    if (object == nullptr)
        return path;
    const GameObject* go = nullptr;
    if (object->IsDerivedFrom(ClassID(GameObject)))
        go = static_cast<const GameObject*>(object);
    else if (object->IsDerivedFrom(ClassID(Component)))
        go = static_cast<const Component*>(object)->GetGameObjectPtr();
    if (go == nullptr)
        return path;
    if (const Transform* t = go->QueryComponentTransform<Transform>())
        AppendPath(*t, path);
    return path;
}

QueltStr GetHierarchyPathMessage(const Object* object)
{
    QueltStr path = GetHierarchyPath(object);
    // An empty path is returned as it is, so no message ever shows a pair of empty quotes.
    if (path.empty())
        return path;
    return QueltStr("Scene hierarchy path \"") + path + "\"";
}

// --- Broadcast ----------------------------------------------------------------------

namespace
{
// While null, every class that has a handler counts as a possible receiver.
BroadcastReceiverTest gBroadcastReceiverTest = nullptr;

// Whether some class that handles the message may have a receiver. Game
// objects deliver only to components of such classes, so when none may,
// the broadcast has nothing to deliver and nothing else to do.
bool SomeClassMayReceive(const MessageIdentifier& message)
{
    // A negative ID or one past the table's count can't have a handler. Both are ruled out here,
    // before the ID is used to query the table.
    const int messageID = message.messageID;
    if (messageID < 0 || !HasMessageHandlerTable())
        return false;
    const MessageHandler& handler = GetMessageHandler();
    if (messageID >= handler.GetMessageCount())
        return false;
    for (int classID = 0; classID < handler.GetClassCount(); ++classID)
        if (handler.HasMessageHandler(classID, messageID) &&
            (gBroadcastReceiverTest == nullptr || gBroadcastReceiverTest(classID, messageID)))
            return true;
    return false;
}
} // namespace

void SetBroadcastReceiverTest(BroadcastReceiverTest test)
{
    gBroadcastReceiverTest = test;
}

void BroadcastMessageToActiveGameObjects(const MessageIdentifier& message, MessageData& data)
{
    // Application-wide messages (focus, pause, quit, a loaded scene) mostly
    // have no receiver at all: then the walk over every game object, which
    // costs milliseconds in a large scene, is skipped.
    if (!SomeClassMayReceive(message))
        return;
    // IDs first: a receiver may create or destroy game objects.
    dynamic_array<int> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(ClassID(GameObject), ids, false);
    for (int id : ids)
    {
        // Looked up again for each ID: null means the object is gone since the list was taken.
        // Objects created during the broadcast aren't in the list and don't get the message.
        Object* object = Object::IDToPointer(id);
        if (object == nullptr)
            continue;
        GameObject* go = static_cast<GameObject*>(object);
        // Asked just before delivery, so an object that an earlier receiver switched off is passed
        // over.
        if (go->IsActive())
            go->SendMessageAny(message, data);
    }
}

} // namespace Quelt
