/*
 * Carries mesh data between managed arrays or lists and the native Mesh. Many of the calls for
 * vertex and index data first ask Guard whether scripts may touch the mesh; a refusal is logged
 * and yields an empty array, false or no change, while malformed arguments raise a managed
 * exception. Array getters copy into a new managed array, and setters hand the Mesh a raw pointer
 * and a count. Blend shape calls turn a channel and a frame within it into a position in frame
 * lists that the channels share. The last functions work directly on the fields of a List<T>.
 */
#include "Runtime/ScriptBindings/MeshBindings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshBlendShapes.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoFunctions.h"

#include <algorithm>
#include <cstring>
#include <string>

using ScriptBindings::Self;
using ScriptBindings::WriteOut;

namespace
{
// Templates for Guard, which replaces the "%s" by text search. The getter and the setters of a
// channel share one.
const char* const kVerticesGuard = "Not allowed to access vertices on mesh '%s'";
const char* const kNormalsGuard = "Not allowed to access normals on mesh '%s'";
const char* const kTangentsGuard = "Not allowed to access tangents on mesh '%s'";
const char* const kColorsGuard = "Not allowed to access colors on mesh '%s'";
const char* const kUvGuard = "Not allowed to access uv on mesh '%s'";
const char* const kTrianglesGuard = "Not allowed to access triangles on mesh '%s'";
// Passed as the argument of a "%s" format when raised, not as the format itself.
const char* const kBlendIndexRange = "Blend shape index out of range.";
const char* const kBlendFrameRange = "Blend shape frame index out of range.";

// The guard's message names the mesh where the template has "%s".
bool Guard(const Mesh& mesh, const char* message)
{
    if (mesh.CanAccessFromScript())
        return true;
    // Works on a copy, as the templates are shared constants. Text without "%s" is logged
    // unchanged. The refusal is logged and not raised, so the caller has to return a harmless
    // result itself.
    std::string text(message);
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, mesh.GetName());
    ErrorString(text.c_str());
    return false;
}

ScriptingClassPtr Vector2Class()
{
    return GetCoreScriptingClasses().Vector2;
}
ScriptingClassPtr Vector3Class()
{
    return GetCoreScriptingClasses().Vector3;
}
ScriptingClassPtr Vector4Class()
{
    return GetCoreScriptingClasses().Vector4;
}
ScriptingClassPtr IntClass()
{
    return gMono.mono_get_int32_class();
}

// A getter with nothing to give returns an array of length 0, not null, so a script can read its
// length without a test.
ScriptingArrayPtr EmptyArray(ScriptingClassPtr elementClass, int elementSize)
{
    return Scripting::NewManagedArray(elementClass, elementSize, 0);
}

size_t Length(ScriptingArrayPtr array)
{
    return size_t(Scripting::GetArrayLengthSafe(array));
}

// A null array gives a null pointer, which the setters pass on to the mesh. The element size of 1
// does not matter, because element 0 starts at offset 0 whatever its width.
const void* Data(ScriptingArrayPtr array)
{
    return array ? Scripting::GetArrayElementPtr(array, 0, 1) : nullptr;
}

// The element size of a managed array, from its class.
int ElementSize(ScriptingArrayPtr array)
{
    // The class is read from the array object itself, so the array must not be null; the callers
    // test that first.
    return Scripting::GetArrayClassElementSize(Scripting::GetObjectClass(reinterpret_cast<ScriptingObjectPtr>(array)));
}

// A List<T>'s item array and count. The count is read, never trusted past
// the item array's length.
struct ListItems
{
    // The list's own backing array, not a copy. It is usually longer than the number of items in
    // use.
    ScriptingArrayPtr items = nullptr;
    size_t count = 0;
};

// Looks a private field up by name, which also serves as the test that the object is a list: one
// without the field raises. The list must not be null, since its class is read; ReadList and
// ResizeList deal with null before they call this.
MonoClassField* ListField(ScriptingObjectPtr list, const char* name)
{
    MonoClassField* field = Scripting::FindFieldByName(Scripting::GetObjectClass(list), name);
    if (field == nullptr)
        Scripting::RaiseArgumentException("The argument must be a List<T>.");
    return field;
}

// A null list gives a null array and a count of 0, so setters treat it like a null array.
ListItems ReadList(ScriptingObjectPtr list)
{
    ListItems out;
    if (list == nullptr)
        return out;
    int32_t size = 0;
    gMono.mono_field_get_value(list, ListField(list, "_items"), &out.items);
    gMono.mono_field_get_value(list, ListField(list, "_size"), &size);
    // The sign is tested before the cast, as a negative size would turn into a huge count. A size
    // of 10 over an item array of 4 gives 4.
    out.count = size > 0 ? std::min(size_t(size), Length(out.items)) : 0;
    return out;
}

// The list's items for a setter whose elements are elementSize bytes; a
// list of another element type passes nothing.
ListItems ReadTypedList(ScriptingObjectPtr list, int elementSize)
{
    ListItems items = ReadList(list);
    // The comparison is by width in bytes: callers pass 12 for Vector3, 16 for Vector4 and Color,
    // 4 for Color32 and int. A null item array has no class to read and is passed on with a count
    // of 0.
    if (items.items != nullptr && ElementSize(items.items) != elementSize)
        Scripting::RaiseArgumentException("The list's elements are not of the expected type.");
    return items;
}

// Copies the unsigned indices bit for bit into a managed int array; both elements are 4 bytes
// wide. An empty list skips the copy, since there is no element 0 to point at.
ScriptingArrayPtr IndicesToArray(const dynamic_array<uint32_t>& indices)
{
    ScriptingArrayPtr array = Scripting::NewManagedArray(IntClass(), 4, indices.size());
    if (!indices.empty())
        std::memcpy(Scripting::GetArrayElementPtr(array, 0, 4), indices.data(), indices.size() * 4);
    return array;
}

// A position, normal or tangent channel: straight from the vertex data when
// it is stored as floats of the script's width, else converted.
template <class T>
ScriptingArrayPtr ChannelArray(const Mesh& mesh, int channel, ScriptingClassPtr elementClass,
                               void (Mesh::*extract)(T*) const)
{
    // A missing channel gives an empty array, not one zero per vertex.
    if (!mesh.HasChannel(channel))
        return EmptyArray(elementClass, sizeof(T));
    const ChannelFormatDimension format = mesh.GetChannelType(channel);
    const size_t count = mesh.GetVertexCount();
    // Three floats are 12 bytes and match Vector3, four are 16 and match Vector4. T must have one
    // of these two sizes, as anything but 12 takes the 16-byte copy. Another format or dimension
    // goes through the mesh's extract function below.
    if (format.format == kChannelFormatFloat && format.dimension * sizeof(float) == sizeof(T))
        return sizeof(T) == 12 ? StridedVector3ToScriptingArray(mesh.GetChannelPointer(channel), count, elementClass,
                                                                mesh.GetStride(channel))
                               : StridedVector4ToScriptingArray(mesh.GetChannelPointer(channel), count, elementClass,
                                                                mesh.GetStride(channel));
    ScriptingArrayPtr array = Scripting::NewManagedArray(elementClass, sizeof(T), count);
    if (count != 0)
        (mesh.*extract)(static_cast<T*>(Scripting::GetArrayElementPtr(array, 0, sizeof(T))));
    return array;
}

// Guard comes first, so a refused mesh is logged even if it has no such channel. The set counts
// from 0 and is added to the first uv channel's number; the getters pass 0 to 3. Two components
// per vertex are asked for, 8 bytes each.
ScriptingArrayPtr UvArray(ScriptingObjectPtr self, int set)
{
    const Mesh& mesh = Self<Mesh>(self);
    if (!Guard(mesh, kUvGuard) || !mesh.HasChannel(kShaderChannelTexCoord0 + set))
        return EmptyArray(Vector2Class(), 8);
    const size_t count = mesh.GetVertexCount();
    ScriptingArrayPtr array = Scripting::NewManagedArray(Vector2Class(), 8, count);
    if (count != 0)
        mesh.ExtractUvArray(set, static_cast<float*>(Scripting::GetArrayElementPtr(array, 0, 8)), 2);
    return array;
}

// Writes two components per element. The count is the array's length and is handed to the mesh
// without being compared with the vertex count here.
void SetUvArray(ScriptingObjectPtr self, int set, ScriptingArrayPtr values)
{
    Mesh& mesh = Self<Mesh>(self);
    if (Guard(mesh, kUvGuard))
        mesh.SetUv(set, static_cast<const float*>(Data(values)), 2, Length(values));
}

// Finds a channel by index or raises. The negative test has to come before the cast, which would
// turn -1 into a huge number. The reference points into the channel list, so it must not be kept
// across a resize of that list.
MeshBlendShapeChannel& CheckedChannel(Mesh& mesh, int index)
{
    BlendShapeData& shapes = mesh.GetWritableBlendShapeData();
    if (index < 0 || size_t(index) >= shapes.channels.size())
        Scripting::RaiseArgumentException("%s", kBlendIndexRange);
    return shapes.channels[size_t(index)];
}

// The frame's position in the frame list, checked against the frame list
// too: loaded data is not trusted to agree with its channels.
size_t CheckedFrame(Mesh& mesh, int index, int frame)
{
    const MeshBlendShapeChannel& channel = CheckedChannel(mesh, index);
    if (frame < 0 || frame >= channel.frameCount)
        Scripting::RaiseArgumentException("%s", kBlendFrameRange);
    // Frames are numbered within their channel, but stored in lists common to the channels: a
    // channel starting at 3 has its frame 1 at position 4. The sum is taken in 64 bits so that a
    // large start index can not overflow.
    const int64_t position = int64_t(channel.frameIndex) + frame;
    const BlendShapeData& shapes = mesh.GetBlendShapeData();
    // Both lists are tested because the callers index different ones: the weight getter reads
    // fullWeights, the vertex getter reads shapes.
    if (position < 0 || size_t(position) >= shapes.shapes.size() || size_t(position) >= shapes.fullWeights.size())
        Scripting::RaiseArgumentException("%s", kBlendFrameRange);
    return size_t(position);
}

// A delta array the caller gave: null, or exactly one Vector3 per vertex.
bool DeltaArrayFits(ScriptingArrayPtr array, bool required, size_t vertexCount)
{
    // Null is accepted only for optional arrays. An empty array is not the same as null: it fits
    // only a mesh without vertices.
    if (array == nullptr)
        return !required;
    return Length(array) == vertexCount;
}

// Null stays null, which is how the callers say that normals or tangents were not given.
Vector3f* Deltas(ScriptingArrayPtr array)
{
    return array ? static_cast<Vector3f*>(Scripting::GetArrayElementPtr(array, 0, sizeof(Vector3f))) : nullptr;
}
} // namespace

// Copies count 12-byte elements that lie stride bytes apart into a new, tightly packed array. A
// null source gives an empty array whatever the count. The source must be readable for the whole
// run, as no length is passed for it.
ScriptingArrayPtr StridedVector3ToScriptingArray(const void* source, size_t count, ScriptingClassPtr elementClass,
                                                 size_t stride)
{
    if (source == nullptr)
        return EmptyArray(elementClass, 12);
    ScriptingArrayPtr array = Scripting::NewManagedArray(elementClass, 12, count);
    char* out = static_cast<char*>(Scripting::GetArrayElementPtr(array, 0, 12));
    const char* in = static_cast<const char*>(source);
    // Packed data goes in one copy. Otherwise element i is read at i * stride: with a stride of
    // 32, element 2 comes from byte 64 and goes to byte 24.
    if (stride == 12)
        std::memcpy(out, in, count * 12);
    else
        for (size_t i = 0; i < count; ++i)
            std::memcpy(out + i * 12, in + i * stride, 12);
    return array;
}

// The same for 16-byte elements: with a stride of 40, element 2 comes from byte 80 and goes to
// byte 32.
ScriptingArrayPtr StridedVector4ToScriptingArray(const void* source, size_t count, ScriptingClassPtr elementClass,
                                                 size_t stride)
{
    if (source == nullptr)
        return EmptyArray(elementClass, 16);
    ScriptingArrayPtr array = Scripting::NewManagedArray(elementClass, 16, count);
    char* out = static_cast<char*>(Scripting::GetArrayElementPtr(array, 0, 16));
    const char* in = static_cast<const char*>(source);
    if (stride == 16)
        std::memcpy(out, in, count * 16);
    else
        for (size_t i = 0; i < count; ++i)
            std::memcpy(out + i * 16, in + i * stride, 16);
    return array;
}

// For a plain array of Vector3f, whose elements follow each other without a gap.
ScriptingArrayPtr Vector3BufferToScriptingArray(const Vector3f* source, size_t count, ScriptingClassPtr elementClass)
{
    return StridedVector3ToScriptingArray(source, count, elementClass, 12);
}

namespace MeshICalls
{
// ---- Creation and state ----

void Internal_Create(ScriptingObjectPtr self)
{
    // The mesh is reset and tied to its script object before AwakeFromLoad runs, so the awake step
    // sees a complete object that already has its wrapper.
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
    mesh->Reset();
    Scripting::BindWrapperToObject(self, mesh);
    mesh->AwakeFromLoad(kAwakeCreatedFromCode);
}

void Clear(ScriptingObjectPtr self, bool keepVertexLayout)
{
    Self<Mesh>(self).Clear(keepVertexLayout);
}
bool get_isReadable(ScriptingObjectPtr self)
{
    return Self<Mesh>(self).GetIsReadable();
}
bool get_canAccess(ScriptingObjectPtr self)
{
    return Self<Mesh>(self).CanAccessFromScript();
}
// Without access this does nothing and logs nothing, unlike the calls that use Guard.
// UploadMeshData behaves the same way.
void MarkDynamic(ScriptingObjectPtr self)
{
    Mesh& mesh = Self<Mesh>(self);
    if (mesh.CanAccessFromScript())
        mesh.MarkDynamic();
}
void UploadMeshData(ScriptingObjectPtr self, bool markNoLongerReadable)
{
    Mesh& mesh = Self<Mesh>(self);
    if (mesh.CanAccessFromScript())
        mesh.UploadMeshData(markNoLongerReadable);
}
int get_vertexCount(ScriptingObjectPtr self)
{
    return int(Self<Mesh>(self).GetVertexCount());
}
void INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* out)
{
    WriteOut(out, Self<Mesh>(self).GetLocalAABB());
}
// Reading and setting the bounds needs no script access, while RecalculateBounds below asks Guard.
// The value is dereferenced at once and must not be null.
void INTERNAL_set_bounds(ScriptingObjectPtr self, const AABB* value)
{
    Self<Mesh>(self).SetBounds(*value);
}
void RecalculateBounds(ScriptingObjectPtr self)
{
    Mesh& mesh = Self<Mesh>(self);
    if (Guard(mesh, "Not allowed to call RecalculateBounds() on mesh '%s'"))
        mesh.RecalculateBounds();
}
void RecalculateNormals(ScriptingObjectPtr self)
{
    Mesh& mesh = Self<Mesh>(self);
    if (Guard(mesh, "Not allowed to call RecalculateNormals() on mesh '%s'"))
        mesh.RecalculateNormals();
}

// ---- Vertex channels ----

ScriptingArrayPtr get_vertices(ScriptingObjectPtr self)
{
    // Guard's refusal and a missing channel look alike to the script, an empty array; only the
    // refusal is logged.
    const Mesh& mesh = Self<Mesh>(self);
    if (!Guard(mesh, kVerticesGuard))
        return EmptyArray(Vector3Class(), 12);
    return ChannelArray<Vector3f>(mesh, kShaderChannelVertex, Vector3Class(), &Mesh::ExtractVertexArray);
}
// A null array reaches the mesh as a null pointer.
void set_vertices(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    Mesh& mesh = Self<Mesh>(self);
    if (Guard(mesh, kVerticesGuard))
        mesh.SetVertices(static_cast<const Vector3f*>(Data(values)), Length(values));
}
void SetVerticesInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    // Guard runs before the list is read, so on a refused mesh a list of the wrong type logs the
    // access error and raises nothing.
    Mesh& mesh = Self<Mesh>(self);
    if (!Guard(mesh, kVerticesGuard))
        return;
    const ListItems items = ReadTypedList(list, 12);
    // Passes the number of items in use, not the length of the backing array: 5 items in an array
    // of 8 hand over 5.
    mesh.SetVertices(static_cast<const Vector3f*>(Data(items.items)), items.count);
}

ScriptingArrayPtr get_normals(ScriptingObjectPtr self)
{
    const Mesh& mesh = Self<Mesh>(self);
    if (!Guard(mesh, kNormalsGuard))
        return EmptyArray(Vector3Class(), 12);
    return ChannelArray<Vector3f>(mesh, kShaderChannelNormal, Vector3Class(), &Mesh::ExtractNormalArray);
}
void set_normals(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    Mesh& mesh = Self<Mesh>(self);
    if (Guard(mesh, kNormalsGuard))
        mesh.SetNormals(static_cast<const Vector3f*>(Data(values)), Length(values));
}
void SetNormalsInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    Mesh& mesh = Self<Mesh>(self);
    if (!Guard(mesh, kNormalsGuard))
        return;
    const ListItems items = ReadTypedList(list, 12);
    mesh.SetNormals(static_cast<const Vector3f*>(Data(items.items)), items.count);
}

ScriptingArrayPtr get_tangents(ScriptingObjectPtr self)
{
    const Mesh& mesh = Self<Mesh>(self);
    if (!Guard(mesh, kTangentsGuard))
        return EmptyArray(Vector4Class(), 16);
    return ChannelArray<Vector4f>(mesh, kShaderChannelTangent, Vector4Class(), &Mesh::ExtractTangentArray);
}
void set_tangents(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    Mesh& mesh = Self<Mesh>(self);
    if (Guard(mesh, kTangentsGuard))
        mesh.SetTangents(static_cast<const Vector4f*>(Data(values)), Length(values));
}
void SetTangentsInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    Mesh& mesh = Self<Mesh>(self);
    if (!Guard(mesh, kTangentsGuard))
        return;
    const ListItems items = ReadTypedList(list, 16);
    mesh.SetTangents(static_cast<const Vector4f*>(Data(items.items)), items.count);
}

// Colours do not take the direct copy that positions, normals and tangents can; the mesh writes
// them as four floats each, 16 bytes, whichever form it stores.
ScriptingArrayPtr get_colors(ScriptingObjectPtr self)
{
    const Mesh& mesh = Self<Mesh>(self);
    ScriptingClassPtr colorClass = GetCoreScriptingClasses().Color;
    if (!Guard(mesh, kColorsGuard) || !mesh.HasChannel(kShaderChannelColor))
        return EmptyArray(colorClass, 16);
    const size_t count = mesh.GetVertexCount();
    ScriptingArrayPtr array = Scripting::NewManagedArray(colorClass, 16, count);
    if (count != 0)
        mesh.ExtractColorArray(static_cast<ColorRGBAf*>(Scripting::GetArrayElementPtr(array, 0, 16)));
    return array;
}
void set_colors(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    Mesh& mesh = Self<Mesh>(self);
    if (Guard(mesh, kColorsGuard))
        mesh.SetColors(static_cast<const ColorRGBAf*>(Data(values)), Length(values));
}
void SetColorsInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    Mesh& mesh = Self<Mesh>(self);
    if (!Guard(mesh, kColorsGuard))
        return;
    const ListItems items = ReadTypedList(list, 16);
    mesh.SetColors(static_cast<const ColorRGBAf*>(Data(items.items)), items.count);
}

// Same channel and same guard as get_colors, but the mesh writes 4 bytes per colour.
ScriptingArrayPtr get_colors32(ScriptingObjectPtr self)
{
    const Mesh& mesh = Self<Mesh>(self);
    ScriptingClassPtr colorClass = GetCoreScriptingClasses().Color32;
    if (!Guard(mesh, kColorsGuard) || !mesh.HasChannel(kShaderChannelColor))
        return EmptyArray(colorClass, 4);
    const size_t count = mesh.GetVertexCount();
    ScriptingArrayPtr array = Scripting::NewManagedArray(colorClass, 4, count);
    if (count != 0)
        mesh.ExtractColorArray(static_cast<ColorRGBA32*>(Scripting::GetArrayElementPtr(array, 0, 4)));
    return array;
}
void set_colors32(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    Mesh& mesh = Self<Mesh>(self);
    if (Guard(mesh, kColorsGuard))
        mesh.SetColors(static_cast<const ColorRGBA32*>(Data(values)), Length(values));
}
void SetColors32Internal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    Mesh& mesh = Self<Mesh>(self);
    if (!Guard(mesh, kColorsGuard))
        return;
    // The width of 4 keeps a list of float colours, 16 bytes each, out of this path.
    const ListItems items = ReadTypedList(list, 4);
    mesh.SetColors(static_cast<const ColorRGBA32*>(Data(items.items)), items.count);
}

ScriptingArrayPtr get_uv(ScriptingObjectPtr self)
{
    return UvArray(self, 0);
}
// The script names count from 1 and the sets from 0: uv2 is set 1, and uv4 is set 3.
ScriptingArrayPtr get_uv2(ScriptingObjectPtr self)
{
    return UvArray(self, 1);
}
ScriptingArrayPtr get_uv3(ScriptingObjectPtr self)
{
    return UvArray(self, 2);
}
ScriptingArrayPtr get_uv4(ScriptingObjectPtr self)
{
    return UvArray(self, 3);
}
void set_uv(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    SetUvArray(self, 0, values);
}
void set_uv2(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    SetUvArray(self, 1, values);
}
void set_uv3(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    SetUvArray(self, 2, values);
}
void set_uv4(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    SetUvArray(self, 3, values);
}

void SetUVsInternal(ScriptingObjectPtr self, ScriptingArrayPtr values, int set, int components, int count)
{
    // A component count other than 2, 3 or 4 is ignored without an error, before the mesh is even
    // looked up.
    if (components < 2 || components > 4)
        return;
    Mesh& mesh = Self<Mesh>(self);
    if (!Guard(mesh, kUvGuard))
        return;
    // Null is passed on as no data with a count of 0. It has to be caught here, because the width
    // test below reads the array's class.
    if (values == nullptr)
    {
        mesh.SetUv(set, static_cast<const float*>(nullptr), components, 0);
        return;
    }
    // The count comes from the caller: never past the array, whose elements
    // must be as wide as the components say.
    if (ElementSize(values) != components * int(sizeof(float)))
        Scripting::RaiseArgumentException("The uv array's elements do not have %d components.", components);
    // A count of 10 for an array of 6 uses 6, and a negative count uses none.
    const size_t used = count > 0 ? std::min(size_t(count), Length(values)) : 0;
    mesh.SetUv(set, static_cast<const float*>(Data(values)), components, used);
}

// Fills an array the caller made instead of creating one. The elements must be exactly as wide as
// the components say, for example 12 bytes for 3, since the mesh writes plain floats into them.
void GetUVsInternal(ScriptingObjectPtr self, ScriptingArrayPtr destination, int set, int components)
{
    if (components < 2 || components > 4)
        return;
    const Mesh& mesh = Self<Mesh>(self);
    if (destination == nullptr)
        return;
    const size_t elementSize = size_t(components) * sizeof(float);
    if (size_t(ElementSize(destination)) != elementSize)
        Scripting::RaiseArgumentException("The uv array's elements do not have %d components.", components);
    // The mesh writes one element per vertex: a shorter destination gets its
    // length's worth through a buffer of the mesh's size.
    const size_t vertexCount = mesh.GetVertexCount();
    const size_t length = Length(destination);
    float* out = static_cast<float*>(Scripting::GetArrayElementPtr(destination, 0, elementSize));
    // With room for all vertices the mesh writes straight into the array. Elements past the vertex
    // count are not written.
    if (length >= vertexCount)
    {
        mesh.ExtractUvArray(set, out, components);
        return;
    }
    // For 100 vertices, 2 components and a destination of 40 elements, the buffer holds 200 floats
    // and the first 320 bytes are copied. The buffer starts as zeros, so the copy has defined
    // content even where the mesh writes nothing.
    dynamic_array<float> buffer(vertexCount * size_t(components), 0.0f, kMemTempAlloc);
    mesh.ExtractUvArray(set, buffer.data(), components);
    std::memcpy(out, buffer.data(), length * elementSize);
}

// False has two meanings: the mesh may not be accessed, which is logged, or the channel is absent,
// which is not. The set's range is tested before it is added to the channel number, so it can not
// reach a channel of another kind.
bool CheckCanAccessUVChannel(ScriptingObjectPtr self, int set)
{
    const Mesh& mesh = Self<Mesh>(self);
    if (!Guard(mesh, kUvGuard))
        return false;
    // Sets past the fourth name no channel.
    return set >= 0 && set < 4 && mesh.HasChannel(kShaderChannelTexCoord0 + set);
}

// ---- Index data and sub-meshes ----

ScriptingArrayPtr get_triangles(ScriptingObjectPtr self)
{
    const Mesh& mesh = Self<Mesh>(self);
    if (!Guard(mesh, kTrianglesGuard))
        return EmptyArray(IntClass(), 4);
    // The mesh fills a temporary native list first, because the number of indices must be known
    // before the managed array is made.
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    mesh.GetTriangles(indices);
    return IndicesToArray(indices);
}
void set_triangles(ScriptingObjectPtr self, ScriptingArrayPtr indices)
{
    Mesh& mesh = Self<Mesh>(self);
    if (!Guard(mesh, kTrianglesGuard))
        return;
    // Cuts the mesh down to one sub-mesh before the indices go into sub-mesh 0, so earlier
    // sub-meshes do not survive this setter. The last 0 is the topology, the same one the
    // SetTriangles calls use.
    mesh.SetSubMeshCount(1, true);
    mesh.SetIndices(static_cast<const uint32_t*>(Data(indices)), Length(indices), 0, 0);
}
ScriptingArrayPtr GetTriangles(ScriptingObjectPtr self, int subMesh)
{
    const Mesh& mesh = Self<Mesh>(self);
    if (!Guard(mesh, "Not allowed to call GetTriangles() on mesh '%s'"))
        return EmptyArray(IntClass(), 4);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    // The cast turns a negative sub-mesh into a very large number: -1 reaches the mesh as
    // 4294967295.
    mesh.GetTriangles(indices, uint32_t(subMesh));
    return IndicesToArray(indices);
}
void SetTriangles(ScriptingObjectPtr self, ScriptingArrayPtr indices, int subMesh)
{
    Mesh& mesh = Self<Mesh>(self);
    if (Guard(mesh, "Not allowed to call SetTriangles() on mesh '%s'"))
        mesh.SetIndices(static_cast<const uint32_t*>(Data(indices)), Length(indices), uint32_t(subMesh), 0);
}
// The list form of SetTriangles, with the same message. Only the items in use are passed on, and
// their elements must be 4 bytes wide.
void SetTrianglesInternal(ScriptingObjectPtr self, ScriptingObjectPtr list, int subMesh)
{
    Mesh& mesh = Self<Mesh>(self);
    if (!Guard(mesh, "Not allowed to call SetTriangles() on mesh '%s'"))
        return;
    const ListItems items = ReadTypedList(list, 4);
    mesh.SetIndices(static_cast<const uint32_t*>(Data(items.items)), items.count, uint32_t(subMesh), 0);
}
ScriptingArrayPtr GetIndices(ScriptingObjectPtr self, int subMesh)
{
    const Mesh& mesh = Self<Mesh>(self);
    if (!Guard(mesh, "Not allowed to call GetIndices() on mesh '%s'"))
        return EmptyArray(IntClass(), 4);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    mesh.GetIndices(indices, uint32_t(subMesh));
    return IndicesToArray(indices);
}
// Note the order: the script passes topology before sub-mesh, the mesh takes sub-mesh before
// topology.
void SetIndices(ScriptingObjectPtr self, ScriptingArrayPtr indices, int topology, int subMesh)
{
    Mesh& mesh = Self<Mesh>(self);
    if (Guard(mesh, "Not allowed to call SetIndices() on mesh '%s'"))
        mesh.SetIndices(static_cast<const uint32_t*>(Data(indices)), Length(indices), uint32_t(subMesh), topology);
}
int GetTopology(ScriptingObjectPtr self, int subMesh)
{
    const Mesh& mesh = Self<Mesh>(self);
    // The unsigned comparison catches both ends, as a negative index becomes larger than any
    // count. A failure returns 0, which is also a topology value, so only the logged error tells
    // them apart.
    if (uint32_t(subMesh) >= mesh.GetSubMeshCount())
    {
        ErrorString("Failed getting topology. Submesh index is out of bounds.");
        return 0;
    }
    return int(mesh.GetSubMeshFast(uint32_t(subMesh)).topology);
}
int get_subMeshCount(ScriptingObjectPtr self)
{
    return int(Self<Mesh>(self).GetSubMeshCount());
}
void set_subMeshCount(ScriptingObjectPtr self, int count)
{
    // Refused before the cast, which would turn -1 into a request for 4294967295 sub-meshes.
    if (count < 0)
    {
        ErrorString("subMeshCount can't be set to negative value");
        return;
    }
    Self<Mesh>(self).SetSubMeshCount(uint32_t(count), true);
}

// ---- Skinning ----

ScriptingArrayPtr get_boneWeights(ScriptingObjectPtr self)
{
    const Mesh& mesh = Self<Mesh>(self);
    ScriptingClassPtr weightClass = GetCoreScriptingClasses().BoneWeight;
    const dynamic_array<BoneInfluence>& skin = mesh.GetSkin();
    // The skin holds one record per vertex; a shorter one is not read past.
    const size_t count = skin.empty() ? 0 : std::min<size_t>(mesh.GetVertexCount(), skin.size());
    ScriptingArrayPtr array = Scripting::NewManagedArray(weightClass, sizeof(BoneInfluence), count);
    // The records are copied as raw bytes, so BoneInfluence must have the same layout as the
    // script's BoneWeight.
    if (count != 0)
        std::memcpy(Scripting::GetArrayElementPtr(array, 0, sizeof(BoneInfluence)), skin.data(),
                    count * sizeof(BoneInfluence));
    return array;
}
void set_boneWeights(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    Self<Mesh>(self).SetBoneWeights(static_cast<const BoneInfluence*>(Data(values)), Length(values));
}
ScriptingArrayPtr get_bindposes(ScriptingObjectPtr self)
{
    const Mesh& mesh = Self<Mesh>(self);
    const dynamic_array<Matrix4x4f>& poses = mesh.GetBindpose();
    // One matrix per stored bind pose; the length has no tie to the vertex count. The bytes are
    // copied unchanged, so both matrix types must share a layout.
    ScriptingArrayPtr array =
        Scripting::NewManagedArray(GetCoreScriptingClasses().Matrix4x4, sizeof(Matrix4x4f), poses.size());
    if (!poses.empty())
        std::memcpy(Scripting::GetArrayElementPtr(array, 0, sizeof(Matrix4x4f)), poses.data(),
                    poses.size() * sizeof(Matrix4x4f));
    return array;
}
void set_bindposes(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    Self<Mesh>(self).SetBindposes(static_cast<const Matrix4x4f*>(Data(values)), Length(values));
}

// ---- Blend shapes ----

int get_blendShapeCount(ScriptingObjectPtr self)
{
    return int(Self<Mesh>(self).GetBlendShapeChannelCount());
}
// The result is negative if no channel has the name; AddBlendShapeFrame relies on that too. The
// converted text is held in a local so that it lives through the search.
int GetBlendShapeIndex(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    const Mesh& mesh = Self<Mesh>(self);
    const QueltStr utf8 = ScriptBindings::Utf8(name);
    return GetBlendShapeChannelIndex(mesh.GetBlendShapeData(), utf8.c_str());
}
ScriptingStringPtr GetBlendShapeName(ScriptingObjectPtr self, int index)
{
    // A negative index is refused before the mesh is looked up; CheckedChannel then tests the
    // upper end.
    if (index < 0)
        Scripting::RaiseArgumentException("%s", kBlendIndexRange);
    Mesh& mesh = Self<Mesh>(self);
    return ScriptBindings::NewString(CheckedChannel(mesh, index).name.c_str());
}
int GetBlendShapeFrameCount(ScriptingObjectPtr self, int index)
{
    if (index < 0)
        Scripting::RaiseArgumentException("%s", kBlendIndexRange);
    Mesh& mesh = Self<Mesh>(self);
    return CheckedChannel(mesh, index).frameCount;
}
float GetBlendShapeFrameWeight(ScriptingObjectPtr self, int index, int frame)
{
    Mesh& mesh = Self<Mesh>(self);
    // CheckedFrame raises for a bad channel or frame, and otherwise gives the position in the
    // common weight list.
    return mesh.GetBlendShapeData().fullWeights[CheckedFrame(mesh, index, frame)];
}
void GetBlendShapeFrameVertices(ScriptingObjectPtr self, int index, int frame, ScriptingArrayPtr deltaVertices,
                                ScriptingArrayPtr deltaNormals, ScriptingArrayPtr deltaTangents)
{
    Mesh& mesh = Self<Mesh>(self);
    // The channel and frame are checked before the array sizes, so a call wrong in both reports
    // the index.
    const size_t position = CheckedFrame(mesh, index, frame);
    const size_t vertexCount = mesh.GetVertexCount();
    // Vertex deltas are required, while normals and tangents may be null. A given array needs
    // exactly one element per vertex, since the deltas are written for the mesh's whole vertex
    // count.
    if (!DeltaArrayFits(deltaVertices, true, vertexCount) || !DeltaArrayFits(deltaNormals, false, vertexCount) ||
        !DeltaArrayFits(deltaTangents, false, vertexCount))
        Scripting::RaiseArgumentException(
            "GetBlendShapeFrameVertices() output arrays size must match mesh vertex count");
    const BlendShapeData& shapes = mesh.GetBlendShapeData();
    GetBlendShapeFrameDeltas(Deltas(deltaVertices), Deltas(deltaNormals), Deltas(deltaTangents), shapes,
                             shapes.shapes[position], uint32_t(vertexCount));
}
// Adds a frame to the last channel, or starts a new channel if the name is new. A channel is a
// start and a count in the common frame lists, so only the last one can grow without moving
// others. With A at 0 holding 2 frames and B at 2 holding 1, a frame for B goes to position 3 and
// B then holds 2; a new C starts at 3; one for A is refused.
void AddBlendShapeFrame(ScriptingObjectPtr self, ScriptingStringPtr name, float weight, ScriptingArrayPtr deltaVertices,
                        ScriptingArrayPtr deltaNormals, ScriptingArrayPtr deltaTangents)
{
    Mesh& mesh = Self<Mesh>(self);
    const size_t vertexCount = mesh.GetVertexCount();
    if (!DeltaArrayFits(deltaVertices, true, vertexCount) || !DeltaArrayFits(deltaNormals, false, vertexCount) ||
        !DeltaArrayFits(deltaTangents, false, vertexCount))
        Scripting::RaiseArgumentException("AddBlendShape() input arrays size must match mesh vertex count");
    // A raise runs no destructor: the name's text is gone before any raise.
    enum Refusal
    {
        kNone,
        kNameExists,
        kWeightNotIncreasing,
    };
    // Holds the verdict past the end of the inner block, where the converted name is released.
    Refusal refusal = kNone;
    {
        const QueltStr utf8 = ScriptBindings::Utf8(name);
        BlendShapeData& shapes = mesh.GetWritableBlendShapeData();
        // The start values below describe an empty mesh: channel 0, position 0, one frame.
        const size_t channelCount = shapes.channels.size();
        size_t channelIndex = 0;
        size_t position = 0;
        int32_t firstFrame = 0;
        int32_t frameCount = 1;
        if (channelCount != 0)
        {
            const int found = GetBlendShapeChannelIndex(shapes, utf8.c_str());
            const MeshBlendShapeChannel& last = shapes.channels.back();
            // The end of the last channel's frames, summed in 64 bits and kept from going below 0.
            const size_t end = size_t(std::max<int64_t>(0, int64_t(last.frameIndex) + last.frameCount));
            position = end;
            if (found < 0)
            {
                // A new channel after the last one's frames.
                channelIndex = channelCount;
                firstFrame = int32_t(end);
            }
            else if (size_t(found) < channelCount - 1)
                refusal = kNameExists; // frames go to the last channel only
            else
            {
                channelIndex = channelCount - 1;
                firstFrame = last.frameIndex;
                frameCount = last.frameCount + 1;
                // Weights must strictly rise within a channel: after 50, another 50 is refused and
                // 100 is accepted. The negated comparison refuses NaN as well. If position is 0,
                // the subtraction wraps to a huge number, and the size test then skips the lookup.
                if (last.frameCount > 0 && position - 1 < shapes.fullWeights.size() &&
                    !(shapes.fullWeights[position - 1] < weight))
                    refusal = kWeightNotIncreasing;
            }
        }
        // The lists are changed only once both checks have passed, so a refused frame leaves the
        // channels, frames and vertices as they were.
        if (refusal == kNone)
        {
            if (channelIndex >= shapes.channels.size())
                shapes.channels.resize(channelIndex + 1);
            // Both lists get the same length, ending at the new frame. Entries beyond that, which
            // belong to no channel, are dropped.
            shapes.shapes.resize_initialized(position + 1);
            shapes.fullWeights.resize_initialized(position + 1);
            // Starts from a default record, as the slot may be an old one, and lets the append
            // fill it along with the common vertex list.
            shapes.shapes[position] = MeshBlendShape();
            AppendBlendShapeFrameVertices(Deltas(deltaVertices), Deltas(deltaNormals), Deltas(deltaTangents),
                                          shapes.vertices, shapes.shapes[position], uint32_t(vertexCount));
            shapes.fullWeights[position] = weight;
            // Writes the channel last, with its name and frame range. For an existing channel the
            // start stays and the count is one higher.
            InitBlendShapeChannel(utf8.c_str(), firstFrame, frameCount, shapes.channels[channelIndex]);
        }
    }
    if (refusal == kNameExists)
        Scripting::RaiseArgumentException("Blend shape name already exists");
    if (refusal == kWeightNotIncreasing)
        Scripting::RaiseArgumentException("Blend shape frame weight must be greather than previous frame weight");
}
void ClearBlendShapes(ScriptingObjectPtr self)
{
    Self<Mesh>(self).GetWritableBlendShapeData().Clear();
}

// ---- Lists ----

ScriptingArrayPtr ExtractListData(ScriptingObjectPtr list)
{
    // Returns the list's backing array itself, so writes to it change the list. It can be longer
    // than the list's count, and is null for a null list.
    return ReadList(list).items;
}

// Sets the count and makes sure the item array is long enough. With an array of 4, a count of 3
// changes only the count; a count of 10 brings a new array of 10 with the old 4 in front and the
// rest zero.
void ResizeList(ScriptingObjectPtr list, int count)
{
    if (list == nullptr)
        Scripting::RaiseArgumentNullException("list");
    if (count < 0)
        Scripting::RaiseArgumentException("A list's count can not be negative.");
    // Both fields are looked up before anything is written, so an object that is not a list raises
    // while still unchanged.
    MonoClassField* itemsField = ListField(list, "_items");
    MonoClassField* sizeField = ListField(list, "_size");
    ScriptingArrayPtr items = nullptr;
    gMono.mono_field_get_value(list, itemsField, &items);
    // The count never runs past the item array: a short one is replaced by
    // one of the same element type holding the old items.
    if (items == nullptr || Length(items) < size_t(count))
    {
        // The element type comes from the field's declared type, not from the old array, which may
        // be null.
        ScriptingClassPtr itemsClass = Scripting::ClassFromType(Scripting::GetFieldType(itemsField));
        ScriptingClassPtr elementClass = gMono.mono_class_get_element_class(itemsClass);
        const int elementSize = Scripting::GetArrayClassElementSize(itemsClass);
        ScriptingArrayPtr grown = Scripting::NewManagedArray(elementClass, elementSize, size_t(count));
        if (items != nullptr && Length(items) != 0)
        {
            // Value types are copied as one block, old length times element size. References are
            // stored one at a time through the write barrier, which tells the garbage collector
            // about them. The old array is shorter than the new one here, so the copy fits.
            if (Scripting::IsValueType(elementClass))
                std::memcpy(Scripting::GetArrayElementPtr(grown, 0, 1), Scripting::GetArrayElementPtr(items, 0, 1),
                            Length(items) * size_t(elementSize));
            else
                for (size_t i = 0; i < Length(items); ++i)
                    gMono.mono_gc_wbarrier_generic_store(Scripting::GetObjectArrayElementPtr(grown, i),
                                                         Scripting::GetArrayElementObject(items, i));
        }
        // For a field holding a reference, Mono takes the object itself; for the integer below it
        // takes the address of the value. The array is replaced before the count is raised, so the
        // count does not run past it in between.
        gMono.mono_field_set_value(list, itemsField, grown);
    }
    int32_t size = count;
    gMono.mono_field_set_value(list, sizeField, &size);
}
} // namespace MeshICalls
