// The web request module's entry: set-up, the frame hook, the job queue
// made at the end of the graphics start-up, and clean-up.

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Objects/ModuleManager.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Web/HardwareStatsReport.h"
#include "Runtime/Web/QueltWebRequest.h"
#include "Runtime/Web/WWWAssetBundleStream.h"
#include "Runtime/Web/WWWScripting.h"
#include "Runtime/Web/WebRequestBindings.h"

namespace
{
void SetupWebRequestModule()
{
    InitializeWebRequestSystem();
    InstallWWWScripting();
    GlobalCallbacks::Get().initializedEngineGraphics.Register(&CreateWebRequestJobQueue);
    gPlayerLoopCallbacks.UpdateWebRequests = &UpdateWebRequests;
    gPlayerLoopCallbacks.UpdateWWWDownloads = &UpdateWWWDownloads;
    ReadHardwareStatsSettingsFromEnvironment();
    SetHardwareStatsReportFunctions(&StartHardwareStatsReportForPlayer, &ReleaseHardwareStatsReport);
}

void CleanupWebRequestModule()
{
    gPlayerLoopCallbacks.UpdateWebRequests = nullptr;
    gPlayerLoopCallbacks.UpdateWWWDownloads = nullptr;
    // The report's download goes before the module's state does.
    ReleaseHardwareStatsReport();
    SetHardwareStatsReportFunctions(nullptr, nullptr);
    GlobalCallbacks::Get().initializedEngineGraphics.Unregister(&CreateWebRequestJobQueue);
    UninstallWWWScripting();
    ShutdownWebRequestSystem();
}
} // namespace

void RegisterModule_QueltWebRequest()
{
    ModuleManager& manager = ModuleManager::Get();
    manager.AddRegisterICallsCallback(&RegisterWebRequestInternalCalls);
    manager.AddSetupCallback(&SetupWebRequestModule);
    manager.AddCleanupAllModulesCallback(&CleanupWebRequestModule);
}
