#pragma once
// The internal calls of the script class "QueltEngine.Shader"; registered by
// the scripting manager while a runtime is loaded. Main thread.
void RegisterShaderBindings();
