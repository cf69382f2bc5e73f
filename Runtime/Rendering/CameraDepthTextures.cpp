// A camera's depth and depth-normals textures: which it renders, and their
// pool textures from the depth passes until the end of its render.
#include "Runtime/Rendering/Camera.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/DepthTexturePasses.h"
#include "Runtime/Rendering/RenderQuality.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Bits of m_DepthTextureMode that can be combined: 3 asks for both textures.
enum
{
    kDepthTextureBit = 1,
    kDepthNormalsTextureBit = 2
};

// Takes the pointer by reference and always nulls it, even when there is no pool, so a second call
// does nothing and no owner keeps a texture it has given back.
void ReleaseToPool(RenderTexture*& texture)
{
    if (texture != nullptr)
        if (RenderBufferManager* pool = GetRenderBufferManager())
            pool->ReleaseTempBuffer(texture);
    texture = nullptr;
}

// A pool texture at the current camera's size, named, point filtered,
// active and cleared.
RenderTexture* TakeDepthTexture(int depthFormat, int colorFormat, const char* name, const ColorRGBAf& clearColor)
{
    RenderBufferManager* pool = GetRenderBufferManager();
    RenderTexture* texture =
        pool != nullptr ? pool->GetTempBuffer(-1, -1, depthFormat, colorFormat, 0, kRTReadWriteLinear, 1) : nullptr;
    // Returning here leaves the active render target as it was. On success the new texture stays
    // active, and the caller draws into it.
    if (texture == nullptr)
        return nullptr;
    texture->SetName(name);
    texture->SetFilterMode(0);
    // Has to come before the clear, which acts on the active target.
    RenderTexture::SetActive(texture);
    GetGfxDevice().Clear(kGfxClearAll, clearColor, 1.0f, 0);
    return texture;
}

// Gives null both when the shader is not found and when it is unsupported, so callers have one
// case to handle.
Shader* FindDepthNormalsShader()
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Camera-DepthNormalTexture") : nullptr;
    return shader != nullptr && shader->IsSupported() ? shader : nullptr;
}

void SetDepthTextureGlobals(RenderTexture& texture, const char* name, const char* lastName, ShaderPassContext& context)
{
    texture.SetGlobalProperty(ShaderLang::FastPropertyName(name), context);
    texture.SetGlobalProperty(ShaderLang::FastPropertyName(lastName), context);
}
} // namespace

void Camera::UpdateDepthTextures(const CullResults& results)
{
    ShaderPassContext& context = CreateSharedPassContext();
    static const int softParticlesKeyword = GetOrCreateShaderKeyword("SOFTPARTICLES_ON");
    // Turned off first because the pass context is shared: a value left by an earlier camera would
    // otherwise last through the early return below.
    context.keywords.Disable(softParticlesKeyword);
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool softParticles = !m_Orthographic && GetRenderQualityValues().softParticles;
    unsigned mode = m_DepthTextureMode;
    const int path = CalculateRenderingPath();
    const bool deferred = path == 2 || path == 3;
    // A deferred camera gets the keyword at once, whatever depth texture it ends up rendering
    // here. A forward camera gets it further down, and only if its depth bit is set; soft
    // particles do not set that bit themselves.
    if (softParticles && deferred)
        context.keywords.Enable(softParticlesKeyword);
    if (deferred && !caps.hasNativeDepthTexture)
        mode |= kDepthTextureBit;
    // Screen-space shadows place each pixel by the camera's depth: a forward
    // camera with shadowed lights in view renders its depth texture.
    if (!deferred && GetRenderQualityValues().useScreenSpaceShadows && results.replacementShader == nullptr &&
        !results.shadowCasterCullInfos.empty() && CalculateCanDoShadows())
        mode |= kDepthTextureBit;
    // Deferred paths drop the depth-normals bit, and the depth bit too where native depth textures
    // exist. A requested mode of 3 becomes 0 with native depth, which ends in the return below,
    // and 1 without it.
    if (deferred)
    {
        if (caps.hasNativeDepthTexture)
            mode &= ~unsigned(kDepthTextureBit);
        mode &= ~unsigned(kDepthNormalsTextureBit);
    }
    if (mode == 0 || !caps.supportsRenderTextureFormat[kRTFormatDepth] || !IsValidToRender() ||
        !caps.hasRenderToTexture)
        return;
    if (softParticles && (mode & kDepthTextureBit) != 0)
        context.keywords.Enable(softParticlesKeyword);
    if ((mode & kDepthTextureBit) != 0)
    {
        // The before and after events are invoked as a pair even if RenderDepthTexture gets no
        // texture, so handlers can't take the after event as proof that one exists.
        InvokeRenderEventCB(kCameraEventBeforeDepthTexture, context);
        RenderDepthTexture(results, context);
        InvokeRenderEventCB(kCameraEventAfterDepthTexture, context);
    }
    if ((mode & kDepthNormalsTextureBit) != 0)
    {
        InvokeRenderEventCB(kCameraEventBeforeDepthNormalsTexture, context);
        RenderDepthNormalsTexture(results, context);
        InvokeRenderEventCB(kCameraEventAfterDepthNormalsTexture, context);
    }
    const GfxDeviceRenderer renderer = GetGfxDevice().GetRenderer();
    const bool rebind =
        renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
    // The depth passes leave their own texture active, so on the OpenGL renderers the camera's
    // current target is bound again before rendering goes on.
    if (rebind && (m_DepthTexture != nullptr || m_DepthNormalsTexture != nullptr))
        RenderTexture::SetActive(m_CurrentTargetTexture);
}

void Camera::RenderDepthTexture(const CullResults& results, ShaderPassContext& context)
{
    // Gives back a texture still held from an earlier render; overwriting the pointer would lose
    // it to the pool.
    ReleaseToPool(m_DepthTexture);
    m_DepthTexture = TakeDepthTexture(2, kRTFormatDepth, "Camera DepthTexture", ColorRGBAf(1, 1, 1, 1));
    if (m_DepthTexture == nullptr)
        return;
    SetupRender(ExtractCameraRenderingParams(), 0);
    DrawDepthTexture(results, results.replacementShader, results.replacementTagID, false, context);
    // Resets this device state after the draws so that later rendering does not inherit it.
    GetGfxDevice().SetOddNegativeScale(false);
    // Published only once the texture has been drawn. If none could be taken, the shader globals
    // keep their earlier values.
    SetDepthTextureGlobals(*m_DepthTexture, "_CameraDepthTexture", "_LastCameraDepthTexture", context);
}

void Camera::RenderDepthNormalsTexture(const CullResults& results, ShaderPassContext& context)
{
    // Looked up before anything is released, so without a usable shader the method returns with
    // the held texture and the active target unchanged.
    Shader* shader = FindDepthNormalsShader();
    if (shader == nullptr)
        return;
    ReleaseToPool(m_DepthNormalsTexture);
    m_DepthNormalsTexture =
        TakeDepthTexture(1, kRTFormatARGB32, "Camera DepthNormalsTexture", ColorRGBAf(0.5f, 0.5f, 1, 1));
    if (m_DepthNormalsTexture == nullptr)
        return;
    SetupRender(ExtractCameraRenderingParams(), 0);
    // Draws with the shader found above, whereas the depth pass is given the replacement shader
    // and tag stored by the cull.
    DrawDepthNormalsTexture(results, *shader, QueltStr("RenderType"), context);
    GetGfxDevice().SetOddNegativeScale(false);
    SetDepthTextureGlobals(*m_DepthNormalsTexture, "_CameraDepthNormalsTexture", "_LastCameraDepthNormalsTexture",
                           context);
}

// Handles cameras that rendered one texture, both or neither, since a null pointer is skipped.
// Call it once nothing in this render still samples the textures, because the pool may then hand
// them out again.
void Camera::CleanupDepthTextures()
{
    ReleaseToPool(m_DepthTexture);
    ReleaseToPool(m_DepthNormalsTexture);
}
