// Writing the values of a draw: 24 parameters found in a material's sheet
// and the global sheet, against the same values found in two
// std::unordered_map<int, Vector4f> and copied out into the same stream.
// Aim 1. Each sheet (16 properties) answers from its index of names, one
// probe mostly, after the section's name mask has turned away the names it
// lacks (a program's globals miss the material's sheet this way).
// Last measured, five rounds each, interleaved with the build before the
// index, on the shared 13-core machine (load 7 to 16, a sanitizer build
// beside it): pinned to two cores 0.84 to 0.93, median 0.88 (before: 1.03
// to 1.18, median 1.09); unpinned 0.79 to 0.94, median 0.80 (before: 0.95
// to 1.15, median 1.04). Where the time goes (perf, pinned): two fifths in
// WriteValueList, the index probes inlined there and the branches on each
// parameter's kind; the rest is the peer's loop, whose two hash lookups a
// parameter pay for their bucket divisions.
#include "Runtime/GfxDevice/GfxDeviceStub.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>

using ShaderLang::FastPropertyName;

namespace
{
constexpr int kParameterCount = 24;
constexpr int kDrawsPerRun = 1000;

struct DrawValuesFixture
{
    ShaderPropertySheet material{kMemMaterial};
    ShaderPropertySheet global{kMemShader};
    GpuProgramParameters params;
    std::unordered_map<int, Vector4f> materialMap, globalMap;
    std::vector<FastPropertyName> names;
    std::vector<bool> scalar;

    DrawValuesFixture()
    {
        // Half the parameters from the material, half from the globals; every
        // fourth a float. The sheets hold a few properties no program reads.
        for (int i = 0; i < kParameterCount; ++i)
        {
            const FastPropertyName name(("_BenchParam" + std::to_string(i)).c_str());
            const bool isFloat = i % 4 == 3;
            const Vector4f value(float(i), 1.0f, 2.0f, 3.0f);
            ShaderPropertySheet& sheet = i % 2 == 0 ? material : global;
            std::unordered_map<int, Vector4f>& map = i % 2 == 0 ? materialMap : globalMap;
            if (isFloat)
            {
                sheet.SetFloat(name, value.x);
                map[name.index] = Vector4f(value.x, 0.0f, 0.0f, 0.0f);
            }
            else
            {
                sheet.SetVector(name, value);
                map[name.index] = value;
            }
            params.AddVectorParam(("_BenchParam" + std::to_string(i)).c_str(), i * 16, kShaderParamFloat,
                                  isFloat ? 1 : 4, -1, nullptr);
            names.push_back(name);
            scalar.push_back(isFloat);
        }
        for (int i = 0; i < 4; ++i)
        {
            const FastPropertyName extra(("_BenchUnread" + std::to_string(i)).c_str());
            material.SetVector(extra, Vector4f());
            materialMap[extra.index] = Vector4f();
            global.SetVector(extra, Vector4f());
            globalMap[extra.index] = Vector4f();
        }
        params.MakeReady();
    }
};

void BM_PrepareDrawValues(benchmark::State& state)
{
    static DrawValuesFixture f;
    GfxDeviceStub device;
    GfxDevice* previous = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
    SetGfxDevice(&device);
    GpuProgramValueStream engineStream(kMemTempAlloc), peerStream(kMemTempAlloc);
    // The peer walks the parameters in the ready list's order.
    std::vector<std::pair<int, bool>> order;
    for (const GpuProgramParameters::ValueParameter& p : f.params.GetValueParams())
        order.emplace_back(p.name.index, p.columns == 1);

    auto runEngine = [&]
    {
        for (int draw = 0; draw < kDrawsPerRun; ++draw)
        {
            engineStream.clear();
            f.params.PrepareValues(&f.material, &f.global, engineStream, nullptr, nullptr);
            benchmark::DoNotOptimize(engineStream.data());
        }
        benchmark::ClobberMemory();
    };
    auto runPeer = [&]
    {
        for (int draw = 0; draw < kDrawsPerRun; ++draw)
        {
            peerStream.clear();
            for (size_t i = 0; i < order.size(); ++i)
            {
                peerStream.WriteInt(int32_t(i));
                auto found = f.materialMap.find(order[i].first);
                if (found == f.materialMap.end())
                    found = f.globalMap.find(order[i].first);
                const Vector4f value = found != f.globalMap.end() ? found->second : Vector4f();
                peerStream.WriteBytes(value.GetPtr(), 16);
            }
            peerStream.WriteInt(-1);
            // The same empty texture and buffer sections.
            peerStream.WriteInt(0);
            peerStream.WriteInt(-1);
            benchmark::DoNotOptimize(peerStream.data());
        }
        benchmark::ClobberMemory();
    };
    const bench::BesideSeconds seconds = bench::TimeBeside(state, runEngine, runPeer);
    SetGfxDevice(previous);
    if (engineStream.size() != peerStream.size() ||
        std::memcmp(engineStream.data(), peerStream.data(), engineStream.size()) != 0)
        state.SkipWithError("the two ways wrote different streams");
    bench::ReportRatio(state, seconds, "std::unordered_map", 1.0);
    state.SetItemsProcessed(int64_t(state.iterations()) * kDrawsPerRun * kParameterCount);
}
BENCHMARK(BM_PrepareDrawValues)->Unit(benchmark::kMicrosecond);
} // namespace
