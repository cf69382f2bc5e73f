// The 4-bone position-normal skinning kernel on 100,000 vertices against the
// same blend written with GLM matrices (blend the four matrices, transform
// the position and the normal), over the same data.
#include "Runtime/Meshes/Skinning.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cstring>
#include <random>
#include <vector>

namespace
{
// Vertices for each run of either side, and the item count behind the reported rate.
constexpr int kVertices = 100000;
constexpr int kBones = 32;

// The two bone arrays hold the same 16 floats per bone, so both sides blend identical numbers.
// Each side writes to its own output array, so neither run disturbs the other's input or result.
struct SkinBenchFixture
{
    std::vector<Matrix4x4f> bones;
    std::vector<glm::mat4> glmBones;
    std::vector<BoneInfluence> influences;
    std::vector<float> in, out, glmOut; // position, normal: 6 floats a vertex

    // The member order matters here: in is declared before out and glmOut, so its size (600,000
    // floats) is already known when they are sized from it.
    SkinBenchFixture() : in(size_t(kVertices) * 6), out(in.size()), glmOut(in.size())
    {
        std::mt19937 random(3);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        std::uniform_int_distribution<int> bone(0, kBones - 1);
        for (int b = 0; b < kBones; ++b)
        {
            Matrix4x4f m;
            for (int i = 0; i < 16; ++i)
                m[i] = unit(random);
            // Elements 3, 7, 11 and 15 are the bottom row of a column-major matrix. Setting it to
            // 0, 0, 0, 1 makes each bone affine, so dropping w on the GLM side loses nothing.
            m[3] = m[7] = m[11] = 0.0f;
            m[15] = 1.0f;
            bones.push_back(m);
            glmBones.push_back(glm::make_mat4(m.GetPtr()));
        }
        for (int v = 0; v < kVertices; ++v)
        {
            BoneInfluence w;
            for (int k = 0; k < 4; ++k)
            {
                // Four quarters sum to exactly 1, so the blended matrix keeps the bottom row 0, 0,
                // 0, 1.
                w.weight[k] = 0.25f;
                w.boneIndex[k] = bone(random);
            }
            influences.push_back(w);
        }
        for (float& f : in)
            f = unit(random);
    }
};

void BM_SkinFourBonesPositionNormal(benchmark::State& state)
{
    // Static, so the random data is built on the first call and reused if the benchmark function
    // is entered again.
    static SkinBenchFixture f;
    SkinMeshInfo* info = AllocateSkinMeshInfo(kBones, 0);
    // The block's matrices start uninitialised, so they must be filled before the kernel runs.
    std::memcpy(info->boneMatrices, f.bones.data(), sizeof(Matrix4x4f) * kBones);
    info->boneCount = kBones;
    info->bonesPerVertex = 4;
    info->influences = f.influences.data();
    info->inVertices = f.in.data();
    info->outVertices = f.out.data();
    // Six floats make 24 bytes, with the normal after the 12 bytes of position. skinTangents keeps
    // the zero of the fresh record, which selects the position-normal kernel.
    info->inStride = info->outStride = 24;
    info->normalOffset = 12;
    info->skinNormals = true;
    info->vertexCount = kVertices;
    auto runEngine = [&]
    {
        SkinVertices(*info);
        // Nothing reads the results, so these two calls keep the compiler from discarding the
        // stores.
        benchmark::DoNotOptimize(f.out.data());
        benchmark::ClobberMemory();
    };
    auto runPeer = [&]
    {
        const float* in = f.in.data();
        float* out = f.glmOut.data();
        for (int v = 0; v < kVertices; ++v)
        {
            const BoneInfluence& w = f.influences[size_t(v)];
            const glm::mat4 m =
                f.glmBones[size_t(w.boneIndex[0])] * w.weight[0] + f.glmBones[size_t(w.boneIndex[1])] * w.weight[1] +
                f.glmBones[size_t(w.boneIndex[2])] * w.weight[2] + f.glmBones[size_t(w.boneIndex[3])] * w.weight[3];
            const float* s = in + size_t(v) * 6;
            const glm::vec4 p = m * glm::vec4(s[0], s[1], s[2], 1.0f);
            // The 3x3 part leaves out the translation, as a normal is a direction. The result is
            // not renormalised.
            const glm::vec3 n = glm::mat3(m) * glm::vec3(s[3], s[4], s[5]);
            float* d = out + size_t(v) * 6;
            d[0] = p.x;
            d[1] = p.y;
            d[2] = p.z;
            d[3] = n.x;
            d[4] = n.y;
            d[5] = n.z;
        }
        benchmark::DoNotOptimize(f.glmOut.data());
        benchmark::ClobberMemory();
    };
    const bench::BesideSeconds seconds = bench::TimeBeside(state, runEngine, runPeer);
    bench::ReportRatio(state, seconds, "GLM", 0.7);
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
    // The engine lambda dereferences the record, so it can be released only once the timing is
    // over.
    FreeSkinMeshInfo(info);
}
BENCHMARK(BM_SkinFourBonesPositionNormal)->Unit(benchmark::kMillisecond);
} // namespace
