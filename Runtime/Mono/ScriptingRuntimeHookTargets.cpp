#include "Runtime/Core/Logging/ManagedFrameLookup.h"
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
    return Scripting::AttachThread(static_cast<MonoDomain*>(domain));
}

void ScriptingHookDetachThread(void* thread)
{
    Scripting::DetachThread(static_cast<MonoThread*>(thread));
}

bool ScriptingHookLookupManagedFrame(uint64_t address, ManagedFrameInfo& info)
{
    return Scripting::GetManagedFrameInfo(address, info);
}
