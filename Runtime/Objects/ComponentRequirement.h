#pragma once
// Which components need, exclude or may repeat others on one game object,
// and the one path that adds components with those checks, plus the
// creation of game objects with components by name. The rule tables are
// built once on first use and kept until shut-down. Main thread only.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/QueltStr.h"

namespace Quelt
{
class Component;
class GameObject;
} // namespace Quelt

class Object;

// A managed script class; null for engine classes. Script requirements are
// the scripting runtime's, which has none to give without one installed.
typedef struct _MonoClass MonoClass;
typedef MonoClass* ScriptingClassPtr;
class MonoScript;

// The ascending lists (empty for a class without rules).
const dynamic_array<int>& GetRequiredComponentClasses(int classID);
const dynamic_array<int>& GetConflictingComponentClasses(int classID);
// Exact membership, no derivation.
bool AllowsMultipleInstances(int classID);

struct ComponentToAdd
{
    int classID;
    ScriptingClassPtr scriptClass;
};
typedef dynamic_array<ComponentToAdd> ComponentsToAdd;

// The recursive check: true when the class and every missing requirement may
// be added; toCreate then lists the deepest requirements first.
bool CollectComponentsToAdd(Quelt::GameObject& gameObject, int classID, ScriptingClassPtr scriptClass,
                            ComponentsToAdd& toCreate, ComponentsToAdd& pending, QueltStr* error);

// Checks, collects and creates; the component of classID or null. When a
// creation fails, the components this call created are destroyed again.
Quelt::Component* AddComponentWithRequirements(Quelt::GameObject& gameObject, int classID,
                                               ScriptingClassPtr scriptClass, QueltStr* error);

// One component, without the table checks.
Quelt::Component* CreateAndAttachComponent(Quelt::GameObject& gameObject, int classID, ScriptingClassPtr scriptClass,
                                           MonoScript* scriptAsset, QueltStr* error);

// By engine class name (a leading "QueltEngine." is dropped).
Quelt::Component* AddComponentByName(Quelt::GameObject& gameObject, const char* name, QueltStr* error);
// Names end with null; failures are logged and the next name is tried.
void AddComponentsByName(Quelt::GameObject& gameObject, const char* firstName, ...);

Quelt::GameObject& CreateGameObjectWithComponents(const char* name, const char* firstComponentName, ...);
Quelt::GameObject& CreateGameObjectWithHideFlags(const char* name, bool activate, int hideFlags,
                                                 const char* firstComponentName, ...);
// "New Game Object" for a null name; active, with a Transform.
Quelt::GameObject& CreateGameObject(const char* name);

// Reset, SmartReset, then AwakeFromLoad(kAwakeDefault).
void SmartResetObject(Object& object);
