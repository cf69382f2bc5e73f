#pragma once
// The table of the managed runtime's entry points, filled by
// LoadScriptingRuntime from the library it opens. Every slot is typed after
// the runtime's own declaration and named after its entry point; callers call
// through gMono without testing a slot, since a successful load fills all.
// The table is not exported: the runtime's own calls must never bind to it.
// Written only while the runtime loads and unloads (main thread).

#include "Runtime/Mono/MonoTypes.h"

struct MonoEntryPoints
{
#define DO_API(name) decltype(&::name) name;
#include "Runtime/Mono/MonoFunctionList.h"
#undef DO_API
};

enum
{
    kMonoEntryPointCount = 212
};
static_assert(sizeof(MonoEntryPoints) == kMonoEntryPointCount * sizeof(void*), "one slot per entry point");

extern MonoEntryPoints gMono __attribute__((visibility("hidden")));

// The entry points' names in slot order.
const char* GetMonoEntryPointName(int slot);
// The address in a slot (null before loading and after unloading).
void* GetMonoEntryPointSlot(int slot);
