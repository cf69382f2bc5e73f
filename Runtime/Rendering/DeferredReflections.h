#pragma once
// The reflections stage of the deferred shading loop: the default
// reflection and every registered reflection probe drawn into a reflection
// buffer with pass 0 of the reflections material (the default over the
// whole screen, each probe as its blend box), then added into the lighting
// buffer with pass 1. Main thread.

class ReflectionProbe;
class RenderTexture;
struct RenderLoop;
struct ShaderPassContext;

namespace Quelt
{
class Material;
}

// Temporary slot of the reflection buffer.
const int kDeferredReflectionsTempSlot = 14;

// Lower importance first; at equal importance the larger box first.
bool CompareReflectionProbesDeferred(const ReflectionProbe* a, const ReflectionProbe* b);

// The reflection buffer's render texture format: ARGBHalf with HDR where
// supported, else ARGB2101010 where supported, else ARGB32.
int GetDeferredReflectionsFormat(bool hdr);

// Between camera events 21 and 22; out is null when the pool gives no
// buffer (the error is logged and nothing drawn).
void RenderDeferredReflections(RenderLoop& loop, Quelt::Material& material, RenderTexture* cameraTarget, bool hdr,
                               RenderTexture*& outBuffer, ShaderPassContext& context);
// Pass 1 over the lighting buffer, when the material has it.
void CompositeDeferredReflections(RenderLoop& loop, Quelt::Material& material, RenderTexture* reflections,
                                  RenderTexture* lightingBuffer, RenderTexture* cameraTarget, bool hdr,
                                  ShaderPassContext& context);
