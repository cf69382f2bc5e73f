// Recording and executing 10,000 DrawMesh commands of a command buffer on the
// recording device, against the same draws called directly: world matrix,
// material pass, property sheet and mesh draw for each.
#include "Runtime/GfxDevice/RenderingCommandBuffer.h"

#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/MeshUploadForTests.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Tests/Benchmark/BenchmarkPeer.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"
#include "Tests/Support/Meshes/MeshFixtures.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int kCommandBufferDraws = 10000;

// Hands out real GpuProgram objects, so that the shader's passes have programs to bind while the
// draws still go to a recording device.
class ProgramMakingDevice : public RecordingGfxDevice
{
public:
    GpuProgram* CreateGpuProgram(int programType, const char* source, CreateGpuProgramOutput& output) override
    {
        // The base call runs for its effects on the device and on output; its return value is
        // dropped in favour of the program made below.
        RecordingGfxDevice::CreateGpuProgram(programType, source, output);
        GpuProgram* program = QUELT_NEW(GpuProgram, kMemGfxDevice)();
        program->SetProgramType(programType);
        return program;
    }
};

void BM_CommandBufferDrawMesh(benchmark::State& state)
{
    EnsureObjectModelForTests();
    ProgramMakingDevice device;
    // Declared after the device, so it is destroyed first and the device outlives the scope that
    // refers to it.
    ScopedMeshDrawingDevice scope(device);
    device.SetRecordCalls(false);
    Shader::InitializeClass();
    Quelt::Material::InitializeClass();
    ShaderPassContext& context = CreateSharedPassContext();

    Shader* shader = static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemBaseObject, kCreateObjectDefault));
    shader->SetScript(
        QueltStr("Shader \"Bench\" { SubShader { Pass { Program \"vp\" { SubProgram { \"v\" Bind \"vertex\" "
                 "Vertex } } Program \"fp\" { SubProgram { \"f\" } } } } }"));
    Quelt::Material* material =
        static_cast<Quelt::Material*>(Object::Produce(ClassID(Material), 0, kMemBaseObject, kCreateObjectDefault));
    material->Reset();
    material->AwakeFromLoad(kAwakeCreatedFromCode);
    material->SetShader(shader);
    Mesh* mesh = MakeQuadMesh();
    mesh->CreateMeshIfNeeded();
    std::vector<Matrix4x4f> matrices(kCommandBufferDraws);
    // Lays the quads out in a grid of 100 by 100: i = 250 gives x = 50, y = 2.
    for (int i = 0; i < kCommandBufferDraws; ++i)
        matrices[size_t(i)].SetTranslate(Vector3f(float(i % 100), float(i / 100), 0));
    ShaderPropertySheet empty(kMemTempAlloc);

    RenderingCommandBuffer buffer;
    auto runEngine = [&]
    {
        // Without this each run would append to the last one's commands, and the second would
        // execute 20,000 draws. Clearing a vector keeps its capacity, so later runs record without
        // growing the array.
        buffer.Clear();
        // Commands carry instance IDs where the peer uses the pointers directly, so recording and
        // execution by ID are both part of the engine's time.
        for (const Matrix4x4f& matrix : matrices)
            buffer.AddDrawMesh(matrix, mesh->GetInstanceID(), material->GetInstanceID(), 0, 0, nullptr);
        buffer.ExecuteCommandBuffer(context);
        benchmark::ClobberMemory();
    };
    auto runPeer = [&]
    {
        for (const Matrix4x4f& matrix : matrices)
        {
            device.SetWorldMatrixAndType(matrix, 1);
            // A null result skips the draw, which lowers the peer's count and trips the comparison
            // at the end.
            if (const ChannelAssigns* channels = material->SetPassSlow(0, context))
            {
                device.SetShaderPropertiesCopied(empty);
                DrawUtil::DrawMeshRaw(*channels, *mesh, 0);
            }
        }
        benchmark::ClobberMemory();
    };
    // One untimed run of each side, with the calls cleared before each so that the counts stay
    // separate. The engine's run also grows the byte array before timing starts.
    device.ClearCalls();
    runEngine();
    const int engineDraws = device.CountCalls("DrawBuffers");
    device.ClearCalls();
    runPeer();
    const int peerDraws = device.CountCalls("DrawBuffers");
    const bench::BesideSeconds seconds = bench::TimeBeside(state, runEngine, runPeer);
    bench::ReportRatio(state, seconds, "the same draws on the device", 1.3);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCommandBufferDraws);
    // Checks the counts of the untimed runs. There is no return here, so the objects below are
    // destroyed on failure too.
    if (engineDraws != kCommandBufferDraws || peerDraws != kCommandBufferDraws)
        state.SkipWithError("the two ways drew different counts");
    DestroySingleObject(mesh);
    DestroySingleObject(material);
    DestroySingleObject(shader);
    Quelt::Material::ResetAllMaterialsCachedPasses();
}
BENCHMARK(BM_CommandBufferDrawMesh)->Unit(benchmark::kMillisecond);
} // namespace
