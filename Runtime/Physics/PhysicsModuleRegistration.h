#pragma once
// The physics module's registration steps, callable one by one for tests;
// RegisterModule_Physics (ModuleManager.h) adds them to the module manager.

struct ClassRegistrationContext;

struct PhysicsInternalCallRow
{
    const char* name;
    const void* function;
};
// Ends with a null row.
const PhysicsInternalCallRow* GetPhysicsInternalCalls();
void RegisterPhysicsInternalCalls();
void RegisterPhysicsClasses(ClassRegistrationContext& context);
void CreateIPhysics();
void DestroyIPhysics();
