/*
 * Checks the projector on three levels: its matrices and its clamping on objects built directly,
 * its registration with the render manager, and whole frames drawn through a camera into a
 * recording device. The fixture puts that device in place of the main one and builds a camera and
 * a cube mesh. A drawing test places renderers and a projector, calls Render, and reads Drawn,
 * which turns the recorded draws into strings such as "decal0@3", the pass and the object's x. The
 * last test reads bytes stored under older field names and then round-trips the current layout.
 */
#include "Runtime/Lighting/Projector.h"

#include "Runtime/Lighting/HaloManager.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/MeshVertexFormat.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderNodeBatcher.h"
#include "Runtime/Rendering/RenderNodeQueue.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderAssetsForTests.h"
#include "Tests/Support/GfxDevice/DrawStateRecordingDevice.h"
#include "Tests/Support/Meshes/MeshFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Keeps each program's source, so that a draw tells which pass made it.
class ProjectorNamingDevice : public DrawStateRecordingDevice
{
public:
    GpuProgram* CreateGpuProgram(int programType, const char* source, CreateGpuProgramOutput& output) override
    {
        GpuProgram* program = DrawStateRecordingDevice::CreateGpuProgram(programType, source, output);
        // Without both a program and a source there is no entry, and Drawn then prints "none" for
        // a draw that uses the program.
        if (program != nullptr && source != nullptr)
            names[program] = source;
        return program;
    }
    std::map<const GpuProgram*, std::string> names;
};

// Each entry becomes one pass whose vertex source is the entry's own text, which is the text the
// recording device stores and Drawn prints. The fragment source is "f" in every pass, so only the
// vertex stage tells passes apart. {"decal0", "decal1"} gives two passes in that order.
std::string ShaderWithPasses(const char* name, const std::vector<const char*>& programs, const char* tags = "")
{
    std::string text = std::string("Shader \"") + name + "\" { SubShader { " + tags;
    for (const char* program : programs)
        text += std::string(" Pass { Program \"vp\" { SubProgram { \"") + program +
                "\" Bind \"vertex\" Vertex } } Program \"fp\" { SubProgram { \"f\" } } }";
    return text + " } }";
}

// For matrices with a perspective divide. The distance and clip matrices are affine, so the tests
// apply those with MultiplyPoint3 instead.
Vector3f Project(const Matrix4x4f& m, const Vector3f& p)
{
    Vector3f out;
    m.PerspectiveMultiplyPoint3(p, out);
    return out;
}

class ProjectorTest : public ShaderAssetTest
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
        m_Recording = std::make_unique<ProjectorNamingDevice>();
        // From here on, device calls made through the main device land in the recording, so the
        // camera, meshes and shaders made later belong to it.
        m_Scope = std::make_unique<ScopedMainGfxDevice>(*m_Recording);
        // Vertex declarations cached so far belong to the device that was current before. The
        // cache is emptied right after the swap, and again in TearDown before the swap back, so
        // that no declaration is used on the wrong device.
        GetMeshVertexFormatManager().ForgetVertexDeclarations();
        Quelt::GameObject& cameraObject = CreateGameObjectWithComponents("Camera", "Transform", "Camera", nullptr);
        m_GameObjects.push_back(cameraObject.GetInstanceID());
        m_Camera = cameraObject.QueryComponent<Camera>();
        m_Camera->SetClearFlags(Camera::kDontClear);
        m_Cube = Keep(MakeCubeMesh());
    }
    void TearDown() override
    {
        // Kept as IDs rather than pointers: an object that is already gone looks up as null and is
        // skipped. This runs while the recording device is still current.
        for (int id : m_GameObjects)
            if (Object* go = Object::IDToPointer(id))
                DestroyObjectHighLevel(go);
        Quelt::CleanupMessageHandlers();
        ShaderAssetTest::TearDown();
        GetMeshVertexFormatManager().ForgetVertexDeclarations();
        // The scope was built on the recording device, so it has to end before that device is
        // freed.
        m_Scope.reset();
        m_Recording.reset();
    }
    // Gives the shared cube one material slot per entry, so a renderer made with {plain, aloof}
    // draws twice. Drawn identifies an object by its x alone, so renderers in one test need
    // different whole x values.
    MeshRenderer& MakeRenderer(const Vector3f& position, std::vector<Quelt::Material*> materials, int layer = 0)
    {
        Quelt::GameObject& go =
            CreateGameObjectWithComponents("Thing", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        m_GameObjects.push_back(go.GetInstanceID());
        go.SetLayer(layer);
        go.QueryComponent<Transform>()->SetPosition(position);
        go.QueryComponent<MeshFilter>()->SetSharedMesh(PPtr<Mesh>(m_Cube->GetInstanceID()));
        MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
        renderer.SetMaterialCount(int(materials.size()));
        for (size_t i = 0; i < materials.size(); ++i)
            renderer.SetMaterial(PPtr<Quelt::Material>(materials[i]->GetInstanceID()), int(i));
        return renderer;
    }
    Projector& MakeProjector(Quelt::Material* material, int layer = 0)
    {
        Quelt::GameObject& go = CreateGameObjectWithComponents("Projector", "Transform", "Projector", nullptr);
        m_GameObjects.push_back(go.GetInstanceID());
        go.SetLayer(layer);
        Projector& projector = *go.QueryComponent<Projector>();
        // The setter only stores the ID and moves nothing in the render manager, hence the switch
        // off and on that follows. A null material is stored as ID 0.
        projector.SetMaterialInstanceID(material != nullptr ? material->GetInstanceID() : 0);
        // The queue follows the material when the projector is enabled.
        projector.SetEnabled(false);
        projector.SetEnabled(true);
        return projector;
    }
    Quelt::Material* MaterialFor(const std::string& shaderText) { return MakeMaterial(MakeShader(shaderText)); }
    // Draws one frame with the fixture's camera and leaves the recorded states for Drawn to read.
    void Render()
    {
        // Drops the draws of an earlier Render, so that a test can render several times and
        // compare each frame by itself.
        m_Recording->ClearDrawStates();
        // Batching would merge small meshes into one draw, and Drawn needs one draw with its own
        // world matrix per object. It is switched back on at the end, whatever it was before.
        SetDynamicBatchingEnabledByBuildSettings(false);
        GetRenderManager().SetCurrentCamera(m_Camera);
        CullResults results;
        m_Camera->Cull(results);
        DoRenderLoop(m_Camera->GetRenderLoop(), results.renderPath, results, nullptr, false);
        // The results live on this stack frame, so jobs that still use them must end before the
        // function returns.
        results.WaitForCullingJobs();
        GetRenderManager().SetCurrentCamera(nullptr);
        SetDynamicBatchingEnabledByBuildSettings(true);
    }
    // The drawn vertex programs and the world positions, in draw order.
    std::vector<std::string> Drawn()
    {
        std::vector<std::string> out;
        for (const DrawState& state : m_Recording->GetDrawStates())
        {
            const auto found = m_Recording->names.find(state.programs[kGfxStageVertex]);
            // The translation of the world matrix is the object's position. The cast to int below
            // cuts off the fraction, which loses nothing for the whole x values used here: -40
            // prints as "@-40".
            const Vector3f p = state.world.GetPosition();
            out.push_back((found != m_Recording->names.end() ? found->second : std::string("none")) + "@" +
                          std::to_string(int(p.x)));
        }
        return out;
    }

    // Declared before the scope, so that even plain member destruction, which runs in reverse
    // order, ends the scope first.
    std::unique_ptr<ProjectorNamingDevice> m_Recording;
    std::unique_ptr<ScopedMainGfxDevice> m_Scope;
    std::vector<int> m_GameObjects;
    Camera* m_Camera = nullptr;
    Mesh* m_Cube = nullptr;
};
} // namespace

// Texture coordinates run from 0 to 1 across the frustum with 0.5 on the axis. In the second case
// tan 30 is about 0.577, so at depth 10 the point (11.55, 5.77) is the top right corner and maps
// to (1, 1). In the last case x is 0.5 + 10 / 40 = 0.75 and y is 0.5 - 5 / 20 = 0.25.
TEST(ProjectorMatrices, MapTheFrustumIntoTextureSpaceAndDepthsIntoX)
{
    struct Case
    {
        bool orthographic;
        Vector3f point;
        Vector3f expectedTexture; // x and y of the projector matrix
        // Distance is depth over the far plane, 10 / 100 = 0.1. Clip is the depth's place between
        // the planes, (10 - 0.1) / (100 - 0.1), about 0.099.
        float expectedDistance, expectedClip;
    } cases[] = {
        // Perspective, 60 degrees, aspect 2: at depth 10 the half height is
        // 10 tan 30 and the half width twice that.
        {false, Vector3f(0, 0, 10), Vector3f(0.5f, 0.5f, 0), 0.1f, (10 - 0.1f) / 99.9f},
        {false, Vector3f(20 * std::tan(float(M_PI) / 6), 10 * std::tan(float(M_PI) / 6), 10), Vector3f(1, 1, 0), 0.1f,
         (10 - 0.1f) / 99.9f},
        {false, Vector3f(0, -50 * std::tan(float(M_PI) / 6), 50), Vector3f(0.5f, 0, 0), 0.5f, (50 - 0.1f) / 99.9f},
        // Orthographic, size 10, aspect 2: 20 across, 10 up.
        {true, Vector3f(-20, 10, 3), Vector3f(0, 1, 0), 0.03f, (3 - 0.1f) / 99.9f},
        {true, Vector3f(10, -5, 100), Vector3f(0.75f, 0.25f, 0), 1.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        Projector projector(kMemBaseObject, kCreateObjectDefault);
        // The planes, field of view and orthographic size stay at their defaults, which the
        // expected numbers above rely on: 0.1, 100, 60 and 10.
        projector.Reset();
        projector.SetAspectRatio(2);
        projector.SetOrthographic(c.orthographic);
        // The projector sits at (1, 2, 3) unrotated: world-to-local moves back.
        Matrix4x4f worldToLocal;
        worldToLocal.SetTranslate(Vector3f(-1, -2, -3));
        const ProjectorMatrices m = projector.CalculateMatrices(worldToLocal);
        // The case's point is relative to the projector. (0, 0, 10) becomes (1, 2, 13) in the
        // world, and world-to-local takes it back to (0, 0, 10).
        const Vector3f world = c.point + Vector3f(1, 2, 3);
        const Vector3f texture = Project(m.projector, world);
        EXPECT_NEAR(texture.x, c.expectedTexture.x, 1e-5f) << c.point.x;
        EXPECT_NEAR(texture.y, c.expectedTexture.y, 1e-5f) << c.point.y;
        // Both matrices put their result in x, the only component compared.
        EXPECT_NEAR(m.distance.MultiplyPoint3(world).x, c.expectedDistance, 1e-5f);
        EXPECT_NEAR(m.clip.MultiplyPoint3(world).x, c.expectedClip, 1e-5f);
        // Inside the frustum matrix's clip volume.
        const Vector3f clip = Project(m.frustum, world);
        // Points on the frustum's edge land on exactly 1, which is why the limit has some slack.
        // Depth is not checked here.
        EXPECT_LE(std::fabs(clip.x), 1.0f + 1e-5f);
        EXPECT_LE(std::fabs(clip.y), 1.0f + 1e-5f);
    }
}

// The far plane stays at least 0.01 from the near one. In orthographic mode it may lie on either
// side: 5.001 against 5 becomes 5.01, and 4.995 becomes 4.99. In perspective the near plane is at
// least 0.01 and the far plane must lie beyond it, so 3 and 2 become 3 and 3.01. Field of view,
// aspect and size keep their sign but are pushed out to 1e-8 from zero, and zero itself goes to
// the positive side.
TEST(ProjectorConsistency, KeepsThePlanesApartAndTheSizesAwayFromZero)
{
    struct Case
    {
        bool orthographic;
        float nearPlane, farPlane, fov, aspect, size;
        float expectedNear, expectedFar, expectedFov, expectedAspect, expectedSize;
    } cases[] = {
        {true, 5, 5.001f, 60, 1, 10, 5, 5.01f, 60, 1, 10},
        {true, 5, 4.995f, 60, 1, 10, 5, 4.99f, 60, 1, 10},
        {true, 0, 0, 60, 1, 10, 0, 0.01f, 60, 1, 10},
        {false, 0, 100, 60, 0, 10, 0.01f, 100, 60, 1e-8f, 10},
        {false, 3, 2, -1e-9f, 1, 0, 3, 3.01f, -1e-8f, 1, 1e-8f},
        {false, -4, -2, 30, -2, -1e-12f, 0.01f, 0.02f, 30, -2, -1e-8f},
    };
    for (const Case& c : cases)
    {
        Projector p(kMemBaseObject, kCreateObjectDefault);
        p.Reset();
        p.SetOrthographic(c.orthographic);
        p.SetNearClipPlane(c.nearPlane);
        p.SetFarClipPlane(c.farPlane);
        p.SetFieldOfView(c.fov);
        p.SetAspectRatio(c.aspect);
        p.SetOrthographicSize(c.size);
        // The far plane is measured from the near plane after its own clamp. In the last case near
        // goes from -4 to 0.01 first, and far, at -2, then becomes 0.02.
        p.CheckConsistency();
        EXPECT_FLOAT_EQ(p.GetNearClipPlane(), c.expectedNear) << c.nearPlane << " " << c.farPlane;
        EXPECT_FLOAT_EQ(p.GetFarClipPlane(), c.expectedFar) << c.nearPlane << " " << c.farPlane;
        // This comparison allows a few units in the last place rather than a fixed tolerance, so
        // it tells -1e-8 from 0 and from 1e-8.
        EXPECT_FLOAT_EQ(p.GetFieldOfView(), c.expectedFov);
        EXPECT_FLOAT_EQ(p.GetAspectRatio(), c.expectedAspect);
        EXPECT_FLOAT_EQ(p.GetOrthographicSize(), c.expectedSize);
    }
}

// No render loop flattens the custom render objects (they draw themselves
// at their queue); a caller that does gets one node per object that carries
// the object and its argument and nothing a renderer's draw would use.
TEST_F(ProjectorTest, CustomRenderObjectsAppendANodeHoldingThemselves)
{
    Projector& projector = MakeProjector(nullptr);
    RenderObject* objects[2] = {&projector, &GetHaloManager()};
    RenderNodeQueue queue;
    // A node that is already there, with a recognisable group index, shows that the objects append
    // instead of writing over the first node.
    queue.GetNode(queue.AddNode()).groupIndex = 99;
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i == 0 ? "projector" : "halos");
        // The arguments 7 and 8 differ per object, so a node that did not take its own argument
        // would show up in groupIndex.
        objects[i]->AddToRenderNodeQueue(queue, 7 + i);
        ASSERT_EQ(queue.GetNodeCount(), size_t(2 + i));
        const RenderNode& node = queue.GetNode(uint32_t(1 + i));
        EXPECT_EQ(node.groupIndex, 7 + i);
        EXPECT_EQ(node.isCustomObject, 1);
        // The renderer field holds a RenderObject pointer here, and isCustomObject says so.
        // Projector inherits Behaviour first, so its RenderObject part has an address of its own;
        // code that reads the field back must cast to RenderObject and not straight to Projector.
        EXPECT_EQ(reinterpret_cast<RenderObject*>(node.renderer), objects[i]);
        EXPECT_EQ(node.materialCount, 0);
        EXPECT_EQ(node.drawCallback, nullptr);
        EXPECT_EQ(node.customProperties, nullptr);
    }
    EXPECT_EQ(queue.GetNode(0).groupIndex, 99) << "the node before is left alone";
}

// Queue 2000 is the one that moves, to 2501. 2450 is still an opaque queue but was chosen by the
// shader, so it stays, as does 3000. A projector without a material is registered like one at
// 2000.
TEST_F(ProjectorTest, TheQueueFollowsTheMaterialAndTheOpaqueQueueMovesPastTheOpaques)
{
    struct Case
    {
        const char* tags;
        int expected;
    } cases[] = {
        {"Tags { \"Queue\" = \"Geometry\" }", 2501},
        {"Tags { \"Queue\" = \"Transparent\" }", 3000},
        {"Tags { \"Queue\" = \"Geometry+450\" }", 2450},
        {nullptr, 2501},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        const std::string name = "Queue" + std::to_string(n++);
        Quelt::Material* material =
            c.tags != nullptr ? MaterialFor(ShaderWithPasses(name.c_str(), {"p"}, c.tags)) : nullptr;
        Projector& projector = MakeProjector(material);
        // Stays -1 if the projector is not registered at all, which no expected value matches.
        int found = -1;
        for (const auto& entry : GetRenderManager().GetRenderObjects())
            if (entry.second == static_cast<RenderObject*>(&projector))
                found = entry.first;
        EXPECT_EQ(found, c.expected) << name;
        // Disabling has to take the entry out again. It also keeps this projector out of the
        // following cases, since the object itself lives until TearDown.
        projector.SetEnabled(false);
        for (const auto& entry : GetRenderManager().GetRenderObjects())
            EXPECT_NE(entry.second, static_cast<RenderObject*>(&projector));
    }
}

TEST_F(ProjectorTest, DrawsEachPassOverTheRenderersInsideItsFrustumExceptIgnoredLayersAndShaders)
{
    Quelt::Material* plain = MaterialFor(ShaderWithPasses("Plain", {"plain"}));
    // A material whose shader ignores projectors. It shares a renderer with a plain one below,
    // which shows that the choice is made per material slot and not per renderer.
    Quelt::Material* aloof =
        MaterialFor(ShaderWithPasses("Aloof", {"aloof"}, "Tags { \"IgnoreProjector\" = \"True\" }"));
    Quelt::Material* decal =
        MaterialFor(ShaderWithPasses("Decal", {"decal0", "decal1"}, "Tags { \"Queue\" = \"Transparent\" }"));
    // The camera and the projector look down +z from the origin.
    MakeRenderer(Vector3f(1, 0, 10), {plain});
    MakeRenderer(Vector3f(3, 0, 10), {plain, aloof});
    MakeRenderer(Vector3f(-40, 0, 100), {plain});  // seen by the camera, outside the projector
    MakeRenderer(Vector3f(-2, 0, 10), {plain}, 4); // ignored layer
    Projector& projector = MakeProjector(decal);
    // With 60 degrees and aspect 1 the half width at depth 100 is about 57.7, so the object at x
    // -40 is inside sideways. It is the far plane at 50 that leaves it out.
    projector.SetFarClipPlane(50);
    projector.SetIgnoreLayers(1u << 4);
    Render();
    const std::vector<std::string> drawn = Drawn();
    // The opaque pass draws four plain and one aloof sub-mesh, then the
    // projector draws its two passes over the two renderers it covers, only
    // their plain slots.
    ASSERT_EQ(drawn.size(), 5u + 4u);
    // The transparent queue puts the projector's draws after the five opaque ones. They are sorted
    // because the test fixes which draws happen, not their order among themselves.
    std::vector<std::string> projected(drawn.begin() + 5, drawn.end());
    std::sort(projected.begin(), projected.end());
    EXPECT_EQ(projected, (std::vector<std::string>{"decal0@1", "decal0@3", "decal1@1", "decal1@3"}));
    // The matrices it left for the shader map the last object's space.
    const Matrix4x4f& last = GetGfxDevice().GetBuiltinParamValues().GetMatrixParam(BuiltinShaderMatrixParam(10));
    Vector3f centre;
    last.PerspectiveMultiplyPoint3(Vector3f(0, 0, 0), centre);
    // This holds whichever object was drawn last: at depth 10 the half width is about 5.77, so x 1
    // maps to about 0.59 and x 3 to about 0.76. Both objects sit at y 0, the middle of the
    // texture.
    EXPECT_GT(centre.x, 0.5f);
    EXPECT_NEAR(centre.y, 0.5f, 1e-5f);
}

TEST_F(ProjectorTest, NothingIsProjectedForACameraThatSkipsItsLayerOrWithoutAMaterial)
{
    Quelt::Material* plain = MaterialFor(ShaderWithPasses("Plain", {"plain"}));
    Quelt::Material* decal = MaterialFor(ShaderWithPasses("Decal", {"decal"}));
    MakeRenderer(Vector3f(0, 0, 10), {plain});
    Projector& projector = MakeProjector(decal, 6);
    // Clears only the projector's layer bit. The cube is on layer 0 and is still drawn.
    m_Camera->SetCullingMask(~(1u << 6));
    Render();
    EXPECT_EQ(Drawn(), std::vector<std::string>{"plain@0"});
    // The same scene with the full mask does project, so the missing draw above comes from the
    // mask alone.
    m_Camera->SetCullingMask(0xFFFFFFFFu);
    Render();
    EXPECT_EQ(Drawn(), (std::vector<std::string>{"plain@0", "decal@0"}));
    // Cleared without switching the projector off and on, so it is still registered and has to
    // cope with having no material when its turn to draw comes.
    projector.SetMaterialInstanceID(0);
    Render();
    EXPECT_EQ(Drawn(), std::vector<std::string>{"plain@0"});
}

namespace
{
// A projector as an older file stored it: the old names of the two
// orthographic fields.
struct OlderProjector
{
    PPtr<Object> gameObject;
    uint8_t enabled = 1;
    // These values, and the two orthographic ones below, differ from the projector's defaults, so
    // a field the reader skipped would show up as its default.
    float nearPlane = 0.5f, farPlane = 40, fov = 45, aspect = 1.5f;
    bool orthographic = true;
    float orthographicSize = 7;
    PPtr<MaterialReference> material;
    BitField ignore = BitField(0x30);

    static const char* GetTypeString() { return "Projector"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The same version number as the current layout, so the version cannot tell the two apart;
        // only the field names differ.
        transfer.SetVersion(2);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        // The flag is a single byte, so the stream is padded before the floats, as it is again
        // after the orthographic flag.
        transfer.Align();
        transfer.Transfer(nearPlane, "m_NearClipPlane");
        transfer.Transfer(farPlane, "m_FarClipPlane");
        transfer.Transfer(fov, "m_FieldOfView");
        transfer.Transfer(aspect, "m_AspectRatio");
        // Stored today as "m_Orthographic", and the size below as "m_OrthographicSize".
        transfer.Transfer(orthographic, "m_IsOrthoGraphic");
        transfer.Align();
        transfer.Transfer(orthographicSize, "m_OrthoGraphicSize");
        transfer.Transfer(material, "m_Material");
        transfer.Transfer(ignore, "m_IgnoreLayers");
    }
};
} // namespace

TEST_F(ProjectorTest, AnOlderFileWithTheOldOrthographicNamesReadsIntoTheNewFields)
{
    Projector::InitializeClass();
    OlderProjector older;
    TypeTree tree(kMemTypeTree);
    std::vector<uint8_t> bytes;
    BuildStoredForm(older, tree, bytes);
    Projector* projector = Make<Projector>();
    projector->Reset();
    // The old names reach the new fields only through the name conversions passed here. If one
    // were missing, the size would stay at the default 10 instead of 7.
    EXPECT_FALSE(ReadObjectBytesTolerantly(tree, bytes, *projector, &GetAllowNameConversions()).corrupted);
    EXPECT_TRUE(projector->GetOrthographic());
    EXPECT_FLOAT_EQ(projector->GetOrthographicSize(), 7);
    EXPECT_FLOAT_EQ(projector->GetFarClipPlane(), 40);
    EXPECT_FLOAT_EQ(projector->GetAspectRatio(), 1.5f);
    EXPECT_EQ(projector->GetIgnoreLayers(), 0x30u);

    // The current layout round-trips through the streamed reader and writer.
    projector->SetIgnoreLayers(0x81);
    // Only the ignored layers were changed since the old bytes were read. The near plane of 0.5
    // checked below has therefore passed through both the tolerant and the streamed reader.
    Projector* copy = Make<Projector>();
    ReadObjectBytes(WriteObjectBytes(*projector), *copy);
    EXPECT_EQ(copy->GetIgnoreLayers(), 0x81u);
    EXPECT_TRUE(copy->GetOrthographic());
    EXPECT_FLOAT_EQ(copy->GetNearClipPlane(), 0.5f);
}
