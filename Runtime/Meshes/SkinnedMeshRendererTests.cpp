/*
 * Drives skinned mesh renderers through preparation, skinning, bounds, baking, animation binding
 * and cloth, on a graphics device that records its calls. A shared fixture installs that device
 * and the settings hooks, builds a two-bone arm, and undoes both after the test. Skinned results
 * are compared with a slow reference computed from the bones' current transforms, so the moment at
 * which a test takes the reference matters. Tests that create a job queue also destroy it, and
 * work in flight must be ended or waited for before its output is read.
 */
#include "Runtime/Meshes/SkinnedMeshRenderer.h"

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/Meshes/MeshFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// A device that hands out GPU skinning state, so the GPU path can be chosen.
class GpuSkinningRecordingDevice : public RecordingGfxDevice
{
public:
    GpuSkinningRecordingDevice()
        : RecordingGfxDevice(kGfxRendererNull, [](GraphicsCaps& caps) { caps.hasGPUSkinning = true; })
    {
    }
    // The base is called for its effect and its result dropped. What goes back is the address of
    // m_Info, a non-null token that must not be read as a GpuSkinningInfo.
    GpuSkinningInfo* CreateGpuSkinningInfo() override
    {
        RecordingGfxDevice::CreateGpuSkinningInfo();
        return reinterpret_cast<GpuSkinningInfo*>(&m_Info);
    }
    void DeleteGpuSkinningInfo(GpuSkinningInfo* info) override { RecordingGfxDevice::DeleteGpuSkinningInfo(info); }

private:
    int m_Info = 0;
};

// The gpuSkinning hook reads this on every call, so a test can switch the setting after SetUp
// without installing hooks again. SetUp puts it back to false, so one test's choice does not reach
// the next.
bool gGpuSkinningSetting = false;

class SkinnedMeshRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        Quelt::InitializeMessageIdentifiers();
        Renderer::InitializeClass();
        SkinnedMeshRenderer::InitializeClass();
        Quelt::InitializeMessageHandlers();
        // Taken before UseDevice replaces the current device. It stays null if there was none, and
        // TearDown hands the same value back.
        m_Previous = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
        UseDevice(false);
        SkinningSettingsHooks hooks;
        // A renderer whose quality is never set is expected to report four bones per vertex, the
        // number this hook returns.
        hooks.bonesPerVertex = [] { return 4; };
        hooks.gpuSkinning = [] { return gGpuSkinningSetting; };
        SetSkinningSettingsHooks(hooks);
        gGpuSkinningSetting = false;
    }
    // Game objects and then meshes are destroyed while the recording device is still current,
    // because renderers hold buffers that came from it. Only afterwards is the earlier device
    // restored and the recording one freed.
    void TearDown() override
    {
        // By instance ID: a test may destroy objects itself.
        for (int id : m_GameObjects)
            if (Object* go = Object::IDToPointer(id))
                DestroyObjectHighLevel(go);
        for (Mesh* mesh : m_Meshes)
            if (Object::IDToPointer(mesh->GetInstanceID()) == mesh)
                DestroySingleObject(mesh);
        SetSkinningSettingsHooks(SkinningSettingsHooks());
        SetGfxDevice(m_Previous);
        m_Device.reset();
        Quelt::CleanupMessageHandlers();
    }
    // Can be called in the middle of a test. The earlier device becomes current before the old
    // recording device is freed, so the global never points at a dead one. Renderers loaded on the
    // old device must be unloaded first.
    void UseDevice(bool gpu)
    {
        SetGfxDevice(m_Previous);
        m_Device.reset();
        if (gpu)
            m_Device = std::make_unique<GpuSkinningRecordingDevice>();
        else
            m_Device = std::make_unique<RecordingGfxDevice>();
        SetGfxDevice(m_Device.get());
    }
    // Every object gets a Transform. Without a component the null default ends the list of names
    // right after it.
    Quelt::GameObject& MakeObject(const char* name, const char* component = nullptr)
    {
        Quelt::GameObject& go = CreateGameObjectWithComponents(name, "Transform", component, nullptr);
        m_GameObjects.push_back(go.GetInstanceID());
        return go;
    }
    // Registers the mesh for destruction in TearDown and returns it, so a factory call can be
    // wrapped in place.
    Mesh* Keep(Mesh* mesh)
    {
        m_Meshes.push_back(mesh);
        return mesh;
    }
    // The two-bone arm (bone 1 at x = 1 bent by angle degrees about z),
    // with normals; the renderer sits at the origin.
    SkinnedMeshRenderer& MakeArm(float angle, int influences = 4)
    {
        Mesh* mesh = Keep(MakeTwoBoneArmMesh(influences));
        std::vector<Vector3f> normals(mesh->GetVertexCount());
        // The y part cycles through 0, 1, 2 before normalising, which gives about (0, 0, 1), (0,
        // 0.71, 0.71) and (0, 0.89, 0.45). Neighbouring vertices therefore differ, and a mix-up
        // between them would show.
        for (size_t i = 0; i < normals.size(); ++i)
            normals[i] = NormalizeSafe(Vector3f(0, float(i % 3), 1));
        mesh->SetNormals(normals.data(), normals.size());
        Quelt::GameObject& go = MakeObject("Arm", "SkinnedMeshRenderer");
        // Each call overwrites both bone members. With several arms they belong to the last one
        // made, so ReferencePositions fits only that arm.
        m_Bone0 = &MakeObject("Bone0").GetComponent<Transform>();
        m_Bone1 = &MakeObject("Bone1").GetComponent<Transform>();
        // Parenting comes first, so the offset and rotation set next are relative to bone 0. An
        // angle of 45 becomes about 0.785 radians.
        m_Bone1->SetParent(m_Bone0);
        m_Bone1->SetLocalPosition(Vector3f(1, 0, 0));
        m_Bone1->SetLocalRotation(EulerToQuaternion(Vector3f(0, 0, angle * 3.14159265f / 180.0f)));
        SkinnedMeshRenderer& renderer = go.GetComponent<SkinnedMeshRenderer>();
        // The order is the bone numbering that the mesh's influences and bind poses use, and
        // ReferencePositions lists its poses the same way.
        dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
        bones.push_back(PPtr<Transform>(m_Bone0->GetInstanceID()));
        bones.push_back(PPtr<Transform>(m_Bone1->GetInstanceID()));
        renderer.Setup(mesh, bones);
        return renderer;
    }
    // The arm skinned by brute force in double precision.
    std::vector<Vector3f> ReferencePositions(SkinnedMeshRenderer& renderer)
    {
        // Mesh and bones are read as they are now, so this must run before a test edits the
        // vertices. The result is in world space. It equals the renderer's own output only while
        // the root is unmoved; otherwise the caller subtracts the root's position.
        Mesh& mesh = *renderer.GetCachedMesh();
        std::vector<Vector3f> out;
        const Matrix4x4f poses[2] = {m_Bone0->GetLocalToWorldMatrix(), m_Bone1->GetLocalToWorldMatrix()};
        for (uint32_t v = 0; v < mesh.GetVertexCount(); ++v)
        {
            const Vector3f p = mesh.GetVertexBegin()[v];
            const BoneInfluence& w = mesh.GetSkin()[v];
            // The sum runs in double, but the matrix product and the stored result are single
            // precision, so callers compare with a small tolerance.
            double r[3] = {};
            for (int k = 0; k < 4; ++k)
            {
                const Matrix4x4f m = poses[w.boneIndex[k]] * mesh.GetBindpose()[size_t(w.boneIndex[k])];
                for (int i = 0; i < 3; ++i)
                    r[i] += double(w.weight[k]) * (double(m.Get(i, 0)) * p.x + double(m.Get(i, 1)) * p.y +
                                                   double(m.Get(i, 2)) * p.z + double(m.Get(i, 3)));
            }
            out.push_back(Vector3f(float(r[0]), float(r[1]), float(r[2])));
        }
        return out;
    }
    // Takes the place of a camera: the renderer enters the visible queue and is marked as waiting
    // to be skinned.
    static void MakeVisible(SkinnedMeshRenderer& renderer) { renderer.RendererBecameVisible(); }
    // Positions sit at the start of each vertex, so with a stride of 24 vertex 3 is read from byte
    // 72. The copy avoids any demand on the alignment of the bytes.
    static Vector3f ReadPosition(const uint8_t* bytes, uint32_t stride, uint32_t v)
    {
        Vector3f p;
        std::memcpy(&p, bytes + size_t(v) * stride, sizeof(p));
        return p;
    }

    // Not owned. It is only put back as the current device.
    GfxDevice* m_Previous = nullptr;
    std::unique_ptr<RecordingGfxDevice> m_Device;
    // Instance IDs rather than pointers, so an object that a test has already destroyed is looked
    // up and skipped.
    std::vector<int> m_GameObjects;
    std::vector<Mesh*> m_Meshes;
    Transform* m_Bone0 = nullptr;
    Transform* m_Bone1 = nullptr;
};

// A tolerance of 0 asks for equal values. The checks do not stop the test, so all three axes are
// reported.
void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance, const char* what)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << what << " axis " << i;
}
} // namespace

// Runs each combination on its own device and arm. The rows show the flags' effects: 1 leaves out
// the buffer, 2 directs output to the CPU copy, and 8 permits the GPU, which is then used only if
// the device and the setting allow it and no blend shape is active.
TEST_F(SkinnedMeshRendererTest, ThePreparationFlagsChooseTheBufferTheCopyAndTheGpu)
{
    struct Case
    {
        int flags;
        // Sets the device's capability and the project setting together, so the rows do not tell
        // the two apart.
        bool gpuAllowedByDevice;
        bool withBlendShapes;
        bool buffer;  // the skinned buffer exists after preparation
        bool cpuCopy; // the record writes into the renderer's CPU copy
        bool onGpu;   // the record is a GPU skin
        int usage;    // the buffer's usage
    };
    // The last row differs from the sixth only in its blend shape, and that alone moves the work
    // back to the CPU and the buffer to usage 1.
    const Case cases[] = {
        {0, false, false, true, false, false, 1}, {1, false, false, false, false, false, 0},
        {2, false, false, true, true, false, 1},  {3, false, false, false, true, false, 0},
        {8, false, false, true, false, false, 1}, {8, true, false, true, false, true, 3},
        {0, true, false, true, false, false, 1},  {8, true, true, true, false, false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << ", gpu " << c.gpuAllowedByDevice << ", shapes "
                                        << c.withBlendShapes);
        UseDevice(c.gpuAllowedByDevice);
        gGpuSkinningSetting = c.gpuAllowedByDevice;
        SkinnedMeshRenderer& renderer = MakeArm(30);
        if (c.withBlendShapes)
        {
            // The shape is added after Setup, so the mesh is set again to make the renderer take
            // up the change. The weight comes last, because an index beyond the mesh's channels is
            // refused.
            AddTwoFrameBlendShape(*renderer.GetCachedMesh());
            renderer.SetMesh(renderer.GetCachedMesh());
            renderer.SetBlendShapeWeight(0, 50);
        }
        renderer.ReloadToGfxDevice();
        SkinMeshInfo* info = renderer.PrepareSkinCommon(c.flags, nullptr);
        ASSERT_NE(info, nullptr);
        EXPECT_FALSE(renderer.GetSkinPending());
        EXPECT_EQ(renderer.GetSkinnedVertexBuffer() != nullptr, c.buffer);
        if (c.buffer)
        {
            EXPECT_EQ(int(renderer.GetSkinnedVertexBuffer()->GetUsageMode()), c.usage);
            EXPECT_EQ(renderer.GetSkinnedVertexBuffer()->GetBufferSize(),
                      size_t(info->vertexCount) * size_t(info->inStride));
        }
        // The null test matters: an empty CPU copy may have a null data pointer, and comparing
        // that with a null output would count as a match.
        EXPECT_EQ(info->outVertices != nullptr && info->outVertices == renderer.GetSkinnedVertices().data(), c.cpuCopy);
        EXPECT_EQ(info->skinOnGPU, c.onGpu);
        EXPECT_EQ(info->boneCount, 2);
        EXPECT_EQ(info->bonesPerVertex, 4);
        EXPECT_EQ(info->vertexCount, 16);
        // The record was prepared but never handed to a job, so it has to be freed here.
        FreeSkinMeshInfo(info);
        // The next row's UseDevice destroys this device, so the renderer lets go of its buffers
        // first.
        renderer.UnloadFromGfxDevice();
    }
}

// Runs the pass without a job system, with a queue of no workers and with four. The output must be
// the same in each case.
TEST_F(SkinnedMeshRendererTest, ThePerFramePassSkinsVisibleRenderersIntoTheirBuffers)
{
    // -1: no job system at all.
    for (int workers : {-1, 0, 4})
    {
        SCOPED_TRACE(workers);
        if (workers >= 0)
            CreateJobQueueWithWorkers(unsigned(workers));
        // Made first and never made visible, so the pass must leave it without a buffer.
        SkinnedMeshRenderer& hidden = MakeArm(10);
        SkinnedMeshRenderer& renderer = MakeArm(45); // its bones are the fixture's
        MakeVisible(renderer);
        // Drops the calls made while building the arms, so the count below covers the pass alone.
        m_Device->ClearCalls();
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes(1, nullptr);
        EXPECT_EQ(m_Device->CountCalls("ScheduleGeometryJobs"), 1);
        EXPECT_EQ(hidden.GetSkinnedVertexBuffer(), nullptr);
        ASSERT_NE(renderer.GetGeometryJobFence(), 0u);
        // The main thread edits the mesh while the job may still run: the
        // job reads the record it holds.
        const std::vector<Vector3f> expected = ReferencePositions(renderer);
        // If the job read the live mesh, the vertices would all collapse to a single source point.
        // The reference was taken just before this edit, so it still describes the old shape.
        std::vector<Vector3f> moved(16, Vector3f(9, 9, 9));
        renderer.GetCachedMesh()->SetVertices(moved.data(), moved.size());
        // The buffer may be read only after this call, which finishes the skinning and leaves the
        // fence at 0.
        renderer.EndCurrentSkinningInstance();
        EXPECT_EQ(renderer.GetGeometryJobFence(), 0u);
        const std::vector<uint8_t>& bytes =
            RecordingGfxDevice::AsRecordingBuffer(renderer.GetSkinnedVertexBuffer())->GetData();
        const uint32_t stride = renderer.GetCachedMesh()->GetVertexData().GetStream(0).stride;
        ASSERT_EQ(bytes.size(), size_t(16) * stride);
        for (uint32_t v = 0; v < 16; ++v)
            ExpectNear(ReadPosition(bytes.data(), stride, v), expected[v], 1e-5f, "skinned position");
        // Takes this arm out of the visible queue, so the next round's pass does not skin it
        // again.
        renderer.RendererBecameInvisible();
        if (workers >= 0)
            DestroyJobQueue();
    }
}

// With two visible renderers on a GPU-capable device, the pass must schedule no geometry jobs,
// update a pose buffer for each renderer and flush just once.
TEST_F(SkinnedMeshRendererTest, GpuSkinsGoToTheDeviceAndTheLastOneFlushes)
{
    UseDevice(true);
    gGpuSkinningSetting = true;
    SkinnedMeshRenderer& first = MakeArm(45);
    SkinnedMeshRenderer& second = MakeArm(20);
    for (SkinnedMeshRenderer* r : {&first, &second})
    {
        // Renderer and mesh are both put on the device before the pass, and the calls this makes
        // are cleared again below.
        r->ReloadToGfxDevice();
        r->GetCachedMesh()->CreateMesh();
        MakeVisible(*r);
    }
    m_Device->ClearCalls();
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(1, nullptr);
    EXPECT_EQ(m_Device->CountCalls("ScheduleGeometryJobs"), 0);
    EXPECT_EQ(m_Device->CountCalls("UpdateSkinPoseBuffer"), 2);
    const std::vector<std::string> skins = m_Device->CallTexts("SkinOnGPU");
    ASSERT_EQ(skins.size(), 2u);
    // The recorded text ends with the call's last argument. It is false for the first skin and
    // true for the second, so a single flush covers both.
    EXPECT_NE(skins[0].find("false)"), std::string::npos) << skins[0];
    EXPECT_NE(skins[1].find("true)"), std::string::npos) << skins[1];
    // GPU skinning fills no CPU copy of the vertices.
    EXPECT_TRUE(first.GetSkinnedVertices().empty());
}

TEST_F(SkinnedMeshRendererTest, BoneBoxBoundsEncloseTheSkinnedVertices)
{
    for (float angle : {0.0f, 45.0f, 120.0f})
    {
        SCOPED_TRACE(angle);
        SkinnedMeshRenderer& renderer = MakeArm(angle);
        // Bone 1 is a child and follows, so the whole arm moves while the renderer stays at the
        // origin. World positions from the reference can therefore be compared directly with the
        // local box.
        m_Bone0->SetPosition(Vector3f(0.5f, -1, 2));
        AABB local;
        renderer.GetSkinnedMeshLocalAABB(local);
        EXPECT_FALSE(renderer.IsAABBDirty());
        const MinMaxAABB box(local);
        for (const Vector3f& p : ReferencePositions(renderer))
            for (int i = 0; i < 3; ++i)
            {
                // The box has to enclose the vertices but may be larger, so only one direction is
                // tested on each side. The slack of 1e-4 absorbs rounding.
                EXPECT_LE(box.m_Min[i], p[i] + 1e-4f);
                EXPECT_GE(box.m_Max[i], p[i] - 1e-4f);
            }
        // Switching the setting on must not change the box, which is asked for again and compared
        // with the first.
        renderer.SetUpdateWhenOffscreen(true);
        AABB offscreen;
        renderer.GetSkinnedMeshLocalAABB(offscreen);
        ExpectNear(offscreen.GetCenter(), local.GetCenter(), 1e-4f, "centre");
        ExpectNear(offscreen.GetExtent(), local.GetExtent(), 1e-4f, "extent");
    }
}

// Checks that a bake yields an unskinned mesh with the same topology, gives the same values when
// repeated, agrees with the reference, and leaves the renderer's root bone as it was.
TEST_F(SkinnedMeshRendererTest, BakeMeshGivesTheCpuSkinAndKeepsTheRootBone)
{
    SkinnedMeshRenderer& renderer = MakeArm(45, 2);
    // The root goes from a bone to none and then to a separate object, so only the last assignment
    // may still be in force after the bake.
    renderer.SetRootBone(m_Bone1);
    renderer.SetRootBone(nullptr);
    Transform* root = &MakeObject("Root").GetComponent<Transform>();
    renderer.SetRootBone(root);
    Mesh* baked = Keep(NewFixtureMesh());
    renderer.BakeMesh(*baked);
    EXPECT_EQ(renderer.GetRootBone(), root);
    ASSERT_EQ(baked->GetVertexCount(), 16u);
    EXPECT_TRUE(baked->GetSkin().empty());
    EXPECT_EQ(baked->GetSubMeshCount(), 1u);
    EXPECT_EQ(baked->GetTotalIndexCount(), renderer.GetCachedMesh()->GetTotalIndexCount());

    // The same skin, run as the per-frame pass runs it (2 bones a vertex).
    renderer.SetQuality(2);
    // This record is only prepared and freed, never run. It shows that a preparation between two
    // bakes does not disturb the second one.
    SkinMeshInfo* info = renderer.PrepareSkinCommon(kSkinPrepareNoBufferResize | kSkinPrepareIntoCpuCopy, nullptr);
    ASSERT_NE(info, nullptr);
    renderer.SetQuality(0);
    FreeSkinMeshInfo(info);
    Mesh* again = Keep(NewFixtureMesh());
    renderer.SetQuality(2);
    renderer.BakeMesh(*again);
    for (uint32_t v = 0; v < 16; ++v)
    {
        // The first bake ran before any quality was set and the second at quality 2, yet the
        // tolerance of 0 demands equal values.
        ExpectNear(again->GetVertexBegin()[v], baked->GetVertexBegin()[v], 0, "bake is repeatable");
    }
    // With four bones a vertex the bake matches the double reference.
    renderer.SetQuality(4);
    Mesh* four = Keep(NewFixtureMesh());
    renderer.BakeMesh(*four);
    // The root object was never moved from the origin, so world positions and root-relative ones
    // coincide and nothing is subtracted.
    const std::vector<Vector3f> expected = ReferencePositions(renderer);
    for (uint32_t v = 0; v < 16; ++v)
        ExpectNear(four->GetVertexBegin()[v], expected[v], 1e-5f, "baked position");
    // Normals are skinned too (stream 0).
    EXPECT_TRUE(four->HasChannel(kShaderChannelNormal));

    // A renderer with no mesh must also keep its root bone through a bake. What the target mesh
    // then holds is not checked.
    Quelt::GameObject& empty = MakeObject("Empty", "SkinnedMeshRenderer");
    SkinnedMeshRenderer& nothing = empty.GetComponent<SkinnedMeshRenderer>();
    nothing.SetRootBone(root);
    nothing.BakeMesh(*four);
    EXPECT_EQ(nothing.GetRootBone(), root);
}

TEST_F(SkinnedMeshRendererTest, TheRootBoneIsResolvedWhilePreparingAndTheJobNeedsNoObject)
{
    CreateJobQueueWithWorkers(2);
    SkinnedMeshRenderer& renderer = MakeArm(45);
    Quelt::GameObject& rootObject = MakeObject("Root");
    Transform* root = &rootObject.GetComponent<Transform>();
    // With the root at height 3, a vertex whose world y is 0.5 must come out at -2.5.
    root->SetPosition(Vector3f(0, 3, 0));
    renderer.SetRootBone(root);
    SkinMeshInfo* info = renderer.PrepareSkinCommon(kSkinPrepareNoBufferResize | kSkinPrepareIntoCpuCopy, nullptr);
    ASSERT_NE(info, nullptr);
    // The root goes before the skin runs: the record already has its matrix.
    DestroyObjectHighLevel(&rootObject);
    JobGroupID fence;
    // SkinMeshJobFunc frees the record only if deleteWhenDone is set. The test reads outStride
    // afterwards and frees the record itself, so it depends on that flag being clear.
    ScheduleJobWithFence(fence, &SkinMeshJobFunc, info);
    WaitForJobGroupAndClear(fence);
    // The reference uses only the mesh and the two bones, so it can still be computed after the
    // root has been destroyed.
    const std::vector<Vector3f> expected = ReferencePositions(renderer);
    const uint32_t stride = uint32_t(info->outStride);
    for (uint32_t v = 0; v < 16; ++v)
        ExpectNear(ReadPosition(renderer.GetSkinnedVertices().data(), stride, v), expected[v] - Vector3f(0, 3, 0),
                   1e-5f, "root-relative position");
    FreeSkinMeshInfo(info);
    // Once the assigned root is gone, the renderer falls back to its own Transform.
    EXPECT_EQ(renderer.GetActualRootBone(), &renderer.GetComponent<Transform>());
    DestroyJobQueue();
}

TEST_F(SkinnedMeshRendererTest, BadBoneIndicesYieldNoSkinAndTheirError)
{
    SkinnedMeshRenderer& renderer = MakeArm(10);
    Mesh& mesh = *renderer.GetCachedMesh();
    Matrix4x4f one = Matrix4x4f::identity;
    mesh.SetBindposes(&one, 1); // bone index 1 is now past the bind poses
    LogCapture log;
    // Preparation returns null instead of a record, so a caller must test the result before using
    // it.
    EXPECT_EQ(renderer.PrepareSkinCommon(0, nullptr), nullptr);
    EXPECT_TRUE(log.Contains("Bone influences do not match bones."));
    EXPECT_FALSE(renderer.SkinMeshImmediate());
}

TEST_F(SkinnedMeshRendererTest, BlendShapeWeightsAreBoundedAndCountedUpToTheLastActive)
{
    Mesh* mesh = Keep(MakeQuadMesh());
    // Each call adds one channel, so the valid indices are 0 and 1.
    AddTwoFrameBlendShape(*mesh);
    AddTwoFrameBlendShape(*mesh);
    ASSERT_EQ(mesh->GetBlendShapeChannelCount(), 2u);
    Quelt::GameObject& go = MakeObject("Shape", "SkinnedMeshRenderer");
    SkinnedMeshRenderer& renderer = go.GetComponent<SkinnedMeshRenderer>();
    renderer.SetMesh(mesh);
    {
        LogCapture log;
        renderer.SetBlendShapeWeight(2, 1.0f);
        EXPECT_TRUE(log.Contains("Array index (2) is out of bounds (size=2)"));
        // The refused index must not have grown the weight list either.
        EXPECT_TRUE(renderer.GetBlendShapeWeights().empty());
    }
    // This weight is stored, and the list grows to two entries with channel 0 filled with zero. It
    // lies below the 0.0001 at which a shape starts to count, so the number of valid weights stays
    // 0.
    renderer.SetBlendShapeWeight(1, 0.00005f);
    ASSERT_EQ(renderer.GetBlendShapeWeights().size(), 2u);
    EXPECT_EQ(renderer.GetBlendShapeWeights()[0], 0.0f);
    EXPECT_EQ(renderer.GetValidBlendShapeWeightCount(), 0);
    // The count is one past the last active channel. Channel 0 is active and channel 1 still is
    // not, which gives 1.
    renderer.SetBlendShapeWeight(0, 0.5f);
    EXPECT_EQ(renderer.GetValidBlendShapeWeightCount(), 1);
    // Reading past the end gives 0.
    EXPECT_EQ(renderer.GetBlendShapeWeight(7), 0.0f);

    // Blend shapes only: no bones, the mesh's own bounds.
    AABB local;
    renderer.GetSkinnedMeshLocalAABB(local);
    EXPECT_EQ(local.GetCenter(), mesh->GetLocalAABB().GetCenter());
    EXPECT_EQ(local.GetExtent(), mesh->GetLocalAABB().GetExtent());
}

namespace
{
// Notes the bindings that class initialisation registers. The pointers remain owned by whoever
// registered them.
struct RecordingAnimation : IAnimation
{
    void RegisterGenericBinding(int classID, int bindingType, void* binding) override
    {
        registered.push_back({classID, bindingType, binding});
    }
    struct Registration
    {
        int classID, type;
        void* binding;
    };
    std::vector<Registration> registered;
};
} // namespace

TEST_F(SkinnedMeshRendererTest, BlendShapeBindingsNameChannelsByPrefixHashAndPath)
{
    RecordingAnimation animation;
    // Registration happens inside InitializeClass, and SetUp has already run that once. The class
    // is therefore cleaned up and initialised again with the recorder in place.
    SetIAnimation(&animation);
    SkinnedMeshRenderer::CleanupClass();
    SkinnedMeshRenderer::InitializeClass();
    // The recorder is a local variable, so the global pointer is cleared as soon as registration
    // is over.
    SetIAnimation(nullptr);
    ASSERT_EQ(animation.registered.size(), 1u);
    EXPECT_EQ(animation.registered[0].classID, 137);
    EXPECT_EQ(animation.registered[0].type, 20);
    auto* binding = static_cast<BlendShapeWeightBinding*>(animation.registered[0].binding);
    ASSERT_EQ(binding, GetBlendShapeWeightBinding());

    Mesh* mesh = Keep(MakeQuadMesh());
    AddTwoFrameBlendShape(*mesh);
    const char* name = GetBlendShapeChannelName(mesh->GetBlendShapeData(), 0);
    Quelt::GameObject& go = MakeObject("Shape", "SkinnedMeshRenderer");
    SkinnedMeshRenderer& renderer = go.GetComponent<SkinnedMeshRenderer>();
    renderer.SetMesh(mesh);

    uint32_t attribute = 0;
    // The path is well formed, but a true second argument makes it fail. The next call fails for
    // lack of the prefix, and only the third meets both conditions.
    EXPECT_FALSE(binding->GenerateBinding((std::string("blendShape.") + name).c_str(), true, attribute));
    EXPECT_FALSE(binding->GenerateBinding(name, false, attribute));
    ASSERT_TRUE(binding->GenerateBinding((std::string("blendShape.") + name).c_str(), false, attribute));
    // The hash covers the channel name without its prefix.
    EXPECT_EQ(attribute, ComputeStringCRC32(name));
    BlendShapeWeightBinding::Bound bound{};
    EXPECT_EQ(binding->BindValue(renderer, attribute, bound), 100002);
    EXPECT_EQ(bound.channel, 0);
    // The mesh has a single channel, so a hash one higher matches nothing and the result is -1.
    EXPECT_EQ(binding->BindValue(renderer, attribute + 1, bound), -1);
    // The failed bind above was given the same bound, so these calls also need it to have left the
    // earlier result intact.
    binding->SetFloatValue(bound, 42.0f);
    EXPECT_EQ(binding->GetFloatValue(bound), 42.0f);
    EXPECT_EQ(binding->CurveAttributeToSerializedPath(bound), "m_BlendShapeWeights.Array.data[0]");
    EXPECT_EQ(binding->SerializedPropertyPathToCurveAttribute(renderer, "m_BlendShapeWeights.Array.data[0]"),
              std::string("blendShape.") + name);
    // Index 1 is past the only channel. This, another property's path and an object that is not a
    // skinned renderer must each give an empty string.
    EXPECT_EQ(binding->SerializedPropertyPathToCurveAttribute(renderer, "m_BlendShapeWeights.Array.data[1]"), "");
    EXPECT_EQ(binding->SerializedPropertyPathToCurveAttribute(renderer, "m_Materials.Array.data[0]"), "");
    EXPECT_EQ(binding->SerializedPropertyPathToCurveAttribute(*mesh, "m_BlendShapeWeights.Array.data[0]"), "");
    SkinnedMeshRenderer::CleanupClass();
}

TEST_F(SkinnedMeshRendererTest, ARendererThatBecomesVisibleSkinsBeforeItsFirstDraw)
{
    SkinnedMeshRenderer& renderer = MakeArm(45);
    EXPECT_FALSE(renderer.GetSkinPending());
    MakeVisible(renderer);
    EXPECT_TRUE(renderer.GetSkinPending());
    EXPECT_TRUE(renderer.IsVisibleForSkinning());
    bool queued = false;
    for (SkinnedMeshRendererNode& node : GetVisibleSkinnedMeshQueue())
        queued |= node.GetData() == &renderer;
    EXPECT_TRUE(queued);
    // Skinning on demand clears the pending mark, so the first draw finds finished vertices.
    EXPECT_TRUE(renderer.SkinMeshImmediate());
    EXPECT_FALSE(renderer.GetSkinPending());
    renderer.RendererBecameInvisible();
    for (SkinnedMeshRendererNode& node : GetVisibleSkinnedMeshQueue())
        EXPECT_NE(node.GetData(), &renderer);
    // Ends whatever the immediate skin may have left running before the fixture destroys the
    // objects.
    renderer.EndCurrentSkinningInstance();
}

namespace
{
// Stands in for the physics module: the "simulation" drops every skinned
// vertex by one unit where the cloth read-back would write it, and the
// cloth's world bounds are a fixed box.
class FallingClothPhysics : public IPhysics
{
public:
    // Edits the positions in place, casting away const, just where a cloth result would land.
    // Another cloth or null positions are ignored and not counted. The y value lies 4 bytes into
    // each vertex, so 0.5 becomes -0.5.
    void SetClothSkinningData(Object& cloth, const void* positions, const void*, const void*, int stride, bool) override
    {
        if (&cloth != clothObject || positions == nullptr)
            return;
        ++calls;
        uint8_t* out = static_cast<uint8_t*>(const_cast<void*>(positions));
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            float y;
            std::memcpy(&y, out + size_t(v) * size_t(stride) + 4, sizeof(y));
            y -= 1.0f;
            std::memcpy(out + size_t(v) * size_t(stride) + 4, &y, sizeof(y));
        }
    }
    Object* clothObject = nullptr;
    // The call passes no vertex count, so the test must set this to the mesh's count before the
    // pass.
    uint32_t vertexCount = 0;
    int calls = 0;
};
// FallingClothBounds is installed as a plain function pointer and receives no context, so it finds
// the current physics object here.
FallingClothPhysics* gFallingCloth = nullptr;

bool FallingClothBounds(const Object& cloth, AABB& out)
{
    if (gFallingCloth == nullptr || &cloth != gFallingCloth->clothObject)
        return false;
    out = AABB(Vector3f(5, 0, 0), Vector3f(1, 2, 3));
    return true;
}
} // namespace

// A renderer with cloth is skinned for it even when no camera sees it (batch
// mode), and what the cloth wrote reaches its device buffer with the cloth's
// bounds; without cloth it leaves the cloth pass.
TEST_F(SkinnedMeshRendererTest, ClothVerticesReachTheDeviceAndTheBoundsFollowTheCloth)
{
    for (bool withJobs : {false, true})
    {
        SCOPED_TRACE(withJobs ? "on the job system" : "at once");
        if (withJobs)
            CreateJobQueueWithWorkers(2);
        SkinnedMeshRenderer& renderer = MakeArm(30);
        FallingClothPhysics physics;
        physics.clothObject = m_Bone0; // any object stands for the cloth
        physics.vertexCount = renderer.GetCachedMesh()->GetVertexCount();
        IPhysics* previousPhysics = GetIPhysics();
        SetIPhysics(&physics);
        gFallingCloth = &physics;
        gClothWorldBoundsFunc = &FallingClothBounds;

        renderer.SetCloth(m_Bone0);
        EXPECT_FALSE(renderer.IsVisibleForSkinning());
        dynamic_array<SkinnedMeshRenderer*> list(kMemTempAlloc);
        // Pass 0 with a list is the cloth pass: it skins the renderer, hands the vertices to the
        // physics and reports the renderer for the later upload.
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes(0, &list);
        ASSERT_EQ(list.size(), 1u) << "queued for its cloth though unseen";
        EXPECT_EQ(list[0], &renderer);
        EXPECT_EQ(physics.calls, 1);
        m_Device->ClearCalls();
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes(1, nullptr);
        EXPECT_EQ(m_Device->CountCalls("ScheduleGeometryJobs"), 0) << "the render pass leaves cloth alone";

        // The bounds are the cloth's world box in the root's space.
        renderer.GetComponent<Transform>().SetPosition(Vector3f(0, 2, 0));
        // The bones are not children of the renderer, so its move leaves these positions
        // unchanged. The vertices were skinned before the move, so only the cloth's drop of 1 is
        // subtracted below, not the 2.
        std::vector<Vector3f> expected = ReferencePositions(renderer);
        SkinnedMeshRenderer::UploadCloths(list);
        const std::vector<uint8_t>& bytes =
            RecordingGfxDevice::AsRecordingBuffer(renderer.GetSkinnedVertexBuffer())->GetData();
        const uint32_t stride = renderer.GetCachedMesh()->GetVertexData().GetStream(0).stride;
        ASSERT_EQ(bytes.size(), size_t(physics.vertexCount) * stride);
        for (uint32_t v = 0; v < physics.vertexCount; ++v)
            ExpectNear(ReadPosition(bytes.data(), stride, v), expected[v] - Vector3f(0, 1, 0), 1e-5f, "cloth position");
        EXPECT_FALSE(renderer.IsAABBDirty());
        // The cloth's box is centred at (5, 0, 0) in the world and the root now stands at (0, 2,
        // 0), hence (5, -2, 0). A pure translation keeps the extent.
        ExpectNear(renderer.GetStoredAABB().GetCenter(), Vector3f(5, -2, 0), 1e-5f, "bounds centre");
        ExpectNear(renderer.GetStoredAABB().GetExtent(), Vector3f(1, 2, 3), 1e-5f, "bounds extent");

        renderer.SetCloth(nullptr);
        // The list still holds the renderer from the first pass, so the pass has to empty it
        // rather than append.
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes(0, &list);
        EXPECT_TRUE(list.empty()) << "without cloth and unseen it is not skinned";

        // The physics object is local to this round, so the globals that reach it are reset before
        // it goes out of scope.
        gClothWorldBoundsFunc = nullptr;
        gFallingCloth = nullptr;
        SetIPhysics(previousPhysics);
        if (withJobs)
            DestroyJobQueue();
    }
}
