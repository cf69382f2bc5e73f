/*
 * Plays the demo in this process on a recording device and checks the start-up log, the cube's
 * draw in detail and the kept first-frame list. The fixture starts the engine, takes the device
 * its factory made and begins the first level, so a test body finds the game ready to run frames.
 * Draws and their states lie in two parallel lists that grow from frame to frame, so a test over
 * several frames must note the size before each one. The engine starts once a process; a second
 * test in the same process is skipped.
 */
#include "Tools/GameBuilder/DemoGame.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/MeshBuffers.h"
#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Player/GfxDeviceSetup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerRender.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLang/RuntimeShader.h"
#include "Runtime/Shaders/ShaderLang/ShaderPass.h"
#include "Runtime/Shaders/ShaderLang/ShaderProgram.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/GfxDevice/RecordingDeviceFactory.h"
#include "Tools/GameBuilder/DemoDrawListForTests.h"
#include "Tools/GameBuilder/DemoGamePlayForTests.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{
// Flattens the 16 floats so that a failed comparison prints the elements. Equality is exact, with
// no tolerance.
std::vector<float> Elements(const Matrix4x4f& m)
{
    return std::vector<float>(m.GetPtr(), m.GetPtr() + 16);
}

// Null both for no live object and for several, so a second camera or renderer in the demo scene
// fails the test that asks for the only one.
template <class T> T* OnlyLive()
{
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(T::GetClassIDStatic(), found, true);
    return found.size() == 1 ? static_cast<T*>(found[0]) : nullptr;
}

// The GPU programs pass 0 of the material's active sub-shader may set for a
// stage: one per variant.
std::set<GpuProgram*> PassZeroPrograms(const Quelt::Material& material, int stage)
{
    // Stays empty when there is no shader, no runtime shader, no pass or no program for the stage;
    // callers assert that it is not empty.
    std::set<GpuProgram*> programs;
    const Shader* shader = material.GetShader();
    const ShaderLang::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || runtime->GetActiveSubShader().GetPassCount() == 0)
        return programs;
    if (const ShaderLang::Program* program = runtime->GetActiveSubShader().GetPass(0)->GetProgram(stage))
        for (int v = 0; v < program->GetVariantCount(); ++v)
            programs.insert(program->GetVariant(v)->GetGpuProgram());
    return programs;
}

// On the recording device, made by the table's entry for the demo's device
// (the null device's renderer).
class DemoGamePlayTest : public DemoGameInProcessTest
{
protected:
    void SetUp() override
    {
        DemoGameInProcessTest::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function only, so it has to
        // be tested here before the device is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_Device = ScopedRecordingDeviceFactory::GetMadeDevice();
        ASSERT_NE(m_Device, nullptr) << "the table's entry for the demo's device made it";
        // The recorder must be the very device the engine draws with, or the tests would read a
        // list that nothing fills.
        ASSERT_EQ(&GetGfxDevice(), static_cast<GfxDevice*>(m_Device));
        BeginPlaying();
    }

    // Being a member, it is constructed before SetUp runs, and so is in place when the base
    // fixture starts the graphics.
    ScopedRecordingDeviceFactory m_Factory{kGfxRendererNull};
    DrawStateRecordingDevice* m_Device = nullptr;
};
} // namespace

TEST_F(DemoGamePlayTest, StartsWithoutErrorsBeyondWhatThisProcessLacks)
{
    // The shell loads the managed runtime before the engine and this process
    // has none, so the script's behaviour is missing; and the recording
    // device answers program creation through the base device, which names
    // the programs of no graphics API (the null device takes them silently).
    const char* expected[] = {"The referenced script on this Behaviour is missing",
                              "GpuProgram creation error: shader program type is unrecognised"};
    // An error, assert or exception passes if it contains one of the expected texts; other entry
    // types are ignored. The texts are allowed, not required, so a log without them passes too.
    for (const LogCapture::Entry& entry : m_Log.Entries())
    {
        if (entry.type != kLogTypeError && entry.type != kLogTypeAssert && entry.type != kLogTypeException)
            continue;
        bool known = false;
        for (const char* text : expected)
            known = known || entry.text.find(text) != std::string::npos;
        EXPECT_TRUE(known) << entry.text;
    }
}

TEST_F(DemoGamePlayTest, EachOfThreeFramesDrawsTheCubeWithItsMeshMaterialAndMatrices)
{
    Camera* camera = OnlyLive<Camera>();
    MeshRenderer* renderer = OnlyLive<MeshRenderer>();
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(renderer, nullptr);
    Mesh* cube = renderer->GetCachedMesh();
    ASSERT_NE(cube, nullptr) << "the filter handed its mesh on";
    EXPECT_STREQ(cube->GetName(), "Cube.fbx");
    Quelt::Material* material = renderer->GetMaterial(0);
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->GetName(), "Cube Material");
    const auto texEnv = material->GetSavedProperties().m_TexEnvs.find(ShaderLang::FastPropertyName("_MainTex"));
    ASSERT_NE(texEnv, material->GetSavedProperties().m_TexEnvs.end());
    Texture* albedo = texEnv->second.m_Texture;
    ASSERT_NE(albedo, nullptr) << "the cube is textured";
    EXPECT_STREQ(albedo->GetName(), "Cube Texture");
    // Sets rather than single programs, because the variant a draw uses is not fixed here: any
    // variant of pass 0 is accepted.
    const std::set<GpuProgram*> vertexPrograms = PassZeroPrograms(*material, kGfxStageVertex);
    const std::set<GpuProgram*> fragmentPrograms = PassZeroPrograms(*material, kGfxStageFragment);
    ASSERT_FALSE(vertexPrograms.empty());
    ASSERT_FALSE(fragmentPrograms.empty());

    // A batch-mode frame draws nothing.
    PlayerLoop(true, true, nullptr);
    // The whole record is empty here, start-up included, so before is 0 in the first frame below.
    EXPECT_TRUE(m_Device->GetDraws().empty());

    // Frames as the message loop of a player with a window runs them.
    // Whatever else a frame draws, the cube is the draw of its index buffer.
    const int frames = 3;
    for (int frame = 0; frame < frames; ++frame)
    {
        SCOPED_TRACE(frame);
        // The record is not cleared between frames; this marks where the new frame's draws begin.
        const size_t before = m_Device->GetDraws().size();
        PlayerLoop(false, true, nullptr);
        const std::vector<RecordedGfxDraw>& draws = m_Device->GetDraws();
        const std::vector<DrawState>& states = m_Device->GetDrawStates();
        // The loop below indexes states with a draw's position, so the lists must be equally long.
        ASSERT_EQ(states.size(), draws.size());

        const RecordedGfxDraw* cubeDraw = nullptr;
        const DrawState* cubeState = nullptr;
        MeshBuffers buffers;
        int cubeDraws = 0;
        for (size_t i = before; i < draws.size(); ++i)
        {
            MeshBuffers mesh;
            // Same match as in DescribeDraws: buffers for this draw's channels, then the index
            // buffer. Draws of other meshes are passed over and not counted.
            if (!GetMeshBuffers(*cube, mesh, draws[i].channels.GetSourceMap()) ||
                draws[i].indexBuffer != mesh.indexBuffer)
                continue;
            ++cubeDraws;
            cubeDraw = &draws[i];
            cubeState = &states[i];
            buffers = mesh;
        }
        // Fatal, because cubeDraw and cubeState are still null when no draw matched. They point
        // into the device's lists and are used before the next frame adds to them.
        ASSERT_EQ(cubeDraws, 1) << "one cube draw a frame";

        ASSERT_EQ(cubeDraw->ranges.size(), 1u);
        EXPECT_EQ(cubeDraw->ranges[0].indexCount, cube->GetSubMesh(0).indexCount);
        // The line above ties the draw to the mesh, and this one ties the mesh to a cube: 6 faces
        // of 2 triangles with 3 indices make 36.
        EXPECT_EQ(cubeDraw->ranges[0].indexCount, 36u);
        // Must hold before the strides are compared, since the loop indexes the mesh's streams by
        // the draw's count.
        ASSERT_EQ(cubeDraw->streams.size(), size_t(buffers.vertexStreamCount));
        for (size_t s = 0; s < cubeDraw->streams.size(); ++s)
            EXPECT_EQ(cubeDraw->streams[s].stride, buffers.vertexStreams[s].stride) << "stream " << s;
        EXPECT_NE(cubeDraw->declaration, nullptr);
        EXPECT_EQ(cubeDraw->declaration, buffers.vertexDecl);
        EXPECT_EQ(vertexPrograms.count(cubeState->programs[kGfxStageVertex]), 1u);
        EXPECT_EQ(fragmentPrograms.count(cubeState->programs[kGfxStageFragment]), 1u);

        // The expected matrices are read after the frame, so these exact comparisons hold only
        // while nothing moves the cube or the camera once the draw is made.
        const Matrix4x4f world = renderer->GetGameObject().QueryComponent<Transform>()->GetLocalToWorldMatrix();
        EXPECT_EQ(Elements(cubeState->world), Elements(world));
        EXPECT_EQ(Elements(cubeState->view), Elements(camera->GetWorldToCameraMatrix()));
        EXPECT_EQ(Elements(cubeState->projection), Elements(camera->GetProjectionMatrix()));
        // The demo camera stands at (0, 1, -10).
        const Vector3f eye = cubeState->view.MultiplyPoint3(Vector3f(0, 1, -10));
        // The view matrix takes the camera's own position to the origin, so (0, 1, -10) must come
        // out with a length of about 0.
        EXPECT_NEAR(Magnitude(eye), 0.0f, 1e-5f);
        // Later frames get the cube checks alone; the whole list is compared once, for frame 0.
        if (frame != 0)
            continue;

        // The first frame is the kept list, whole and in order.
        ExpectDemoFirstFrameList(DescribeDraws(draws, states, before));
    }
}

TEST_F(DemoGamePlayTest, PlayerRenderDrawsTheKeptFirstFrameList)
{
    // Renders directly, without a player loop frame around it. The description starts at draw 0,
    // so a draw made during start-up would also count against the list.
    PlayerRender(true);
    ExpectDemoFirstFrameList(DescribeDraws(m_Device->GetDraws(), m_Device->GetDrawStates()));
}
