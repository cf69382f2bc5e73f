/*
 * Clears the current target so that a clear meant for a part of it does not spill over the rest.
 * ClearRenderTarget compares the viewport with the target and either asks the device or falls back
 * to drawing a quad, which the viewport confines. The quad path applies a clear shader pass first,
 * then draws, and puts back the matrices and wireframe mode it changed. DrawFullScreenQuad stands
 * apart and just emits vertices, so its caller sets up the pass and the matrices.
 */
#include "Runtime/GfxDevice/RenderTargetClear.h"

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/GfxDevice/DrawListRecorder.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Rendering/ProjectionServices.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLang/RuntimeShader.h"
#include "Runtime/Shaders/ShaderLang/ShaderPass.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
// The clear shader's passes: one per combination of the three flags.
const int kClearShaderPassCount = 8;
} // namespace

void ClearRenderTarget(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil,
                       ShaderPassContext& context)
{
    GfxDevice& device = GetGfxDevice();
    const RectT<int> viewport = device.GetViewport();
    // An offset or a smaller size is enough to make the viewport partial, such as 63 x 48 in a 64
    // x 48 target.
    const bool wholeTarget = viewport.x == 0 && viewport.y == 0 && viewport.width == device.GetCurrentTargetWidth() &&
                             viewport.height == device.GetCurrentTargetHeight();
    if (GetGraphicsCaps().hasClearLimitedToViewport || wholeTarget)
    {
        device.Clear(flags, color, depth, stencil);
        return;
    }
    ClearRenderTargetWithQuad(flags, color, depth, stencil, context);
}

void ClearRenderTargetWithQuad(uint32_t flags, const ColorRGBAf& color, float, uint32_t, ShaderPassContext& context)
{
    Shader* shader = Shader::GetClearShader();
    if (shader == nullptr)
        return;
    ShaderLang::RuntimeShader* runtime = shader->GetRuntimeShader();
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0 ||
        runtime->GetSubShader(0).GetPassCount() != kClearShaderPassCount)
        return;
    // The mask keeps the index within the 8 passes checked above: flags 13 select pass 5.
    ShaderLang::Pass* pass = runtime->GetSubShader(0).GetPass(int(flags & kClearAll));
    if (IsDrawListRecording())
        NoteDrawListPass(shader->GetName(), int(flags & kClearAll));
    const ChannelAssigns* channels =
        pass->ApplyPass(pass->ComputeStateHash(nullptr, &context.properties), nullptr, context, shader);

    GfxDevice& device = GetGfxDevice();
    // In wireframe mode just the edges of the quad would be drawn and its inside left uncleared.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    {
        // Puts the caller's matrices back when this block ends.
        GfxDeviceMatrixState savedMatrices(device);
        LoadUnitOrthoProjection(-1.0f, 100.0f, false, device);
        device.ImmediateBegin(kPrimitiveQuads, channels);
        device.ImmediateColor(color.r, color.g, color.b, color.a);
        device.ImmediateVertex(0, 0, -100);
        device.ImmediateVertex(0, 1, -100);
        device.ImmediateVertex(1, 1, -100);
        device.ImmediateVertex(1, 0, -100);
        device.ImmediateEnd();
    }
    device.SetWireframe(wireframe);
}

void DrawFullScreenQuad(GfxDevice& device, const ChannelAssigns* channels, bool flipVertically, float uExtent,
                        float vExtent)
{
    // p is the v coordinate at y 0 and q the one at y 1; with vExtent 1, flipping gives p 1 and q
    // 0.
    const float p = flipVertically ? vExtent : 0.0f;
    const float q = flipVertically ? 0.0f : vExtent;
    device.ImmediateBegin(kPrimitiveQuads, channels);
    device.ImmediateColor(1, 1, 1, 1);
    // A vertex takes the texture coordinate set last, so the coordinate comes first.
    device.ImmediateTexCoordAll(0, p, 0);
    device.ImmediateVertex(0, 0, 0.1f);
    device.ImmediateTexCoordAll(0, q, 0);
    device.ImmediateVertex(0, 1, 0.1f);
    device.ImmediateTexCoordAll(uExtent, q, 0);
    device.ImmediateVertex(1, 1, 0.1f);
    device.ImmediateTexCoordAll(uExtent, p, 0);
    device.ImmediateVertex(1, 0, 0.1f);
    device.ImmediateEnd();
}
