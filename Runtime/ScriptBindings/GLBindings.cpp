/*
 * Translates the GL script calls into calls on the current graphics device and keeps no state of
 * its own. Drawing runs from Begin through colours, texture coordinates and vertices to End, and
 * Begin takes its channels from the state the last script SetPass left. The matrix calls overwrite
 * the device's view, world and projection matrices, and a PushMatrix and PopMatrix pair brackets
 * such changes. Clears run with the shared shader pass context.
 */
#include "Runtime/ScriptBindings/GLBindings.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/MatrixStack.h"
#include "Runtime/GfxDevice/RenderTargetClear.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraSkybox.h"
#include "Runtime/Rendering/ProjectionServices.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/ScriptingSetPassState.h"
#include "Runtime/Shaders/ShaderPassContext.h"

using ScriptBindings::ObjectArgument;
using ScriptBindings::WriteOut;

namespace GLICalls
{
namespace
{
ShaderPassContext& DefaultPassContext()
{
    // Creates the context if there is none yet, so a clear does not depend on earlier rendering.
    return g_SharedPassContext != nullptr ? *g_SharedPassContext : CreateSharedPassContext();
}

// Devices whose render textures are addressed bottom-up.
bool UsesOpenGLTextureCoords(const GfxDevice& device)
{
    const GfxDeviceRenderer renderer = device.GetRenderer();
    return renderer == kGfxRendererOpenGL || renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
           renderer == kGfxRendererOpenGLCore;
}
} // namespace

void GL_Begin(int mode)
{
    GfxPrimitiveType primitive;
    // The accepted numbers match OpenGL's primitive constants, which is why they have gaps; 0, 2,
    // 3 and 6 raise the exception like any other value.
    switch (mode)
    {
    case 1:
        primitive = kPrimitiveLines;
        break;
    case 4:
        primitive = kPrimitiveTriangles;
        break;
    case 5:
        primitive = kPrimitiveTriangleStrip;
        break;
    case 7:
        primitive = kPrimitiveQuads;
        break;
    default:
        Scripting::RaiseQueltException("Invalid mode for GL.Begin");
    }
    GetGfxDevice().ImmediateBegin(primitive, GetScriptingSetPassState().channels);
}
void GL_End()
{
    GetGfxDevice().ImmediateEnd();
}
void GL_Vertex3(float x, float y, float z)
{
    GetGfxDevice().ImmediateVertex(x, y, z);
}
void GL_INTERNAL_CALL_Vertex(const Vector3f* v)
{
    GetGfxDevice().ImmediateVertex(v->x, v->y, v->z);
}
void GL_INTERNAL_CALL_Color(const ColorRGBAf* c)
{
    GetGfxDevice().ImmediateColor(c->r, c->g, c->b, c->a);
}
void GL_TexCoord2(float x, float y)
{
    // The missing third coordinate goes out as 0, so a z from an earlier TexCoord3 does not
    // linger.
    GetGfxDevice().ImmediateTexCoordAll(x, y, 0.0f);
}
void GL_TexCoord3(float x, float y, float z)
{
    GetGfxDevice().ImmediateTexCoordAll(x, y, z);
}
void GL_INTERNAL_CALL_TexCoord(const Vector3f* v)
{
    GetGfxDevice().ImmediateTexCoordAll(v->x, v->y, v->z);
}
void GL_MultiTexCoord2(int unit, float x, float y)
{
    GetGfxDevice().ImmediateTexCoord(unit, x, y, 0.0f);
}
void GL_MultiTexCoord3(int unit, float x, float y, float z)
{
    GetGfxDevice().ImmediateTexCoord(unit, x, y, z);
}
void GL_INTERNAL_CALL_MultiTexCoord(int unit, const Vector3f* v)
{
    GetGfxDevice().ImmediateTexCoord(unit, v->x, v->y, v->z);
}

void GL_LoadIdentity()
{
    // Setting the view matrix also returns the device's world matrix to identity, so this one call
    // resets both.
    GetGfxDevice().SetViewMatrix(Matrix4x4f::identity);
}
void GL_INTERNAL_get_modelview(Matrix4x4f* out)
{
    WriteOut(out, GetGfxDevice().GetWorldViewMatrix());
}
void GL_INTERNAL_set_modelview(const Matrix4x4f* value)
{
    // The whole modelview goes in as the view matrix, and the world matrix falls back to identity.
    // A MultMatrix meant to apply on top must therefore come afterwards.
    GetGfxDevice().SetViewMatrix(*value);
}
void GL_INTERNAL_CALL_MultMatrix(const Matrix4x4f* value)
{
    // Replaces the world matrix instead of multiplying it: two calls with a translation by 4 leave
    // 4, not 8.
    GetGfxDevice().SetWorldMatrix(*value);
}
void GL_INTERNAL_CALL_LoadProjectionMatrix(const Matrix4x4f* value)
{
    GetGfxDevice().SetProjectionMatrix(*value);
}
void GL_PushMatrix()
{
    PushDeviceMatrices(GetGfxDevice());
}
void GL_PopMatrix()
{
    PopDeviceMatrices(GetGfxDevice());
}
void GL_LoadOrtho()
{
    LoadUnitOrthoProjection(-1.0f, 100.0f, false, GetGfxDevice());
}
void GL_LoadPixelMatrix()
{
    // With no current camera there is no pixel rect to project over, and the matrices stay as they
    // are.
    if (Camera* camera = GetRenderManager().GetCurrentCamera())
        LoadPixelOrthoProjection(camera->GetCameraRect(true), GetGfxDevice(), true, false);
}
void GL_LoadPixelMatrixArgs(float left, float right, float bottom, float top)
{
    // Turns edges into origin and size: (0, 640, 0, 480) gives a 640 x 480 rect at (0, 0). With
    // bottom 480 and top 0 the height is -480 and is passed on with its sign.
    LoadPixelOrthoProjection(RectT<float>(left, bottom, right - left, top - bottom), GetGfxDevice(), true, false);
}
void GL_INTERNAL_CALL_GetGPUProjectionMatrix(const Matrix4x4f* projection, bool renderIntoTexture, Matrix4x4f* out)
{
    // The device converts the matrix in place, so it works on a copy and the script's projection
    // stays untouched.
    Matrix4x4f matrix = *projection;
    GfxDevice& device = GetRealGfxDevice();
    const bool openGLStyle = UsesOpenGLTextureCoords(device);
    // The last argument asks for the vertical flip. It follows renderIntoTexture on a device such
    // as D3D11 and is false for the OpenGL family either way.
    device.CalculateDeviceProjectionMatrix(matrix, openGLStyle, !openGLStyle && renderIntoTexture);
    WriteOut(out, matrix);
}
void GL_INTERNAL_CALL_Viewport(const RectT<float>* rect)
{
    SetDeviceViewport(GetGfxDevice(), *rect);
}

void GL_INTERNAL_CALL_Internal_Clear(bool clearDepth, bool clearColor, const ColorRGBAf* color, float depth)
{
    uint32_t flags = clearColor ? uint32_t(kClearColor) : 0u;
    // Stencil has no switch of its own and is cleared to 0 together with depth. Colour alone gives
    // flags 1, depth alone 6, both 7.
    if (clearDepth)
        flags |= kClearDepth | kClearStencil;
    ClearRenderTarget(flags, *color, depth, 0, DefaultPassContext());
}
void GL_ClearWithSkybox(bool clearDepth, ScriptingObjectPtr camera)
{
    ClearWithSkybox(clearDepth, ObjectArgument<Camera>(camera));
}
bool GL_get_wireframe()
{
    return GetGfxDevice().GetWireframe();
}
void GL_set_wireframe(bool value)
{
    GetGfxDevice().SetWireframe(value);
}
bool GL_get_sRGBWrite()
{
    return GetGfxDevice().GetSRGBWrite();
}
void GL_set_sRGBWrite(bool value)
{
    GetGfxDevice().SetSRGBWrite(value);
}
bool GL_get_invertCulling()
{
    return GetGfxDevice().GetUserBackfaceMode();
}
void GL_set_invertCulling(bool value)
{
    GetGfxDevice().SetUserBackfaceMode(value);
}
void GL_InvalidateState()
{
    // The device's reset would lose the matrices, so they are saved before it and restored after
    // it. The save takes a level on the same stacks that scripts push to.
    GL_PushMatrix();
    GetGfxDevice().InvalidateState();
    GL_PopMatrix();
}
void GL_IssuePluginEvent(int eventID)
{
    GetGfxDevice().IssuePluginEvent(eventID);
}
void GL_IssuePluginEventInternal(void* callback, int eventID)
{
    // The script passes a bare address, so it must be that of a function with
    // RenderPluginCallback's signature; the cast cannot check this.
    GetGfxDevice().IssuePluginEventCallback(reinterpret_cast<RenderPluginCallback>(callback), eventID);
}
void GL_RenderTargetBarrier()
{
    // The device's render-target barrier: only OpenGL ES and core act on it.
    GetGfxDevice().BlendBarrier();
}
} // namespace GLICalls
