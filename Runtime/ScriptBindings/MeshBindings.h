#pragma once
// The internal calls of "QueltEngine.Mesh": creation, vertex channels, index
// data and sub-meshes, skinning data and blend shapes, each on the mesh
// behind the wrapper. The readable guard and the array and list conversions
// live here; the mesh does the rest and reports its own errors. Main thread.

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstddef>

class Vector3f;

namespace MeshICalls
{
void Internal_Create(ScriptingObjectPtr self);
void Clear(ScriptingObjectPtr self, bool keepVertexLayout);
bool get_isReadable(ScriptingObjectPtr self);
bool get_canAccess(ScriptingObjectPtr self);
void MarkDynamic(ScriptingObjectPtr self);
void UploadMeshData(ScriptingObjectPtr self, bool markNoLongerReadable);
int get_vertexCount(ScriptingObjectPtr self);
void INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* out);
void INTERNAL_set_bounds(ScriptingObjectPtr self, const AABB* value);
void RecalculateBounds(ScriptingObjectPtr self);
void RecalculateNormals(ScriptingObjectPtr self);

ScriptingArrayPtr get_vertices(ScriptingObjectPtr self);
void set_vertices(ScriptingObjectPtr self, ScriptingArrayPtr values);
void SetVerticesInternal(ScriptingObjectPtr self, ScriptingObjectPtr list);
ScriptingArrayPtr get_normals(ScriptingObjectPtr self);
void set_normals(ScriptingObjectPtr self, ScriptingArrayPtr values);
void SetNormalsInternal(ScriptingObjectPtr self, ScriptingObjectPtr list);
ScriptingArrayPtr get_tangents(ScriptingObjectPtr self);
void set_tangents(ScriptingObjectPtr self, ScriptingArrayPtr values);
void SetTangentsInternal(ScriptingObjectPtr self, ScriptingObjectPtr list);
ScriptingArrayPtr get_colors(ScriptingObjectPtr self);
void set_colors(ScriptingObjectPtr self, ScriptingArrayPtr values);
void SetColorsInternal(ScriptingObjectPtr self, ScriptingObjectPtr list);
ScriptingArrayPtr get_colors32(ScriptingObjectPtr self);
void set_colors32(ScriptingObjectPtr self, ScriptingArrayPtr values);
void SetColors32Internal(ScriptingObjectPtr self, ScriptingObjectPtr list);
ScriptingArrayPtr get_uv(ScriptingObjectPtr self);
ScriptingArrayPtr get_uv2(ScriptingObjectPtr self);
ScriptingArrayPtr get_uv3(ScriptingObjectPtr self);
ScriptingArrayPtr get_uv4(ScriptingObjectPtr self);
void set_uv(ScriptingObjectPtr self, ScriptingArrayPtr values);
void set_uv2(ScriptingObjectPtr self, ScriptingArrayPtr values);
void set_uv3(ScriptingObjectPtr self, ScriptingArrayPtr values);
void set_uv4(ScriptingObjectPtr self, ScriptingArrayPtr values);
void SetUVsInternal(ScriptingObjectPtr self, ScriptingArrayPtr values, int set, int components, int count);
void GetUVsInternal(ScriptingObjectPtr self, ScriptingArrayPtr destination, int set, int components);
bool CheckCanAccessUVChannel(ScriptingObjectPtr self, int set);

ScriptingArrayPtr get_triangles(ScriptingObjectPtr self);
void set_triangles(ScriptingObjectPtr self, ScriptingArrayPtr indices);
ScriptingArrayPtr GetTriangles(ScriptingObjectPtr self, int subMesh);
void SetTriangles(ScriptingObjectPtr self, ScriptingArrayPtr indices, int subMesh);
void SetTrianglesInternal(ScriptingObjectPtr self, ScriptingObjectPtr list, int subMesh);
ScriptingArrayPtr GetIndices(ScriptingObjectPtr self, int subMesh);
void SetIndices(ScriptingObjectPtr self, ScriptingArrayPtr indices, int topology, int subMesh);
int GetTopology(ScriptingObjectPtr self, int subMesh);
int get_subMeshCount(ScriptingObjectPtr self);
void set_subMeshCount(ScriptingObjectPtr self, int count);

ScriptingArrayPtr get_boneWeights(ScriptingObjectPtr self);
void set_boneWeights(ScriptingObjectPtr self, ScriptingArrayPtr values);
ScriptingArrayPtr get_bindposes(ScriptingObjectPtr self);
void set_bindposes(ScriptingObjectPtr self, ScriptingArrayPtr values);

int get_blendShapeCount(ScriptingObjectPtr self);
int GetBlendShapeIndex(ScriptingObjectPtr self, ScriptingStringPtr name);
ScriptingStringPtr GetBlendShapeName(ScriptingObjectPtr self, int index);
int GetBlendShapeFrameCount(ScriptingObjectPtr self, int index);
float GetBlendShapeFrameWeight(ScriptingObjectPtr self, int index, int frame);
void GetBlendShapeFrameVertices(ScriptingObjectPtr self, int index, int frame, ScriptingArrayPtr deltaVertices,
                                ScriptingArrayPtr deltaNormals, ScriptingArrayPtr deltaTangents);
void AddBlendShapeFrame(ScriptingObjectPtr self, ScriptingStringPtr name, float weight, ScriptingArrayPtr deltaVertices,
                        ScriptingArrayPtr deltaNormals, ScriptingArrayPtr deltaTangents);
void ClearBlendShapes(ScriptingObjectPtr self);

// A list's item array (null for a null list), and a list's count of used
// items set to count, the item array grown first when it is too short.
ScriptingArrayPtr ExtractListData(ScriptingObjectPtr list);
void ResizeList(ScriptingObjectPtr list, int count);
} // namespace MeshICalls

// Conversions that other bindings share: count elements of 12 or 16 bytes
// read at source plus i times stride, or from a packed buffer; a null
// source gives an empty array.
ScriptingArrayPtr StridedVector3ToScriptingArray(const void* source, size_t count, ScriptingClassPtr elementClass,
                                                 size_t stride);
ScriptingArrayPtr StridedVector4ToScriptingArray(const void* source, size_t count, ScriptingClassPtr elementClass,
                                                 size_t stride);
ScriptingArrayPtr Vector3BufferToScriptingArray(const Vector3f* source, size_t count, ScriptingClassPtr elementClass);
