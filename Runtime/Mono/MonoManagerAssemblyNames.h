#pragma once
// The scripting manager's stored assembly list and script set, for tools
// that must not see the runtime's types (the game builder).

#include "Runtime/Core/Utilities/QueltStr.h"

#include <vector>

class Object;

// Both expect the scripting manager (class 116).
void SetScriptingManagerAssemblyNames(Object& manager, const std::vector<QueltStr>& names);
std::vector<QueltStr> GetScriptingManagerAssemblyNames(Object& manager);
// The script assets the manager's set holds, by instance ID, in set order;
// an ID already there is not added again.
void AddScriptingManagerScript(Object& manager, int scriptInstanceID);
std::vector<int> GetScriptingManagerScripts(Object& manager);
