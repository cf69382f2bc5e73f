// 10,000 float-register uploads on a device of the Direct3D 9 stand-in: 40
// rounds of 250 changed registers stored in the back-end's register cache
// and flushed as one SetVertexShaderConstantF run each, against one
// SetVertexShaderConstantF per register. Aim: 1.0x.
#include "Compat/D3D9/D3D9.h"
#include "Compat/D3D9/D3D9Caps.h"
#include "Compat/D3D9/D3D9Device.h"
#include "Compat/Win32/Win32Display.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9ShaderConstants.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kRounds = 40;
// Register numbers 0 to 249 stay below the 256 float vertex registers that Direct3D 9 hardware
// offers.
constexpr int kRegistersPerRound = 250;

void BM_D3D9ConstantUploads(benchmark::State& state)
{
    // Handed over by address below, so the layout stays a local of the whole function and is unset
    // with null on both ways out.
    DisplayLayoutForTests layout;
    MonitorForTests monitor;
    monitor.primary = true;
    monitor.modes = {{1024, 768, 32, 60, 1}};
    monitor.current = monitor.modes[0];
    layout.monitors.push_back(monitor);
    SetDisplayLayoutForTests(&layout);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = 16;
    params.BackBufferHeight = 16;
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.BackBufferCount = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.Windowed = TRUE;
    IDirect3DDevice9* device = nullptr;
    if (d3d == nullptr ||
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device) != D3D_OK)
    {
        // Creation may have failed with a live IDirect3D9, which still has to be released here.
        if (d3d != nullptr)
            d3d->Release();
        SetDisplayLayoutForTests(nullptr);
        state.SkipWithError("no Direct3D 9 device");
        return;
    }
    {
        // The block destroys the sink before the device it was built on is released.
        ShaderConstantCacheD3D9 cache;
        D3D9DeviceConstantSink sink(device);
        // One running value feeds both loops, so a register's contents change from round to round:
        // counting from 0, register 0 gets 0 in the first round and 250 in the second.
        float value = 0.0f;
        auto runEngine = [&]
        {
            for (int round = 0; round < kRounds; ++round)
            {
                for (int reg = 0; reg < kRegistersPerRound; ++reg)
                {
                    const float v[4] = {value, value + 1.0f, value + 2.0f, value + 3.0f};
                    cache.SetVector(reg, v);
                    value += 1.0f;
                }
                // Inside the round, because a single flush after all rounds would upload each
                // register's last value once instead of 40 times.
                FlushD3D9Constants(cache, 1, sink);
            }
        };
        auto runPeer = [&]
        {
            for (int round = 0; round < kRounds; ++round)
                for (int reg = 0; reg < kRegistersPerRound; ++reg)
                {
                    const float v[4] = {value, value + 1.0f, value + 2.0f, value + 3.0f};
                    device->SetVertexShaderConstantF(UINT(reg), v, 1);
                    value += 1.0f;
                }
        };
        const bench::BesideSeconds seconds = bench::TimeBeside(state, runEngine, runPeer);
        bench::ReportRatio(state, seconds, "one SetVertexShaderConstantF per register", 1.0);
        // Counts the registers of one loop, 40 x 250 = 10,000 an iteration, not the 20,000 of both
        // loops together.
        state.SetItemsProcessed(int64_t(state.iterations()) * kRounds * kRegistersPerRound);
    }
    device->Release();
    d3d->Release();
    SetDisplayLayoutForTests(nullptr);
}
BENCHMARK(BM_D3D9ConstantUploads)->Unit(benchmark::kMicrosecond);
} // namespace
