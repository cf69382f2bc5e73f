/*
 * Checks billboards from the camera vectors and shader properties up to batching, the stored asset
 * and the renderer. The plain tests call free functions on local records and need no device.
 * BillboardBatchTest installs a recording device and reads back the vertices and indices of each
 * draw, once without a job queue and once with one. BillboardTest builds real assets and game
 * objects, so messages pass from asset to renderer as they do in a scene; its last test installs a
 * recording device of its own.
 */
#include "Runtime/Lighting/Billboard/BillboardAsset.h"
#include "Runtime/Lighting/Billboard/BillboardBatchManager.h"
#include "Runtime/Lighting/Billboard/BillboardRenderer.h"

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Rendering/RendererTestFixture.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Has the signature the recording device's geometry buffer factory expects; both users of that
// device in these tests install it before they draw.
DynamicGeometryBuffer* MakePackedBillboardGeometry(GfxDevice& device)
{
    return QUELT_NEW(ChunkedDynamicGeometryBuffer, kMemGfxDevice)(device, 2, 0, 0);
}

// A quad outline: 4 vertices, 6 indices.
void MakeQuad(BillboardData& d)
{
    d.vertices.clear();
    d.indices.clear();
    // The order matters to the tests: corner 3 is (1, 1), which the batch test moves and the
    // scaling test reads back.
    for (const Vector2f& v : {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1)})
        d.vertices.push_back(v);
    for (uint16_t i : {0, 1, 2, 2, 1, 3})
        d.indices.push_back(i);
}

// Writes an asset in its version 1 layout, where a separate list of flags marks the rotated
// images. The order, names and alignment of the transfers make up that layout, so changing one of
// them changes what the conversion test covers.
struct StoredBillboardV1
{
    QueltStr name;
    float width = 2, bottom = 0, height = 3;
    dynamic_array<Vector4f> rects = dynamic_array<Vector4f>(kMemTempAlloc);
    dynamic_array<Vector2f> vertices = dynamic_array<Vector2f>(kMemTempAlloc);
    dynamic_array<uint16_t> indices = dynamic_array<uint16_t>(kMemTempAlloc);
    dynamic_array<uint8_t> rotated = dynamic_array<uint8_t>(kMemTempAlloc);
    PPtr<Object> material;
    // The stored form carries the asset's type name, not this struct's, so that it can be read
    // into a BillboardAsset.
    static const char* GetTypeString() { return "BillboardAsset"; }
    static bool MightContainPPtr() { return true; }
    static bool AllowTransferOptimization() { return false; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(name, "m_Name");
        transfer.Align();
        transfer.Transfer(width, "width");
        transfer.Transfer(bottom, "bottom");
        transfer.Transfer(height, "height");
        transfer.Transfer(rects, "imageTexCoords");
        transfer.Transfer(vertices, "vertices");
        transfer.Transfer(indices, "indices");
        transfer.Align();
        transfer.Transfer(rotated, "rotated");
        transfer.Align();
        transfer.Transfer(material, "material");
    }
};

// Owns the assets a test makes and destroys them before the base class tears down. A test that
// destroys an asset itself must also take it out of m_Assets.
class BillboardTest : public RendererTestBase
{
protected:
    // Without these handlers the renderer would not hear that its asset changed or was deleted,
    // which the setter test relies on.
    void RegisterHandlers() override { BillboardRenderer::InitializeClass(); }
    void TearDown() override
    {
        for (Object* o : m_Assets)
            if (Object::IDToPointer(o->GetInstanceID()) == o)
                DestroySingleObject(o);
        RendererTestBase::TearDown();
    }
    BillboardAsset& MakeAsset()
    {
        Object* o = Object::Produce(ClassID(BillboardAsset), 0, kMemBaseObject, kCreateObjectDefault);
        m_Assets.push_back(o);
        return *static_cast<BillboardAsset*>(o);
    }
    // Binds by instance ID through SetBillboard, so the lookup and class check run as in normal
    // use. A null asset leaves the renderer unbound.
    BillboardRenderer& MakeBillboard(BillboardAsset* asset)
    {
        Quelt::GameObject& go = CreateGameObjectWithComponents("Tree", "Transform", "BillboardRenderer", nullptr);
        m_GameObjects.push_back(&go);
        BillboardRenderer& r = *go.QueryComponent<BillboardRenderer>();
        if (asset != nullptr)
            r.SetBillboard(asset->GetInstanceID());
        return r;
    }
    std::vector<Object*> m_Assets;
};

// The parameter says whether a job queue exists. The expectations are the same for both values, so
// splitting the work into jobs must not change what is drawn.
class BillboardBatchTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        if (GetParam())
            CreateJobQueue();
        m_Device = QUELT_NEW(RecordingGfxDevice, kMemGfxDevice)();
        m_Device->SetDynamicGeometryBufferFactory(MakePackedBillboardGeometry);
        SetGfxDevice(m_Device);
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the device goes while the job queue is still there.
        DestroyGfxDevice();
        if (GetParam())
            DestroyJobQueue();
    }
    RecordingGfxDevice* m_Device = nullptr;
};
} // namespace

TEST(BillboardCamera, VectorsFaceTheCameraAndLookingStraightDownUsesItsXAxis)
{
    Vector3f t, n;
    float angle;
    // Looking along -Z (the camera's z axis is +Z in world space).
    CalculateBillboardCameraVectors(Matrix4x4f::identity, t, n, angle);
    EXPECT_EQ(t, Vector3f(-1, 0, 0));
    EXPECT_EQ(n, Vector3f(0, 0, 1));
    // The normal (0, 0, 1) lies a quarter turn from +X towards +Z, hence pi/2.
    EXPECT_FLOAT_EQ(angle, float(M_PI) / 2);
    // Looking straight down: the camera's z axis is the world's y.
    Matrix4x4f down = Matrix4x4f::identity;
    down.Get(1, 1) = 0;
    down.Get(1, 2) = -1;
    down.Get(2, 1) = 1;
    down.Get(2, 2) = 0;
    CalculateBillboardCameraVectors(down, t, n, angle);
    EXPECT_EQ(t, Vector3f(1, 0, 0));
    // Seen from straight above, the view direction has no horizontal part to normalize. The range
    // and NaN checks catch a division by that zero length.
    EXPECT_GE(angle, 0.0f);
    EXPECT_LT(angle, 6.2831855f);
    EXPECT_FALSE(std::isnan(n.x));

    ShaderKeywordSet keywords;
    BuiltinShaderParamValues values;
    SetBillboardCameraState(keywords, values, true, Matrix4x4f::identity, Vector3f(1, 2, 3));
    const int keyword = GetOrCreateShaderKeyword("BILLBOARD_FACE_CAMERA_POS");
    EXPECT_TRUE(keywords.IsEnabled(keyword));
    // The 1 can only be the x of the position (1, 2, 3), since the identity camera's vectors have
    // -1 and 0 there.
    EXPECT_EQ(values.vectors[117].x, 1.0f);
    EXPECT_FLOAT_EQ(values.vectors[117].w, float(M_PI) / 2);
    {
        BillboardCameraStateScope scope(keywords, values);
        scope.Set(false, down, Vector3f(0, 0, 0));
        EXPECT_FALSE(keywords.IsEnabled(keyword));
        EXPECT_EQ(values.vectors[116].x, 1.0f) << "the vectors are written with the flag off too";
        scope.Restore();
    }
    // Restore must bring back both the keyword and the vectors: -1 is the tangent's x for the
    // identity camera, where the scope had written 1 for the one looking down.
    EXPECT_TRUE(keywords.IsEnabled(keyword));
    EXPECT_EQ(values.vectors[116].x, -1.0f);
}

TEST(BillboardProperties, InfoSizeAndOneRectanglePerImage)
{
    BillboardData d(kMemTempAlloc);
    d.width = 2;
    d.height = 3;
    d.bottom = 0.5f;
    ShaderPropertySheet sheet(kMemTempAlloc);
    SetBillboardShaderProperties(sheet, d);
    auto vec = [&](const char* name)
    {
        const int at = sheet.FindPropertyOffset(ShaderLang::FastPropertyName(name), kShaderPropVector);
        // The -9 values stand for a property missing from the sheet, which tells it apart from one
        // that was written as 0.
        return at >= 0 ? sheet.GetValueAt<Vector4f>(at) : Vector4f(-9, -9, -9, -9);
    };
    // With no images the second value must be 0 and not a division by the image count.
    EXPECT_EQ(vec("quelt_BillboardInfo").x, 0.0f);
    EXPECT_EQ(vec("quelt_BillboardInfo").y, 0.0f);
    EXPECT_EQ(vec("quelt_BillboardSize").z, 0.5f);
    EXPECT_EQ(vec("quelt_BillboardImageTexCoords0").x, -9.0f);
    for (int i = 0; i < 8; ++i)
        d.imageTexCoords.push_back(Vector4f(float(i), 0, 1, 1));
    SetBillboardShaderProperties(sheet, d);
    // Eight images around the circle are 2 pi / 8 apart, so this value is images per radian, about
    // 1.27. The sheet is the one used before, so the old 0 must be overwritten.
    EXPECT_FLOAT_EQ(vec("quelt_BillboardInfo").y, 1.0f / (6.2831855f / 8.0f));
    EXPECT_EQ(vec("quelt_BillboardImageTexCoords7").x, 7.0f);
}

TEST(BillboardBatching, JobsGroupsAndTheSixteenBitLimit)
{
    EXPECT_EQ(CountBillboardJobs(1300), 2);
    EXPECT_EQ(CountBillboardJobs(511), 1);
    EXPECT_EQ(CountBillboardJobs(1), 1);
    // 16384 billboards of 4 vertices make 65536 vertices, numbered 0 to 65535, the largest index
    // sixteen bits hold.
    EXPECT_EQ(MaxBillboardGroupSize(4), 16384u);
    EXPECT_EQ(MaxBillboardGroupSize(1), 65535u);

    BillboardData a(kMemTempAlloc), b(kMemTempAlloc);
    std::vector<BillboardInstance> instances(4);
    for (int i = 0; i < 4; ++i)
    {
        instances[size_t(i)].data = i % 2 == 0 ? &a : &b;
        instances[size_t(i)].extra = float(i);
    }
    // The records alternate a, b, a, b and extra remembers each starting place. Grouping from 0
    // brings the a at place 2 forward to place 1 and returns 2, the end of the group; the next
    // call starts there and finds both b instances, ending at 4.
    EXPECT_EQ(FormBillboardGroup(instances.data(), 0, 4, 65535), 2u);
    EXPECT_EQ(instances[1].data, &a);
    EXPECT_EQ(instances[1].extra, 2.0f);
    EXPECT_EQ(FormBillboardGroup(instances.data(), 2, 4, 65535), 4u);
    EXPECT_EQ(instances[3].extra, 3.0f);
    // A one-triangle record writes all three indices of each billboard.
    BillboardData triangle(kMemTempAlloc);
    for (const Vector2f& v : {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0.5f, 1)})
        triangle.vertices.push_back(v);
    for (uint16_t i : {0, 1, 2})
        triangle.indices.push_back(i);
    std::vector<BillboardInstance> two(2);
    two[0].data = two[1].data = &triangle;
    two[1].position = Vector3f(5, 6, 7);
    std::vector<BillboardVertex> vertices(6);
    std::vector<uint16_t> indices(6);
    WriteBillboardGeometry(vertices.data(), indices.data(), triangle, two.data(), 0, 2, 0);
    // The second billboard's indices are the record's own plus the 3 vertices of the first. Vertex
    // 5 is its last corner, so it carries the position (5, 6, 7) and the outline's y of 1.
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(vertices[5].position, Vector3f(5, 6, 7));
    EXPECT_EQ(vertices[5].outline[1], 1.0f);
}

TEST_P(BillboardBatchTest, ABatchDrawsOneGroupPerRecordWithItsOwnIndexBase)
{
    BillboardData a(kMemTempAlloc), b(kMemTempAlloc);
    MakeQuad(a);
    MakeQuad(b);
    b.vertices[3] = Vector2f(2, 2);
    BillboardBatchManager& manager = GetBillboardBatchManager();
    ChannelAssigns channels;
    manager.BeginBatch(4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(manager.AddInstance(i % 2 == 0 ? a : b, Vector3f(float(i), 0, 0), 1, 1, 0, 0));
    // A width scale of 0 is refused, so this instance must not show up in the vertex counts below.
    EXPECT_FALSE(manager.AddInstance(a, Vector3f(), 0, 1, 0, 0));
    manager.EndBatch(channels);
    EXPECT_FALSE(manager.HasBatch());
    ASSERT_EQ(m_Device->GetDraws().size(), 2u);
    for (int group = 0; group < 2; ++group)
    {
        const RecordedGfxDraw& draw = m_Device->GetDraws()[size_t(group)];
        ASSERT_EQ(draw.ranges.size(), 1u);
        // Each record has two billboards: 2 x 4 vertices and 2 x 6 indices, the last index being 3
        // + 4 = 7.
        EXPECT_EQ(draw.ranges[0].vertexCount, 8u);
        ASSERT_EQ(draw.indices[0].size(), 12u);
        EXPECT_EQ(draw.indices[0][0], 0) << "each group's indices start at its chunk's vertex 0";
        EXPECT_EQ(draw.indices[0][11], 7);
        BillboardVertex second;
        std::memcpy(&second, draw.vertices[0].data() + 4 * sizeof(BillboardVertex), sizeof second);
        // Vertex 4 opens the group's second billboard. Record a received x 0 and 2, record b
        // received 1 and 3.
        EXPECT_EQ(second.position.x, group == 0 ? 2.0f : 3.0f);
    }
    EXPECT_EQ(a.refCount.load(), 1) << "the jobs gave their references back";

    // 1300 of one record: all of them reach the one draw.
    manager.BeginBatch(1300);
    for (int i = 0; i < 1300; ++i)
        manager.AddInstance(a, Vector3f(float(i), 0, 0), 1, 1, 0, 0);
    manager.EndBatch(channels);
    ASSERT_EQ(m_Device->GetDraws().size(), 3u);
    const RecordedGfxDraw& big = m_Device->GetDraws()[2];
    // 1300 x 4 = 5200 vertices stay below the sixteen-bit limit, so one draw holds them. The last
    // billboard starts at vertex 4 x 1299 = 5196; checking it shows that the end of the range is
    // not lost when the work is split.
    EXPECT_EQ(big.ranges[0].vertexCount, 5200u);
    BillboardVertex last;
    std::memcpy(&last, big.vertices[0].data() + 5199 * sizeof(BillboardVertex), sizeof last);
    EXPECT_EQ(last.position.x, 1299.0f);
    EXPECT_EQ(big.indices[0][6 * 1299], 4 * 1299);

    // Empty batches and unusable singles draw nothing.
    manager.BeginBatch(0);
    manager.EndBatch(channels);
    manager.DrawSingle(channels, a, 1, -1, 0, 0);
    EXPECT_EQ(m_Device->GetDraws().size(), 3u);
    manager.DrawSingle(channels, a, 1, 1, 0.5f, 0);
    EXPECT_EQ(m_Device->GetDraws().size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(AtOnceAndOnWorkers, BillboardBatchTest, ::testing::Bool());

TEST_F(BillboardTest, SettersCopyASharedRecordAndTellTheUsersOnce)
{
    BillboardAsset& asset = MakeAsset();
    BillboardRenderer& r = MakeBillboard(&asset);
    EXPECT_EQ(r.GetBoundAsset(), &asset);
    BillboardData* held = asset.GetDataRecord();
    // The extra reference plays the part of a job still reading the record, so the next real
    // change must go to a copy.
    held->AddRef();
    // Updating the bounds clears the dirty flag, so the checks below see only what the setters
    // cause.
    r.GetWorldAABBUpdated();
    asset.SetWidth(0.0f);
    EXPECT_FALSE(r.IsBoundsDirty()) << "an unchanged value sends nothing";
    asset.SetWidth(4.0f);
    EXPECT_TRUE(r.IsBoundsDirty());
    EXPECT_NE(asset.GetDataRecord(), held);
    EXPECT_EQ(held->width, 0.0f) << "the job's record is untouched";
    held->Release();
    asset.SetHeight(2.0f);
    // Half of width 4, height 2 and again width 4: the box is as deep as it is wide, to hold the
    // billboard at any turn.
    EXPECT_EQ(r.GetLocalAABB().GetExtent(), Vector3f(2, 1, 2));

    // The asset going unbinds the renderer.
    DestroySingleObject(&asset);
    // TearDown reads through the listed pointers, so the destroyed asset must not stay in the
    // list.
    m_Assets.clear();
    EXPECT_EQ(r.GetBoundAsset(), nullptr);
    EXPECT_FALSE(r.AllowsBatching());
}

TEST_F(BillboardTest, AnUprightBillboardKeepsWidthAsDepthScaleAndTheYRotation)
{
    BillboardAsset& asset = MakeAsset();
    BillboardRenderer& r = MakeBillboard(&asset);
    Transform& t = r.GetGameObject().GetComponent<Transform>();
    t.SetLocalScale(Vector3f(2, 3, 4));
    Quaternionf tilt;
    EulerToQuaternion(tilt, Vector3f(float(M_PI) / 6, 0, 0));
    t.SetLocalRotation(tilt);
    t.SetLocalPosition(Vector3f(1, 2, 3));
    // Asking for the transform info runs UpdateTransformInfo, which also fills the scales read
    // below. The depth entry must be 2, the width, and not the transform's 4.
    const Matrix4x4f& m = r.GetTransformInfo().worldMatrix;
    EXPECT_FLOAT_EQ(r.GetWidthScale(), 2.0f);
    EXPECT_NEAR(r.GetHeightScale(), 3.0f, 1e-5f);
    EXPECT_NEAR(m.Get(0, 0), 2.0f, 1e-5f);
    EXPECT_NEAR(m.Get(1, 1), 3.0f, 1e-5f);
    EXPECT_NEAR(m.Get(2, 2), 2.0f, 1e-5f);
    EXPECT_NEAR(m.Get(1, 2), 0.0f, 1e-6f) << "no tilt";
    EXPECT_EQ(m.GetPosition(), Vector3f(1, 2, 3));

    Quaternionf turn;
    EulerToQuaternion(turn, Vector3f(0, -float(M_PI) / 2, 0));
    t.SetLocalRotation(turn);
    // Called only for its update; GetRotation returns the stored value without refreshing it.
    r.GetTransformInfo();
    EXPECT_NEAR(r.GetRotation(), 3.0f * float(M_PI) / 2, 1e-4f);
}

TEST_F(BillboardTest, StoredFormVersionOneRotatedFlagsAndBadGeometry)
{
    BillboardAsset& asset = MakeAsset();
    MakeQuad(*asset.GetDataRecord());
    asset.SetWidth(2.0f);
    const std::vector<uint8_t> bytes = WriteObjectBytes(asset);
    BillboardAsset& copy = MakeAsset();
    ReadObjectBytes(bytes, copy);
    EXPECT_EQ(copy.GetVertexCount(), 4);
    EXPECT_EQ(copy.GetIndexCount(), 6);
    EXPECT_EQ(copy.GetWidth(), 2.0f);
    // Cuts the stored bytes at every third length, each read into a new asset. Wherever the data
    // ends, CheckConsistency must leave no index at or past the vertex count.
    for (size_t keep = 0; keep < bytes.size(); keep += 3)
    {
        BillboardAsset& cut = MakeAsset();
        ReadObjectBytesMayEnd(std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(keep)), cut);
        cut.CheckConsistency();
        for (int i = 0; i < cut.GetIndexCount(); ++i)
            ASSERT_LT(cut.GetData().indices[size_t(i)], cut.GetVertexCount());
    }

    StoredBillboardV1 stored;
    for (int i = 0; i < 3; ++i)
        stored.rects.push_back(Vector4f(0, 0, 0.5f, 0.25f));
    // Five flags for three rectangles: the two spare ones must be ignored. Images 0 and 2 are
    // rotated and get negative sizes, while image 1 keeps its 0.5.
    for (uint8_t f : {1, 0, 1, 1, 1})
        stored.rotated.push_back(f);
    TypeTree tree;
    std::vector<uint8_t> v1;
    BuildStoredForm(stored, tree, v1);
    BillboardAsset& old = MakeAsset();
    EXPECT_FALSE(ReadObjectBytesTolerantly(tree, v1, old).corrupted);
    ASSERT_EQ(old.GetImageCount(), 3);
    EXPECT_EQ(old.GetData().imageTexCoords[0].z, -0.5f);
    EXPECT_EQ(old.GetData().imageTexCoords[1].z, 0.5f);
    EXPECT_EQ(old.GetData().imageTexCoords[2].w, -0.25f);

    // Indices past the vertices: the geometry is dropped, with an error.
    BillboardAsset& bad = MakeAsset();
    MakeQuad(*bad.GetDataRecord());
    // Written straight into the record, past the check in SetGeometry, so that CheckConsistency
    // meets index 9 with only 4 vertices.
    bad.GetDataRecord()->indices[2] = 9;
    LogCapture log;
    bad.CheckConsistency();
    EXPECT_EQ(bad.GetVertexCount(), 0);
    EXPECT_EQ(bad.GetIndexCount(), 0);
    EXPECT_EQ(log.Count(), 1u);
    const Vector2f v[3] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)};
    // Index 3 is the first one past three vertices, the nearest wrong value.
    const uint16_t wrong[3] = {0, 1, 3};
    EXPECT_FALSE(bad.SetGeometry(v, 3, wrong, 3));
    const uint16_t right[3] = {0, 1, 2};
    EXPECT_TRUE(bad.SetGeometry(v, 3, right, 3));
}

TEST_F(BillboardTest, AReferenceToAnObjectOfAnotherClassBindsNothing)
{
    BillboardRenderer& r = MakeBillboard(nullptr);
    // The game object's ID resolves to a live object, so only the class check in UpdateBillboard
    // can turn it away.
    r.SetBillboard(r.GetGameObject().GetInstanceID());
    EXPECT_EQ(r.GetBoundAsset(), nullptr);
    EXPECT_FALSE(r.AllowsBatching());
}

// The billboard shader places each outline vertex at its position plus the
// outline times the vertex's width and height scales, all through the world
// matrix. Drawn alone the scale is the world matrix's and the vertex scales
// are 1; batched it is the vertex scales under the identity: either way a
// transform scaled (2, 3, 4) gives one width scale of 2 and one height
// scale of 3 about the renderer's position, never their product.
TEST_F(BillboardTest, AScaledBillboardIsScaledOnceWhetherDrawnAloneOrBatched)
{
    RecordingGfxDevice* device = QUELT_NEW(RecordingGfxDevice, kMemGfxDevice)();
    device->SetDynamicGeometryBufferFactory(MakePackedBillboardGeometry);
    SetGfxDevice(device);
    BillboardAsset& asset = MakeAsset();
    MakeQuad(*asset.GetDataRecord());
    BillboardRenderer& r = MakeBillboard(&asset);
    Transform& t = r.GetGameObject().GetComponent<Transform>();
    t.SetLocalScale(Vector3f(2, 3, 4));
    t.SetLocalPosition(Vector3f(1, 2, 3));
    const TransformInfo& info = r.GetTransformInfo();
    RenderMultipleMeshEntry entry;
    entry.worldMatrix = info.worldMatrix;
    entry.transformType = info.transformType;
    entry.renderer = &r;
    ChannelAssigns channels;
    for (bool batched : {false, true})
    {
        SCOPED_TRACE(batched ? "batched" : "alone");
        // Each pass must see its own single draw.
        device->ClearCalls();
        RenderMultipleMeshData batch;
        batch.entries = &entry;
        batch.count = 1;
        batch.allowDynamicBatching = batched;
        r.RenderMultiple(batch, channels);
        ASSERT_EQ(device->GetDraws().size(), 1u);
        const RecordedGfxDraw& draw = device->GetDraws()[0];
        ASSERT_EQ(draw.vertices[0].size(), 4 * sizeof(BillboardVertex));
        BillboardVertex corner;
        std::memcpy(&corner, draw.vertices[0].data() + 3 * sizeof(BillboardVertex), sizeof corner);
        const Matrix4x4f& world = device->GetWorldMatrix();
        // The outline's (1, 1) corner, one unit along x and y before scaling.
        const Vector3f origin = world.MultiplyPoint3(corner.position);
        // Alone, the vertex scale 1 meets a matrix scale of 2; batched, the vertex scale 2 meets
        // the identity. Both give 2, and applying both scales would give 4.
        const Vector3f across = world.MultiplyVector3(Vector3f(corner.outline[0] * corner.params[0], 0, 0));
        const Vector3f up = world.MultiplyVector3(Vector3f(0, corner.outline[1] * corner.params[1], 0));
        EXPECT_NEAR(origin.x, 1.0f, 1e-5f);
        EXPECT_NEAR(origin.y, 2.0f, 1e-5f);
        EXPECT_NEAR(origin.z, 3.0f, 1e-5f);
        EXPECT_NEAR(across.x, 2.0f, 1e-5f);
        EXPECT_NEAR(up.y, 3.0f, 1e-4f);
    }
    DestroyGfxDevice();
}
