// The Terrain component with its per-camera sets, the patch renderer's
// index patterns, selection and one-level rule, and the terrain manager's
// list, culling step and queries.
#include "Runtime/Navigation/Crowd/HeightMeshQuery.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/ITerrainManager.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/SceneNode.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainForTests.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/TerrainRenderer.h"

#include <gtest/gtest.h>

#include <bitset>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace
{
// The frame number that terrains read through TestFrame. Tests move it by hand, so the age of a
// renderer set is an exact number and does not depend on a running player loop.
int gTestFrame = 0;
int TestFrame()
{
    return gTestFrame;
}

// Fixture that gives each test a manager of its own and a hand-driven frame count. MakeTerrain
// builds the scene objects, Fill shapes their heights, and TearDown undoes it all in an order that
// keeps the manager installed while terrains die.
class TerrainComponentTest : public TerrainTest
{
protected:
    void SetUp() override
    {
        TerrainTest::SetUp();
        // The installed manager is global state. It is remembered here and put back in TearDown,
        // so tests that run later in the same process find what was there before.
        m_PreviousManager = GetITerrainManager();
        m_Manager = std::make_unique<TerrainManager>();
        SetITerrainManager(m_Manager.get());
        Terrain::SetFrameCountFunction(&TestFrame);
        Terrain::InitializeClass();
        gTestFrame = 0;
    }
    void TearDown() override
    {
        // Objects go first, while m_Manager is still the installed manager. They are kept as IDs
        // and not as pointers because a test may already have destroyed one: its ID then yields
        // null and is skipped.
        for (int id : m_GameObjectIDs)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object);
        m_GameObjectIDs.clear();
        Terrain::SetFrameCountFunction(nullptr);
        // The global pointer moves back before the manager is deleted, so it never points at a
        // dead manager.
        SetITerrainManager(m_PreviousManager);
        m_Manager.reset();
        TerrainTest::TearDown();
    }
    // A terrain game object at a position, with the data.
    Terrain& MakeTerrain(TerrainData* data, const Vector3f& position = Vector3f(0, 0, 0), const char* name = "T")
    {
        Quelt::GameObject& go = User(name);
        go.QueryComponentTransform()->SetPosition(position);
        Terrain& terrain = *static_cast<Terrain*>(AddComponentByName(go, "Terrain", nullptr));
        // Instance ID 0 stands for no data, which is how tests get a terrain that has none.
        terrain.SetTerrainData(data != nullptr ? data->GetInstanceID() : 0);
        return terrain;
    }
    // Heights from a function of the world position (0..1 of the height).
    template <class F> void Fill(TerrainData& data, float originX, float originZ, F height)
    {
        // The function is called with world positions, so two terrains filled with one function
        // agree at their seam. With a scale of 1, sample 128 of a terrain at 0 and sample 0 of a
        // terrain at 128 both ask for x = 128.
        Heightmap& map = data.GetHeightmap();
        const int w = map.GetWidth(), h = map.GetHeight();
        const Vector3f scale = map.GetScale();
        std::vector<float> values(size_t(w) * size_t(h));
        // Row of z, x along a row (the script layout).
        for (int z = 0; z < h; ++z)
            for (int x = 0; x < w; ++x)
                values[size_t(z) * size_t(w) + size_t(x)] =
                    height(originX + float(x) * scale.x, originZ + float(z) * scale.z);
        map.SetHeights(0, 0, w, h, values.data(), false);
    }

    std::unique_ptr<TerrainManager> m_Manager;
    ITerrainManager* m_PreviousManager = nullptr;
};

// ---- Index patterns ----

int Cross(int a, int b, int c)
{
    // A patch vertex has the index row * 17 + column. The result is twice the signed area of the
    // triangle in cells: 0, 1, 17 are (0,0), (0,1), (1,0) and give 0 * 0 - 1 * 1 = -1, half a cell
    // with the winding the tests accept. Zero means the corners lie on one line.
    const int ar = a / 17, ac = a % 17, br = b / 17, bc = b % 17, cr = c / 17, cc = c % 17;
    return (br - ar) * (cc - ac) - (bc - ac) * (cr - ar);
}

// Checks the index list of each of the 16 edge masks by its size, winding, total area and use of
// border vertices. A set bit means the edge keeps all its vertices, a clear bit means it is
// stitched to a coarser neighbour.
TEST(TerrainPatchIndices, EveryMaskCoversThePatchOnceWithOneWindingAndSkipsTheOddEdgeVertices)
{
    for (int mask = 0; mask < 16; ++mask)
    {
        SCOPED_TRACE(mask);
        // Counts the clear bits. Mask 5 has two bits set, so two edges are stitched and the list
        // must hold 3 * (512 - 16) = 1488 indices.
        const int stitched = 4 - int(std::bitset<4>(unsigned(mask)).count());
        std::vector<uint16_t> list;
        TerrainRenderer::GetPatchTriangles(mask, list);
        // 512 triangles, 8 fewer per stitched edge.
        EXPECT_EQ(list.size(), size_t(3 * (512 - 8 * stitched)));
        ASSERT_EQ(list.size() % 3, 0u);
        int twiceArea = 0;
        std::set<int> used;
        for (size_t i = 0; i < list.size(); i += 3)
        {
            const int cross = Cross(list[i], list[i + 1], list[i + 2]);
            EXPECT_LT(cross, 0) << "triangle " << i / 3 << " has the other winding or no area";
            // The accepted winding is negative, so subtracting makes the sum positive. Stitching
            // removes triangles but not area, which is why the total is the same for all masks.
            twiceArea -= cross;
            used.insert(list[i]);
            used.insert(list[i + 1]);
            used.insert(list[i + 2]);
        }
        // Without overlaps or holes the areas add up to the 16 x 16 cells.
        EXPECT_EQ(twiceArea, 2 * 256);
        struct Edge
        {
            // The mask bit of the edge, beside a function that turns a position k along that edge
            // into a vertex index.
            int bit;
            int (*vertex)(int k);
        };
        // Rows run along x and columns along z: left is row 0 (0 to 16), right is row 16 (272 to
        // 288), top is column 16 and bottom is column 0. Vertex 3 of the top edge is 3 * 17 + 16 =
        // 67.
        const Edge edges[4] = {{kPatchLeft, [](int k) { return k; }},
                               {kPatchRight, [](int k) { return 16 * 17 + k; }},
                               {kPatchTop, [](int k) { return k * 17 + 16; }},
                               {kPatchBottom, [](int k) { return k * 17; }}};
        // A neighbour one level coarser has vertices only at the even positions of the shared
        // edge. An odd vertex used there would lie off the neighbour's straight edge and open a
        // crack, so it may appear only when the edge's bit is set.
        for (const Edge& edge : edges)
            for (int k = 1; k < 16; k += 2)
                EXPECT_EQ(used.count(edge.vertex(k)) != 0, (mask & edge.bit) != 0)
                    << "odd vertex " << k << " of edge bit " << edge.bit;
    }
}

// GetPatchTriangles may reorder what BuildPatchTriangles lists, but it must not lose, add or flip
// a triangle. The masks cover all edges stitched, two stitched and none stitched.
TEST(TerrainPatchIndices, TheStripKeepsTheTrianglesOfTheDirectList)
{
    for (int mask : {0, 5, 15})
    {
        std::vector<uint32_t> direct;
        TerrainRenderer::BuildPatchTriangles(mask, direct);
        std::vector<uint16_t> strip;
        TerrainRenderer::GetPatchTriangles(mask, strip);
        // Rotates the smallest index to the front and keeps the cyclic order: 5, 2, 9 becomes 2,
        // 9, 5. A flipped triangle gives 2, 5, 9 and so counts as a different one, where plain
        // sorting would hide the flip.
        auto key = [](uint32_t a, uint32_t b, uint32_t c)
        {
            // Rotation-independent.
            const uint32_t m = std::min({a, b, c});
            if (m == a)
                return std::vector<uint32_t>{a, b, c};
            if (m == b)
                return std::vector<uint32_t>{b, c, a};
            return std::vector<uint32_t>{c, a, b};
        };
        // Multisets, so a triangle listed twice on one side shows up as a difference.
        std::multiset<std::vector<uint32_t>> x, y;
        for (size_t i = 0; i < direct.size(); i += 3)
            x.insert(key(direct[i], direct[i + 1], direct[i + 2]));
        for (size_t i = 0; i < strip.size(); i += 3)
            y.insert(key(strip[i], strip[i + 1], strip[i + 2]));
        EXPECT_EQ(x, y) << mask;
    }
}

// ---- Selection and the one-level rule ----

// Every drawn node's same-level neighbours are drawn, split, absent, or
// inside a patch at most one level coarser.
void ExpectOneLevelRule(TerrainRenderer& r)
{
    for (int level = 0; level <= r.GetLevels(); ++level)
    {
        // Nodes along one side at this level. With three levels that is 8 at level 0 and 1 at
        // level 3, the root.
        const int n = 1 << (r.GetLevels() - level);
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x)
            {
                QuadTreeNode* node = r.FindNode(x, z, level);
                if (node->state != kNodeDrawn)
                    continue;
                const int offsets[4][2] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};
                for (const auto& o : offsets)
                {
                    // Coordinates past the edge can land in the linked neighbour terrain, so the
                    // node found may belong to another renderer. Null means there is no terrain on
                    // that side.
                    QuadTreeNode* other = r.FindNode(x + o[0], z + o[1], level);
                    // Drawn and split neighbours are as fine as this node or finer. Only an idle
                    // one is covered by a coarser patch and needs a look at its parent, and an
                    // idle root has no parent to look at.
                    if (other == nullptr || other->state != kNodeIdle || other->level == other->owner->GetLevels())
                        continue;
                    // Uses the neighbour's own coordinates and owner, since x + o[0] may be
                    // outside r. Node (5, 2) has the parent (2, 1). If that parent is idle too,
                    // the patch covering it is at least two levels coarser.
                    QuadTreeNode* parent = other->owner->FindNode(other->x / 2, other->z / 2, level + 1);
                    EXPECT_NE(parent->state, kNodeIdle)
                        << "node " << x << "," << z << " level " << level << " borders a patch two levels coarser";
                }
            }
    }
}

TEST_F(TerrainComponentTest, ACameraInsideAPatchSplitsItDownToTheMaximumLevelAndTheRuleHolds)
{
    TerrainData& data = Data(129, Vector3f(128, 20, 128));
    Fill(data, 0, 0, [](float x, float z) { return 0.5f + 0.5f * std::sin(x * 0.2f) * std::cos(z * 0.15f); });
    TerrainRenderer r(data.GetInstanceID(), Vector3f(0, 0, 0));
    // 129 samples are 128 cells, or 8 patches of 16 cells along a side. Halving 8 down to 1 takes
    // three steps, so the root is level 3.
    ASSERT_EQ(r.GetLevels(), 3);
    // The camera at (5, 5, 5) stands inside the finest patch (0, 0), which spans 0 to 16. The 0
    // after 600 is the maximum level, which allows splitting down to level 0.
    r.ComputeLOD(Vector3f(5, 5, 5), 60, 0.3f, 600, 0, 1.0f, 1000);
    EXPECT_EQ(r.GetRoot()->state, kNodeSplit);
    EXPECT_EQ(r.FindNode(0, 0, 0)->state, kNodeDrawn);
    // The selection alone does not promise the one-level rule, so the rule is checked only after
    // this pass.
    r.EnforceNeighbourLevels();
    ExpectOneLevelRule(r);
    // With the maximum at the level count only the root is drawn.
    r.ComputeLOD(Vector3f(5, 5, 5), 60, 0.3f, 600, 3, 1.0f, 1000);
    EXPECT_EQ(r.GetRoot()->state, kNodeDrawn);
    // This node was drawn by the first selection. It must be idle now, so a new selection may not
    // leave states of the last one behind.
    EXPECT_EQ(r.FindNode(0, 0, 0)->state, kNodeIdle);
}

TEST_F(TerrainComponentTest, AFinePatchAtASeamForcesTheCoarseNeighbourToSplitAndTheMasksStitchOnlyTowardsIt)
{
    TerrainData& left = Data(129, Vector3f(128, 20, 128));
    TerrainData& right = Data(129, Vector3f(128, 20, 128));
    // One function for both terrains, so the heights meet at x = 128.
    auto wave = [](float x, float z) { return 0.5f + 0.5f * std::sin(x * 0.3f) * std::cos(z * 0.2f); };
    Fill(left, 0, 0, wave);
    Fill(right, 128, 0, wave);
    TerrainRenderer a(left.GetInstanceID(), Vector3f(0, 0, 0));
    TerrainRenderer b(right.GetInstanceID(), Vector3f(128, 0, 0));
    // The first argument is the left neighbour and the third the right one. The link is set from
    // both sides because each renderer looks across the seam through its own pointers.
    a.SetNeighbors(nullptr, nullptr, &b, nullptr);
    b.SetNeighbors(&a, nullptr, nullptr, nullptr);
    // The camera at the seam for the left terrain; the right one only
    // draws its root.
    a.ComputeLOD(Vector3f(127, 10, 64), 60, 0.3f, 600, 0, 0.01f, 1000);
    b.ComputeLOD(Vector3f(127, 10, 64), 60, 0.3f, 600, 3, 0.01f, 1000);
    // The split expected further down proves something only if the right terrain starts with its
    // root drawn.
    ASSERT_EQ(b.GetRoot()->state, kNodeDrawn);
    a.EnforceNeighbourLevels();
    b.EnforceNeighbourLevels();
    // The selection capped the right terrain at its root, so this split comes from the neighbour
    // rule: fine patches on the left of the seam do not accept a level 3 patch beside them.
    EXPECT_EQ(b.GetRoot()->state, kNodeSplit);
    ExpectOneLevelRule(a);
    ExpectOneLevelRule(b);
    // A drawn patch on the outer border never stitches outwards.
    for (int z = 0; z < 8; ++z)
    {
        QuadTreeNode* node = a.FindNode(0, z, 0);
        if (node->state == kNodeDrawn)
        {
            // Nothing lies to the left of this terrain. The bit stays set and the border keeps all
            // its vertices, as there is no coarser edge to match.
            EXPECT_NE(a.ComputeNeighbourMask(*node) & kPatchLeft, 0);
        }
    }
    // Masks agree with the states beside each drawn node.
    for (size_t i = 0; i < a.GetNodeCount(); ++i)
    {
        // Walks all nodes of all levels by offset, which relies on them lying in one array with
        // node (0, 0) of level 0 in front.
        QuadTreeNode* node = a.FindNode(0, 0, 0) + i;
        if (node->state != kNodeDrawn)
            continue;
        // For the last column this crosses the seam: at level 0, x = 7 asks for 8, which is column
        // 0 of the right terrain.
        QuadTreeNode* across = a.FindNode(node->x + 1, node->z, node->level);
        // Only an idle neighbour is hidden under a coarser patch. A missing, drawn or split one
        // leaves the edge unstitched, so its bit must be set.
        const bool open = across == nullptr || across->state != kNodeIdle;
        EXPECT_EQ((a.ComputeNeighbourMask(*node) & kPatchRight) != 0, open);
    }
}

TEST_F(TerrainComponentTest, NeighbouringPatchesShareTheirEdgeVerticesAndNormals)
{
    TerrainData& left = Data(33, Vector3f(32, 10, 32));
    TerrainData& right = Data(33, Vector3f(32, 10, 32));
    auto slope = [](float x, float z) { return 0.2f + 0.01f * x + 0.004f * z + 0.002f * x * z / 32.0f; };
    Fill(left, 0, 0, slope);
    Fill(right, 32, 0, slope);
    // At level 1 a patch takes every second sample, so its 16 cells span 32 samples, the whole
    // side of this terrain.
    const int level = 1; // 33 samples: one patch at level 1
    ASSERT_EQ(left.GetHeightmap().GetMipLevels(), 1);
    // 17 * 17 = 289 vertices of 8 floats each: position at 0, normal at 3, texture coordinate at
    // 6. The strides of 32 passed below are those 8 floats in bytes.
    float a[289 * 8], b[289 * 8];
    HeightmapNeighbours na, nb;
    na.right = &right.GetHeightmap();
    nb.left = &left.GetHeightmap();
    // Each map is given only the neighbour across the seam. The normals on the shared edge need
    // height samples from the other side, and both maps have to reach the same result there.
    left.GetHeightmap().FillPatchVertices(a, 32, a + 3, 32, a + 6, 32, 0, 0, level, &na);
    right.GetHeightmap().FillPatchVertices(b, 32, b + 3, 32, b + 6, 32, 0, 0, level, &nb);
    for (int c = 0; c < 17; ++c)
    {
        const float* va = a + (16 * 17 + c) * 8; // right edge of the left patch
        const float* vb = b + c * 8;             // left edge of the right patch
        // Positions are relative to their own terrain: the seam is x = 32 on the left and x = 0 on
        // the right. Height and z need no shift.
        EXPECT_FLOAT_EQ(va[0], vb[0] + 32);
        EXPECT_FLOAT_EQ(va[1], vb[1]);
        EXPECT_FLOAT_EQ(va[2], vb[2]);
        for (int k = 3; k < 6; ++k)
            EXPECT_NEAR(va[k], vb[k], 1e-6f) << "normal " << k << " at " << c;
    }
    // Without the neighbour the border normal differs (it clamps).
    float alone[289 * 8];
    left.GetHeightmap().FillPatchVertices(alone, 32, alone + 3, 32, alone + 6, 32, 0, 0, level, nullptr);
    // Compares the x component of the normal in the middle of the seam. If it were equal, the
    // neighbour's samples would not have been used and the comparison above would prove little.
    EXPECT_NE(alone[(16 * 17 + 8) * 8 + 3], a[(16 * 17 + 8) * 8 + 3]);
}

TEST_F(TerrainComponentTest, PatchVerticesAreTheSamplesWithTheirNormalsAtEveryLevel)
{
    // The size differs in x and z, so the spacing is 1 along x and 2 along z, and a mix-up of the
    // two axes would change the normals.
    TerrainData& data = Data(129, Vector3f(128, 20, 256));
    Fill(data, 0, 0, [](float x, float z) { return 0.5f + 0.4f * std::sin(x * 0.37f) * std::cos(z * 0.11f); });
    const Heightmap& map = data.GetHeightmap();
    float v[289 * 8];
    struct Case
    {
        int x, z, level;
    };
    // Interior and border patches, fine and coarse.
    for (const Case c : {Case{3, 4, 0}, Case{0, 0, 0}, Case{7, 7, 0}, Case{1, 2, 1}, Case{0, 0, 3}})
    {
        map.FillPatchVertices(v, 32, v + 3, 32, v + 6, 32, c.x, c.z, c.level, nullptr);
        const int s = 1 << c.level;
        // One corner, the vertex at row 1 and column 1, the centre (8 * 17 + 8 = 144) and the
        // opposite corner. In the border patches the corners lie on the edge of the map.
        for (int i : {0, 18, 144, 288})
        {
            const int r = i / 17, col = i % 17;
            // Turns a patch vertex into a sample of the full map. Patch (1, 2) at level 1 and
            // vertex 144 give X = 2 * (16 + 8) = 48 and Z = 2 * (32 + 8) = 80.
            const int X = s * (16 * c.x + r), Z = s * (16 * c.z + col);
            const float* p = v + i * 8;
            EXPECT_FLOAT_EQ(p[0], float(X) * map.GetScale().x);
            // Compared exactly, because the vertex sits on a sample and nothing has to be
            // interpolated.
            EXPECT_EQ(p[1], map.GetHeight(X, Z)) << c.x << "," << c.z << " level " << c.level;
            // Taken from the full-resolution map whatever the level, so a coarse patch must carry
            // the fine normals and keep its shading when the level changes.
            const Vector3f n = map.GetInterpolatedNormal(float(X) / 128.0f, float(Z) / 128.0f);
            EXPECT_NEAR(p[3], n.x, 1e-5f);
            EXPECT_NEAR(p[4], n.y, 1e-5f);
            EXPECT_NEAR(p[5], n.z, 1e-5f);
            EXPECT_FLOAT_EQ(p[6], float(X) / 128.0f);
        }
    }
}

// ---- Camera renderer sets ----

TEST_F(TerrainComponentTest, ASetUnusedFor100FramesStaysAndFor101IsFreed)
{
    TerrainData& data = Data();
    Terrain& terrain = MakeTerrain(&data);
    // The camera stays alive for the whole test, so only the age of the set can free it.
    Quelt::GameObject& camera = User("camera");
    gTestFrame = 10;
    ASSERT_NE(terrain.GetCameraRenderers(camera.GetInstanceID(), ~0u, true), nullptr);
    gTestFrame = 110;
    // Last used in frame 10, the set is 100 frames old here and must stay. Collecting must not
    // count as a use, or the set would be one frame old in frame 111 and not 101.
    terrain.CollectUnusedRenderers();
    EXPECT_EQ(terrain.GetCameraRendererCount(), 1u);
    gTestFrame = 111;
    terrain.CollectUnusedRenderers();
    EXPECT_EQ(terrain.GetCameraRendererCount(), 0u);
}

TEST_F(TerrainComponentTest, ADestroyedCamerasSetIsFreedAndNeverInherited)
{
    TerrainData& data = Data();
    Terrain& terrain = MakeTerrain(&data);
    // Made without the fixture's User helper, since the test destroys this object itself.
    Quelt::GameObject& first = CreateGameObject("camera");
    const int firstID = first.GetInstanceID();
    ASSERT_NE(terrain.GetCameraRenderers(firstID, ~0u, true), nullptr);
    DestroyObjectHighLevel(&first);
    // Another camera, possibly at the freed address: a set of its own.
    Quelt::GameObject& second = User("camera 2");
    // With false the call only looks a set up. Sets are found by instance ID, so a new camera must
    // not pick up the old one's set even if it reuses the memory.
    EXPECT_EQ(terrain.GetCameraRenderers(second.GetInstanceID(), ~0u, false), nullptr);
    // The frame count is still 0, so the set is not old. It is freed because its camera no longer
    // exists.
    terrain.CollectUnusedRenderers();
    EXPECT_EQ(terrain.GetCameraRendererCount(), 0u);
}

TEST_F(TerrainComponentTest, SetsNeedTheLayerAndData)
{
    TerrainData& data = Data();
    Terrain& terrain = MakeTerrain(&data);
    terrain.GetGameObject().SetLayer(5);
    // The mask has every bit but 5, the terrain's layer, so no set is made although creation is
    // asked for.
    EXPECT_EQ(terrain.GetCameraRenderers(1, ~(1u << 5), true), nullptr);
    EXPECT_NE(terrain.GetCameraRenderers(1, 1u << 5, true), nullptr);
    Terrain& empty = MakeTerrain(nullptr);
    EXPECT_EQ(empty.GetCameraRenderers(1, ~0u, true), nullptr);
}

TEST_F(TerrainComponentTest, ChangeFlagsRebuildAtOnceOrWaitForTheCulling)
{
    TerrainData& data = Data();
    Terrain& terrain = MakeTerrain(&data);
    ASSERT_NE(terrain.GetCameraRenderers(1, ~0u, true), nullptr);
    // A height change alone is only noted: the renderers survive until ApplyPendingChanges, which
    // the culling step would otherwise reach.
    terrain.OnTerrainDataChanged(kHeightsChanged);
    EXPECT_EQ(terrain.GetPendingChanges(), uint32_t(kHeightsChanged));
    EXPECT_EQ(terrain.GetCameraRendererCount(), 1u);
    terrain.ApplyPendingChanges();
    EXPECT_EQ(terrain.GetPendingChanges(), 0u);
    terrain.OnTerrainDataChanged(kRebuildAll | kHeightsChanged);
    // kRebuildAll drops the sets inside the call. The height flag that came with it must not stay
    // pending, as there is no renderer left to update.
    EXPECT_EQ(terrain.GetCameraRendererCount(), 0u);
    EXPECT_EQ(terrain.GetPendingChanges(), 0u);
    // The data's notification reaches the component through its handler.
    ASSERT_NE(terrain.GetCameraRenderers(1, ~0u, true), nullptr);
    data.NotifyUsers(kRebuildAll);
    EXPECT_EQ(terrain.GetCameraRendererCount(), 0u);
}

TEST_F(TerrainComponentTest, SampleHeightIsRelativeToTheTerrainAndBoundsFollowIt)
{
    TerrainData& data = Data(33, Vector3f(32, 10, 32));
    Fill(data, 0, 0, [](float x, float) { return x / 64.0f; });
    Terrain& terrain = MakeTerrain(&data, Vector3f(100, 7, 50));
    EXPECT_NEAR(terrain.SampleHeight(Vector3f(100, 0, 50)), 0, 1e-3f);
    // World x = 116 is 16 units into the terrain, so the height is 16 / 64 * 10 = 2.5. The
    // terrain's own y of 7 is not part of the result.
    EXPECT_NEAR(terrain.SampleHeight(Vector3f(116, 0, 60)), 16.0f / 64.0f * 10.0f, 1e-3f);
    const AABB bounds = terrain.GetWorldBounds();
    // Half the size added to the position: 100 + 16 = 116, and 50 + 16 = 66 for z.
    EXPECT_FLOAT_EQ(bounds.GetCenter().x, 116);
    EXPECT_FLOAT_EQ(bounds.GetCenter().z, 66);
    // Without data: an error, 0, and a box of no size at the position.
    Terrain& empty = MakeTerrain(nullptr, Vector3f(3, 4, 5));
    EXPECT_EQ(empty.SampleHeight(Vector3f(1, 2, 3)), 0.0f);
    const AABB none = empty.GetWorldBounds();
    EXPECT_EQ(none.GetCenter(), Vector3f(3, 4, 5));
    EXPECT_EQ(none.GetExtent(), Vector3f(0, 0, 0));
}

TEST_F(TerrainComponentTest, LightmapIndexSettersKeepTheOtherHalfAndRefuseOutOfRange)
{
    TerrainData& data = Data();
    Terrain& terrain = MakeTerrain(&data);
    struct Case
    {
        // The index to set, and the half it goes to: 0 is the low 16 bits, 1 the high 16 bits.
        int index, which;
        uint32_t packed;
    };
    // The cases run on one terrain and build on each other, so each packed value also shows that
    // the other half was kept. Values outside 0 to 65535 become 0xFFFF: 70000 cut to 16 bits would
    // be 4464, a valid-looking index.
    const Case cases[] = {{3, 0, 0xFFFF0003u},     {7, 1, 0x00070003u},     {-1, 0, 0x0007FFFFu},
                          {70000, 1, 0xFFFFFFFFu}, {65535, 0, 0xFFFFFFFFu}, {-5, 0, 0xFFFFFFFFu}};
    for (const Case& c : cases)
    {
        terrain.SetLightmapIndex(c.index, c.which);
        EXPECT_EQ(terrain.GetLightmapIndices(), c.packed) << c.index;
    }
    terrain.SetDetailObjectDensity(1.5f);
    EXPECT_EQ(terrain.m_DetailObjectDensity, 1.0f);
    terrain.SetDetailObjectDensity(-2);
    EXPECT_EQ(terrain.m_DetailObjectDensity, 0.0f);
    // NaN compares false with both limits, so a clamp written with the comparisons the wrong way
    // round would let it through.
    terrain.SetDetailObjectDensity(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(terrain.m_DetailObjectDensity, 0.0f);
}

TEST_F(TerrainComponentTest, ResetRestoresTheDefaultsButKeepsTheData)
{
    TerrainData& data = Data();
    Terrain& terrain = MakeTerrain(&data);
    terrain.m_HeightmapPixelError = 1;
    terrain.m_EditorRenderFlags = 1;
    Mesh* quad = terrain.GetUnitQuadMesh();
    ASSERT_NE(quad, nullptr);
    // The quad is made once and then kept, so a second call returns the same mesh.
    EXPECT_EQ(terrain.GetUnitQuadMesh(), quad);
    EXPECT_EQ(quad->GetVertexCount(), 4u);
    // Puts the settings back to their defaults, but the reference to the data has to survive.
    terrain.Reset();
    EXPECT_EQ(terrain.m_HeightmapPixelError, 5.0f);
    EXPECT_EQ(terrain.m_EditorRenderFlags, 7);
    EXPECT_EQ(terrain.m_SplatMapDistance, 1000.0f);
    EXPECT_EQ(terrain.GetLightmapIndices(), 0xFFFFFFFFu);
    EXPECT_EQ(terrain.GetTerrainData(), &data);
}

// ---- The stored form ----

// Version 2 of the stored component, which had no material type.
struct StoredTerrainV2
{
    // The field order here and the calls in Transfer form the old layout together. Some defaults
    // differ from a fresh component's on purpose of the check, such as a pixel error of 3 against
    // 5, so a value that was not read shows.
    PPtr<Quelt::GameObject> m_GameObject;
    uint8_t m_Enabled = 1;
    PPtr<TerrainData> m_TerrainData;
    float m_TreeDistance = 100, m_TreeBillboardDistance = 50, m_TreeCrossFadeLength = 5;
    int m_TreeMaximumFullLODCount = 50;
    float m_DetailObjectDistance = 80, m_DetailObjectDensity = 1, m_HeightmapPixelError = 3, m_SplatMapDistance = 900;
    int m_HeightmapMaximumLOD = 1;
    bool m_CastShadows = false, m_DrawHeightmap = true, m_DrawTreesAndFoliage = true;
    // Stored as 0, while the test expects 3 or 1 after reading. The result therefore has to come
    // from the template reference and not from this field.
    int m_ReflectionProbeUsage = 1, m_MaterialType = 0;
    ColorRGBA32 m_LegacySpecular{1, 2, 3, 4};
    float m_LegacyShininess = 0.5f;
    PPtr<Quelt::Material> m_MaterialTemplate;
    uint16_t m_LightmapIndex = 4, m_LightmapIndexDynamic = 0xFFFF;
    Vector4f m_LightmapTilingOffset{1, 1, 0, 0}, m_LightmapTilingOffsetDynamic{1, 1, 0, 0};
    bool m_BakeLightProbesForTrees = true;
    Vector4f m_DynamicUVST{1, 1, 0, 0}, m_ChunkDynamicUVST{1, 1, 0, 0};

    static const char* GetTypeString() { return "Terrain"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        TRANSFER(m_GameObject);
        TRANSFER(m_Enabled);
        // Pads after the single byte so the next field starts aligned. The groups of bools further
        // down need the same, and the padding is part of the layout.
        transfer.Align();
        TRANSFER(m_TerrainData);
        TRANSFER(m_TreeDistance);
        TRANSFER(m_TreeBillboardDistance);
        TRANSFER(m_TreeCrossFadeLength);
        TRANSFER(m_TreeMaximumFullLODCount);
        TRANSFER(m_DetailObjectDistance);
        TRANSFER(m_DetailObjectDensity);
        TRANSFER(m_HeightmapPixelError);
        TRANSFER(m_SplatMapDistance);
        TRANSFER(m_HeightmapMaximumLOD);
        TRANSFER(m_CastShadows);
        TRANSFER(m_DrawHeightmap);
        TRANSFER(m_DrawTreesAndFoliage);
        transfer.Align();
        TRANSFER(m_ReflectionProbeUsage);
        TRANSFER(m_MaterialType);
        TRANSFER(m_LegacySpecular);
        TRANSFER(m_LegacyShininess);
        TRANSFER(m_MaterialTemplate);
        TRANSFER(m_LightmapIndex);
        TRANSFER(m_LightmapIndexDynamic);
        TRANSFER(m_LightmapTilingOffset);
        TRANSFER(m_LightmapTilingOffsetDynamic);
        TRANSFER(m_BakeLightProbesForTrees);
        transfer.Align();
        TRANSFER(m_DynamicUVST);
        TRANSFER(m_ChunkDynamicUVST);
    }
};

TEST_F(TerrainComponentTest, TheStoredFormRoundTripsAndVersionTwoChoosesTheMaterialTypeFromTheTemplate)
{
    TerrainData& data = Data();
    Quelt::GameObject& holder = User("stored");
    Terrain& source = *static_cast<Terrain*>(AddComponentByName(holder, "Terrain", nullptr));
    source.SetTerrainData(data.GetInstanceID());
    source.m_HeightmapPixelError = 2.5f;
    source.m_SplatMapDistance = 321;
    source.SetLightmapIndex(9, 0);
    const std::vector<uint8_t> bytes = WriteObjectBytes(source);
    Terrain& copy = *Make<Terrain>();
    ReadObjectBytes(bytes, copy);
    EXPECT_EQ(copy.GetTerrainData(), &data);
    EXPECT_EQ(copy.m_HeightmapPixelError, 2.5f);
    EXPECT_EQ(copy.m_SplatMapDistance, 321.0f);
    // Index 9 went to the low half. The high half was never set and keeps 0xFFFF.
    EXPECT_EQ(copy.GetLightmapIndices(), 0xFFFF0009u);

    struct Case
    {
        bool withTemplate;
        int type;
    };
    // A stored template must lead to type 3, and a missing one to type 1.
    for (const Case c : {Case{true, 3}, Case{false, 1}})
    {
        StoredTerrainV2 stored;
        if (c.withTemplate)
            stored.m_MaterialTemplate.SetInstanceID(data.GetInstanceID());
        // The type tree describes the fields that were stored. The tolerant read needs it to match
        // the old bytes to the fields of the current component.
        TypeTree tree(kMemTypeTree);
        std::vector<uint8_t> old;
        BuildStoredForm(stored, tree, old);
        Terrain& back = *Make<Terrain>();
        const TolerantReadResult read = ReadObjectBytesTolerantly(tree, old, back);
        EXPECT_FALSE(read.corrupted);
        EXPECT_EQ(back.m_MaterialType, c.type) << c.withTemplate;
        // 3 is the stored value and the default is 5, so this shows the field was really read.
        EXPECT_EQ(back.m_HeightmapPixelError, 3.0f);
        EXPECT_EQ(back.m_TreeDistance, 100.0f);
        EXPECT_FALSE(back.m_CastShadows);
    }
}

// ---- The manager ----

TEST_F(TerrainComponentTest, TheListHoldsEachTerrainOnceInOrderOfAddition)
{
    TerrainData& data = Data();
    Terrain& a = MakeTerrain(&data, Vector3f(0, 0, 0), "a");
    Terrain& b = MakeTerrain(&data, Vector3f(0, 0, 0), "b");
    ASSERT_TRUE(a.IsRegistered());
    EXPECT_EQ(m_Manager->GetActiveTerrainCount(), 2u);
    // The terrain registered itself when it was made, so adding it again must not change the
    // count.
    m_Manager->AddTerrain(a);
    EXPECT_EQ(m_Manager->GetActiveTerrainCount(), 2u);
    EXPECT_EQ(m_Manager->GetActiveTerrain(), &a);
    // The list starts with a head that is no terrain: next is a, the one after it is b.
    EXPECT_EQ(m_Manager->GetActiveTerrains().next->next->terrain, &b);
    m_Manager->RemoveTerrain(a);
    // Removing a terrain that is no longer listed has to do nothing.
    m_Manager->RemoveTerrain(a);
    EXPECT_EQ(m_Manager->GetActiveTerrain(), &b);
    // Both terrains share the data. Taking a out must leave b registered as its user.
    EXPECT_TRUE(data.HasUser(b.GetGameObjectPtr()));
}

TEST_F(TerrainComponentTest, CullingSkipsLayersTheMaskLacksAndRenderFlagOneMakesEveryPatchNear)
{
    TerrainData& data = Data(129, Vector3f(128, 20, 128));
    Terrain& seen = MakeTerrain(&data, Vector3f(0, 0, 0), "seen");
    Terrain& hidden = MakeTerrain(&data, Vector3f(500, 0, 0), "hidden");
    hidden.GetGameObject().SetLayer(9);
    // With a distance of 0 no patch counts as near under the default flags, so near patches can
    // only come from the changed flag below.
    seen.m_SplatMapDistance = 0;
    const Vector3f eye(64, 300, 64);
    // The mask lacks layer 9, so the hidden terrain must not even get a renderer set.
    m_Manager->CullAllTerrains(1, ~0u, ~(1u << 9), eye, 60, 0.3f, 600, nullptr);
    EXPECT_EQ(hidden.GetCameraRendererCount(), 0u);
    ASSERT_EQ(seen.GetCameraRendererCount(), 1u);
    // Camera 1 is no live object, so each cull makes the set anew: read the
    // renderer of the last cull.
    auto nearCount = [&seen]()
    {
        // Fetched anew on each call, because a cull can replace the renderer and leave an older
        // pointer dangling.
        TerrainRenderer& renderer = *seen.GetCameraRendererAt(0).terrainRenderer;
        int drawn = 0, nearPatches = 0;
        for (int level = 0; level <= renderer.GetLevels(); ++level)
            for (int z = 0; z < (1 << (renderer.GetLevels() - level)); ++z)
                for (int x = 0; x < (1 << (renderer.GetLevels() - level)); ++x)
                {
                    const QuadTreeNode* n = renderer.FindNode(x, z, level);
                    // Each comparison adds 0 or 1. Only drawn nodes are counted as near, so the
                    // two numbers can be compared directly.
                    drawn += n->state == kNodeDrawn;
                    nearPatches += n->state == kNodeDrawn && (n->flags & kNodeNear) != 0;
                }
        return std::make_pair(drawn, nearPatches);
    };
    auto [drawn7, near7] = nearCount();
    EXPECT_GT(drawn7, 0);
    EXPECT_EQ(near7, 0); // flags 7: the base map distance (0) holds
    seen.m_EditorRenderFlags = 1;
    m_Manager->CullAllTerrains(1, ~0u, ~(1u << 9), eye, 60, 0.3f, 600, nullptr);
    auto [drawn1, near1] = nearCount();
    // The distance is still 0, so the flag alone makes all drawn patches near.
    EXPECT_EQ(near1, drawn1);
    // Moving the terrain flushes its sets.
    TerrainRenderer* before = seen.GetCameraRendererAt(0).terrainRenderer;
    seen.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(1, 0, 0));
    m_Manager->CullAllTerrains(1, ~0u, ~(1u << 9), eye, 60, 0.3f, 600, nullptr);
    ASSERT_EQ(seen.GetCameraRendererCount(), 1u);
    // Renderers hold the position they were made with, so a moved terrain needs new ones.
    EXPECT_EQ(seen.GetCameraRendererAt(0).terrainRenderer->GetPosition(), Vector3f(1, 0, 0));
    (void)before;
}

TEST_F(TerrainComponentTest, InterpolatedHeightsAtTheBordersOfALargeTerrain)
{
    // 513 samples over 1024 units are 2 units apart. At the far corner the height is 2048 / 4096 *
    // 600 = 300, and 310 with the offset of 10.
    TerrainData& data = Data(513, Vector3f(1024, 600, 1024));
    Fill(data, 0, 0, [](float x, float z) { return (x + z) / 4096.0f; });
    const Heightmap& map = data.GetHeightmap();
    const Vector3f at(0, 10, 0);
    float h = 0;
    struct Case
    {
        Vector3f position;
        bool inside;
        float expected;
    };
    // Both borders belong to the terrain. At 1024 the point lies on the last sample, 512, and
    // there is no cell beyond it to interpolate with. NaN must be refused before it is turned into
    // a sample index.
    const Case cases[] = {
        {Vector3f(1024, 0, 1024), true, map.GetHeight(512, 512) + 10},
        {Vector3f(0, 0, 0), true, map.GetHeight(0, 0) + 10},
        {Vector3f(1024.5f, 0, 0), false, 0},
        {Vector3f(-0.01f, 0, 5), false, 0},
        {Vector3f(5, 0, 1025), false, 0},
        {Vector3f(std::numeric_limits<float>::quiet_NaN(), 0, 5), false, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(m_Manager->GetInterpolatedHeight(&data, at, c.position, h), c.inside) << c.position.x;
        if (c.inside)
        {
            EXPECT_NEAR(h, c.expected, 1e-3f);
        }
    }
    // Objects that are not terrain data, and a terrain of no size.
    Terrain& terrain = MakeTerrain(&data);
    // The query takes a plain object, so it has to check the type: a Terrain component is not its
    // data.
    EXPECT_FALSE(m_Manager->GetInterpolatedHeight(&terrain, at, Vector3f(1, 0, 1), h));
    EXPECT_FALSE(m_Manager->GetInterpolatedHeight(nullptr, at, Vector3f(1, 0, 1), h));
    // The width is 0, so the samples have no spacing along x and a position cannot be divided into
    // cells.
    TerrainData& flat = Data(33, Vector3f(0, 10, 0));
    EXPECT_FALSE(m_Manager->GetInterpolatedHeight(&flat, at, Vector3f(0, 0, 0), h));

    // Navigation asks the installed manager for the same heights.
    HeightMeshQuery query;
    query.SetParameters(0, 0.5f);
    std::vector<HeightmapData> terrains(1);
    // Repeats the offset of at, so both queries see the terrain at the same height.
    terrains[0].position[1] = 10;
    terrains[0].terrainDataInstanceID = data.GetInstanceID();
    query.AddSurface(1, nullptr, &terrains);
    // The y of 500 is only an input and is replaced by the height found: (512 + 256) / 4096 * 600
    // + 10, about 122.5.
    float p[3] = {512, 500, 256};
    ASSERT_TRUE(query.GetHeight(p));
    ASSERT_TRUE(m_Manager->GetInterpolatedHeight(&data, at, Vector3f(512, 0, 256), h));
    EXPECT_NEAR(p[1], h, 1e-3f);
    query.RemoveSurface(1);
}

TEST_F(TerrainComponentTest, LightmapShiftsSkipTheReservedIndicesAndNeverReachThem)
{
    TerrainData& data = Data();
    Terrain& terrain = MakeTerrain(&data);
    struct Case
    {
        uint32_t before;
        // Indices from first upwards are moved by delta. It is unsigned, so a shift downwards is
        // passed as a wrapped negative number.
        uint32_t first, delta;
        uint32_t after;
    };
    // Index 1 lies below first and stays, while 2 becomes 5. 0xFFFE and 0xFFFF are reserved and
    // stay. 0xFFF0 + 20 would pass them and stops at 0xFFFD, and 4 - 9 stops at 0.
    const Case cases[] = {
        {0x00000001u, 2, 3, 0x00000001u}, {0x00000002u, 2, 3, 0x00000005u},  {0xFFFFFFFEu, 0, 3, 0xFFFFFFFEu},
        {0xFFFFFFFFu, 0, 3, 0xFFFFFFFFu}, {0x0000FFF0u, 0, 20, 0x0000FFFDu}, {0x00000004u, 0, uint32_t(-9), 0},
    };
    for (const Case& c : cases)
    {
        terrain.SetLightmapIndices(c.before);
        m_Manager->OffsetLightmapIndices(c.first, c.delta, 0, 0);
        EXPECT_EQ(terrain.GetLightmapIndices() & 0xFFFFu, c.after & 0xFFFFu) << std::hex << c.before;
    }
    // The realtime half follows its own shift.
    terrain.SetLightmapIndices(0x00020002u);
    m_Manager->OffsetLightmapIndices(5, 1, 0, 4);
    // The low half holds 2, below its first index 5, and stays. The high half has its own pair, 0
    // and 4, and goes from 2 to 6.
    EXPECT_EQ(terrain.GetLightmapIndices(), 0x00060002u);
}

TEST_F(TerrainComponentTest, ClearingLightmapsSkipsPersistentTerrainsAndMadeTerrainsHaveNoColliderWithoutPhysics)
{
    TerrainData& data = Data();
    Terrain& scene = MakeTerrain(&data, Vector3f(0, 0, 0), "scene");
    Terrain& asset = MakeTerrain(&data, Vector3f(0, 0, 0), "asset");
    // A persistent terrain belongs to an asset and not to the scene, so clearing has to leave its
    // lightmap values alone.
    asset.SetIsPersistent(true);
    for (Terrain* t : {&scene, &asset})
    {
        t->SetLightmapIndices(0x00030002u);
        t->SetLightmapScaleOffset(Vector4f(2, 2, 1, 1), 0);
    }
    m_Manager->ClearTerrainLightmapAssignments();
    EXPECT_EQ(scene.GetLightmapIndices(), 0xFFFFFFFFu);
    EXPECT_EQ(scene.GetLightmapScaleOffset(0).x, 1.0f);
    EXPECT_EQ(asset.GetLightmapIndices(), 0x00030002u);
    asset.SetIsPersistent(false);

    ITerrainPhysics* previous = GetITerrainPhysics();
    SetITerrainPhysics(nullptr);
    Quelt::GameObject* made = m_Manager->CreateTerrainGameObject(&data);
    // Put back before the checks: a failing ASSERT leaves the test at once and would keep the
    // module uninstalled for later tests.
    SetITerrainPhysics(previous);
    ASSERT_NE(made, nullptr);
    // The manager made this object, not the fixture, so its ID is added for TearDown to destroy
    // it.
    m_GameObjectIDs.push_back(made->GetInstanceID());
    EXPECT_STREQ(made->GetName(), "Terrain");
    ASSERT_NE(made->QueryComponent<Terrain>(), nullptr);
    EXPECT_EQ(made->QueryComponent<Terrain>()->GetTerrainData(), &data);
    // The Transform and the Terrain. A collider would be the third.
    EXPECT_EQ(made->GetComponentCount(), 2);
}

TEST_F(TerrainComponentTest, TheCullingHookMarksEachNodeOnceAndStaysInsideTheNodeArray)
{
    IndexList lists[kRendererGroupCount];
    RendererCullData groups[kRendererGroupCount];
    std::vector<SceneNode> nodes(8);
    std::vector<AABB> bounds(8);
    // Node 1 is listed twice and 7 is the last valid index of the eight nodes, so this covers
    // duplicates and the end of the array.
    int32_t visible[] = {1, 6, 1, 7};
    lists[kTreeRenderers] = IndexList(visible, 4, 4);
    groups[kTreeRenderers] = RendererCullData{bounds.data(), nodes.data(), nodes.size()};
    // No marks collected yet: the hook sizes them to the node array.
    TerrainManager::OnCullingFinished(lists, groups);
    ASSERT_EQ(m_Manager->GetTreeNodeMarks().size(), 8u);
    // A mark and not a counter: two entries for node 1 still give 1.
    EXPECT_EQ(m_Manager->GetTreeNodeMarks()[1], 1);
    EXPECT_EQ(m_Manager->GetTreeNodeMarks()[7], 1);
    EXPECT_EQ(m_Manager->GetTreeNodeMarks()[0], 0);
}
} // namespace
