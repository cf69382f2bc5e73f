// Feeds arbitrary bytes to a mesh as its stored form: the first byte picks
// the reader (0 native, 1 byte-swapping, 2 tolerant over the mesh's own type
// tree), the rest is the object. What was read is then used the way loading,
// drawing and skinning use it: awakened, queried, its skin cache and blend
// shapes read, and written back (compressing it again).
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryRead.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"

#include <cstdint>
#include <vector>

namespace
{
void SetUpProcess()
{
    static const bool done = [] {
        InitializeMainThreadMemory();
        ExecuteStaticInitCallbacks();
        RegisterAllClassCallbacks();
        Object::InitializeAllClasses();
        return true;
    }();
    (void)done;
}

template <class Reader> void ReadStreamed(Mesh& mesh, dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader backEnd(bytes);
    Reader reader;
    reader.SetMemoryLabel(mesh.GetMemoryLabel());
    CachedReader& cache = reader.Init(kReadWriteFromSerializedFile);
    cache.StartReading(backEnd, 0, bytes.size());
    mesh.VirtualRedirectTransfer(reader);
    cache.FinishReading();
}

void ReadTolerant(Mesh& mesh, dynamic_array<uint8_t>& bytes)
{
    static TypeTree* tree = [&mesh] {
        TypeTree* t = new TypeTree(kMemTypeTree);
        BuildObjectTypeTree(mesh, *t, 0);
        return t;
    }();
    MemoryCacheReader backEnd(bytes);
    SafeBinaryRead safe;
    CachedReader& cache =
        safe.Init(tree->Root(), 0, int64_t(bytes.size()), kReadWriteFromSerializedFile, mesh.GetMemoryLabel());
    cache.StartReading(backEnd, 0, bytes.size());
    mesh.VirtualRedirectTransfer(safe);
    cache.FinishReading();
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
    dynamic_array<uint8_t> again(kMemTempAlloc);
    WriteObjectToBuffer(mesh, again, 0);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetUpProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetUpProcess();
    if (size == 0)
        return 0;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + 1, data + size);
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(ClassIDType(43), 0, kMemBaseObject, kCreateObjectDefault));
    switch (data[0] % 3)
    {
    case 0:
        ReadStreamed<StreamedBinaryRead<false>>(*mesh, bytes);
        break;
    case 1:
        ReadStreamed<StreamedBinaryRead<true>>(*mesh, bytes);
        break;
    default:
        ReadTolerant(*mesh, bytes);
        break;
    }
    Use(*mesh);
    DestroySingleObject(mesh);
    return 0;
}
