/*
 * Copies a texture, or the screen, into a render texture by drawing a full-screen quad with a
 * material. BlitCopyTexture either grabs the screen or hands over to BlitWithMaterial with a
 * shared copy material that is made on first use. BlitWithMaterial and BlitMultiTap follow the
 * same order: bind the destination, put the source into _MainTex, set a unit orthographic
 * projection, draw the passes and clear _MainTex again. Destinations go through
 * ResolveBlitDestination, which also consults the image filter chain's state to choose the depth
 * surface. The copy material's ID and the chain state are plain globals without a lock.
 */
#include "Runtime/Textures/Blit.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderTargetClear.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Rendering/ProjectionServices.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTargetServices.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
const int kBlitMaterialHideFlags = 61;
// The instance ID is kept instead of a pointer, so a material destroyed elsewhere is found missing
// at the next lookup rather than left dangling. 0 means none has been made.
int32_t gCopyMaterialID = 0;
ImageFilterChainState gChainState;

// The name is built on the first call, not during static initialisation.
const ShaderLang::FastPropertyName& MainTex()
{
    static const ShaderLang::FastPropertyName name("_MainTex");
    return name;
}

// The extent of the source's pixels in its device texture: 1 but for the
// padded non-power-of-two mode.
void SourceExtent(const Texture* source, float& u, float& v)
{
    u = v = 1.0f;
    if (source != nullptr && source->GetUsageMode() == kTextureUsagePadOnly && source->GetGLWidth() > 0 &&
        source->GetGLHeight() > 0)
    {
        // Example: 100 pixels of data in a device texture 128 wide give u = 100 / 128 = 0.78125,
        // and the quad then leaves out the padding. The size checks above keep the division from
        // meeting zero.
        u = float(source->GetDataWidth()) / float(source->GetGLWidth());
        v = float(source->GetDataHeight()) / float(source->GetGLHeight());
    }
}

// A negative vertical texel size marks a texture whose rows are upside down; a null source counts
// as not flipped.
bool IsFlipped(const Texture* source)
{
    return source != nullptr && source->GetTexelSizeY() < 0.0f;
}

// Besides returning the flags, this turns setRenderTarget on when the active target is
// anti-aliased, and otherwise leaves it as it came. Callers must therefore call it before they
// test that variable.
uint32_t BindFlagsForActive(bool& setRenderTarget)
{
    RenderTexture* active = RenderTexture::GetActive(0);
    if (active != nullptr && active->IsAntiAliased())
    {
        setRenderTarget = true;
        return kRTBindPassFlag8;
    }
    return 0;
}
} // namespace

// Hands out the global itself, so what a caller writes here steers the depth choice in
// ResolveBlitDestination.
ImageFilterChainState& GetImageFilterChainState()
{
    return gChainState;
}

Quelt::Material* GetBlitCopyMaterial()
{
    // The cast gives null if the material is gone or the ID now names another kind of object; in
    // both cases a new one is made below.
    if (Quelt::Material* material = dynamic_cast<Quelt::Material*>(Object::IDToPointer(gCopyMaterialID)))
        return material;
    // Reset before the shader is looked up, so a failed attempt leaves no stale ID and the next
    // call tries again from the start.
    gCopyMaterialID = 0;
    Shader* shader = nullptr;
    if (ScriptMapper* mapper = GetScriptMapperPtr())
        shader = mapper->FindShader("Hidden/BlitCopy");
    // Games and tests without a script mapper still carry the built-in
    // resource.
    if (shader == nullptr)
        shader = Shader::LoadBuiltinShader("Internal-BlitCopy.shader");
    if (shader == nullptr)
    {
        ErrorString("Unable to use Blit. Shader is not yet initialized!");
        return nullptr;
    }
    Quelt::Material* material = Quelt::Material::CreateMaterial(*shader, kBlitMaterialHideFlags);
    gCopyMaterialID = material->GetInstanceID();
    return material;
}

// Forgets the ID as well, so a later GetBlitCopyMaterial starts afresh.
void CleanupBlitCopyMaterial()
{
    DestroySingleObject(dynamic_cast<Quelt::Material*>(Object::IDToPointer(gCopyMaterialID)));
    gCopyMaterialID = 0;
}

// Fills in the surfaces to draw to. A null destination succeeds with both handles at their
// default; a destination that cannot be created returns false, also with default handles, as they
// are reset first.
bool ResolveBlitDestination(RenderTexture* destination, RenderSurfaceHandle& color, RenderSurfaceHandle& depth)
{
    color = depth = RenderSurfaceHandle();
    if (destination == nullptr)
        return true;
    if (!destination->Create())
        return false;
    color = destination->GetColorSurfaceHandle();
    depth = destination->GetDepthSurfaceHandle();
    // An effect writing the chain's final output keeps the scene's depth.
    const ImageFilterChainState& chain = gChainState;
    // The chain's source lends its depth only if its width and height match the destination's,
    // because colour and depth are bound together as one target.
    if (chain.inFilter && destination == chain.finalDestination && chain.currentSource != nullptr &&
        chain.currentSource->GetWidth() == destination->GetWidth() &&
        chain.currentSource->GetHeight() == destination->GetHeight())
        depth = chain.currentSource->GetDepthSurfaceHandle();
    return color.IsValid() || depth.IsValid();
}

void BindBlitDestination(RenderTexture* destination, int face, uint32_t flags)
{
    RenderSurfaceHandle color, depth;
    ResolveBlitDestination(destination, color, depth);
    // SetActive takes arrays of targets; here there is one colour surface, and the texture entry
    // is null when there is no destination.
    RenderTexture* textures[1] = {destination};
    RenderTexture::SetActive(1, &color, depth, textures, 0, face, flags);
}

// Draws the quad with one pass of the material, or with all of them when pass is -1. A null
// material does nothing at all, not even bind the destination.
void BlitWithMaterial(Texture* source, RenderTexture* destination, Quelt::Material* material, int pass,
                      bool setRenderTarget, int face, const Vector2f& scale, const Vector2f& offset)
{
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    // Has to come before the test below, since the call may switch setRenderTarget on.
    const uint32_t flags = BindFlagsForActive(setRenderTarget);
    // An active random write target forces the bind even if the caller asked to keep the current
    // target.
    if (setRenderTarget || device.HasActiveRandomWriteTarget())
        BindBlitDestination(destination, face, flags);
    // Decided once and used again at the end, so _MainTex is cleared only if it was set here. A
    // material without that property still draws, just without the source.
    const bool setMainTex = source != nullptr && material->HasProperty(MainTex());
    if (setMainTex)
    {
        material->SetTexture(MainTex(), source);
        material->SetTextureScaleAndOffset(MainTex(), scale, offset);
    }
    {
        // The inner block ends the life of the saved matrix state before _MainTex is cleared.
        GfxDeviceMatrixState savedMatrices(device);
        LoadUnitOrthoProjection(-1.0f, 100.0f, false, device);
        float u, v;
        SourceExtent(source, u, v);
        const bool flipped = IsFlipped(source);
        ShaderPassContext& context = CreateSharedPassContext();
        const int passCount = material->GetPassCount();
        if (pass == -1)
        {
            // A pass for which SetPassSlow returns null is left out; the others are still drawn.
            for (int i = 0; i < passCount; ++i)
                if (const ChannelAssigns* channels = material->SetPassSlow(i, context, 0, true))
                    DrawFullScreenQuad(device, channels, flipped, u, v);
        }
        else if (pass < 0 || pass >= passCount)
        {
            // With two passes, 0 and 1 are valid and -1 means both; 2 or -2 ends here with an
            // error and nothing drawn, though the destination is already bound.
            ErrorString(Format("Invalid pass number (%d) for Graphics.Blit. Material=%s, npasses=%d", pass,
                               material->GetName(), passCount)
                            .c_str());
        }
        else if (const ChannelAssigns* channels = material->SetPassSlow(pass, context, 0, false))
            DrawFullScreenQuad(device, channels, flipped, u, v);
    }
    // The material can outlive the source, so it must not go on naming it after the draw.
    if (setMainTex)
        material->SetTexture(MainTex(), nullptr);
}

void BlitCopyTexture(Texture* source, RenderTexture* destination)
{
    // Only a null source with a real destination means a screen grab. With both null, the copy
    // material is drawn to the default target without a main texture.
    if (source != nullptr || destination == nullptr)
    {
        // Without a copy material nothing is drawn; GetBlitCopyMaterial has already logged the
        // reason.
        if (Quelt::Material* copy = GetBlitCopyMaterial())
            BlitWithMaterial(source, destination, copy, -1, true, -1, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
        return;
    }
    // No source: the screen (the current camera's rectangle of it) is copied
    // into the destination.
    Rectf rect(0.0f, 0.0f, float(destination->GetGLWidth()), float(destination->GetGLHeight()));
    CurrentCameraInfo camera;
    // The destination's own size is the fallback when there is no current camera. A camera's
    // rectangle replaces it entirely, position included.
    if (GetCurrentCameraInfo(camera))
        rect = camera.pixelRect;
    const RectInt pixels = RoundRectToInt(rect);
    destination->GrabPixels(pixels.x, pixels.y, pixels.width, pixels.height);
    // Where texture rows run from the top, the grab holds the screen's rows
    // as they are, upside down for the blits that read it: marked so, as the
    // grab pass and the image effects' grab mark theirs.
    destination->CorrectVerticalTexelSize(false);
}

// Draws every pass of the material as one quad whose corners carry a texture coordinate per tap,
// so a shader can average several shifted samples in one go. The offsets are in source texels, and
// the array must hold at least tapCount of them.
void BlitMultiTap(Texture* source, RenderTexture* destination, Quelt::Material* material, int tapCount,
                  const Vector2f* offsets, int face)
{
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    // The destination is bound unconditionally here, so the value only satisfies the reference
    // parameter.
    bool unused = true;
    BindBlitDestination(destination, face, BindFlagsForActive(unused));
    const bool setMainTex = source != nullptr && material->HasProperty(MainTex());
    if (setMainTex)
        material->SetTexture(MainTex(), source);
    // With no source or an empty one these stay 0 and all taps fall on the same point.
    float texelX = 0.0f, texelY = 0.0f;
    if (source != nullptr && source->GetGLWidth() > 0 && source->GetGLHeight() > 0)
    {
        texelX = 1.0f / float(source->GetGLWidth());
        texelY = 1.0f / float(source->GetGLHeight());
    }
    const bool flipped = IsFlipped(source);
    {
        GfxDeviceMatrixState savedMatrices(device);
        LoadUnitOrthoProjection(-1.0f, 100.0f, false, device);
        ShaderPassContext& context = CreateSharedPassContext();
        static const ShaderLang::FastPropertyName blurOffsets("_BlurOffsets");
        // The v coordinates of the quad's lower and upper edge; they change places for a flipped
        // source.
        const float a = flipped ? 1.0f : 0.0f, b = flipped ? 0.0f : 1.0f;
        // Both tables run through the corners in the same order, so entry 1 is the upper left in
        // each. Changing one order means changing the other.
        const float corners[4][2] = {{0.0f, a}, {0.0f, b}, {1.0f, b}, {1.0f, a}};
        const float positions[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
        for (int pass = 0, count = material->GetPassCount(); pass < count; ++pass)
        {
            const Vector2f first = tapCount > 0 && offsets != nullptr ? offsets[0] : Vector2f(0.0f, 0.0f);
            // Set before SetPassSlow so that the pass is applied with it. Only the first tap's
            // offset goes to the shader this way, with the flip flag in the last component.
            material->SetColor(blurOffsets, ColorRGBAf(first.x, first.y, 0.0f, flipped ? 1.0f : 0.0f));
            const ChannelAssigns* channels = material->SetPassSlow(pass, context, 0, true);
            if (channels == nullptr)
                continue;
            device.ImmediateBegin(kPrimitiveQuads, channels);
            device.ImmediateColor(1, 1, 1, 1);
            for (int corner = 0; corner < 4; ++corner)
            {
                for (int tap = 0; tap < tapCount && offsets != nullptr; ++tap)
                {
                    // Example: offset 2 on a source 256 high gives dy = 2 / 256 = 0.0078125. If
                    // the source is flipped, the lower corner has v = 1 and the tap lands at
                    // 0.9921875: the sign turns with the v axis, so the tap still moves into the
                    // image.
                    const float dy = offsets[tap].y * texelY;
                    device.ImmediateTexCoord(tap, offsets[tap].x * texelX + corners[corner][0],
                                             (flipped ? -dy : dy) + corners[corner][1], 0.0f);
                }
                // The vertex comes after its texture coordinates, because in immediate mode it
                // takes up the values set so far. The depth 0.1 lies within the projection's range
                // of -1 to 100.
                device.ImmediateVertex(positions[corner][0], positions[corner][1], 0.1f);
            }
            device.ImmediateEnd();
        }
    }
    if (setMainTex)
        material->SetTexture(MainTex(), nullptr);
}
