/*
 * Implements the shader runtime's render texture interface by forwarding to the current camera,
 * the temporary buffer pool and the textures themselves. A single stateless object serves all
 * requests; it takes effect once InstallGrabPassServices registers its address and until
 * RemoveGrabPassServices withdraws it.
 */
#include "Runtime/Rendering/GrabPassServices.h"

#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderLang/ShaderLangServices.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
class GrabPassServices : public ShaderLang::RenderTextureServices
{
public:
    bool GetCurrentCamera(ShaderLang::GrabCamera& out) override
    {
        const Camera* camera = GetRenderManager().GetCurrentCamera();
        // Without a current camera the output is left untouched, so callers must check the result
        // before reading it.
        if (camera == nullptr)
            return false;
        out.cameraRect = camera->GetCameraRect(false);
        out.renderRect = camera->GetRenderRectangle();
        out.hdr = camera->GetUsingHDR();
        const RenderTexture* active = RenderTexture::GetActive(0);
        // Size 0 by 0 tells the caller that no render texture is active.
        out.activeTargetWidth = active != nullptr ? active->GetWidth() : 0;
        out.activeTargetHeight = active != nullptr ? active->GetHeight() : 0;
        return true;
    }
    RenderTexture* GetTempBuffer(int width, int height, int depthFormat, int format, uint32_t flags, int readWrite,
                                 int samples) override
    {
        // The pool may be absent; a request then yields null and a release does nothing.
        RenderBufferManager* pool = GetRenderBufferManager();
        return pool != nullptr ? pool->GetTempBuffer(width, height, depthFormat, format, flags, readWrite, samples)
                               : nullptr;
    }
    void ReleaseTempBuffer(RenderTexture* texture) override
    {
        if (RenderBufferManager* pool = GetRenderBufferManager())
            pool->ReleaseTempBuffer(texture);
    }
    void SetName(RenderTexture* texture, const char* name) override { texture->SetName(name); }
    void GrabPixels(RenderTexture* texture, int x, int y, int width, int height) override
    {
        texture->GrabPixels(x, y, width, height);
    }
    void CorrectVerticalTexelSize(RenderTexture* texture, bool flipped) override
    {
        texture->CorrectVerticalTexelSize(flipped);
    }
    void SetFilterMode(RenderTexture* texture, int mode) override { texture->SetFilterMode(mode); }
    void SetGlobalProperty(RenderTexture* texture, int nameIndex, ShaderPassContext& context) override
    {
        // The index is already a resolved property name, so it is put in directly and no string is
        // looked up.
        ShaderLang::FastPropertyName name;
        name.index = nameIndex;
        texture->SetGlobalProperty(name, context);
    }
};

// Static storage keeps the registered pointer valid between install and removal; the shader
// runtime does not own it.
GrabPassServices s_Services;
} // namespace

void InstallGrabPassServices()
{
    ShaderLang::SetRenderTextureServices(&s_Services);
}

void RemoveGrabPassServices()
{
    // Withdraws the services only while this object is the one installed, so a replacement set in
    // the meantime stays in place.
    if (&ShaderLang::GetRenderTextureServices() == &s_Services)
        ShaderLang::SetRenderTextureServices(nullptr);
}
