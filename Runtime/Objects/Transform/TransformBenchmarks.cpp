#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
constexpr int kTransformCount = 100000;
// The deep form: chains this long (the notification walk follows them).
constexpr int kChainDepth = 1000;

// 100,000 transforms in one shape, and the same shape as flat arrays with
// parent indices (parents before children) for the plain-matrix peer.
struct Hierarchy
{
    std::vector<Transform*> transforms;
    std::vector<Transform*> roots;
    std::vector<int> parent;
    std::vector<Vector3f> position;
    std::vector<Quaternionf> rotation;
    std::vector<Matrix4x4f> world;

    // chainDepth 0: one root with every other transform as its child.
    explicit Hierarchy(int chainDepth)
    {
        EnsureObjectModelForTests();
        transforms.reserve(kTransformCount);
        for (int i = 0; i < kTransformCount; ++i)
        {
            Transform* t =
                static_cast<Transform*>(Object::Produce(ClassID(Transform), 0, kMemBaseObject, kCreateObjectDefault));
            t->Reset();
            t->SetLocalRotation(NormalizeQuaternionSafe(Quaternionf(0.01f * float(i % 7), 0.1f, 0.0f, 1.0f)));
            int p = -1;
            if (chainDepth == 0)
                p = i == 0 ? -1 : 0;
            else if (i % chainDepth != 0)
                p = i - 1;
            if (p >= 0)
                t->SetParent(transforms[size_t(p)], Transform::kSetParentNoMessages);
            else
                roots.push_back(t);
            transforms.push_back(t);
            parent.push_back(p);
            position.push_back(t->GetLocalPosition());
            rotation.push_back(t->GetLocalRotation());
        }
        world.resize(kTransformCount);
    }
};

Hierarchy& Wide()
{
    static Hierarchy h(0);
    return h;
}

Hierarchy& Deep()
{
    static Hierarchy h(kChainDepth);
    return h;
}

// Bulk write the engine's way (pending bits, one delivery pass per root),
// then every world position through the cached matrices.
float EngineRound(Hierarchy& h, float offset)
{
    for (int i = 0; i < kTransformCount; ++i)
        h.transforms[size_t(i)]->SetLocalPositionWithoutNotification(Vector3f(offset, float(i & 15), 1.0f));
    for (Transform* root : h.roots)
        root->SendTransformChangedToModifiedTransforms();
    float sum = 0.0f;
    Matrix4x4f m;
    for (Transform* t : h.transforms)
    {
        t->CalculateTransformMatrix(m);
        sum += m[12];
    }
    return sum;
}

// The same work on flat arrays: parent world times local TR, in order.
float FlatRound(Hierarchy& h, float offset)
{
    for (int i = 0; i < kTransformCount; ++i)
        h.position[size_t(i)] = Vector3f(offset, float(i & 15), 1.0f);
    float sum = 0.0f;
    for (int i = 0; i < kTransformCount; ++i)
    {
        Matrix4x4f local;
        local.SetTR(h.position[size_t(i)], h.rotation[size_t(i)]);
        const int p = h.parent[size_t(i)];
        if (p >= 0)
            MultiplyMatrices4x4(&h.world[size_t(p)], &local, &h.world[size_t(i)]);
        else
            h.world[size_t(i)] = local;
        sum += h.world[size_t(i)][12];
    }
    return sum;
}

void RunSetThenRead(benchmark::State& state, Hierarchy& h)
{
    using Clock = std::chrono::steady_clock;
    double engineSeconds = 0.0, flatSeconds = 0.0;
    float offset = 0.0f;
    for (auto _ : state)
    {
        offset += 1.0f;
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(EngineRound(h, offset));
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(FlatRound(h, offset));
        const auto t2 = Clock::now();
        engineSeconds += std::chrono::duration<double>(t1 - t0).count();
        flatSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double perTransform = 1e9 / (double(state.iterations()) * kTransformCount);
    state.counters["engine_ns_per_transform"] = engineSeconds * perTransform;
    state.counters["flat_ns_per_transform"] = flatSeconds * perTransform;
    state.counters["ratio"] = flatSeconds > 0.0 ? engineSeconds / flatSeconds : 0.0;
}

void BM_TransformWideSetPositionsReadWorld(benchmark::State& state)
{
    RunSetThenRead(state, Wide());
    bench::ReportPeer(state, "flat matrix arithmetic", bench::kNoAim);
}
void BM_TransformDeepSetPositionsReadWorld(benchmark::State& state)
{
    RunSetThenRead(state, Deep());
    bench::ReportPeer(state, "flat matrix arithmetic", bench::kNoAim);
}

// Building one chain (each transform made the child of the previous one,
// keeping local poses, as a builder or a scene does) against writing the same
// parent indices into a plain std::vector. Aim: linear time, so the ratio and
// the engine's time per call stay flat from 10,000 to 100,000 calls.
void BM_TransformChainBuildBySetParent(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const int count = int(state.range(0));
    EnsureObjectModelForTests();
    std::vector<Transform*> chain;
    for (int i = 0; i < count; ++i)
    {
        Transform* t =
            static_cast<Transform*>(Object::Produce(ClassID(Transform), 0, kMemBaseObject, kCreateObjectDefault));
        t->Reset();
        chain.push_back(t);
    }
    std::vector<int> parent(size_t(count), -1);
    double engineSeconds = 0.0, flatSeconds = 0.0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        for (int i = 1; i < count; ++i)
            chain[size_t(i)]->SetParent(chain[size_t(i - 1)], Transform::kSetParentKeepLocal);
        const auto t1 = Clock::now();
        for (int i = 1; i < count; ++i)
            parent[size_t(i)] = i - 1;
        benchmark::DoNotOptimize(parent.data());
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        engineSeconds += std::chrono::duration<double>(t1 - t0).count();
        flatSeconds += std::chrono::duration<double>(t2 - t1).count();
        // Taken apart from the deepest link up, outside the timing.
        for (int i = count - 1; i > 0; --i)
            chain[size_t(i)]->SetParent(nullptr, Transform::kSetParentKeepLocal);
        std::fill(parent.begin(), parent.end(), -1);
    }
    for (Transform* t : chain)
        DestroySingleObject(t);
    const double perCall = 1e9 / (double(state.iterations()) * (count - 1));
    state.counters["engine_ns_per_call"] = engineSeconds * perCall;
    state.counters["vector_ns_per_call"] = flatSeconds * perCall;
    state.counters["ratio"] = flatSeconds > 0.0 ? engineSeconds / flatSeconds : 0.0;
}

BENCHMARK(BM_TransformWideSetPositionsReadWorld)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransformDeepSetPositionsReadWorld)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransformChainBuildBySetParent)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
} // namespace
