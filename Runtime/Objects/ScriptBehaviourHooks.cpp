/*
 * Stores one table of scripting callbacks by value and uses it to find a component's managed class
 * and test it against a type. An unset callback yields null or false, so both queries work before
 * hooks are installed; installing a default-constructed table removes them.
 */
#include "Runtime/Objects/ScriptBehaviourHooks.h"

#include "Runtime/Objects/ClassIDType.h"
#include "Runtime/Objects/Object.h"

namespace
{
ScriptBehaviourHooks gHooks;
}

void SetScriptBehaviourHooks(const ScriptBehaviourHooks& hooks)
{
    gHooks = hooks;
}

const ScriptBehaviourHooks& GetScriptBehaviourHooks()
{
    return gHooks;
}

ScriptingClassPtr ScriptingClassOfComponent(const Object& component)
{
    if (component.IsDerivedFrom(kClassID_MonoBehaviour))
        return gHooks.behaviourClass ? gHooks.behaviourClass(component) : nullptr;
    return gHooks.classForClassID ? gHooks.classForClassID(component.GetClassID()) : nullptr;
}

bool ComponentSatisfiesType(const Object& component, ScriptingClassPtr type)
{
    ScriptingClassPtr klass = ScriptingClassOfComponent(component);
    return klass != nullptr && type != nullptr && gHooks.isSubclassOf != nullptr && gHooks.isSubclassOf(klass, type);
}
