// Feeds arbitrary bytes to a mesh as its stored form: the first byte picks
// the reader (0 native, 1 byte-swapping, 2 tolerant over the mesh's own type
// tree), the rest is the object. What was read is then used the way loading,
// drawing and skinning use it: awakened, queried, its skin cache and blend
// shapes read, and written back (compressing it again).
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Tests/Support/ObjectFuzzing.h"

#include <cstdint>
#include <vector>

namespace
{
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
