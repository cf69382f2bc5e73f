// Dynamic batching of 1,000 small meshes through RenderMeshesBatched on the
// recording device, against GLM transforming the same vertices into one
// array.
#include "Runtime/GfxDevice/MeshBatchRendering.h"

#include "Runtime/GfxDevice/BatchingFixturesForTests.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/MeshUploadForTests.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
// At 96 indices a mesh, a merged run closes at 333 meshes: they make 31968 indices and one more
// would pass 32000. So 1000 meshes give three full runs and one left over.
constexpr int kBatchedMeshCount = 1000;
// With the three channels bound below this counts as 300, well within the 900 allowed for merging.
constexpr uint32_t kBatchedMeshVertices = 100;
// 32 triangles a mesh.
constexpr uint32_t kBatchedMeshIndices = 96;

void BM_RenderMeshesBatchedDynamic(benchmark::State& state)
{
    EnsureObjectModelForTests();
    BatchingRecordingDevice device;
    ScopedMeshDrawingDevice scope(device);
    device.SetRecordCalls(false);

    Mesh* mesh = MakeSizedMesh(kBatchedMeshVertices, kBatchedMeshIndices);
    // Done before timing, so that the first iteration doesn't pay for creating the mesh.
    mesh->CreateMeshIfNeeded();
    // The entries keep raw pointers to the renderers. Each renderer has its own allocation, so
    // growth of this vector doesn't move them.
    std::vector<std::unique_ptr<TestMeshRenderer>> renderers;
    std::vector<RenderMultipleMeshEntry> entries(kBatchedMeshCount);
    for (int i = 0; i < kBatchedMeshCount; ++i)
    {
        renderers.push_back(std::make_unique<TestMeshRenderer>(mesh));
        entries[i].worldMatrix.SetTranslate(Vector3f(float(i), float(i % 10), 0));
        entries[i].renderer = renderers.back().get();
    }
    RenderMultipleMeshData data;
    data.entries = entries.data();
    data.count = entries.size();
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, kVertexInputVertex);
    channels.Bind(kShaderChannelNormal, kVertexInputNormal);
    channels.Bind(kShaderChannelTexCoord0, kVertexInputTexCoord0);

    // The peer reads the mesh's stream as stored: position, normal, UV0.
    const VertexData& vertices = mesh->GetVertexData();
    const uint32_t stride = vertices.GetStream(0).stride;
    const uint8_t* source = vertices.GetDataPtr();
    // Allocated once for all meshes, so the peer's time contains no allocation.
    std::vector<uint8_t> peerOut(size_t(kBatchedMeshCount) * kBatchedMeshVertices * stride);

    auto runEngine = [&]
    {
        RenderMeshesBatched(data, channels, false);
        // Closes the dynamic geometry frame inside the timed part, so each iteration covers a
        // whole frame.
        device.EndDynamicGeometryFrame(AdvanceDynamicGeometryFrame());
        benchmark::ClobberMemory();
    };
    auto runPeer = [&]
    {
        uint8_t* out = peerOut.data();
        for (const RenderMultipleMeshEntry& entry : entries)
        {
            const glm::mat4 m = glm::make_mat4(entry.worldMatrix.GetPtr());
            // The upper 3x3 part leaves out the translation, which must not move normals.
            const glm::mat3 basis(m);
            const uint8_t* in = source;
            for (uint32_t v = 0; v < kBatchedMeshVertices; ++v, in += stride, out += stride)
            {
                glm::vec3 p, n;
                std::memcpy(&p, in, 12);
                std::memcpy(&n, in + 12, 12);
                const glm::vec3 wp = glm::vec3(m * glm::vec4(p, 1.0f));
                const glm::vec3 wn = basis * n;
                std::memcpy(out, &wp, 12);
                std::memcpy(out + 12, &wn, 12);
                // Whatever follows position and normal is copied unchanged, so the stride must be
                // at least 24.
                std::memcpy(out + 24, in + 24, stride - 24);
            }
        }
        benchmark::DoNotOptimize(peerOut.data());
        benchmark::ClobberMemory();
    };
    const bench::BesideSeconds seconds = bench::TimeBeside(state, runEngine, runPeer);
    bench::ReportRatio(state, seconds, "GLM", 1.5);
    // An item is one vertex: 100000 for each iteration.
    state.SetItemsProcessed(int64_t(state.iterations()) * kBatchedMeshCount * kBatchedMeshVertices);
    // If no mesh was merged, the time would be that of single draws and say nothing about
    // batching.
    if (device.CountCalls("DynamicBatchMesh") == 0)
        state.SkipWithError("nothing was batched");
    // The renderers were built on the mesh, so they go before it is destroyed.
    renderers.clear();
    DestroySingleObject(mesh);
}
BENCHMARK(BM_RenderMeshesBatchedDynamic)->Unit(benchmark::kMillisecond);
} // namespace
