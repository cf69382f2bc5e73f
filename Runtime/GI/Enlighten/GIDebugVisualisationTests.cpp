// The GI debug view's selection over a scene mapping: its instance list,
// skips and automatic cycle; and its drawing on the recording device: the
// bounds outline, the framed corner texture, the UV layout in wireframe and
// the camera's call at the end of its render.

#include "Runtime/GI/Enlighten/GIDebugVisualisation.h"

#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GfxDevice/MeshVertexFormat.h"
#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Lighting/GlobalShaderState.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/Rendering/CameraForTests.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Shaders/ActiveColorSpaceForTests.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderAssetsForTests.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"
#include "Tests/Support/Meshes/MeshFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace GIDebugVisualisationTests
{
// Fixture for the selection tests, which need no device. Map fills the scene mapping of the
// settings object installed in the manager context, and m_State, a state of the test's own, reads
// its renderers from there. Call Map before SetCycleMode(true), as turning the cycle on selects
// the first renderer at once.
class GIDebugView : public ProducedObjectsTestBase
{
protected:
    void SetUp() override
    {
        ProducedObjectsTestBase::SetUp();
        m_Settings = Make<LightmapSettings>();
        m_Settings->Reset();
        SetManagerInContext(ManagerContext::kLightmapSettings, m_Settings);
    }
    void TearDown() override
    {
        // Taken out of the context before the base class tears down, so that nothing running there
        // can still reach this test's settings through it.
        SetManagerInContext(ManagerContext::kLightmapSettings, nullptr);
        ProducedObjectsTestBase::TearDown();
    }
    // One renderer record per entry: the system index each renderer is in.
    void Map(const std::vector<int>& systemOfRenderer, int systemCount)
    {
        EnlightenSceneMapping& mapping = m_Settings->GetEnlightenSceneMapping();
        for (int s = 0; s < systemCount; ++s)
        {
            EnlightenSystemInformation system;
            // The hash is what tells systems apart, so each gets its own: system 0 has (1, 7) and
            // system 1 has (2, 7).
            system.inputSystemHash = Hash128(uint64_t(s + 1), 7);
            system.rendererIndex = 0;
            mapping.GetSystems().push_back(system);
        }
        for (size_t i = 0; i < systemOfRenderer.size(); ++i)
        {
            EnlightenRendererInformation record;
            // A record refers to its renderer as a plain Object and the selection works on
            // instance IDs, so any object with an ID will do here and no mesh or device is needed.
            Object* renderer = Make<Texture2D>();
            m_Renderers.push_back(renderer->GetInstanceID());
            record.renderer = PPtr<Object>(renderer->GetInstanceID());
            record.systemId = systemOfRenderer[i];
            mapping.GetRenderers().push_back(record);
        }
        // The index is built from the records, so it has to be rebuilt once they have all been
        // added.
        mapping.RebuildRendererIndex();
    }
    LightmapSettings* m_Settings = nullptr;
    // Instance IDs in mapping order, so m_Renderers[i] is the renderer expected at cycle index i.
    std::vector<int> m_Renderers;
    GIDebugVisualisation m_State;
};

TEST_F(GIDebugView, TheStateExistsFromStartUpAndIsTheModulesDebugView)
{
    // Asserted rather than expected, as the lines below dereference both pointers.
    ASSERT_TRUE(HasGIDebugVisualisation());
    ASSERT_TRUE(HasEnlightenRuntimeManager());
    EXPECT_EQ(GetEnlightenRuntimeManager()->GetDebugVisualisation(), GetGIDebugVisualisation());
    // This reads the one state of the process, not m_State, so it holds only while tests that
    // change that state put it back.
    EXPECT_EQ(GetGIDebugVisualisation()->GetTexType(), 3);
}

TEST_F(GIDebugView, AnEmptyMappingSelectsNothing)
{
    m_State.SetCycleMode(true);
    EXPECT_TRUE(m_State.GetCycleMode());
    EXPECT_EQ(m_State.GetSelectedRenderer(), 0);
    // With no instances there is no length to wrap by, so both skips have to return before any
    // modulo. The ID 0 stands for no renderer.
    m_State.CycleSkipInstances(1);
    m_State.CycleSkipSystems(-1);
    EXPECT_EQ(m_State.GetSelectedRenderer(), 0);
}

TEST_F(GIDebugView, SkippingInstancesWrapsBothWays)
{
    Map({0, 0, 1}, 2);
    m_State.SetCycleMode(true);
    EXPECT_EQ(m_State.GetSelectedRenderer(), m_Renderers[0]);
    // One step back from index 0 in a list of three wraps to 2, the only renderer of system 1,
    // hence the hash (2, 7) below.
    m_State.CycleSkipInstances(-1);
    EXPECT_EQ(m_State.GetIndex(), 2);
    EXPECT_EQ(m_State.GetSelectedRenderer(), m_Renderers[2]);
    EXPECT_EQ(m_State.GetSystemHash(), Hash128(2, 7));
    // More than two laps at once: (2 + 7) % 3 = 0.
    m_State.CycleSkipInstances(7);
    EXPECT_EQ(m_State.GetIndex(), 0);
    // Turning the cycle off clears the selection.
    m_State.SetCycleMode(false);
    EXPECT_EQ(m_State.GetSelectedRenderer(), 0);
    EXPECT_EQ(m_State.GetIndex(), 0);
}

TEST_F(GIDebugView, SkippingSystemsPassesRenderersOfTheSameSystem)
{
    Map({0, 0, 1, 1}, 2);
    m_State.SetCycleMode(true);
    // From index 0 the walk passes index 1, which has the same hash, and stops at 2. The next skip
    // passes 3 and wraps to 0.
    m_State.CycleSkipSystems(1);
    EXPECT_EQ(m_State.GetIndex(), 2);
    m_State.CycleSkipSystems(1);
    EXPECT_EQ(m_State.GetIndex(), 0);
    // Going back stops at the first renderer met of another system, which is that system's last
    // one: 3 here, where a forward skip stopped at 2.
    m_State.CycleSkipSystems(-1);
    EXPECT_EQ(m_State.GetIndex(), 3);
    // A huge count from a script ends where stepping one by one would: the
    // walk alternates between indices 3 and 1 from here, and an even count
    // comes back to 3.
    m_State.CycleSkipSystems(-2147483647 - 1);
    EXPECT_EQ(m_State.GetIndex(), 3);
    // An odd count, so the alternation ends on the other index: from 3 the walk passes 2 and stops
    // at 1.
    m_State.CycleSkipSystems(-2147483647);
    EXPECT_EQ(m_State.GetIndex(), 1);
}

TEST_F(GIDebugView, OneSharedSystemStopsAfterALapAndKeepsTheSelection)
{
    Map({0, 0, 0}, 1);
    m_State.SetCycleMode(true);
    // Moves off index 0 first, so that a selection that was kept can be told from one that was
    // reset to the start.
    m_State.CycleSkipInstances(1);
    // No renderer has another hash, so the search has to end after one lap instead of running for
    // ever, and leave index 1 selected.
    m_State.CycleSkipSystems(1);
    EXPECT_EQ(m_State.GetIndex(), 1);
    EXPECT_EQ(m_State.GetSelectedRenderer(), m_Renderers[1]);
}

TEST_F(GIDebugView, TheCycleStepsOncePastItsIntervalUnlessPaused)
{
    Map({0, 1}, 2);
    m_State.SetCycleIntervalForTests(0.0f);
    m_State.SetCycleMode(true);
    m_State.SetPaused(true);
    // A time far beyond the next cycle time, so that only the pause can hold the step back.
    m_State.AdvanceCycle(1e12);
    EXPECT_EQ(m_State.GetIndex(), 0);
    m_State.SetPaused(false);
    m_State.AdvanceCycle(1e12);
    EXPECT_EQ(m_State.GetIndex(), 1);
    // The same time again. With a zero interval the next step is due at 1e12 itself, and a time
    // equal to it is not yet past it. A wrong step would show, as two renderers would wrap from 1
    // to 0.
    m_State.AdvanceCycle(1e12);
    EXPECT_EQ(m_State.GetIndex(), 1) << "the next step is due after the interval";
}

// The limits are the screen less ten pixels each way. On 1024 x 768 that is 1014 x 758: a 256 x
// 128 texture takes the full width and 1014 * 128 / 256 = 507 rows. For 64 x 256 the height limit
// gives 758 * 64 / 256 = 189.5, cut to 189. A 3 x 3 texture is enlarged to the smaller limit, 470.
TEST(GIDebugTextureRect, TheTextureFitsTheScreenLessTenPixelsKeepingItsAspect)
{
    const struct
    {
        int sw, sh, tw, th, w, h;
    } cases[] = {
        {1024, 768, 256, 128, 1014, 507},
        // Taller than wide: the height limit decides.
        {1024, 768, 64, 256, 189, 758},
        {640, 480, 3, 3, 470, 470},
    };
    for (const auto& c : cases)
    {
        int w = 0, h = 0;
        ComputeGIDebugTextureRect(c.sw, c.sh, c.tw, c.th, w, h);
        EXPECT_EQ(w, c.w) << c.tw << "x" << c.th;
        EXPECT_EQ(h, c.h) << c.tw << "x" << c.th;
    }
}

namespace
{
// A screen of fixed size, so that the corner rectangles expected below do not depend on the
// machine: a 256 x 128 texture comes out as 1014 x 507.
class FixedScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 1024; }
    int GetHeight() const override { return 768; }
};

// The shaders of the frame and outline, of the texture and of the UV layout, by the names the
// state looks them up with.
const char* const kDebugShaderNames[] = {"Unlit/Color", "Hidden/GIDebug/TextureUV", "Hidden/GIDebug/UV1sAsPositions"};

// Takes the place of the camera's render step and draws nothing, so Camera::Render goes on to its
// end without a render loop.
void NoRenderLoop(Camera&, CullResults&) {}

// Fixture for the drawing tests. It swaps in a recording device, a script mapper, lightmap
// settings and a fixed screen, and the tests then read the recorded calls and the state's
// materials. No debug shader is there at first: a test adds those it needs, since the state finds
// them by name and leaves out what lacks one.
class GIDebugDrawing : public CameraTestBaseOver<ShaderAssetTest>
{
protected:
    void SetUp() override
    {
        CameraTestBaseOver<ShaderAssetTest>::SetUp();
        Quelt::InitializeMessageIdentifiers();
        Renderer::InitializeClass();
        MeshFilter::InitializeClass();
        MeshRenderer::InitializeClass();
        Quelt::InitializeMessageHandlers();
        m_Recording = std::make_unique<RecordingGfxDevice>();
        m_Scope = std::make_unique<ScopedMainGfxDevice>(*m_Recording);
        // Declarations kept from an earlier device must not be used with this one. TearDown
        // forgets them again while the recording device still exists.
        GetMeshVertexFormatManager().ForgetVertexDeclarations();
        m_Mapper = Make<ScriptMapper>();
        m_PreviousMapper = GetManagerPtrFromContext(ManagerContext::kScriptMapper);
        SetManagerInContext(ManagerContext::kScriptMapper, m_Mapper);
        m_Settings = Make<LightmapSettings>();
        m_Settings->Reset();
        SetManagerInContext(ManagerContext::kLightmapSettings, m_Settings);
        m_PreviousScreen = GetScreenManagerPtr();
        SetScreenManager(&m_Screen);
        m_Cube = Keep(MakeCubeMesh());
        m_Texture = Keep(CreateGIAtlasTexture(256, 128, kTexFormatRGBA32, 0, "texture"));
        m_State = std::make_unique<GIDebugVisualisation>();
    }
    void TearDown() override
    {
        // The state goes first because its destructor destroys the texture and materials it made,
        // which should happen while the device and managers it used are still in place.
        m_State.reset();
        for (int id : m_Objects)
            if (Object* go = Object::IDToPointer(id))
                DestroyObjectHighLevel(go);
        Quelt::CleanupMessageHandlers();
        SetScreenManager(m_PreviousScreen);
        SetManagerInContext(ManagerContext::kLightmapSettings, nullptr);
        SetManagerInContext(ManagerContext::kScriptMapper, m_PreviousMapper);
        CameraTestBaseOver<ShaderAssetTest>::TearDown();
        GetMeshVertexFormatManager().ForgetVertexDeclarations();
        // The scope refers to the recording device, so it has to end before the device is
        // destroyed.
        m_Scope.reset();
        m_Recording.reset();
    }
    void AddShader(const char* name)
    {
        // The texture shader declares its texture, as a material sets only
        // the textures its shader has.
        const std::string properties = std::string(name) == "Hidden/GIDebug/TextureUV"
                                           ? "Properties { _MainTex (\"T\", 2D) = \"white\" {} } "
                                           : "";
        m_Mapper->AddShader(*MakeShader(std::string("Shader \"") + name + "\" { " + properties + "SubShader { Pass { " +
                                        ShaderProgramsForTests() + " } } }"));
    }
    void AddAllShaders()
    {
        for (const char* name : kDebugShaderNames)
            AddShader(name);
    }
    // A cube renderer at the position, mapped into system 0 with the
    // realtime scale and offset.
    MeshRenderer& MakeMappedRenderer(const Vector3f& position, const Vector4f& st)
    {
        Quelt::GameObject& go =
            CreateGameObjectWithComponents("Thing", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        // Noted for TearDown, which destroys the game object together with its components.
        m_Objects.push_back(go.GetInstanceID());
        go.QueryComponent<Transform>()->SetPosition(position);
        go.QueryComponent<MeshFilter>()->SetSharedMesh(PPtr<Mesh>(m_Cube->GetInstanceID()));
        MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(
            PPtr<Quelt::Material>(MakeMaterial(MakeShader(ErrorShaderTextForTests()))->GetInstanceID()), 0);
        EnlightenSceneMapping& mapping = m_Settings->GetEnlightenSceneMapping();
        // The system is made by the first call only. Later calls add their renderer to the same
        // one, so that all share the hash (5, 5).
        if (mapping.GetSystems().empty())
        {
            EnlightenSystemInformation system;
            system.inputSystemHash = Hash128(5, 5);
            mapping.GetSystems().push_back(system);
        }
        EnlightenRendererInformation record;
        record.renderer = PPtr<Object>(renderer.GetInstanceID());
        record.dynamicLightmapSTInSystem = st;
        record.systemId = 0;
        mapping.GetRenderers().push_back(record);
        // Every record is in system 0, so its size is the number of records: 1 after the first
        // call and 2 after the second.
        mapping.GetSystems()[0].rendererSize = uint32_t(mapping.GetRenderers().size());
        mapping.RebuildRendererIndex();
        return renderer;
    }
    // The recorded calls of the drawing's interest, by name.
    std::vector<std::string> Outline() const
    {
        static const std::set<std::string> wanted = {"ImmediateBegin", "ImmediateEnd", "SetViewport", "SetWireframe",
                                                     "DrawBuffers"};
        std::vector<std::string> out;
        for (const RecordedGfxCall& call : m_Recording->GetCalls())
            if (wanted.count(call.name) != 0)
                out.push_back(call.name);
        return out;
    }
    // The vertices given between the n-th ImmediateBegin and its end.
    std::vector<Vector3f> ImmediateVertices(int n, const char* what = "ImmediateVertex") const
    {
        std::vector<Vector3f> out;
        // Starts at -1 so that the first ImmediateBegin is number 0. For n = 1 the first begin
        // gives 0 and is passed over, and the second gives 1 and opens the range. An n with no
        // such begin gives an empty list.
        int begins = -1;
        bool inside = false;
        for (const RecordedGfxCall& call : m_Recording->GetCalls())
        {
            const std::string name = call.name;
            if (name == "ImmediateBegin")
                inside = ++begins == n;
            else if (name == "ImmediateEnd")
                inside = false;
            else if (inside && name == what)
                out.push_back(
                    Vector3f(std::stof(call.args.at(0)), std::stof(call.args.at(1)), std::stof(call.args.at(2))));
        }
        return out;
    }
    // Reads a vector property through the colour getter, with x, y, z, w in r, g, b, a. The
    // texture shader must have been added, as the material is null without it.
    Vector4f TextureMaterialVector(const char* name)
    {
        const ColorRGBAf c = m_State->GetTextureMaterial()->GetColor(ShaderLang::FastPropertyName(name));
        return Vector4f(c.r, c.g, c.b, c.a);
    }

    std::unique_ptr<RecordingGfxDevice> m_Recording;
    // Declared after the device it refers to, so that it is also destroyed before it.
    std::unique_ptr<ScopedMainGfxDevice> m_Scope;
    ScriptMapper* m_Mapper = nullptr;
    Object* m_PreviousMapper = nullptr;
    LightmapSettings* m_Settings = nullptr;
    FixedScreen m_Screen;
    ScreenManager* m_PreviousScreen = nullptr;
    Mesh* m_Cube = nullptr;
    Texture2D* m_Texture = nullptr;
    std::vector<int> m_Objects;
    std::unique_ptr<GIDebugVisualisation> m_State;
};
} // namespace

TEST_F(GIDebugDrawing, TheBoundsTheFramedCornerTextureAndTheLayoutInWireframe)
{
    AddAllShaders();
    // Four different values, so that a swapped or dropped component shows.
    const Vector4f st(0.5f, 0.25f, 0.125f, 0.75f);
    MeshRenderer& renderer = MakeMappedRenderer(Vector3f(3, 1, -2), st);
    const AABB bounds = renderer.GetWorldAABBUpdated();
    GfxDevice& device = GetGfxDevice();
    // A viewport and a projection of known values, set so that the end of the test can tell
    // whether the drawing put them back.
    device.SetViewport(RectT<int>(0, 0, 1024, 768));
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.25f, 0.5f, 100.0f);
    device.SetProjectionMatrix(projection);
    // Drops the calls made while setting up, such as the SetViewport above, which would otherwise
    // be counted with the drawing's own.
    m_Recording->ClearCalls();

    m_State->DrawForObject(m_Texture, &renderer, 3);

    // In order: the outline's lines, the frame's quad in its viewport, the texture's quad in a
    // smaller one, then the mesh drawn between the two wireframe calls, and the old viewport
    // again. The layout sets no viewport of its own, so it falls exactly over the texture.
    EXPECT_EQ(Outline(), (std::vector<std::string>{"ImmediateBegin", "ImmediateEnd", "SetViewport", "ImmediateBegin",
                                                   "ImmediateEnd", "SetViewport", "ImmediateBegin", "ImmediateEnd",
                                                   "SetWireframe", "DrawBuffers", "SetWireframe", "SetViewport"}));
    // The texture is 1014 x 507 at (5, 5). The frame is one pixel larger on each side, hence (4,
    // 4) and 1016 x 509.
    EXPECT_EQ(m_Recording->CallTexts("SetViewport"),
              (std::vector<std::string>{"SetViewport((4 4 1016 509))", "SetViewport((5 5 1014 507))",
                                        "SetViewport((0 0 1024 768))"}));
    const std::vector<std::string> begins = m_Recording->CallTexts("ImmediateBegin");
    ASSERT_EQ(begins.size(), 3u);
    // Seventeen characters take in the comma after the first argument, so that the whole mode
    // number is compared.
    EXPECT_EQ(begins[0].substr(0, 17), "ImmediateBegin(3,") << "lines";
    EXPECT_EQ(begins[1].substr(0, 17), "ImmediateBegin(2,") << "quads";
    EXPECT_EQ(m_Recording->CallTexts("SetWireframe"),
              (std::vector<std::string>{"SetWireframe(true)", "SetWireframe(false)"}));

    // Twelve distinct edges of the box grown by 1 %, each along one axis.
    const std::vector<Vector3f> lines = ImmediateVertices(0);
    ASSERT_EQ(lines.size(), 24u);
    // The box grows about its centre: only the extent is scaled, so opposite faces move out by the
    // same amount.
    const Vector3f lo = bounds.GetCenter() - bounds.GetExtent() * 1.01f;
    const Vector3f hi = bounds.GetCenter() + bounds.GetExtent() * 1.01f;
    std::set<std::vector<int>> edges;
    for (size_t i = 0; i < lines.size(); i += 2)
    {
        // Six entries, the two ends' low (0) or high (1) side for each axis in turn. The edge from
        // (lo, lo, lo) to (hi, lo, lo) gives 0 1 0 0 0 0.
        std::vector<int> key;
        int differing = 0;
        for (int axis = 0; axis < 3; ++axis)
        {
            for (const Vector3f& p : {lines[i], lines[i + 1]})
            {
                const bool atLo = std::fabs(p[axis] - lo[axis]) < 1e-4f, atHi = std::fabs(p[axis] - hi[axis]) < 1e-4f;
                ASSERT_TRUE(atLo || atHi) << i << " axis " << axis << " " << p[axis];
                key.push_back(atHi ? 1 : 0);
            }
            // Compares the two ends just added for this axis. An edge of the box changes side on
            // one axis only, while a diagonal would count two or three.
            differing += key[key.size() - 2] != key.back() ? 1 : 0;
        }
        EXPECT_EQ(differing, 1) << i;
        edges.insert(key);
    }
    EXPECT_EQ(edges.size(), 12u);
    // The unit quad, corners as positions and texture coordinates alike.
    const std::vector<Vector3f> corners = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int quad : {1, 2})
    {
        EXPECT_EQ(ImmediateVertices(quad), corners) << quad;
        EXPECT_EQ(ImmediateVertices(quad, "ImmediateTexCoordAll"), corners) << quad;
    }

    // What the materials were given, and the renderer's own scale and
    // offset for its layout.
    const ColorRGBAf layout(125.0f / 255.0f, 176.0f / 255.0f, 250.0f / 255.0f, 95.0f / 255.0f);
    EXPECT_EQ(m_State->GetFrameMaterial()->GetColor(ShaderLang::FastPropertyName("_Color")), ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(m_State->GetUVLayoutMaterial()->GetColor(ShaderLang::FastPropertyName("_Color")), layout);
    EXPECT_EQ(m_State->GetTextureMaterial()->GetTexture(ShaderLang::FastPropertyName("_MainTex")), m_Texture);
    // The layout draw has to set both built-in vectors to the mapped scale and offset, not just
    // the dynamic one.
    EXPECT_EQ(GetBuiltinVectorByName("quelt_DynamicLightmapST"), st);
    EXPECT_EQ(GetBuiltinVectorByName("quelt_LightmapST"), st);
    // The device's matrices come back.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(device.GetProjectionMatrix().m_Data[i], projection.m_Data[i]) << i;
    EXPECT_EQ(device.GetViewport(), RectT<int>(0, 0, 1024, 768));
}

// One state draws all twelve combinations in turn, so each draw has to set every property again:
// after type 6 sets _StaticUV1 to 1, type 1 must bring it back to 0.
TEST_F(GIDebugDrawing, EachTextureTypeDecodesAsItsTableSays)
{
    AddAllShaders();
    MeshRenderer& renderer = MakeMappedRenderer(Vector3f(0, 0, 0), Vector4f(1, 1, 0, 0));
    const struct
    {
        int type;
        float staticUV1;
        Vector4f decode;
        bool convertInGamma;
    } cases[] = {
        {2, 0, Vector4f(97, 1, 0, 0), true},  {3, 0, Vector4f(5, 1, 0, 0), true},
        {5, 1, Vector4f(5, 1, 0, 0), false},  {6, 1, Vector4f(-1, 1, 0, 0), false},
        {1, 0, Vector4f(-1, 1, 0, 0), false}, {7, 0, Vector4f(-1, 1, 0, 0), false},
    };
    for (int space : {kGammaColorSpace, kLinearColorSpace})
    {
        ScopedActiveColorSpace colourSpace(space);
        for (const auto& c : cases)
        {
            m_State->DrawForObject(m_Texture, &renderer, c.type);
            EXPECT_EQ(m_State->GetTextureMaterial()->GetFloat(ShaderLang::FastPropertyName("_StaticUV1")), c.staticUV1)
                << c.type;
            EXPECT_EQ(TextureMaterialVector("_Decode_HDR"), c.decode) << c.type;
            // Needs both a type that converts and gamma space: type 3 gives 1 in gamma and 0 in
            // linear, and type 5 gives 0 in both.
            EXPECT_EQ(m_State->GetTextureMaterial()->GetFloat(ShaderLang::FastPropertyName("_ConvertToLinearSpace")),
                      c.convertInGamma && space == kGammaColorSpace ? 1.0f : 0.0f)
                << c.type << " in space " << space;
        }
    }
    // The last draw was type 7, which does not use the static UVs, so the layout material must be
    // back at 0 too.
    EXPECT_EQ(m_State->GetUVLayoutMaterial()->GetFloat(ShaderLang::FastPropertyName("_StaticUV1")), 0.0f);
}

TEST_F(GIDebugDrawing, AMissingShaderLeavesOutWhatNeedsItUntilItIsThere)
{
    MeshRenderer& renderer = MakeMappedRenderer(Vector3f(0, 0, 0), Vector4f(1, 1, 0, 0));
    // No shader at all: nothing is drawn, and no material is made.
    m_Recording->ClearCalls();
    m_State->DrawForObject(m_Texture, &renderer, 3);
    EXPECT_TRUE(Outline().empty());
    // Asking for the material here fails as well, and that must not be remembered: the same state
    // has to find the shader once it is added below.
    EXPECT_EQ(m_State->GetFrameMaterial(), nullptr);
    // The outline needs only the colour shader; the corner needs both of its
    // own, and the layout is drawn only over a drawn corner.
    AddShader("Unlit/Color");
    // The layout's shader is there but the texture's is not, so neither the frame nor the layout
    // may appear, although their own materials can be made.
    AddShader("Hidden/GIDebug/UV1sAsPositions");
    m_Recording->ClearCalls();
    m_State->DrawForObject(m_Texture, &renderer, 3);
    EXPECT_EQ(Outline(), (std::vector<std::string>{"ImmediateBegin", "ImmediateEnd"}));
    AddShader("Hidden/GIDebug/TextureUV");
    m_Recording->ClearCalls();
    m_State->DrawForObject(m_Texture, &renderer, 3);
    // One call to turn wireframe on and one to turn it off, which shows that the layout is now
    // drawn.
    EXPECT_EQ(m_Recording->CountCalls("SetWireframe"), 2);
    EXPECT_EQ(m_Recording->CallTexts("SetViewport").size(), 3u);
    // The materials are made once.
    Quelt::Material* frame = m_State->GetFrameMaterial();
    m_State->DrawForObject(m_Texture, &renderer, 3);
    EXPECT_EQ(m_State->GetFrameMaterial(), frame);
    // Without a texture or an object, nothing.
    m_Recording->ClearCalls();
    m_State->DrawForObject(nullptr, &renderer, 3);
    m_State->DrawForObject(m_Texture, nullptr, 3);
    EXPECT_TRUE(Outline().empty());
}

TEST_F(GIDebugDrawing, TheCameraDrawsTheViewAtTheEndOfItsRender)
{
    AddAllShaders();
    MakeMappedRenderer(Vector3f(0, 0, 0), Vector4f(1, 1, 0, 0));
    MakeMappedRenderer(Vector3f(2, 0, 0), Vector4f(1, 1, 0, 0));
    // The state of the process, since that is the one the camera draws, and not the fixture's
    // m_State. Whatever is changed on it here has to be put back at the end.
    GIDebugVisualisation& state = *GetGIDebugVisualisation();
    // Without a wait between steps, a render that reaches the view moves the index on, so the
    // index shows whether it was called.
    state.SetCycleIntervalForTests(0.0f);
    state.SetCycleMode(true);
    ASSERT_EQ(state.GetIndex(), 0);
    SetCameraRenderStep(&NoRenderLoop);
    // The view's own step shows that the camera called it: the cycle moves
    // on at each enabled camera's render, or a standalone one.
    const struct
    {
        bool enabled;
        int flags;
        int index;
    } cases[] = {{true, 0, 1}, {false, 0, 1}, {false, kRenderFlagStandalone, 0}};
    for (const auto& c : cases)
    {
        Camera* camera = MakeCameraObject(0.0f, true);
        camera->SetEnabled(c.enabled);
        CullResults results;
        if (c.enabled)
            camera->Cull(results);
        else
            camera->StandaloneCull(nullptr, "", results);
        ASSERT_TRUE(results.isValid);
        camera->Render(results, c.flags);
        EXPECT_EQ(state.GetIndex(), c.index) << c.enabled << " " << c.flags;
    }
    // The render step and the state outlive this test. Turning the cycle off also clears the
    // selection, which names a renderer about to be destroyed, and 2.0 is the interval the class
    // starts with.
    SetCameraRenderStep(nullptr);
    state.SetCycleMode(false);
    state.SetCycleIntervalForTests(2.0f);
}
} // namespace GIDebugVisualisationTests
