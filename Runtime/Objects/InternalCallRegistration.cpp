/*
 * Keeps a pointer to the core registrars, which registration calls in table order before it loads
 * the modules and registers theirs.
 */
#include "Runtime/Objects/InternalCallRegistration.h"

#include "Runtime/Objects/ModuleManager.h"

namespace
{
const InternalCallRegistrationFunction* const* gCoreBindingRegistrars = nullptr;
size_t gCoreBindingRegistrarCount = 0;
} // namespace

void SetCoreBindingRegistrars(const InternalCallRegistrationFunction* const* table, size_t count)
{
    // Only the pointer is kept, so the table must outlive registration.
    gCoreBindingRegistrars = table;
    // A null table counts as empty whatever count says.
    gCoreBindingRegistrarCount = table ? count : 0;
}

void RegisterAllInternalCalls(ModuleManager& modules)
{
    // A group listed twice registers its calls again, which is harmless.
    for (size_t i = 0; i < gCoreBindingRegistrarCount; ++i)
        gCoreBindingRegistrars[i]();
    modules.Load();
    modules.InvokeRegisterICalls();
}

void RegisterAllInternalCalls()
{
    RegisterAllInternalCalls(ModuleManager::Get());
}
