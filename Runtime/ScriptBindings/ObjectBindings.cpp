#include "Runtime/ScriptBindings/ObjectBindings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingDestroy.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/ScriptBindings/BindingConventions.h"

using ScriptBindings::Self;
using ScriptBindings::WrapperFor;

namespace ObjectICalls
{
void Object_Destroy(ScriptingObjectPtr object, float delay)
{
    DestroyObjectFromScripting(Scripting::GetInstanceIDFromScriptingWrapper(object), delay);
}
void Object_DestroyImmediate(ScriptingObjectPtr object, bool allowDestroyingAssets)
{
    DestroyObjectImmediateFromScripting(ScriptBindings::ObjectArgument<Object>(object), allowDestroyingAssets);
}
ScriptingStringPtr Object_get_name(ScriptingObjectPtr self)
{
    return ScriptBindings::NewString(Self<Object>(self).GetName());
}
void Object_set_name(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Object& object = Self<Object>(self);
    const QueltStr utf8 = ICallString(name).AsUTF8();
    object.SetName(utf8.c_str());
}
ScriptingStringPtr Object_ToString(ScriptingObjectPtr object)
{
    const QueltStr text = Quelt::GetObjectDescription(ScriptBindings::ObjectArgument<Object>(object));
    return ScriptBindings::NewString(text.c_str());
}

ScriptingObjectPtr Component_get_transform(ScriptingObjectPtr self)
{
    Quelt::Component& component = Self<Quelt::Component>(self);
    Quelt::GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr)
        Scripting::RaiseQueltException("The component is not attached to any game object!");
    return WrapperFor(gameObject->QueryComponentTransform());
}
ScriptingObjectPtr Component_get_gameObject(ScriptingObjectPtr self)
{
    return WrapperFor(Self<Quelt::Component>(self).GetGameObjectPtr());
}

// A null name gives "New Game Object", an empty one an empty name.
void GameObject_Internal_CreateGameObject(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    const ICallString text(name);
    const QueltStr utf8 = text.AsUTF8();
    Quelt::GameObject& gameObject = CreateGameObject(text.IsNull() ? nullptr : utf8.c_str());
    Scripting::BindWrapperToObject(self, &gameObject);
}
ScriptingObjectPtr GameObject_get_transform(ScriptingObjectPtr self)
{
    return WrapperFor(Self<Quelt::GameObject>(self).QueryComponentTransform());
}
void GameObject_SetActive(ScriptingObjectPtr self, bool active)
{
    Self<Quelt::GameObject>(self).SetSelfActive(active);
}
bool GameObject_get_activeSelf(ScriptingObjectPtr self)
{
    return Self<Quelt::GameObject>(self).IsSelfActive();
}
bool GameObject_get_activeInHierarchy(ScriptingObjectPtr self)
{
    return Self<Quelt::GameObject>(self).IsActive();
}
int GameObject_get_layer(ScriptingObjectPtr self)
{
    return int(Self<Quelt::GameObject>(self).GetLayer());
}
void GameObject_set_layer(ScriptingObjectPtr self, int layer)
{
    Self<Quelt::GameObject>(self).SetLayer(layer);
}
// Failures are logged with the game object and give null.
ScriptingObjectPtr GameObject_AddComponentInternal(ScriptingObjectPtr self, ScriptingStringPtr className)
{
    Quelt::GameObject& gameObject = Self<Quelt::GameObject>(self);
    const QueltStr utf8 = ICallString(className).AsUTF8();
    QueltStr error;
    Quelt::Component* component = AddComponentByName(gameObject, utf8.c_str(), &error);
    if (component == nullptr && !error.empty())
        DebugStringToFile(error.c_str(), 0, __FILE__, __LINE__, kLogModeError, gameObject.GetInstanceID());
    return WrapperFor(component);
}
} // namespace ObjectICalls
