/*
 * Carries script calls on command buffers, compute buffers and compute shaders to their native
 * objects. A call first turns managed handles into native pointers or instance IDs, then records a
 * command, edits a camera's or light's buffer list, or acts at once. The native pointer sits in
 * the managed handle, so the init calls must run before the calls that need it, and the release
 * calls clear it. Helpers come in two kinds: some raise a script exception on a null handle,
 * others pass null on for the callee to deal with.
 */
#include "Runtime/ScriptBindings/CommandBufferBindings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/RenderEventsContext.h"
#include "Runtime/GfxDevice/RenderingCommandBuffer.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/NativeValueHandles.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/Texture.h"

#include <vector>

using ScriptBindings::Self;

namespace
{
// The handle's native buffer; a null handle or pointer raises "GetRef".
RenderingCommandBuffer& Buffer(ScriptingObjectPtr self)
{
    // Both an absent handle and one already released end in the same raise. The raise must not
    // return, because the next statement dereferences the pointer.
    void* native = self != nullptr ? Scripting::GetNativeHandlePtr(self) : nullptr;
    if (native == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *static_cast<RenderingCommandBuffer*>(native);
}

// For callers where a missing buffer is not an exception: releasing twice, or handing null to a
// camera's or light's list, which deals with it itself.
RenderingCommandBuffer* BufferOrNull(ScriptingObjectPtr handle)
{
    return handle != nullptr ? static_cast<RenderingCommandBuffer*>(Scripting::GetNativeHandlePtr(handle)) : nullptr;
}

ComputeBuffer* ComputeBufferOrNull(ScriptingObjectPtr handle)
{
    return handle != nullptr ? static_cast<ComputeBuffer*>(Scripting::GetNativeHandlePtr(handle)) : nullptr;
}

// Used where a compute buffer is required. Call it before taking ownership of anything, since a
// raise can skip the cleanup of the function it leaves.
ComputeBuffer& ComputeBufferOrRaise(ScriptingObjectPtr handle)
{
    ComputeBuffer* buffer = ComputeBufferOrNull(handle);
    if (buffer == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *buffer;
}

// Commands refer to meshes, materials, renderers and textures by instance ID rather than by
// pointer. A null wrapper becomes 0, so a draw without a material is still recorded, with ID 0.
int InstanceID(ScriptingObjectPtr wrapper)
{
    return wrapper != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(wrapper) : 0;
}

// Null means that the draw has no property block; the result is a borrowed pointer into the
// managed object's native sheet.
const ShaderPropertySheet* Block(ScriptingObjectPtr properties)
{
    return properties != nullptr ? static_cast<const ShaderPropertySheet*>(Scripting::GetNativeHandlePtr(properties))
                                 : nullptr;
}

// A new handle of the command buffer class holding its own reference.
ScriptingArrayPtr HandlesFor(const std::vector<RenderingCommandBuffer*>& buffers)
{
    ScriptingClassPtr klass = GetCoreScriptingClasses().CommandBuffer;
    std::vector<ScriptingObjectPtr> handles;
    for (RenderingCommandBuffer* buffer : buffers)
    {
        ScriptingObjectPtr handle = Scripting::NewManagedObject(klass);
        // Skipping a failed allocation before AddRef keeps the count balanced, at the price of an
        // array that may be shorter than the list.
        if (handle == nullptr)
            continue;
        // Each handle gives back one reference in ReleaseBuffer, so it must take one here. A
        // buffer listed twice gets two handles and two references, and neither is the object the
        // script first registered.
        buffer->AddRef();
        Scripting::SetNativeHandlePtr(handle, buffer);
        handles.push_back(handle);
    }
    return Scripting::NewManagedArrayFromObjects(handles.data(), handles.size(), klass);
}
} // namespace

namespace CommandBufferICalls
{
void InitBuffer(ScriptingObjectPtr self)
{
    // The new buffer's initial reference belongs to the handle, which is why no AddRef follows;
    // ReleaseBuffer gives it up.
    if (self != nullptr)
        Scripting::SetNativeHandlePtr(self, new RenderingCommandBuffer());
}

void ReleaseBuffer(ScriptingObjectPtr self)
{
    RenderingCommandBuffer* buffer = BufferOrNull(self);
    if (buffer == nullptr)
        return;
    // Cleared before the release, so a second call finds null and returns, and later calls raise
    // instead of reaching a buffer that may be gone. A camera or light list can still keep the
    // buffer alive.
    Scripting::SetNativeHandlePtr(self, nullptr);
    buffer->Release();
}

ScriptingStringPtr get_name(ScriptingObjectPtr self)
{
    return Scripting::NewManagedStringFromEngineString(Buffer(self).GetName());
}

void set_name(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // The self check first: a raise would leak the name's copy.
    RenderingCommandBuffer& buffer = Buffer(self);
    buffer.SetName(scripting_cpp_string_for(name));
}

int get_sizeInBytes(ScriptingObjectPtr self)
{
    return int(Buffer(self).GetSizeInBytes());
}

void Clear(ScriptingObjectPtr self)
{
    Buffer(self).Clear();
}

void INTERNAL_CALL_DrawMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh, const Matrix4x4f* matrix,
                            ScriptingObjectPtr material, int subMesh, int pass, ScriptingObjectPtr properties)
{
    const ShaderPropertySheet* block = Block(properties);
    Buffer(self).AddDrawMesh(*matrix, InstanceID(mesh), InstanceID(material), subMesh, pass, block);
}

void DrawRenderer(ScriptingObjectPtr self, ScriptingObjectPtr renderer, ScriptingObjectPtr material, int subMesh,
                  int pass)
{
    Buffer(self).AddDrawRenderer(InstanceID(renderer), InstanceID(material), subMesh, pass);
}

void INTERNAL_CALL_DrawProcedural(ScriptingObjectPtr self, const Matrix4x4f* matrix, ScriptingObjectPtr material,
                                  int pass, int topology, int vertexCount, int instanceCount,
                                  ScriptingObjectPtr properties)
{
    const ShaderPropertySheet* block = Block(properties);
    Buffer(self).AddDrawProcedural(*matrix, InstanceID(material), pass, topology, vertexCount, instanceCount, block);
}

void INTERNAL_CALL_DrawProceduralIndirect(ScriptingObjectPtr self, const Matrix4x4f* matrix,
                                          ScriptingObjectPtr material, int pass, int topology,
                                          ScriptingObjectPtr buffer, int argsOffset, ScriptingObjectPtr properties)
{
    ComputeBuffer* arguments = ComputeBufferOrNull(buffer);
    // Logged rather than raised, and checked before self is resolved, so nothing is recorded and a
    // null self goes unnoticed in this case.
    if (arguments == nullptr)
    {
        ErrorString("CommandBuffer.DrawProceduralIndirect with null buffer");
        return;
    }
    const ShaderPropertySheet* block = Block(properties);
    // Only the ID of the argument buffer is recorded, so the command does not keep the compute
    // buffer alive.
    Buffer(self).AddDrawProceduralIndirect(*matrix, InstanceID(material), pass, topology, arguments->GetBufferID(),
                                           argsOffset, block);
}

void SetRenderTarget_Single(ScriptingObjectPtr self, const CommandBufferTarget* target, int mip, int face)
{
    Buffer(self).AddSetRenderTarget(*target, mip, face);
}

void SetRenderTarget_ColDepth(ScriptingObjectPtr self, const CommandBufferTarget* color,
                              const CommandBufferTarget* depth, int mip, int face)
{
    // A single colour target is passed as an array of one, which lets this call share the command
    // of the multiple-target form.
    Buffer(self).AddSetRenderTargetMultiple(1, color, *depth, mip, face);
}

void SetRenderTarget_Multiple(ScriptingObjectPtr self, ScriptingArrayPtr colors, const CommandBufferTarget* depth)
{
    const int64_t count = Scripting::GetArrayLengthSafe(colors);
    // The count must be checked before the copy, because the targets go into a fixed array on the
    // stack. Both an empty array and one above the limit are logged, and nothing is recorded.
    if (count < 1 || count > kCommandBufferMaxColorTargets)
    {
        ErrorString("Invalid color buffer count for SetRenderTarget");
        return;
    }
    CommandBufferTarget targets[kCommandBufferMaxColorTargets];
    for (int64_t i = 0; i < count; ++i)
        targets[i] = *static_cast<const CommandBufferTarget*>(
            Scripting::GetArrayElementPtr(colors, size_t(i), sizeof(CommandBufferTarget)));
    const CommandBufferTarget depthTarget = *depth;
    Buffer(self).AddSetRenderTargetMultiple(int(count), targets, depthTarget, 0, -1);
}

void Blit_Texture(ScriptingObjectPtr self, ScriptingObjectPtr source, const CommandBufferTarget* destination,
                  ScriptingObjectPtr material, int pass)
{
    // Wrapping the texture's ID as a target lets both blit calls record the same command; a null
    // source gives ID 0.
    Buffer(self).AddBlit(CommandBufferTarget::Texture(InstanceID(source)), *destination, InstanceID(material), pass);
}

void Blit_Identifier(ScriptingObjectPtr self, const CommandBufferTarget* source, const CommandBufferTarget* destination,
                     ScriptingObjectPtr material, int pass)
{
    Buffer(self).AddBlit(*source, *destination, InstanceID(material), pass);
}

void GetTemporaryRT(ScriptingObjectPtr self, int nameID, int width, int height, int depthBits, int filter, int format,
                    int readWrite, int antiAliasing)
{
    // Maps a bit count to one of three levels: 0 or less gives 0, 1 to 16 gives 1, and more gives
    // 2. So 16 becomes 1 and 24 becomes 2.
    const int depthFormat = depthBits <= 0 ? 0 : (depthBits <= 16 ? 1 : 2);
    // The order differs from this function's own parameters: format and depthFormat come before
    // filter. All are ints, so the compiler would not notice a swap.
    Buffer(self).AddGetTempRT(nameID, width, height, format, depthFormat, filter, readWrite, antiAliasing);
}

void ReleaseTemporaryRT(ScriptingObjectPtr self, int nameID)
{
    Buffer(self).AddReleaseTempRT(nameID);
}

void INTERNAL_CALL_ClearRenderTarget(ScriptingObjectPtr self, bool clearDepth, bool clearColor, const ColorRGBAf* color,
                                     float depth)
{
    // Colour is bit 1, and depth always brings stencil with it as 6. Depth alone gives 6, colour
    // alone 1, and both give 7.
    const uint32_t flags = (clearColor ? 1u : 0u) | (clearDepth ? 6u : 0u);
    Buffer(self).AddClearRenderTarget(flags, *color, depth, 0);
}

void SetGlobalFloat(ScriptingObjectPtr self, int nameID, float value)
{
    Buffer(self).AddSetGlobalFloat(nameID, value);
}

void INTERNAL_CALL_SetGlobalVector(ScriptingObjectPtr self, int nameID, const Vector4f* value)
{
    Buffer(self).AddSetGlobalVector(nameID, *value);
}

void INTERNAL_CALL_SetGlobalMatrix(ScriptingObjectPtr self, int nameID, const Matrix4x4f* value)
{
    Buffer(self).AddSetGlobalMatrix(nameID, *value);
}

void SetGlobalTexture_Impl(ScriptingObjectPtr self, int nameID, const CommandBufferTarget* target)
{
    Buffer(self).AddSetGlobalTexture(nameID, *target);
}

void SetShadowSamplingMode_Impl(ScriptingObjectPtr self, const CommandBufferTarget* target, int mode)
{
    Buffer(self).AddSetShadowSamplingMode(*target, mode);
}

void IssuePluginEventInternal(ScriptingObjectPtr self, intptr_t callback, int eventID)
{
    // The script hands over a native function address as an integer, so nothing at compile time
    // checks that its signature matches RenderPluginCallback.
    Buffer(self).AddIssuePluginEvent(reinterpret_cast<RenderPluginCallback>(callback), eventID);
}

void Camera_AddCommandBuffer(ScriptingObjectPtr self, int event, ScriptingObjectPtr buffer)
{
    // A null buffer is passed on instead of raised, and the list reports it in the log.
    Self<Camera>(self).GetRenderEvents().AddCommandBuffer(event, BufferOrNull(buffer));
}

void Camera_RemoveCommandBuffer(ScriptingObjectPtr self, int event, ScriptingObjectPtr buffer)
{
    Self<Camera>(self).GetRenderEvents().RemoveCommandBuffer(event, BufferOrNull(buffer));
}

void Camera_RemoveCommandBuffers(ScriptingObjectPtr self, int event)
{
    Self<Camera>(self).GetRenderEvents().RemoveCommandBuffers(event);
}

void Camera_RemoveAllCommandBuffers(ScriptingObjectPtr self)
{
    Self<Camera>(self).GetRenderEvents().RemoveAllCommandBuffers();
}

ScriptingArrayPtr Camera_GetCommandBuffers(ScriptingObjectPtr self, int event)
{
    // Returns fresh handles, not the script's own objects, so each one has to be released
    // separately.
    return HandlesFor(Self<Camera>(self).GetRenderEvents().GetCommandBuffers(event));
}

int Camera_get_commandBufferCount(ScriptingObjectPtr self)
{
    return Self<Camera>(self).GetRenderEvents().GetTotalCommandBufferCount();
}

// The light calls mirror the camera calls one for one; a change in null handling or ownership on
// one side belongs on the other too.
void Light_AddCommandBuffer(ScriptingObjectPtr self, int event, ScriptingObjectPtr buffer)
{
    Self<Light>(self).GetRenderEvents().AddCommandBuffer(event, BufferOrNull(buffer));
}

void Light_RemoveCommandBuffer(ScriptingObjectPtr self, int event, ScriptingObjectPtr buffer)
{
    Self<Light>(self).GetRenderEvents().RemoveCommandBuffer(event, BufferOrNull(buffer));
}

void Light_RemoveCommandBuffers(ScriptingObjectPtr self, int event)
{
    Self<Light>(self).GetRenderEvents().RemoveCommandBuffers(event);
}

void Light_RemoveAllCommandBuffers(ScriptingObjectPtr self)
{
    Self<Light>(self).GetRenderEvents().RemoveAllCommandBuffers();
}

ScriptingArrayPtr Light_GetCommandBuffers(ScriptingObjectPtr self, int event)
{
    return HandlesFor(Self<Light>(self).GetRenderEvents().GetCommandBuffers(event));
}

int Light_get_commandBufferCount(ScriptingObjectPtr self)
{
    return Self<Light>(self).GetRenderEvents().GetTotalCommandBufferCount();
}

void Graphics_ExecuteCommandBuffer(ScriptingObjectPtr buffer)
{
    // Runs the recorded commands at once, without a camera or light event. Unlike the list calls,
    // this one raises on a null or released buffer.
    ExecuteCommandBufferNow(Buffer(buffer));
}

void Graphics_DrawProceduralIndirect(int topology, ScriptingObjectPtr buffer, int argsOffset)
{
    ComputeBuffer& arguments = ComputeBufferOrRaise(buffer);
    // The topology number is cast straight to the device's enum, so the script values and the
    // native values have to stay equal.
    DrawUtil::DrawProceduralIndirect(GfxPrimitiveType(topology), arguments.GetBufferID(), uint32_t(argsOffset));
}

void Graphics_Internal_SetRandomWriteTargetBuffer(int index, ScriptingObjectPtr buffer)
{
    // Null raises here, whereas the global and material setters below turn it into buffer ID 0.
    ComputeBuffer& target = ComputeBufferOrRaise(buffer);
    GetGfxDevice().SetRandomWriteTargetBuffer(index, target.GetBufferID());
}

void Shader_SetGlobalBuffer(int nameID, ScriptingObjectPtr buffer)
{
    ComputeBuffer* source = ComputeBufferOrNull(buffer);
    ShaderLang::FastPropertyName name;
    // The script has already resolved the name to an index, so it is stored directly instead of
    // going through Init with a text as NameOf does.
    name.index = nameID;
    CreateSharedPassContext().properties.SetBuffer(name, source != nullptr ? source->GetBufferID() : 0);
}

void Material_SetBuffer(ScriptingObjectPtr self, int nameID, ScriptingObjectPtr buffer)
{
    ComputeBuffer* source = ComputeBufferOrNull(buffer);
    ShaderLang::FastPropertyName name;
    name.index = nameID;
    // As with the global setter, a null or destroyed compute buffer sets ID 0 rather than raising.
    Self<Quelt::Material>(self).SetComputeBuffer(name, source != nullptr ? source->GetBufferID() : 0);
}
} // namespace CommandBufferICalls

namespace ComputeICalls
{
namespace
{
// Turns a managed name into a property name by its text. A null name leaves the result
// default-constructed, and the callers pass that on without a check of their own.
ShaderLang::FastPropertyName NameOf(ScriptingStringPtr name)
{
    ShaderLang::FastPropertyName result;
    if (name != nullptr)
        result.Init(scripting_cpp_string_for(name).c_str());
    return result;
}
} // namespace

int ComputeShader_FindKernel(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    const ShaderLang::FastPropertyName kernel = NameOf(name);
    return Self<ComputeShader>(self).FindKernel(kernel);
}

void ComputeShader_SetFloat(ScriptingObjectPtr self, ScriptingStringPtr name, float value)
{
    const ShaderLang::FastPropertyName property = NameOf(name);
    // SetValueParam takes a size in bytes and untyped data: 4 for one float or int, 16 for a
    // vector of four floats.
    Self<ComputeShader>(self).SetValueParam(property, 4, &value);
}

void ComputeShader_SetInt(ScriptingObjectPtr self, ScriptingStringPtr name, int value)
{
    const ShaderLang::FastPropertyName property = NameOf(name);
    Self<ComputeShader>(self).SetValueParam(property, 4, &value);
}

void ComputeShader_INTERNAL_CALL_SetVector(ScriptingObjectPtr self, ScriptingStringPtr name, const Vector4f* value)
{
    const ShaderLang::FastPropertyName property = NameOf(name);
    Self<ComputeShader>(self).SetValueParam(property, 16, value);
}

void ComputeShader_Internal_SetFloats(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingArrayPtr values)
{
    const ShaderLang::FastPropertyName property = NameOf(name);
    const int64_t count = Scripting::GetArrayLengthSafe(values);
    // The length is in bytes, so three floats give 12. An empty array still makes the call, with
    // size 0 and a null pointer, because it has no first element to point at.
    Self<ComputeShader>(self).SetValueParam(property, size_t(count) * 4,
                                            count > 0 ? Scripting::GetArrayElementPtr(values, 0, 4) : nullptr);
}

void ComputeShader_Internal_SetInts(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingArrayPtr values)
{
    // Ints and floats are both 4 bytes wide and the data is passed on as raw bytes, so no value is
    // converted on this path.
    ComputeShader_Internal_SetFloats(self, name, values);
}

void ComputeShader_SetTexture(ScriptingObjectPtr self, int kernel, ScriptingStringPtr name, ScriptingObjectPtr texture)
{
    // Resolved first, so a bad texture raises before the name is looked up or the shader is
    // touched.
    Texture& source = ObjectFromWrapperOrRaise<Texture>(texture);
    const ShaderLang::FastPropertyName property = NameOf(name);
    // The dimension goes along with the texture ID, so the shader receives both from the same
    // texture.
    Self<ComputeShader>(self).SetTextureParam(kernel, property, source.GetTextureID(), int(source.GetDimension()));
}

void ComputeShader_SetBuffer(ScriptingObjectPtr self, int kernel, ScriptingStringPtr name, ScriptingObjectPtr buffer)
{
    ComputeBuffer& source = ComputeBufferOrRaise(buffer);
    const ShaderLang::FastPropertyName property = NameOf(name);
    Self<ComputeShader>(self).SetBufferParam(kernel, property, source.GetBufferID());
}

void ComputeShader_Dispatch(ScriptingObjectPtr self, int kernel, int x, int y, int z)
{
    Self<ComputeShader>(self).Dispatch(kernel, x, y, z);
}

void ComputeBuffer_InitBuffer(ScriptingObjectPtr self, int count, int stride, int type)
{
    // The native object is attached whatever its shape. With a count of 0 the tests expect a log
    // message and no device buffer.
    if (self != nullptr)
        Scripting::SetNativeHandlePtr(self, new ComputeBuffer(count, stride, uint32_t(type)));
}

void ComputeBuffer_DestroyBuffer(ScriptingObjectPtr self)
{
    ComputeBuffer* buffer = ComputeBufferOrNull(self);
    if (buffer == nullptr)
        return;
    // Cleared before the delete, so that a second destroy does nothing and later use raises. The
    // object is deleted outright rather than released: no reference is counted here, and recorded
    // commands hold only its ID.
    Scripting::SetNativeHandlePtr(self, nullptr);
    delete buffer;
}

int ComputeBuffer_get_count(ScriptingObjectPtr self)
{
    return ComputeBufferOrRaise(self).GetCount();
}

int ComputeBuffer_get_stride(ScriptingObjectPtr self)
{
    return ComputeBufferOrRaise(self).GetStride();
}

void ComputeBuffer_InternalSetData(ScriptingObjectPtr self, ScriptingArrayPtr data, int elementSize)
{
    ComputeBuffer& buffer = ComputeBufferOrRaise(self);
    const int64_t count = Scripting::GetArrayLengthSafe(data);
    // Rules out an empty array before its first element is addressed, and a size of zero or less
    // before it is widened to size_t, where a negative one would become huge.
    if (count <= 0 || elementSize <= 0)
        return;
    // The size is multiplied as size_t, not int, so large arrays do not overflow: 10 elements of
    // 16 bytes give 160.
    buffer.SetData(Scripting::GetArrayElementPtr(data, 0, size_t(elementSize)), size_t(count) * size_t(elementSize));
}

void ComputeBuffer_InternalGetData(ScriptingObjectPtr self, ScriptingArrayPtr data, int elementSize)
{
    ComputeBuffer& buffer = ComputeBufferOrRaise(self);
    const int64_t count = Scripting::GetArrayLengthSafe(data);
    if (count <= 0 || elementSize <= 0)
        return;
    // The reverse of InternalSetData: the device data is written straight into the managed array's
    // elements, so the array's length decides how many bytes are read.
    buffer.GetData(Scripting::GetArrayElementPtr(data, 0, size_t(elementSize)), size_t(count) * size_t(elementSize));
}

void ComputeBuffer_CopyCount(ScriptingObjectPtr source, ScriptingObjectPtr destination, int offset)
{
    // Null handles are passed on as null pointers; the static CopyCount has to deal with them.
    ComputeBuffer::CopyCount(ComputeBufferOrNull(source), ComputeBufferOrNull(destination), uint32_t(offset));
}
} // namespace ComputeICalls
