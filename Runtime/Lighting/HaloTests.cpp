/*
 * Checks halo records, fading, vertex layout and culling directly on the manager, then whole draws
 * and the component through a recording device. The plain tests feed records and view positions by
 * hand, so expected values can be worked out on paper. The fixture supplies what a draw needs: a
 * device, a script mapper holding the halo shader, and a current camera. Since the manager is
 * shared by the process, each test that adds records removes them through a scope object.
 */
#include "Runtime/Lighting/Halo.h"
#include "Runtime/Lighting/HaloManager.h"

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MeshVertexFormat.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderAssetsForTests.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Tests/Support/GfxDevice/DrawStateRecordingDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Records left by a test go with it: the manager is process-wide.
struct HaloManagerScope
{
    ~HaloManagerScope()
    {
        // Handles are collected first because DeleteHalo erases from the very vector GetRecords
        // refers to, which would break a loop over it.
        std::vector<int> handles;
        for (const HaloRecord& r : GetHaloManager().GetRecords())
            handles.push_back(r.handle);
        for (int h : handles)
            GetHaloManager().DeleteHalo(h);
    }
};
} // namespace

TEST(HaloManager, HandlesGrowPastLiveRecordsAndTheLastOneComesBack)
{
    HaloManagerScope scope;
    HaloManager& halos = GetHaloManager();
    // The handle values below hold just for an empty manager, where numbering starts at 1.
    ASSERT_EQ(halos.GetCount(), 0u);
    const int a = halos.AddHalo(), b = halos.AddHalo(), c = halos.AddHalo();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 3);
    const HaloRecord* fresh = halos.Find(b);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->size, 1.0f);
    EXPECT_EQ(fresh->layerMask, 1u);
    EXPECT_EQ(fresh->color.a, 255);
    halos.UpdateHalo(b, Vector3f(1, 2, 3), ColorRGBA32(9, 8, 7, 6), 4, 8);
    // No record has handle 77, so this must pass without effect, as must the deletion below.
    halos.UpdateHalo(77, Vector3f(1, 2, 3), ColorRGBA32(9, 8, 7, 6), 4, 8);
    EXPECT_EQ(halos.Find(b)->size, 4.0f);
    halos.DeleteHalo(b);
    halos.DeleteHalo(77);
    ASSERT_EQ(halos.GetCount(), 2u);
    EXPECT_EQ(halos.GetRecords()[0].handle, 1);
    EXPECT_EQ(halos.GetRecords()[1].handle, 3);
    // The last handle is 3, so the new one is 4; the gap left by 2 is not filled.
    EXPECT_EQ(halos.AddHalo(), 4);
    halos.DeleteHalo(4);
    // With 4 deleted the last record is 3 again, so 4 is handed out a second time.
    EXPECT_EQ(halos.AddHalo(), 4);
    // The manager draws at queue 3000 while it holds records.
    bool listed = false;
    for (const auto& entry : GetRenderManager().GetRenderObjects())
        listed |= entry.second == static_cast<RenderObject*>(&halos) && entry.first == 3000;
    EXPECT_TRUE(listed);
}

TEST(HaloManager, DepthFadesTheColourInsideTwiceTheRadius)
{
    struct Case
    {
        float z, size;
        int k; // 256 = full colour
    } cases[] = {
        {-3, 2, 129}, {-4, 2, 256}, {-10, 2, 256}, {-3.5f, 2, 192}, {-2, 2, 1}, {-2.002f, 2, 1},
    };
    // For z -3.5 and size 2: 255 * 1.75 - 255 + 0.5 is 191.75, floored to 191, plus 1 gives 192.
    // For z -2.002 the sum is about 0.755, which floors to 0 and gives 1, the same as at exactly
    // one radius.
    for (const Case& c : cases)
    {
        const ColorRGBA32 faded = FadeHaloColor(ColorRGBA32(200, 100, 255, 255), c.z, c.size);
        EXPECT_EQ(faded.r, 200 * c.k / 256) << c.z;
        EXPECT_EQ(faded.g, 100 * c.k / 256) << c.z;
        EXPECT_EQ(faded.b, 255 * c.k / 256) << c.z;
        EXPECT_EQ(faded.a, 255 * c.k / 256) << c.z;
    }
}

TEST(HaloManager, OneHaloIsAFanOfEightTrianglesInTwentyOneVertices)
{
    HaloRecord halo;
    halo.viewPosition = Vector3f(1, 2, -10);
    halo.size = 2;
    halo.color = ColorRGBA32(10, 20, 30, 40);
    // One vertex more than a halo needs, filled with a known pattern, shows whether the builder
    // writes too far.
    HaloVertex v[kHaloVerticesPerHalo + 1];
    std::memset(static_cast<void*>(v), 0xAB, sizeof(v));
    BuildHaloVertices(halo, false, true, v);
    EXPECT_EQ(v[kHaloVerticesPerHalo].color.r, 0xAB) << "nothing written past the 21st";
    const Vector3f m(1, 2, -10 + 0.333f * 2);
    // Twelve of the 21 places hold the centre: both ends and the odd ones. The other nine are the
    // ring, checked below.
    for (int i : {0, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 20})
    {
        EXPECT_EQ(v[i].position, m) << i;
        EXPECT_EQ(v[i].uv[0], 0.5f);
        EXPECT_EQ(v[i].uv[1], 0.5f);
    }
    // Offsets of one radius, 2, around the centre (1, 2): left is x -1, right is x 3, bottom y 0,
    // top y 4. Place 18 repeats place 2 to close the fan.
    struct Ring
    {
        int index;
        float x, y, u, v;
    } ring[] = {{2, -1, 2, 0, 0.5f}, {4, -1, 0, 0, 0},    {6, 1, 0, 0.5f, 0}, {8, 3, 0, 1, 0},     {10, 3, 2, 1, 0.5f},
                {12, 3, 4, 1, 1},    {14, 1, 4, 0.5f, 1}, {16, -1, 4, 0, 1},  {18, -1, 2, 0, 0.5f}};
    for (const Ring& r : ring)
    {
        EXPECT_EQ(v[r.index].position, Vector3f(r.x, r.y, -10)) << r.index;
        EXPECT_EQ(v[r.index].uv[0], r.u) << r.index;
        EXPECT_EQ(v[r.index].uv[1], r.v) << r.index;
    }
    // Full colour this far out, red and blue swapped for a BGRA device.
    EXPECT_EQ(v[0].color.r, 30);
    EXPECT_EQ(v[0].color.g, 20);
    EXPECT_EQ(v[0].color.b, 10);
    // At z -10 the halo is beyond two radii, 4, so alpha keeps its 40, and the red and blue swap
    // leaves it alone.
    EXPECT_EQ(v[0].color.a, 40);
}

TEST(HaloManager, CullingKeepsTheHalosInFrontOnTheCamerasLayers)
{
    HaloManagerScope scope;
    HaloManager& halos = GetHaloManager();
    struct Case
    {
        float z;
        uint32_t layer;
        bool visible;
    } cases[] = {{-3, 1, true}, {-1.9f, 1, false}, {-2, 1, true}, {-3, 4, false}, {5, 1, false}};
    // The manager starts empty, so the five cases get handles 1 to 5 in order and the checks below
    // can name them.
    for (const Case& c : cases)
        halos.UpdateHalo(halos.AddHalo(), Vector3f(0, 0, c.z), ColorRGBA32(255, 255, 255, 255), 2, c.layer);
    // The identity matrix makes world z the view z, and ~4u leaves out the one layer bit that case
    // four uses. Cases one and three remain; the third sits exactly at the limit of one radius.
    const std::vector<HaloRecord> visible = halos.CullHalos(~4u, Matrix4x4f::identity);
    ASSERT_EQ(visible.size(), 2u);
    EXPECT_EQ(visible[0].handle, 1);
    EXPECT_EQ(visible[1].handle, 3);
    // The returned copies must carry the view position, not just the stored records.
    EXPECT_EQ(visible[1].viewPosition.z, -2.0f);
}

namespace
{
class HaloDrawingDevice : public DrawStateRecordingDevice
{
public:
    HaloDrawingDevice()
    {
        SetDynamicGeometryBufferFactory(
            [](GfxDevice& device) -> DynamicGeometryBuffer*
            { return QUELT_NEW(ChunkedDynamicGeometryBuffer, kMemGfxDevice)(device, 1, 0, 0); });
    }
    // The vertices of each job of each schedule, and its topology.
    void ScheduleDynamicGeometryJobs(GeometryJobFunc func, const GeometryJobInstruction* instructions, int count,
                                     uint32_t fence, DynamicGeometryChunkHandle* chunk,
                                     GfxPrimitiveType topology) override
    {
        // Bytes divided by stride give vertices per block. The call is then passed on to the base
        // class, so the jobs still run and the draw has real data to compare.
        std::vector<size_t> sizes;
        for (int i = 0; i < count; ++i)
            sizes.push_back(instructions[i].vertexSize / instructions[i].vertexStride);
        schedules.push_back(sizes);
        topologies.push_back(topology);
        DrawStateRecordingDevice::ScheduleDynamicGeometryJobs(func, instructions, count, fence, chunk, topology);
    }
    std::vector<std::vector<size_t>> schedules;
    std::vector<GfxPrimitiveType> topologies;
};

class HaloDrawingTest : public ShaderAssetTest
{
protected:
    void SetUp() override
    {
        ShaderAssetTest::SetUp();
        Quelt::InitializeMessageIdentifiers();
        // Registers the handler through which a transform change reaches the halo; without it a
        // moved object would leave its record behind.
        Halo::InitializeClass();
        Quelt::InitializeMessageHandlers();
        m_Device = std::make_unique<HaloDrawingDevice>();
        m_Scope = std::make_unique<ScopedMainGfxDevice>(*m_Device);
        // Repeated in TearDown, so declarations made with one test's device are not carried over
        // to another's.
        GetMeshVertexFormatManager().ForgetVertexDeclarations();
        m_Mapper = Make<ScriptMapper>();
        // Kept so that TearDown can put the former mapper back into the shared context.
        m_PreviousMapper = GetManagerPtrFromContext(ManagerContext::kScriptMapper);
        SetManagerInContext(ManagerContext::kScriptMapper, m_Mapper);
        Shader* shader =
            MakeShader("Shader \"Hidden/Internal-Halo\" { SubShader { Pass { " + ShaderProgramsForTests() + " } } }");
        // Must come before a halo is made: its awake asks for the material, which is looked up by
        // this shader name.
        m_Mapper->AddShader(*shader);
        Quelt::GameObject& go = CreateGameObjectWithComponents("Camera", "Transform", "Camera", nullptr);
        m_GameObjects.push_back(go.GetInstanceID());
        m_Camera = go.QueryComponent<Camera>();
        // A draw returns early when there is no current camera.
        GetRenderManager().SetCurrentCamera(m_Camera);
    }
    void TearDown() override
    {
        // Cleared before the camera's game object is destroyed, so the render manager is not left
        // pointing at it.
        GetRenderManager().SetCurrentCamera(nullptr);
        for (int id : m_GameObjects)
            if (Object* go = Object::IDToPointer(id))
                DestroyObjectHighLevel(go);
        Quelt::CleanupMessageHandlers();
        SetManagerInContext(ManagerContext::kScriptMapper, m_PreviousMapper);
        ShaderAssetTest::TearDown();
        GetMeshVertexFormatManager().ForgetVertexDeclarations();
        // The scope was built on the device, so it has to end first.
        m_Scope.reset();
        m_Device.reset();
    }
    Halo& MakeHalo(const Vector3f& position, float size)
    {
        Quelt::GameObject& go = CreateGameObjectWithComponents("Halo", "Transform", "Halo", nullptr);
        m_GameObjects.push_back(go.GetInstanceID());
        go.QueryComponent<Transform>()->SetPosition(position);
        Halo& halo = *go.QueryComponent<Halo>();
        // The setter rewrites the whole record, position included, so the record is complete when
        // the halo is returned.
        halo.SetSize(size);
        return halo;
    }
    void Draw(Shader* replacement = nullptr)
    {
        CullResults results;
        results.replacementShader = replacement;
        // Calls the drawing directly, without going through a render node queue.
        GetHaloManager().RenderRenderObject(results, CreateSharedPassContext());
    }

    // As the first member it is destroyed last, after TearDown has removed the game objects, and
    // clears whatever records remain.
    HaloManagerScope m_Halos;
    std::unique_ptr<HaloDrawingDevice> m_Device;
    std::unique_ptr<ScopedMainGfxDevice> m_Scope;
    ScriptMapper* m_Mapper = nullptr;
    Object* m_PreviousMapper = nullptr;
    std::vector<int> m_GameObjects;
    Camera* m_Camera = nullptr;
};
} // namespace

TEST_F(HaloDrawingTest, SixtyFiveHalosAreOneStripOf1365VerticesBuiltInTwoBlocks)
{
    for (int i = 0; i < 65; ++i)
        MakeHalo(Vector3f(float(i % 5), float(i / 5), 20), 1);
    // Behind the camera and too near: not drawn.
    MakeHalo(Vector3f(0, 0, -5), 1);
    // At size 1 a halo needs a depth of at least 1, so 0.5 is too near.
    MakeHalo(Vector3f(0, 0, 0.5f), 1);
    // The first round makes no job queue and the second makes one with three workers; both must
    // give the same strip.
    for (int workers : {-1, 3})
    {
        if (workers >= 0)
            CreateJobQueueWithWorkers(unsigned(workers));
        m_Device->ClearCalls();
        m_Device->schedules.clear();
        m_Device->topologies.clear();
        Matrix4x4f view;
        // A view other than identity, so that a draw which failed to restore it would show up
        // below.
        view.SetTranslate(Vector3f(0, 0, -7));
        GetGfxDevice().SetViewMatrix(view);
        Draw();
        // The strip is drawn in view space; the view comes back afterwards.
        EXPECT_EQ(GetGfxDevice().GetViewMatrix().GetPosition(), view.GetPosition());
        if (workers >= 0)
            DestroyJobQueue();
        // Built by the device's geometry jobs: one schedule of two blocks.
        ASSERT_EQ(m_Device->schedules.size(), 1u) << workers;
        // 65 halos split into 64 and 1, so 1344 and 21 vertices, 1365 together.
        EXPECT_EQ(m_Device->schedules[0], (std::vector<size_t>{64 * 21, 21}));
        EXPECT_EQ(m_Device->topologies[0], kPrimitiveTriangleStrip);
        ASSERT_EQ(m_Device->GetDraws().size(), 1u) << workers;
        const RecordedGfxDraw& draw = m_Device->GetDraws()[0];
        ASSERT_EQ(draw.ranges.size(), 1u);
        EXPECT_EQ(draw.ranges[0].topology, kPrimitiveTriangleStrip);
        EXPECT_EQ(draw.ranges[0].vertexCount, 1365u);
        ASSERT_EQ(draw.vertices[0].size(), 1365u * sizeof(HaloVertex));
        // Halo 64, the first of the second block, at its place in the strip.
        HaloVertex v;
        // 64 halos of 21 vertices come first, and place 2 within a halo is its left corner, hence
        // vertex 1346.
        std::memcpy(&v, draw.vertices[0].data() + (64 * 21 + 2) * sizeof(HaloVertex), sizeof(v));
        // Halo 64 has x 64 % 5 = 4 and y 64 / 5 = 12; its left corner lies one radius, 1, further
        // left. World z 20 becomes -20 in camera space.
        EXPECT_FLOAT_EQ(v.position.x, 4 - 1) << "the left vertex of halo 64, at x 4";
        EXPECT_FLOAT_EQ(v.position.y, 12);
        EXPECT_FLOAT_EQ(v.position.z, -20);
    }
}

TEST_F(HaloDrawingTest, AReplacementShaderDrawsNothingAndTheMaterialOutlivesTheNameMap)
{
    MakeHalo(Vector3f(0, 0, 10), 1);
    Shader* replacement = MakeShader("Shader \"Replace\" { SubShader { Pass { " + ShaderProgramsForTests() + " } } }");
    // With a replacement shader the draw leaves before it looks for a material or a camera.
    Draw(replacement);
    EXPECT_TRUE(m_Device->GetDraws().empty());
    // Without a mapper the shader can no longer be found by name, so the draw below depends on the
    // material being found by its instance ID.
    SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
    // The material made earlier by the component's awake stays in use.
    Draw();
    EXPECT_EQ(m_Device->GetDraws().size(), 1u);
}

TEST_F(HaloDrawingTest, AHaloComponentFollowsItsTransformAndLeavesWhenDisabled)
{
    Halo& halo = MakeHalo(Vector3f(1, 2, 3), 2);
    ASSERT_NE(halo.GetHandle(), 0);
    const HaloRecord* record = GetHaloManager().Find(halo.GetHandle());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->position, Vector3f(1, 2, 3));
    EXPECT_EQ(record->color.r, 128);
    halo.GetGameObject().SetLayer(5);
    // The move also carries the new layer over: the transform message rewrites the whole record,
    // so the layer is checked after it.
    halo.QueryComponent<Transform>()->SetPosition(Vector3f(4, 5, 6));
    record = GetHaloManager().Find(halo.GetHandle());
    EXPECT_EQ(record->position, Vector3f(4, 5, 6));
    EXPECT_EQ(record->layerMask, 1u << 5);
    // Saved because disabling sets the component's own handle to 0, and the old number is needed
    // to show that its record is gone.
    const int handle = halo.GetHandle();
    halo.SetEnabled(false);
    EXPECT_EQ(halo.GetHandle(), 0);
    EXPECT_EQ(GetHaloManager().Find(handle), nullptr);

    // Stored as "ColorRGBA" then the size.
    halo.SetColor(ColorRGBA32(1, 2, 3, 4));
    // The halo is disabled by now, so the setters change just the fields; those are what gets
    // written out and read into the copy.
    halo.SetSize(7);
    Halo* copy = Make<Halo>();
    ReadObjectBytes(WriteObjectBytes(halo), *copy);
    EXPECT_EQ(copy->GetColor().b, 3);
    EXPECT_EQ(copy->GetSize(), 7.0f);
}
