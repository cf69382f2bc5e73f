// A script reading a 256 x 256 texture's pixels with GetPixels32 and writing
// them back with SetPixels32, beside the same bytes copied into a new array
// and back with Buffer.BlockCopy in the same script runtime; "ratio" is
// engine time / copy time. Aim: within 2, as both make one array and move
// the bytes twice, the engine through the pixel conversion of its format.
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/TestAssembliesForBenchmarks.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

namespace
{
const int kSide = 256;
const int kRounds = 200;

struct PixelWorld
{
    bool ready = false;
    ScriptingObjectPtr wrapper = nullptr;

    PixelWorld()
    {
        if (LoadTestAssembliesForBenchmark("pixels32") == nullptr)
            return;
        if (!IsGfxDeviceCreated())
            SetGfxDevice(CreateNullGfxDevice());
        Texture2D* texture =
            static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
        if (!texture->InitTexture(kSide, kSide, kTexFormatRGBA32, 0))
            return;
        wrapper = Scripting::ScriptingWrapperFor(texture);
        ready = wrapper != nullptr;
    }
};

int Engine(ScriptingObjectPtr wrapper)
{
    ScriptingArguments arguments;
    arguments.AddObject(wrapper);
    arguments.AddInt(kRounds);
    MonoObject* boxed = CallTestMethod("TextureScripts", "EnginePixels32", arguments);
    return boxed ? *static_cast<int*>(gMono.mono_object_unbox(boxed)) : 0;
}

int Copy()
{
    ScriptingArguments arguments;
    arguments.AddInt(kSide * kSide);
    arguments.AddInt(kRounds);
    MonoObject* boxed = CallTestMethod("TextureScripts", "CopyPixels32", arguments);
    return boxed ? *static_cast<int*>(gMono.mono_object_unbox(boxed)) : 0;
}

void BM_Pixels32RoundTripVersusBlockCopy(benchmark::State& state)
{
    static PixelWorld world;
    if (!world.ready)
    {
        state.SkipWithError("the scripting manager or the texture did not load");
        return;
    }
    if (Engine(world.wrapper) != kSide * kSide || Copy() != kSide * kSide)
    {
        state.SkipWithError("the two ways moved different amounts");
        return;
    }
    bench::ReportRatio(
        state,
        bench::TimeBeside(
            state, [&] { benchmark::DoNotOptimize(Engine(world.wrapper)); }, [&] { benchmark::DoNotOptimize(Copy()); }),
        "Buffer.BlockCopy of the same bytes", 2.0);
    state.SetBytesProcessed(int64_t(state.iterations()) * kRounds * kSide * kSide * 4 * 2);
}
} // namespace

BENCHMARK(BM_Pixels32RoundTripVersusBlockCopy)->Iterations(10)->Unit(benchmark::kMillisecond);
