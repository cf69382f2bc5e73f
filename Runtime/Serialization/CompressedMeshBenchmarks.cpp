// CompressedMesh::Decompress of a 100,000-vertex level-2 mesh (positions,
// normals, tangents, colours, two texture coordinate channels, 16-bit
// indices and skin) beside memcpy of the bytes it produces (vertex stream,
// index buffer and skin), in the same iteration. "ratio" is engine time /
// memcpy time; the aim is within 10.
#include "Runtime/Serialization/CompressedMesh.h"

#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>

namespace
{
// Fills a mesh from a fixed seed, so that runs measure the same data. Values are random across
// their ranges, which gives every packed channel real bits to unpack.
void BuildMesh(SimpleMeshVertexStore& mesh, uint32_t n)
{
    const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) |
                              (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0) |
                              (1u << kShaderChannelTexCoord1) | (1u << kShaderChannelTangent);
    mesh.ResizeVertices(n, channels, channels, VertexChannelsLayout::Default());
    std::mt19937 random(2);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    auto floats = [&mesh](int channel, uint32_t v)
    {
        const StridedVertexChannel c = mesh.GetChannel(channel);
        return reinterpret_cast<float*>(c.data + size_t(v) * c.stride);
    };
    for (uint32_t v = 0; v < n; ++v)
    {
        for (int i = 0; i < 3; ++i)
            floats(kShaderChannelVertex, v)[i] = 50.0f * unit(random);
        for (int channel : {int(kShaderChannelNormal), int(kShaderChannelTangent)})
        {
            float* d = floats(channel, v);
            // The factor 0.7 keeps x² + y² at or below 0.98, so the square root below has a
            // positive argument and the direction is of unit length.
            const float x = unit(random) * 0.7f, y = unit(random) * 0.7f;
            d[0] = x;
            d[1] = y;
            d[2] = std::sqrt(1.0f - x * x - y * y) * (v & 1 ? 1.0f : -1.0f);
        }
        floats(kShaderChannelTangent, v)[3] = 1.0f;
        for (int c : {int(kShaderChannelTexCoord0), int(kShaderChannelTexCoord1)})
            for (int i = 0; i < 2; ++i)
                floats(c, v)[i] = 0.5f + 0.5f * unit(random);
        const StridedVertexChannel colors = mesh.GetChannel(kShaderChannelColor);
        for (int i = 0; i < 4; ++i)
            colors.data[size_t(v) * colors.stride + i] = uint8_t(random());
    }
    dynamic_array<uint8_t>& indices = mesh.GetIndexBuffer();
    // Six bytes per vertex is three 16-bit indices per vertex. Any 16-bit value is a valid index
    // as long as the mesh has at least 65,536 vertices.
    indices.resize_uninitialized(size_t(n) * 6);
    for (size_t i = 0; i < indices.size() / 2; ++i)
    {
        const uint16_t index = uint16_t(random());
        std::memcpy(indices.data() + 2 * i, &index, 2);
    }
    mesh.GetSkin().resize_initialized(n, BoneWeights4{});
    for (uint32_t v = 0; v < n; ++v)
    {
        BoneWeights4& w = mesh.GetSkin()[v];
        // These become 18, 9 and 3 in 31sts, and the last is raised to 4 to close the sum. Each
        // vertex thus stores three weights and three bone indices; the fourth index is set but not
        // stored.
        w.weight[0] = 0.6f;
        w.weight[1] = 0.3f;
        w.weight[2] = 0.1f;
        for (int s = 0; s < 4; ++s)
            w.boneIndex[s] = int32_t(random() % 64);
    }
}

void BM_CompressedMeshDecompress_100kLevel2(benchmark::State& state)
{
    const uint32_t n = 100000;
    SimpleMeshVertexStore source;
    BuildMesh(source, n);
    CompressedMesh record;
    record.Compress(source, 2);

    SimpleMeshVertexStore mesh;
    // This untimed call gives the output sizes for the memcpy side and leaves the mesh already
    // sized, so the timed calls decode into a mesh of the same shape.
    record.Decompress(mesh);
    const size_t streamBytes = mesh.GetVertexStream().size();
    const size_t indexBytes = mesh.GetIndexBuffer().size();
    const size_t skinBytes = mesh.GetSkin().size() * sizeof(BoneWeights4);
    const size_t total = streamBytes + indexBytes + skinBytes;
    dynamic_array<uint8_t> from(kMemTempAlloc), to(kMemTempAlloc);
    // Filling both buffers touches their memory before timing starts, so the copy is not charged
    // for first-time page faults.
    from.resize_initialized(total, 1);
    to.resize_initialized(total, 0);

    const bench::BesideSeconds seconds = bench::TimeBeside(
        state,
        [&]
        {
            record.Decompress(mesh);
            // Keeps the optimiser from treating the decoded data as unused; the copy below gets
            // the same treatment.
            benchmark::DoNotOptimize(mesh.GetVertexStream().data());
        },
        [&]
        {
            std::memcpy(to.data(), from.data(), total);
            benchmark::DoNotOptimize(to.data());
        });
    bench::ReportRatio(state, seconds, "memcpy", 10);
    state.counters["bytes"] = double(total);
}
BENCHMARK(BM_CompressedMeshDecompress_100kLevel2)->Unit(benchmark::kMillisecond);
} // namespace
