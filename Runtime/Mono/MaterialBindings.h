#pragma once
// The internal calls of the script class "QueltEngine.Material"; registered
// by the scripting manager while a runtime is loaded. Main thread.
void RegisterMaterialBindings();
