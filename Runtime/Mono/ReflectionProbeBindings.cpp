#include "Runtime/Mono/ReflectionProbeBindings.h"

#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Textures/RenderTexture.h"

namespace ReflectionProbeICalls
{
int ReflectionProbe_RenderProbe(ScriptingObjectPtr self, ScriptingObjectPtr targetTexture)
{
    ReflectionProbe& probe = ObjectFromWrapperOrRaise<ReflectionProbe>(self);
    const RenderTexture* target = ObjectFromWrapper<RenderTexture>(targetTexture);
    return probe.RenderProbe(target != nullptr ? target->GetInstanceID() : 0, false);
}

bool ReflectionProbe_IsFinishedRendering(ScriptingObjectPtr self, int renderID)
{
    return ObjectFromWrapperOrRaise<ReflectionProbe>(self).IsFinishedRendering(renderID);
}

bool ReflectionProbe_BlendCubemap(ScriptingObjectPtr source, ScriptingObjectPtr destination, float blend,
                                  ScriptingObjectPtr target)
{
    RenderTexture& into = ObjectFromWrapperOrRaise<RenderTexture>(target);
    return ReflectionProbe::BlendCubemap(ObjectFromWrapper<Texture>(source), ObjectFromWrapper<Texture>(destination),
                                         blend, into);
}

} // namespace ReflectionProbeICalls
