// Kept apart from the runtime's headers: the core declares its own
// incomplete MonoString.
#include "Runtime/Mono/ScriptingRuntimeHooks.h"

#include "Runtime/Core/Allocator/UTF16String.h"
#include "Runtime/Core/Logging/ManagedFrameLookup.h"
#include "Runtime/Mono/ScriptingStaticCalls.h"
#include "Runtime/Player/Services/IScriptingStaticCalls.h"
#include "Runtime/Serialization/PreloadManagerServices.h"

#include <cstring>

// Defined over the runtime in ScriptingRuntimeHookTargets.cpp.
void* ScriptingHookNewStringFromUTF16(const char16_t* text);
// These must match their definitions by hand. A changed parameter fails at link time, but a
// changed return type is not part of the symbol name and would go unnoticed.
void* ScriptingHookCurrentDomain();
void* ScriptingHookAttachThread(void* domain);
void ScriptingHookDetachThread(void* thread);
bool ScriptingHookLookupManagedFrame(uint64_t address, ManagedFrameInfo& info);

namespace
{
// A managed string: the object header, a 32-bit length, the UTF-16 units.
const size_t kLengthOffset = 2 * sizeof(void*);

int32_t StringLength(MonoString* string)
{
    int32_t length;
    // With 8-byte pointers the length is read at byte 16. The string must not be null.
    std::memcpy(&length, reinterpret_cast<const char*>(string) + kLengthOffset, sizeof(length));
    return length;
}

const char16_t* StringChars(MonoString* string)
{
    // The characters follow the length directly, at byte 20 with 8-byte pointers. The result
    // points into the managed object and is no copy, so it is good only while that object lives
    // and stays in place.
    return reinterpret_cast<const char16_t*>(reinterpret_cast<const char*>(string) + kLengthOffset + sizeof(int32_t));
}

MonoString* StringFromUTF16(const char16_t* text)
{
    return static_cast<MonoString*>(ScriptingHookNewStringFromUTF16(text));
}

// The order of the initialisers is the order of the structure's fields. Installed by address, so
// it needs static storage.
const ScriptingStringFunctions kStringFunctions = {StringLength, StringChars, StringFromUTF16};

class PreloadScripting : public IPreloadScripting
{
public:
    void* GetCurrentDomain() override { return ScriptingHookCurrentDomain(); }
    void* AttachThread(void* domain) override { return ScriptingHookAttachThread(domain); }
    void DetachThread(void* thread) override { ScriptingHookDetachThread(thread); }
};
PreloadScripting gPreloadScripting;
} // namespace

void InstallScriptingRuntimeHooks()
{
    // The load calls this only after the entry-point table is filled, because the hooks call
    // through it.
    SetScriptingStringFunctions(&kStringFunctions);
    SetLookupManagedFrame(ScriptingHookLookupManagedFrame);
    SetPreloadScripting(&gPreloadScripting);
    SetScriptingStaticCalls(&GetMonoScriptingStaticCalls());
    InstallMonoBehaviourHooks();
}

void RemoveScriptingRuntimeHooks()
{
    // Undoes the installation in reverse order. The unload runs this before it clears the table,
    // so no installed hook is left to call through an empty slot.
    RemoveMonoBehaviourHooks();
    SetScriptingStaticCalls(nullptr);
    SetPreloadScripting(nullptr);
    SetLookupManagedFrame(nullptr);
    SetScriptingStringFunctions(nullptr);
}
