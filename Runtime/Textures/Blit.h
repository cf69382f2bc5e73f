#pragma once
// Full-screen blits: a texture drawn into a render target (or the back
// buffer, for a null destination) through one pass or all passes of a
// material, the plain copy through the built-in copy material, and the
// multi-tap variant. Also the process-wide state of a running image filter
// chain, which the blits read to keep the scene depth under an effect's
// final output. Main thread.

#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/GfxDevice/GfxDevice.h"

class RenderTexture;
class Texture;
namespace Quelt
{
class Material;
}

// The copy material, made on first use from "Hidden/BlitCopy" (hide flags
// 61); null, with "Unable to use Blit. Shader is not yet initialized!", when
// that shader is missing.
Quelt::Material* GetBlitCopyMaterial();
// Destroys the copy material (shut-down and tests); the next blit makes it
// again.
void CleanupBlitCopyMaterial();

void BlitCopyTexture(Texture* source, RenderTexture* destination);
// pass -1 draws every pass in order.
void BlitWithMaterial(Texture* source, RenderTexture* destination, Quelt::Material* material, int pass,
                      bool setRenderTarget, int face, const Vector2f& scale, const Vector2f& offset);
void BlitMultiTap(Texture* source, RenderTexture* destination, Quelt::Material* material, int tapCount,
                  const Vector2f* offsets, int face);

// The running chain's state: saved at the start of a chain run and put back
// at its end.
struct ImageFilterChainState
{
    bool inFilter = false;
    RenderTexture* currentSource = nullptr;
    RenderTexture* finalDestination = nullptr;
};
ImageFilterChainState& GetImageFilterChainState();

// The surfaces a blit into destination binds: the back buffer's (null
// handles) for a null destination or one that cannot be created. False in
// the latter case.
bool ResolveBlitDestination(RenderTexture* destination, RenderSurfaceHandle& color, RenderSurfaceHandle& depth);
void BindBlitDestination(RenderTexture* destination, int face, uint32_t flags);
