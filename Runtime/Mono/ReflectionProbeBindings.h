#pragma once
// The internal calls of the script class "QueltEngine.ReflectionProbe",
// registered from the generated tables. Main thread.

#include "Runtime/Mono/ScriptingTypes.h"

namespace ReflectionProbeICalls
{
int ReflectionProbe_RenderProbe(ScriptingObjectPtr self, ScriptingObjectPtr targetTexture);
bool ReflectionProbe_IsFinishedRendering(ScriptingObjectPtr self, int renderID);
bool ReflectionProbe_BlendCubemap(ScriptingObjectPtr source, ScriptingObjectPtr destination, float blend,
                                  ScriptingObjectPtr target);
} // namespace ReflectionProbeICalls
