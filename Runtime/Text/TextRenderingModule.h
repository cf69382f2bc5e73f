#pragma once
// The text rendering module's registration steps, callable one by one for
// tests; RegisterModule_TextRendering (ModuleManager.h) adds them to the
// module manager.

struct ClassRegistrationContext;

void RegisterTextRenderingClasses(ClassRegistrationContext& context);
void RegisterTextRenderingInternalCalls();
