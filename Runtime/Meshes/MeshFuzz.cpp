// Feeds arbitrary bytes to a mesh as its stored form: the first byte picks
// the reader (0 native, 1 byte-swapping, 2 tolerant over the mesh's own type
// tree), the rest is the object. What was read is then used the way loading,
// drawing and skinning use it: awakened, queried, its skin cache and blend
// shapes read, and written back (compressing it again).
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Skinning.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Tests/Support/ObjectFuzzing.h"

#include <cstdint>
#include <vector>

namespace
{
// Skins what was read as the skinned mesh renderer's preparation would,
// with identity bone matrices and every blend shape at full weight, into a
// buffer of exactly the stream's size.
void Deform(Mesh& mesh)
{
    const uint32_t bones = mesh.GetBindposeCount();
    if (mesh.GetSubMeshCount() == 0 || !mesh.HasVertexData() || (bones > 0 && !mesh.VerifyBoneIndices(bones)))
        return;
    const bool skinned = bones > 0 && !mesh.GetSkin().empty();
    const int shapes = int(mesh.GetBlendShapeChannelCount());
    for (int bonesPerVertex : {1, 2, 4})
    {
        SkinMeshInfo* info = AllocateSkinMeshInfo(skinned ? int(bones) : 0, shapes);
        info->boneCount = skinned ? int(bones) : 0;
        for (int b = 0; b < info->boneCount; ++b)
            info->boneMatrices[b].SetIdentity();
        info->blendShapeCount = shapes;
        for (int c = 0; c < shapes; ++c)
            info->blendShapeWeights[c] = 100.0f;
        info->blendShapes = shapes > 0 ? &mesh.GetBlendShapeData() : nullptr;
        info->vertexCount = int(mesh.GetVertexCount());
        info->bonesPerVertex = bonesPerVertex;
        info->influences = skinned ? mesh.GetSkinInfluence(bonesPerVertex) : nullptr;
        const VertexData& data = mesh.GetVertexData();
        const StreamInfo& stream = data.GetStream(0);
        info->inStride = info->outStride = int(stream.stride);
        info->inVertices = data.GetDataPtr() + stream.offset;
        const ChannelInfo& normal = data.GetChannel(kShaderChannelNormal);
        const ChannelInfo& tangent = data.GetChannel(kShaderChannelTangent);
        info->skinNormals = normal.dimension != 0 && normal.stream == 0;
        info->normalOffset = normal.offset;
        info->skinTangents = tangent.dimension != 0 && tangent.stream == 0;
        info->tangentOffset = tangent.offset;
        std::vector<uint8_t> out(size_t(info->vertexCount) * stream.stride);
        info->outVertices = out.data();
        if (stream.stride >= 12 && uint64_t(stream.offset) + out.size() <= data.GetDataSize())
            DeformSkinnedMesh(*info);
        FreeSkinMeshInfo(info);
    }
}

void Use(Mesh& mesh)
{
    mesh.AwakeFromLoadThreaded();
    mesh.AwakeFromLoad(kAwakeDefault);
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    mesh.GetTriangles(triangles);
    (void)mesh.CalculateTriangleCount();
    mesh.RecalculateBounds();
    for (int bones : {1, 2, 4})
        (void)mesh.GetSkinInfluence(bones);
    (void)mesh.GetCachedBonesBounds();
    const BlendShapeData& shapes = mesh.GetBlendShapeData();
    if (!shapes.shapes.empty())
    {
        std::vector<Vector3f> deltas(mesh.GetVertexCount());
        GetBlendShapeFrameDeltas(deltas.data(), nullptr, nullptr, shapes, shapes.shapes[0], mesh.GetVertexCount());
    }
    Deform(mesh);
    dynamic_array<uint8_t> again(kMemTempAlloc);
    WriteObjectToBuffer(mesh, again, 0);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::SetUpObjectProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::ReadAndUseObject<Mesh>(data, size, Use);
    return 0;
}
