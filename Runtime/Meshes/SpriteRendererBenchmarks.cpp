// The batch build of RenderMultiple for 10,000 sprites (geometry jobs
// copying every sprite's vertices into dynamic geometry, one draw a batch)
// on the recording device, against a plain loop transforming the same
// vertices into one array with rebased indices. Measured at 1.36-1.48 on a
// loaded machine (1.64-1.79 before the vertex writer took the sprites
// without normal and tangent four lanes at a time: position and colour in
// one store, the column products summed lane by lane for MultiplyPoint3's
// bits, and the indices moved four at a time).
// Profile now: the vertex writing (WriteSpriteVertices, 28% of the run)
// costs less than the peer's whole loop (41%); the batch build
// (RenderMultiple, 19%) and the jobs' record reading (RunSpriteBatchJob, 7%)
// are the rest. The batch build's time is mostly waiting for memory: each
// renderer's sprite, colour and flips live in its own object, 10,000 of them
// apart in memory, and the loads of the sprite's ID and the colour (with the
// prefetch 16 renderers ahead before them) take about a third of its
// samples; a longer distance, or prefetching a second line, measured no
// better. The peer reads only its own array of matrices.
#include "Runtime/Meshes/SpriteRenderer.h"

#include "Runtime/GfxDevice/BatchingFixturesForTests.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/MeshUploadForTests.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
constexpr int kSpriteCount = 10000;

void BM_SpriteRenderMultiple(benchmark::State& state)
{
    EnsureObjectModelForTests();
    BatchingRecordingDevice device;
    ScopedMeshDrawingDevice scope(device);
    device.SetRecordCalls(false);

    Sprite* sprite = static_cast<Sprite*>(Object::Produce(ClassID(Sprite), 0, kMemBaseObject, kCreateObjectDefault));
    sprite->Initialize(nullptr, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 100.0f, 0, 0, Vector4f(), false, nullptr);
    std::vector<SpriteRenderer*> renderers;
    std::vector<RenderMultipleMeshEntry> entries(kSpriteCount);
    for (int i = 0; i < kSpriteCount; ++i)
    {
        SpriteRenderer* renderer = static_cast<SpriteRenderer*>(
            Object::Produce(ClassID(SpriteRenderer), 0, kMemBaseObject, kCreateObjectDefault));
        renderer->SetSprite(PPtr<Sprite>(sprite->GetInstanceID()));
        renderer->SetFlipX(i % 7 == 0);
        renderers.push_back(renderer);
        entries[size_t(i)].worldMatrix.SetTranslate(Vector3f(float(i % 100), float(i / 100), 0));
        entries[size_t(i)].renderer = renderer;
    }
    RenderMultipleMeshData data;
    data.entries = entries.data();
    data.count = entries.size();
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, kVertexInputVertex);
    channels.Bind(kShaderChannelColor, kVertexInputColor);
    channels.Bind(kShaderChannelTexCoord0, kVertexInputTexCoord0);

    // The peer writes position, colour and texture coordinate per vertex.
    const SharedSpriteGeometry& geometry = *sprite->GetRenderData().GetGeometry();
    const size_t vertexCount = geometry.vertices.size();
    const size_t indexCount = geometry.indices.size();
    std::vector<uint8_t> peerVertices(size_t(kSpriteCount) * vertexCount * 24);
    std::vector<uint16_t> peerIndices(size_t(kSpriteCount) * indexCount);
    const ColorRGBA32 white(255, 255, 255, 255);

    auto runEngine = [&]
    {
        renderers[0]->RenderMultiple(data, channels);
        device.EndDynamicGeometryFrame(AdvanceDynamicGeometryFrame());
        benchmark::ClobberMemory();
    };
    auto runPeer = [&]
    {
        uint8_t* out = peerVertices.data();
        uint16_t* indices = peerIndices.data();
        uint32_t base = 0;
        for (size_t s = 0; s < entries.size(); ++s)
        {
            Matrix4x4f m = entries[s].worldMatrix;
            if (s % 7 == 0)
                m.Get(0, 0) = -m.Get(0, 0);
            if (base + vertexCount > 32767)
                base = 0;
            for (const SpriteVertex& v : geometry.vertices)
            {
                const Vector3f p = m.MultiplyPoint3(v.position);
                std::memcpy(out, &p, 12);
                std::memcpy(out + 12, &white, 4);
                std::memcpy(out + 16, v.uv, 8);
                out += 24;
            }
            for (size_t i = 0; i < indexCount; ++i)
                *indices++ = uint16_t(geometry.indices[i] + base);
            base += uint32_t(vertexCount);
        }
        benchmark::DoNotOptimize(peerVertices.data());
        benchmark::DoNotOptimize(peerIndices.data());
        benchmark::ClobberMemory();
    };
    const bench::BesideSeconds seconds = bench::TimeBeside(state, runEngine, runPeer);
    bench::ReportRatio(state, seconds, "a plain loop into one array", 1.5);
    state.SetItemsProcessed(int64_t(state.iterations()) * kSpriteCount);
    for (SpriteRenderer* renderer : renderers)
        DestroySingleObject(renderer);
    DestroySingleObject(sprite);
}
BENCHMARK(BM_SpriteRenderMultiple)->Unit(benchmark::kMillisecond);
} // namespace
