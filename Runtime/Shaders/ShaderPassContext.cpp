/*
 * Owns the shared pass context, a single heap object reached through a global pointer that is null
 * until creation and again after destruction. Registered start-up and shut-down functions create
 * and destroy it.
 */
#include "Runtime/Shaders/ShaderPassContext.h"

#include "Runtime/Core/Utilities/StaticInitCleanup.h"

ShaderPassContext* g_SharedPassContext = nullptr;

namespace
{
void InitSharedPassContext(void*)
{
    CreateSharedPassContext();
}
void CleanupSharedPassContext(void*)
{
    DestroySharedPassContext();
}
StaticInitCleanupRegistrar gSharedPassContextRegistration(&InitSharedPassContext, &CleanupSharedPassContext, 0);
} // namespace

ShaderPassContext& CreateSharedPassContext()
{
    if (g_SharedPassContext == nullptr)
        g_SharedPassContext = QUELT_NEW_ALIGNED(ShaderPassContext, kMemShader, 16)(kMemShader);
    return *g_SharedPassContext;
}

void DestroySharedPassContext()
{
    if (g_SharedPassContext != nullptr)
        QUELT_DELETE(g_SharedPassContext, kMemShader);
    // Clearing the pointer makes a second destroy do nothing and lets a later create build a fresh
    // context.
    g_SharedPassContext = nullptr;
}
