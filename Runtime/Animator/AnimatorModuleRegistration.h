#pragma once
// The animation module's registration steps, callable one by one for tests;
// RegisterModule_Animation (ModuleManager.h) adds them to the module manager.
// The entry lives with the animator runtime, the highest of the module's
// libraries, because it registers the animator's classes.

struct ClassRegistrationContext;

void RegisterAnimationClasses(ClassRegistrationContext& context);
void RegisterAnimationInternalCalls();
// Module start and stop: the clip hook, the update lists and the messages.
void SetupAnimationModule();
void CleanupAnimationModule();
