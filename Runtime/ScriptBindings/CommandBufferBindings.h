/*
 * Declares the native side of the script calls that record and run command buffers and that drive
 * compute shaders and buffers. A handle is filled by its init call, used by the others, and
 * emptied by its release or destroy call. Managed objects arrive as wrappers, while larger values
 * such as matrices, vectors and targets arrive by pointer. Those pointers are dereferenced without
 * a check, so callers must pass valid ones.
 */
#pragma once
// The internal calls of "QueltEngine.Rendering.CommandBuffer", the command
// buffer lists of cameras and lights, Graphics.ExecuteCommandBuffer and the
// compute-buffer calls of Graphics, Shader and Material. The managed command
// buffer holds one reference on its native buffer in its first field. Main
// thread.

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

// Only pointers to these types appear below, so declarations are enough and including this header
// stays cheap.
struct ColorRGBAf;
class Matrix4x4f;
struct Vector4f;
struct CommandBufferTarget;

namespace CommandBufferICalls
{
// Call once per handle: it stores a new buffer without releasing one already there.
void InitBuffer(ScriptingObjectPtr self);
// Gives up the handle's reference and empties the handle; calling it again does nothing.
void ReleaseBuffer(ScriptingObjectPtr self);
ScriptingStringPtr get_name(ScriptingObjectPtr self);
void set_name(ScriptingObjectPtr self, ScriptingStringPtr name);
int get_sizeInBytes(ScriptingObjectPtr self);
void Clear(ScriptingObjectPtr self);
// A null properties means no property block; a null mesh or material is recorded as ID 0.
void INTERNAL_CALL_DrawMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh, const Matrix4x4f* matrix,
                            ScriptingObjectPtr material, int subMesh, int pass, ScriptingObjectPtr properties);
void DrawRenderer(ScriptingObjectPtr self, ScriptingObjectPtr renderer, ScriptingObjectPtr material, int subMesh,
                  int pass);
void INTERNAL_CALL_DrawProcedural(ScriptingObjectPtr self, const Matrix4x4f* matrix, ScriptingObjectPtr material,
                                  int pass, int topology, int vertexCount, int instanceCount,
                                  ScriptingObjectPtr properties);
// A null buffer is logged and nothing is recorded, unlike Graphics_DrawProceduralIndirect, which
// raises.
void INTERNAL_CALL_DrawProceduralIndirect(ScriptingObjectPtr self, const Matrix4x4f* matrix,
                                          ScriptingObjectPtr material, int pass, int topology,
                                          ScriptingObjectPtr buffer, int argsOffset, ScriptingObjectPtr properties);
void SetRenderTarget_Single(ScriptingObjectPtr self, const CommandBufferTarget* target, int mip, int face);
void SetRenderTarget_ColDepth(ScriptingObjectPtr self, const CommandBufferTarget* color,
                              const CommandBufferTarget* depth, int mip, int face);
// Accepts 1 to kCommandBufferMaxColorTargets colours; any other count is logged and ignored.
void SetRenderTarget_Multiple(ScriptingObjectPtr self, ScriptingArrayPtr colors, const CommandBufferTarget* depth);
void Blit_Texture(ScriptingObjectPtr self, ScriptingObjectPtr source, const CommandBufferTarget* destination,
                  ScriptingObjectPtr material, int pass);
void Blit_Identifier(ScriptingObjectPtr self, const CommandBufferTarget* source, const CommandBufferTarget* destination,
                     ScriptingObjectPtr material, int pass);
// depthBits is a bit count that is reduced to three levels, not a format number.
void GetTemporaryRT(ScriptingObjectPtr self, int nameID, int width, int height, int depthBits, int filter, int format,
                    int readWrite, int antiAliasing);
void ReleaseTemporaryRT(ScriptingObjectPtr self, int nameID);
// Clearing depth clears stencil as well.
void INTERNAL_CALL_ClearRenderTarget(ScriptingObjectPtr self, bool clearDepth, bool clearColor, const ColorRGBAf* color,
                                     float depth);
void SetGlobalFloat(ScriptingObjectPtr self, int nameID, float value);
void INTERNAL_CALL_SetGlobalVector(ScriptingObjectPtr self, int nameID, const Vector4f* value);
void INTERNAL_CALL_SetGlobalMatrix(ScriptingObjectPtr self, int nameID, const Matrix4x4f* value);
void SetGlobalTexture_Impl(ScriptingObjectPtr self, int nameID, const CommandBufferTarget* target);
// target is recorded together with the raw mode number, which is passed through unchanged.
void SetShadowSamplingMode_Impl(ScriptingObjectPtr self, const CommandBufferTarget* target, int mode);
void IssuePluginEventInternal(ScriptingObjectPtr self, intptr_t callback, int eventID);

// Cameras and lights.
void Camera_AddCommandBuffer(ScriptingObjectPtr self, int event, ScriptingObjectPtr buffer);
void Camera_RemoveCommandBuffer(ScriptingObjectPtr self, int event, ScriptingObjectPtr buffer);
void Camera_RemoveCommandBuffers(ScriptingObjectPtr self, int event);
void Camera_RemoveAllCommandBuffers(ScriptingObjectPtr self);
// Each returned handle holds its own reference and needs its own ReleaseBuffer.
ScriptingArrayPtr Camera_GetCommandBuffers(ScriptingObjectPtr self, int event);
int Camera_get_commandBufferCount(ScriptingObjectPtr self);
void Light_AddCommandBuffer(ScriptingObjectPtr self, int event, ScriptingObjectPtr buffer);
void Light_RemoveCommandBuffer(ScriptingObjectPtr self, int event, ScriptingObjectPtr buffer);
void Light_RemoveCommandBuffers(ScriptingObjectPtr self, int event);
void Light_RemoveAllCommandBuffers(ScriptingObjectPtr self);
ScriptingArrayPtr Light_GetCommandBuffers(ScriptingObjectPtr self, int event);
int Light_get_commandBufferCount(ScriptingObjectPtr self);

// Executes immediately and raises on a null or released buffer.
void Graphics_ExecuteCommandBuffer(ScriptingObjectPtr buffer);
void Graphics_DrawProceduralIndirect(int topology, ScriptingObjectPtr buffer, int argsOffset);
void Graphics_Internal_SetRandomWriteTargetBuffer(int index, ScriptingObjectPtr buffer);
// A null buffer sets ID 0 for this name instead of raising; Material_SetBuffer does the same.
void Shader_SetGlobalBuffer(int nameID, ScriptingObjectPtr buffer);
void Material_SetBuffer(ScriptingObjectPtr self, int nameID, ScriptingObjectPtr buffer);
} // namespace CommandBufferICalls

namespace ComputeICalls
{
// Compute shader calls take names as text and resolve them on every call, while the setters above
// take an index that is already resolved.
int ComputeShader_FindKernel(ScriptingObjectPtr self, ScriptingStringPtr name);
void ComputeShader_SetFloat(ScriptingObjectPtr self, ScriptingStringPtr name, float value);
void ComputeShader_SetInt(ScriptingObjectPtr self, ScriptingStringPtr name, int value);
void ComputeShader_INTERNAL_CALL_SetVector(ScriptingObjectPtr self, ScriptingStringPtr name, const Vector4f* value);
void ComputeShader_Internal_SetFloats(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingArrayPtr values);
// Shares the float path, since only raw 4-byte elements are passed on.
void ComputeShader_Internal_SetInts(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingArrayPtr values);
void ComputeShader_SetTexture(ScriptingObjectPtr self, int kernel, ScriptingStringPtr name, ScriptingObjectPtr texture);
void ComputeShader_SetBuffer(ScriptingObjectPtr self, int kernel, ScriptingStringPtr name, ScriptingObjectPtr buffer);
void ComputeShader_Dispatch(ScriptingObjectPtr self, int kernel, int x, int y, int z);
// Pair with ComputeBuffer_DestroyBuffer, which deletes the native object; there is no shared
// ownership as with command buffers.
void ComputeBuffer_InitBuffer(ScriptingObjectPtr self, int count, int stride, int type);
void ComputeBuffer_DestroyBuffer(ScriptingObjectPtr self);
int ComputeBuffer_get_count(ScriptingObjectPtr self);
int ComputeBuffer_get_stride(ScriptingObjectPtr self);
// elementSize is the byte size of one managed array element and must match the array's real type,
// because the byte count is derived from it. Empty data or a size of zero or less does nothing.
void ComputeBuffer_InternalSetData(ScriptingObjectPtr self, ScriptingArrayPtr data, int elementSize);
void ComputeBuffer_InternalGetData(ScriptingObjectPtr self, ScriptingArrayPtr data, int elementSize);
// Either handle may be null here; the native copy receives null for it.
void ComputeBuffer_CopyCount(ScriptingObjectPtr source, ScriptingObjectPtr destination, int offset);
} // namespace ComputeICalls
