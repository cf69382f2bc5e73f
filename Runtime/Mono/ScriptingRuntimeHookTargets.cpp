/*
 * Forwards untyped calls to the runtime layer's string, domain, thread and managed-frame
 * functions, casting pointers to the runtime's types on the way. Attaching with a null domain
 * reads the entry-point table, so the runtime must be loaded by then.
 */
#include "Runtime/Core/Logging/ManagedFrameLookup.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingUtility.h"

void* ScriptingHookNewStringFromUTF16(const char16_t* text)
{
    return Scripting::NewManagedStringFromUTF16(text);
}

void* ScriptingHookCurrentDomain()
{
    return Scripting::GetCurrentDomain();
}

void* ScriptingHookAttachThread(void* domain)
{
    // A thread with no domain of its own joins the only one there is.
    return Scripting::AttachThread(domain ? static_cast<MonoDomain*>(domain) : gMono.mono_get_root_domain());
}

void ScriptingHookDetachThread(void* thread)
{
    Scripting::DetachThread(static_cast<MonoThread*>(thread));
}

bool ScriptingHookLookupManagedFrame(uint64_t address, ManagedFrameInfo& info)
{
    return Scripting::GetManagedFrameInfo(address, info);
}
