// The text rendering module's entry: its classes and its script calls. The
// layout classes and the ITextRendering object join it with text layout.
#include "Runtime/Text/TextRenderingModule.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ModuleManager.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontBindings.h"

void RegisterTextRenderingClasses(ClassRegistrationContext&)
{
    RegisterInitializeClassCallback(ClassID(Font), &Font::RegisterClass, &Font::InitializeClass, nullptr,
                                    &Font::CleanupClass);
}

void RegisterTextRenderingInternalCalls()
{
    RegisterFontInternalCalls();
}

void RegisterModule_TextRendering()
{
    ModuleManager& manager = ModuleManager::Get();
    manager.AddRegisterClassesCallback(&RegisterTextRenderingClasses);
    manager.AddRegisterICallsCallback(&RegisterTextRenderingInternalCalls);
}
