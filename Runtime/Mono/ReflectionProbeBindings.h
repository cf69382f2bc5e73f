#pragma once
// The internal calls of the script class "QueltEngine.ReflectionProbe";
// registered by the scripting manager while a runtime is loaded. Main thread.
void RegisterReflectionProbeBindings();
