/*
 * Keeps one shared table of managed engine classes and methods, built on first use from a list
 * that is included twice: once to count the entries and once to assign each member.
 * GetCoreScriptingClasses builds the table when there is none and registers the build and clear
 * functions as callbacks. References into the table end with a clear or a rebuild, so they should
 * not be kept across either.
 */
#include "Runtime/Mono/CoreScriptingClasses.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <new>

namespace
{
const char* const kEngineAssembly = "QueltEngine.dll";
CoreScriptingClasses* gCoreClasses = nullptr;
// Kept apart from the table pointer, because a clear resets the pointer while the registration
// stays in place.
bool gCallbacksRegistered = false;

// Each entry becomes +1, so a list of three entries reads 0 +1 +1 +1 and must equal a member count
// of 3.
#define CORE_CLASS(member, nameSpace, className, optional) +1
#define CORE_METHOD(member, nameSpace, className, methodName, optional) +1
static_assert(0
#include "Runtime/Mono/CoreScriptingClassList.h"
                  == kCoreScriptingClassMemberCount,
              "one list entry per member");
#undef CORE_CLASS
#undef CORE_METHOD
} // namespace

// Never builds the table; null means that none exists now.
CoreScriptingClasses* GetCoreScriptingClassesPtr()
{
    return gCoreClasses;
}

void BuildCoreScriptingClasses()
{
    if (gCoreClasses)
        ClearCoreScriptingClasses();
    void* memory = QUELT_MALLOC_ALIGNED(kMemScriptManager, sizeof(CoreScriptingClasses), 16);
    gCoreClasses = new (memory) CoreScriptingClasses();
    CoreScriptingClasses& c = *gCoreClasses;
#define CORE_CLASS(member, nameSpace, className, optional)                                                             \
    c.member = (optional) ? Scripting::FindClassOptional(kEngineAssembly, nameSpace, className)                        \
                          : Scripting::FindClassRequired(kEngineAssembly, nameSpace, className);
#define CORE_METHOD(member, nameSpace, className, methodName, optional)                                                \
    c.member = (optional) ? Scripting::FindMethodByClassName(kEngineAssembly, nameSpace, className, methodName)        \
                          : Scripting::FindMethodRequired(kEngineAssembly, nameSpace, className, methodName);
#include "Runtime/Mono/CoreScriptingClassList.h"
#undef CORE_CLASS
#undef CORE_METHOD
}

void ClearCoreScriptingClasses()
{
    if (!gCoreClasses)
        return;
    // The table was made with placement new in allocated memory, so its destructor is called by
    // hand before the memory is freed.
    gCoreClasses->~CoreScriptingClasses();
    QUELT_FREE(kMemScriptManager, gCoreClasses);
    gCoreClasses = nullptr;
}

CoreScriptingClasses& GetCoreScriptingClasses()
{
    if (!gCoreClasses)
    {
        BuildCoreScriptingClasses();
        if (!gCallbacksRegistered)
        {
            // Set once and not reset, so a rebuild after a clear does not register the callbacks
            // again.
            gCallbacksRegistered = true;
            RegisterScriptingClassCacheCallbacks(&BuildCoreScriptingClasses, &ClearCoreScriptingClasses);
        }
    }
    return *gCoreClasses;
}
