// The entries of the online-services modules: each adds its class, its
// internal calls and (empty) set-up and clean-up to the module manager.

#include "Runtime/Objects/ModuleManager.h"
#include "Runtime/Web/Cloud/CloudServiceBindings.h"
#include "Runtime/Web/Cloud/CloudServiceHandler.h"
#include "Runtime/Web/Cloud/ServiceSettings.h"

namespace CloudModules
{
void NoWork() {}

template <void (*RegisterClass)()> void RegisterClasses(ClassRegistrationContext&)
{
    RegisterClass();
}

void Register(ModuleManager::RegisterClassesCallbacks::FunctionType classes, void (*calls)())
{
    ModuleManager& manager = ModuleManager::Get();
    manager.AddRegisterClassesCallback(classes);
    manager.AddRegisterICallsCallback(calls);
    manager.AddSetupCallback(&NoWork);
    manager.AddCleanupAllModulesCallback(&NoWork);
}
} // namespace CloudModules

void RegisterModule_QueltConnect()
{
    CloudModules::Register(&CloudModules::RegisterClasses<&RegisterQueltConnectClass>,
                           &RegisterQueltConnectInternalCalls);
}

void RegisterModule_QueltAds()
{
    CloudModules::Register(&CloudModules::RegisterClasses<&RegisterQueltAdsClass>, &RegisterQueltAdsInternalCalls);
}

void RegisterModule_CloudWebServices()
{
    CloudModules::Register(&CloudModules::RegisterClasses<&RegisterCloudWebServicesClass>,
                           &RegisterCloudServiceInternalCalls);
}

void RegisterModule_QueltAnalytics()
{
    CloudModules::Register(&CloudModules::RegisterClasses<&RegisterQueltAnalyticsClass>,
                           &RegisterQueltAnalyticsInternalCalls);
}
