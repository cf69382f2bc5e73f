// Scriptable objects made by scripts: script behaviours without game object.

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
// Makes the native half for all three creation paths. It has no script class yet and may be null,
// so callers check it and set the class before anything else.
MonoBehaviour* NewScriptBehaviour()
{
    Object* object = Object::Produce(ClassID(MonoBehaviour), 0, kMemBaseObject, kCreateObjectDefault);
    return static_cast<MonoBehaviour*>(object);
}
} // namespace

// Returns null without a log message when the type is null or yields no class. The class is set
// before the reset and awake, so these already run on a behaviour that knows its script.
ScriptingObjectPtr Scripting::CreateScriptableObjectFromType(ScriptingObjectPtr systemType)
{
    ScriptingClassPtr klass = systemType ? Scripting::ClassFromSystemType(systemType) : nullptr;
    if (klass == nullptr)
        return nullptr;
    MonoBehaviour* behaviour = NewScriptBehaviour();
    if (behaviour == nullptr)
        return nullptr;
    behaviour->SetScriptClass(klass);
    ResetAndAwakeObject(*behaviour, true);
    return behaviour->GetInstance();
}

ScriptingObjectPtr Scripting::CreateScriptableObjectByName(const QueltStr& className)
{
    // Without a manager the script stays null, and the caller gets the same error as for an
    // unknown name.
    MonoManager* manager = GetMonoManagerPtr();
    MonoScript* script = manager ? manager->GetMonoScriptManager().FindScriptByClassName(className) : nullptr;
    if (script == nullptr)
    {
        ErrorString(
            Format("Instance of %s couldn't be created because there is no script with that name.", className.c_str())
                .c_str());
        return nullptr;
    }
    // The kind of script is checked before its class, so a script of another kind gets this
    // message even when it has no class either.
    if (script->GetScriptType() != kScriptTypeScriptableObjectDerived)
    {
        ErrorString(Format("Instance of %s couldn't be created. The the script class needs to derive from "
                           "ScriptableObject.",
                           className.c_str())
                        .c_str());
        return nullptr;
    }
    if (script->GetScriptClass() == nullptr)
    {
        ErrorString(Format("Instance of %s couldn't be created. All script needs to successfully compile first!",
                           className.c_str())
                        .c_str());
        return nullptr;
    }
    MonoBehaviour* behaviour = NewScriptBehaviour();
    if (behaviour == nullptr)
        return nullptr;
    // The behaviour is tied to the script object here, not just to a class as in the creation from
    // a type.
    behaviour->SetScript(PPtr<MonoScript>(script));
    ResetAndAwakeObject(*behaviour, true);
    return behaviour->GetInstance();
}

// Gives a native half to a managed object that a script made with new. The warning does not stop
// this: the object becomes usable all the same.
void Scripting::CreateScriptableObjectForInstance(ScriptingObjectPtr instance)
{
    // A nonzero ID means the object already has its native half, and a second one must not be
    // made.
    if (instance == nullptr || Scripting::GetInstanceIDFromScriptingWrapper(instance) != 0)
        return;
    ScriptingClassPtr klass = Scripting::GetObjectClass(instance);
    const char* nameSpace = Scripting::GetClassNamespace(klass);
    const char* name = Scripting::GetClassName(klass);
    // The dot is printed only with a namespace: class Item in Game gives "Game.Item must be
    // instantiated", while without one it is just "Item".
    const bool hasNameSpace = nameSpace != nullptr && *nameSpace;
    WarningString(Format("%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of new "
                         "%s.",
                         hasNameSpace ? nameSpace : "", hasNameSpace ? "." : "", name, name)
                      .c_str());
    MonoBehaviour* behaviour = NewScriptBehaviour();
    if (behaviour == nullptr)
        return;
    // Passing the instance binds the behaviour to the object that already exists.
    behaviour->SetScriptClass(klass, instance);
    ResetAndAwakeObject(*behaviour, true);
}
