#include "Runtime/Mono/ScriptMessages.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/Behaviours/DelayedCallManager.h"
#include "Runtime/Objects/ClassIDType.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <cstring>

namespace
{
template <class T> bool IsA(const Object* object)
{
    return object->IsDerivedFrom(T::GetClassIDStatic());
}

Quelt::GameObject* GameObjectForID(int instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    return object && IsA<Quelt::GameObject>(object) ? static_cast<Quelt::GameObject*>(object) : nullptr;
}

// Calls the method on each script behaviour of an active game object;
// destroyed is set when a call destroyed the game object.
bool CallReceivers(Quelt::GameObject& gameObject, const char* name, ScriptingObjectPtr argument, bool& destroyed)
{
    destroyed = false;
    if (!gameObject.IsActive())
        return false;
    const int gameObjectID = gameObject.GetInstanceID();
    // By instance ID: a receiver may destroy the components after it.
    dynamic_array<int32_t> behaviours(kMemTempAlloc);
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (gameObject.GetComponentClassIDAtIndex(i) == ClassID(MonoBehaviour))
            behaviours.push_back(gameObject.GetComponentPtrAtIndex(i)->GetInstanceID());

    bool found = false;
    for (int32_t behaviourID : behaviours)
    {
        Object* object = Object::IDToPointer(behaviourID);
        if (object == nullptr || object->GetClassID() != ClassID(MonoBehaviour))
            continue;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(*object);
        if (behaviour.GetInstance() == nullptr)
            continue;
        const ScriptingMethodMono method = behaviour.FindMethod(name);
        if (!method.IsValid())
            continue;
        behaviour.StartCoroutineFromMethod(method, argument);
        found = true;
        if (GameObjectForID(gameObjectID) == nullptr)
        {
            destroyed = true;
            return true;
        }
    }
    return found;
}

bool Broadcast(int gameObjectID, const char* name, ScriptingObjectPtr argument)
{
    Quelt::GameObject* gameObject = GameObjectForID(gameObjectID);
    if (gameObject == nullptr)
        return false;
    bool destroyed = false;
    bool found = CallReceivers(*gameObject, name, argument, destroyed);
    if (destroyed)
        return true;
    Transform* transform = gameObject->QueryComponentTransform();
    if (transform == nullptr)
        return found;
    dynamic_array<int32_t> children(kMemTempAlloc);
    for (int i = 0; i < transform->GetChildrenCount(); ++i)
        children.push_back(transform->GetChild(i).GetGameObjectInstanceID());
    for (int32_t childID : children)
        if (GameObjectForID(childID) != nullptr)
            found = Broadcast(childID, name, argument) || found;
    return found;
}

int InstanceIDOf(MonoBehaviour* behaviour)
{
    return behaviour ? behaviour->GetInstanceID() : 0;
}

// The runtime's UTF-8 copy, freed with the runtime's free; null for a null
// string.
char* ConvertName(ScriptingStringPtr name)
{
    return name ? gMono.mono_string_to_utf8(name) : nullptr;
}

const int kInvokeTimeMode = DelayedCallManager::kDelayedFixedStep | DelayedCallManager::kDelayedFrameStep;
} // namespace

bool SendMessageToGameObject(Quelt::GameObject& gameObject, const char* name, ScriptingObjectPtr argument, int)
{
    bool destroyed = false;
    return CallReceivers(gameObject, name, argument, destroyed);
}

bool BroadcastMessageToGameObject(Quelt::GameObject& gameObject, const char* name, ScriptingObjectPtr argument, int)
{
    return Broadcast(gameObject.GetInstanceID(), name, argument);
}

bool SendMessageUpwardsFromGameObject(Quelt::GameObject& gameObject, const char* name, ScriptingObjectPtr argument, int)
{
    int currentID = gameObject.GetInstanceID();
    bool found = false;
    while (Quelt::GameObject* current = GameObjectForID(currentID))
    {
        // The parent is taken before the calls, which may destroy the child.
        Transform* transform = current->QueryComponentTransform();
        Transform* parent = transform ? transform->GetParent() : nullptr;
        const int parentID = parent ? parent->GetGameObjectInstanceID() : 0;
        bool destroyed = false;
        found = CallReceivers(*current, name, argument, destroyed) || found;
        if (destroyed)
            return true;
        currentID = parentID;
        if (currentID == 0)
            break;
    }
    return found;
}

void InvokeDelayedCall(Object* object, void* name)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
    if (behaviour->GetInstance() == nullptr)
        return;
    // A name the script has no method of is the script's mistake: say so,
    // rather than let the call vanish.
    if (!behaviour->TryCallMethod(static_cast<const char*>(name)))
        ErrorStringObject(Format("Invoke: the script %s has no method %s to call",
                                 behaviour->GetScriptClassName().c_str(), static_cast<const char*>(name))
                              .c_str(),
                          behaviour->GetInstanceID());
}

void FreeInvokeName(void* name)
{
    gMono.g_free(name);
}

bool InvokeNameEquals(void* name, void* otherName)
{
    return std::strcmp(static_cast<const char*>(name), static_cast<const char*>(otherName)) == 0;
}

void InvokeFromScript(MonoBehaviour* behaviour, ScriptingStringPtr name, float delay, float repeatRate)
{
    if (!(repeatRate == 0.0f || repeatRate > 0.00001f))
        Scripting::RaiseQueltException("Invoke repeat rate has to be larger than 0.00001F)");
    char* utf8 = ConvertName(name);
    if (utf8 == nullptr)
        return;
    GetDelayedCallManager().ScheduleCall(&InvokeDelayedCall, InstanceIDOf(behaviour), delay, utf8, repeatRate,
                                         &FreeInvokeName, kInvokeTimeMode);
}

void CancelInvokeByName(MonoBehaviour* behaviour, ScriptingStringPtr name)
{
    char* utf8 = ConvertName(name);
    if (utf8 == nullptr)
        return;
    GetDelayedCallManager().CancelCalls(InstanceIDOf(behaviour), &InvokeDelayedCall, &InvokeNameEquals, utf8);
    gMono.g_free(utf8);
}

void CancelAllInvokes(MonoBehaviour* behaviour)
{
    GetDelayedCallManager().CancelCalls(InstanceIDOf(behaviour), &InvokeDelayedCall);
}

bool IsInvokingByName(MonoBehaviour* behaviour, ScriptingStringPtr name)
{
    char* utf8 = ConvertName(name);
    if (utf8 == nullptr)
        return false;
    const bool pending =
        GetDelayedCallManager().HasCall(InstanceIDOf(behaviour), &InvokeDelayedCall, &InvokeNameEquals, utf8);
    gMono.g_free(utf8);
    return pending;
}

bool IsInvokingAny(MonoBehaviour* behaviour)
{
    return GetDelayedCallManager().HasCall(InstanceIDOf(behaviour), &InvokeDelayedCall);
}

// ---------------------------------------------------------------------------
// Script calls.

namespace ScriptMessageICalls
{
template <class T> T* NativeOf(ScriptingObjectPtr self)
{
    Object* object = self ? static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(self)) : nullptr;
    if (object == nullptr || !IsA<T>(object))
        Scripting::RaiseNullExceptionObject(self);
    return static_cast<T*>(object);
}

// The names are copied before the call: a raise inside would not free them.
template <bool (*Send)(Quelt::GameObject&, const char*, ScriptingObjectPtr, int)>
void GameObjectMessage(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr value, int options)
{
    Quelt::GameObject* gameObject = NativeOf<Quelt::GameObject>(self);
    char* utf8 = ConvertName(name);
    if (utf8 == nullptr)
        return;
    Send(*gameObject, utf8, value, options);
    gMono.g_free(utf8);
}

template <bool (*Send)(Quelt::GameObject&, const char*, ScriptingObjectPtr, int)>
void ComponentMessage(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr value, int options)
{
    Quelt::Component* component = NativeOf<Quelt::Component>(self);
    Quelt::GameObject* gameObject = component->GetGameObjectPtr();
    if (gameObject == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    char* utf8 = ConvertName(name);
    if (utf8 == nullptr)
        return;
    Send(*gameObject, utf8, value, options);
    gMono.g_free(utf8);
}

void GameObject_SendMessage(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr value, int options)
{
    GameObjectMessage<&SendMessageToGameObject>(self, name, value, options);
}
void GameObject_BroadcastMessage(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr value,
                                 int options)
{
    GameObjectMessage<&BroadcastMessageToGameObject>(self, name, value, options);
}
void GameObject_SendMessageUpwards(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr value,
                                   int options)
{
    GameObjectMessage<&SendMessageUpwardsFromGameObject>(self, name, value, options);
}
void Component_SendMessage(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr value, int options)
{
    ComponentMessage<&SendMessageToGameObject>(self, name, value, options);
}
void Component_BroadcastMessage(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr value, int options)
{
    ComponentMessage<&BroadcastMessageToGameObject>(self, name, value, options);
}
void Component_SendMessageUpwards(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr value,
                                  int options)
{
    ComponentMessage<&SendMessageUpwardsFromGameObject>(self, name, value, options);
}

void MonoBehaviour_Invoke(ScriptingObjectPtr self, ScriptingStringPtr name, float time)
{
    InvokeFromScript(NativeOf<MonoBehaviour>(self), name, time, 0.0f);
}
void MonoBehaviour_InvokeRepeating(ScriptingObjectPtr self, ScriptingStringPtr name, float time, float rate)
{
    InvokeFromScript(NativeOf<MonoBehaviour>(self), name, time, rate);
}
void MonoBehaviour_CancelInvoke(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    CancelInvokeByName(NativeOf<MonoBehaviour>(self), name);
}
void MonoBehaviour_Internal_CancelInvokeAll(ScriptingObjectPtr self)
{
    CancelAllInvokes(NativeOf<MonoBehaviour>(self));
}
bool MonoBehaviour_IsInvoking(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    return IsInvokingByName(NativeOf<MonoBehaviour>(self), name);
}
bool MonoBehaviour_Internal_IsInvokingAll(ScriptingObjectPtr self)
{
    return IsInvokingAny(NativeOf<MonoBehaviour>(self));
}
} // namespace ScriptMessageICalls
