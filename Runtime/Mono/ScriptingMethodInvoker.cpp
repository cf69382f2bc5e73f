/*
 * Runs managed methods through mono_runtime_invoke and turns a managed exception into a stored,
 * optionally logged result. Invoke, Call and the typed calls of both classes end in
 * InvokeWithArray, which tests the stack, makes the call and records the outcome in m_Exception.
 * Check is a separate step that only CheckAndInvoke takes by itself; the other calls go straight
 * to the runtime. A null result can mean a failed check, an exception or a managed null, so
 * callers that must tell them apart read the exception.
 */
#include "Runtime/Mono/ScriptingMethodInvoker.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingStackGuard.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/Object.h"

#include <cstring>

namespace
{
// What an empty argument list hands the runtime: every entry null. Shared
// and never written, so a call without arguments clears no list of its own.
void* const kNoArguments[ScriptingArguments::kMaxArguments] = {};
} // namespace

ScriptingObjectPtr ScriptingMethodCall::InvokeWith(ScriptingArguments& arguments, ScriptingExceptionPtr* exception)
{
    return InvokeWithArray(arguments.InMonoFormat(), exception);
}

// The exception pointer is written unconditionally, so it must not be null. Whatever the caller
// left in it is overwritten by the stack check before it is tested.
ScriptingObjectPtr ScriptingMethodCall::InvokeWithArray(void** arguments, ScriptingExceptionPtr* exception)
{
    // As Scripting::InvokeMethodWithArgumentArray, here where the compiler
    // sees it: a call that the stack has no room for fails as though the
    // method threw.
    ScriptingObjectPtr result = nullptr;
    *exception = Scripting::CheckStackRoomForManagedCall(m_Method.method);
    if (!*exception)
        result =
            gMono.mono_runtime_invoke(m_Method.method, m_Target, arguments, reinterpret_cast<MonoObject**>(exception));
    // Stored on success too, so GetException describes the latest call and an old exception does
    // not linger.
    m_Exception = *exception;
    if (!*exception)
        return result;
    if (m_LogException)
        Scripting::LogExceptionOfCall(*exception, m_InstanceID, m_Method.method);
    return nullptr;
}

ScriptingObjectPtr ScriptingMethodCall::Invoke(ScriptingExceptionPtr* exception)
{
    // The runtime only reads the array.
    return InvokeWithArray(const_cast<void**>(kNoArguments), exception);
}

// The null test comes first because the later ones read the method's signature. An instance method
// needs a target and a static one must have none; each mismatch is logged against m_InstanceID.
bool ScriptingMethodCall::Check()
{
    if (!m_Method.method)
    {
        ErrorString("Failed to call function because it was null");
        return false;
    }
    const bool isInstance = gMono.mono_signature_is_instance(gMono.mono_method_signature(m_Method.method));
    if (isInstance && !m_Target)
    {
        ErrorStringObject(Format("Failed to call instance function %s because the no object was provided",
                                 gMono.mono_method_get_name(m_Method.method))
                              .c_str(),
                          m_InstanceID);
        return false;
    }
    if (!isInstance && m_Target)
    {
        ErrorStringObject(Format("Failed to call static function %s because an object was provided",
                                 gMono.mono_method_get_name(m_Method.method))
                              .c_str(),
                          m_InstanceID);
        return false;
    }
    return true;
}

// Check and Invoke are virtual, so on a ScriptingMethodInvoker this also checks and passes its
// arguments. A failed check leaves m_Exception as the previous call set it.
ScriptingObjectPtr ScriptingMethodCall::CheckAndInvoke()
{
    if (!Check())
        return nullptr;
    ScriptingExceptionPtr exception = nullptr;
    return Invoke(&exception);
}

ScriptingObjectPtr ScriptingMethodCall::Call()
{
    ScriptingExceptionPtr exception = nullptr;
    return Invoke(&exception);
}

// The count of -1 accepts a method with any number of parameters. A null target leaves the method
// null, which Check then reports.
ScriptingMethodInvoker::ScriptingMethodInvoker(ScriptingObjectPtr target, const char* methodName)
{
    m_Target = target;
    if (target)
        m_Method = Scripting::FindMethodByName(gMono.mono_object_get_class(target), methodName, -1);
}

ScriptingMethodInvoker::ScriptingMethodInvoker(const char* assemblyName, const char* nameSpace, const char* className,
                                               const char* methodName)
{
    m_Method = Scripting::FindMethodByClassName(assemblyName, nameSpace, className, methodName);
}

ScriptingObjectPtr ScriptingMethodInvoker::Invoke(ScriptingExceptionPtr* exception)
{
    return InvokeWith(m_Arguments, exception);
}

// The base check runs first, so the arguments are never compared with a null method.
bool ScriptingMethodInvoker::Check()
{
    return ScriptingMethodCall::Check() && m_Arguments.CheckArgumentsAgainstMethod(m_Method);
}

namespace
{
// A boxed value follows the object header.
template <typename T> T Unboxed(ScriptingObjectPtr boxed)
{
    // Stays zero for a null box. The header is two pointers, so a 64-bit build reads from byte 16.
    // The boxed type is not checked: T must be no wider than the method's return type.
    T value{};
    if (boxed)
        std::memcpy(&value, reinterpret_cast<const char*>(boxed) + 2 * sizeof(void*), sizeof(T));
    return value;
}
} // namespace

bool ScriptingMethodInvoker::InvokeReturningBool()
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = Invoke(&exception);
    return !exception && Unboxed<unsigned char>(result) != 0;
}

// Zero stands for an exception, a null result and a real 0 alike; GetException singles out the
// first.
int ScriptingMethodInvoker::InvokeReturningInt()
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = Invoke(&exception);
    return exception ? 0 : Unboxed<int32_t>(result);
}

ScriptingObjectPtr ScriptingMethodInvoker::InvokeReturningObject()
{
    ScriptingExceptionPtr exception = nullptr;
    return Invoke(&exception);
}

// A null object and an object without a wrapper both reach the method as null. No Check is made,
// so the method must be static and take one reference.
ScriptingObjectPtr CallStaticMethodWithObject(const ScriptingMethodMono& method, Object* object)
{
    ScriptingMethodInvoker invoker(method);
    // The wrapper the object already has; wrappers are made elsewhere.
    invoker.Arguments().AddObject(object ? object->GetCachedScriptingObject() : nullptr);
    return invoker.InvokeReturningObject();
}
