/*
 * Declares free functions that take script objects as handles and larger argument sets as pointers
 * to plain structs whose size is checked at compile time. The functions keep no state of their
 * own: what lasts between calls sits in the device, in the recorded pass, in render surfaces or
 * behind a wrapper's native handle. Two orders matter to callers, SetPass before an immediate mesh
 * draw and InitBlock before any other use of a property block.
 */
#pragma once
// The internal calls of "QueltEngine.Graphics", "QueltEngine.RenderBufferHelper",
// "QueltEngine.MaterialPropertyBlock" and "QueltEngine.GeometryUtility", and
// the script's Material.SetPass, which records the pass that the immediate
// draws here and in GL use. Main thread.

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

// What scripts hold of a colour or depth buffer (Runtime/Rendering/Camera.h).
struct ScriptingRenderBuffer;

// The queued draws' arguments (48 and 84 bytes).
struct DrawMeshTRArguments
{
    // Field order is part of the contract with the managed struct. Swapping two fields of equal
    // size would pass the size check and still mix up their values.
    int32_t layer;
    int32_t subMeshIndex;
    Quaternionf rotation;
    Vector3f position;
    int32_t shadowCastingMode;
    // A 32-bit integer and not a bool, so each field stays four-byte aligned without padding. Any
    // value other than 0 is true.
    int32_t receiveShadows;
    // 0 means no anchor.
    int32_t reflectionProbeAnchorInstanceID;
};
// Two ints (8), a quaternion (16), a vector (12) and three ints (12) add up to 48, which leaves no
// room for padding.
static_assert(sizeof(DrawMeshTRArguments) == 48, "the managed arguments' layout");

// The same draw with a full matrix in place of rotation and position, for transforms that also
// scale or skew. Its size is 8 + 64 + 12 = 84.
struct DrawMeshMatrixArguments
{
    int32_t layer;
    int32_t subMeshIndex;
    Matrix4x4f matrix;
    int32_t shadowCastingMode;
    int32_t receiveShadows;
    int32_t reflectionProbeAnchorInstanceID;
};
static_assert(sizeof(DrawMeshMatrixArguments) == 84, "the managed arguments' layout");

namespace GraphicsICalls
{
// Queued draws: the mesh is added to a list and rendered later. The properties are copied at the
// call, so the block can be changed or reused straight away. A null camera queues the draw for
// every camera.
void Graphics_Internal_DrawMeshTR(const DrawMeshTRArguments* arguments, ScriptingObjectPtr properties,
                                  ScriptingObjectPtr material, ScriptingObjectPtr mesh, ScriptingObjectPtr camera);
void Graphics_Internal_DrawMeshMatrix(const DrawMeshMatrixArguments* arguments, ScriptingObjectPtr properties,
                                      ScriptingObjectPtr material, ScriptingObjectPtr mesh, ScriptingObjectPtr camera);
// Immediate draws: they use the pass recorded by Material_SetPass, and log an error and draw
// nothing when there is none.
void Graphics_INTERNAL_CALL_Internal_DrawMeshNow1(ScriptingObjectPtr mesh, const Vector3f* position,
                                                  const Quaternionf* rotation);
void Graphics_INTERNAL_CALL_Internal_DrawMeshNow2(ScriptingObjectPtr mesh, const Matrix4x4f* matrix, int subMesh);
void Graphics_DrawProcedural(int topology, int vertexCount, int instanceCount);
void Graphics_SetupVertexLights(ScriptingArrayPtr lights);

void Graphics_Blit(ScriptingObjectPtr source, ScriptingObjectPtr destination);
// A null material raises an argument exception in both material blits.
void Graphics_Internal_BlitMaterial(ScriptingObjectPtr source, ScriptingObjectPtr destination,
                                    ScriptingObjectPtr material, int pass, bool setRenderTarget);
void Graphics_Internal_BlitMultiTap(ScriptingObjectPtr source, ScriptingObjectPtr destination,
                                    ScriptingObjectPtr material, ScriptingArrayPtr offsets);
void Graphics_Internal_SetNullRT();
// The binding calls raise an argument exception for bad buffers and leave the current targets
// bound.
void Graphics_Internal_SetRTSimple(ScriptingRenderBuffer* color, ScriptingRenderBuffer* depth, int mip, int face);
void Graphics_Internal_SetMRTSimple(ScriptingArrayPtr colors, ScriptingRenderBuffer* depth, int mip, int face);
// The action arrays need at least as many elements as colors; longer ones are accepted.
void Graphics_Internal_SetMRTFullSetup(ScriptingArrayPtr colors, ScriptingRenderBuffer* depth, int mip, int face,
                                       ScriptingArrayPtr colorLoads, ScriptingArrayPtr colorStores, int depthLoad,
                                       int depthStore);
void Graphics_GetActiveColorBuffer(ScriptingRenderBuffer* out);
void Graphics_GetActiveDepthBuffer(ScriptingRenderBuffer* out);
void Graphics_ClearRandomWriteTargets();
void Graphics_Internal_SetRandomWriteTargetRT(int index, ScriptingObjectPtr renderTexture);

// The actions live on the surface behind the buffer, so a change is shared by all copies of that
// buffer.
int RenderBufferHelper_GetLoadAction(ScriptingRenderBuffer* buffer);
void RenderBufferHelper_SetLoadAction(ScriptingRenderBuffer* buffer, int action);
int RenderBufferHelper_GetStoreAction(ScriptingRenderBuffer* buffer);
void RenderBufferHelper_SetStoreAction(ScriptingRenderBuffer* buffer, int action);

// InitBlock allocates the native sheet and DestroyBlock releases it. In between the wrapper owns
// it; afterwards the accessors raise a null reference exception.
void MaterialPropertyBlock_InitBlock(ScriptingObjectPtr self);
void MaterialPropertyBlock_DestroyBlock(ScriptingObjectPtr self);
bool MaterialPropertyBlock_get_isEmpty(ScriptingObjectPtr self);
void MaterialPropertyBlock_SetFloat(ScriptingObjectPtr self, int name, float value);
void MaterialPropertyBlock_INTERNAL_CALL_SetVector(ScriptingObjectPtr self, int name, const Vector4f* value);
void MaterialPropertyBlock_INTERNAL_CALL_SetColor(ScriptingObjectPtr self, int name, const ColorRGBAf* value);
void MaterialPropertyBlock_INTERNAL_CALL_SetMatrix(ScriptingObjectPtr self, int name, const Matrix4x4f* value);
void MaterialPropertyBlock_SetTexture(ScriptingObjectPtr self, int name, ScriptingObjectPtr texture);
// Getters do not fail on an unset name: they give 0, a zero vector, the identity matrix or null.
float MaterialPropertyBlock_GetFloat(ScriptingObjectPtr self, int name);
void MaterialPropertyBlock_INTERNAL_CALL_GetVector(ScriptingObjectPtr self, int name, Vector4f* out);
void MaterialPropertyBlock_INTERNAL_CALL_GetMatrix(ScriptingObjectPtr self, int name, Matrix4x4f* out);
ScriptingObjectPtr MaterialPropertyBlock_GetTexture(ScriptingObjectPtr self, int name);
void MaterialPropertyBlock_Clear(ScriptingObjectPtr self);

// The array must already hold six planes, as the function fills it and does not allocate.
void GeometryUtility_INTERNAL_CALL_Internal_ExtractPlanes(ScriptingArrayPtr planes, const Matrix4x4f* matrix);
bool GeometryUtility_INTERNAL_CALL_TestPlanesAABB(ScriptingArrayPtr planes, const AABB* bounds);

// False means that the pass was not set and nothing was recorded.
bool Material_SetPass(ScriptingObjectPtr self, int pass);
} // namespace GraphicsICalls
