// A frame's wind for 10,000 tree renderers on 4 wind assets under a
// directional zone: the manager's request and the sheet it fills for each,
// against a memcpy of the 61 wind values into 10,000 arrays.
//
// Measured on a loaded machine: ratio 8.3 to 9.8 (callgrind: 10.25 million
// instructions a frame against the peer's 0.42 million) while every sheet's
// hash was taken anew; 63% of the time went to that hash, a serial chain of
// a multiply and an xor over each word of the values (then the tail and
// the length), bound by the multiply's latency and not shortened without
// changing the hash. Now the sheet writer remembers, per wind, the last
// values it hashed, and an equal sheet (renderers on one wind whose phases
// moved together, as here) takes that hash after one compare: ratio 3.8 to
// 4.4, 4.75 million instructions a frame. Then a third of the time went to
// comparing the sheet just written with the remembered one: its loads met
// the phases' stores of a float each before they settled. Now a full sheet's
// memory also keeps what it was filled from (the wind's 60 values and the
// ten phases), those are compared instead, and the phases go in at fixed
// places: ratio 3.3 to 3.6 against 3.9 to 4.0 before, measured in turns on
// the same loaded machine (load 30 to 40); with the phase deltas added
// without a loop, 3.0 to 3.7 against 3.2 to 3.9 in turns (4.5 in the
// busiest minute). Still about the aim of 3 or above it. Shares of all
// samples (perf, --benchmark_min_time=2, the peer 22%): the sheet's fill,
// mostly the same 244 bytes the peer writes, 32%; the compare of the 280
// bytes of sources 11%; the request 29% (the asset's shared wind among the
// registered ones, the walk over the zones for a spherical one, the
// phase deltas). Renderers whose phases differ (trees that started at
// different times) miss the memory and pay the full hash: with each
// renderer's first phase made distinct the ratio measured 7.4 to 8.9.
// Measured again in turns with three other rows at loads of 38 to 48 (the
// machine shared with several builds): 3.44 to 3.65 pinned to two cores, 3.58
// to 3.73 not; shares of all samples: the sheet's fill 35%, the compare of
// its sources 12%, the request 24% (of it the walk over the zones for a
// spherical wind, once per tree without a local wind, 5%), the peer 22%. Now
// the frame's walk for the directional sum also notes whether any zone is
// spherical, and without one no tree walks the zones: the build before and
// this one in turns, at loads of 61 to 74, pinned to two cores 3.34 to 3.99
// before and 3.20 to 3.37 now, not pinned 3.48 to 3.64 before and 2.95 to
// 3.36 now (3.27 to 3.40 at a load of 22). Then perf gave the compare of
// the wind's 240 bytes of values with the memory's copy (memcmp) 15% of all
// samples. Now each writing of a wind's values takes a stamp from one count,
// a copy keeping it, and the memory compares the stamp: in turns at loads of
// 20 to 50, 2.86 to 3.14 against 3.22 to 3.55 before. Shares of all samples
// now: the fill and the memory's check 41% (most on the first loads of each
// renderer's sheet and of its value buffer, two heap blocks per renderer that
// the peer's single array does not have), the request 26% (the asset's
// shared wind among the registered ones and its calm check, the phase
// deltas: a chain of dependent loads per renderer), the peer 25%. Tried and
// dropped: a hint in the wind of its place among the shared winds (the
// search's end moves from tree to tree), no faster; the phase deltas' sum
// inlined into the request, no faster; the hash without its check of the
// sheet's property count (one cache line less a sheet: 2.85 to 3.02 against
// 2.91 to 3.10 in turns), not sound, since a sheet without properties must
// keep the hash 0. What is left is the renderers' own layout (a sheet and its
// buffer apart, as every renderer of the engine keeps them) and the request
// the wind's design asks of each tree; the aim of 3 is met only when the
// machine is quieter.
#include "Runtime/TreeWind/SpeedTreeLocalWindManager.h"
#include "Runtime/TreeWind/SpeedTreeWindAsset.h"

#include "Runtime/Lighting/Wind/WindZone.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int kRenderers = 10000;
constexpr int kAssets = 4;

struct TreeRenderer
{
    RendererWindPhases phases;
    SpeedTreeLocalWind* slot = nullptr;
    AABB bounds;
    std::unique_ptr<ShaderPropertySheet> sheet;
    int asset = 0;
};

struct GroveFixture
{
    SpeedTreeLocalWindManager manager;
    std::vector<SpeedTreeWindAsset*> assets;
    std::vector<TreeRenderer> renderers;
    std::vector<float> peerSource;
    std::vector<std::vector<float>> peerOut;
    float time = 0.0f;

    GroveFixture() : renderers(kRenderers), peerSource(kWindSheetValues * kAssets), peerOut(kRenderers)
    {
        EnsureObjectModelForTests();
        CreateGameObjectWithComponents("Breeze", "Transform", "WindZone", nullptr);
        for (int a = 0; a < kAssets; ++a)
        {
            SpeedTreeWindAsset* asset = static_cast<SpeedTreeWindAsset*>(
                Object::Produce(SpeedTreeWindAsset::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
            for (int k = 0; k < kWindOscillators; ++k)
                for (int j = 0; j < kWindCurvePoints; ++j)
                    asset->GetWind().GetParams().m_afOscillation[k][j] = float(a + k + j);
            manager.RegisterWind(&asset->GetWind());
            assets.push_back(asset);
        }
        for (int i = 0; i < kRenderers; ++i)
        {
            TreeRenderer& r = renderers[size_t(i)];
            r.asset = i % kAssets;
            r.bounds = AABB(Vector3f(float(i % 100), 0, float(i / 100)), Vector3f(1, 4, 1));
            r.sheet.reset(new ShaderPropertySheet(kMemDefault));
            SetupWindPropertyLayout(*r.sheet, false);
            peerOut[size_t(i)].resize(kWindSheetValues);
        }
        for (size_t i = 0; i < peerSource.size(); ++i)
            peerSource[i] = float(i);
    }
};

void BM_WindForTenThousandTreeRenderers(benchmark::State& state)
{
    static GroveFixture f;
    auto runEngine = [&]
    {
        f.time += 0.02f;
        f.manager.UpdateLocalWinds(f.time);
        for (TreeRenderer& r : f.renderers)
        {
            const SpeedTreeWind* wind =
                f.manager.GetWindForRenderer(r.phases, r.slot, r.bounds, f.assets[size_t(r.asset)]);
            ApplyWindProperties(*r.sheet, false, wind, r.phases);
        }
        benchmark::ClobberMemory();
    };
    auto runPeer = [&]
    {
        for (int i = 0; i < kRenderers; ++i)
            std::memcpy(f.peerOut[size_t(i)].data(), f.peerSource.data() + (i % kAssets) * kWindSheetValues,
                        kWindSheetValues * sizeof(float));
        benchmark::ClobberMemory();
    };
    const bench::BesideSeconds seconds = bench::TimeBeside(state, runEngine, runPeer);
    bench::ReportRatio(state, seconds, "memcpy of 61 floats into 10,000 arrays", 3.0);
    state.SetItemsProcessed(int64_t(state.iterations()) * kRenderers);
    if (f.renderers[7].sheet->GetValueAt<float>(0) != 1.0f)
        state.SkipWithError("a renderer got no wind");
}
BENCHMARK(BM_WindForTenThousandTreeRenderers)->Unit(benchmark::kMicrosecond);
} // namespace
