#pragma once
// For the tests and benchmarks of batching: a mesh renderer stand-in with a
// mesh, a static batch index and additional streams, meshes of a given size,
// and a recording device with the chunked dynamic geometry buffer that
// dynamic batching writes into. Main thread.

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"
#include "Tests/Support/Meshes/MeshFixtures.h"

#include <vector>

class TestMeshRenderer : public BaseRenderer
{
public:
    explicit TestMeshRenderer(Mesh* mesh, int staticBatchIndex = 0, RendererType type = kRendererMesh)
        : BaseRenderer(type), mesh(mesh), staticBatchIndex(staticBatchIndex)
    {
    }
    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Quelt::Material> GetMaterial(int) const override { return PPtr<Quelt::Material>(); }
    int GetStaticBatchIndex() const override { return staticBatchIndex; }
    Mesh* GetMesh() const override { return mesh; }
    Mesh* GetAdditionalVertexStreams() const override { return second; }
    void SetCustomProperties(const ShaderPropertySheet* sheet) { SetCustomPropertiesPointer(sheet); }

    Mesh* mesh;
    Mesh* second = nullptr;
    int staticBatchIndex;
};

// vertexCount positions, normals and UV0 on a line, and subMeshCount
// triangle sub-meshes of indicesPerSubMesh indices cycling through them.
inline Mesh* MakeSizedMesh(uint32_t vertexCount, uint32_t indicesPerSubMesh, uint32_t subMeshCount = 1)
{
    MeshFixtureGeometry g;
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        g.positions.push_back(Vector3f(float(v), float(v % 7), 0));
        g.normals.push_back(Vector3f(0, 0, 1));
        g.uvs.push_back(Vector2f(float(v) / float(vertexCount), 0));
    }
    for (uint32_t i = 0; i < indicesPerSubMesh; ++i)
        g.indices.push_back(i % vertexCount);
    Mesh* mesh = MakeMesh(g);
    if (subMeshCount > 1)
    {
        mesh->SetSubMeshCount(subMeshCount, false);
        for (uint32_t s = 0; s < subMeshCount; ++s)
            mesh->SetIndices(g.indices.data(), g.indices.size(), s, kPrimitiveTriangles);
    }
    return mesh;
}

// The recording device with a dynamic geometry buffer.
class BatchingRecordingDevice : public RecordingGfxDevice
{
public:
    BatchingRecordingDevice()
    {
        SetDynamicGeometryBufferFactory(
            [](GfxDevice& device) -> DynamicGeometryBuffer*
            { return QUELT_NEW(ChunkedDynamicGeometryBuffer, kMemGfxDevice)(device, 1, 0, 0); });
    }
};
