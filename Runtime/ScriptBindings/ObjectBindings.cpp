/*
 * Carries script calls on objects, components and game objects over to the engine. Most functions
 * follow one path: resolve the wrapper to its native object, make one engine call and wrap the
 * result. Self gives a reference and serves calls that need a live object, while ObjectArgument
 * gives a pointer that may be null and is used where that is acceptable. Errors reach the script
 * either as a raised exception or as a logged message with a null result. As a raise skips
 * destructors, the code that may raise is placed where no string or array is alive.
 */
#include "Runtime/ScriptBindings/ObjectBindings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Objects/Behaviours/TagManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/PrimitiveObjects.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Objects/Transform/TransformPath.h"
#include "Runtime/Player/SceneManager/PlayerSceneManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Mono/ScriptingDestroy.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <cstdio>
#include <cstring>

using ScriptBindings::Self;
using ScriptBindings::WrapperFor;

namespace
{
// A tag name as the script API takes it: a null name raises the
// null-reference exception, an unknown one the engine exception. The error
// text is copied out first, since a raise runs no destructor.
uint32_t TagFromScriptingString(ScriptingStringPtr name)
{
    // A plain stack buffer needs no destructor, so it can still hold the text when the raise
    // leaves this function.
    char message[kRaiseMessageSize];
    bool isNull = false;
    {
        // The strings live only inside this block and are released at its end, before either raise
        // below.
        const ICallString text(name);
        isNull = text.IsNull();
        const QueltStr utf8 = text.AsUTF8();
        QueltStr error;
        // Null is passed on as null, since the UTF-8 copy alone would look the same as an empty
        // name.
        const int tag = Quelt::TagNameToTagForScripts(isNull ? nullptr : utf8.c_str(), error);
        // Only -1 means failure, so the cast to unsigned is made after that value is ruled out.
        if (tag != -1)
            return uint32_t(tag);
        // Text longer than the buffer is cut to fit. The "%s" here and in the raises keeps a
        // percent sign in a tag name from being read as a format.
        std::snprintf(message, sizeof message, "%s", error.c_str());
    }
    if (isNull)
        Scripting::RaiseNullException("%s", message);
    Scripting::RaiseQueltException("%s", message);
}
} // namespace

namespace ObjectICalls
{
ScriptingArrayPtr Object_FindObjectsOfType(ScriptingObjectPtr type)
{
    // The second argument is the sole difference from the IncludingAssets form, which passes 0.
    return FindAllObjectsOfType(type, 1);
}
ScriptingArrayPtr Object_FindObjectsOfTypeIncludingAssets(ScriptingObjectPtr type)
{
    return FindAllObjectsOfType(type, 0);
}
// A null or destroyed object is ignored.
void Object_DontDestroyOnLoad(ScriptingObjectPtr object)
{
    Object* native = ScriptBindings::ObjectArgument<Object>(object);
    // Without a scene manager the call does nothing either, as there is no one to keep the object.
    PlayerSceneManager* manager = GetPlayerSceneManagerPtr();
    if (native != nullptr && manager != nullptr)
        manager->DontDestroyOnLoad(*native);
}
ScriptingObjectPtr Object_Internal_CloneSingle(ScriptingObjectPtr source)
{
    return WrapperFor(CloneObjectAndRename(Self<Object>(source)));
}
ScriptingObjectPtr Object_INTERNAL_CALL_Internal_InstantiateSingle(ScriptingObjectPtr source, const Vector3f* position,
                                                                   const Quaternionf* rotation)
{
    Object& object = Self<Object>(source);
    // Both pose pointers are dereferenced without a check, so the caller must pass valid ones.
    return WrapperFor(InstantiateObjectAtPose(object, *position, *rotation));
}
int Object_get_hideFlags(ScriptingObjectPtr self)
{
    return Self<Object>(self).GetHideFlags();
}
void Object_set_hideFlags(ScriptingObjectPtr self, int flags)
{
    Self<Object>(self).SetHideFlags(flags);
}
// Live objects, then objects that a loaded file can still bring back.
bool Object_DoesObjectWithInstanceIDExist(int instanceID)
{
    // ID 0 stands for no object, so it is answered before any lookup.
    if (instanceID == 0)
        return false;
    if (Object::IDToPointer(instanceID) != nullptr)
        return true;
    // Asked first because the lookup below needs an existing persistent manager. Without one, only
    // live objects count.
    if (!IsPersistentManagerCreated())
        return false;
    // The object of a loaded file whose stored class this player can make.
    const int classID = GetPlayerPersistentManager().GetSerializedClassID(instanceID);
    // A negative class ID skips the type lookup. A null type or an abstract class gives false,
    // because no object could be made from the stored data.
    const Object::RTTI* rtti = classID >= 0 ? Object::ClassIDToRTTI(classID) : nullptr;
    return rtti != nullptr && !rtti->isAbstract;
}

void Object_Destroy(ScriptingObjectPtr object, float delay)
{
    // Hands on the instance ID, not the native object. With a delay this matters: an ID can still
    // be looked up after the object is gone, while a kept pointer would dangle.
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
    // The object is resolved before the string is made, so a raise for a bad wrapper leaves no
    // string behind. The UTF-8 copy is a named local because SetName gets a pointer into it.
    Object& object = Self<Object>(self);
    const QueltStr utf8 = ICallString(name).AsUTF8();
    object.SetName(utf8.c_str());
}
ScriptingStringPtr Object_ToString(ScriptingObjectPtr object)
{
    // ObjectArgument lets a null or destroyed object through as a null pointer, so describing one
    // does not fail at this point.
    const QueltStr text = Quelt::GetObjectDescription(ScriptBindings::ObjectArgument<Object>(object));
    return ScriptBindings::NewString(text.c_str());
}

ScriptingObjectPtr Component_get_transform(ScriptingObjectPtr self)
{
    Quelt::Component& component = Self<Quelt::Component>(self);
    Quelt::GameObject* gameObject = component.GetGameObjectPtr();
    // A detached component raises here, whereas Component_get_gameObject passes the null on to
    // WrapperFor.
    if (gameObject == nullptr)
        Scripting::RaiseQueltException("The component is not attached to any game object!");
    return WrapperFor(gameObject->QueryComponentTransform());
}
ScriptingObjectPtr Component_get_gameObject(ScriptingObjectPtr self)
{
    return WrapperFor(Self<Quelt::Component>(self).GetGameObjectPtr());
}
bool Component_CompareTag(ScriptingObjectPtr self, ScriptingStringPtr tag)
{
    Quelt::Component& component = Self<Quelt::Component>(self);
    // The tag is resolved before the game object is looked at, so an unknown tag raises even for a
    // detached component. With a valid tag, a detached component gives false.
    const uint32_t wanted = TagFromScriptingString(tag);
    Quelt::GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr && gameObject->GetTag() == wanted;
}

// Types 0 to 5; null for any other.
ScriptingObjectPtr GameObject_CreatePrimitive(int type)
{
    return WrapperFor(CreatePrimitive(type));
}
ScriptingObjectPtr GameObject_FindGameObjectWithTag(ScriptingStringPtr tag)
{
    // An unknown tag raises before the search starts, so a null result means that no object was
    // found for a known tag.
    return WrapperFor(Quelt::FindGameObjectWithTag(TagFromScriptingString(tag)));
}
ScriptingArrayPtr GameObject_FindGameObjectsWithTag(ScriptingStringPtr tag)
{
    // Must come before the array below: a raise for a bad tag would skip the array's destructor.
    const uint32_t wanted = TagFromScriptingString(tag);
    dynamic_array<Quelt::GameObject*> found;
    Quelt::FindGameObjectsWithTag(wanted, found);
    // The elements are object references, so each slot is pointer-sized: three matches give three
    // such slots, and no match asks for an array of length 0.
    ScriptingArrayPtr array =
        Scripting::NewManagedArray(Scripting::ClassForClassID(ClassID(GameObject)), sizeof(void*), found.size());
    // The array is tested in the loop condition, so if none could be made the filling is skipped
    // and null is returned.
    for (size_t i = 0; array && i < found.size(); ++i)
        Scripting::SetArrayElementObject(array, i, WrapperFor(found[i]));
    return array;
}
ScriptingStringPtr GameObject_get_tag(ScriptingObjectPtr self)
{
    Quelt::GameObject& gameObject = Self<Quelt::GameObject>(self);
    Object* manager = GetManagerPtrFromContext(ManagerContext::kTagManager);
    // A missing tag manager is treated like a tag without a name: both give the empty string and
    // end in the raise below.
    const char* name = manager ? static_cast<TagManager*>(manager)->GetTagName(gameObject.GetTag()).c_str() : "";
    if (*name == '\0')
        Scripting::RaiseQueltException("GameObject has undefined tag!");
    return ScriptBindings::NewString(name);
}
void GameObject_set_tag(ScriptingObjectPtr self, ScriptingStringPtr tag)
{
    Quelt::GameObject& gameObject = Self<Quelt::GameObject>(self);
    // The name is resolved before SetTag runs, so a null or unknown tag raises and the old tag
    // stays.
    gameObject.SetTag(TagFromScriptingString(tag));
}
bool GameObject_CompareTag(ScriptingObjectPtr self, ScriptingStringPtr tag)
{
    Quelt::GameObject& gameObject = Self<Quelt::GameObject>(self);
    // An unknown tag raises instead of comparing as false, so false means a known tag that
    // differs.
    return gameObject.GetTag() == TagFromScriptingString(tag);
}
void GameObject_SetActiveRecursively(ScriptingObjectPtr self, bool active)
{
    Self<Quelt::GameObject>(self).SetActiveRecursivelyDeprecated(active);
}
// The player keeps no static flag: the setter only checks its object.
void GameObject_set_isStatic(ScriptingObjectPtr self, bool)
{
    Self<Quelt::GameObject>(self);
}
bool GameObject_get_isStatic(ScriptingObjectPtr self)
{
    Self<Quelt::GameObject>(self);
    return false;
}
// The handle of the scene that holds the game object's transform; 0 without
// a transform or a scene.
void GameObject_INTERNAL_get_scene(ScriptingObjectPtr self, int* out)
{
    Transform* transform = Self<Quelt::GameObject>(self).QueryComponentTransform();
    QueltScene* scene = transform ? transform->GetScene() : nullptr;
    // A missing scene manager also gives 0. The result is written on each path, so the caller
    // never reads an unset value.
    RuntimeSceneManager* manager = GetRuntimeSceneManagerPtr();
    *out = scene && manager ? manager->GetSceneHandle(*scene) : 0;
}
ScriptingObjectPtr GameObject_Find(ScriptingStringPtr path)
{
    // Declared outside the block so that the path string is released before the wrapper is made.
    Transform* found = nullptr;
    {
        const QueltStr utf8 = ICallString(path).AsUTF8();
        found = FindTransformByPathFromRoots(utf8.c_str());
    }
    // The transform must be tested first, since its game object is read through it. A path that
    // matches nothing gives null.
    return found ? WrapperFor(found->GetGameObjectPtr()) : nullptr;
}

// A null name gives "New Game Object", an empty one an empty name.
void GameObject_Internal_CreateGameObject(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // Kept as a named local because IsNull is needed after the conversion: the UTF-8 copy cannot
    // tell null from empty.
    const ICallString text(name);
    const QueltStr utf8 = text.AsUTF8();
    Quelt::GameObject& gameObject = CreateGameObject(text.IsNull() ? nullptr : utf8.c_str());
    // The script's constructor already has its managed object, so the new native object is tied to
    // that one and no second wrapper is returned.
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
    // Reports the state in the hierarchy, where activeSelf reports the object's own flag. An
    // active child below an inactive parent gives true there and false here.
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
    // A failure that left no text is not logged; the script then sees only the null result.
    if (component == nullptr && !error.empty())
        ErrorStringObject(error.c_str(), gameObject.GetInstanceID());
    return WrapperFor(component);
}

// A script class becomes a script behaviour of that class; any other type
// must name an engine class. Failures are logged and give null.
ScriptingObjectPtr GameObject_Internal_AddComponentWithType(ScriptingObjectPtr self, ScriptingObjectPtr type)
{
    Quelt::GameObject& gameObject = Self<Quelt::GameObject>(self);
    // A null type and one without a class end in the same warning. The code below relies on klass
    // being set when it reads the class name.
    ScriptingClassPtr klass = type ? Scripting::ClassFromSystemType(type) : nullptr;
    if (klass == nullptr)
    {
        WarningStringObject("AddComponent asking for invalid type", gameObject.GetInstanceID());
        return nullptr;
    }
    QueltStr error;
    Quelt::Component* component = nullptr;
    ScriptingClassPtr behaviour = GetCoreScriptingClasses().MonoBehaviour;
    // The base class itself is kept out of this branch: it names no script, so it goes through the
    // engine lookup, which passes a null script class.
    if (behaviour && Scripting::IsSubclassOfNoInterfaces(klass, behaviour) && klass != behaviour)
        component = AddComponentWithRequirements(gameObject, ClassID(MonoBehaviour), klass, &error);
    else
    {
        const char* nameSpace = Scripting::GetClassNamespace(klass);
        // The namespace must match exactly. A game's own class named Transform outside
        // "QueltEngine" is therefore not taken for the engine's, and neither is one in a nested
        // namespace.
        const int classID = nameSpace && std::strcmp(nameSpace, "QueltEngine") == 0
                                ? Object::StringToClassID(Scripting::GetClassName(klass))
                                : -1;
        // The -1 test comes first so that the derivation check sees only known classes. An engine
        // class that is not a component is refused here too.
        if (classID == -1 || !Object::IsDerivedFromClassID(classID, ClassID(Component)))
        {
            const QueltStr message = Format("AddComponent asking for \"%s\" which is not a Quelt engine type.",
                                            Scripting::GetClassName(klass));
            WarningStringObject(message.c_str(), gameObject.GetInstanceID());
            return nullptr;
        }
        component = AddComponentWithRequirements(gameObject, classID, nullptr, &error);
    }
    // Both branches meet here with a request that was valid in form, so what remains is a failure
    // to add the component, logged as an error and not as a warning.
    if (component == nullptr && !error.empty())
        ErrorStringObject(error.c_str(), gameObject.GetInstanceID());
    return WrapperFor(component);
}
} // namespace ObjectICalls
