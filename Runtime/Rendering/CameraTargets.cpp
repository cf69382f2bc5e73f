// Where a camera renders: its target texture or explicit colour and depth
// buffers (scripts' included, with their checks), binding them, and falling
// back to the back buffer when a texture's surfaces go.
#include "Runtime/Rendering/Camera.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>

namespace
{
// Finds the texture behind a script buffer's instance ID. The class is checked before the cast; an
// ID that names no object, or one of another class, gives null, which the script checks read as a
// buffer of the screen.
RenderTexture* ResolveRenderTexture(int32_t instanceID)
{
    Object* object = PPtrBase::Dereference(instanceID);
    return object != nullptr && object->IsDerivedFrom(ClassID(RenderTexture)) ? static_cast<RenderTexture*>(object)
                                                                              : nullptr;
}

// Two nulls match and a null never matches a surface, so screen buffers, kept as null, pass
// together. Two surfaces must agree in both dimensions: 64x32 against 32x32 fails.
bool SameSize(const RenderSurfaceBase* a, const RenderSurfaceBase* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return a->width == b->width && a->height == b->height;
}
} // namespace

RenderTexture* Camera::GetTargetTexture() const
{
    return m_TargetTexture.Get();
}

void Camera::SetTargetTexture(RenderTexture* texture)
{
    // The back buffer is named by empty handles, which binding turns into
    // the device's current back buffer: its surfaces belong to the device's
    // context and go with it when a resolution switch makes a new one.
    RenderSurfaceHandle color, depth;
    if (texture != nullptr)
    {
        color = texture->GetColorSurfaceHandle();
        depth = texture->GetDepthSurfaceHandle();
    }
    RenderTexture* textures[1] = {texture};
    SetTargetTextureBuffers(texture, 1, &color, depth, textures);
}

void Camera::SetTargetBuffers(int count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                              RenderTexture* const* textures)
{
    SetTargetTextureBuffers(nullptr, count, colors, depth, textures);
}

// The setters, the script call and the reset to the back buffer all end here, so the stored
// targets, the manager's lists and the current camera change together.
void Camera::SetTargetTextureBuffers(RenderTexture* texture, int count, const RenderSurfaceHandle* colors,
                                     RenderSurfaceHandle depth, RenderTexture* const* textures)
{
    count = std::clamp(count, 0, kMaxCameraColorBuffers);
    const int32_t textureID = texture != nullptr ? texture->GetInstanceID() : 0;
    if (textureID == m_TargetTexture.GetInstanceID())
    {
        // The same target texture is enough to stop, whatever its handles are now. With no texture
        // before or after, the equal IDs of 0 prove nothing, so the count, the depth and the
        // colour surfaces are compared.
        bool same = texture != nullptr;
        if (!same)
        {
            same = count == m_TargetColorBufferCount && depth.object == m_TargetDepthBuffer.object;
            for (int i = 0; same && i < count; ++i)
                same = colors[i].object == m_TargetColorBuffers[i].object;
        }
        if (same)
            return;
    }

    RenderManager& manager = GetRenderManager();
    // Both answers describe the old targets, so they are taken before the fields are overwritten
    // and the camera leaves the manager.
    const bool wasCurrent = manager.GetCurrentCameraID() == GetInstanceID();
    const bool renderedIntoTexture = m_TargetTexture.GetInstanceID() != 0 || m_TargetBufferTextures[0] != nullptr;

    m_TargetTexture.SetInstanceID(textureID);
    // Runs over the full array, not just count: going from two buffers to one empties slot 1, so
    // no handle or owner of the old set remains.
    for (int i = 0; i < kMaxCameraColorBuffers; ++i)
    {
        m_TargetColorBuffers[i] = i < count ? colors[i] : RenderSurfaceHandle();
        m_TargetBufferTextures[i] = i < count && textures != nullptr ? textures[i] : nullptr;
    }
    m_TargetColorBufferCount = count;
    m_TargetDepthBuffer = depth;
    RecomputeImplicitAspect();

    // Taken out and added again once the new targets are stored, so that the manager files the
    // camera by them.
    if (IsAddedToManager())
    {
        manager.RemoveCamera(this);
        manager.AddCamera(this);
    }
    // The camera is made current again when it moves from one texture to another. A move to or
    // from the screen skips this.
    if (wasCurrent && renderedIntoTexture && (texture != nullptr || m_TargetBufferTextures[0] != nullptr))
        manager.SetCurrentCamera(this);
}

void Camera::OnRenderSurfaceDestroyed(RenderSurfaceBase* surface, RenderTexture* texture)
{
    const bool isTarget = texture != nullptr && texture->GetInstanceID() == m_TargetTexture.GetInstanceID();
    if (isTarget && (texture->IsPersistent() || RenderTexture::IsReleasingAll()))
    {
        // An asset's surfaces come back when it is created again, and so do
        // those of any texture the engine releases all of (a device reset):
        // the camera makes its target again when it next renders.
        m_TargetColorBufferCount = 1;
        // The target's ID stays and the handles go, since they name surfaces that are being
        // destroyed.
        m_TargetColorBuffers[0] = RenderSurfaceHandle();
        m_TargetDepthBuffer = RenderSurfaceHandle();
        return;
    }
    // Null is ruled out before the comparison because a camera on the screen holds null handles,
    // which a null surface would match.
    if (isTarget ||
        (surface != nullptr && (surface == m_TargetColorBuffers[0].object || surface == m_TargetDepthBuffer.object)))
    {
        ResetTargetToBackBuffer();
        ErrorStringObject("Releasing render texture that is set as Camera.targetTexture!", GetInstanceID());
    }
}

// Nothing is stored until the checks have passed, so a refused call leaves the old targets in
// place.
void Camera::SetTargetBuffersScript(int count, const ScriptingRenderBuffer* colors, const ScriptingRenderBuffer* depth)
{
    if (count < 1 || colors == nullptr || depth == nullptr)
    {
        ErrorStringObject("Camera.SetTargetBuffers needs at least one color buffer and a depth buffer.",
                          GetInstanceID());
        return;
    }
    count = std::min(count, kMaxCameraColorBuffers);
    // Screen buffers stay empty handles (the back buffer), as above.
    const RenderSurfaceHandle backColor, backDepth;
    RenderSurfaceHandle handles[kMaxCameraColorBuffers];
    RenderTexture* textures[kMaxCameraColorBuffers] = {};
    for (int i = 0; i < count; ++i)
    {
        handles[i] = colors[i].m_BufferPtr != nullptr ? RenderSurfaceHandle(colors[i].m_BufferPtr) : backColor;
        textures[i] = ResolveRenderTexture(colors[i].m_RenderTextureInstanceID);
    }
    const RenderSurfaceHandle depthHandle =
        depth->m_BufferPtr != nullptr ? RenderSurfaceHandle(depth->m_BufferPtr) : backDepth;
    const RenderTexture* depthTexture = ResolveRenderTexture(depth->m_RenderTextureInstanceID);

    const bool fromTexture = textures[0] != nullptr;
    // Buffer 0 decides which kind the others must be: a texture in slot 0 and the screen in slot 1
    // stop the call here.
    for (int i = 1; i < count; ++i)
        if ((textures[i] != nullptr) != fromTexture)
        {
            ErrorStringObject("You're trying to mix color buffers from RenderTexture and from screen.",
                              GetInstanceID());
            return;
        }
    if ((depthTexture != nullptr) != fromTexture)
    {
        ErrorStringObject("You're trying to mix color and depth buffers from RenderTexture and from screen.",
                          GetInstanceID());
        return;
    }
    // Runs one step past the colours: the turn where i equals count takes the depth buffer. Two
    // colours give three turns, compared with colour 0.
    for (int i = 0; i <= count; ++i)
    {
        const RenderSurfaceBase* surface = i < count ? handles[i].object : depthHandle.object;
        if (!SameSize(surface, handles[0].object))
        {
            ErrorStringObject("Camera.SetTargetBuffers can only accept RenderBuffers with same size.", GetInstanceID());
            return;
        }
    }
    SetTargetTextureBuffers(nullptr, count, handles, depthHandle, textures);
}

bool Camera::ApplyRenderTexture()
{
    if (m_CurrentTargetTexture != nullptr)
        RenderTexture::SetActive(m_CurrentTargetTexture);
    else
    {
        // Stays null for the screen; with script buffers the owner of buffer 0 becomes the current
        // target.
        m_CurrentTargetTexture = m_TargetBufferTextures[0];
        RenderTexture::SetActive(m_TargetColorBufferCount, m_TargetColorBuffers, m_TargetDepthBuffer,
                                 m_TargetBufferTextures, 0, -1, 0);
    }
    // Asked of the device after binding, because an empty handle gets its real surface there.
    const RenderSurfaceHandle bound = GetGfxDevice().GetActiveRenderColorSurface(0);
    return bound.object != nullptr && bound.object->backBuffer != 0;
}

void Camera::ResetTargetToBackBuffer()
{
    const RenderSurfaceHandle color, depth;
    SetTargetTextureBuffers(nullptr, 1, &color, depth, nullptr);
}
