#pragma once
// The call objects of every call from native code into a managed method:
// they check the call, make it, capture a managed exception instead of
// letting it reach native code, and log it against an engine object. On the
// caller's stack; one thread at a time.

#include "Runtime/Mono/ScriptingArguments.h"

class Object;

class ScriptingMethodCall
{
public:
    ScriptingMethodCall() = default;
    explicit ScriptingMethodCall(const ScriptingMethodMono& method) : m_Method(method) {}
    virtual ~ScriptingMethodCall() = default;

    virtual ScriptingObjectPtr Invoke(ScriptingExceptionPtr* exception);
    virtual bool Check();

    ScriptingObjectPtr CheckAndInvoke();
    ScriptingObjectPtr Call();

    void SetTarget(ScriptingObjectPtr target) { m_Target = target; }
    void SetInstanceID(int instanceID) { m_InstanceID = instanceID; }
    void SetLogException(bool log) { m_LogException = log; }
    const ScriptingMethodMono& GetMethod() const { return m_Method; }
    ScriptingExceptionPtr GetException() const { return m_Exception; }

protected:
    ScriptingObjectPtr InvokeWith(ScriptingArguments& arguments, ScriptingExceptionPtr* exception);
    ScriptingObjectPtr InvokeWithArray(void** arguments, ScriptingExceptionPtr* exception);

    ScriptingMethodMono m_Method;
    ScriptingObjectPtr m_Target = nullptr;
    int m_InstanceID = 0;
    bool m_LogException = true;
    ScriptingExceptionPtr m_Exception = nullptr;
};

class ScriptingMethodInvoker : public ScriptingMethodCall
{
public:
    ScriptingMethodInvoker() = default;
    explicit ScriptingMethodInvoker(const ScriptingMethodMono& method) : ScriptingMethodCall(method) {}
    // The method of that name on the target's class.
    ScriptingMethodInvoker(ScriptingObjectPtr target, const char* methodName);
    // A static method by assembly, namespace, class and method name.
    ScriptingMethodInvoker(const char* assemblyName, const char* nameSpace, const char* className,
                           const char* methodName);

    // Final: the typed calls below reach it without the virtual call.
    ScriptingObjectPtr Invoke(ScriptingExceptionPtr* exception) final;
    bool Check() override;

    void AdjustArguments() { m_Arguments.AdjustArgumentsToMatchMethod(m_Method); }
    bool InvokeReturningBool();
    int InvokeReturningInt();
    ScriptingObjectPtr InvokeReturningObject();

    ScriptingArguments& Arguments() { return m_Arguments; }

private:
    ScriptingArguments m_Arguments;
};

// The engine object's wrapper as the only argument of a static method; an
// exception is logged with instance ID 0.
ScriptingObjectPtr CallStaticMethodWithObject(const ScriptingMethodMono& method, Object* object);
