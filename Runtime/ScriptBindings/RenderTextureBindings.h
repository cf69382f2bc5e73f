/*
 * Declares the render texture calls as free functions over managed wrappers, with the plain values
 * that cross the boundary. A parameter called self must refer to a live texture, while one called
 * texture can be absent in the release, active target and stencil calls. Size, format and the
 * other settings are read and written one at a time, and the surfaces are made, dropped and
 * queried by the Create, Release and IsCreated calls.
 */
#pragma once
// The internal calls of "QueltEngine.RenderTexture": script-made and pooled
// render textures, the active target, surfaces and the settings that decide
// how the device surfaces are made. Main thread.

#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Rendering/ScriptingRenderBuffer.h"

#include <cstdint>

namespace RenderTextureICalls
{
// The wrapper must exist before the call; the native object is made inside and tied to it.
void RenderTexture_Internal_CreateRenderTexture(ScriptingObjectPtr wrapper);
ScriptingObjectPtr RenderTexture_GetTemporary(int width, int height, int depthBits, int format, int readWrite,
                                              int antiAliasing);
void RenderTexture_ReleaseTemporary(ScriptingObjectPtr texture);
ScriptingObjectPtr RenderTexture_get_active();
// Null is accepted here and stands for no render texture.
void RenderTexture_set_active(ScriptingObjectPtr texture);
// Fills the whole record, or leaves it empty when self has no live texture. It can create the
// surfaces, so it is more than a read.
void RenderTexture_GetColorBuffer(ScriptingObjectPtr self, ScriptingRenderBuffer* out);
void RenderTexture_GetDepthBuffer(ScriptingObjectPtr self, ScriptingRenderBuffer* out);
// A null texture asks about the device's own depth buffer.
bool RenderTexture_SupportsStencil(ScriptingObjectPtr texture);
int RenderTexture_Internal_GetWidth(ScriptingObjectPtr self);
int RenderTexture_Internal_GetHeight(ScriptingObjectPtr self);
void RenderTexture_Internal_SetWidth(ScriptingObjectPtr self, int width);
void RenderTexture_Internal_SetHeight(ScriptingObjectPtr self, int height);
void RenderTexture_Internal_SetSRGBReadWrite(ScriptingObjectPtr self, bool sRGB);
int RenderTexture_get_depth(ScriptingObjectPtr self);
// Bits are rounded to a supported format, so get_depth can return another number than the one set:
// 20 comes back as 24.
void RenderTexture_set_depth(ScriptingObjectPtr self, int depthBits);
bool RenderTexture_get_isPowerOfTwo(ScriptingObjectPtr self);
// The value is ignored; the size alone decides what the getter answers.
void RenderTexture_set_isPowerOfTwo(ScriptingObjectPtr self, bool value);
bool RenderTexture_get_sRGB(ScriptingObjectPtr self);
int RenderTexture_get_format(ScriptingObjectPtr self);
void RenderTexture_set_format(ScriptingObjectPtr self, int format);
bool RenderTexture_get_useMipMap(ScriptingObjectPtr self);
void RenderTexture_set_useMipMap(ScriptingObjectPtr self, bool value);
bool RenderTexture_get_generateMips(ScriptingObjectPtr self);
void RenderTexture_set_generateMips(ScriptingObjectPtr self, bool value);
bool RenderTexture_get_isCubemap(ScriptingObjectPtr self);
// Shares its state with set_isVolume, so the later of the two calls decides the dimension.
void RenderTexture_set_isCubemap(ScriptingObjectPtr self, bool value);
bool RenderTexture_get_isVolume(ScriptingObjectPtr self);
void RenderTexture_set_isVolume(ScriptingObjectPtr self, bool value);
int RenderTexture_get_volumeDepth(ScriptingObjectPtr self);
void RenderTexture_set_volumeDepth(ScriptingObjectPtr self, int depth);
int RenderTexture_get_antiAliasing(ScriptingObjectPtr self);
void RenderTexture_set_antiAliasing(ScriptingObjectPtr self, int samples);
bool RenderTexture_get_enableRandomWrite(ScriptingObjectPtr self);
void RenderTexture_set_enableRandomWrite(ScriptingObjectPtr self, bool value);
bool RenderTexture_INTERNAL_CALL_Create(ScriptingObjectPtr self);
void RenderTexture_INTERNAL_CALL_Release(ScriptingObjectPtr self);
bool RenderTexture_INTERNAL_CALL_IsCreated(ScriptingObjectPtr self);
void RenderTexture_INTERNAL_CALL_DiscardContents(ScriptingObjectPtr self);
void RenderTexture_DiscardContents(ScriptingObjectPtr self, bool discardColor, bool discardDepth);
void RenderTexture_INTERNAL_CALL_MarkRestoreExpected(ScriptingObjectPtr self);
void RenderTexture_SetGlobalShaderProperty(ScriptingObjectPtr self, ScriptingStringPtr propertyName);
// The name differs from self, yet a live texture is required when the device needs the half-texel
// shift.
void RenderTexture_Internal_GetTexelOffset(ScriptingObjectPtr texture, Vector2f* out);
bool RenderTexture_get_enabled();
void RenderTexture_set_enabled(bool value);
} // namespace RenderTextureICalls
