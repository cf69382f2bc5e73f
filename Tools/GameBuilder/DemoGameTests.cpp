#include "Tools/GameBuilder/DemoGame.h"

#include "Runtime/GfxDevice/MeshBuffers.h"
#include "Runtime/GfxDevice/MeshVertexFormat.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Rendering/CameraForTests.h"
#include "Runtime/Shaders/GfxDeviceForShaderTests.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLang/RuntimeShader.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/GfxDevice/DrawStateRecordingDevice.h"
#include "Tools/GameBuilder/DemoFirstFrameDraws.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// The scene facts a scene load reads: the demo's one scene.
class DemoSceneManager : public RuntimeSceneManager
{
public:
    QueltStr GetSceneSharedAssetsPath(const QueltScene&) const override { return "sharedassets0.assets"; }
    int GetSceneBuildIndex(const QueltScene&) const override { return 0; }
};

std::vector<float> Elements(const Matrix4x4f& m)
{
    return std::vector<float>(m.GetPtr(), m.GetPtr() + 16);
}

class DemoGameTest : public SceneLoadTest<DemoSceneManager>
{
protected:
    void SetUp() override
    {
        SceneLoadTest::SetUp();
        m_InstanceIDsBeyondFiles = 4096;
        SetRenderScreen(&m_Screen);
        m_PreviousStep = GetCameraRenderStep();
        SetCameraRenderStep(nullptr);
        m_Device = std::make_unique<DrawStateRecordingDevice>();
        m_Scope = std::make_unique<ScopedMainGfxDevice>(*m_Device);
        // Formats keep the declarations of the device they first met.
        CleanupMeshVertexFormatManager();
    }
    void TearDown() override
    {
        DestroyLiveObjectsOfClass(ClassID(GameObject));
        SetCameraRenderStep(m_PreviousStep);
        SetRenderScreen(nullptr);
        // The loaded shaders give their programs back to the device.
        SceneLoadTest::TearDown();
        CleanupMeshVertexFormatManager();
        m_Scope.reset();
        m_Device.reset();
    }
    template <class T> T* OnlyLoaded()
    {
        dynamic_array<Object*> found(kMemTempAlloc);
        Object::FindObjectsOfType(T::GetClassIDStatic(), found, true);
        return found.size() == 1 ? static_cast<T*>(found[0]) : nullptr;
    }

    ScreenForTests m_Screen;
    std::unique_ptr<DrawStateRecordingDevice> m_Device;
    std::unique_ptr<ScopedMainGfxDevice> m_Scope;
    CameraRenderStepFunc m_PreviousStep = nullptr;
};
} // namespace

TEST_F(DemoGameTest, EachOfThreeFramesDrawsTheCubeOnceWithItsMaterialAndTheCamerasMatrices)
{
    {
        GameBuilder builder;
        QueltStr error;
        ASSERT_TRUE(BuildDemoGame(builder, &error)) << error.c_str();
        ASSERT_TRUE(builder.WriteDataFolder(m_Folder.Path().c_str(), &error)) << error.c_str();
    }
    // What the start-up does before the built-in resources are registered.
    GetPlayerPersistentManager().SetPathRemap("library/quelt default resources",
                                              QueltStr((m_Folder / "Resources/quelt default resources").c_str()));
    DrawStateRecordingDevice& device = *m_Device;
    ASSERT_TRUE(LoadAdditive("level0"));

    Camera* camera = OnlyLoaded<Camera>();
    MeshRenderer* renderer = OnlyLoaded<MeshRenderer>();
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

    const int frames = 3;
    for (int frame = 0; frame < frames; ++frame)
    {
        device.BeginFrame();
        GetRenderManager().RenderCameras(0);
        device.EndFrame();
    }
    const std::vector<RecordedGfxDraw>& draws = device.GetDraws();
    const std::vector<DrawState>& states = device.GetDrawStates();
    ASSERT_EQ(draws.size(), size_t(frames)) << "one cube draw a frame";
    ASSERT_EQ(states.size(), size_t(frames));

    MeshBuffers buffers;
    ASSERT_TRUE(GetMeshBuffers(*cube, buffers, draws[0].channels.GetSourceMap()));
    const Matrix4x4f cubeWorld = renderer->GetGameObject().QueryComponent<Transform>()->GetLocalToWorldMatrix();
    for (int frame = 0; frame < frames; ++frame)
    {
        SCOPED_TRACE(frame);
        const RecordedGfxDraw& draw = draws[size_t(frame)];
        const DrawState& state = states[size_t(frame)];
        ASSERT_EQ(draw.ranges.size(), 1u);
        EXPECT_EQ(draw.ranges[0].indexCount, cube->GetSubMesh(0).indexCount);
        EXPECT_EQ(draw.ranges[0].indexCount, 36u);
        EXPECT_EQ(draw.indexBuffer, buffers.indexBuffer);
        ASSERT_EQ(draw.streams.size(), size_t(buffers.vertexStreamCount));
        for (size_t s = 0; s < draw.streams.size(); ++s)
            EXPECT_EQ(draw.streams[s].stride, buffers.vertexStreams[s].stride) << "stream " << s;
        EXPECT_EQ(draw.declaration, buffers.vertexDecl);
        EXPECT_NE(draw.declaration, nullptr);
        EXPECT_NE(state.programs[kGfxStageVertex], nullptr);
        EXPECT_NE(state.programs[kGfxStageFragment], nullptr);
        EXPECT_EQ(state.programs, states[0].programs) << "the same pass each frame";
        EXPECT_EQ(Elements(state.world), Elements(cubeWorld));
        EXPECT_EQ(Elements(state.view), Elements(camera->GetWorldToCameraMatrix()));
        EXPECT_EQ(Elements(state.projection), Elements(camera->GetProjectionMatrix()));
    }
    // The view is the demo camera's, at (0, 1, -10).
    const Vector3f eye = states[0].view.MultiplyPoint3(Vector3f(0, 1, -10));
    EXPECT_NEAR(Magnitude(eye), 0.0f, 1e-5f);

    // The first frame is the kept list: mesh, material, pass, position.
    const size_t golden = sizeof(kDemoFirstFrameDraws) / sizeof(kDemoFirstFrameDraws[0]);
    ASSERT_EQ(golden, 1u);
    for (size_t i = 0; i < golden; ++i)
    {
        const DemoGoldenDraw& expected = kDemoFirstFrameDraws[i];
        EXPECT_STREQ(cube->GetName(), expected.mesh);
        EXPECT_STREQ(material->GetName(), expected.material);
        EXPECT_EQ(draws[i].ranges[0].indexCount, expected.indexCount);
        EXPECT_EQ(states[i].world.GetPosition(), expected.worldPosition);
        Shader* shader = material->GetShader();
        ASSERT_NE(shader, nullptr);
        ASSERT_NE(shader->GetRuntimeShader(), nullptr);
        const ShaderLang::SubShader& sub = shader->GetRuntimeShader()->GetActiveSubShader();
        ASSERT_EQ(sub.GetPassCount(), 1);
        EXPECT_EQ(sub.GetPass(0)->GetPassType(), expected.lightMode) << "the team's forward-lit shader";
        EXPECT_STREQ(shader->GetName(), "Quelt/Lit");
    }
}
