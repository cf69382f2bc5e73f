// A script reading mesh.vertices of a 10,000-vertex mesh, beside the same
// script allocating and filling a managed Vector3 array of that size with
// Array.Copy; "ratio" is mesh read time / Array.Copy time. Aim: at most 2,
// as the read is one allocation and one copy from the vertex data plus the
// internal call's checks.
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/TestAssembliesForBenchmarks.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
const int kVertexCount = 10000;
const int kVertexReads = 2000;

struct MeshVertexWorld
{
    bool ready = false;
    ScriptingObjectPtr wrapper = nullptr;

    MeshVertexWorld()
    {
        if (LoadTestAssembliesForBenchmark("meshvertices") == nullptr)
            return;
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
        std::vector<Vector3f> positions(kVertexCount, Vector3f(0, 0, 0));
        positions[1] = Vector3f(0.5f, 0, 0);
        mesh->SetVertices(positions.data(), positions.size());
        wrapper = Scripting::ScriptingWrapperFor(mesh);
        ready = wrapper != nullptr && mesh->GetVertexCount() == uint32_t(kVertexCount);
    }
};

float ReadMeshVertices(ScriptingObjectPtr wrapper)
{
    ScriptingArguments arguments;
    arguments.AddObject(wrapper);
    arguments.AddInt(kVertexReads);
    MonoObject* boxed = CallTestMethod("MeshScripts", "ReadVertices", arguments);
    return boxed ? *static_cast<float*>(gMono.mono_object_unbox(boxed)) : 0.0f;
}

float CopyVertexArrays()
{
    ScriptingArguments arguments;
    arguments.AddInt(kVertexCount);
    arguments.AddInt(kVertexReads);
    MonoObject* boxed = CallTestMethod("MeshScripts", "CopyArrays", arguments);
    return boxed ? *static_cast<float*>(gMono.mono_object_unbox(boxed)) : 0.0f;
}

void BM_MeshVerticesVersusArrayCopy(benchmark::State& state)
{
    static MeshVertexWorld world;
    if (!world.ready)
    {
        state.SkipWithError("the scripting manager did not load");
        return;
    }
    if (ReadMeshVertices(world.wrapper) != CopyVertexArrays())
    {
        state.SkipWithError("the two ways read different values");
        return;
    }
    bench::ReportRatio(state,
                       bench::TimeBeside(
                           state, [&] { benchmark::DoNotOptimize(ReadMeshVertices(world.wrapper)); },
                           [&] { benchmark::DoNotOptimize(CopyVertexArrays()); }),
                       "Array.Copy of a managed Vector3[10000]", 2.0);
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertexReads);
}
} // namespace

BENCHMARK(BM_MeshVerticesVersusArrayCopy)->Iterations(5)->Unit(benchmark::kMillisecond);
