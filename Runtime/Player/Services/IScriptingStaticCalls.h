#pragma once
// IScriptingStaticCalls: the player runtime's way to find and call static
// managed methods without knowing the scripting runtime. The scripting
// runtime installs its implementation when it loads and removes it when it
// unloads; until then a null service finds no class. Handles are the
// runtime's own class and method pointers, opaque here. Main thread.

class IScriptingStaticCalls
{
public:
    virtual ~IScriptingStaticCalls() = default;
    // The class from the loaded assemblies (assembly name with or without
    // ".dll"); null when there is none.
    virtual void* LookupClass(const char* assemblyName, const char* nameSpace, const char* className) = 0;
    // The first method of that name on the class, then on each base class in
    // turn; parameterCount -1 takes any count. Null when none is found.
    virtual void* FindMethodByName(void* klass, const char* methodName, int parameterCount) = 0;
    // Calls the method without target or arguments. A managed exception is
    // logged with instance ID 0 and goes no further.
    virtual void InvokeStatic(void* method) = 0;
    // The same with one int argument.
    virtual void InvokeStaticWithInt(void* method, int argument) = 0;
    // A collection of the managed heap up to that generation; without a
    // runtime there is nothing to collect.
    virtual int GetMaxGCGeneration() { return 0; }
    virtual void CollectGarbage(int) {}
};

// Never null: the null service when none is installed.
IScriptingStaticCalls& GetScriptingStaticCalls();
// Null puts the null service back.
void SetScriptingStaticCalls(IScriptingStaticCalls* calls);
