/*
 * Drives the renderer scene with real MeshRenderers and checks handles, visibility messages,
 * deferred removals and the node order under occlusion data. Culling is imitated by invoking the
 * cullingFinished callback with chosen indices, so messages take the path from NotifyVisible
 * through the renderer to counting handlers. Occlusion tests build a small data block, install it
 * through the scene settings and then ask the scene to order its nodes. Indices passed to
 * CameraSees are node positions at that moment, so they change when a removal moves a node.
 */
#include "Runtime/Rendering/RendererScene.h"

#include "Compat/Umbra/OcclusionData.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Lighting/SceneSettings.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Rendering/OcclusionCullingModule.h"
#include "Runtime/Rendering/RendererTestFixture.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Globals because the message handlers are lambdas without captures; SetUp zeroes them for each
// test.
int gBecameVisible = 0;
int gBecameInvisible = 0;

class RendererSceneTest : public RendererTestBase
{
protected:
    void RegisterHandlers() override
    {
        Quelt::GameObject::RegisterMessageHandler(
            ClassID(MeshRenderer), kBecameVisible, [](Object*, int, MessageData&) { ++gBecameVisible; }, 0);
        Quelt::GameObject::RegisterMessageHandler(
            ClassID(MeshRenderer), kBecameInvisible, [](Object*, int, MessageData&) { ++gBecameInvisible; }, 0);
    }
    void SetUp() override
    {
        RendererTestBase::SetUp();
        gBecameVisible = gBecameInvisible = 0;
    }
    void TearDown() override
    {
        // Both members stay null in tests that never call InstallOcclusion. The settings leave the
        // manager context before they are destroyed, so the context never holds a dead pointer.
        if (m_Settings != nullptr)
        {
            SetManagerInContext(ManagerContext::kSceneSettings, nullptr);
            DestroySingleObject(m_Settings);
            m_Settings = nullptr;
        }
        RendererTestBase::TearDown();
        if (m_Umbra != nullptr)
        {
            SetIUmbra(nullptr);
            DestroyOcclusionModule(m_Umbra);
            m_Umbra = nullptr;
        }
    }
    // One camera's culling result: these dynamic node indices seen.
    void CameraSees(const std::vector<int32_t>& dynamicIndices, std::vector<int32_t> staticIndices = {})
    {
        // The copy gives IndexList writable data; both vectors outlive the Invoke call, which
        // reads them through raw pointers.
        std::vector<int32_t> dynamic = dynamicIndices;
        IndexList lists[kRendererGroupCount];
        lists[kStaticRenderers] =
            IndexList(staticIndices.data(), int32_t(staticIndices.size()), int32_t(staticIndices.size()));
        lists[kDynamicRenderers] = IndexList(dynamic.data(), int32_t(dynamic.size()), int32_t(dynamic.size()));
        RendererCullData groups[kRendererGroupCount];
        GlobalCallbacks::Get().cullingFinished.Invoke(lists, groups);
    }
    // Scene settings in the context with our data of this many objects (user
    // ID = index) naming these renderers (null: missing).
    void InstallOcclusion(const std::vector<Renderer*>& renderers, int portals = 0)
    {
        // Only installs the module and settings; a test still has to call SetOcclusionData or
        // ApplyOcclusionDataIfChanged to order the nodes.
        m_Umbra = CreateOcclusionModule();
        SetIUmbra(m_Umbra);
        OcclusionData::Description d;
        for (size_t i = 0; i < renderers.size(); ++i)
        {
            OcclusionData::Object o;
            o.userID = int32_t(i);
            d.objects.push_back(o);
        }
        d.cells.resize(1);
        for (int p = 0; p < portals; ++p)
        {
            OcclusionData::Portal portal;
            // Portal IDs follow the object IDs: with 5 objects, portal 0 gets 5.
            portal.userID = int32_t(renderers.size()) + p;
            d.portals.push_back(portal);
        }
        const std::vector<uint8_t> bytes = OcclusionData::Write(d);
        m_Settings = NEW_OBJECT_FOR_TESTS();
        SetManagerInContext(ManagerContext::kSceneSettings, m_Settings);
        dynamic_array<uint8_t> block(kMemTempAlloc);
        block.assign(bytes.begin(), bytes.end());
        m_Settings->SetPVSData(block);
        SceneSettings::RendererArray list(kMemTempAlloc);
        // The list is indexed by user ID, so a missing renderer still needs its entry; instance ID
        // 0 resolves to no renderer and leads to a placeholder.
        for (Renderer* r : renderers)
            list.push_back(PPtr<RendererReference>(r != nullptr ? r->GetInstanceID() : 0));
        m_Settings->SetPVSObjectsArray(list);
    }
    // Instance ID 0 is passed to Produce; TearDown destroys the object.
    static SceneSettings* NEW_OBJECT_FOR_TESTS()
    {
        return static_cast<SceneSettings*>(
            Object::Produce(ClassID(SceneSettings), 0, kMemBaseObject, kCreateObjectDefault));
    }

    IUmbra* m_Umbra = nullptr;
    SceneSettings* m_Settings = nullptr;
};

// A, B and C start as nodes 0, 1 and 2; removing A copies C into 0 and leaves B at 1.
TEST_F(RendererSceneTest, RemovingNodeZeroOfThreeMovesTheLastAndTellsItsRenderer)
{
    MeshRenderer& a = MakeRegistered("A");
    MakeRegistered("B");
    MeshRenderer& c = MakeRegistered("C");
    ASSERT_EQ(c.GetSceneHandle(), 2);
    a.RemoveFromScene();
    RendererScene& scene = GetRendererScene();
    EXPECT_EQ(scene.GetNodeCount(), 2u);
    EXPECT_EQ(c.GetSceneHandle(), 0);
    EXPECT_EQ(scene.GetNode(0).renderer, static_cast<BaseRenderer*>(&c));
    // The last node just goes.
    c.RemoveFromScene();
    // C held handle 0 by now, so B moves from 1 into 0 and is the one node left.
    EXPECT_EQ(scene.GetNodeCount(), 1u);
    LogCapture log;
    // One index past the end and one negative: both are refused with the error and leave the array
    // as it was.
    EXPECT_EQ(scene.RemoveRenderer(5), nullptr);
    EXPECT_EQ(scene.RemoveRenderer(-1), nullptr);
    EXPECT_TRUE(log.Contains("Invalid SceneHandle"));
    EXPECT_EQ(scene.GetNodeCount(), 1u);
}

TEST_F(RendererSceneTest, AMovedNodeKeepsWhetherItWasVisibleLastFrame)
{
    MeshRenderer& a = MakeRegistered("A");
    MakeRegistered("B");
    MeshRenderer& c = MakeRegistered("C");
    RendererScene& scene = GetRendererScene();
    // C's byte goes from 0 to 1 and, once the message is sent, to 5; the NotifyInvisible that
    // follows turns it into 2.
    CameraSees({2});
    EXPECT_EQ(gBecameVisible, 1);
    scene.NotifyInvisible();
    // Next frame C moves to node 0 and is seen again: no second
    // became-visible.
    a.RemoveFromScene();
    // The byte 2 came along from node 2, so being seen makes it 3 and not 1, which would have sent
    // a second message.
    CameraSees({0});
    EXPECT_EQ(gBecameVisible, 1);
    // Turns 3 back into 2 without a message; the next call finds a plain 2, sends became-invisible
    // and leaves 0.
    scene.NotifyInvisible();
    // Then no camera sees it: one became-invisible.
    scene.NotifyInvisible();
    EXPECT_EQ(gBecameInvisible, 1);
    EXPECT_FALSE(c.IsVisibleInScene());
}

// Follows B's byte over four frames: the first camera makes it 5, the second changes nothing, and
// in frames 2 and 3 it goes from 2 to 3.
TEST_F(RendererSceneTest, AMultiFrameTwoCameraScriptSendsOneOfEach)
{
    MakeRegistered("A");
    MeshRenderer& b = MakeRegistered("B");
    RendererScene& scene = GetRendererScene();
    // Frames 1 to 3: both cameras see B; frame 4: none.
    const std::vector<std::vector<int32_t>> seen = {{1}, {1}, {1}, {}};
    std::vector<int> visibleAfter, invisibleAfter;
    for (const std::vector<int32_t>& frame : seen)
    {
        // Runs ahead of the cameras as at the start of a frame. In frame 4 it turns 3 into 2 with
        // no message, as B was still seen in frame 3.
        scene.NotifyInvisible();
        CameraSees(frame);
        CameraSees(frame);
        visibleAfter.push_back(gBecameVisible);
        invisibleAfter.push_back(gBecameInvisible);
    }
    // Stands for the start of frame 5: B's byte is still 2 after the unseen frame, so the message
    // is sent here.
    scene.NotifyInvisible();
    invisibleAfter.push_back(gBecameInvisible);
    EXPECT_EQ(visibleAfter, (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(invisibleAfter, (std::vector<int>{0, 0, 0, 0, 1})) << "at the start of the frame after the unseen one";
    EXPECT_FALSE(b.IsVisibleInScene());
}

TEST_F(RendererSceneTest, RemovalsWhileRefusedWaitAndApplyHighestFirst)
{
    std::vector<MeshRenderer*> renderers;
    for (int i = 0; i < 8; ++i)
        renderers.push_back(&MakeRegistered());
    RendererScene& scene = GetRendererScene();
    scene.SetRefuseAddRemove(true);
    // With eight renderers in 0 to 7 the placeholder gets handle 8, although AddRenderer would
    // return -1 now.
    EXPECT_EQ(scene.AddRendererInternal(nullptr, 0, AABB()), 8) << "internal additions are the caller's";
    scene.RemoveRenderer(8);
    MeshRenderer& late = MakeRenderer("Late");
    // AddToScene finds additions refused, so Late stays out and waits for a later update pass.
    Renderer::UpdateAllRenderersInternal(false);
    EXPECT_FALSE(late.IsInScene()) << "additions are refused";
    // The renderer is returned at once even though its node stays; the queue now holds 8, 3 and 7.
    EXPECT_EQ(scene.RemoveRenderer(3), renderers[3]);
    EXPECT_EQ(scene.RemoveRenderer(7), renderers[7]);
    EXPECT_EQ(scene.GetNodeCount(), 9u) << "nothing moves while refused";
    EXPECT_TRUE(scene.GetNode(3).removalPending);
    scene.SetRefuseAddRemove(false);
    LogCapture log;
    scene.ApplyPendingRemovals();
    // An empty log shows that no queued handle had become invalid by the time it was applied.
    EXPECT_EQ(log.Count(), 0u);
    ASSERT_EQ(scene.GetNodeCount(), 6u);
    // 8 went, then 7; then 6 moved into 3.
    EXPECT_EQ(scene.GetNode(3).renderer, static_cast<BaseRenderer*>(renderers[6]));
    EXPECT_EQ(renderers[6]->GetSceneHandle(), 3);
    EXPECT_EQ(scene.GetPendingRemovalCount(), 0u);
    // Passing true merges the deferred list, where Late may have been left, so this pass can
    // register it.
    Renderer::UpdateAllRenderersInternal(true);
    EXPECT_TRUE(late.IsInScene());
}

// Six renderers start as nodes 0 to 5 and the placeholder for object 2 is appended as node 6.
// Sorting gives r5, r4, empty, r2, r1 as static nodes, with r0 and r3 behind them as dynamic ones.
TEST_F(RendererSceneTest, OcclusionDataPutsBakedRenderersFirstWithAPlaceholderForAMissingOne)
{
    std::vector<MeshRenderer*> r;
    for (int i = 0; i < 6; ++i)
        r.push_back(&MakeRegistered());
    // Object i names renderer r[5 - i]; object 2 names nothing.
    InstallOcclusion({r[5], r[4], nullptr, r[2], r[1]});
    RendererScene& scene = GetRendererScene();
    scene.SetOcclusionData();
    ASSERT_EQ(scene.GetStaticObjectCount(), 5u);
    EXPECT_EQ(scene.GetNodeCount(), 7u);
    EXPECT_EQ(scene.GetDynamicNodeCount(), 2u);
    const int expected[] = {5, 4, -1, 2, 1};
    for (int node = 0; node < 5; ++node)
    {
        if (expected[node] < 0)
        {
            EXPECT_EQ(scene.GetNode(node).renderer, nullptr);
            continue;
        }
        EXPECT_EQ(scene.GetNode(node).renderer, static_cast<BaseRenderer*>(r[expected[node]])) << node;
        EXPECT_EQ(r[expected[node]]->GetSceneHandle(), node);
    }
    // The two renderers outside the data were moved by the swaps too, so every handle is checked
    // against its node.
    for (MeshRenderer* renderer : r)
        EXPECT_EQ(scene.GetNode(renderer->GetSceneHandle()).renderer, static_cast<BaseRenderer*>(renderer));

    // A static slot stays in place when its renderer leaves.
    r[4]->RemoveFromScene();
    // The count stays at 7 because closing the gap would shift the nodes that later occlusion
    // indices refer to.
    EXPECT_EQ(scene.GetNodeCount(), 7u);
    EXPECT_EQ(scene.GetNode(1).renderer, nullptr);
    // Static nodes are seen through the static list.
    CameraSees({}, {0});
    EXPECT_EQ(gBecameVisible, 1);
    // Without data the empty slots go and everything is dynamic.
    scene.ClearOcclusionData();
    EXPECT_EQ(scene.GetStaticObjectCount(), 0u);
    // Seven nodes less the placeholder and the slot r4 left; the loop below skips r4 as it is no
    // longer registered.
    EXPECT_EQ(scene.GetNodeCount(), 5u);
    for (int i : {0, 1, 2, 3, 5})
        EXPECT_EQ(scene.GetNode(r[i]->GetSceneHandle()).renderer, static_cast<BaseRenderer*>(r[i]));
}

TEST_F(RendererSceneTest, ChangedOcclusionDataIsAppliedOnce)
{
    MeshRenderer& a = MakeRegistered();
    // The renderer is object 1 and sits in node 0, so the placeholder for object 0 is appended as
    // node 1 and the two are swapped.
    InstallOcclusion({nullptr, &a});
    RendererScene& scene = GetRendererScene();
    scene.MarkOcclusionDataChanged();
    EXPECT_TRUE(scene.IsOcclusionDataChanged());
    scene.ApplyOcclusionDataIfChanged();
    EXPECT_FALSE(scene.IsOcclusionDataChanged());
    EXPECT_EQ(scene.GetStaticObjectCount(), 2u);
    EXPECT_EQ(a.GetSceneHandle(), 1);
    EXPECT_EQ(scene.GetOcclusionData(), m_Settings->GetTome());
    // The settings going away forget the data.
    m_Settings->MainThreadCleanup();
    EXPECT_TRUE(scene.IsOcclusionDataChanged());
    EXPECT_EQ(scene.GetOcclusionData(), nullptr);
    scene.ApplyOcclusionDataIfChanged();
    EXPECT_EQ(scene.GetStaticObjectCount(), 0u);
    // The placeholder in node 0 was removed, which moved the renderer from 1 back to 0.
    EXPECT_EQ(scene.GetNodeCount(), 1u);
    EXPECT_EQ(a.GetSceneHandle(), 0);
}

TEST_F(RendererSceneTest, DirtyBoundsAreRefreshedOnceAndIntermediateRenderersClear)
{
    MeshRenderer& a = MakeRegistered();
    RendererScene& scene = GetRendererScene();
    // Moving the transform only marks the node; the stored box keeps its old value until
    // UpdateDirtyBounds reads the renderer's world bounds.
    a.GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(5, 0, 0));
    EXPECT_TRUE(scene.GetNode(a.GetSceneHandle()).boundsDirty);
    scene.UpdateDirtyBounds();
    EXPECT_FALSE(scene.GetNode(a.GetSceneHandle()).boundsDirty);
    EXPECT_FLOAT_EQ(scene.GetBoundingBoxes()[a.GetSceneHandle()].GetCenter().x, 5.0f);
    // Intermediate renderers are kept in their own container, so this adds no scene node and needs
    // no handle to clear.
    AddMeshIntermediateRenderer(Matrix4x4f::identity, nullptr, PPtr<Quelt::Material>(), 0, 1, true, 0,
                                &scene.GetIntermediateRenderers());
    EXPECT_EQ(scene.GetIntermediateRenderers().GetRendererCount(), 1u);
    scene.ClearIntermediateRenderers();
    EXPECT_EQ(scene.GetIntermediateRenderers().GetRendererCount(), 0u);
}
} // namespace
