/*
 * Adapts the player runtime's static-call interface to the Mono scripting layer, passing classes
 * and methods as untyped pointers that are cast back here. A caller looks up a class, then a
 * method on it, then invokes that method; a failed lookup gives null, which the next step accepts.
 */
#include "Runtime/Mono/ScriptingStaticCalls.h"

#include "Runtime/Mono/ScriptingMethodInvoker.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Player/Services/IScriptingStaticCalls.h"

namespace
{
class MonoScriptingStaticCalls : public IScriptingStaticCalls
{
public:
    void* LookupClass(const char* assemblyName, const char* nameSpace, const char* className) override
    {
        return Scripting::LookupClass(assemblyName, nameSpace, className);
    }

    void* FindMethodByName(void* klass, const char* methodName, int parameterCount) override
    {
        if (klass == nullptr)
            return nullptr;
        // The instance flag is dropped here; MakeScriptingMethod reads it again from the signature
        // before the call.
        return Scripting::FindMethodByName(static_cast<ScriptingClassPtr>(klass), methodName, parameterCount).method;
    }

    void InvokeStatic(void* method) override
    {
        // No target and no arguments; the invoker logs an exception (instance
        // ID 0) and keeps it from native code.
        ScriptingMethodInvoker invoker(Scripting::MakeScriptingMethod(static_cast<MonoMethod*>(method)));
        // A null method, or one without a readable signature, ends here without a call.
        if (!invoker.GetMethod().IsValid())
            return;
        ScriptingExceptionPtr exception = nullptr;
        invoker.Invoke(&exception);
    }

    void InvokeStaticWithInt(void* method, int argument) override
    {
        ScriptingMethodInvoker invoker(Scripting::MakeScriptingMethod(static_cast<MonoMethod*>(method)));
        if (!invoker.GetMethod().IsValid())
            return;
        invoker.Arguments().AddInt(argument);
        // The invoker fills this slot, but the caller gets no sign of a failure.
        ScriptingExceptionPtr exception = nullptr;
        invoker.Invoke(&exception);
    }

    int GetMaxGCGeneration() override { return Scripting::GetMaxGCGeneration(); }
    void CollectGarbage(int generation) override { Scripting::CollectGarbage(generation); }
};

MonoScriptingStaticCalls gMonoStaticCalls;
} // namespace

IScriptingStaticCalls& GetMonoScriptingStaticCalls()
{
    return gMonoStaticCalls;
}
