#pragma once
// CPU skinning: the self-contained record of one skin and the code that
// deforms a mesh's vertex stream 0 from it (blend shapes first, then bones).
// A record reads only its own block, the shared mesh data it holds and the
// mesh's blend shapes, so it may run on any thread; preparation (in the
// skinned mesh renderer) runs on the main thread.

#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Meshes/Mesh.h"

#include <cstdint>

class GfxBuffer;
struct BlendShapeData;

struct SkinMeshInfo
{
    // Filled by the device's geometry-job runner; stays first (GeometryJobData).
    void* mappedVertices;
    void* mappedIndices;
    uint32_t mappedVertexBytes;
    uint32_t mappedIndexBytes;

    int32_t bonesPerVertex;
    // BoneInfluence (4), BoneInfluence2 (2) or int32 bone index (1); null without bones.
    const void* influences;
    int32_t boneCount;
    const void* inVertices;
    void* outVertices;
    int32_t inStride;
    int32_t outStride;
    int32_t normalOffset;
    int32_t tangentOffset;
    bool skinNormals;
    bool skinTangents;
    int32_t vertexCount;
    Matrix4x4f* boneMatrices;
    float* blendShapeWeights;
    int32_t blendShapeCount;
    const BlendShapeData* blendShapes;
    JobGroupID jobFence;
    bool deleteWhenDone;
    bool skinOnGPU;
    GfxBuffer* gpuSourceBuffer;
    SharedMeshData* sharedMeshData;
};

// One 64-byte aligned TempJobAlloc block: the zeroed record, then the
// matrices (boneCount, or one for the cloth scale when both counts are 0)
// and the weights, neither initialised.
SkinMeshInfo* AllocateSkinMeshInfo(int boneCount, int blendShapeCount);
// Null is ignored. Waits for the matrix job and releases the mesh data.
void FreeSkinMeshInfo(SkinMeshInfo* info);

// The blended matrix of one vertex: kind 1 reads an int32 bone index, 2 a
// BoneInfluence2, 4 a BoneInfluence. All four columns are blended with the
// stored weights as they are.
void BlendSkinMatrix(Matrix4x4f& out, int kind, const Matrix4x4f* matrices, const void* influence);

// Adds the weighted blend-shape deltas to the vertices already copied into
// scratch (vertexCount x inStride bytes).
void ApplyBlendShapesToScratch(const SkinMeshInfo& info, uint8_t* scratch);
// Copies the source into scratch, then applies the blend shapes.
void ApplyBlendShapes(const SkinMeshInfo& info, uint8_t* scratch);
// One of the nine kernels by skinNormals, skinTangents and bonesPerVertex.
void SkinVertices(const SkinMeshInfo& info);
// Blend shapes and bones of one record on the calling thread.
void DeformSkinnedMesh(SkinMeshInfo& info);
// The job function of every CPU skin (device geometry jobs and job system).
void SkinMeshJobFunc(void* info);

// What the skinning reads of the quality and player settings, which sit
// above this layer; the player installs them. Defaults: 4 bones a vertex,
// no GPU skinning.
struct SkinningSettingsHooks
{
    int (*bonesPerVertex)() = nullptr;
    bool (*gpuSkinning)() = nullptr;
};
void SetSkinningSettingsHooks(const SkinningSettingsHooks& hooks);
