/*
 * Implements the script calls for quitting and for coroutines, and supplies the hooks through
 * which behaviours turn method results into coroutines. A call on a behaviour first resolves the
 * managed object with BehaviourOf, which raises a managed exception when there is no native
 * behaviour, and then forwards to the coroutine code. In the other direction, the managed
 * coroutine gives its record back through Coroutine_ReleaseCoroutine, which moves the work to the
 * main thread if needed. RecordOf depends on a fixed field position, and
 * CheckScriptingEngineFieldLayouts verifies that position against the loaded classes.
 */
#include "Runtime/Mono/ScriptingEngineBindings.h"

#include "Runtime/Core/Allocator/MainThreadMessageQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Mono/ComponentQueries.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptMessages.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingMethodInvoker.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/NativeValueHandles.h"
#include "Runtime/Player/PlayerLoop.h"

#include <cstring>

namespace EngineICalls
{
// ---------------------------------------------------------------------------
// Quit.

// The quit request that the message loop reads after the frame: the player
// quits then, sending OnApplicationQuit, unless a script cancels it.
void Application_Quit()
{
    // This just records the request and returns, so the calling script carries on with its next
    // statement.
    SetQuitRequested(true);
}

// ---------------------------------------------------------------------------
// Coroutines.

MonoBehaviour& BehaviourOf(ScriptingObjectPtr self)
{
    // A null self and a wrapper without a native object both give null here and end in the same
    // exception. The class is compared for equality, so a native object of another class is
    // refused too. The raise does not return, which is why the dereference below needs no further
    // check.
    Object* object = self ? static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(self)) : nullptr;
    if (object == nullptr || object->GetClassID() != ClassID(MonoBehaviour))
        Scripting::RaiseNullExceptionObject(self);
    return static_cast<MonoBehaviour&>(*object);
}

Coroutine* RecordOf(ScriptingObjectPtr managedCoroutine)
{
    if (managedCoroutine == nullptr)
        return nullptr;
    Coroutine* record = nullptr;
    // A managed object begins with a header of two pointers, followed by its first field, m_Ptr.
    // In a 64-bit process this copies the 8 bytes at offset 16. A change of field order in the
    // managed class would make this read something else.
    std::memcpy(&record, reinterpret_cast<const char*>(managedCoroutine) + 2 * sizeof(void*), sizeof(record));
    return record;
}

ScriptingObjectPtr MonoBehaviour_StartCoroutine_Auto(ScriptingObjectPtr self, ScriptingObjectPtr routine)
{
    return BehaviourOf(self).StartCoroutineFromEnumerator(routine);
}

ScriptingObjectPtr MonoBehaviour_StartCoroutine(ScriptingObjectPtr self, ScriptingStringPtr name,
                                                ScriptingObjectPtr value)
{
    // Resolved before the string is built: BehaviourOf may raise, and a raise skips destructors,
    // so a string made earlier would never free its memory.
    MonoBehaviour& behaviour = BehaviourOf(self);
    const QueltStr utf8 = scripting_cpp_string_for(name);
    return behaviour.StartCoroutineByNameForScript(utf8.c_str(), value);
}

void MonoBehaviour_StopCoroutine(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // The same order as in MonoBehaviour_StartCoroutine, for the same reason: no string may be
    // alive when BehaviourOf raises.
    MonoBehaviour& behaviour = BehaviourOf(self);
    const QueltStr utf8 = scripting_cpp_string_for(name);
    behaviour.StopCoroutineByName(utf8.c_str());
}

void MonoBehaviour_StopCoroutineViaEnumerator_Auto(ScriptingObjectPtr self, ScriptingObjectPtr routine)
{
    BehaviourOf(self).StopCoroutineByEnumerator(routine);
}

void MonoBehaviour_StopCoroutine_Auto(ScriptingObjectPtr self, ScriptingObjectPtr routine)
{
    // RecordOf passes a null routine on as a null record, so StopCoroutine can be called with
    // null.
    BehaviourOf(self).StopCoroutine(RecordOf(routine));
}

void MonoBehaviour_StopAllCoroutines(ScriptingObjectPtr self)
{
    StopAllCoroutinesOf(BehaviourOf(self));
}

// The finaliser runs on the runtime's finaliser thread; records belong to
// the main thread.
class ReleaseCoroutineMessage : public MainThreadMessage
{
public:
    explicit ReleaseCoroutineMessage(Coroutine* coroutine) : m_Coroutine(coroutine) {}
    void Run() override { Coroutine::ReleaseFromManaged(m_Coroutine); }

private:
    // The record must stay valid from the posting until Run, which is where the managed side's
    // claim on it ends.
    Coroutine* m_Coroutine;
};

// Takes the record pointer itself and not the managed object, so RecordOf is not involved. On the
// main thread the release happens before the call returns; from another thread it happens later,
// when the message runs.
void Coroutine_ReleaseCoroutine(void* record)
{
    Coroutine* coroutine = static_cast<Coroutine*>(record);
    if (coroutine == nullptr)
        return;
    if (Thread::CurrentThreadIsMainThread())
        Coroutine::ReleaseFromManaged(coroutine);
    else
        PostMainThreadMessage<ReleaseCoroutineMessage>(coroutine);
}

// ---------------------------------------------------------------------------
// What the behaviours call.

ScriptingObjectPtr InvokeMethodOrCoroutineChecked(MonoBehaviour& behaviour, const ScriptingMethodMono& method,
                                                  ScriptingObjectPtr instance)
{
    ScriptingMethodInvoker invoker(method);
    invoker.SetTarget(instance);
    invoker.SetInstanceID(behaviour.GetInstanceID());
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = invoker.Invoke(&exception);
    // After an exception there is no usable return value, so no coroutine is started from it. The
    // exception stays in this function: the caller receives just the result.
    if (!exception)
        behaviour.TryStartCoroutineFromResult(method, result);
    return result;
}

// Gives the member function CreateCoroutine the form of a plain function, which the hook table can
// point to.
void StartCoroutineFromMethodResult(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator,
                                    const ScriptingMethodMono& method)
{
    behaviour.CreateCoroutine(enumerator, method);
}

// ECMA-335 element types of the fields read in place.
const int kElementTypeR4 = 12;
const int kElementTypeIntPtr = 0x18;

} // namespace EngineICalls
using namespace EngineICalls;

// Native code reads these fields at the first field's place: a changed
// engine assembly is reported when it loads.
void CheckScriptingEngineFieldLayouts()
{
    // The results of the checks are not combined, so one mismatch does not hide the next: a single
    // load reports each class that differs.
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    CheckFirstField(core.WaitForSeconds, "m_Seconds", kElementTypeR4);
    CheckFirstField(core.Coroutine, "m_Ptr", kElementTypeIntPtr);
    CheckFirstField(core.AsyncOperation, "m_Ptr", kElementTypeIntPtr);
    CheckFirstField(core.WWW, "m_Ptr", kElementTypeIntPtr);
    CheckNativeValueHandleLayouts();
}

bool CheckFirstField(ScriptingClassPtr klass, const char* fieldName, int elementType)
{
    // A missing class is the core classes' to report.
    if (klass == nullptr)
        return true;
    MonoClassField* field = Scripting::FindFieldByName(klass, fieldName);
    // The offset counts from the start of the object, header included, so a first field sits at 16
    // in a 64-bit process. An instance field inherited from a base class would push it further
    // back and fail the check. A field that is not found skips the other two conditions and gets
    // the same error.
    if (field && Scripting::GetFieldOffset(field) == int(2 * sizeof(void*)) &&
        Scripting::GetTypeCode(Scripting::GetFieldType(field)) == elementType)
        return true;
    // The type is printed in hexadecimal: the float type, 12, appears as 0xc.
    ErrorString(Format("The engine assembly's class %s must have the field %s first, with element type 0x%x",
                       Scripting::GetClassName(klass), fieldName, unsigned(elementType))
                    .c_str());
    return false;
}

void InstallCoroutineHooks()
{
    MonoBehaviourCoroutineHooks hooks;
    hooks.invokeMethodOrCoroutineChecked = &InvokeMethodOrCoroutineChecked;
    hooks.startCoroutineFromEnumerator = &StartCoroutineFromMethodResult;
    hooks.stopAllCoroutines = &StopAllCoroutinesOf;
    SetMonoBehaviourCoroutineHooks(hooks);
}

void InstallScriptingEngineHooks()
{
    InstallCoroutineHooks();
}
