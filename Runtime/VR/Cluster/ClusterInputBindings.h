#pragma once
// The scripts' view of cluster input (ClusterInput): the values of named
// entries, the setters of custom entries, entries added and edited at run
// time and the connection check, through the input manager. Main thread.

#include "Runtime/Mono/ScriptingUtility.h"

#include <cstddef>

void RegisterClusterInputInternalCalls();
const Scripting::InternalCallBinding* GetClusterInputInternalCalls(size_t& count);
