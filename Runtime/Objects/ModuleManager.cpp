#include "Runtime/Objects/ModuleManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"

// Weak so that a module's own definition replaces the empty one when the
// module is linked; a player without the module registers nothing for it.
#define QUELT_DEFAULT_MODULE_REGISTRATION(Name)                                                                        \
    __attribute__((weak)) void RegisterModule_##Name() {}

QUELT_DEFAULT_MODULE_REGISTRATION(ClusterRenderer)
QUELT_DEFAULT_MODULE_REGISTRATION(ClusterInput)
QUELT_DEFAULT_MODULE_REGISTRATION(UI)
QUELT_DEFAULT_MODULE_REGISTRATION(QNET)
QUELT_DEFAULT_MODULE_REGISTRATION(NScreen)
QUELT_DEFAULT_MODULE_REGISTRATION(QueltWebRequest)
QUELT_DEFAULT_MODULE_REGISTRATION(Animation)
QUELT_DEFAULT_MODULE_REGISTRATION(ParticleSystem)
QUELT_DEFAULT_MODULE_REGISTRATION(ParticlesLegacy)
QUELT_DEFAULT_MODULE_REGISTRATION(Terrain)
QUELT_DEFAULT_MODULE_REGISTRATION(AI)
QUELT_DEFAULT_MODULE_REGISTRATION(TerrainPhysics)
QUELT_DEFAULT_MODULE_REGISTRATION(Physics)
QUELT_DEFAULT_MODULE_REGISTRATION(Physics2D)
QUELT_DEFAULT_MODULE_REGISTRATION(QueltConnect)
QUELT_DEFAULT_MODULE_REGISTRATION(QueltAds)
QUELT_DEFAULT_MODULE_REGISTRATION(CloudWebServices)
QUELT_DEFAULT_MODULE_REGISTRATION(QueltAnalytics)
QUELT_DEFAULT_MODULE_REGISTRATION(Audio)
QUELT_DEFAULT_MODULE_REGISTRATION(TextRendering)
QUELT_DEFAULT_MODULE_REGISTRATION(Umbra)
QUELT_DEFAULT_MODULE_REGISTRATION(VR)
QUELT_DEFAULT_MODULE_REGISTRATION(IMGUI)
QUELT_DEFAULT_MODULE_REGISTRATION(JSONSerialize)

namespace
{
const ModuleRegistrationFunction kPlayerModules[] = {
    RegisterModule_ClusterRenderer,
    RegisterModule_ClusterInput,
    RegisterModule_UI,
    RegisterModule_QNET,
    RegisterModule_NScreen,
    RegisterModule_QueltWebRequest,
    RegisterModule_Animation,
    RegisterModule_ParticleSystem,
    RegisterModule_ParticlesLegacy,
    RegisterModule_Terrain,
    RegisterModule_AI,
    RegisterModule_TerrainPhysics,
    RegisterModule_Physics,
    RegisterModule_Physics2D,
    RegisterModule_QueltConnect,
    RegisterModule_QueltAds,
    RegisterModule_CloudWebServices,
    RegisterModule_QueltAnalytics,
    RegisterModule_Audio,
    RegisterModule_TextRendering,
    RegisterModule_Umbra,
    RegisterModule_VR,
    RegisterModule_IMGUI,
    RegisterModule_JSONSerialize,
};
static_assert(sizeof(kPlayerModules) / sizeof(kPlayerModules[0]) == 24, "the player has 24 modules");

ModuleManager* gModuleManager = nullptr;

void DestroyModuleManager(void*)
{
    QUELT_DELETE(gModuleManager, kMemManager);
    gModuleManager = nullptr;
}

// The singleton lives until the static clean-up.
StaticInitCleanupRegistrar gModuleManagerCleanup(nullptr, DestroyModuleManager, 0);
} // namespace

ModuleManager& ModuleManager::Get()
{
    if (!gModuleManager)
        gModuleManager = QUELT_NEW(ModuleManager, kMemManager)();
    return *gModuleManager;
}

ModuleManager::ModuleManager()
    : ModuleManager(kPlayerModules, sizeof(kPlayerModules) / sizeof(kPlayerModules[0]), GetStaticInitCleanupRegistry())
{
}

ModuleManager::ModuleManager(const ModuleRegistrationFunction* modules, size_t count,
                             StaticInitCleanupRegistry& registry)
    : m_Loaded(false), m_Modules(modules), m_ModuleCount(count), m_StaticInitRegistry(&registry)
{
}

void ModuleManager::Load()
{
    if (m_Loaded)
        return;
    for (size_t i = 0; i < m_ModuleCount; ++i)
        m_Modules[i]();
    // The registry ran once early in start-up; this runs the entries added since.
    m_StaticInitRegistry->ExecuteInitCallbacks();
    m_Init.Invoke(*this);
    m_Loaded = true;
}

void ModuleManager::InvokeSetup()
{
    Load();
    m_Setup.Invoke();
}

void ModuleManager::InvokeRegisterClasses(ClassRegistrationContext& context)
{
    Load();
    m_RegisterClasses.Invoke(context);
}

void ModuleManager::InvokeRegisterICalls()
{
    Load();
    m_RegisterICalls.Invoke();
}

void ModuleManager::InvokeCleanupAllModules()
{
    Load();
    m_Cleanup.Invoke();
}

namespace
{
// The class registry's module step: load the modules, then their class rows.
void RegisterModuleClasses()
{
    ClassRegistrationContext context = {};
    ModuleManager::Get().InvokeRegisterClasses(context);
}

struct ModuleClassRegistrationInstaller
{
    ModuleClassRegistrationInstaller() { SetModuleClassRegistration(RegisterModuleClasses); }
} gModuleClassRegistrationInstaller;
} // namespace
