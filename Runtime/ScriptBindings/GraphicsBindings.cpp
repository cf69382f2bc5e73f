/*
 * Carries script calls for drawing, render targets, property blocks and frustum tests into the
 * engine's native renderer. Arguments arrive as script wrappers, arrays and pointers to plain
 * structs; they are turned into native objects and checked, and then one engine or device function
 * does the work. Render target calls share one path: resolve the buffers, validate them, then
 * bind. Immediate mesh draws depend on state shared with Material_SetPass, which must have
 * succeeded first, while queued draws carry their own material and a copy of their properties. A
 * property block wrapper owns a native sheet from InitBlock to DestroyBlock, and its accessors
 * reach the sheet through that handle.
 */
#include "Runtime/ScriptBindings/GraphicsBindings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxRenderTargetSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/IntermediateRenderer.h"
#include "Runtime/GfxDevice/IntermediateRenderers.h"
#include "Runtime/GfxDevice/ScriptRenderTargets.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightShaderSetup.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/Serialization/NativeValueHandles.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/ProjectionServices.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Blit.h"
#include "Runtime/Shaders/ScriptingSetPassState.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <new>

using Quelt::Material;
using ScriptBindings::ObjectArgument;
using ScriptBindings::Self;
using ScriptBindings::WriteOut;
using ShaderLang::FastPropertyName;

// Elements of script arrays are read and written in place with these sizes as the stride, so a
// native type that grows or shrinks would shift each element after the first. A Plane is four
// floats (16 bytes) and an AABB six (24 bytes).
static_assert(sizeof(ScriptingRenderBuffer) == 16, "the managed RenderBuffer's layout");
static_assert(sizeof(Plane) == 16, "the managed Plane's layout");
static_assert(sizeof(AABB) == 24, "the managed Bounds' layout");

namespace GraphicsICalls
{
namespace
{
// Prefers the shared context when there is one and asks for its creation only when the global
// pointer is null, so a caller need not care whether anything was rendered before.
ShaderPassContext& DefaultPassContext()
{
    return g_SharedPassContext != nullptr ? *g_SharedPassContext : CreateSharedPassContext();
}

// Scripts pass the index of a name that is already registered, so it is put straight into the id
// and no string lookup happens here. An index from any other source would address the wrong
// property.
FastPropertyName NameID(int name)
{
    FastPropertyName id;
    id.index = name;
    return id;
}

// The property block's sheet; a null block or sheet raises "GetRef".
ShaderPropertySheet& Sheet(ScriptingObjectPtr self)
{
    // The raise below must leave the function, because the return statement dereferences the
    // pointer without another test.
    void* sheet = Scripting::GetNativeHandlePtr(self);
    if (sheet == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *static_cast<ShaderPropertySheet*>(sheet);
}

// Shared end of both queued draws. Nothing is drawn here: a renderer is added to a list and keeps
// the matrix, material and property values for later. Layer and sub-mesh go through unchecked,
// since out-of-range values are dealt with further down (layer 40 ends up as layer 0).
void DrawMesh(const Matrix4x4f& matrix, int layer, int subMesh, int shadowCastingMode, bool receiveShadows,
              int probeAnchor, ScriptingObjectPtr properties, ScriptingObjectPtr material, ScriptingObjectPtr mesh,
              ScriptingObjectPtr camera)
{
    // The material travels as an instance ID instead of a raw pointer, with 0 for a null argument.
    // The mesh and the camera are resolved to native objects at once.
    PPtr<Material> materialPtr(material != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(material) : 0);
    Mesh* meshObject = ObjectArgument<Mesh>(mesh);
    Camera* cameraObject = ObjectArgument<Camera>(camera);
    // A null list stands for the global queue, which serves every camera. Naming a camera puts the
    // draw in that camera's own list and nowhere else.
    IntermediateRenderers* list = cameraObject != nullptr ? &cameraObject->GetIntermediateRenderers() : nullptr;
    IntermediateRenderer* renderer = AddMeshIntermediateRenderer(matrix, meshObject, materialPtr, layer,
                                                                 shadowCastingMode, receiveShadows, subMesh, list);
    // Instance ID 0 means that no anchor was given, and the renderer then keeps its own default
    // probe usage. With an anchor the usage has to be set as well; 3 is the simple mode.
    if (probeAnchor != 0)
    {
        renderer->SetReflectionProbeUsage(3);
        renderer->SetProbeAnchor(PPtr<Transform>(probeAnchor));
    }
    // The queued draw keeps the values the block holds now.
    if (ShaderPropertySheet* sheet = static_cast<ShaderPropertySheet*>(Scripting::GetNativeHandlePtr(properties)))
    {
        // The block's sheet is hashed before the renderer copies from it, so the two calls belong
        // in this order. A null handle, as a freed block has, skips both, and the draw is queued
        // without extra properties.
        sheet->ComputeHash();
        renderer->CopyCustomPropertiesFrom(*sheet);
    }
}

// Whether the last script SetPass's shader is still alive; logs the error
// when it is not (or there was none).
bool HasCurrentPass()
{
    // The state refers to the shader by instance ID, and the cast looks the object up again. A
    // shader destroyed after SetPass therefore gives null here and not a dangling pointer.
    if (static_cast<Shader*>(GetScriptingSetPassState().shader) == nullptr)
    {
        ErrorString("DrawMesh requires material.SetPass before!");
        return false;
    }
    return true;
}

// Colour targets in the form the binding functions take: two parallel arrays where index i
// describes the same buffer. Slots from count upwards stay null. The count is the clamped one,
// which can be lower than the script's array length.
struct ResolvedBuffers
{
    int count = 0;
    RenderSurfaceBase* colors[kMaxSupportedRenderTargets] = {};
    RenderTexture* textures[kMaxSupportedRenderTargets] = {};
};

// The first min(count, 8) buffers' surfaces and, when render textures are
// supported, their render textures.
void Resolve(const ScriptingRenderBuffer* buffers, int count, ResolvedBuffers& out)
{
    // For 9 buffers the count becomes 8, so the fixed arrays are not overrun. A count of 0 or less
    // gives 0, the loop does not run, and a null buffers pointer is not touched.
    out.count = std::clamp(count, 0, kMaxSupportedRenderTargets);
    const bool renderTextures = GetGraphicsCaps().hasRenderToTexture;
    for (int i = 0; i < out.count; ++i)
    {
        out.colors[i] = buffers[i].m_BufferPtr;
        // The texture is looked up from its instance ID, so a buffer of the screen, which carries
        // ID 0, yields a null texture beside a valid surface.
        out.textures[i] = renderTextures
                              ? static_cast<RenderTexture*>(PPtr<RenderTexture>(buffers[i].m_RenderTextureInstanceID))
                              : nullptr;
    }
}

// Raises the argument exception of bad buffers; binds nothing then.
void Validate(int count, const ResolvedBuffers& buffers, const ScriptingRenderBuffer* depth)
{
    // A null message means that the buffers are acceptable. Callers pass the script's own count
    // and not the clamped one, so an empty array arrives as 0 and is reported as empty. This must
    // run before any binding call, since the raise is what keeps the old targets in place.
    if (const char* message = ValidateRenderBuffers(count, buffers.colors, depth->m_BufferPtr))
        Scripting::RaiseArgumentException("%s", message);
}

// Gives a pointer into the managed array itself, not a copy, and sets count to its length, cut to
// what an int can hold. An empty array gives null, as it has no first element to point to.
const ScriptingRenderBuffer* BufferArray(ScriptingArrayPtr array, int& count)
{
    count = int(std::min<int64_t>(Scripting::GetArrayLengthSafe(array), INT32_MAX));
    return count > 0 ? static_cast<const ScriptingRenderBuffer*>(
                           Scripting::GetArrayElementPtr(array, 0, sizeof(ScriptingRenderBuffer)))
                     : nullptr;
}

// Colour and depth queries share this because both report the same owner: the render texture
// active at index 0, or ID 0 when the screen is the target. Only the surface differs between them.
void ActiveBuffer(ScriptingRenderBuffer* out, RenderSurfaceHandle surface)
{
    RenderTexture* active = RenderTexture::GetActive(0);
    ScriptingRenderBuffer buffer;
    buffer.m_RenderTextureInstanceID = active != nullptr ? active->GetInstanceID() : 0;
    buffer.m_BufferPtr = surface.object;
    WriteOut(out, buffer);
}
} // namespace

// Queued and immediate mesh drawing.

void Graphics_Internal_DrawMeshTR(const DrawMeshTRArguments* arguments, ScriptingObjectPtr properties,
                                  ScriptingObjectPtr material, ScriptingObjectPtr mesh, ScriptingObjectPtr camera)
{
    // Only rotation and translation go into the matrix, so a scaled mesh has to come through the
    // matrix variant below.
    Matrix4x4f matrix;
    matrix.SetTR(arguments->position, arguments->rotation);
    DrawMesh(matrix, arguments->layer, arguments->subMeshIndex, arguments->shadowCastingMode,
             arguments->receiveShadows != 0, arguments->reflectionProbeAnchorInstanceID, properties, material, mesh,
             camera);
}

void Graphics_Internal_DrawMeshMatrix(const DrawMeshMatrixArguments* arguments, ScriptingObjectPtr properties,
                                      ScriptingObjectPtr material, ScriptingObjectPtr mesh, ScriptingObjectPtr camera)
{
    // The flag arrives as a 32-bit integer to keep the struct's layout plain, and any value other
    // than 0 counts as true.
    DrawMesh(arguments->matrix, arguments->layer, arguments->subMeshIndex, arguments->shadowCastingMode,
             arguments->receiveShadows != 0, arguments->reflectionProbeAnchorInstanceID, properties, material, mesh,
             camera);
}

void Graphics_INTERNAL_CALL_Internal_DrawMeshNow1(ScriptingObjectPtr mesh, const Vector3f* position,
                                                  const Quaternionf* rotation)
{
    // The pass is checked before the mesh. Without a pass, even a null mesh only logs the error
    // and returns; with one, a null or destroyed mesh raises a null reference exception in Self.
    if (!HasCurrentPass())
        return;
    Mesh& target = Self<Mesh>(mesh);
    // A pass that set nothing up (a grab pass) gave no channels to draw with.
    if (const ChannelAssigns* channels = GetScriptingSetPassState().channels)
        DrawUtil::DrawMesh(*channels, target, *position, *rotation, -1);
}

void Graphics_INTERNAL_CALL_Internal_DrawMeshNow2(ScriptingObjectPtr mesh, const Matrix4x4f* matrix, int subMesh)
{
    if (!HasCurrentPass())
        return;
    // Resolved outside the channel test below, so a bad mesh raises even when the current pass has
    // no channels and nothing would be drawn.
    Mesh& target = Self<Mesh>(mesh);
    if (const ChannelAssigns* channels = GetScriptingSetPassState().channels)
        DrawUtil::DrawMesh(*channels, target, *matrix, subMesh);
}

// The topology number is cast as it stands, so the values scripts use have to agree with
// GfxPrimitiveType. No SetPass check is made on this route, unlike the DrawMeshNow pair.
void Graphics_DrawProcedural(int topology, int vertexCount, int instanceCount)
{
    DrawUtil::DrawProcedural(GfxPrimitiveType(topology), vertexCount, instanceCount);
}

// Packs the usable lights to the front of a fixed array and hands them over with the default pass
// context. A null or empty array still makes the call, with zero lights.
void Graphics_SetupVertexLights(ScriptingArrayPtr lights)
{
    const size_t count = size_t(std::max<int64_t>(Scripting::GetArrayLengthSafe(lights), 0));
    // Only the first eight light anything.
    const Light* native[8] = {};
    size_t used = 0;
    // Null entries are skipped without using up a slot, so the limit counts real lights. For
    // {null, A, null, B} the result is native[0] = A, native[1] = B and used = 2.
    for (size_t i = 0; i < count && used < 8; ++i)
        if (Light* light = ObjectArgument<Light>(Scripting::GetArrayElementObject(lights, i)))
            native[used++] = light;
    SetupVertexLightsFromLights(native, used, DefaultPassContext());
}

// Render targets.

void Graphics_Blit(ScriptingObjectPtr source, ScriptingObjectPtr destination)
{
    BlitCopyTexture(ObjectArgument<Texture>(source), ObjectArgument<RenderTexture>(destination));
}

// The material is required and is checked before anything else happens. The pass number is not
// checked here; the blit logs a bad one itself.
void Graphics_Internal_BlitMaterial(ScriptingObjectPtr source, ScriptingObjectPtr destination,
                                    ScriptingObjectPtr material, int pass, bool setRenderTarget)
{
    Quelt::Material* blitMaterial = ObjectArgument<Quelt::Material>(material);
    if (blitMaterial == nullptr)
        Scripting::RaiseArgumentException("material is null");
    // A scale of (1, 1) and an offset of (0, 0) leave the source coordinates unchanged, so the
    // whole source is used.
    BlitWithMaterial(ObjectArgument<Texture>(source), ObjectArgument<RenderTexture>(destination), blitMaterial, pass,
                     setRenderTarget, -1, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
}

// The checks run in a fixed order that scripts can observe: a call with neither material nor
// offsets reports the material. An empty offsets array passes the checks and goes on as zero taps
// with a null pointer.
void Graphics_Internal_BlitMultiTap(ScriptingObjectPtr source, ScriptingObjectPtr destination,
                                    ScriptingObjectPtr material, ScriptingArrayPtr offsets)
{
    Quelt::Material* blitMaterial = ObjectArgument<Quelt::Material>(material);
    if (blitMaterial == nullptr)
        Scripting::RaiseArgumentException("material is null");
    if (offsets == nullptr)
        Scripting::RaiseArgumentException("offsets is null");
    const int count = int(std::min<int64_t>(Scripting::GetArrayLengthSafe(offsets), INT32_MAX));
    const Vector2f* taps =
        count > 0 ? static_cast<const Vector2f*>(Scripting::GetArrayElementPtr(offsets, 0, sizeof(Vector2f))) : nullptr;
    BlitMultiTap(ObjectArgument<Texture>(source), ObjectArgument<RenderTexture>(destination), blitMaterial, count, taps,
                 -1);
}

// Afterwards no render texture is active, which ActiveBuffer reports as instance ID 0.
void Graphics_Internal_SetNullRT()
{
    RenderTexture::SetActive(nullptr, 0, -1, 0);
}

// Treats the single colour buffer as an array of one, so it takes the same steps as the array
// versions. Load and store actions come from the surfaces themselves, where the RenderBufferHelper
// setters put them.
void Graphics_Internal_SetRTSimple(ScriptingRenderBuffer* color, ScriptingRenderBuffer* depth, int mip, int face)
{
    ResolvedBuffers buffers;
    Resolve(color, 1, buffers);
    Validate(1, buffers, depth);
    SetRenderTargetSimple(1, buffers.colors, buffers.textures, depth->m_BufferPtr, mip, face);
}

// The count from BufferArray goes on unclamped, so validation sees the real length. The binding
// does its own limiting: nine colours bind as eight.
void Graphics_Internal_SetMRTSimple(ScriptingArrayPtr colors, ScriptingRenderBuffer* depth, int mip, int face)
{
    int count = 0;
    const ScriptingRenderBuffer* array = BufferArray(colors, count);
    ResolvedBuffers buffers;
    Resolve(array, count, buffers);
    Validate(count, buffers, depth);
    SetRenderTargetSimple(count, buffers.colors, buffers.textures, depth->m_BufferPtr, mip, face);
}

// Unlike the simple versions, the caller gives the load and store actions explicitly. Both checks,
// of the buffers and of the action arrays, come before the binding, so a refused call leaves the
// current targets alone.
void Graphics_Internal_SetMRTFullSetup(ScriptingArrayPtr colors, ScriptingRenderBuffer* depth, int mip, int face,
                                       ScriptingArrayPtr colorLoads, ScriptingArrayPtr colorStores, int depthLoad,
                                       int depthStore)
{
    int count = 0;
    const ScriptingRenderBuffer* array = BufferArray(colors, count);
    ResolvedBuffers buffers;
    Resolve(array, count, buffers);
    Validate(count, buffers, depth);
    // One load and one store action per colour buffer: shorter arrays would
    // be read past their end.
    if (Scripting::GetArrayLengthSafe(colorLoads) < count || Scripting::GetArrayLengthSafe(colorStores) < count)
        Scripting::RaiseArgumentException("Graphics.SetRenderTarget called with fewer load or store actions than "
                                          "color RenderBuffers.");
    // Zeroed in full, so slots past the last resolved buffer hold 0 instead of stack contents.
    uint8_t loads[kMaxSupportedRenderTargets] = {}, stores[kMaxSupportedRenderTargets] = {};
    for (int i = 0; i < buffers.count; ++i)
    {
        // The managed elements are 32 bits wide, hence the stride of 4, while the device side
        // takes one byte for each action. The length check above covers this index, since
        // buffers.count is not above count.
        loads[i] = uint8_t(*static_cast<const int32_t*>(Scripting::GetArrayElementPtr(colorLoads, i, 4)));
        stores[i] = uint8_t(*static_cast<const int32_t*>(Scripting::GetArrayElementPtr(colorStores, i, 4)));
    }
    SetRenderTargetFull(count, buffers.colors, buffers.textures, depth->m_BufferPtr, mip, face, loads, stores,
                        uint8_t(depthLoad), uint8_t(depthStore));
}

void Graphics_GetActiveColorBuffer(ScriptingRenderBuffer* out)
{
    ActiveBuffer(out, GetGfxDevice().GetActiveRenderColorSurface(0));
}

void Graphics_GetActiveDepthBuffer(ScriptingRenderBuffer* out)
{
    ActiveBuffer(out, GetGfxDevice().GetActiveRenderDepthSurface());
}

void Graphics_ClearRandomWriteTargets()
{
    GetGfxDevice().ClearRandomWriteTargets();
}

// A null texture is a valid request: it sends the default TextureID, which empties the slot at
// that index.
void Graphics_Internal_SetRandomWriteTargetRT(int index, ScriptingObjectPtr renderTexture)
{
    RenderTexture* texture = ObjectArgument<RenderTexture>(renderTexture);
    GetGfxDevice().SetRandomWriteTargetTexture(index, texture != nullptr ? texture->GetTextureID() : TextureID());
}

// A buffer without a surface (a default one) reads as 0 and takes nothing.
int RenderBufferHelper_GetLoadAction(ScriptingRenderBuffer* buffer)
{
    return buffer->m_BufferPtr != nullptr ? buffer->m_BufferPtr->loadAction : 0;
}
// The action is written to the surface, not to the script's struct, so every copy of that
// RenderBuffer sees it. The next simple binding takes the value and puts the surface back to 0, so
// a script has to set it again for each binding.
void RenderBufferHelper_SetLoadAction(ScriptingRenderBuffer* buffer, int action)
{
    if (buffer->m_BufferPtr != nullptr)
        buffer->m_BufferPtr->loadAction = uint8_t(action);
}
int RenderBufferHelper_GetStoreAction(ScriptingRenderBuffer* buffer)
{
    return buffer->m_BufferPtr != nullptr ? buffer->m_BufferPtr->storeAction : 0;
}
// Follows the load action's pattern, including the narrowing to one byte.
void RenderBufferHelper_SetStoreAction(ScriptingRenderBuffer* buffer, int action)
{
    if (buffer->m_BufferPtr != nullptr)
        buffer->m_BufferPtr->storeAction = uint8_t(action);
}

// Material property blocks.

void MaterialPropertyBlock_InitBlock(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    // The wrapper's handle becomes the owner's reference to this sheet. DestroyBlock is its
    // counterpart and gives it up.
    ShaderPropertySheet* sheet = QUELT_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    Scripting::SetNativeHandlePtr(self, sheet);
}

// May be called more than once: the first call clears the handle, and a later one finds null and
// returns without raising.
void MaterialPropertyBlock_DestroyBlock(ScriptingObjectPtr self)
{
    ShaderPropertySheet* sheet = static_cast<ShaderPropertySheet*>(Scripting::GetNativeHandlePtr(self));
    if (sheet == nullptr)
        return;
    // Cleared before the release, so the wrapper does not point at a sheet that may be gone. Later
    // accessors then raise through Sheet instead of using it.
    Scripting::SetNativeHandlePtr(self, nullptr);
    sheet->Release();
}

bool MaterialPropertyBlock_get_isEmpty(ScriptingObjectPtr self)
{
    return Sheet(self).IsEmpty();
}

void MaterialPropertyBlock_SetFloat(ScriptingObjectPtr self, int name, float value)
{
    Sheet(self).SetFloat(NameID(name), value);
}

// The last argument tells the sheet whether the value is a colour: false here, true in SetColor.
// Otherwise both store four floats the same way.
void MaterialPropertyBlock_INTERNAL_CALL_SetVector(ScriptingObjectPtr self, int name, const Vector4f* value)
{
    Sheet(self).SetVector(NameID(name), *value, false);
}

void MaterialPropertyBlock_INTERNAL_CALL_SetColor(ScriptingObjectPtr self, int name, const ColorRGBAf* value)
{
    Sheet(self).SetVector(NameID(name), Vector4f(value->r, value->g, value->b, value->a), true);
}

void MaterialPropertyBlock_INTERNAL_CALL_SetMatrix(ScriptingObjectPtr self, int name, const Matrix4x4f* value)
{
    Sheet(self).SetMatrix(NameID(name), *value);
}

void MaterialPropertyBlock_SetTexture(ScriptingObjectPtr self, int name, ScriptingObjectPtr texture)
{
    // Checked before the sheet is looked up, so a null texture on a freed block raises the
    // argument exception and not "GetRef".
    Texture* value = ObjectArgument<Texture>(texture);
    if (value == nullptr)
        Scripting::RaiseArgumentException("texture is null");
    // The sheet gets the texture's ID and dimension, not a pointer to it. GetTexture has to go
    // from the ID back to an object.
    Sheet(self).SetTextureFromID(NameID(name), value->GetTextureID(), value->GetDimension());
}

// The lookup asks for name and type together, so the value read at the offset has the type that
// was stored. A negative offset means not found, while 0 is a valid position, hence the test for
// >= 0.
float MaterialPropertyBlock_GetFloat(ScriptingObjectPtr self, int name)
{
    const ShaderPropertySheet& sheet = Sheet(self);
    const int offset = sheet.FindPropertyOffset(NameID(name), kShaderPropFloat);
    return offset >= 0 ? sheet.GetValueAt<float>(offset) : 0.0f;
}

void MaterialPropertyBlock_INTERNAL_CALL_GetVector(ScriptingObjectPtr self, int name, Vector4f* out)
{
    const ShaderPropertySheet& sheet = Sheet(self);
    const int offset = sheet.FindPropertyOffset(NameID(name), kShaderPropVector);
    WriteOut(out, offset >= 0 ? sheet.GetValueAt<Vector4f>(offset) : Vector4f(0, 0, 0, 0));
}

// A matrix that was not set reads as identity and not as zeros, so using the result directly as a
// transform changes nothing.
void MaterialPropertyBlock_INTERNAL_CALL_GetMatrix(ScriptingObjectPtr self, int name, Matrix4x4f* out)
{
    const ShaderPropertySheet& sheet = Sheet(self);
    const int offset = sheet.FindPropertyOffset(NameID(name), kShaderPropMatrix);
    WriteOut(out, offset >= 0 ? sheet.GetValueAt<Matrix4x4f>(offset) : Matrix4x4f::identity);
}

// Null can mean two things: the name is not in the block, or it is there with an empty texture ID.
// Otherwise the ID is resolved to the live texture and its script wrapper is returned.
ScriptingObjectPtr MaterialPropertyBlock_GetTexture(ScriptingObjectPtr self, int name)
{
    const ShaderPropertySheet& sheet = Sheet(self);
    const int offset = sheet.FindPropertyOffset(NameID(name), kShaderPropTexture);
    if (offset < 0)
        return nullptr;
    const TextureID id = sheet.GetValueAt<ShaderPropertyTexture>(offset).binding.textureID;
    return id != TextureID() ? ScriptBindings::WrapperFor(Texture::FindTextureByID(id)) : nullptr;
}

// Empties the sheet but leaves the handle in place, so the block can be filled again without a new
// InitBlock.
void MaterialPropertyBlock_Clear(ScriptingObjectPtr self)
{
    Sheet(self).Clear(true);
}

// Geometry.

void GeometryUtility_INTERNAL_CALL_Internal_ExtractPlanes(ScriptingArrayPtr planes, const Matrix4x4f* matrix)
{
    // Six planes are written: a shorter array would be written past its end.
    if (Scripting::GetArrayLengthSafe(planes) < kPlaneFrustumNum)
        Scripting::RaiseArgumentException("planes array must hold 6 planes");
    // The planes are written straight into the managed array. A null array does not get this far,
    // because its safe length fails the test above and gives the same exception as a short one.
    ExtractProjectionPlanes(*matrix, static_cast<Plane*>(Scripting::GetArrayElementPtr(planes, 0, sizeof(Plane))));
}

// Accepts any number of planes, not just six, as the array's length goes along with the pointer. A
// null array has its own exception type here, unlike in ExtractPlanes.
bool GeometryUtility_INTERNAL_CALL_TestPlanesAABB(ScriptingArrayPtr planes, const AABB* bounds)
{
    if (planes == nullptr)
        Scripting::RaiseArgumentNullException("planes");
    const int count = int(std::min<int64_t>(Scripting::GetArrayLength(planes), INT32_MAX));
    return TestPlanesAABB(static_cast<const Plane*>(Scripting::GetArrayElementPtr(planes, 0, sizeof(Plane))), count,
                          *bounds);
}

// Returns false when the pass is out of range or its requirements are not met, and then records
// nothing. On success the recorded shader and channels are what HasCurrentPass and the DrawMeshNow
// calls read.
bool Material_SetPass(ScriptingObjectPtr self, int pass)
{
    return Self<Material>(self).SetPass(pass);
}
} // namespace GraphicsICalls
