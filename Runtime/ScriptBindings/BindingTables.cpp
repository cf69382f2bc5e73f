#include "Runtime/ScriptBindings/BindingTables.h"

#include "Runtime/Mono/ScriptingUtility.h"

void RegisterBindingTable(const char* const* names, const void* const* functions)
{
    for (size_t i = 0; names[i] != nullptr; ++i)
        Scripting::RegisterInternalCall(names[i], functions[i]);
}
