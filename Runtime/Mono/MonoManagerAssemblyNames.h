#pragma once
// The scripting manager's stored assembly list, for tools that must not see
// the runtime's types (the game builder).

#include "Runtime/Core/Utilities/QueltStr.h"

#include <vector>

class Object;

// Both expect the scripting manager (class 116).
void SetScriptingManagerAssemblyNames(Object& manager, const std::vector<QueltStr>& names);
std::vector<QueltStr> GetScriptingManagerAssemblyNames(Object& manager);
