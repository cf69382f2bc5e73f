#pragma once
// The scripts' view of the cluster (ClusterNetwork): the role and node index
// of this process, through the registered cluster renderer. Main thread.

#include "Runtime/Mono/ScriptingUtility.h"

#include <cstddef>

void RegisterClusterNetworkInternalCalls();
const Scripting::InternalCallBinding* GetClusterNetworkInternalCalls(size_t& count);
