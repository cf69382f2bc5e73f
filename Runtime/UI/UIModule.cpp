// The UI module's entry: its classes and their script calls.
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ModuleManager.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIBindings.h"

namespace
{
// Keyed by ClassID; the context argument is not used.
void RegisterUIClasses(ClassRegistrationContext&)
{
    RegisterInitializeClassCallback(ClassID(CanvasRenderer), &CanvasRenderer::RegisterClass,
                                    &CanvasRenderer::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(CanvasGroup), &CanvasGroup::RegisterClass, &CanvasGroup::InitializeClass,
                                    nullptr, nullptr);
    // Canvas is the one class of the three with a cleanup function, so its last argument is filled
    // where the other two pass null.
    RegisterInitializeClassCallback(ClassID(Canvas), &Canvas::RegisterClass, &Canvas::InitializeClass, nullptr,
                                    &Canvas::CleanupClass);
}

void SetupUIModule() {}

void CleanupUIModule() {}
} // namespace

// This hands over function pointers; the classes and script calls are registered when the module
// manager runs the callbacks, so it has to be called before the manager does that.
void RegisterModule_UI()
{
    ModuleManager& manager = ModuleManager::Get();
    manager.AddRegisterClassesCallback(&RegisterUIClasses);
    manager.AddRegisterICallsCallback(&RegisterUIInternalCalls);
    manager.AddSetupCallback(&SetupUIModule);
    manager.AddCleanupAllModulesCallback(&CleanupUIModule);
}
