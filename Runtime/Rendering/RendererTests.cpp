/*
 * Exercises the rules a mesh renderer keeps for its own state: the packed sorting key, the range
 * of lightmap indices, subset and material slots, and light probe usage. Tests that only set and
 * read properties build a renderer with MakeRenderer; those that need a scene node use
 * MakeRegistered, which runs an update pass first. The last fixture adds a message handler that
 * changes the update list from inside the pass, to pin down which list a renderer ends up in.
 */
#include "Runtime/Rendering/Renderer.h"

#include "Runtime/Objects/RemapPPtrTransfer.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Rendering/RendererTestFixture.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class RendererTest : public RendererTestBase
{
};

// Keeps every reference, counting those to transforms.
class CountingRemap : public GenerateIDFunctor
{
public:
    // Returns the ID it was given, so the remapping pass leaves the references as they are and
    // only the count changes.
    int32_t MapInstanceID(int32_t instanceID, uint32_t) override
    {
        // An ID that resolves to no object is skipped, so the class check never sees a null
        // pointer.
        if (Object* object = Object::IDToPointer(instanceID))
            anchors += object->GetClassID() == ClassID(Transform) ? 1 : 0;
        return instanceID;
    }
    int anchors = 0;
};

// Each half of the key is the signed value plus 0x8000, layer in the upper 16 bits, so that an
// unsigned compare gives the signed order. Layer 1 with order -32768 becomes 0x8001 and 0x0000.
TEST(SortingKeyTest, LayerIndexThenOrderBothAscending)
{
    struct Case
    {
        int16_t layer, order;
        uint32_t key;
    } cases[] = {{0, 0, 0x80008000u},
                 {-1, -1, 0x7FFF7FFFu},
                 {0, 32767, 0x8000FFFFu},
                 {-32768, -32768, 0x00000000u},
                 {1, -32768, 0x80010000u}};
    for (const Case& c : cases)
        EXPECT_EQ(MakeGlobalLayeringData(c.layer, c.order), c.key) << c.layer << " " << c.order;
    // The highest order of layer 0 (0x8000FFFF) must still come before the lowest order of layer 1
    // (0x80010000).
    EXPECT_LT(MakeGlobalLayeringData(0, 32767), MakeGlobalLayeringData(1, -32768));
}

TEST_F(RendererTest, SortingOrderSetsTheKeyAndAnUnknownLayerIDIsRefused)
{
    MeshRenderer& renderer = MakeRenderer();
    EXPECT_EQ(renderer.GetGlobalLayeringData(), kDefaultGlobalLayeringData);
    renderer.SetSortingOrder(-1);
    // Layer 0 gives the upper half 0x8000, and order -1 gives the lower half 0x7FFF.
    EXPECT_EQ(renderer.GetGlobalLayeringData(), 0x80007FFFu);
    LogCapture log;
    renderer.SetSortingLayerID(123456);
    EXPECT_TRUE(log.Contains("Invalid layer id. Please use the unique id of the layer"));
    EXPECT_EQ(renderer.GetSortingLayerID(), 0);
    // The refused ID must leave the whole key alone, including the order set earlier.
    EXPECT_EQ(renderer.GetGlobalLayeringData(), 0x80007FFFu);
}

// The index is kept in 16 bits with 0xFFFF read back as -1, so 65534 is the largest that stays
// itself. 65535 turns into -1 silently, while 65536 and values below -1 do so with an error. Plain
// truncation would turn -70000 into 0xEE90, an ordinary index, which that row rules out.
TEST_F(RendererTest, LightmapIndexSetters)
{
    MeshRenderer& renderer = MakeRenderer();
    struct Case
    {
        int given;
        uint16_t stored;
        int asInt;
        bool error;
    } cases[] = {{5, 5, 5, false},           {-1, 0xFFFF, -1, false},   {65534, 0xFFFE, 65534, false},
                 {65535, 0xFFFF, -1, false}, {65536, 0xFFFF, -1, true}, {-2, 0xFFFF, -1, true},
                 {-70000, 0xFFFF, -1, true}};
    for (const Case& c : cases)
    {
        for (LightmapType type : {kStaticLightmap, kDynamicLightmap})
        {
            // No row uses 7, so starting from it makes every row a real change. The log capture
            // begins afterwards and sees only the call under test.
            renderer.SetLightmapIndexInt(7, type);
            LogCapture log;
            EXPECT_TRUE(renderer.SetLightmapIndexInt(c.given, type)) << c.given << " changes 7";
            EXPECT_EQ(renderer.GetLightmapIndex(type), c.stored) << c.given;
            EXPECT_EQ(renderer.GetLightmapIndexInt(type), c.asInt) << c.given;
            EXPECT_EQ(log.Contains("Lightmap index must be less than 65535"), c.error) << c.given;
            // The repeat is compared with the stored form: 65536 became 0xFFFF the first time, so
            // giving it again changes nothing.
            EXPECT_FALSE(renderer.SetLightmapIndexIntNoDirty(c.given, type)) << c.given << " again: no change";
        }
    }
}

TEST_F(RendererTest, LightmapScaleOffsetOnAStaticBatchWarnsOncePerChangeAndIsStored)
{
    MeshRenderer& renderer = MakeRenderer();
    renderer.SetMaterialCount(2);
    // Having subset indices is what makes the renderer count as batched; clearing them further
    // down ends the warnings.
    renderer.SetSubsetIndex(0, 1);
    LogCapture log;
    const Vector4f st(2, 2, 0.5f, 0.5f);
    renderer.SetLightmapST(st, kStaticLightmap);
    // The same value a second time is no change, so the count stays at one.
    renderer.SetLightmapST(st, kStaticLightmap);
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("is a part of a static batch"));
    EXPECT_EQ(renderer.GetLightmapST(kStaticLightmap).x, 2.0f);
    renderer.ClearSubsetIndices();
    renderer.SetLightmapST(Vector4f(1, 1, 0, 0), kStaticLightmap);
    EXPECT_EQ(log.Count(), 1u) << "not batched: no warning";
}

TEST_F(RendererTest, HealingAndSubsetIndices)
{
    MeshRenderer& renderer = MakeRenderer();
    // Two stored subsets (7, 9), four slots: the new ones draw their own.
    renderer.SetMaterialCount(2);
    renderer.SetSubsetIndex(0, 7);
    renderer.SetSubsetIndex(1, 9);
    renderer.SetMaterialCount(4);
    EXPECT_EQ(std::vector<uint32_t>(renderer.GetSubsetIndices().begin(), renderer.GetSubsetIndices().end()),
              (std::vector<uint32_t>{7, 9, 2, 3}));
    // A slot out of range on an empty array still makes the identity.
    MeshRenderer& other = MakeRenderer();
    other.SetMaterialCount(3);
    other.SetSubsetIndex(5, 8);
    EXPECT_EQ(std::vector<uint32_t>(other.GetSubsetIndices().begin(), other.GetSubsetIndices().end()),
              (std::vector<uint32_t>{0, 1, 2}));
    struct Case
    {
        int slot, subset;
    } reads[] = {{0, 0}, {2, 2}, {9, 9}, {-1, -1}};
    // With the array empty the getter hands back the slot it was asked for without a range check,
    // even -1 or 9.
    other.ClearSubsetIndices();
    for (const Case& c : reads)
        EXPECT_EQ(other.GetSubsetIndex(c.slot), c.subset) << "no subsets: the slot itself";
}

TEST_F(RendererTest, SetSubsetIndexMarksTheSceneNodeDirtyEvenOutOfRange)
{
    MeshRenderer& renderer = MakeRegistered();
    renderer.SetMaterialCount(3);
    // Clears the dirty flag left by the set-up; otherwise the last check would pass without
    // SetSubsetIndex doing anything.
    GetRendererScene().UpdateDirtyBounds();
    ASSERT_FALSE(GetRendererScene().GetNode(renderer.GetSceneHandle()).boundsDirty);
    renderer.SetSubsetIndex(5, 1);
    EXPECT_TRUE(GetRendererScene().GetNode(renderer.GetSceneHandle()).boundsDirty);
}

TEST_F(RendererTest, SetMaterialOutsideTheSlotsIsRefused)
{
    MeshRenderer& renderer = MakeRenderer();
    renderer.SetMaterialCount(2);
    const PPtr<Quelt::Material> material(12345);
    // -1 and 2 lie just outside the two valid slots, 0 and 1.
    for (int index : {-1, 2, 100})
    {
        LogCapture log;
        renderer.SetMaterial(material, index);
        EXPECT_TRUE(log.Contains("out of range")) << index;
    }
    // A refused index must not grow the array either.
    EXPECT_EQ(renderer.GetMaterialCount(), 2);
    renderer.SetMaterial(material, 1);
    EXPECT_EQ(renderer.GetMaterialPPtr(1).GetInstanceID(), 12345);
}

TEST_F(RendererTest, LightProbeUsageTwoIsStoredAsFalseButSurvivesACopy)
{
    MeshRenderer& renderer = MakeRenderer();
    renderer.SetLightProbeUsage(2);
    MeshRenderer& read = MakeRenderer("Read");
    ReadObjectBytes(WriteObjectBytes(renderer), read);
    EXPECT_EQ(read.GetLightProbeUsage(), 0) << "usage 2 is never stored";
    renderer.SetLightProbeUsage(1);
    ReadObjectBytes(WriteObjectBytes(renderer), read);
    EXPECT_EQ(read.GetLightProbeUsage(), 1);

    // A reference remapping pass visits the references only.
    renderer.SetLightProbeUsage(2);
    renderer.SetProbeAnchor(PPtr<Transform>(renderer.GetGameObject().QueryComponent<Transform>()));
    CountingRemap functor;
    RemapPPtrTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&functor);
    // Runs the transfer on the live object. If it took the usage through its stored form, 2 would
    // come back as 0.
    renderer.VirtualRedirectTransfer(remap);
    EXPECT_EQ(renderer.GetLightProbeUsage(), 2);
    EXPECT_GE(functor.anchors, 1) << "the probe anchor is visited";
}

// Usage 1 follows the blend switch, usage 2 the specified one, and usage 0 neither. A real static
// lightmap such as 3 turns probes off, but -1 and 0xFFFE do not count as one.
TEST_F(RendererTest, LightProbeUseNeedsTheSwitchOfItsUsageAndNoLightmap)
{
    MeshRenderer& renderer = MakeRenderer();
    struct Case
    {
        int usage;
        int lightmap;
        bool blend, specified, uses;
    } cases[] = {{1, -1, true, false, true},   {1, -1, false, true, false}, {2, -1, false, true, true},
                 {2, -1, true, false, false},  {0, -1, true, true, false},  {1, 3, true, true, false},
                 {1, 0xFFFE, true, true, true}};
    for (const Case& c : cases)
    {
        renderer.SetLightProbeUsage(c.usage);
        renderer.SetLightmapIndexInt(c.lightmap, kStaticLightmap);
        EXPECT_EQ(renderer.UsesLightProbes(c.blend, c.specified), c.uses) << c.usage << " " << c.lightmap;
    }
}

// Kept at file level because the handler captures nothing and so cannot reach the test object.
int gInvisibleMessages = 0;

class RendererUpdateListTest : public RendererTestBase
{
protected:
    // SetUp calls this after the classes are initialized and before the message handlers are, so
    // the handler is in place before a test makes its first renderer.
    void RegisterHandlers() override
    {
        // Each became-invisible links the renderer again, at the front of
        // the update list, while the pass runs.
        Quelt::GameObject::RegisterMessageHandler(
            ClassID(MeshRenderer), kBecameInvisible,
            [](Object* receiver, int, MessageData&)
            {
                ++gInvisibleMessages;
                static_cast<MeshRenderer*>(receiver)->UpdateManagerState(true);
            },
            0);
    }
};

TEST_F(RendererUpdateListTest, ARendererRelinkingDuringThePassIsNotVisitedAgain)
{
    MeshRenderer& renderer = MakeRegistered();
    MeshRenderer& other = MakeRegistered("Other");
    // Invisible but still in the scene and seen by a camera: the next update
    // removes it, which sends became-invisible.
    renderer.SetVisible(false);
    renderer.AddToScene();
    renderer.RendererBecameVisible();
    renderer.UpdateManagerState(true);
    other.UpdateManagerState(true);
    // Reset just before the measured pass, so that messages sent during the set-up do not count.
    gInvisibleMessages = 0;
    Renderer::UpdateAllRenderersInternal(false);
    EXPECT_EQ(gInvisibleMessages, 1);
    EXPECT_FALSE(renderer.IsInScene()) << "visited once: removed, not added back in the same pass";
    EXPECT_TRUE(renderer.IsInUpdateList());
    // The relinked renderer still reports being in an update list because it waits in the deferred
    // one.
    EXPECT_TRUE(GetRendererUpdateList().empty());
    EXPECT_FALSE(GetRendererDeferredUpdateList().empty()) << "left for the player loop's pass";
    EXPECT_TRUE(other.IsInScene());
}
} // namespace
