#pragma once
// The transport's internal calls (QueltEngine.Networking) and its module
// registration, RegisterModule_QNET (declared in ModuleManager.h).

#include "Runtime/Mono/ScriptingUtility.h"

#include <cstddef>

// The module's table, in registration order (tests).
const Scripting::InternalCallBinding* GetTransportInternalCalls(size_t& count);
