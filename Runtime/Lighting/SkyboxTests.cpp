/*
 * Checks skybox drawing by running it against recording graphics devices and reading back the
 * draws, streams, matrices and built-in shader values. The fixture swaps the recording device in
 * as the main one and builds shaders from generated text, so a test picks the cube or the sphere
 * by the passes it lists. Skybox buffers live in shared state, so they must be released while the
 * device that made them is still current. One test needs no device and checks the sphere generator
 * alone.
 */
#include "Runtime/Lighting/Skybox.h"

#include "Runtime/Lighting/GlobalShaderState.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraSkybox.h"
#include "Runtime/Shaders/ShaderAssetsForTests.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Tests/Support/GfxDevice/DrawStateRecordingDevice.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Builds a shader with one pass for each entry, whose text goes ahead of the pass's programs; the
// number of entries decides whether the six-face path is possible.
std::string SkyShader(const std::vector<std::string>& passTags)
{
    std::string text = "Shader \"Sky\" { SubShader { ";
    for (const std::string& tags : passTags)
        text += "Pass { " + tags + " " + ShaderProgramsForTests() + " } ";
    return text + "} }";
}

std::string LightMode(const char* mode)
{
    return std::string("Tags { \"LightMode\" = \"") + mode + "\" }";
}

class SkyboxTest : public ShaderAssetTest
{
protected:
    // The recording device becomes the main device before the class set-up of RenderSettings,
    // which also installs the camera's skybox hooks.
    void SetUp() override
    {
        ShaderAssetTest::SetUp();
        m_Recording = std::make_unique<RecordingGfxDevice>();
        m_Scope = std::make_unique<ScopedMainGfxDevice>(*m_Recording);
        RenderSettings::InitializeClass();
    }
    void TearDown() override
    {
        // Comes first, while the device that created the buffers is still the main one. The shared
        // pointers would otherwise carry over into the next test.
        ReleaseSkyboxBuffers();
        for (Quelt::GameObject* go : m_GameObjects)
            DestroyObjectHighLevel(go);
        SetManagerInContext(ManagerContext::kRenderSettings, nullptr);
        // The scope refers to the recording device, so it ends before the device is destroyed.
        m_Scope.reset();
        m_Recording.reset();
        ShaderAssetTest::TearDown();
        RenderSettings::CleanupClass();
    }
    Quelt::Material* Sky(const std::vector<std::string>& passTags)
    {
        return MakeMaterial(MakeShader(SkyShader(passTags)));
    }
    // The transform is added before the camera. The game object is remembered so that TearDown can
    // destroy it along with its components.
    Camera* MakeCamera()
    {
        Quelt::GameObject* go = Produce<Quelt::GameObject>();
        m_GameObjects.push_back(go);
        go->AddComponentInternal(Produce<Transform>());
        Camera* camera = Produce<Camera>();
        camera->Reset();
        go->AddComponentInternal(camera);
        return camera;
    }
    template <class T> static T* Produce()
    {
        return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    }
    // Reduces each recorded draw to the first vertex and vertex count of its first range, enough
    // to tell cube faces from whole spheres.
    std::vector<std::pair<uint32_t, uint32_t>> Draws() const
    {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const RecordedGfxDraw& draw : m_Recording->GetDraws())
            out.push_back({draw.ranges.at(0).firstVertex, draw.ranges.at(0).vertexCount});
        return out;
    }

    std::unique_ptr<RecordingGfxDevice> m_Recording;
    std::unique_ptr<ScopedMainGfxDevice> m_Scope;
    std::vector<Quelt::GameObject*> m_GameObjects;
};
} // namespace

TEST_F(SkyboxTest, ASixPassUnlitShaderDrawsSixFacesOfSixVertices)
{
    Camera* camera = MakeCamera();
    Quelt::Material* sky = Sky(std::vector<std::string>(6));
    // Drops whatever was recorded while the camera and material were made, so only the sky's draws
    // are counted.
    m_Recording->ClearCalls();
    Skybox::RenderSkybox(sky, *camera);
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{0, 6}, {6, 6}, {12, 6}, {18, 6}, {24, 6}, {30, 6}};
    EXPECT_EQ(Draws(), expected);
    ASSERT_EQ(m_Recording->GetDraws().size(), 6u);
    EXPECT_EQ(m_Recording->GetDraws()[0].streams.at(0).stride, 24u);
    // Face 1 (-Z) begins at corner (1, 1, -1).
    float first[3];
    // The recorded vertices start at the draw's first vertex, and position is the first member.
    // Face 0 would give x = -1 and z = 1, so these two values show that the second draw really is
    // the second face.
    std::memcpy(first, m_Recording->GetDraws()[1].vertices.at(0).data(), sizeof(first));
    EXPECT_EQ(first[0], 1.0f);
    EXPECT_EQ(first[2], -1.0f);
    // No sun: no light colour, the light from (0, 0, -1).
    const Vector4f light = GetBuiltinVectorByName("_WorldSpaceLightPos0");
    EXPECT_EQ(light.z, -1.0f);
    EXPECT_EQ(light.w, 0.0f);
    EXPECT_EQ(GetBuiltinVectorByName("_LightColor0").x, 0.0f);
}

TEST_F(SkyboxTest, TheSkyIsDrawnWithTheCamerasSkyboxMatricesAndDefaultStreams)
{
    Camera* camera = MakeCamera();
    camera->GetComponent<Transform>().SetPosition(Vector3f(3, 4, 5));
    // Six passes that read normals, which the cube buffer lacks.
    std::string text = "Shader \"Sky\" { SubShader { ";
    for (int pass = 0; pass < 6; ++pass)
        text += "Pass { Program \"vp\" { SubProgram { \"v\" Bind \"vertex\" Vertex Bind \"normal\" Normal } } "
                "Program \"fp\" { SubProgram { \"f\" } } } ";
    Quelt::Material* sky = MakeMaterial(MakeShader(text + "} }"));
    // The camera's own set-up on a device of its own: what the sky must use.
    DrawStateRecordingDevice reference;
    // Filling a separate device directly gives the expected matrices without repeating their
    // formula in the test.
    camera->SetupSkyboxMatrices(reference);
    DrawStateRecordingDevice device;
    // The old scope has to end before the new one is built. Assigning alone would construct the
    // new scope while the old one was still active.
    m_Scope.reset();
    m_Scope = std::make_unique<ScopedMainGfxDevice>(device);
    GraphicsCaps& caps = GetGraphicsCaps();
    const int supplied = caps.defaultStreamChannels;
    // Lets the device offer every default channel, so the missing normals can be supplied. The old
    // value goes back before the first assertion, because a failing ASSERT leaves the test at once
    // and would leave the shared caps changed.
    caps.defaultStreamChannels = ~0;
    Skybox::RenderSkybox(sky, *camera);
    caps.defaultStreamChannels = supplied;
    ASSERT_EQ(device.GetDrawStates().size(), 6u);
    const DrawState& state = device.GetDrawStates()[0];
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(state.world.m_Data[i], reference.GetWorldMatrix().m_Data[i]) << i;
        EXPECT_EQ(state.projection.m_Data[i], reference.GetProjectionMatrix().m_Data[i]) << i;
    }
    // The device's default normal stream follows the cube buffer.
    const RecordedGfxDraw& draw = device.GetDraws()[0];
    ASSERT_NE(draw.channels.GetSourceMap() & (1u << kShaderChannelNormal), 0u);
    ASSERT_EQ(draw.streams.size(), 2u);
    EXPECT_EQ(draw.streams[1].buffer, device.GetDefaultVertexBuffer(1, 36).buffer);
    // These buffers belong to the local device, which ends with this test, so they are released
    // before the fixture's device takes over again for TearDown.
    ReleaseSkyboxBuffers();
    m_Scope.reset();
    m_Scope = std::make_unique<ScopedMainGfxDevice>(*m_Recording);
}

TEST_F(SkyboxTest, TheSunLightsTheSkyWithTheColourItKeepsForShading)
{
    // A function-level static runs the Light class set-up only once, however often the test is
    // repeated in one process.
    static const bool lights = (Light::InitializeClass(), true);
    (void)lights;
    RenderSettings* settings = Make<RenderSettings>();
    SetManagerInContext(ManagerContext::kRenderSettings, settings);
    Quelt::GameObject* go = Produce<Quelt::GameObject>();
    m_GameObjects.push_back(go);
    go->AddComponentInternal(Produce<Transform>());
    Light* sun = Produce<Light>();
    sun->Reset();
    sun->SetType(kLightDirectional);
    // Three different channel values make a swapped channel show up. With intensity 2 the product
    // is (1, 0.5, 2) before any colour space conversion.
    sun->SetColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    sun->SetIntensity(2.0f);
    go->AddComponentInternal(sun);
    go->Activate();
    settings->SetSun(sun);
    SetupSkyboxLighting();
    // Comparing with the light's own stored colour keeps the test independent of the active colour
    // space. The last check rules out both sides being black.
    const ColorRGBAf& kept = sun->GetLightData().m_FinalColor;
    const Vector4f colour = GetBuiltinVectorByName("_LightColor0");
    EXPECT_EQ(colour.x, kept.r);
    EXPECT_EQ(colour.y, kept.g);
    EXPECT_EQ(colour.z, kept.b);
    EXPECT_GT(colour.x, 0.0f) << "lit by the sun";
}

TEST_F(SkyboxTest, LitOrOtherShadersDrawTheSpherePerEligiblePass)
{
    Camera* camera = MakeCamera();
    const struct
    {
        const char* name;
        std::vector<std::string> passes;
        size_t draws;
    } cases[] = {
        {"six passes, one forward base", {LightMode("ForwardBase"), "", "", "", "", ""}, 6},
        {"always, vertex and shadow caster", {LightMode("Always"), LightMode("Vertex"), LightMode("ShadowCaster")}, 2},
        {"shadow casters only", {LightMode("ShadowCaster"), LightMode("ShadowCaster")}, 0},
        {"forward add only", {LightMode("ForwardAdd")}, 0},
    };
    for (const auto& c : cases)
    {
        Quelt::Material* sky = Sky(c.passes);
        m_Recording->ClearCalls();
        Skybox::RenderSkybox(sky, *camera);
        ASSERT_EQ(m_Recording->GetDraws().size(), c.draws) << c.name;
        for (const RecordedGfxDraw& draw : m_Recording->GetDraws())
        {
            EXPECT_EQ(draw.ranges.at(0).firstVertex, 0u) << c.name;
            EXPECT_EQ(draw.ranges.at(0).vertexCount, 5040u) << c.name;
            EXPECT_EQ(draw.streams.at(0).stride, 28u) << c.name;
        }
    }
    // Made again after a release, the sphere goes up whole: 5040 vertices of 28 bytes.
    ReleaseSkyboxBuffers();
    m_Recording->ClearCalls();
    Skybox::RenderSkybox(Sky({""}), *camera);
    bool uploaded = false;
    // The upload size is looked for in the text of the recorded call: 5040 × 28 = 141120 bytes.
    for (const std::string& text : m_Recording->CallTexts("UpdateBuffer"))
        uploaded = uploaded || text.find(", 141120, ") != std::string::npos;
    EXPECT_TRUE(uploaded) << testing::PrintToString(m_Recording->CallTexts("UpdateBuffer"));
    m_Recording->ClearCalls();
    Skybox::RenderSkybox(nullptr, *camera);
    // A null material returns before the matrices or light values are set, so the device sees no
    // call of any kind.
    EXPECT_TRUE(m_Recording->GetCalls().empty());
}

TEST_F(SkyboxTest, ACameraClearingToTheSkyDrawsTheScenesSkybox)
{
    Camera* camera = MakeCamera();
    camera->SetClearFlags(Camera::kSkybox);
    ASSERT_NE(GetCameraSkyboxHooks().hasMaterial, nullptr) << "installed by the render settings' class set-up";
    // Asked before any render settings exist, so neither a component nor the scene can supply a
    // material.
    EXPECT_FALSE(GetCameraSkyboxHooks().hasMaterial(*camera)) << "no render settings, no skybox";
    RenderSettings* settings = Make<RenderSettings>();
    SetManagerInContext(ManagerContext::kRenderSettings, settings);
    settings->SetSkyboxMaterial(Sky(std::vector<std::string>(6)));
    EXPECT_TRUE(GetCameraSkyboxHooks().hasMaterial(*camera));
    m_Recording->ClearCalls();
    // Goes through the camera and the installed hooks rather than calling Skybox directly; six
    // draws mean the scene's six-pass material arrived there.
    camera->RenderSkybox();
    EXPECT_EQ(m_Recording->GetDraws().size(), 6u);
}

TEST(SkyboxSphere, SixteenHundredEightyTrianglesOnTheUnitSphere)
{
    // Ten spare vertices make sure the returned count comes from the sphere itself and not from
    // the capacity limit.
    std::vector<SkyboxSphereVertex> vertices(kSkyboxSphereVertexCount + 10);
    ASSERT_EQ(GenerateSkyboxSphere(vertices.data(), vertices.size()), kSkyboxSphereVertexCount);
    EXPECT_EQ(kSkyboxSphereVertexCount * sizeof(SkyboxSphereVertex), 141120u);
    for (size_t i = 0; i < kSkyboxSphereVertexCount; ++i)
    {
        const SkyboxSphereVertex& v = vertices[i];
        const float length =
            std::sqrt(v.position[0] * v.position[0] + v.position[1] * v.position[1] + v.position[2] * v.position[2]);
        // Normalising in single precision leaves a small rounding error, hence the tolerance. The
        // texture coordinate is a plain copy of the position, so that is compared exactly.
        ASSERT_NEAR(length, 1.0f, 1e-5f) << i;
        ASSERT_EQ(v.texcoord[1], v.position[1]) << i;
        ASSERT_EQ(v.color, 0xFFFFFFFFu) << i;
    }
    // A short buffer is filled and no more.
    EXPECT_EQ(GenerateSkyboxSphere(vertices.data(), 100), 100u);
}

TEST_F(SkyboxTest, TheCameraTakesItsComponentsMaterialElseTheScenes)
{
    Camera* camera = MakeCamera();
    RenderSettings* settings = Make<RenderSettings>();
    SetManagerInContext(ManagerContext::kRenderSettings, settings);
    Quelt::Material* scene = Sky(std::vector<std::string>(6));
    settings->SetSkyboxMaterial(scene);
    EXPECT_EQ(GetCameraSkyboxMaterial(*camera), scene);
    Skybox* skybox = Produce<Skybox>();
    camera->GetGameObject().AddComponentInternal(skybox);
    // The component is enabled but has no material yet, so the scene's is still used.
    EXPECT_EQ(GetCameraSkyboxMaterial(*camera), scene);
    Quelt::Material* own = Sky({""});
    skybox->SetMaterial(own);
    EXPECT_EQ(GetCameraSkyboxMaterial(*camera), own);
    // Disabling the component brings back the scene's material although its own is still set.
    skybox->SetEnabled(false);
    EXPECT_EQ(GetCameraSkyboxMaterial(*camera), scene);
    // The stored form: the Behaviour fields and the reference.
    skybox->SetEnabled(true);
    const std::vector<uint8_t> bytes = WriteObjectBytes(*skybox);
    Skybox* copy = Make<Skybox>();
    ReadObjectBytes(bytes, *copy);
    // The reference is stored in a form that resolves to the same material object after reading,
    // not to a copy of it.
    EXPECT_EQ(copy->GetMaterial(), own);
    EXPECT_EQ(WriteObjectBytes<true>(*copy), WriteObjectBytes<true>(*skybox));
    // Only a camera that clears to the skybox draws it.
    m_Recording->ClearCalls();
    // Any value other than kSkybox serves here; the material is available, so the clear flags
    // alone prevent the draw.
    camera->SetClearFlags(Camera::kSkybox + 1);
    RenderCameraSkybox(*camera);
    EXPECT_TRUE(m_Recording->GetDraws().empty());
    camera->SetClearFlags(Camera::kSkybox);
    RenderCameraSkybox(*camera);
    // The component's material has one pass and draws one sphere, while the scene's would draw six
    // faces, so the count also shows which material was chosen.
    EXPECT_EQ(m_Recording->GetDraws().size(), 1u);
}
