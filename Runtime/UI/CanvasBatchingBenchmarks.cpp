// The geometry step of a canvas writing 10,000 quads (positions through
// each element's matrix, colours tinted, indices shifted) against memcpy of
// the same number of bytes; and the draw order of 100,000 overlapping
// elements (depths through the cell grid, then the sort) against sorting the
// same keys with their depths given.
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/UI/CanvasBatching.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
const int kQuads = 10000;

// Aim 2. Last measured, interleaved with the build before on a shared
// 15-core machine (load 9 to 13), 5 runs each of three repetitions at
// --benchmark_min_time=3, medians: 1.35 pinned to two cores (1.23 to 1.46)
// and 1.35 unpinned (1.20 to 1.45), where the build before read 1.75 (1.56
// to 1.83) and 1.64 (1.44 to 1.97). An idle machine reads higher (memcpy
// speeds up more than the engine): about 2.5 two builds before.
// Each 60-byte vertex is built from three source channels: its position
// through the element's matrix (MultiplyPoint3's products and sums lane by
// lane, for the same bits), the colour byte through the tint, uv0, and the
// defaults for normal, uv1 and tangent; the peer copies bytes. A record that
// shares the last one's mesh, rotation, scale and tint is written inline, any
// other (here the first) out of line; from the second such record on, a mesh
// of up to 64 vertices has its vertices worked out once (position through
// the rotation and scale, colour through the tint, uv0). The records after
// it that differ only in translation and batch base are found by comparing
// their bytes with the first's, and written in one loop: a quad's four
// worked-out vertices kept in registers, one add and four overlapping
// 16-byte stores a vertex, and its six indices as the run's pattern plus a
// shift in one 16-byte store that the next record overwrites in part.
// A profile (perf, --benchmark_min_time=2): the run loop 38% of all samples:
// the vertex stores 29%, the compare of the next record 6% (mostly waiting
// on its cache lines), the indices 3%; the references the item job would
// have taken (an atomic add per quad, which the item step does for each
// element it keeps, in the engine's timing) 11%; memcpy 47%.
// Tried without gain: four vertices in fifteen non-overlapping 16-byte
// stores assembled by shifts (the shifts cost more than the stores saved),
// the same with 32-byte stores, prefetching the records ahead, and the
// record loop compiled for AVX2. Writing the worked-out vertices as
// non-overlapping blocks measured about a tenth faster on that part alone,
// a few hundredths of the whole.
void BM_CanvasGeometryQuads(benchmark::State& state)
{
    EnsureObjectModelForTests();
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(0, 10, 0), Vector3f(10, 10, 0), Vector3f(10, 0, 0)};
    const ColorRGBA32 colors[4] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255),
                                   ColorRGBA32(0, 0, 255, 255), ColorRGBA32(255, 255, 255, 255)};
    const Vector2f uvs[4] = {Vector2f(0, 0), Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0)};
    mesh->SetVertices(positions, 4);
    mesh->SetColors(colors, 4);
    mesh->SetUv(0, uvs, 4);
    const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
    mesh->SetIndices(indices, 6, 0, 0);
    SharedMeshData* data = mesh->AcquireSharedMeshData();

    std::vector<CanvasDrawRecord> records(kQuads);
    for (int i = 0; i < kQuads; ++i)
    {
        CanvasDrawRecord& r = records[size_t(i)];
        r.meshData = data;
        r.vertexCount = 4;
        r.indexCount = 6;
        r.matrix.SetTranslate(Vector3f(float(i % 100) * 10.0f, float(i / 100) * 10.0f, 0));
        r.color = ColorRGBAf(1, 1, 1, 0.5f);
        r.batchBaseVertex = (i * 4) / 60000 * 60000;
        r.valid = true;
    }
    const size_t vertexBytes = size_t(kQuads) * 4 * sizeof(CanvasVertex);
    const size_t indexBytes = size_t(kQuads) * 6 * 2;
    std::vector<CanvasVertex> vertices(size_t(kQuads) * 4);
    std::vector<uint16_t> outIndices(size_t(kQuads) * 6);
    std::vector<uint8_t> sourceVertices(vertexBytes, 1), sourceIndices(indexBytes, 2);
    std::vector<uint8_t> copyVertices(vertexBytes), copyIndices(indexBytes);

    const bench::BesideSeconds seconds = bench::TimeBeside(
        state,
        [&]
        {
            // The references the item job would have taken.
            for (int i = 0; i < kQuads; ++i)
                data->AddRef();
            FillCanvasGeometry(records.data(), kQuads, vertices.data(), outIndices.data(), false, false);
            benchmark::DoNotOptimize(vertices.data());
        },
        [&]
        {
            std::memcpy(copyVertices.data(), sourceVertices.data(), vertexBytes);
            std::memcpy(copyIndices.data(), sourceIndices.data(), indexBytes);
            benchmark::DoNotOptimize(copyVertices.data());
        });
    bench::ReportRatio(state, seconds, "memcpy", 2.0);
    data->Release();
    DestroySingleObject(mesh);
}
BENCHMARK(BM_CanvasGeometryQuads)->Unit(benchmark::kMillisecond);

// Every element overlaps the one before and alternates its texture, so each
// lies one level above the last: the case where a search of every earlier
// element in the cell would be quadratic. Aim: within 3x the bare sort (the
// grid walk is linear; 100,000 elements order in well under 50 ms).
void BM_CanvasOrderOf100000OverlappingElements(benchmark::State& state)
{
    const int count = 100000;
    std::vector<CanvasBatchItem> items(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        CanvasBatchItem& item = items[size_t(i)];
        item.index = i;
        item.materialID = 1;
        item.textureID = 7 + i % 2;
        item.canvasBounds = MinMaxAABB(Vector3f(float(i % 7), 0, 0), Vector3f(100 + float(i % 7), 100, 0));
        SetCanvasRects(item.canvasBounds, item.rectLow, item.rectHigh);
        item.visible = true;
    }
    std::vector<CanvasBatchItem> sorted(items.size());
    std::vector<CanvasSortKey> keys(items.size()), peerKeys(items.size());
    ComputeCanvasItemDepths(items.data(), count, keys.data());
    const bench::BesideSeconds seconds = bench::TimeBeside(
        state,
        [&]
        {
            SortCanvasBatchItems(items.data(), count, sorted.data());
            benchmark::DoNotOptimize(sorted.data());
        },
        [&]
        {
            peerKeys = keys;
            std::sort(peerKeys.begin(), peerKeys.end(), CanvasSortKeyLess);
            for (int i = 0; i < count; ++i)
                sorted[size_t(i)] = items[size_t(peerKeys[size_t(i)].index)];
            benchmark::DoNotOptimize(sorted.data());
        });
    state.counters["engine_ms"] = seconds.engine / double(state.iterations()) * 1e3;
    bench::ReportRatio(state, seconds, "std::sort of the keys", 3.0);
}
BENCHMARK(BM_CanvasOrderOf100000OverlappingElements)->Unit(benchmark::kMillisecond);
} // namespace
