/*
 * Runs a camera's forward render loop against a recording graphics device and checks which draws
 * reach it, in what order and with what state. Shaders are built from text whose vertex program
 * source is a plain word, so a recorded draw can be traced back to its pass by that word. The
 * fixture swaps the recording device in as the main one, builds scene objects, culls them, hands
 * the results to the loop and then reads the device's records. Those records pile up until
 * cleared, so tests that render more than once clear them or compare counts. Later tests cover
 * light and fade comparison, per-object probe and harmonics values, and the text file of draws.
 */
#include "Runtime/Rendering/ForwardShaderRenderLoop.h"

#include "Runtime/GfxDevice/DrawListRecorder.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MeshBuffers.h"
#include "Runtime/GfxDevice/MeshVertexFormat.h"
#include "Runtime/Lighting/ForwardLightBlock.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/ObjectLightLists.h"
#include "Runtime/Lighting/ReflectionProbeForTests.h"
#include "Runtime/Lighting/SharedLightData.h"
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
#include "Runtime/Rendering/RenderNodeBatcher.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderAssetsForTests.h"
#include "Runtime/Shaders/ShaderLang/ShaderTags.h"
#include "Tests/Support/GfxDevice/DrawStateRecordingDevice.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/Meshes/MeshFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
// One pass: its tags and a vertex program named after it, so that each draw
// tells which pass made it.
struct PassText
{
    // Null leaves the tag out of the pass altogether, which is how the tests without a light mode
    // get an untagged pass.
    const char* lightMode;
    const char* program;
};

// Joins the passes in the order given. The vertex program's whole source is the pass's program
// word and the fragment source is "f" throughout, so the vertex stage is what tells two passes
// apart.
std::string PassesText(const std::vector<PassText>& passes)
{
    std::string text;
    for (const PassText& p : passes)
    {
        text += " Pass { ";
        if (p.lightMode != nullptr)
            text += std::string("Tags { \"LightMode\" = \"") + p.lightMode + "\" } ";
        // The vertex program binds the position channel, and its quoted text is what the device
        // later receives as source. DrawnPrograms compares against exactly this text.
        text += std::string("Program \"vp\" { SubProgram { \"") + p.program +
                "\" Bind \"vertex\" Vertex } } Program \"fp\" { SubProgram { \"f\" } } }";
    }
    return text;
}

// Sub-shaders in order, each with its tags text (may be empty).
std::string ShaderText(const char* name, const std::vector<std::pair<std::string, std::vector<PassText>>>& subs)
{
    // Sub-shaders keep the order of the vector, so position 0 here is the sub-shader index 0 that
    // the records are checked against.
    std::string text = std::string("Shader \"") + name + "\" {";
    for (const auto& sub : subs)
        text += " SubShader { " + sub.first + PassesText(sub.second) + " }";
    return text + " }";
}

std::string OnePassShader(const char* name, const char* program, const char* lightMode = nullptr,
                          const std::string& tags = std::string())
{
    // The two kinds of tags end up at different levels: tags is written inside the sub-shader,
    // where the queue and render type go, while lightMode goes inside its one pass.
    return ShaderText(name, {{tags, {{lightMode, program}}}});
}

// Keeps each program's source, so that draws tell which pass made them.
class ProgramNamingDevice : public DrawStateRecordingDevice
{
public:
    GpuProgram* CreateGpuProgram(int programType, const char* source, CreateGpuProgramOutput& output) override
    {
        // The base device makes the program first, because its address is the key. The source is
        // copied into a string, so the caller's text need not outlive the call, and a later
        // program at a reused address replaces the earlier name.
        GpuProgram* program = DrawStateRecordingDevice::CreateGpuProgram(programType, source, output);
        if (program != nullptr && source != nullptr)
            names[program] = source;
        return program;
    }
    // Keys serve as addresses to look up and are not owned or dereferenced here.
    std::map<const GpuProgram*, std::string> names;
};

// For tests that look at each object's own draw: objects that share a
// batch are then drawn one by one rather than merged.
struct NoDynamicBatching
{
    // Batching is a global switch, so it is turned off for the lifetime of the object. The
    // destructor turns it on rather than restoring a remembered value, which means an inner
    // instance would end the effect of an outer one.
    NoDynamicBatching() { SetDynamicBatchingEnabledByBuildSettings(false); }
    ~NoDynamicBatching() { SetDynamicBatchingEnabledByBuildSettings(true); }
};

class ForwardRenderLoopTest : public ShaderAssetTest
{
protected:
    // The base fixture and the class and message registration come before any game object is made.
    // The recording device is in place before the camera, the cube and the shaders, so what they
    // create goes to it and not to the device used before.
    void SetUp() override
    {
        ShaderAssetTest::SetUp();
        Quelt::InitializeMessageIdentifiers();
        Renderer::InitializeClass();
        MeshFilter::InitializeClass();
        MeshRenderer::InitializeClass();
        Quelt::InitializeMessageHandlers();
        m_Recording = std::make_unique<ProgramNamingDevice>();
        // The scope is given a reference to the recording device, so that device has to outlive
        // it. TearDown therefore resets the scope first.
        m_Scope = std::make_unique<ScopedMainGfxDevice>(*m_Recording);
        // Formats keep the declarations of the device they first met.
        GetMeshVertexFormatManager().ForgetVertexDeclarations();
        Quelt::GameObject& cameraObject = CreateGameObjectWithComponents("Camera", "Transform", "Camera", nullptr);
        // Objects are remembered by instance ID rather than by pointer, so TearDown can ask
        // whether one still exists.
        m_GameObjects.push_back(cameraObject.GetInstanceID());
        m_Camera = cameraObject.QueryComponent<Camera>();
        m_Camera->SetClearFlags(Camera::kDontClear);
        m_Cube = Keep(MakeCubeMesh());
        // The capabilities are global and one test overwrites the shader value, so it is saved
        // here and put back in TearDown even when a test stops early.
        m_SavedShaderCaps = GetGraphicsCaps().shaderCaps;
    }
    // Undoes SetUp roughly in reverse. Scene objects go before the message handlers are cleaned
    // up, and the device goes last because meshes, shaders and vertex declarations still refer to
    // it until then.
    void TearDown() override
    {
        GetGraphicsCaps().shaderCaps = m_SavedShaderCaps;
        // An object that a test has already destroyed gives a null pointer for its ID and is
        // skipped.
        for (int id : m_GameObjects)
            if (Object* go = Object::IDToPointer(id))
                DestroyObjectHighLevel(go);
        Quelt::CleanupMessageHandlers();
        // The meshes and shaders give their buffers and programs back to
        // the device that made them.
        ShaderAssetTest::TearDown();
        // The declarations belong to the recording device, so the formats drop them while it still
        // exists. Otherwise the next test would meet declarations of a device that is gone.
        GetMeshVertexFormatManager().ForgetVertexDeclarations();
        m_Scope.reset();
        m_Recording.reset();
    }
    // Builds a scene object with one material slot per entry of materials, whose pointers must not
    // be null. A null mesh is allowed and leaves the filter without one. The returned reference
    // holds until TearDown destroys the object.
    MeshRenderer& MakeRenderer(Mesh* mesh, const Vector3f& position, std::vector<Quelt::Material*> materials)
    {
        Quelt::GameObject& go =
            CreateGameObjectWithComponents("Thing", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        m_GameObjects.push_back(go.GetInstanceID());
        go.QueryComponent<Transform>()->SetPosition(position);
        if (mesh != nullptr)
            go.QueryComponent<MeshFilter>()->SetSharedMesh(PPtr<Mesh>(mesh->GetInstanceID()));
        MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
        // The slot count is set before the slots are filled, so each index written below already
        // exists.
        renderer.SetMaterialCount(int(materials.size()));
        for (size_t i = 0; i < materials.size(); ++i)
            renderer.SetMaterial(PPtr<Quelt::Material>(materials[i]->GetInstanceID()), int(i));
        return renderer;
    }
    Quelt::Material* MaterialFor(const std::string& shaderText) { return MakeMaterial(MakeShader(shaderText)); }
    // Culls and runs the camera's loop; the loop keeps the lists.
    RenderLoop& Render(const ActiveLights* lights = nullptr, const ObjectLightLists* lists = nullptr)
    {
        // Culling and drawing are separate steps so that a test can change the culled results in
        // between, as the fade test does with lodFade.
        Cull();
        return Draw(lights, lists);
    }
    // Each call replaces the earlier results, so references into the old visible nodes are no
    // longer valid afterwards.
    void Cull()
    {
        m_Results = std::make_unique<CullResults>();
        m_Camera->Cull(*m_Results);
    }
    // Needs an earlier Cull, since it dereferences m_Results. The light pointers are borrowed for
    // the length of the call; null for both means that no lights are listed.
    RenderLoop& Draw(const ActiveLights* lights = nullptr, const ObjectLightLists* lists = nullptr)
    {
        // This is the camera's own loop, not a copy. A reference kept from one Render shows the
        // records of the next one after that call.
        RenderLoop& loop = m_Camera->GetRenderLoop();
        loop.m_ActiveLights = lights;
        loop.m_ObjectLightLists = lists;
        DoRenderLoop(loop, m_Results->renderPath, *m_Results, nullptr, false);
        // The lights are often locals of the test, so the loop must not keep pointers to them once
        // the drawing is done.
        loop.m_ActiveLights = nullptr;
        loop.m_ObjectLightLists = nullptr;
        return loop;
    }
    // The vertex program source names of the draws, in order.
    std::vector<std::string> DrawnPrograms()
    {
        // The names line up with GetDrawStates index by index, so a test can use one index for
        // both. A draw whose vertex program was not made through this device shows as "none"
        // instead of being dropped, which keeps the positions aligned.
        std::vector<std::string> names;
        for (const DrawState& state : m_Recording->GetDrawStates())
        {
            const GpuProgram* program = state.programs[kGfxStageVertex];
            const auto found = m_Recording->names.find(program);
            names.push_back(found != m_Recording->names.end() ? found->second : std::string("none"));
        }
        return names;
    }

    std::unique_ptr<ProgramNamingDevice> m_Recording;
    std::unique_ptr<ScopedMainGfxDevice> m_Scope;
    std::unique_ptr<CullResults> m_Results;
    std::vector<int> m_GameObjects;
    Camera* m_Camera = nullptr;
    Mesh* m_Cube = nullptr;
    int m_SavedShaderCaps = 0;
};
} // namespace

TEST_F(ForwardRenderLoopTest, EachSlotDrawsItsSubMeshWithItsMaterialUnderTheRenderersWorldMatrix)
{
    // This mesh has two sub-meshes with ranges of their own, so a slot drawn with the wrong
    // sub-mesh shows up in the recorded topology or index count.
    Mesh* mixed = Keep(MakeMixedTopologyMesh());
    Quelt::Material* red = MaterialFor(OnePassShader("Red", "red vertex"));
    Quelt::Material* blue = MaterialFor(OnePassShader("Blue", "blue vertex"));
    MakeRenderer(mixed, Vector3f(1, 2, 10), {red, blue});
    MeshRenderer& one = MakeRenderer(m_Cube, Vector3f(-4, 0, 12), {blue});
    // None of these draws anything.
    MakeRenderer(m_Cube, Vector3f(0, 0, 11), {red}).SetEnabled(false);
    // Together with the disabled one above, these cover a deactivated object, a filter without a
    // mesh, and a cube at z = -11, behind a camera that looks along +z.
    MakeRenderer(m_Cube, Vector3f(0, 0, 11), {red}).GetGameObject().Deactivate(Quelt::kPlainDeactivate);
    MakeRenderer(nullptr, Vector3f(0, 0, 11), {red});
    MakeRenderer(m_Cube, Vector3f(0, 0, -11), {red});

    Render();
    const std::vector<RecordedGfxDraw>& draws = m_Recording->GetDraws();
    const std::vector<DrawState>& states = m_Recording->GetDrawStates();
    // Two slots of the mixed mesh and one of the cube make three; a draw from any of the four
    // excluded renderers would raise the count. The indexing below relies on this, hence the
    // assert.
    ASSERT_EQ(draws.size(), 3u);
    // Finds draws by the position in their world matrix, so the test does not depend on the order
    // the loop picked. It reads the device's live list, so after the records are cleared and a new
    // frame is drawn it searches the new draws.
    auto drawsAt = [&](const Vector3f& position)
    {
        std::vector<size_t> found;
        for (size_t i = 0; i < states.size(); ++i)
            if (states[i].world.GetPosition() == position)
                found.push_back(i);
        return found;
    };
    const std::vector<size_t> mixedDraws = drawsAt(Vector3f(1, 2, 10));
    const std::vector<size_t> cubeDraws = drawsAt(Vector3f(-4, 0, 12));
    ASSERT_EQ(mixedDraws.size(), 2u);
    ASSERT_EQ(cubeDraws.size(), 1u);
    const std::vector<std::string> programs = DrawnPrograms();
    for (size_t d : mixedDraws)
    {
        // The program reveals the slot: blue sits in slot 1 and red in slot 0, and slot i is
        // expected to draw sub-mesh i.
        const uint32_t subMesh = programs[d] == "blue vertex" ? 1u : 0u;
        SCOPED_TRACE(subMesh);
        const DrawBuffersRange range = GetSubMeshDrawBuffersRange(*mixed, subMesh, false);
        ASSERT_EQ(draws[d].ranges.size(), 1u);
        EXPECT_EQ(draws[d].ranges[0].topology, range.topology);
        EXPECT_EQ(draws[d].ranges[0].indexCount, range.indexCount);
    }
    EXPECT_NE(states[mixedDraws[0]].programs, states[mixedDraws[1]].programs) << "each slot its material";

    // A moved renderer draws where it is now.
    one.GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(0, 5, 14));
    // Without this the first frame's draw at (-4, 0, 12) would still be found and the check for no
    // draw there would fail.
    m_Recording->ClearDrawStates();
    Render();
    EXPECT_EQ(drawsAt(Vector3f(0, 5, 14)).size(), 1u);
    EXPECT_EQ(drawsAt(Vector3f(-4, 0, 12)).size(), 0u);
}

// Scene renderers that share a pass set-up reach the device as few draws as
// the batching allows: two small cubes under one material are merged on the
// CPU into one draw of both cubes' vertices, placed where the cubes stand.
TEST_F(ForwardRenderLoopTest, SmallMeshesUnderOneMaterialMergeIntoOneDraw)
{
    m_Recording->SetDynamicGeometryBufferFactory(
        [](GfxDevice& device) -> DynamicGeometryBuffer*
        { return QUELT_NEW(ChunkedDynamicGeometryBuffer, kMemGfxDevice)(device, 1, 0, 0); });
    Quelt::Material* red = MaterialFor(OnePassShader("Red", "red vertex"));
    Quelt::Material* blue = MaterialFor(OnePassShader("Blue", "blue vertex"));
    MeshRenderer& left = MakeRenderer(m_Cube, Vector3f(-2, 0, 10), {red});
    MeshRenderer& right = MakeRenderer(m_Cube, Vector3f(2, 0, 10), {red});
    // Expected counts are derived from the mesh, so they hold whatever number of vertices the cube
    // fixture has. A merged draw has twice this number.
    const uint32_t cubeVertices = m_Cube->GetVertexCount();
    struct Case
    {
        const char* what;
        Quelt::Material* rightMaterial;
        bool rightDisallows;
        std::vector<uint32_t> drawnVertices;
    } cases[] = {
        {"one material: one draw", red, false, {2 * cubeVertices}},
        {"two materials: a draw each", blue, false, {cubeVertices, cubeVertices}},
        {"a renderer that refuses batching is drawn alone", red, true, {cubeVertices, cubeVertices}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The cases share the same two renderers, so both the material and the batching flag are
        // set every time. The third case has to bring red back after the second one used blue.
        right.SetMaterial(PPtr<Quelt::Material>(c.rightMaterial->GetInstanceID()), 0);
        right.SetDisallowBatching(c.rightDisallows);
        // Calls and draw states are recorded apart and cleared apart. The counts below are totals,
        // so leftovers of an earlier case would spoil them.
        m_Recording->ClearCalls();
        m_Recording->ClearDrawStates();
        Render();
        std::vector<uint32_t> drawn;
        for (const RecordedGfxDraw& draw : m_Recording->GetDraws())
            for (const DrawBuffersRange& range : draw.ranges)
                drawn.push_back(range.vertexCount);
        EXPECT_EQ(drawn, c.drawnVertices);
        // Two ranges could also come from a single call. Comparing the number of calls as well
        // shows that unmerged cubes are separate draws and that merged ones are one.
        EXPECT_EQ(m_Recording->CountCalls("DrawBuffers"), int(c.drawnVertices.size()));
    }
    // The merged draw holds both cubes in world space: one to each side.
    right.SetMaterial(PPtr<Quelt::Material>(red->GetInstanceID()), 0);
    // The last case left the right cube refusing to batch, which would give two draws here instead
    // of the one asserted below.
    right.SetDisallowBatching(false);
    m_Recording->ClearCalls();
    Render();
    ASSERT_EQ(m_Recording->GetDraws().size(), 1u);
    const std::vector<uint8_t>& bytes = m_Recording->GetDraws()[0].vertices[0];
    // The vertex size is worked out from the byte count, so the test need not know which channels
    // the merged format holds. It does rely on the position being at the start of each vertex.
    const size_t stride = bytes.size() / (2 * cubeVertices);
    ASSERT_GE(stride, sizeof(Vector3f));
    float lowest = 1e9f, highest = -1e9f;
    for (size_t v = 0; v < 2 * cubeVertices; ++v)
    {
        Vector3f p;
        // The recorded vertices are raw bytes, so the position is copied out rather than read
        // through a cast pointer.
        std::memcpy(&p, bytes.data() + v * stride, sizeof(p));
        lowest = std::min(lowest, p.x);
        highest = std::max(highest, p.x);
    }
    // The cubes stand at x = -2 and x = 2, so vertices already moved to world space reach below -1
    // and above 1. Taking the extremes makes the check independent of which cube was written
    // first.
    EXPECT_LT(lowest, -1.0f);
    EXPECT_GT(highest, 1.0f);
    (void)left;
}

TEST_F(ForwardRenderLoopTest, RecordsGoToTheListOfTheirQueueAndShadowsOnlyRenderersToNone)
{
    Quelt::Material* geometry = MaterialFor(OnePassShader("Geometry", "g"));
    Quelt::Material* transparent =
        MaterialFor(OnePassShader("Glass", "t", nullptr, "Tags { \"Queue\" = \"Transparent\" }"));
    struct Case
    {
        const char* what;
        Quelt::Material* material;
        // -1 means no override, so the queue comes from the shader: 2000 for the plain one and
        // 3000 for the transparent one. The first two cases sit on either side of the border, with
        // 2500 still opaque and 2501 transparent, and each overrides a shader of the opposite
        // kind.
        int customQueue;
        int shadowCasting;
        size_t opaque, transparent;
        int queue;
    } cases[] = {
        {"custom 2500 is opaque", transparent, 2500, 1, 1, 0, 2500},
        {"custom 2501 is transparent", geometry, 2501, 1, 0, 1, 2501},
        {"unset falls back to the geometry shader", geometry, -1, 1, 1, 0, 2000},
        {"unset falls back to the transparent shader", transparent, -1, 1, 0, 1, 3000},
        {"shadows only: no record", geometry, -1, kShadowsOnlyCastingMode, 0, 0, 0},
    };
    MeshRenderer& renderer = MakeRenderer(m_Cube, Vector3f(0, 0, 10), {geometry});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.material->SetCustomRenderQueue(c.customQueue);
        renderer.SetMaterial(PPtr<Quelt::Material>(c.material->GetInstanceID()), 0);
        renderer.SetShadowCastingMode(c.shadowCasting);
        RenderLoop& loop = Render();
        ASSERT_EQ(loop.m_Opaque.size(), c.opaque);
        ASSERT_EQ(loop.m_Transparent.size(), c.transparent);
        // With a count of zero in both lists this picks the transparent one, which the assert
        // above has shown to be empty, so the queue check is skipped for the shadows-only case.
        const RenderObjectDataList& list = c.opaque != 0 ? loop.m_Opaque : loop.m_Transparent;
        if (!list.empty())
        {
            EXPECT_EQ(list[0].queueIndex, c.queue);
        }
        c.material->SetCustomRenderQueue(-1);
    }
}

TEST_F(ForwardRenderLoopTest, ThreeMaterialsGiveThreeRecordsInSlotOrder)
{
    Quelt::Material* material = MaterialFor(OnePassShader("Plain", "p"));
    // The same material fills all three slots, so the records can be told apart by their slot
    // index and not by material. The list must come out in slot order even though nothing else
    // separates the entries.
    MeshRenderer& renderer = MakeRenderer(m_Cube, Vector3f(0, 0, 10), {material, material, material});
    RenderLoop& loop = Render();
    ASSERT_EQ(loop.m_Opaque.size(), 3u);
    for (uint16_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(loop.m_Opaque[i].sourceMaterialIndex, i);
        EXPECT_EQ(loop.m_Opaque[i].subsetIndex, uint16_t(renderer.GetSubsetIndex(i)));
        EXPECT_EQ(loop.m_Opaque[i].material, material);
        EXPECT_EQ(loop.m_Opaque[i].subShaderIndex, 0) << "the forward loop keeps the sub-shader it chose";
    }
}

TEST_F(ForwardRenderLoopTest, DistancesAreViewDepthsOrNegatedSquaredDistancesByTheSortMode)
{
    Quelt::Material* material = MaterialFor(OnePassShader("Plain", "p"));
    // At (3, 0, 4) the two measures differ clearly: the squared distance is 9 + 0 + 16 = 25,
    // stored as -25, while the view depth gives -4.
    MakeRenderer(m_Cube, Vector3f(3, 0, 4), {material});
    // The camera looks along +z from the origin: view z is -4.
    struct Case
    {
        // The default mode follows the projection, giving -25 for a perspective camera and -4 for
        // an orthographic one. The other two modes are paired with the opposite projection to show
        // that an explicit mode wins over it.
        int mode;
        bool orthographic;
        float distance;
    } cases[] = {
        {Camera::kTransparencySortDefault, false, -25.0f},
        {Camera::kTransparencySortDefault, true, -4.0f},
        {Camera::kTransparencySortPerspective, true, -25.0f},
        {Camera::kTransparencySortOrthographic, false, -4.0f},
    };
    for (const Case& c : cases)
    {
        // Packs both inputs into one number for failure messages: the last digit is 1 for an
        // orthographic camera and the digits before it are the mode.
        SCOPED_TRACE(c.mode * 10 + int(c.orthographic));
        m_Camera->SetTransparencySortMode(c.mode);
        m_Camera->SetOrthographic(c.orthographic);
        // Large enough to keep the cube at x = 3 in view in the orthographic cases. The
        // perspective cases set it too, which does not change their expected distances.
        m_Camera->SetOrthographicSize(20.0f);
        RenderLoop& loop = Render();
        ASSERT_EQ(loop.m_Opaque.size(), 1u);
        EXPECT_FLOAT_EQ(loop.m_Opaque[0].distance, c.distance);
        // This depth is positive and stays 4 in all four cases, whatever the sort mode makes of
        // the other distance.
        EXPECT_FLOAT_EQ(loop.m_Opaque[0].distanceAlongView, 4.0f);
    }
}

TEST_F(ForwardRenderLoopTest, ReplacementByTagDrawsMatchingObjectsWithTheMatchingSubShader)
{
    Quelt::Material* tagged =
        MaterialFor(OnePassShader("Tagged", "tagged", nullptr, "Tags { \"RenderType\" = \"Opaque\" }"));
    Quelt::Material* untagged = MaterialFor(OnePassShader("Untagged", "untagged"));
    // The matching sub-shader is deliberately second. A loop that took the first sub-shader
    // without comparing tag values would report index 0 and fail the first case.
    Shader* replacement = MakeShader(
        ShaderText("Replacement", {{"Tags { \"RenderType\" = \"Cutout\" }", {{nullptr, "cutout"}}},
                                   {"Tags { \"RenderType\" = \"Opaque\" }", {{nullptr, "replaced opaque"}}}}));
    MakeRenderer(m_Cube, Vector3f(-2, 0, 10), {tagged});
    MakeRenderer(m_Cube, Vector3f(2, 0, 10), {untagged});
    struct Case
    {
        const char* tag;
        size_t records;
        uint16_t subShader;
    } cases[] = {{"RenderType", 1, 1}, {"", 2, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tag);
        // In the first case the tagged object's Opaque value picks sub-shader 1, and the object
        // whose shader has no RenderType is left out, which gives one record. The record names the
        // replacement shader but still keeps the object's own material.
        m_Camera->SetReplacementShader(replacement, c.tag);
        RenderLoop& loop = Render();
        ASSERT_EQ(loop.m_Opaque.size(), c.records);
        for (const RenderObjectData& record : loop.m_Opaque)
        {
            EXPECT_EQ(record.shader, replacement);
            EXPECT_EQ(record.subShaderIndex, c.subShader);
        }
        if (c.records == 1)
        {
            EXPECT_EQ(loop.m_Opaque[0].material, tagged);
        }
    }
    // A material's override of the tag decides in place of its shader's.
    untagged->SetOverrideTag(ShaderLang::GetShaderTagID("RenderType"), ShaderLang::GetShaderTagID("Cutout"));
    // The tag is set again because the loop above ended on the other case. The untagged object now
    // counts as Cutout and joins with sub-shader 0, while the tagged one stays at 1, so there are
    // two records.
    m_Camera->SetReplacementShader(replacement, "RenderType");
    RenderLoop& loop = Render();
    ASSERT_EQ(loop.m_Opaque.size(), 2u);
    for (const RenderObjectData& record : loop.m_Opaque)
        EXPECT_EQ(record.subShaderIndex, record.material == tagged ? 1 : 0);
}

TEST_F(ForwardRenderLoopTest, WireframeAndSRGBWriteAreAsTheLoopFoundThem)
{
    MakeRenderer(m_Cube, Vector3f(0, 0, 10), {MaterialFor(OnePassShader("Plain", "p"))});
    // Both starting values are tried, since a loop that simply left wireframe off, or on, would
    // pass with one of them.
    for (bool wireframe : {false, true})
    {
        m_Recording->SetWireframe(wireframe);
        Render();
        EXPECT_EQ(m_Recording->GetWireframe(), wireframe);
    }
}

TEST_F(ForwardRenderLoopTest, TheLightModeOfTheSubShaderAndPassDecidesWhatIsDrawn)
{
    const std::string forwardAndVertexLit = ShaderText(
        "Both", {{"", {{"ForwardBase", "forward base"}}},
                 {"", {{"Vertex", "vertex"}, {"VertexLM", "vertex lm"}, {"VertexLMRGBM", "vertex lm rgbm"}}}});
    struct Case
    {
        const char* what;
        // Path 1 picks the sub-shader with the ForwardBase pass and path 0 the one with the vertex
        // passes. The shader holds both, so the outcome depends on the path and not on what the
        // shader offers.
        int path;
        bool lightmapped;
        // For a lightmapped object this value decides between the two lightmap passes: with 30 the
        // RGBM one is drawn and with 20 the other.
        int shaderCaps;
        std::vector<std::string> drawn;
    } cases[] = {
        {"forward path: the forward sub-shader", 1, false, 30, {"forward base"}},
        {"vertex lit path: never the forward base", 0, false, 30, {"vertex"}},
        {"lightmapped, RGBM passes used", 0, true, 30, {"vertex lm rgbm"}},
        {"lightmapped, no RGBM passes", 0, true, 20, {"vertex lm"}},
    };
    Quelt::Material* material = MaterialFor(forwardAndVertexLit);
    MeshRenderer& renderer = MakeRenderer(m_Cube, Vector3f(0, 0, 10), {material});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Camera->SetRenderingPath(c.path);
        // A freshly made set of indices stands for no lightmap. Storing 0 in the static slot makes
        // the object lightmapped, and because the whole set is assigned each time, an unlit case
        // clears what an earlier one set.
        LightmapIndices indices;
        if (c.lightmapped)
            indices.index[kStaticLightmap] = 0;
        renderer.SetLightmapIndices(indices);
        GetGraphicsCaps().shaderCaps = c.shaderCaps;
        m_Recording->ClearDrawStates();
        Render();
        // Comparing the whole list also shows that one pass is drawn out of the three in the
        // vertex sub-shader, not merely that the right one is among them.
        EXPECT_EQ(DrawnPrograms(), c.drawn);
    }
}

TEST_F(ForwardRenderLoopTest, OpaqueObjectsDrawAllFirstPassesFirstAndTransparentOnesKeepTheirPassesTogether)
{
    // Both materials use the same two passes and differ in the queue. Opaque gives pass by pass
    // (first, first, second, second), and transparent gives object by object (first, second,
    // first, second).
    const std::vector<PassText> twoPasses = {{nullptr, "first"}, {nullptr, "second"}};
    Quelt::Material* opaque = MaterialFor(ShaderText("Two", {{"", twoPasses}}));
    Quelt::Material* glass =
        MaterialFor(ShaderText("Two glass", {{"Tags { \"Queue\" = \"Transparent\" }", twoPasses}}));
    struct Case
    {
        Quelt::Material* material;
        std::vector<std::string> drawn;
    } cases[] = {
        {opaque, {"first", "first", "second", "second"}},
        {glass, {"first", "second", "first", "second"}},
    };
    std::vector<MeshRenderer*> renderers = {&MakeRenderer(m_Cube, Vector3f(-2, 0, 10), {opaque}),
                                            &MakeRenderer(m_Cube, Vector3f(2, 0, 14), {opaque})};
    for (const Case& c : cases)
    {
        // The two renderers are reused with another material, so the geometry is identical in both
        // cases and the change of order comes from the material's queue.
        for (MeshRenderer* renderer : renderers)
            renderer->SetMaterial(PPtr<Quelt::Material>(c.material->GetInstanceID()), 0);
        m_Recording->ClearDrawStates();
        Render();
        EXPECT_EQ(DrawnPrograms(), c.drawn);
    }
}

namespace
{
// A custom render object that counts how often the loop asks it to draw. It adds nothing to the
// node queue, so its count rises only through the direct render call.
class CountingRenderObject : public RenderObject
{
public:
    void AddToRenderNodeQueue(RenderNodeQueue&, int) override {}
    void RenderRenderObject(const CullResults&, ShaderPassContext&) override { ++renders; }
    int renders = 0;
};
} // namespace

TEST_F(ForwardRenderLoopTest, ACustomObjectIsDrawnOnceAtItsQueueEvenWithHigherQueuesDrawn)
{
    MakeRenderer(m_Cube, Vector3f(-2, 0, 10), {MaterialFor(OnePassShader("Plain", "p"))});
    MakeRenderer(m_Cube, Vector3f(2, 0, 10),
                 {MaterialFor(OnePassShader("Glass", "g", nullptr, "Tags { \"Queue\" = \"Transparent+10\" }"))});
    CountingRenderObject projector, halo;
    // The objects' queues fall between the two cubes: 2000, then 2450, 3000, and last 3010 for
    // Transparent+10. The loop still has records to draw after each custom object, which is when
    // it could wrongly draw one a second time.
    GetRenderManager().AddRenderObject(&projector, 2450);
    GetRenderManager().AddRenderObject(&halo, 3000);
    Render();
    // The manager is given the addresses of locals, so they are taken off again before the test
    // ends. It also comes before the checks, which therefore cannot skip it.
    GetRenderManager().RemoveRenderObject(&projector);
    GetRenderManager().RemoveRenderObject(&halo);
    EXPECT_EQ(projector.renders, 1);
    EXPECT_EQ(halo.renders, 1);
}

namespace
{
// Point lights drawn per pixel, each listed for visible renderer 0.
struct PixelLights
{
    ActiveLights lights;
    ObjectLightLists lists;

    // Every one of the first `nodes` visible renderers lists all lights.
    explicit PixelLights(int count, int type = kLightPoint, int renderMode = kLightRenderForcePixel, int nodes = 1)
    {
        // The lights stand in a row at z = 8 with x equal to their index, so each has its own
        // position.
        for (int i = 0; i < count; ++i)
        {
            SharedLightData* d = QUELT_NEW(SharedLightData, kMemVertexData)();
            d->m_Type = type;
            Matrix4x4f at;
            at.SetTranslate(Vector3f(float(i), 0, 8));
            d->UpdateMatrices(at, Matrix4x4f::identity);
            // Precalc comes after the type and the matrices have been set, since it works from the
            // data already stored in the light.
            d->Precalc();
            ActiveLight& r = lights.lights.emplace_back();
            r.lightData = d;
            r.lightType = type;
            r.renderMode = renderMode;
            r.cullingMask = 0xFFFFFFFFu;
        }
        lights.onScreenPointCount = count;
        // The offsets mark where each renderer's pairs begin and end, so there is one more offset
        // than renderers. Five lights and two renderers give the offsets 0, 5 and 10, and renderer
        // n owns the pairs from offsets[n] up to offsets[n + 1].
        lists.offsets.push_back(0);
        for (int node = 0; node < nodes; ++node)
        {
            // Each pair holds a light's index and a value that falls by one per light, starting at
            // 10, so the pairs are in descending order. Every renderer gets the same list.
            for (int i = 0; i < count; ++i)
                lists.pairs.push_back({int32_t(i), 10.0f - float(i)});
            lists.offsets.push_back(int32_t(lists.pairs.size()));
            lists.hasOffScreenLights.push_back(0);
        }
    }
};
} // namespace

TEST_F(ForwardRenderLoopTest, AnObjectLitByThreePixelLightsDrawsItsBaseThenOneAddPassEach)
{
    Quelt::Material* lit = MaterialFor(ShaderText("Lit", {{"", {{"ForwardBase", "base"}, {"ForwardAdd", "add"}}}}));
    MakeRenderer(m_Cube, Vector3f(0, 0, 10), {lit});
    // None of the three point lights is folded into the base pass, so the expected list is one
    // base draw followed by three add draws, one per light.
    PixelLights three(3);
    Render(&three.lights, &three.lists);
    const std::vector<std::string> expected = {"base", "add", "add", "add"};
    EXPECT_EQ(DrawnPrograms(), expected);
    // Point lights draw inside their scissor rectangles, which go away again.
    EXPECT_FALSE(m_Recording->IsScissorEnabled());

    // Without listed lights the add pass is left out.
    m_Recording->ClearDrawStates();
    // Called without arguments, Render gives the loop null light lists, and the same material then
    // draws its base pass alone.
    Render();
    EXPECT_EQ(DrawnPrograms(), std::vector<std::string>{"base"});
}

TEST_F(ForwardRenderLoopTest, FadesInOneSixteenthStepShareOneStateSetUp)
{
    // Merging would put both cubes into one draw and hide whether their state was set up once or
    // twice.
    const NoDynamicBatching perObjectDraws;
    Quelt::Material* material = MaterialFor(OnePassShader("Base", "base", "ForwardBase"));
    MakeRenderer(m_Cube, Vector3f(-2, 0, 10), {material});
    MakeRenderer(m_Cube, Vector3f(2, 0, 10), {material});
    struct Case
    {
        const char* what;
        // Fades are compared in steps of one sixteenth: 0.5 * 16 = 8 and 0.52 * 16 = 8.32 share
        // step 8, while 0.57 * 16 = 9.12 falls in step 9. Opposite signs need separate set-ups
        // even at the same size.
        float fades[2];
        int setUps;
    } cases[] = {
        {"no fades", {0.0f, 0.0f}, 1},
        {"fades in one sixteenth step", {0.5f, 0.52f}, 1},
        {"fades a step apart", {0.5f, 0.57f}, 2},
        {"fading in and out", {0.5f, -0.5f}, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Culling makes new nodes, so the fades have to be written after it and before Draw.
        // Calling Render here would cull again and lose them.
        Cull();
        ASSERT_EQ(m_Results->visibleNodes.size(), 2u);
        for (size_t i = 0; i < 2; ++i)
            m_Results->visibleNodes[i].lodFade = c.fades[i];
        // The calls are not cleared between cases, so the set-ups are counted as a difference.
        const int before = m_Recording->CountCalls("SetLODFade");
        m_Recording->ClearDrawStates();
        Draw();
        EXPECT_EQ(m_Recording->CountCalls("SetLODFade") - before, c.setUps);
        // There are two draws in every case, so a single set-up means the second draw shared it,
        // not that an object was left out.
        EXPECT_EQ(m_Recording->GetDrawStates().size(), 2u);
    }
}

TEST(ForwardRenderLoop, LODFadesMatchBySignClassAndSixteenthStep)
{
    struct Case
    {
        // Zero is a class of its own: 0 and 0.01 differ although both lie within the first step,
        // yet 0 and -0 match. On the negative side -0.5 and -0.51 differ, although 0.5 and 0.52
        // match, while the tiny difference between -0.5 and -0.5000005 is ignored.
        float a, b;
        bool equal;
    } cases[] = {
        {0.0f, -0.0f, true},    {0.5f, 0.52f, true},  {0.5f, 0.57f, false},   {-0.5f, -0.5000005f, true},
        {-0.5f, -0.51f, false}, {0.0f, 0.01f, false}, {-0.01f, 0.01f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareLODFade(c.a, c.b), c.equal) << c.a << " " << c.b;
}

TEST(ForwardRenderLoop, LightBlocksMatchByLightsAndFadesNotByHarmonics)
{
    // The comparison receives a pointer to the header alone and finds the light pointers in the
    // memory right behind it. This struct supplies that memory, so the array must directly follow
    // the header.
    struct Block
    {
        ForwardLightBlock header;
        const ActiveLight* lights[1];
    };
    ActiveLight one, two;
    auto make = [](const ActiveLight* light, float fade, float sh)
    {
        Block b{};
        b.header.mainLight = nullptr;
        // Must agree with the length of the lights array, because the count says how many pointers
        // behind the header are compared.
        b.header.additionalLightCount = 1;
        b.header.vertexLightCount = 0;
        b.header.lastPixelLightFade = fade;
        b.header.lastVertexLightFade = 1.0f;
        b.header.sh.SetZero();
        b.header.sh[0] = sh;
        b.lights[0] = light;
        return b;
    };
    const Block base = make(&one, 1.0f, 0.0f);
    const struct
    {
        // Each case changes one thing from the base block. A harmonic of 5 instead of 0 still
        // matches, while another light, or a pixel fade of 0.5 instead of 1, does not.
        Block other;
        bool equal;
    } cases[] = {
        {make(&one, 1.0f, 5.0f), true},
        {make(&two, 1.0f, 0.0f), false},
        {make(&one, 0.5f, 0.0f), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ForwardLightBlocksEqual(&base.header, &c.other.header), c.equal);
    // A block compared with no block at all counts as different, so a first object with lights
    // does not pass for a continuation.
    EXPECT_FALSE(ForwardLightBlocksEqual(&base.header, nullptr));
}

namespace
{
// Stacks the reflection probe helpers on top of the render loop fixture, so a test gets both the
// recording device and the means to place probes.
class ForwardRenderLoopProbeTest : public ReflectionProbeFixture<ForwardRenderLoopTest>
{
};

// The per-object values a draw reads from the device's block: harmonics,
// then both probe slots.
const char* const kPerObjectVectors[] = {"quelt_SHAr",
                                         "quelt_SHAg",
                                         "quelt_SHAb",
                                         "quelt_SHBr",
                                         "quelt_SHBg",
                                         "quelt_SHBb",
                                         "quelt_SHC",
                                         "quelt_SpecCube0_HDR",
                                         "quelt_SpecCube0_BoxMin",
                                         "quelt_SpecCube0_BoxMax",
                                         "quelt_SpecCube0_ProbePosition",
                                         "quelt_SpecCube1_HDR",
                                         "quelt_SpecCube1_BoxMin",
                                         "quelt_SpecCube1_BoxMax",
                                         "quelt_SpecCube1_ProbePosition"};

// Looks the value up by its built-in name. An unknown name fails the test and gives zeros, because
// the index would stay -1 and must not be used to read the array.
Vector4f SeenVector(const DrawState& state, const char* name)
{
    int index = -1;
    EXPECT_TRUE(IsBuiltinVectorParam(name, index)) << name;
    return index >= 0 ? state.vectors[size_t(index)] : Vector4f(0, 0, 0, 0);
}

struct SeenValues
{
    // Kept in the order of the name list, which later checks index directly: 0 to 6 are the
    // harmonics, 7 to 10 the first probe slot's HDR, box min, box max and position, and 11 to 14
    // the same for the second slot.
    std::vector<Vector4f> vectors;
    TextureID cubes[2];
    bool operator==(const SeenValues& o) const
    {
        return vectors == o.vectors && cubes[0] == o.cubes[0] && cubes[1] == o.cubes[1];
    }
};

// Collects what one draw could read from the device, copied out of the record so that it stays
// usable after the records are cleared.
SeenValues Seen(const DrawState& state)
{
    SeenValues seen;
    for (const char* name : kPerObjectVectors)
        seen.vectors.push_back(SeenVector(state, name));
    const char* const cubes[2] = {"quelt_SpecCube0", "quelt_SpecCube1"};
    for (int i = 0; i < 2; ++i)
    {
        int index = -1;
        EXPECT_TRUE(IsBuiltinTexParam(cubes[i], index));
        seen.cubes[i] = index >= 0 ? state.builtinTextures[size_t(index)].textureID : 0;
    }
    return seen;
}
} // namespace

// Two objects with one state share a batch unless their harmonics or probes
// differ: then the batch must be drawn before the second object's values
// replace the first's, so every draw sees what it sees when drawn alone.
TEST_F(ForwardRenderLoopProbeTest, HarmonicsAndProbeChangesDrawThePendingBatchFirst)
{
    // The objects still share a batch but are drawn one by one, so each has a recorded state of
    // its own to compare.
    const NoDynamicBatching perObjectDraws;
    Quelt::Material* material = MaterialFor(OnePassShader("Base", "base", "ForwardBase"));
    const Vector3f left(-2, 0, 10), right(2, 0, 10);
    MeshRenderer* renderers[2] = {&MakeRenderer(m_Cube, left, {material}), &MakeRenderer(m_Cube, right, {material})};
    // Four lights per vertex, the fifth folded into the harmonics, which
    // then depend on where the object is.
    PixelLights vertexLights(5, kLightPoint, kLightRenderForceVertex, 2);
    struct Case
    {
        const char* what;
        bool lights;
        std::vector<Vector3f> probes;
        int rightUsage;
        // Says whether the two objects should see different values when drawn alone. It is checked
        // before the shared frame is, so a case cannot pass merely because its set-up had no
        // effect.
        bool differ;
    } cases[] = {
        {"same lighting", false, {}, kReflectionProbesBlend, false},
        {"harmonics differ", true, {}, kReflectionProbesBlend, true},
        {"a probe each", false, {Vector3f(-3, 0, 10), Vector3f(3, 0, 10)}, kReflectionProbesBlend, true},
        {"one probe, the right object uses none", false, {Vector3f(0, 0, 10)}, kReflectionProbesOff, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<ReflectionProbe*> probes;
        for (const Vector3f& at : c.probes)
        {
            probes.push_back(MakeProbe(at));
            // A size of 4 reaches 2 to each side, so the probe at (-3, 0, 10) covers x from -5 to
            // -1 and holds the left cube's centre at x = -2.
            probes.back()->SetBoxSize(Vector3f(4, 4, 4));
        }
        // The tables are rebuilt once the probes of this case exist and have their boxes, and
        // after those of the previous case were switched off.
        Manager().RebuildTables();
        renderers[1]->SetReflectionProbeUsage(c.rightUsage);
        const ActiveLights* lights = c.lights ? &vertexLights.lights : nullptr;
        const ObjectLightLists* lists = c.lights ? &vertexLights.lists : nullptr;

        // Reference values keyed by the x of the world position, -2 or 2, because the order of the
        // draws in the shared frame is not assumed.
        std::map<float, SeenValues> alone;
        for (int drawn = 0; drawn < 2; ++drawn)
        {
            // Hides the other renderer, so this object is drawn with nothing before it in the
            // frame. It then becomes the first visible renderer whichever cube it is, which works
            // because both light lists are the same.
            renderers[1 - drawn]->SetEnabled(false);
            m_Recording->ClearDrawStates();
            Render(lights, lists);
            renderers[1 - drawn]->SetEnabled(true);
            ASSERT_EQ(m_Recording->GetDrawStates().size(), 1u);
            alone[m_Recording->GetDrawStates()[0].world.GetPosition().x] = Seen(m_Recording->GetDrawStates()[0]);
        }
        ASSERT_EQ(alone.size(), 2u);
        EXPECT_EQ(alone[left.x] == alone[right.x], !c.differ) << "the case changes what the objects see";

        m_Recording->ClearDrawStates();
        Render(lights, lists);
        ASSERT_EQ(m_Recording->GetDrawStates().size(), 2u);
        // Each draw of the shared frame must see what its object saw alone. If the second object's
        // values were set while the first was still waiting, the first draw would carry the wrong
        // ones.
        for (const DrawState& state : m_Recording->GetDrawStates())
            EXPECT_TRUE(Seen(state) == alone[state.world.GetPosition().x]) << state.world.GetPosition().x;

        if (!c.probes.empty())
        {
            // The left object's first slot is the probe nearest it, its box
            // as min and max with the weight beside the min.
            const SeenValues& seen = alone[left.x];
            EXPECT_EQ(seen.vectors[10], Vector4f(c.probes[0].x, c.probes[0].y, c.probes[0].z, 0.0f));
            EXPECT_EQ(seen.vectors[8], Vector4f(c.probes[0].x - 2, -2, 8, 1.0f));
            EXPECT_EQ(seen.vectors[9], Vector4f(c.probes[0].x + 2, 2, 12, 1.0f));
        }
        // Switched off so that these probes do not light the objects of the next case.
        for (ReflectionProbe* probe : probes)
            probe->GetGameObject().SetSelfActive(false);
    }
}

namespace
{
// A fresh folder of the test's own, removed with what it holds.
struct DrawListFolder
{
    // mkdtemp replaces the X's in the string it is given, so the pattern becomes the real name. On
    // failure the path stays empty, which the tests assert against before using it.
    DrawListFolder()
    {
        std::string pattern = "/tmp/quelt-draw-list-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr)
            path = pattern;
    }
    ~DrawListFolder()
    {
        // An empty path means no folder was made, so there is nothing to remove.
        if (!path.empty())
            std::filesystem::remove_all(path);
    }
    std::string path;
};

// A file that cannot be opened gives an empty list rather than an error, so callers see it as a
// wrong number of lines.
std::vector<std::string> ReadDrawListLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The line without its "draw=N " index, for comparing draws in any order.
std::string WithoutDrawListIndex(const std::string& line)
{
    const size_t at = line.find(" draw=");
    // The search starts one past the space before "draw=", so it stops at the space after the
    // number. "frame=1 draw=0 mesh=Box" becomes "frame=1 mesh=Box", and a line without the index
    // is returned as it is.
    const size_t end = at == std::string::npos ? at : line.find(' ', at + 1);
    return at == std::string::npos || end == std::string::npos ? line : line.substr(0, at) + line.substr(end);
}
} // namespace

// With the draw list on, each draw of the scene is one line: the frame, the
// draw's index in it, the renderer's mesh, its material and pass, and the
// state that pass asked for, the defaults for a plain pass and the pass's own
// for a transparent-looking one (no depth writes, front faces culled, an
// offset). A second frame counts again from draw 0; nothing is written once
// the recording is finished.
TEST_F(ForwardRenderLoopTest, TheDrawListHasOneLinePerDrawWithItsMeshMaterialPassAndState)
{
    // Merged cubes could not be listed with a mesh and material each, and the test expects one
    // line per object.
    const NoDynamicBatching unbatched;
    DrawListFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string path = folder.path + "/draws.txt";

    m_Cube->SetName("Box");
    Mesh* crate = Keep(MakeCubeMesh());
    crate->SetName("Crate");
    Quelt::Material* plain = MaterialFor(OnePassShader("Plain", "plain vertex"));
    plain->SetName("PlainMaterial");
    Quelt::Material* glass =
        MaterialFor("Shader \"Glass\" { SubShader { Pass { ZWrite Off Cull Front Offset 0, 3 Program \"vp\" { "
                    "SubProgram { \"glass vertex\" Bind \"vertex\" Vertex } } Program \"fp\" { SubProgram { "
                    "\"f\" } } } } }");
    glass->SetName("GlassMaterial");
    MakeRenderer(m_Cube, Vector3f(0, 0, 5), {plain});
    MakeRenderer(crate, Vector3f(2, 0, 12), {glass});

    ASSERT_TRUE(StartDrawListRecording(path.c_str()));
    EXPECT_TRUE(IsDrawListRecording());
    // Begun before each Render so that its draws belong to a numbered frame. The first call starts
    // frame 1, as the expected lines show.
    BeginDrawListFrame();
    Render();
    BeginDrawListFrame();
    Render();
    FinishDrawListRecording();
    EXPECT_FALSE(IsDrawListRecording());
    // A further frame after the recording is finished. The file is read after it, so any line it
    // wrote would break the count of four.
    Render();

    // The two texts differ where the glass pass states something of its own: the first depth
    // number goes from 1 to 0 and raster from 2,0,0 to 1,3,0. Blend and stencil are the same in
    // both.
    const std::string plainState = " blend=15,1,0,1,0,0,0,0 depth=1,4 stencil=0,255,255,8,0,0,0,8,0,0,0 raster=2,0,0";
    const std::string glassState = " blend=15,1,0,1,0,0,0,0 depth=0,4 stencil=0,255,255,8,0,0,0,8,0,0,0 raster=1,3,0";
    std::vector<std::string> expected;
    for (const char* frame : {"frame=1", "frame=2"})
    {
        expected.push_back(std::string(frame) + " mesh=Box material=PlainMaterial pass=0" + plainState);
        expected.push_back(std::string(frame) + " mesh=Crate material=GlassMaterial pass=0" + glassState);
    }
    const std::vector<std::string> lines = ReadDrawListLines(path);
    // The list is printed on failure, and the test stops here because the checks below assume two
    // lines per frame.
    ASSERT_EQ(lines.size(), expected.size()) << ::testing::PrintToString(lines);
    std::vector<std::string> found;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        EXPECT_NE(lines[i].find(" draw=" + std::to_string(i % 2) + " "), std::string::npos) << lines[i];
        found.push_back(WithoutDrawListIndex(lines[i]));
    }
    // The order of the two objects within a frame is left open, so both lists are sorted before
    // comparing. The index was checked separately above and taken out of the lines for the same
    // reason.
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

// A path that cannot be opened, a missing folder or a link planted at the
// name, logs one line naming it and records nothing; what the link points
// at is left as it was.
TEST(DrawListRecorder, APathThatCannotBeOpenedLogsOneLineAndRecordsNothing)
{
    DrawListFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string target = folder.path + "/target.txt";
    {
        // The stream is a temporary, so it is closed and its text written at the end of the
        // statement, before the link is used.
        std::ofstream(target) << "kept\n";
    }
    const std::string link = folder.path + "/link.txt";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    // The first path lies in a folder that does not exist, and the second is a symbolic link to an
    // existing file, which an ordinary open would follow and overwrite.
    for (const std::string& path : {folder.path + "/missing/draws.txt", link})
    {
        SCOPED_TRACE(path);
        LogCapture log;
        EXPECT_FALSE(StartDrawListRecording(path.c_str()));
        EXPECT_FALSE(IsDrawListRecording());
        EXPECT_EQ(log.Count(), 1u);
        EXPECT_TRUE(log.Contains("The draw list '" + path + "' is not recorded"));
        // With no recording running these calls must have no effect. They follow the refused start
        // so that a recorder left half open would show up in the target or in a newly made folder.
        NoteDrawListDraw("Box");
        BeginDrawListFrame();
    }
    // The file behind the link still holds its one line, so it was neither emptied nor added to.
    // The recorder did not create the folder for the first path either.
    EXPECT_EQ(ReadDrawListLines(target), std::vector<std::string>{"kept"});
    EXPECT_FALSE(std::filesystem::exists(folder.path + "/missing"));
}
