#pragma once
// CompressedMesh: a mesh's vertex channels, indices and skin quantised into
// packed bit vectors (a mesh's "m_CompressedMesh"). Compress fills it from a
// mesh at a compression level; Decompress rebuilds the mesh from it, after
// checking the whole record: a damaged one logs "Corrupt compressed mesh"
// and leaves the mesh as it was. Main thread, like the mesh.

#include "Runtime/Serialization/MeshVertexStore.h"
#include "Runtime/Serialization/PackedBitVector.h"

#include <cstdint>

class CompressedMesh
{
public:
    CompressedMesh() : m_UVInfo(0) {}

    void Compress(MeshVertexStore& mesh, int compressionLevel);
    // False when the record is corrupt (logged; the mesh is unchanged).
    bool Decompress(MeshVertexStore& mesh) const;

    static const char* GetTypeString() { return "CompressedMesh"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Vertices, "m_Vertices");
        transfer.Transfer(m_UV, "m_UV");
        transfer.Transfer(m_Normals, "m_Normals");
        transfer.Transfer(m_Tangents, "m_Tangents");
        transfer.Transfer(m_Weights, "m_Weights");
        transfer.Transfer(m_NormalSigns, "m_NormalSigns");
        transfer.Transfer(m_TangentSigns, "m_TangentSigns");
        transfer.Transfer(m_FloatColors, "m_FloatColors");
        transfer.Transfer(m_BoneIndices, "m_BoneIndices");
        transfer.Transfer(m_Triangles, "m_Triangles");
        transfer.Transfer(m_UVInfo, "m_UVInfo");
    }

    PackedFloatVector m_Vertices;
    PackedFloatVector m_UV;
    PackedFloatVector m_Normals;
    PackedFloatVector m_Tangents;
    PackedIntVector m_Weights;
    PackedIntVector m_NormalSigns;
    PackedIntVector m_TangentSigns;
    PackedFloatVector m_FloatColors;
    PackedIntVector m_BoneIndices;
    PackedIntVector m_Triangles;
    // Texture coordinate channel c in bits 4c..4c+3: bit 2 present, bits 0-1
    // dimension - 1. 0 is the older convention (channels 0 and 1 of 2).
    uint32_t m_UVInfo;
};

// Our limits on what a record may ask for, so that a few bytes of a damaged
// file never ask for gigabytes: vertices, and items of the index vector.
inline constexpr uint32_t kMaxCompressedMeshVertices = 1u << 21;
// Positions of 0 bits (every vertex at one point) cost no data at all; such
// a record may claim only as many vertices as 16-bit indices reach.
inline constexpr uint32_t kMaxCompressedMeshVerticesAtOnePoint = 1u << 16;
inline constexpr uint32_t kMaxCompressedMeshIndices = 1u << 24;
