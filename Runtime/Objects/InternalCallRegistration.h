#pragma once
// Registers every internal call of the scripting interface: the generated
// groups of the core bindings, then each module's. Called once on the main
// thread by the scripting runtime's start-up.

#include <cstddef>

class ModuleManager;

typedef void InternalCallRegistrationFunction();

// The core bindings' table of generated registration functions, installed by
// the bindings; empty until then. Table order is call order.
void SetCoreBindingRegistrars(const InternalCallRegistrationFunction* const* table, size_t count);

void RegisterAllInternalCalls();
// The same over a given manager (the process's in RegisterAllInternalCalls).
void RegisterAllInternalCalls(ModuleManager& modules);
