/*
 * Runs the render step on a recording device and checks which draws come out, with what index
 * range, vertex program and world matrix, and that installing respects a step already in place.
 * The fixture makes the recording device the main one for the length of a test and adds a camera
 * object; Keep and the shader and material makers come from the base fixture. Teardown goes by
 * dependency: game objects first, then the assets with their device resources, then the device.
 */
#include "Runtime/Meshes/MeshSceneRenderStep.h"

#include "Runtime/GfxDevice/MeshBuffers.h"
#include "Runtime/GfxDevice/MeshVertexFormat.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/ShaderAssetsForTests.h"
#include "Tests/Support/GfxDevice/DrawStateRecordingDevice.h"
#include "Tests/Support/Meshes/MeshFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Builds the source of a shader with one pass. The text of the vertex program is the caller's, so
// two shaders made with different texts can be told apart by the program recorded with a draw; the
// fragment program is the same in both.
std::string ShaderNamed(const char* name, const char* vertexProgram)
{
    return std::string("Shader \"") + name + "\" { SubShader { Pass { Program \"vp\" { SubProgram { \"" +
           vertexProgram + "\" Bind \"vertex\" Vertex } } Program \"fp\" { SubProgram { \"f\" } } } } }";
}

class MeshSceneRenderStepTest : public ShaderAssetTest
{
protected:
    void SetUp() override
    {
        ShaderAssetTest::SetUp();
        Quelt::InitializeMessageIdentifiers();
        Renderer::InitializeClass();
        MeshFilter::InitializeClass();
        MeshRenderer::InitializeClass();
        Quelt::InitializeMessageHandlers();
        m_Recording = std::make_unique<DrawStateRecordingDevice>();
        m_Scope = std::make_unique<ScopedMainGfxDevice>(*m_Recording);
        // Formats keep the declarations of the device they first met.
        CleanupMeshVertexFormatManager();
        Quelt::GameObject& cameraObject = CreateGameObjectWithComponents("Camera", "Transform", "Camera", nullptr);
        // Kept as an ID, so that an object already destroyed is simply not found at teardown.
        m_GameObjects.push_back(cameraObject.GetInstanceID());
        m_Camera = cameraObject.QueryComponent<Camera>();
    }
    void TearDown() override
    {
        for (int id : m_GameObjects)
            if (Object* go = Object::IDToPointer(id))
                DestroyObjectHighLevel(go);
        Quelt::CleanupMessageHandlers();
        // The meshes and shaders give their buffers and programs back to
        // the device that made them.
        ShaderAssetTest::TearDown();
        // The formats may still hold declarations made by the recording device, so they go while
        // that device exists.
        CleanupMeshVertexFormatManager();
        // The scope refers to the recording device, so it ends first.
        m_Scope.reset();
        m_Recording.reset();
    }
    // Makes a game object with a filter and a renderer at the given position. A null mesh leaves
    // the filter without one, and an empty material list gives zero slots, so the step's loop over
    // slots does not run.
    MeshRenderer& MakeRenderer(Mesh* mesh, const Vector3f& position, std::vector<Quelt::Material*> materials)
    {
        Quelt::GameObject& go =
            CreateGameObjectWithComponents("Thing", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        m_GameObjects.push_back(go.GetInstanceID());
        go.QueryComponent<Transform>()->SetPosition(position);
        if (mesh != nullptr)
            go.QueryComponent<MeshFilter>()->SetSharedMesh(PPtr<Mesh>(mesh->GetInstanceID()));
        MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
        renderer.SetMaterialCount(int(materials.size()));
        for (size_t i = 0; i < materials.size(); ++i)
            renderer.SetMaterial(PPtr<Quelt::Material>(materials[i]->GetInstanceID()), int(i));
        return renderer;
    }
    void RunStep()
    {
        // The step reads neither the camera nor the results; they are there to satisfy its
        // signature.
        CullResults results;
        RenderMeshRenderersStep(*m_Camera, results);
    }

    std::unique_ptr<DrawStateRecordingDevice> m_Recording;
    std::unique_ptr<ScopedMainGfxDevice> m_Scope;
    std::vector<int> m_GameObjects;
    // Belongs to the camera's game object, which TearDown destroys through its ID.
    Camera* m_Camera = nullptr;
};
} // namespace

TEST_F(MeshSceneRenderStepTest, EachSlotDrawsItsSubMeshWithItsMaterialUnderTheRenderersWorldMatrix)
{
    Mesh* mixed = Keep(MakeMixedTopologyMesh());
    Mesh* cube = Keep(MakeCubeMesh());
    Quelt::Material* red = MakeMaterial(MakeShader(ShaderNamed("Red", "red vertex")));
    Quelt::Material* blue = MakeMaterial(MakeShader(ShaderNamed("Blue", "blue vertex")));
    MakeRenderer(mixed, Vector3f(1, 2, 3), {red, blue});
    MeshRenderer& one = MakeRenderer(cube, Vector3f(-4, 0, 0), {blue});

    // None of these draws anything.
    MakeRenderer(cube, Vector3f(9, 9, 9), {red}).SetEnabled(false);
    MakeRenderer(cube, Vector3f(9, 9, 9), {red}).SetVisible(false);
    MakeRenderer(cube, Vector3f(9, 9, 9), {red}).GetGameObject().Deactivate(Quelt::kPlainDeactivate);
    MakeRenderer(nullptr, Vector3f(9, 9, 9), {red});
    MakeRenderer(cube, Vector3f(9, 9, 9), {});

    RunStep();
    const std::vector<RecordedGfxDraw>& draws = m_Recording->GetDraws();
    const std::vector<DrawState>& states = m_Recording->GetDrawStates();
    // Two slots on the mixed mesh and one on the cube make three. The mixed mesh has a third
    // sub-mesh, but no slot names it, so it is not drawn.
    ASSERT_EQ(draws.size(), 3u);
    ASSERT_EQ(states.size(), 3u);
    // Renderers come in instance-ID order, which need not be the order of
    // their making: each draw is found by where it is drawn.
    auto drawsAt = [&](const Vector3f& position) {
        std::vector<size_t> found;
        for (size_t i = 0; i < states.size(); ++i)
            if (states[i].world.GetPosition() == position)
                found.push_back(i);
        return found;
    };
    // Within one renderer the draws keep slot order, so entry 0 is the red slot and entry 1 the
    // blue one.
    const std::vector<size_t> mixedDraws = drawsAt(Vector3f(1, 2, 3));
    const std::vector<size_t> cubeDraws = drawsAt(Vector3f(-4, 0, 0));
    ASSERT_EQ(mixedDraws.size(), 2u);
    ASSERT_EQ(cubeDraws.size(), 1u);
    struct Expected
    {
        size_t draw;
        Mesh* mesh;
        uint32_t subMesh;
    };
    const Expected expected[] = {{mixedDraws[0], mixed, 0}, {mixedDraws[1], mixed, 1}, {cubeDraws[0], cube, 0}};
    for (const Expected& e : expected)
    {
        SCOPED_TRACE(e.subMesh);
        // The expected range is computed from the mesh itself, so topology, first byte and count
        // together show which sub-mesh was drawn.
        const DrawBuffersRange range = GetSubMeshDrawBuffersRange(*e.mesh, e.subMesh, false);
        ASSERT_EQ(draws[e.draw].ranges.size(), 1u);
        EXPECT_EQ(draws[e.draw].ranges[0].topology, range.topology);
        EXPECT_EQ(draws[e.draw].ranges[0].firstIndexByte, range.firstIndexByte);
        EXPECT_EQ(draws[e.draw].ranges[0].indexCount, range.indexCount);
        EXPECT_NE(states[e.draw].programs[kGfxStageVertex], nullptr);
    }
    const GpuProgram* redProgram = states[mixedDraws[0]].programs[kGfxStageVertex];
    const GpuProgram* blueProgram = states[mixedDraws[1]].programs[kGfxStageVertex];
    EXPECT_NE(redProgram, blueProgram) << "each slot its material";
    EXPECT_EQ(states[cubeDraws[0]].programs[kGfxStageVertex], blueProgram) << "one material, one pass";

    // A moved renderer draws where it is now.
    one.GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(0, 5, 0));
    // The states of the first run would still match the old position. The lambda reads the
    // device's list by reference, so after this it sees the second run alone.
    m_Recording->ClearDrawStates();
    RunStep();
    EXPECT_EQ(drawsAt(Vector3f(0, 5, 0)).size(), 1u);
    EXPECT_EQ(drawsAt(Vector3f(-4, 0, 0)).size(), 0u);
}

TEST_F(MeshSceneRenderStepTest, AStepAlreadyInstalledIsKeptAndOnlyThisOneIsTakenOut)
{
    // The step is global state, so the one found here is put back at the end for the tests that
    // follow.
    const CameraRenderStepFunc previous = GetCameraRenderStep();
    // An empty step that serves by its address alone; a lambda without captures converts to a
    // plain function pointer.
    CameraRenderStepFunc other = [](Camera&, CullResults&) {};
    // Each row gives the step before, after the install and after the uninstall. An empty place is
    // filled and emptied again, a foreign step passes through both calls untouched, and this step,
    // when already there, is kept by the install and removed by the uninstall.
    const struct
    {
        CameraRenderStepFunc before;
        CameraRenderStepFunc afterInstall;
        CameraRenderStepFunc afterUninstall;
    } cases[] = {
        {nullptr, &RenderMeshRenderersStep, nullptr},
        {other, other, other},
        {&RenderMeshRenderersStep, &RenderMeshRenderersStep, nullptr},
    };
    for (const auto& c : cases)
    {
        SetCameraRenderStep(c.before);
        InstallMeshSceneRenderStep();
        EXPECT_EQ(GetCameraRenderStep(), c.afterInstall);
        UninstallMeshSceneRenderStep();
        EXPECT_EQ(GetCameraRenderStep(), c.afterUninstall);
    }
    SetCameraRenderStep(previous);
}
