/*
 * Puts LOD groups into game objects and checks that the group, the global manager's entry and the
 * renderers' scene nodes stay in step. Assign fills a group's LODs; an active group then claims
 * the listed renderers and writes its entry index and their LOD bits into their nodes. The tests
 * then disable, move, force or destroy things and read the nodes and entries again. Groups from
 * Loose belong to no game object and serve the checks of the stored form. The manager is global,
 * so TearDown clears it for the next test.
 */
#include "Runtime/Lighting/LOD/LODGroup.h"

#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Rendering/RendererTestFixture.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <vector>

namespace
{
class LODGroupTest : public RendererTestBase
{
protected:
    void RegisterHandlers() override { LODGroup::InitializeClass(); }
    void TearDown() override
    {
        DestroyLoose();
        RendererTestBase::TearDown();
        // Cleared last, once the base has taken down its own objects, so that no entry is carried
        // over into the next test.
        GetGlobalLODGroupManager().Clear();
    }
    LODGroup& MakeGroup(const char* name = "Group")
    {
        Quelt::GameObject& go = CreateGameObjectWithComponents(name, "Transform", "LODGroup", nullptr);
        // The fixture destroys what is in this list, so the caller must not destroy the object
        // directly; DestroyNow takes it off first.
        m_GameObjects.push_back(&go);
        return *go.QueryComponent<LODGroup>();
    }
    // LOD i lists the renderers of lists[i].
    static void Assign(LODGroup& group, const std::vector<std::vector<Renderer*>>& lists)
    {
        std::vector<LOD> lods(lists.size());
        for (size_t i = 0; i < lists.size(); ++i)
        {
            // The heights fall as 0.5, 0.25, 0.1667, so the switching distances, size / height,
            // grow from LOD to LOD.
            lods[i].screenRelativeHeight = 0.5f / float(i + 1);
            for (Renderer* r : lists[i])
                lods[i].renderers.push_back(LODRenderer{PPtr<Renderer>(r)});
        }
        group.SetLODs(lods.data(), int(lods.size()));
    }
    // Outside any game object, for the stored-form checks.
    LODGroup& Loose()
    {
        Object* object = Object::Produce(LODGroup::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault);
        m_Loose.push_back(object);
        return *static_cast<LODGroup*>(object);
    }
    void DestroyLoose()
    {
        for (Object* object : m_Loose)
            DestroySingleObject(object);
        // Emptied so that a second call cannot destroy the same objects again.
        m_Loose.clear();
    }
    std::vector<Object*> m_Loose;
    // Destroyed by the test itself: the fixture forgets it first.
    void DestroyNow(Quelt::GameObject& go)
    {
        // The object must still be in the list: erasing at end() is undefined. Left in, it would
        // be destroyed a second time at tear-down.
        m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), &go));
        DestroyObjectHighLevel(&go);
    }
    static const SceneNode& Node(Renderer& r) { return GetRendererScene().GetNode(r.GetSceneHandle()); }
};

// Writes a group in the version 1 layout, where the fade mode is stored with each LOD and not once
// for the group. The type string and field names are those of a stored LODGroup, so the reader can
// match the fields.
struct StoredLODGroupV1
{
    PPtr<Quelt::GameObject> gameObject;
    Vector3f reference = Vector3f(0, 0, 0);
    // Differs from the size of 1 that a reset group has, so reading back 2 shows that the stored
    // value arrived.
    float size = 2.0f;
    bool animate = false;
    dynamic_array<LODStruct50> lods = dynamic_array<LODStruct50>(kMemTempAlloc);
    bool enabled = true;

    static const char* GetTypeString() { return "LODGroup"; }
    static bool MightContainPPtr() { return true; }
    static bool AllowTransferOptimization() { return false; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(reference, "m_LocalReferencePoint");
        transfer.Transfer(size, "m_Size");
        transfer.Transfer(animate, "m_AnimateCrossFading");
        // Pads after the one-byte bool, so the array that follows starts at an aligned position.
        transfer.Align();
        transfer.Transfer(lods, "m_LODs");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
    }
};
} // namespace

TEST_F(LODGroupTest, ActiveGroupsClaimTheirRenderersAndWriteTheirNodes)
{
    MeshRenderer& a = MakeRegistered("A");
    MeshRenderer& b = MakeRegistered("B");
    LODGroup& group = MakeGroup();
    EXPECT_GT(group.GetLODGroupIndex(), 0);
    LogCapture log;
    Assign(group, {{&a}, {&b}, {&a}});
    EXPECT_EQ(log.Count(), 0u) << "a renderer in two LODs of one group is no conflict";
    const int index = group.GetLODGroupIndex();
    EXPECT_EQ(a.GetLODGroup(), &group);
    EXPECT_EQ(Node(a).lodGroupIndex, index);
    // Bit i stands for LOD i: A is in LODs 0 and 2, which gives 0b101. It is still cached once,
    // hence two renderers for three list items.
    EXPECT_EQ(Node(a).lodMask, 0b101u);
    EXPECT_EQ(Node(b).lodMask, 0b010u);
    EXPECT_EQ(group.GetCachedRendererCount(), 2u);

    // Disabled: still claimed, pointing at the reserved entry.
    group.SetEnabled(false);
    // The index tells three states apart: above 0 is registered, 0 is disabled with the claims
    // kept, -1 is inactive with the claims given up.
    EXPECT_EQ(group.GetLODGroupIndex(), 0);
    EXPECT_EQ(Node(a).lodGroupIndex, 0);
    EXPECT_EQ(Node(a).lodMask, 0b101u);
    group.SetEnabled(true);
    EXPECT_GT(group.GetLODGroupIndex(), 0);

    // Deactivating the game object clears the nodes and the claims.
    group.GetGameObject().Deactivate(Quelt::kPlainDeactivate);
    EXPECT_EQ(group.GetLODGroupIndex(), -1);
    EXPECT_EQ(a.GetLODGroup(), nullptr);
    EXPECT_EQ(Node(a).lodMask, 0u);
    EXPECT_EQ(Node(b).lodGroupIndex, 0);
    group.GetGameObject().Activate();
    EXPECT_GT(group.GetLODGroupIndex(), 0);
    EXPECT_EQ(Node(b).lodMask, 0b010u);

    // A renderer joining the scene later asks the group.
    a.RemoveFromScene();
    a.AddToScene();
    a.UpdateSceneHandle();
    // The group itself was not touched, so the new node can only have been filled from the
    // renderer's side.
    EXPECT_EQ(Node(a).lodMask, 0b101u);
    EXPECT_EQ(Node(a).lodGroupIndex, group.GetLODGroupIndex());
}

TEST_F(LODGroupTest, ARendererInTwoGroupsStaysWithTheFirstAndWarns)
{
    MeshRenderer& shared = MakeRegistered("Shared");
    LODGroup& first = MakeGroup("First");
    LODGroup& second = MakeGroup("Second");
    Assign(first, {{&shared}});
    LogCapture log;
    Assign(second, {{}, {&shared}});
    EXPECT_TRUE(log.Contains("Renderer 'Shared' is registered with more than one LODGroup ('Second' and 'First')."));
    EXPECT_EQ(shared.GetLODGroup(), &first);
    // Mask 1 is the first group's LOD 0; had the second group taken over, LOD 1 would have given
    // 2.
    EXPECT_EQ(Node(shared).lodMask, 1u);
    EXPECT_EQ(second.GetCachedRendererCount(), 0u);
}

TEST_F(LODGroupTest, RemovingAnEntrySwapsTheLastIntoItsPlaceAndRenumbersItsNodes)
{
    LODGroupManager& manager = GetGlobalLODGroupManager();
    // Starts the numbering afresh, so group i gets entry i + 1 behind the reserved entry.
    manager.Clear();
    std::vector<LODGroup*> groups;
    std::vector<MeshRenderer*> renderers;
    for (int i = 0; i < 4; ++i)
    {
        renderers.push_back(&MakeRegistered());
        groups.push_back(&MakeGroup());
        Assign(*groups.back(), {{renderers.back()}});
    }
    ASSERT_EQ(manager.GetEntryCount(), 5u);
    ASSERT_EQ(groups[2]->GetLODGroupIndex(), 3);
    ASSERT_EQ(groups[3]->GetLODGroupIndex(), 4);
    // This frees entry 3, and the last entry, 4, moves into it. The node of the moved group's
    // renderer must follow, as index 4 would now lie past the end of the four entries.
    DestroyNow(groups[2]->GetGameObject());
    EXPECT_EQ(manager.GetEntryCount(), 4u);
    EXPECT_EQ(groups[3]->GetLODGroupIndex(), 3);
    EXPECT_EQ(manager.GetEntry(3).group, groups[3]);
    EXPECT_EQ(Node(*renderers[3]).lodGroupIndex, 3);
    EXPECT_EQ(Node(*renderers[3]).lodMask, 1u);
    EXPECT_EQ(Node(*renderers[1]).lodGroupIndex, 2);

    // A destroyed renderer leaves its group's claims.
    DestroyNow(renderers[1]->GetGameObject());
    EXPECT_EQ(groups[1]->GetCachedRendererCount(), 0u);
}

TEST_F(LODGroupTest, ForcingALODAndTransformChanges)
{
    LODGroupManager& manager = GetGlobalLODGroupManager();
    MeshRenderer& r = MakeRegistered();
    LODGroup& group = MakeGroup();
    Assign(group, {{&r}, {}});
    LogCapture log;
    // The group has LODs 0 and 1, so 2 is the first index out of range.
    group.ForceLOD(2);
    EXPECT_TRUE(log.Contains("SetLODs: Attempting to force a LOD outside the number available LODs"));
    group.ForceLOD(1);
    // The mask is 1 << LOD, so forcing LOD 1 gives 2.
    EXPECT_EQ(manager.GetEntry(group.GetLODGroupIndex()).forcedMask, 2u);
    group.SetFadeMode(kLODFadeModeCrossFade);
    EXPECT_EQ(manager.GetEntry(group.GetLODGroupIndex()).forcedMask, 2u) << "a fade mode keeps the forcing";

    Transform& t = group.GetGameObject().GetComponent<Transform>();
    t.SetLocalPosition(Vector3f(3, 0, 0));
    EXPECT_EQ(manager.GetEntry(group.GetLODGroupIndex()).worldReferencePoint, Vector3f(3, 0, 0));
    t.SetLocalScale(Vector3f(1, -4, 2));
    // The world size takes the largest absolute scale, here |-4|, times the local size of 1. The
    // first distance follows as 4 / 0.5 = 8.
    EXPECT_FLOAT_EQ(manager.GetEntry(group.GetLODGroupIndex()).worldSize, 4.0f);
    EXPECT_FLOAT_EQ(manager.GetEntry(group.GetLODGroupIndex()).lodDistances[0], 4.0f / 0.5f);

    group.ForceLOD(-1);
    EXPECT_EQ(manager.GetEntry(group.GetLODGroupIndex()).forcedMask, 0u);
    group.ForceLOD(0);
    // Forcing LOD 0 just before set the mask to 1, so the 0 below comes from SetSize. Code that
    // resizes a forced group has to force it again.
    group.SetSize(2.0f);
    EXPECT_EQ(manager.GetEntry(group.GetLODGroupIndex()).forcedMask, 0u) << "re-registration starts unforced";

    // Without usable renderers the bounds fall back to the origin and size 1.
    group.RecalculateBounds();
    EXPECT_EQ(group.GetLocalReferencePoint(), Vector3f(0, 0, 0));
    EXPECT_EQ(group.GetSize(), 1.0f);
}

TEST_F(LODGroupTest, StoredFormReadsBackAndVersionOneSwapsTheFadeModes)
{
    LODGroup& group = Loose();
    MeshRenderer& r = MakeRegistered();
    Assign(group, {{&r}, {&r}});
    group.SetFadeMode(kLODFadeModePercentage);
    group.SetAnimateCrossFading(true);
    const std::vector<uint8_t> bytes = WriteObjectBytes(group);
    LODGroup& copy = Loose();
    ReadObjectBytes(bytes, copy);
    EXPECT_EQ(copy.GetLODCount(), 2);
    EXPECT_EQ(copy.GetFadeMode(), kLODFadeModePercentage);
    EXPECT_TRUE(copy.GetAnimateCrossFading());
    EXPECT_EQ(copy.GetLOD(1).renderers[0].renderer.GetInstanceID(), r.GetInstanceID());
    EXPECT_FLOAT_EQ(copy.GetLOD(1).screenRelativeHeight, 0.25f);

    // Cut anywhere: the read ends without running past the bytes.
    for (size_t keep = 0; keep < bytes.size(); keep += 5)
    {
        // A new object for each length keeps values from an earlier read out of the result.
        LODGroup& cut = Loose();
        ReadObjectBytesMayEnd(std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(keep)), cut);
        cut.CheckConsistency();
        EXPECT_LE(cut.GetLODCount(), kMaximumLODLevels);
    }

    // Each pair is the stored mode and the mode expected after reading: 1 and 2 trade places, 0
    // stays, and the unknown 7 becomes 0.
    for (const auto& c : {std::pair<int, int>{1, 2}, {2, 1}, {0, 0}, {7, 0}})
    {
        StoredLODGroupV1 stored;
        LODStruct50 first;
        first.screenRelativeHeight = 0.4f;
        first.fadeMode = c.first;
        first.fadeTransitionWidth = 0.25f;
        stored.lods.push_back(first);
        LODStruct50 second = first;
        // The second LOD has mode 1 in each case, so the result shows that the first LOD decides:
        // for the pair 0, 0 the second would have given 2.
        second.fadeMode = 1;
        stored.lods.push_back(second);
        TypeTree tree;
        std::vector<uint8_t> v1;
        BuildStoredForm(stored, tree, v1);
        LODGroup& old = Loose();
        const TolerantReadResult result = ReadObjectBytesTolerantly(tree, v1, old);
        EXPECT_FALSE(result.corrupted);
        EXPECT_EQ(old.GetFadeMode(), c.second) << c.first;
        ASSERT_EQ(old.GetLODCount(), 2);
        EXPECT_FLOAT_EQ(old.GetLOD(0).fadeTransitionWidth, 0.25f);
        EXPECT_FLOAT_EQ(old.GetSize(), 2.0f);
    }
}

TEST_F(LODGroupTest, ResetsAndTheEightLODLimit)
{
    LODGroup& group = MakeGroup();
    EXPECT_EQ(group.GetLODCount(), 3) << "a new component is smart-reset";
    group.Reset();
    // Reset alone leaves no LODs, as the end of this test shows; SmartReset then fills in the
    // three default ones.
    group.SmartReset();
    ASSERT_EQ(group.GetLODCount(), 3);
    EXPECT_FLOAT_EQ(group.GetLOD(0).screenRelativeHeight, 0.6f);
    EXPECT_FLOAT_EQ(group.GetLOD(2).screenRelativeHeight, 0.1f);
    std::vector<LOD> many(11);
    group.SetLODs(many.data(), 11);
    group.CheckConsistency();
    // The tables of a manager entry hold kMaximumLODLevels elements, so a larger count would index
    // past them; eleven LODs become eight.
    EXPECT_EQ(group.GetLODCount(), kMaximumLODLevels);
    group.Reset();
    EXPECT_EQ(group.GetLODCount(), 0);
    EXPECT_EQ(group.GetSize(), 1.0f);
}

TEST_F(LODGroupTest, AReferenceToAnObjectOfAnotherClassIsSkippedLikeAMissingOne)
{
    MeshRenderer& r = MakeRegistered();
    LODGroup& group = MakeGroup();
    std::vector<LOD> lods(2);
    lods[0].screenRelativeHeight = 0.5f;
    // Building the reference from an instance ID gets round the compile-time type check, so a
    // Transform can sit where a renderer is expected. The group's own ID and one that belongs to
    // no object made here follow.
    lods[0].renderers.push_back(
        LODRenderer{PPtr<Renderer>(r.GetGameObject().GetComponent<Transform>().GetInstanceID())});
    lods[0].renderers.push_back(LODRenderer{PPtr<Renderer>(group.GetInstanceID())});
    lods[1].screenRelativeHeight = 0.25f;
    lods[1].renderers.push_back(LODRenderer{PPtr<Renderer>(&r)});
    lods[1].renderers.push_back(LODRenderer{PPtr<Renderer>(123456789)});
    group.SetLODs(lods.data(), 2);
    // Of the four references only the one to r counts. It is in LOD 1, so its node's mask is 2.
    EXPECT_EQ(group.GetCachedRendererCount(), 1u);
    EXPECT_EQ(Node(r).lodMask, 2u);
    group.RecalculateBounds();
    EXPECT_EQ(group.GetSize(), 1.0f) << "a renderer without a mesh has no bounds";
}
