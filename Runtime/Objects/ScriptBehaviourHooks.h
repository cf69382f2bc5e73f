#pragma once
// What the object model asks of the scripting runtime about script
// behaviours (class 114) when it adds, destroys and clones components: their
// script assets and classes, the classes' component attributes, and the
// behaviours' own state. The scripting runtime installs them while it is
// loaded; without them there are no script classes and script behaviours
// are handled like any other component. Main thread.

#include "Runtime/Core/Containers/dynamic_array.h"

class Object;
class MonoScript;
typedef struct _MonoClass MonoClass;
typedef MonoClass* ScriptingClassPtr;

namespace Quelt
{
class Component;
}

struct ScriptBehaviourHooks
{
    // The script asset of a class, or null.
    MonoScript* (*findScriptAsset)(ScriptingClassPtr klass) = nullptr;
    // The first script asset whose class has that name, or null.
    MonoScript* (*findScriptByClassName)(const char* className) = nullptr;
    ScriptingClassPtr (*scriptAssetClass)(MonoScript& script) = nullptr;
    // The asset's script state (0 valid, negative reasons) and editor flag.
    int (*scriptState)(MonoScript& script, bool& isEditorScript) = nullptr;
    // The class's "GetParentTypeDisallowingMultipleInclusion", or null.
    ScriptingClassPtr (*parentTypeDisallowingMultipleInclusion)(ScriptingClassPtr klass) = nullptr;
    // The classes of the types the class requires, in order, nulls left out.
    void (*requiredComponentTypes)(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out) = nullptr;
    // Is or derives from (interfaces included).
    bool (*isSubclassOf)(ScriptingClassPtr klass, ScriptingClassPtr base) = nullptr;
    // The managed class that stands for an engine class, or null.
    ScriptingClassPtr (*classForClassID)(int classID) = nullptr;
    // A script behaviour's script class, or null.
    ScriptingClassPtr (*behaviourClass)(const Object& behaviour) = nullptr;
    const char* (*className)(ScriptingClassPtr klass) = nullptr;
    const char* (*classNamespace)(ScriptingClassPtr klass) = nullptr;
    // Gives a new behaviour its script (the asset when there is one).
    void (*assignScript)(Quelt::Component& behaviour, ScriptingClassPtr klass, MonoScript* asset) = nullptr;
    // The behaviour has begun its destroy notification.
    bool (*isDestroying)(const Object& behaviour) = nullptr;
    // A clone takes over its source's script before the fields are copied.
    void (*takeOverScript)(Object& clone, const Object& source) = nullptr;
    // A rect transform's driven properties are re-applied by script.
    void (*reapplyDrivenProperties)(Object& rectTransform) = nullptr;
};

void SetScriptBehaviourHooks(const ScriptBehaviourHooks& hooks);
const ScriptBehaviourHooks& GetScriptBehaviourHooks();

// The managed class that a component stands for: its script class for a
// script behaviour, else its engine class's managed class; null without
// hooks.
ScriptingClassPtr ScriptingClassOfComponent(const Object& component);
// The component stands for the class or a class derived from it.
bool ComponentSatisfiesType(const Object& component, ScriptingClassPtr type);
