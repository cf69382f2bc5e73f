#include "Runtime/ScriptBindings/BindingTables.h"

#include "Runtime/Mono/ScriptingUtility.h"

#include <dlfcn.h>

namespace
{
typedef void RawInternalCallRegistration(const char* name, const void* function);

// The generated bindings are thin and run on the script's own thread state:
// registered raw, the runtime calls them without the state switch it puts
// around a foreign call. Runtimes without the entry point get the plain
// registration. The runtime is loaded globally before any table registers.
RawInternalCallRegistration* RawRegistration()
{
    static RawInternalCallRegistration* const raw =
        reinterpret_cast<RawInternalCallRegistration*>(dlsym(RTLD_DEFAULT, "mono_dangerous_add_raw_internal_call"));
    return raw;
}
} // namespace

void RegisterBindingTable(const char* const* names, const void* const* functions)
{
    RawInternalCallRegistration* raw = RawRegistration();
    for (size_t i = 0; names[i] != nullptr; ++i)
    {
        if (raw)
            raw(names[i], functions[i]);
        else
            Scripting::RegisterInternalCall(names[i], functions[i]);
    }
}
