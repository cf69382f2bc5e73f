#pragma once
// Script calls by name: messages, which call at once every method of a name
// on the script behaviours of a game object (and its descendants, or its
// ancestors), and delayed invocations of a behaviour's parameterless method
// through the delayed-call manager, once or repeatedly. Receivers may
// destroy game objects: the walks look each one up again by instance ID.
// Main thread only.

#include "Runtime/Mono/ScriptingTypes.h"

class MonoBehaviour;
class Object;
namespace Quelt
{
class GameObject;
}

// True when a receiver was found. The options are passed along unused.
bool SendMessageToGameObject(Quelt::GameObject& gameObject, const char* name, ScriptingObjectPtr argument, int options);
bool BroadcastMessageToGameObject(Quelt::GameObject& gameObject, const char* name, ScriptingObjectPtr argument,
                                  int options);
bool SendMessageUpwardsFromGameObject(Quelt::GameObject& gameObject, const char* name, ScriptingObjectPtr argument,
                                      int options);

// A null behaviour counts as instance ID 0. A repeat rate that is neither 0
// nor above 0.00001 raises the engine's exception (never returns).
void InvokeFromScript(MonoBehaviour* behaviour, ScriptingStringPtr name, float delay, float repeatRate);
void CancelInvokeByName(MonoBehaviour* behaviour, ScriptingStringPtr name);
void CancelAllInvokes(MonoBehaviour* behaviour);
bool IsInvokingByName(MonoBehaviour* behaviour, ScriptingStringPtr name);
bool IsInvokingAny(MonoBehaviour* behaviour);

// The pending invocation's call and its name's clean-up.
void InvokeDelayedCall(Object* behaviour, void* name);
void FreeInvokeName(void* name);
bool InvokeNameEquals(void* name, void* otherName);

// The script calls above, by their managed names; registered from the
// generated tables.
namespace ScriptMessageICalls
{
void GameObject_SendMessage(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr value, int options);
void GameObject_BroadcastMessage(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr value,
                                 int options);
void GameObject_SendMessageUpwards(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr value,
                                   int options);
void Component_SendMessage(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr value, int options);
void Component_BroadcastMessage(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr value,
                                int options);
void Component_SendMessageUpwards(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr value,
                                  int options);
void MonoBehaviour_Invoke(ScriptingObjectPtr self, ScriptingStringPtr name, float time);
void MonoBehaviour_InvokeRepeating(ScriptingObjectPtr self, ScriptingStringPtr name, float time, float rate);
void MonoBehaviour_CancelInvoke(ScriptingObjectPtr self, ScriptingStringPtr name);
void MonoBehaviour_Internal_CancelInvokeAll(ScriptingObjectPtr self);
bool MonoBehaviour_IsInvoking(ScriptingObjectPtr self, ScriptingStringPtr name);
bool MonoBehaviour_Internal_IsInvokingAll(ScriptingObjectPtr self);
} // namespace ScriptMessageICalls
