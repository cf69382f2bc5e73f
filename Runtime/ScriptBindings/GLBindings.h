#pragma once
// The internal calls of "QueltEngine.GL": immediate-mode drawing with the
// pass of the last script Material.SetPass, the device matrices with the
// script-side matrix stacks, orthographic and pixel set-ups, viewports,
// clears, a few device states and native plug-in events. All static, all on
// the current device. Main thread.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Mono/ScriptingTypes.h"

namespace GLICalls
{
void GL_Begin(int mode);
void GL_End();
void GL_Vertex3(float x, float y, float z);
void GL_INTERNAL_CALL_Vertex(const Vector3f* v);
void GL_INTERNAL_CALL_Color(const ColorRGBAf* c);
void GL_TexCoord2(float x, float y);
void GL_TexCoord3(float x, float y, float z);
void GL_INTERNAL_CALL_TexCoord(const Vector3f* v);
void GL_MultiTexCoord2(int unit, float x, float y);
void GL_MultiTexCoord3(int unit, float x, float y, float z);
void GL_INTERNAL_CALL_MultiTexCoord(int unit, const Vector3f* v);

void GL_LoadIdentity();
void GL_INTERNAL_get_modelview(Matrix4x4f* out);
void GL_INTERNAL_set_modelview(const Matrix4x4f* value);
void GL_INTERNAL_CALL_MultMatrix(const Matrix4x4f* value);
void GL_INTERNAL_CALL_LoadProjectionMatrix(const Matrix4x4f* value);
void GL_PushMatrix();
void GL_PopMatrix();
void GL_LoadOrtho();
void GL_LoadPixelMatrix();
void GL_LoadPixelMatrixArgs(float left, float right, float bottom, float top);
void GL_INTERNAL_CALL_GetGPUProjectionMatrix(const Matrix4x4f* projection, bool renderIntoTexture, Matrix4x4f* out);
void GL_INTERNAL_CALL_Viewport(const RectT<float>* rect);

void GL_INTERNAL_CALL_Internal_Clear(bool clearDepth, bool clearColor, const ColorRGBAf* color, float depth);
void GL_ClearWithSkybox(bool clearDepth, ScriptingObjectPtr camera);
bool GL_get_wireframe();
void GL_set_wireframe(bool value);
bool GL_get_sRGBWrite();
void GL_set_sRGBWrite(bool value);
bool GL_get_invertCulling();
void GL_set_invertCulling(bool value);
void GL_InvalidateState();
void GL_IssuePluginEvent(int eventID);
void GL_IssuePluginEventInternal(void* callback, int eventID);
void GL_RenderTargetBarrier();
} // namespace GLICalls
