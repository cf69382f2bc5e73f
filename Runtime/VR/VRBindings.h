#pragma once
// The scripts' VR calls (VRSettings, VRDevice, InputTracking), registered
// by the VR module's internal-call callback. Main thread.

#include "Runtime/Mono/ScriptingUtility.h"

#include <cstddef>

void RegisterVRInternalCalls();
const Scripting::InternalCallBinding* GetVRInternalCalls(size_t& count);
