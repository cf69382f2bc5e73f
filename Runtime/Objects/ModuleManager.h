#pragma once
// The module manager: the callback lists through which the optional modules
// (physics, audio, animation, ...) hook into start-up and shut-down, and the
// fixed order in which the modules register. Owns only its lists. Main thread
// only (start-up and shut-down).

#include "Runtime/Core/Utilities/CallbackArray.h"
#include "Runtime/Objects/ClassRegistry.h"

#include <cstddef>

class ModuleManager;
class StaticInitCleanupRegistry;

typedef void (*ModuleRegistrationFunction)();

class ModuleManager
{
public:
    typedef CallbackArray1<ClassRegistrationContext&> RegisterClassesCallbacks;
    typedef CallbackArray1<ModuleManager&> InitCallbacks;

    // The singleton, created on first use under the label Manager; the static
    // clean-up frees it.
    static ModuleManager& Get();

    // The player's modules in their fixed order over the process's static
    // init registry. A separate manager with its own lists serves tests.
    ModuleManager();
    ModuleManager(const ModuleRegistrationFunction* modules, size_t count, StaticInitCleanupRegistry& registry);

    // Registers every module once, runs the static initialisers registered
    // since start-up, then the init callbacks.
    void Load();
    bool IsLoaded() const { return m_Loaded; }

    void AddSetupCallback(CallbackArray::FunctionType callback) { m_Setup.Register(callback); }
    void AddRegisterClassesCallback(RegisterClassesCallbacks::FunctionType callback)
    {
        m_RegisterClasses.Register(callback);
    }
    void AddRegisterICallsCallback(CallbackArray::FunctionType callback) { m_RegisterICalls.Register(callback); }
    void AddCleanupAllModulesCallback(CallbackArray::FunctionType callback) { m_Cleanup.Register(callback); }
    void AddInitCallback(InitCallbacks::FunctionType callback) { m_Init.Register(callback); }

    // Each loads first, then calls its list in order.
    void InvokeSetup();
    void InvokeRegisterClasses(ClassRegistrationContext& context);
    void InvokeRegisterICalls();
    void InvokeCleanupAllModules();

private:
    CallbackArray m_Setup;
    RegisterClassesCallbacks m_RegisterClasses;
    CallbackArray m_RegisterICalls;
    CallbackArray m_Cleanup;
    InitCallbacks m_Init;
    bool m_Loaded;
    const ModuleRegistrationFunction* m_Modules;
    size_t m_ModuleCount;
    StaticInitCleanupRegistry* m_StaticInitRegistry;
};

// The registration function of each module of this player, in load order.
// A module that is not linked into this player registers nothing.
void RegisterModule_ClusterRenderer();
void RegisterModule_ClusterInput();
void RegisterModule_UI();
void RegisterModule_QNET();
void RegisterModule_NScreen();
void RegisterModule_QueltWebRequest();
void RegisterModule_Animation();
void RegisterModule_ParticleSystem();
void RegisterModule_ParticlesLegacy();
void RegisterModule_Terrain();
void RegisterModule_AI();
void RegisterModule_TerrainPhysics();
void RegisterModule_Physics();
void RegisterModule_Physics2D();
void RegisterModule_QueltConnect();
void RegisterModule_QueltAds();
void RegisterModule_CloudWebServices();
void RegisterModule_QueltAnalytics();
void RegisterModule_Audio();
void RegisterModule_TextRendering();
void RegisterModule_Umbra();
void RegisterModule_VR();
void RegisterModule_IMGUI();
void RegisterModule_JSONSerialize();
