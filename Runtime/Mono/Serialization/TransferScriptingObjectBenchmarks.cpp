// A streamed read of many instances of a ten-field script class through its
// cached command list, beside setting the same fields from the same bytes
// with mono_field_set_value; "ratio" is engine time / runtime time. Aim: half
// the runtime's time or less.
#include "Runtime/Mono/TestAssembliesForBenchmarks.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingRuntimeForTests.h"
#include "Runtime/Mono/Serialization/TransferScriptingObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryRead.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <vector>

namespace
{
const int kTenFieldInstanceCount = 100000;
const int kTenFieldCount = 10;

// Shared input of both timed loops: the pinned instances, their field handles and one block of
// bytes to read from. Everything below ready is usable only when ready is true.
struct TenFieldWorld
{
    bool ready = false;
    ScriptingClassPtr klass = nullptr;
    MonoScriptCache* cache = nullptr;
    // The collector does not look into the instances vector, so these pinned handles are what
    // keeps the objects alive as well as in place.
    std::vector<uint32_t> handles;
    std::vector<ScriptingObjectPtr> instances;
    MonoClassField* fields[kTenFieldCount] = {};
    dynamic_array<uint8_t> bytes = dynamic_array<uint8_t>(kMemTempAlloc);

    TenFieldWorld()
    {
        ready = LoadTestAssembliesForBenchmark("fields") != nullptr;
        if (!ready)
            return;
        klass = TestClass("TenFields", "ScriptingTests.Serialization");
        // Drops back to false when the assemblies loaded but the class is not in them, so the
        // benchmark is skipped in that case too.
        ready = klass != nullptr;
        if (!ready)
            return;
        cache = CreateMonoScriptCache(klass, nullptr);
        for (int f = 0; f < kTenFieldCount; ++f)
            fields[f] = gMono.mono_class_get_field_from_name(klass, ("f" + std::to_string(f)).c_str());
        // Pinned, so that the instances stay where the loop finds them.
        for (int i = 0; i < kTenFieldInstanceCount; ++i)
        {
            ScriptingObjectPtr instance = gMono.mono_object_new(gMono.mono_domain_get(), klass);
            handles.push_back(gMono.mono_gchandle_new(instance, true));
            instances.push_back(instance);
        }
        // Four bytes per field, so 40 per instance and 100000 * 10 * 4 = 4000000 in all. Both
        // loops rely on f0 to f9 being four bytes wide.
        bytes.resize_uninitialized(size_t(kTenFieldInstanceCount) * kTenFieldCount * 4);
        for (size_t i = 0; i < bytes.size() / 4; ++i)
        {
            // The product is cut to 32 bits: i = 1 gives 2654435761, i = 2 gives 5308871522 -
            // 4294967296 = 1013904226. The multiplier is odd, so no two fields get the same
            // pattern.
            const uint32_t value = uint32_t(i * 2654435761u);
            std::memcpy(&bytes[i * 4], &value, 4);
        }
    }
};

TenFieldWorld& TenFieldWorldInstance()
{
    // Built on the first call and reused afterwards, so repeated runs of the benchmark do not
    // allocate the instances again.
    static TenFieldWorld world;
    return world;
}

void BM_StreamedReadOfTenFieldsVersusFieldSetValue(benchmark::State& state)
{
    TenFieldWorld& world = TenFieldWorldInstance();
    if (!world.ready)
    {
        state.SkipWithError("the test assemblies did not load");
        // SkipWithError does not leave the function by itself; without the return the loops would
        // run on an empty world.
        return;
    }
    auto engine = [&]
    {
        MemoryCacheReader backEnd(world.bytes);
        StreamedBinaryRead<false> reader;
        // One reader serves all instances, so its position carries over from one to the next. Its
        // set-up and FinishReading are part of the engine's measured time.
        reader.Init(0).StartReading(backEnd, 0, world.bytes.size());
        for (ScriptingObjectPtr instance : world.instances)
            TransferScriptingObject(reader, instance, world.klass, world.cache);
        reader.GetCachedReader().FinishReading();
    };
    auto peer = [&]
    {
        // The pointer is advanced in the inner loop and never reset per instance: instance 2
        // starts at byte 80.
        const uint8_t* p = world.bytes.data();
        for (ScriptingObjectPtr instance : world.instances)
            for (int f = 0; f < kTenFieldCount; ++f, p += 4)
            {
                uint32_t value;
                // Copied into a local first, because mono_field_set_value takes a pointer to the
                // value for a value-type field.
                std::memcpy(&value, p, 4);
                gMono.mono_field_set_value(instance, world.fields[f], &value);
            }
    };
    const bench::BesideSeconds seconds = bench::TimeBeside(state, engine, peer);
    bench::ReportRatio(state, seconds, "mono_field_set_value", 0.5);
    // An item is one instance, not one field, so an iteration counts 100000 items.
    state.SetItemsProcessed(int64_t(state.iterations()) * kTenFieldInstanceCount);
}
BENCHMARK(BM_StreamedReadOfTenFieldsVersusFieldSetValue)->Unit(benchmark::kMillisecond);
} // namespace
