// Delivery of one animation event to the scripts of a game object: the
// function is looked up by name below the engine's behaviour class, and its
// one parameter (if any) chooses which of the event's values it receives.
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Clips/AnimationClipBindings.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingMethodInvoker.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"

#include <cstring>

namespace
{
// Compares the declared return type by its exact name and namespace, so a method declared to
// return a generic enumerator, or a class implementing the interface, does not count. A null type
// gives false.
bool IsEnumerator(MonoType* type)
{
    ScriptingClassPtr klass = type ? Scripting::ClassFromType(type) : nullptr;
    const char* name = klass ? Scripting::GetClassName(klass) : nullptr;
    const char* nameSpace = klass ? Scripting::GetClassNamespace(klass) : nullptr;
    return name && nameSpace && std::strcmp(name, "IEnumerator") == 0 &&
           std::strcmp(nameSpace, "System.Collections") == 0;
}

bool IsEngineClass(ScriptingClassPtr klass, const char* name)
{
    const char* nameSpace = Scripting::GetClassNamespace(klass);
    return nameSpace != nullptr && std::strcmp(nameSpace, "QueltEngine") == 0 &&
           std::strcmp(Scripting::GetClassName(klass), name) == 0;
}

// The argument for the method's single parameter; false when the parameter
// takes none of the event's values.
bool AddEventArgument(const AnimationEvent& event, ScriptingClassPtr parameter, ScriptingArguments& arguments)
{
    // The exact types are tested first, then enums, then classes below the engine's Object. An
    // enum reads the same field as an int: with intParameter 3, an enum parameter receives its
    // member of value 3.
    const CommonScriptingClasses& common = GetScriptingManager().GetCommonClasses();
    if (parameter == common.floatSingle)
        arguments.AddFloat(event.floatParameter);
    else if (parameter == common.int32)
        arguments.AddInt(event.intParameter);
    else if (parameter == common.string)
        arguments.AddString(event.data);
    else if (Scripting::IsEnumClass(parameter))
        arguments.AddEnum(event.intParameter);
    else if (ScriptingClassPtr objectClass = GetScriptingManager().ClassIDToScriptingClass(ClassID(Object));
             objectClass != nullptr && Scripting::IsSubclassOf(parameter, objectClass))
    {
        // An instance ID of 0 means no reference, so nothing is looked up and the method is called
        // with null rather than refused.
        Object* referenced = event.objectReferenceParameter.GetInstanceID() != 0
                                 ? static_cast<Object*>(event.objectReferenceParameter)
                                 : nullptr;
        ScriptingObjectPtr wrapper = referenced != nullptr ? Scripting::ScriptingWrapperFor(referenced) : nullptr;
        // A reference of another class, such as a material for a Transform parameter, is refused:
        // the method may rely on its declared type. The caller then logs the error.
        if (wrapper != nullptr && !Scripting::IsSubclassOf(Scripting::GetObjectClass(wrapper), parameter))
            return false;
        arguments.AddObject(wrapper);
    }
    else
        return false;
    return true;
}

// A behaviour with no instance, no class or no such function is passed over silently; a function
// that is found but has unusable parameters is logged.
void DeliverToBehaviour(AnimationEvent& event, MonoBehaviour& behaviour)
{
    ScriptingObjectPtr instance = behaviour.GetInstance();
    ScriptingClassPtr klass = behaviour.GetScriptClass();
    if (instance == nullptr || klass == nullptr)
        return;
    // Names come from data: only the script's own classes are searched, not
    // the engine's behaviour classes below them.
    ScriptingClassPtr stop = GetScriptingManager().ClassIDToScriptingClass(ClassID(MonoBehaviour));
    const ScriptingMethodMono method = Scripting::FindMethodUpTo(event.functionName.c_str(), klass, stop);
    if (!method.IsValid())
        return;

    ScriptingMethodInvoker invoker(method);
    invoker.SetTarget(instance);
    invoker.SetInstanceID(behaviour.GetInstanceID());
    const int parameters = Scripting::GetMethodParamCount(method);
    // Two or more parameters leave this false and end in the error below.
    bool ok = parameters == 0;
    if (parameters == 1)
    {
        MonoType* type = Scripting::GetMethodParamType(method, 0);
        ScriptingClassPtr parameter = type ? Scripting::ClassFromType(type) : nullptr;
        if (parameter != nullptr && IsEngineClass(parameter, "AnimationEvent"))
        {
            ScriptingObjectPtr managed = AnimationEventToManaged(event);
            ok = managed != nullptr;
            invoker.Arguments().AddObject(managed);
        }
        else
            ok = parameter != nullptr && AddEventArgument(event, parameter, invoker.Arguments());
    }
    if (!ok)
    {
        ErrorStringObject(Format("Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 "
                                 "parameters and the parameter can only be: string, float, int, enum, Object and "
                                 "AnimationEvent.",
                                 Scripting::GetMethodName(method), Scripting::GetClassName(klass))
                              .c_str(),
                          behaviour.GetInstanceID());
        return;
    }
    // The old setting is put back rather than cleared, so a delivery nested inside another handler
    // does not switch it off for the outer one. A script's exception comes back through the
    // pointer, so the restore also runs after a throw.
    const bool previous = GetDisableImmediateDestruction();
    SetDisableImmediateDestruction(true);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = invoker.Invoke(&exception);
    SetDisableImmediateDestruction(previous);
    // A coroutine starts only if the script returned an enumerator without an exception and its
    // managed object is still tied to this behaviour, since the call itself may have cut that tie.
    if (exception == nullptr && result != nullptr && IsEnumerator(Scripting::GetMethodReturnType(method)) &&
        Scripting::GetCachedPtrFromScriptingWrapper(instance) == &behaviour)
    {
        const MonoBehaviourCoroutineHooks& hooks = GetMonoBehaviourCoroutineHooks();
        if (hooks.startCoroutineFromEnumerator != nullptr)
            hooks.startCoroutineFromEnumerator(behaviour, result, method);
    }
}
} // namespace

// The result says that the object was active, not that a function was found: a name no script has
// still gives true. The target only leads to its game object, whose scripts are offered the event
// in component order.
bool FireAnimationEvent(AnimationEvent& event, Quelt::Component& target, AnimationState* state,
                        const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo)
{
    Quelt::GameObject* gameObject = target.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return false;
    // The count is read again on each pass because a handler can add or remove components.
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Quelt::Component& component = gameObject->GetComponentAtIndex(i);
        if (component.GetClassID() != ClassID(MonoBehaviour))
            continue;
        event.stateSender = state;
        event.animatorStateInfo = stateInfo;
        event.animatorClipInfo = clipInfo;
        DeliverToBehaviour(event, static_cast<MonoBehaviour&>(component));
        // The three pointers are lent by the caller for this delivery; left in place, a kept event
        // could point at something already gone.
        event.stateSender = nullptr;
        event.animatorStateInfo = nullptr;
        event.animatorClipInfo = nullptr;
    }
    return true;
}
