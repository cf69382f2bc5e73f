#pragma once
// The classes and methods of the engine's scripting assembly that native
// code uses, looked up once after the assemblies load and rebuilt after
// every reload. A missing member is null; every user tests it. Main thread.

#include "Runtime/Mono/ScriptingTypes.h"

struct CoreScriptingClasses
{
#define CORE_CLASS(member, nameSpace, className, optional) ScriptingClassPtr member;
#define CORE_METHOD(member, nameSpace, className, methodName, optional) ScriptingMethodMono member;
#include "Runtime/Mono/CoreScriptingClassList.h"
#undef CORE_CLASS
#undef CORE_METHOD
};

enum
{
    kCoreScriptingClassMemberCount = 84
};

// Builds the record on first use and registers its rebuild and clear with
// the scripting manager's reload callbacks.
CoreScriptingClasses& GetCoreScriptingClasses();
void BuildCoreScriptingClasses();
void ClearCoreScriptingClasses();
// Null while no record is built.
CoreScriptingClasses* GetCoreScriptingClassesPtr();
