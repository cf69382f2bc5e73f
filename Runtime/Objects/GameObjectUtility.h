#pragma once
// Searches over the active game objects and component lists, the texts that
// name objects in messages and in the script API, and the broadcast of a
// message to every active game object. Owns nothing; reads the game object
// structures. Main thread only.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/QueltStr.h"

class Object;
struct MessageIdentifier;
struct MessageData;

namespace Quelt
{
class GameObject;
class Component;

// Tag searches walk the active lists oldest-linked first; tag 0 is never found.
GameObject* FindGameObjectWithTag(uint32_t tag);
void FindGameObjectsWithTag(uint32_t tag, dynamic_array<GameObject*>& result);
// The first active main-camera-tagged game object whose camera is enabled.
GameObject* FindMainCamera();

// Tag names are resolved through the tag manager's lookup, installed by the
// tag manager (it returns -1 for an unknown name). Without one every name is
// unknown.
typedef int TagNameLookupFunction(const char* name);
void SetTagNameLookup(TagNameLookupFunction* lookup);
// For the script API's tag setters and searches: the tag index, or -1 with
// `error` set to the text the binding raises ("Tag: tag name is null." for a
// null name, "Tag: <name> is not defined." for an unknown one).
int TagNameToTagForScripts(const char* utf8Name, QueltStr& error);

// Script classes live in the scripting runtime; it installs these to answer
// for a script behaviour's class (short name for component descriptions,
// full name for the script API's type name, and whether it is or derives
// from a given script class). Without them script behaviours have no class.
struct ScriptClassQueries
{
    const char* (*className)(const Object& behaviour) = nullptr;
    const char* (*fullClassName)(const Object& behaviour) = nullptr;
    bool (*isOrDerivesFrom)(const Object& behaviour, const Object& scriptAsset) = nullptr;
};
void SetScriptClassQueries(const ScriptClassQueries& queries);

// Component searches, list order.
Component* QueryComponentByClassOrScript(const GameObject& gameObject, int classID, const Object* scriptAsset);
Component* QueryComponentExactTypeInParents(const GameObject& gameObject, int classID);
void CollectComponentsDerivedFrom(const GameObject& gameObject, int classID, dynamic_array<Component*>& result);
// Each game object decides by its own state; children are visited regardless.
void CollectComponentsInChildren(const GameObject& gameObject, bool includeInactive, int classID,
                                 dynamic_array<Component*>& result);
// Pre-order, active or not.
void CollectComponentsInHierarchy(const GameObject& gameObject, int classID, dynamic_array<Component*>& result);
Object* AsScriptBehaviour(Object* object);

// Descriptions.
QueltStr GetComponentDescription(const Component& component);
QueltStr GetObjectDescription(const Object* object);
QueltStr GetHierarchyPath(const Object* object);
QueltStr GetHierarchyPathMessage(const Object* object);

// Sends `message` to every live game object that is active in the hierarchy.
// When no class that handles the message can have a receiver (see below),
// no game object is visited: the broadcast could reach none.
void BroadcastMessageToActiveGameObjects(const MessageIdentifier& message, MessageData& data);

// A class-wide answer for broadcasts: false when no object of the class can
// handle the message now (its objects decide one by one, and none would).
// Installed by the scripting runtime for its behaviours; without one, or
// for other classes, every class that handles a message may receive it.
// Main thread.
typedef bool (*BroadcastReceiverTest)(int classID, int messageID);
void SetBroadcastReceiverTest(BroadcastReceiverTest test);

} // namespace Quelt
