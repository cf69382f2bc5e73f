/*
 * Checks the occlusion module through IUmbra on rooms in a row, few enough that the expected
 * visibility can be worked out by hand. A description is written to bytes, loaded as a tome and
 * queried into a visibility result, which the merge, the box filters and the light culling then
 * read. Portal states take another path: they are built from the scene settings and the portal
 * components listed there, so those tests install settings first. The fixture releases module,
 * tomes, settings and game objects; the test bodies release visibilities and portal states.
 */
#include "Runtime/Rendering/OcclusionCullingModule.h"

#include "Compat/Umbra/OcclusionData.h"
#include "Runtime/Lighting/SceneSettings.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Rendering/OcclusionPortal.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Y and z run from -1 to 1, so the cameras used here, at y = z = 0, stand inside a room whenever
// their x does.
OcclusionData::Box MakeBox(float x0, float x1)
{
    OcclusionData::Box b;
    b.min[0] = x0, b.max[0] = x1;
    b.min[1] = b.min[2] = -1;
    b.max[1] = b.max[2] = 1;
    return b;
}

// Turns a span on x into centre and half size: 9 to 11 becomes centre 10, half size 1. The half
// size of 0.5 on y and z stays within a room's -1 to 1, so x alone decides which rooms a box
// touches.
AABB MakeAABB(float x0, float x1)
{
    return AABB(Vector3f((x0 + x1) / 2, 0, 0), Vector3f((x1 - x0) / 2, 0.5f, 0.5f));
}

// Rooms along x, 10 wide each; room i sees objects listed for it; portal i
// joins rooms i and i + 1.
OcclusionData::Description Rooms(int rooms, int objects, const std::vector<std::vector<uint32_t>>& sees,
                                 int firstPortalUserID)
{
    // Object user IDs run from 0 to objects - 1, and `sees` needs an entry for each room. Callers
    // normally pass the object count as firstPortalUserID, so portal IDs carry on where object IDs
    // stop.
    OcclusionData::Description d;
    for (int i = 0; i < objects; ++i)
    {
        OcclusionData::Object o;
        o.userID = i;
        o.box = MakeBox(float(i), float(i) + 0.5f);
        d.objects.push_back(o);
    }
    for (int r = 0; r < rooms; ++r)
    {
        OcclusionData::Cell cell;
        cell.box = MakeBox(10.0f * float(r), 10.0f * float(r + 1));
        cell.visibleObjects = sees[size_t(r)];
        d.cells.push_back(cell);
    }
    for (int p = 0; p + 1 < rooms; ++p)
    {
        OcclusionData::Portal portal;
        portal.userID = firstPortalUserID + p;
        portal.cellA = uint32_t(p);
        portal.cellB = uint32_t(p + 1);
        d.portals.push_back(portal);
    }
    return d;
}

class OcclusionModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        m_Umbra = CreateOcclusionModule();
        SetIUmbra(m_Umbra);
    }
    void TearDown() override
    {
        // Tomes go back through the module that made them, so this has to come before the module
        // is destroyed.
        for (OcclusionTome* tome : m_Tomes)
            m_Umbra->DeleteTome(tome);
        if (m_Settings != nullptr)
        {
            // The context drops its pointer before the object dies, so nobody can fetch destroyed
            // settings from it.
            SetManagerInContext(ManagerContext::kSceneSettings, nullptr);
            DestroySingleObject(m_Settings);
        }
        for (Quelt::GameObject* go : m_GameObjects)
            DestroyObjectHighLevel(go);
        SetIUmbra(nullptr);
        DestroyOcclusionModule(m_Umbra);
    }
    OcclusionTome* Load(const OcclusionData::Description& d)
    {
        // These bytes die on return while the tome lives on, so the tome cannot depend on the
        // caller's memory. A failed load is returned as null and not recorded for TearDown.
        const std::vector<uint8_t> bytes = OcclusionData::Write(d);
        OcclusionTome* tome = m_Umbra->CreateTome(bytes.data(), bytes.size());
        if (tome != nullptr)
            m_Tomes.push_back(tome);
        return tome;
    }
    // Installs fresh settings holding the data, `objects` null renderers and the portals by
    // instance ID. Only the number of renderers matters: it is subtracted from a portal's user ID
    // to get its entry in the portal list. A second call overwrites m_Settings, so the earlier
    // object must be taken out of the context and destroyed first.
    SceneSettings& Settings(const OcclusionData::Description& d, size_t objects, const std::vector<int>& portals)
    {
        m_Settings = static_cast<SceneSettings*>(
            Object::Produce(ClassID(SceneSettings), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInContext(ManagerContext::kSceneSettings, m_Settings);
        const std::vector<uint8_t> bytes = OcclusionData::Write(d);
        dynamic_array<uint8_t> block(kMemTempAlloc);
        block.assign(bytes.begin(), bytes.end());
        m_Settings->SetPVSData(block);
        SceneSettings::RendererArray renderers(kMemTempAlloc);
        renderers.resize_initialized(objects, PPtr<RendererReference>());
        m_Settings->SetPVSObjectsArray(renderers);
        SceneSettings::PortalArray list(kMemTempAlloc);
        for (int id : portals)
            list.push_back(PPtr<OcclusionPortalReference>(id));
        m_Settings->SetPVSPortalsArray(list);
        return *m_Settings;
    }
    OcclusionPortal& MakePortal(bool open, bool active)
    {
        Quelt::GameObject& go = CreateGameObjectWithComponents("Door", "Transform", "OcclusionPortal", nullptr);
        m_GameObjects.push_back(&go);
        OcclusionPortal& portal = *go.QueryComponent<OcclusionPortal>();
        // The portal has no index yet, so this changes only the field; a portal made closed and
        // inactive still holds closed.
        portal.SetOpen(open);
        if (!active)
            go.SetSelfActive(false);
        return portal;
    }

    // Two rooms, room 0 seeing the one object, the portal between them
    // closed: the query from the middle of room 0, its parameters left in
    // `parameters`. The caller destroys the visibility.
    OcclusionVisibility* QueryTwoRoomsFromTheFirst(OcclusionQueryParameters& parameters)
    {
        // Load records the tome for TearDown, so it outlives the visibility the caller destroys.
        OcclusionTome* tome = Load(Rooms(2, 1, {{0}, {}}, 1));
        OcclusionVisibility* visibility = m_Umbra->CreateVisibility(tome, nullptr, kMemTempAlloc);
        parameters.tome = tome;
        parameters.portalState = reinterpret_cast<OcclusionPortalState*>(m_ClosedPortal);
        parameters.cameraPosition = Vector3f(5, 0, 0);
        // A query returns true on failure. EXPECT is used because gtest's ASSERT macros need a
        // function returning void.
        EXPECT_FALSE(m_Umbra->QueryPortalVisibility(*visibility, parameters, 0, 0, 1));
        return visibility;
    }

    // A portal state as raw words: the portal count, then one bit per portal, clear meaning
    // closed. It is a member because the parameters filled by QueryTwoRoomsFromTheFirst keep
    // pointing at it after that function returns.
    uint32_t m_ClosedPortal[2] = {1, 0};
    IUmbra* m_Umbra = nullptr;
    std::vector<OcclusionTome*> m_Tomes;
    SceneSettings* m_Settings = nullptr;
    std::vector<Quelt::GameObject*> m_GameObjects;
};

TEST_F(OcclusionModuleTest, ATomeIsItsBlockWithObjectsAndUserIDs)
{
    const OcclusionData::Description d = Rooms(2, 3, {{0}, {1, 2}}, 3);
    OcclusionTome* tome = Load(d);
    ASSERT_NE(tome, nullptr);
    const std::vector<uint8_t> bytes = OcclusionData::Write(d);
    ASSERT_EQ(m_Umbra->GetTomeSize(tome), bytes.size());
    EXPECT_EQ(std::memcmp(GetTomeBytes(tome), bytes.data(), bytes.size()), 0);
    EXPECT_EQ(m_Umbra->GetStaticObjectCount(tome), 3);
    EXPECT_EQ(m_Umbra->GetObjectUserID(tome, 2), 2);
    // Three objects make 0 to 2 the valid indices; one past either end gives -1.
    EXPECT_EQ(m_Umbra->GetObjectUserID(tome, 3), -1);
    EXPECT_EQ(m_Umbra->GetObjectUserID(tome, -1), -1);
    // A block marked invalid has no size.
    uint32_t marker = OcclusionData::kInvalidMarker;
    // The tome pointer is the address of the block itself, so this overwrites the block's first
    // word.
    std::memcpy(reinterpret_cast<uint8_t*>(tome), &marker, 4);
    EXPECT_EQ(m_Umbra->GetTomeSize(tome), 0u);
}

TEST_F(OcclusionModuleTest, BadBlocksGiveNoTome)
{
    std::vector<uint8_t> bytes = OcclusionData::Write(Rooms(2, 3, {{0}, {1, 2}}, 3));
    LogCapture log;
    EXPECT_EQ(m_Umbra->CreateTome(nullptr, 0), nullptr);
    EXPECT_EQ(m_Umbra->CreateTome(bytes.data(), 0), nullptr);
    // Has to be checked before the failing loads below, since the capture goes on collecting.
    EXPECT_EQ(log.Count(), 0u) << "no data is no error";
    // Cut short by one word, the block no longer holds all it describes.
    EXPECT_EQ(m_Umbra->CreateTome(bytes.data(), bytes.size() - 4), nullptr);
    EXPECT_TRUE(log.Contains("damaged"));
    const uint32_t old = OcclusionData::kDeprecatedMagic;
    std::memcpy(bytes.data(), &old, 4);
    EXPECT_EQ(m_Umbra->CreateTome(bytes.data(), bytes.size()), nullptr);
    EXPECT_TRUE(log.Contains("Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion "
                             "culling data."));
}

TEST_F(OcclusionModuleTest, PortalStates)
{
    // Portal user IDs are 2, 3 and 4; less the 2 renderers they name list entries 0, 1 and 2.
    const OcclusionData::Description d = Rooms(4, 2, {{0}, {1}, {}, {}}, 2);
    // No portals listed in the settings: no state; every portal is open.
    Settings(d, 2, {});
    EXPECT_EQ(m_Umbra->CreatePortalState(), nullptr);
    EXPECT_TRUE(IsOcclusionPortalOpen(nullptr, 0));
    // Clears the way for the second Settings call, which replaces m_Settings without releasing it.
    SetManagerInContext(ManagerContext::kSceneSettings, nullptr);
    DestroySingleObject(m_Settings);

    OcclusionPortal& closed = MakePortal(false, true);
    OcclusionPortal& inactive = MakePortal(false, false);
    OcclusionPortal& open = MakePortal(true, true);
    Settings(d, 2, {closed.GetInstanceID(), inactive.GetInstanceID(), open.GetInstanceID()});
    // Building the state also matches the components: each listed portal found in the data is
    // given its index there.
    OcclusionPortalState* state = m_Umbra->CreatePortalState();
    ASSERT_NE(state, nullptr);
    EXPECT_FALSE(IsOcclusionPortalOpen(state, 0));
    EXPECT_TRUE(IsOcclusionPortalOpen(state, 1)) << "an inactive portal starts open";
    EXPECT_TRUE(IsOcclusionPortalOpen(state, 2));
    EXPECT_EQ(closed.GetPortalIndex(), 0);
    EXPECT_EQ(inactive.GetPortalIndex(), 1);
    EXPECT_EQ(open.GetPortalIndex(), 2);

    const OcclusionTome* tome = m_Settings->GetTome();
    m_Umbra->SetPortalState(tome, state, 0, true);
    EXPECT_TRUE(IsOcclusionPortalOpen(state, 0));
    m_Umbra->SetPortalState(tome, state, 2, false);
    EXPECT_FALSE(IsOcclusionPortalOpen(state, 2));
    LogCapture log;
    // With three portals, 3 and -1 are both out of range; the state must stay as it was.
    m_Umbra->SetPortalState(tome, state, 3, false);
    m_Umbra->SetPortalState(tome, state, -1, false);
    EXPECT_TRUE(log.Contains("Invalid portal index"));
    EXPECT_TRUE(IsOcclusionPortalOpen(state, 0));
    FreeOcclusionPortalState(state);
}

TEST_F(OcclusionModuleTest, PortalUserIDsBelowTheRendererCountMatchNothing)
{
    // Portal user IDs 0, 1, 2 with 2 renderers: indices -2, -1 and 0.
    const OcclusionData::Description d = Rooms(4, 2, {{0}, {1}, {}, {}}, 0);
    OcclusionPortal& first = MakePortal(false, true);
    OcclusionPortal& second = MakePortal(false, true);
    Settings(d, 2, {first.GetInstanceID(), second.GetInstanceID()});
    OcclusionPortalState* state = m_Umbra->CreatePortalState();
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(IsOcclusionPortalOpen(state, 0));
    EXPECT_TRUE(IsOcclusionPortalOpen(state, 1));
    EXPECT_FALSE(IsOcclusionPortalOpen(state, 2)) << "user ID 2 names list entry 0";
    // The index is the portal's place in the data, not in the settings list: list entry 0 is
    // matched by data portal 2. The second component would need user ID 3, which no portal has, so
    // it stays at -1.
    EXPECT_EQ(first.GetPortalIndex(), 2);
    EXPECT_EQ(second.GetPortalIndex(), -1);
    FreeOcclusionPortalState(state);
}

TEST_F(OcclusionModuleTest, TheQuerySeesThroughOpenPortalsOnly)
{
    const OcclusionData::Description d = Rooms(2, 3, {{0}, {1, 2}}, 3);
    OcclusionTome* tome = Load(d);
    uint32_t closedState[2] = {1, 0};
    OcclusionPortalState* closed = reinterpret_cast<OcclusionPortalState*>(closedState);
    OcclusionVisibility* visibility = m_Umbra->CreateVisibility(tome, nullptr, kMemTempAlloc);
    OcclusionQueryParameters parameters;
    parameters.tome = tome;
    parameters.cameraPosition = Vector3f(5, 0, 0);
    parameters.portalState = closed;
    ASSERT_FALSE(m_Umbra->QueryPortalVisibility(*visibility, parameters, 0, 0, 1));
    // A reference to the result's own list, so it shows the outcome of each later query without
    // being fetched again.
    IndexList& list = m_Umbra->GetVisibleObjectList(*visibility);
    EXPECT_EQ(std::vector<int32_t>(list.indices, list.indices + list.size), std::vector<int32_t>{0});
    parameters.portalState = nullptr;
    ASSERT_FALSE(m_Umbra->QueryPortalVisibility(*visibility, parameters, 0, 0, 1));
    EXPECT_EQ(std::vector<int32_t>(list.indices, list.indices + list.size), (std::vector<int32_t>{0, 1, 2}));
    // A frustum plane facing away from everything hides all.
    const Plane behind(Vector3f(-1, 0, 0), -100.0f);
    parameters.planes = &behind;
    parameters.planeCount = 1;
    ASSERT_FALSE(m_Umbra->QueryPortalVisibility(*visibility, parameters, 0, 0, 1));
    EXPECT_EQ(list.size, 0);
    EXPECT_TRUE(m_Umbra->QueryPortalVisibility(*visibility, parameters, 0, 1, 1)) << "a job index past the count fails";
    m_Umbra->DestroyVisibility(visibility, true, kMemTempAlloc);
}

TEST_F(OcclusionModuleTest, CombiningSixResultsMergesWithoutDuplicates)
{
    // Six rooms in a row, room r sees objects r and r + 1; each job's camera
    // stands in its own room behind closed portals.
    std::vector<std::vector<uint32_t>> sees;
    for (uint32_t r = 0; r < 6; ++r)
        sees.push_back({r, r + 1});
    // Neighbouring rooms share an object: the six lists hold 12 entries, but only 7 different
    // objects.
    OcclusionTome* tome = Load(Rooms(6, 7, sees, 7));
    std::vector<int32_t> buffer(7, -1);
    OcclusionVisibility* results[6];
    // Five portals, all closed, so each query reaches just the room its camera is in.
    uint32_t closedState[2] = {5, 0};
    for (int r = 0; r < 6; ++r)
    {
        // Only the first result writes into the caller's buffer, which needs room for all 7
        // objects because the merge ends up there too.
        results[r] = m_Umbra->CreateVisibility(tome, r == 0 ? buffer.data() : nullptr, kMemTempAlloc);
        OcclusionQueryParameters parameters;
        parameters.tome = tome;
        parameters.portalState = reinterpret_cast<OcclusionPortalState*>(closedState);
        parameters.cameraPosition = Vector3f(10.0f * float(r) + 5, 0, 0);
        ASSERT_FALSE(m_Umbra->QueryPortalVisibility(*results[r], parameters, 0, 0, 1));
    }
    IndexList list0(buffer.data(), 0, 7);
    m_Umbra->CombineVisibilities(list0, tome, results, 1);
    EXPECT_EQ(list0.size, 2) << "one result: its count only";
    m_Umbra->CombineVisibilities(list0, tome, results, 6);
    // Sorted before comparing, so the merge may deliver objects in any order.
    std::vector<int32_t> merged(list0.indices, list0.indices + list0.size);
    std::sort(merged.begin(), merged.end());
    EXPECT_EQ(merged, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
    // The merge also updates the first result itself, objects and cells alike, which is why the
    // filter below can use it for all six rooms.
    EXPECT_EQ(m_Umbra->GetVisibleObjectList(*results[0]).size, 7);
    EXPECT_EQ(results[0]->clusters.size, 6) << "every room merged once";
    // Boxes in any reached room are visible now.
    const AABB boxes[3] = {MakeAABB(1, 2), MakeAABB(55, 56), MakeAABB(200, 201)};
    int32_t indices[3] = {0, 1, 2};
    IndexList boxList(indices, 3, 3);
    m_Umbra->FilterVisibleBoxes(boxes, *results[0], boxList);
    EXPECT_EQ(std::vector<int32_t>(indices, indices + boxList.size), (std::vector<int32_t>{0, 1}));
    for (OcclusionVisibility* v : results)
        m_Umbra->DestroyVisibility(v, false, kMemTempAlloc);
}

TEST_F(OcclusionModuleTest, BoxFiltersKeepOrderAndSetOrClearTheirBit)
{
    OcclusionQueryParameters parameters;
    OcclusionVisibility* visibility = QueryTwoRoomsFromTheFirst(parameters);
    // Room 0 spans x 0..10; room 1 is behind the closed portal.
    const AABB boxes[4] = {MakeAABB(15, 16), MakeAABB(2, 3), MakeAABB(12, 14), MakeAABB(9, 11)};
    int32_t indices[4] = {3, 2, 1, 0};
    IndexList list(indices, 4, 4);
    m_Umbra->FilterVisibleBoxes(boxes, *visibility, list);
    EXPECT_EQ(std::vector<int32_t>(indices, indices + list.size), (std::vector<int32_t>{3, 1}));
    // Without `clear`, visible boxes gain the bit and hidden ones are left alone, even if it was
    // already set. With it, hidden boxes lose the bit and nothing else: 0x05 becomes 0x01.
    struct Case
    {
        bool clear;
        uint8_t before, after[4];
    } cases[] = {{false, 0x00, {0x00, 0x04, 0x00, 0x04}},
                 {false, 0x04, {0x04, 0x04, 0x04, 0x04}},
                 {true, 0x04, {0x00, 0x04, 0x00, 0x04}},
                 {true, 0x05, {0x01, 0x05, 0x01, 0x05}}};
    for (const Case& c : cases)
    {
        uint8_t out[4];
        std::memset(out, c.before, sizeof(out));
        m_Umbra->TestBoxesVisible(boxes, *visibility, 0, 4, out, 0x04, c.clear);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(c.after, c.after + 4))
            << int(c.before) << " " << c.clear;
    }
    // Outside every room nothing is hidden.
    parameters.cameraPosition = Vector3f(-50, 0, 0);
    // Reuses the same result, so marks from the earlier query must not go on hiding boxes.
    ASSERT_FALSE(m_Umbra->QueryPortalVisibility(*visibility, parameters, 0, 0, 1));
    int32_t all[4] = {0, 1, 2, 3};
    IndexList everything(all, 4, 4);
    m_Umbra->FilterVisibleBoxes(boxes, *visibility, everything);
    EXPECT_EQ(everything.size, 4);
    m_Umbra->DestroyVisibility(visibility, true, kMemTempAlloc);
}

TEST_F(OcclusionModuleTest, LightCullingDropsLightsOnlyHiddenCellsReach)
{
    OcclusionQueryParameters parameters;
    OcclusionVisibility* visibility = QueryTwoRoomsFromTheFirst(parameters);
    // Forty lights along x, more than one chunk: only those reaching room 0
    // (x 0 to 10) stay, in the order given.
    std::vector<Vector4f> spheres;
    // With radius 0.4, light 10 spans 9.6 to 10.4 and still reaches room 0, while light 11 starts
    // at 10.6 and is dropped.
    for (int i = 0; i < 40; ++i)
        spheres.push_back(Vector4f(float(i), 0.0f, 0.0f, 0.4f));
    std::vector<int> visible, expected;
    for (int i = 39; i >= 0; --i)
    {
        visible.push_back(i);
        if (i <= 10)
            expected.push_back(i);
    }
    std::vector<int> culled = visible;
    // The index list is compacted in place and the number kept is returned, so the tail has to be
    // cut off before comparing.
    culled.resize(size_t(CullOccludedLights(*visibility, spheres.data(), culled.data(), int(culled.size()))));
    EXPECT_EQ(culled, expected);
    // Without the module nothing is hidden.
    SetIUmbra(nullptr);
    culled = visible;
    EXPECT_EQ(CullOccludedLights(*visibility, spheres.data(), culled.data(), int(culled.size())), 40);
    EXPECT_EQ(culled, visible);
    SetIUmbra(m_Umbra);
    m_Umbra->DestroyVisibility(visibility, true, kMemTempAlloc);
}
} // namespace
