// The tree renderer: its spatial tree (leaf counts, co-located trees,
// inserts), the far-to-near walk with its distance table, billboard batches
// (view sectors, the 16,384-quad split), the imposter atlas layout and
// factors, the renderer set kept in step with the database, and LOD trees
// in their own LOD group manager with wind evaluated once per cull.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/LOD/LODGroup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainForTests.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/TreeBillboardImposter.h"
#include "Runtime/Terrain/TreeBinaryTree.h"
#include "Runtime/Terrain/TreeDatabase.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "Runtime/TreeWind/SpeedTreeWindAsset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace TreeRendererTests
{
// Fixture that builds small forests and drives a TreeRenderer without a real camera. A test calls
// Trees to fill a terrain's database, MakeRenderer to build the renderer on it, and Frame to run
// one frame; the order matters because each step works on what the step before left behind.
class TreeRendererTest : public TerrainTest
{
protected:
    void SetUp() override
    {
        TerrainTest::SetUp();
        // The capabilities are global to the process, so the two values changed below are kept
        // here and put back in TearDown.
        m_RenderTextures = GetGraphicsCaps().hasRenderToTexture;
        m_ColorFormat = GetGraphicsCaps().supportsRenderTextureFormat[0];
        // Billboards need the imposter; its atlas needs render textures.
        GetGraphicsCaps().hasRenderToTexture = true;
        GetGraphicsCaps().supportsRenderTextureFormat[0] = true;
    }
    void TearDown() override
    {
        // The renderer goes before the prototype materials, because its mesh tree renderers hold
        // references to the database's material arrays, and before the base class takes the
        // terrain data down.
        m_Renderer.reset();
        // A test that never calls Trees leaves m_Data null.
        if (m_Data != nullptr)
            m_Data->GetTreeDatabase().DestroyPrototypeMaterials();
        GetGraphicsCaps().hasRenderToTexture = m_RenderTextures;
        GetGraphicsCaps().supportsRenderTextureFormat[0] = m_ColorFormat;
        TerrainTest::TearDown();
    }

    // A negative quality leaves "_WindQuality" absent, which MaterialHasNoWind treats like 0. So
    // -1 and 0 both give a material without wind, and 1 gives one with wind.
    Quelt::Material* TreeMaterial(float windQuality = -1)
    {
        Quelt::Material* material = Make<Quelt::Material>();
        if (windQuality >= 0)
            material->GetSavedProperties().m_Floats[ShaderLang::FastPropertyName("_WindQuality")] = windQuality;
        return material;
    }
    // A mesh 2 wide and 4 tall standing on its origin.
    Mesh* TreeMesh()
    {
        Mesh* mesh = Make<Mesh>();
        // Centre 2 and half height 2 put the box from y = 0 to y = 4.
        mesh->SetLocalAABB(AABB(Vector3f(0, 2, 0), Vector3f(1, 2, 1)));
        return mesh;
    }
    // Each call makes a mesh of its own and one material slot. The reference returned is the
    // component on go, which LODTreePrefab enters into its levels.
    MeshRenderer& MeshParts(Quelt::GameObject& go, Quelt::Material* material)
    {
        QueltStr error;
        AddComponentByName(go, "MeshFilter", &error);
        AddComponentByName(go, "MeshRenderer", &error);
        go.GetComponent<MeshFilter>().SetSharedMesh(PPtr<Mesh>(TreeMesh()->GetInstanceID()));
        MeshRenderer& renderer = go.GetComponent<MeshRenderer>();
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(PPtr<Quelt::Material>(material->GetInstanceID()), 0);
        return renderer;
    }
    // Without an LODGroup on the object, the database takes this prefab as a mesh tree.
    Quelt::GameObject& MeshTreePrefab()
    {
        Quelt::GameObject& go = User("mesh tree");
        MeshParts(go, TreeMaterial());
        return go;
    }
    // Two renderers: A in levels 0 and 2, B in level 1; B's object carries
    // a Tree with a wind asset when asked.
    Quelt::GameObject& LODTreePrefab(bool wind)
    {
        Quelt::GameObject& root = User("lod tree");
        Quelt::GameObject& a = User("a");
        Quelt::GameObject& b = User("b");
        a.GetComponent<Transform>().SetParent(&root.GetComponent<Transform>());
        b.GetComponent<Transform>().SetParent(&root.GetComponent<Transform>());
        MeshRenderer& ra = MeshParts(a, TreeMaterial(wind ? 1.0f : -1));
        MeshRenderer& rb = MeshParts(b, TreeMaterial(wind ? 1.0f : -1));
        // The Tree component that names the wind asset goes on a, the object whose renderer serves
        // levels 0 and 2, while both materials get a wind quality of 1.
        if (wind)
        {
            QueltStr error;
            AddComponentByName(a, "Tree", &error);
            a.GetComponent<Tree>().SetSpeedTreeWindAsset(PPtr<SpeedTreeWindAsset>(Make<SpeedTreeWindAsset>()));
        }
        LOD levels[3];
        const float heights[3] = {0.6f, 0.3f, 0.1f};
        // The first renderer is listed twice on purpose: a renderer used in levels 0 and 2 must
        // end up as one entry with mask 0b101, not as two entries.
        Renderer* members[3] = {&ra, &rb, &ra};
        for (int i = 0; i < 3; ++i)
        {
            levels[i].screenRelativeHeight = heights[i];
            levels[i].renderers.push_back(LODRenderer{PPtr<Renderer>(members[i]->GetInstanceID())});
        }
        QueltStr error;
        AddComponentByName(root, "LODGroup", &error);
        // The group has to exist before it can take its levels, so the component is added first.
        // The heights fall from level to level, 0.6, 0.3, 0.1.
        root.GetComponent<LODGroup>().SetLODs(levels, 3);
        return root;
    }
    // A 1000 x 1000 terrain with the prototypes and a tree at each position.
    TreeDatabase& Trees(const std::vector<Quelt::GameObject*>& prefabs, const std::vector<Vector3f>& positions,
                        int prototype = 0)
    {
        // Each call makes new terrain data and points m_Data at it. With this size a position of
        // 0.5 means 500 m along x or z and 50 m in height.
        m_Data = &Data(33, Vector3f(1000, 100, 1000));
        TreeDatabase& trees = m_Data->GetTreeDatabase();
        std::vector<TreePrototype> prototypes;
        for (Quelt::GameObject* prefab : prefabs)
        {
            TreePrototype p;
            p.prefab = prefab;
            prototypes.push_back(p);
        }
        trees.SetTreePrototypes(prototypes);
        for (const Vector3f& position : positions)
            trees.GetInstances().push_back(Instance(position, prototype));
        return trees;
    }
    // Position is in terrain units from 0 to 1, not in metres, and prototype is an index into the
    // list given to SetTreePrototypes.
    static TreeInstance Instance(const Vector3f& position, int prototype)
    {
        TreeInstance t;
        t.position = position;
        t.widthScale = t.heightScale = 1;
        t.color = t.lightmapColor = ColorRGBA32(255, 255, 255, 255);
        t.index = prototype;
        return t;
    }
    // Rows of 100 trees along x, starting at 0.1 in x and z. With the default spacing neighbours
    // are 1 m apart on the 1000 m terrain: tree 250 stands at x = 150, z = 102. A spacing of 0
    // puts all n trees on one spot, which no split can separate.
    static std::vector<Vector3f> Grid(int n, float spacing = 0.001f)
    {
        std::vector<Vector3f> out;
        for (int i = 0; i < n; ++i)
            out.push_back(Vector3f(0.1f + spacing * float(i % 100), 0, 0.1f + spacing * float(i / 100)));
        return out;
    }
    TreeRenderer& MakeRenderer(TreeDatabase& trees)
    {
        // The terrain sits at the origin, so a tree's world position is its position times the
        // terrain size. A second call destroys the renderer that the first one returned.
        m_Renderer = std::make_unique<TreeRenderer>(trees, Vector3f(0, 0, 0));
        return *m_Renderer;
    }
    // Everything within 10 km is in view.
    static Matrix4x4f WideView()
    {
        Matrix4x4f m;
        // The box is centred on the origin and does not follow the camera; the 1000 m terrain lies
        // well inside it. With nothing cut by the frustum, what a frame picks depends on distances
        // alone.
        m.SetOrtho(-10000, 10000, -10000, 10000, -10000, 10000);
        return m;
    }
    // Runs a frame with no camera object, no lights and layer 0. The default distances make meshes
    // end at 50 + 5 = 55 m.
    void Frame(TreeRenderer& renderer, const Vector3f& camera, float treeDistance = 5000, float billboardDistance = 50,
               float fade = 5)
    {
        renderer.RenderFromView(nullptr, camera, Vector3f(0, 0, 1), WideView(), {}, treeDistance, billboardDistance,
                                fade, 0);
    }

    bool m_RenderTextures = false;
    bool m_ColorFormat = false;
    // Set by Trees to the data made last.
    TerrainData* m_Data = nullptr;
    std::unique_ptr<TreeRenderer> m_Renderer;
};

// Counts the leaves below a node by recursion. A null node counts 0, which is what an empty
// database gives, since Build then returns no root.
size_t LeafCount(const TreeBinaryTree* node)
{
    if (node == nullptr)
        return 0;
    return node->IsLeaf() ? 1 : LeafCount(node->left) + LeafCount(node->right);
}

// Checks the leaf limit from both sides: 500 trees stay in one leaf, 501 give two. 3000 trees on
// one spot stay a single leaf far above the limit, because no plane divides them, and no trees
// give no root.
TEST_F(TreeRendererTest, LeavesHoldFiveHundredAndCoLocatedTreesNeverSplit)
{
    struct Case
    {
        int trees;
        float spacing;
        size_t leaves;
    };
    for (const Case c : {Case{500, 0.001f, 1}, Case{501, 0.001f, 2}, Case{3000, 0.0f, 1}, Case{0, 0.001f, 0}})
    {
        TreeDatabase& trees = Trees({&MeshTreePrefab()}, Grid(c.trees, c.spacing));
        TreeBinaryTree* root = TreeBinaryTree::Build(trees, Vector3f(0, 0, 0), Vector3f(1000, 100, 1000), 500);
        EXPECT_EQ(LeafCount(root), c.leaves) << c.trees << " trees " << c.spacing;
        if (root != nullptr && c.leaves == 2)
        {
            // The split neither loses a tree nor puts one on both sides.
            EXPECT_EQ(root->left->instances.size() + root->right->instances.size(), size_t(c.trees));
            EXPECT_LE(root->left->bounds.m_Min.x, root->right->bounds.m_Max.x);
        }
        // Build hands its tree to the caller, who has to delete it; deleting null for the empty
        // case does nothing.
        delete root;
    }
}

// An insert may push a leaf past the limit of 500, up to 1000 trees: a leaf of 999 still takes one
// more, a leaf of 1000 refuses.
TEST_F(TreeRendererTest, AnInsertIntoALeafOfAThousandFailsAndAtNineHundredNinetyNineItSucceeds)
{
    for (const int held : {999, 1000})
    {
        TreeDatabase& trees = Trees({&MeshTreePrefab()}, Grid(held, 0.0f));
        // Spacing 0 is what gets 999 or 1000 trees into one leaf in spite of the limit of 500
        // passed here.
        std::unique_ptr<TreeBinaryTree> root(
            TreeBinaryTree::Build(trees, Vector3f(0, 0, 0), Vector3f(1000, 100, 1000), 500));
        ASSERT_TRUE(root->IsLeaf());
        // Insert is given neither the tree nor its index, so the tree has to be the database's
        // last instance before the call.
        trees.GetInstances().push_back(Instance(Vector3f(0.1f, 0, 0.1f), 0));
        EXPECT_EQ(TreeBinaryTree::Insert(*root, Vector3f(0, 0, 0), Vector3f(1000, 100, 1000), 500), held == 999)
            << held;
    }
}

// A sector is column + 3 x row. The column is 0 below the box in x, 1 within it, 2 above; the row
// is 0 beyond the largest z, 1 within, 2 below the smallest. A camera at x = 11, z = 5 is in
// column 2, row 1, so sector 5. The distance to a camera at x = 13, z = 14 is 3 and 4 along the
// axes, squared 25, whatever its height.
TEST_F(TreeRendererTest, ViewSectorsNameTheCameraSideOfTheBox)
{
    const MinMaxAABB box(Vector3f(0, 0, 0), Vector3f(10, 5, 10));
    struct Case
    {
        Vector3f camera;
        int sector;
    };
    const Case cases[] = {{Vector3f(-1, 0, 11), 0}, {Vector3f(5, 0, 11), 1}, {Vector3f(11, 0, 11), 2},
                          {Vector3f(-1, 0, 5), 3},  {Vector3f(5, 90, 5), 4}, {Vector3f(11, 0, 5), 5},
                          {Vector3f(-1, 0, -1), 6}, {Vector3f(5, 0, -1), 7}, {Vector3f(11, 0, -1), 8}};
    for (const Case& c : cases)
        EXPECT_EQ(GetViewSector(box, c.camera), c.sector) << c.camera.x << " " << c.camera.z;
    // Heights do not count.
    EXPECT_EQ(HorizontalDistanceSquared(box, Vector3f(13, 1000, 14)), 9.0f + 16.0f);
}

// Billboards start at the billboard distance or at the tree distance if that is nearer, the fade
// is held between 0 and the gap left up to the tree distance, and meshes end at start + fade. In
// the third row the gap is 60 - 50 = 10, so a fade of 30 becomes 10 and meshes run to 60.
TEST_F(TreeRendererTest, TheDistanceTableFollowsTheFadeRules)
{
    struct Case
    {
        bool supported;
        float tree, billboard, fade;
        float start, fadeLength, meshEnd, treeOut;
    };
    const Case cases[] = {
        {true, 500, 50, 5, 50, 5, 55, 500},  // ordinary
        {true, 500, 50, -3, 50, 0, 50, 500}, // negative fade: a hard switch
        {true, 60, 50, 30, 50, 10, 60, 60},  // fade cut to the gap
        {true, 40, 50, 5, 40, 0, 40, 40},    // billboards past the tree distance: meshes only
        {false, 500, 50, 5, 50, 0, 50, 50},  // no render textures: meshes to the billboard distance
    };
    for (const Case& c : cases)
    {
        const TreeDistances d = CalculateTreeDistances(c.supported, c.tree, c.billboard, c.fade);
        EXPECT_EQ(d.billboardStart, c.start) << c.tree << " " << c.billboard << " " << c.fade;
        EXPECT_EQ(d.fadeLength, c.fadeLength) << c.tree << " " << c.billboard << " " << c.fade;
        EXPECT_EQ(d.meshEnd, c.meshEnd) << c.tree << " " << c.billboard << " " << c.fade;
        EXPECT_EQ(d.treeDistance, c.treeOut) << c.tree << " " << c.billboard << " " << c.fade;
    }
}

// Uses distances of 300, 50 and 5, so meshes end at 55 m. Seen from x = 500 the loose trees are
// 10, 53, 80 and 450 m away.
TEST_F(TreeRendererTest, TheWalkSortsTreesIntoMeshesSingleBillboardsAndBatches)
{
    // Along x at z = 0.5: a near tree, one in the fade, one past it, one past
    // the tree distance; then 600 far ones that make leaves of their own.
    std::vector<Vector3f> positions = {Vector3f(0.51f, 0, 0.5f), Vector3f(0.553f, 0, 0.5f), Vector3f(0.58f, 0, 0.5f),
                                       Vector3f(0.95f, 0, 0.5f)};
    // These stand 0.1 m apart from x = 250 to about 310, so 190 to 250 m from the camera. Together
    // with the four loose trees they exceed 500, which forces the root to split.
    for (int i = 0; i < 600; ++i)
        positions.push_back(Vector3f(0.25f + 0.0001f * float(i), 0, 0.5f));
    TreeDatabase& trees = Trees({&MeshTreePrefab()}, positions);
    TreeRenderer& renderer = MakeRenderer(trees);
    ASSERT_NE(renderer.GetRootNode(), nullptr);
    const Vector3f camera(500, 10, 500);
    Frame(renderer, camera, 300, 50, 5);
    // Meshes: the near one and the one in the fade (53 < 55).
    std::vector<uint64_t> full(renderer.GetFullTrees().begin(), renderer.GetFullTrees().end());
    EXPECT_EQ(full, (std::vector<uint64_t>{0, 1}));
    // A single billboard: the one at 80; the one at 450 is past 300.
    std::vector<uint64_t> single(renderer.GetBillboards().begin(), renderer.GetBillboards().end());
    EXPECT_EQ(single, (std::vector<uint64_t>{2}));
    // Single billboards share meshes filled anew for the frame; one tree needs one mesh with one
    // quad of four vertices.
    ASSERT_EQ(renderer.GetFarBillboardMeshes().size(), 1u);
    EXPECT_EQ(renderer.GetFarBillboardMeshes()[0]->GetVertexCount(), 4u);
    // The 600 far trees lie beyond the mesh distance in leaves of their own,
    // drawn as batches, whatever their distance.
    size_t batched = 0;
    for (const TreeBinaryTree* leaf : renderer.GetRenderedBatches())
    {
        EXPECT_EQ(leaf->batchState, 1);
        batched += leaf->instances.size();
    }
    // Counts trees and not leaves, so the test does not depend on how the builder divides them.
    EXPECT_EQ(batched, 600u);
    // Sort distances are horizontal and squared.
    EXPECT_NEAR(trees.GetInstances()[2].sortDistance, 80.0f * 80.0f, 0.5f);
    // A frame without the far trees in range frees their batch meshes.
    Frame(renderer, camera, 60, 50, 5);
    // The nearest of the 600 is about 190 m away, beyond the tree distance of 60, so no leaf of
    // theirs is drawn again.
    EXPECT_TRUE(renderer.GetRenderedBatches().empty());
}

// A batch's quads are ordered for the side the camera looks from. Crossing into another sector
// must rewrite the index order in the same mesh, while moving within a sector must leave it as it
// is.
TEST_F(TreeRendererTest, MovingIntoAnotherSectorReordersABatchOnceAndKeepsItsVertices)
{
    std::vector<Vector3f> positions;
    // Two rows of five: x from 400 to 480 m, z at 400 and at 500 m. Ten trees stay below the leaf
    // limit, so the root is the one leaf.
    for (int i = 0; i < 10; ++i)
        positions.push_back(Vector3f(0.4f + 0.02f * float(i % 5), 0, 0.4f + 0.1f * float(i / 5)));
    TreeDatabase& trees = Trees({&MeshTreePrefab()}, positions);
    TreeRenderer& renderer = MakeRenderer(trees);
    ASSERT_TRUE(renderer.GetRootNode()->IsLeaf());
    TreeBinaryTree& leaf = *renderer.GetRootNode();
    // Copies the first batch mesh's indices out, so that the order before a frame can be compared
    // with the order after it.
    auto indices = [&leaf]()
    {
        dynamic_array<uint32_t> out(kMemTempAlloc);
        leaf.batchMeshes[0]->GetTriangles(out, 0);
        return std::vector<uint32_t>(out.begin(), out.end());
    };
    // Sector 0: left of and beyond the leaf in z, far enough for a batch.
    Frame(renderer, Vector3f(100, 0, 900));
    ASSERT_EQ(leaf.batchMeshes.size(), 1u);
    EXPECT_EQ(leaf.lastSector, 0);
    // Kept to show below that a change of sector reuses this mesh and does not make a new one.
    Mesh* mesh = leaf.batchMeshes[0];
    const std::vector<uint32_t> sector0 = indices();
    // Sector 1: in the leaf's x range.
    Frame(renderer, Vector3f(450, 0, 900));
    EXPECT_EQ(leaf.lastSector, 1);
    EXPECT_EQ(leaf.batchMeshes[0], mesh);
    const std::vector<uint32_t> sector1 = indices();
    EXPECT_NE(sector0, sector1);
    // Moving within sector 1 changes nothing.
    Frame(renderer, Vector3f(470, 0, 950));
    EXPECT_EQ(indices(), sector1);
    // Sector 1 orders by z from the far side: the largest z is nearest the
    // camera, so it is drawn last.
    ASSERT_EQ(sector1.size(), 60u);
    const std::vector<TreeInstance>& t = trees.GetInstances();
    // Each tree has four vertices, written in the order of leaf.instances, so index / 4 is the
    // tree's place in that list: index 39 belongs to quad 9. Sorting moves the indices and leaves
    // the vertices alone.
    const uint32_t lastQuad = sector1.back() / 4;
    // The rows are at z = 0.4 and 0.5, so anything above 0.45 is the row nearer the camera.
    EXPECT_GT(t[size_t(leaf.instances[lastQuad])].position.z, 0.45f);
}

// 16384 quads of four vertices use up the 65536 values of a 16-bit index. The one tree left over
// has to open a second mesh.
TEST_F(TreeRendererTest, BatchesSplitAtSixteenThousandThreeHundredEightyFourQuads)
{
    TreeDatabase& trees = Trees({&MeshTreePrefab()}, Grid(16385, 0.0f));
    TreeRenderer& renderer = MakeRenderer(trees);
    ASSERT_TRUE(renderer.GetRootNode()->IsLeaf());
    // The trees are about 1131 m from this camera, past the mesh distance and within the tree
    // distance, so the leaf is drawn as a batch.
    Frame(renderer, Vector3f(900, 0, 900));
    const TreeBinaryTree& leaf = *renderer.GetRootNode();
    ASSERT_EQ(leaf.batchMeshes.size(), 2u);
    EXPECT_EQ(leaf.batchMeshes[0]->GetVertexCount(), 65536u);
    EXPECT_EQ(leaf.batchMeshes[1]->GetVertexCount(), 4u);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    leaf.batchMeshes[0]->GetTriangles(indices, 0);
    ASSERT_EQ(indices.size(), 16384u * 6u);
    // 65535 is the last vertex a 16-bit index can name, so the full mesh uses the whole range
    // without wrapping.
    EXPECT_EQ(*std::max_element(indices.begin(), indices.end()), 65535u);
}

// The widths are ratios to a height of 256 texels, with one more texel per tree, and the sum goes
// to the nearest power of two. Three trees of ratio 1 need 771, nearer 1024 than 512; one needs
// 257, nearer 256. Twelve need 3084, which is nearer 4096, but the width stops at 2048.
TEST_F(TreeRendererTest, ImposterAtlasWidthsAndBillboardFactors)
{
    EXPECT_EQ(CalculateImposterAtlasWidth({1, 1, 1}), 1024);
    EXPECT_EQ(CalculateImposterAtlasWidth({1}), 256);
    EXPECT_EQ(CalculateImposterAtlasWidth(std::vector<float>(12, 1.0f)), 2048);
    dynamic_array<Vector4f> rectangles(kMemTempAlloc);
    CalculateImposterAtlasLayout({1, 0.5f}, 512, rectangles);
    ASSERT_EQ(rectangles.size(), 2u);
    // Ratios 1 and 0.5 take 256 + 1 and 128 + 1 texels, 386 in all. Each rectangle is its share of
    // that sum, drawn in by 1/512 on either side so that neighbours do not bleed into each other:
    // the first is 256/386 - 2/512 wide, about 0.659.
    const float total = 257 + 129;
    EXPECT_FLOAT_EQ(rectangles[0].x, 1.0f / 512);
    EXPECT_FLOAT_EQ(rectangles[0].z, 256 / total - 2.0f / 512);
    EXPECT_FLOAT_EQ(rectangles[1].x, 256 / total + 1.0f / 512);
    float f1 = 0, f2 = 0;
    // Angles go in as radians, 57.295776 degrees each. The first factor is 1 - cos(pitch), about
    // 0.134 at 30 degrees and 1 at 90. The second still has its lowest value, exactly 0.1, at 30
    // degrees and reaches 1 at 90.
    CalculateBillboardFactors(30 / 57.295776f, f1, f2);
    EXPECT_NEAR(f1, 1 - std::cos(30 / 57.295776f), 1e-5f);
    EXPECT_EQ(f2, 0.1f);
    CalculateBillboardFactors(90 / 57.295776f, f1, f2);
    EXPECT_NEAR(f1, 1.0f, 1e-5f);
    EXPECT_NEAR(f2, 1.0f, 1e-5f);
    // Looking down past 90 degrees counts as a negative pitch.
    CalculateBillboardFactors(300 / 57.295776f, f1, f2);
    // 300 degrees is taken as -60, and the cosine ignores the sign, so the factor is 1 - 0.5 =
    // 0.5.
    EXPECT_NEAR(f1, 1 - std::cos(60 / 57.295776f), 1e-5f);
}

// UpdateImposters returns whether it switched to the other atlas, not whether it drew: the first
// call draws and returns false. GetRenderCount is what tells a redraw from a skipped one.
TEST_F(TreeRendererTest, TheImposterRedrawsOnlyWhenTheViewTurnsAndSwitchesItsAtlas)
{
    TreeDatabase& trees = Trees({&MeshTreePrefab(), &MeshTreePrefab(), &MeshTreePrefab()}, Grid(3));
    TreeBillboardImposter imposter(trees);
    ASSERT_TRUE(imposter.IsSupported());
    // Trees 1.9 wide and 4 tall: 3 x (256 x 0.475 + 1) = 368 texels, nearer 256.
    EXPECT_EQ(imposter.GetTextureWidth(), 256);
    ASSERT_EQ(imposter.GetAtlasLayout().size(), 3u);
    RenderTexture* first = imposter.GetCurrentTexture();
    EXPECT_FALSE(imposter.UpdateImposters(0.3f, 1.0f)) << "the first view fills the first atlas";
    EXPECT_EQ(imposter.GetRenderCount(), 1);
    // Both angles move by 0.0017 radians, just under 0.1 degrees, which is too little for a
    // redraw.
    EXPECT_FALSE(imposter.UpdateImposters(0.3f + 0.0017f, 1.0f - 0.0017f));
    EXPECT_EQ(imposter.GetRenderCount(), 1);
    // The yaw is now 0.01 radians, about 0.57 degrees, from the view last drawn. That is enough
    // for a redraw, and it goes into the other atlas, so the current texture changes.
    EXPECT_TRUE(imposter.UpdateImposters(0.3f, 1.01f));
    EXPECT_EQ(imposter.GetRenderCount(), 2);
    EXPECT_NE(imposter.GetCurrentTexture(), first);
    EXPECT_TRUE(imposter.UsesSecondTexture());
}

// Walks one renderer through a long series of edits. The steps build on one another: the instance
// indices and node counts checked further down depend on each push, edit and erase before them.
TEST_F(TreeRendererTest, InjectInvalidateAndReloadKeepTheSetInStep)
{
    TreeDatabase& trees = Trees({&MeshTreePrefab(), &LODTreePrefab(false)}, Grid(3));
    TreeRenderer& renderer = MakeRenderer(trees);
    EXPECT_EQ(renderer.GetTreeNodes().size(), 3u);
    // A mesh tree goes into the spatial tree and gets its renderer.
    trees.GetInstances().push_back(Instance(Vector3f(0.7f, 0, 0.7f), 0));
    // The instance must be in the database before it is injected; here it is the last element,
    // index 3.
    renderer.InjectTree(trees.GetInstances().back());
    EXPECT_EQ(renderer.GetTreeNodes().size(), 4u);
    EXPECT_EQ(renderer.GetInstanceRenderers().back(), 3);
    Frame(renderer, Vector3f(700, 0, 700));
    // The camera stands at the new tree and the other three are more than 800 m away, so a full
    // tree can only be the injected one. This shows that it reached the spatial tree.
    EXPECT_EQ(renderer.GetFullTrees().size(), 1u);
    // An LOD tree does not touch the spatial tree.
    const TreeBinaryTree* root = renderer.GetRootNode();
    const size_t rootTrees = root->instances.size();
    trees.GetInstances().push_back(Instance(Vector3f(0.2f, 0, 0.2f), 1));
    renderer.InjectTree(trees.GetInstances().back());
    EXPECT_EQ(renderer.GetRootNode(), root);
    EXPECT_EQ(root->instances.size(), rootTrees);
    // The prefab has two mesh renderers in three levels, and nodes are made per renderer, so one
    // LOD tree adds two.
    EXPECT_EQ(renderer.GetLODTreeNodes().size(), 2u);

    // Light probes: LOD renderers that use probes take the tree's probe of
    // the range, or blend outside it; mesh trees use none and keep it.
    const int lodUsage = renderer.GetLODTreeNodes()[0].renderer->GetLightProbeUsage();
    renderer.SetLightProbeRange(10, 5);
    if (lodUsage != 0)
    {
        EXPECT_EQ(renderer.GetLODTreeNodes()[0].renderer->GetLightProbeUsage(), 2);
        // The range starts at probe 10 and covers five instances; the LOD tree is instance 4, so
        // its probe is 10 + 4 = 14.
        EXPECT_EQ(renderer.GetLODTreeNodes()[0].renderer->GetSpecifiedLightProbeIndex(), 14);
    }
    renderer.SetLightProbeRange(-1, 0);
    EXPECT_EQ(renderer.GetLODTreeNodes()[0].renderer->GetLightProbeUsage(), lodUsage != 0 ? 1 : 0);
    EXPECT_EQ(renderer.GetTreeNodes()[0].renderer->GetLightProbeUsage(), 0);

    // Zero width hides a tree from culling; scale 1 brings it back.
    dynamic_array<SceneNode> nodes(kMemTempAlloc);
    dynamic_array<AABB> bounds(kMemTempAlloc);
    // AppendCullingNodes adds to what the arrays hold, so they are cleared first to count one
    // cull.
    auto culled = [&]()
    {
        nodes.clear();
        bounds.clear();
        renderer.AppendCullingNodes(nodes, bounds);
        return nodes.size();
    };
    // Of the four mesh trees just the one that the last frame chose to draw as a mesh is handed
    // over; the LOD tree gives both its nodes regardless of distance.
    EXPECT_EQ(culled(), 1u + 2u);
    trees.GetInstances()[4].widthScale = 0;
    // Instances are edited in place, so the renderer learns of a change through this call with the
    // tree's index.
    renderer.InvalidateTree(4);
    EXPECT_EQ(culled(), 1u);
    trees.GetInstances()[4].widthScale = 1;
    trees.GetInstances()[4].position = Vector3f(0.3f, 0, 0.3f);
    renderer.InvalidateTree(4);
    EXPECT_EQ(culled(), 3u);
    // The LOD tree's mesh renderers follow it; a mesh tree keeps its matrix.
    EXPECT_NEAR(renderer.GetLODTreeNodeBounds()[0].GetCenter().x, 300.0f, 1e-3f);
    trees.GetInstances()[3].position = Vector3f(0.9f, 0, 0.9f);
    renderer.InvalidateTree(3);
    // The tree was moved to 900 m, yet its bounds stay centred at 700 m.
    EXPECT_NEAR(renderer.GetTreeNodeBounds()[3].GetCenter().x, 700.0f, 1e-3f);
    // An instance without a renderer is left alone.
    renderer.InvalidateTree(99);

    // Removal: the spatial tree is rebuilt at once, the set at the next frame.
    trees.GetInstances().erase(trees.GetInstances().begin());
    // The erase shifted the remaining trees down by one, so the existing renderers no longer match
    // the indices. Rebuilding them waits for the next frame.
    renderer.ReloadAllTrees();
    EXPECT_TRUE(renderer.NeedsRecreate());
    // Four mesh trees less the erased one; the LOD tree is not part of the spatial tree.
    EXPECT_EQ(renderer.GetRootNode()->instances.size(), 3u);
    // Until the rebuild, edits wait for it: the old indices name other trees.
    renderer.InvalidateTree(4);
    trees.GetInstances().push_back(Instance(Vector3f(0.6f, 0, 0.6f), 0));
    renderer.InjectTree(trees.GetInstances().back());
    // Still the old set of four: the injection is ignored while a rebuild is due.
    EXPECT_EQ(renderer.GetTreeNodes().size(), 4u);
    // Taken out again so that the rebuild finds three mesh trees and one LOD tree.
    trees.GetInstances().pop_back();
    Frame(renderer, Vector3f(700, 0, 700));
    EXPECT_FALSE(renderer.NeedsRecreate());
    EXPECT_EQ(renderer.GetTreeNodes().size(), 3u);
    EXPECT_EQ(renderer.GetLODTreeNodes().size(), 2u);
    // The rebuilt set fits into the block the first set used, which shows that the pool hands its
    // memory out again.
    EXPECT_EQ(renderer.GetRendererPool().GetBlockCount(), 1u);
}

// The one instance names prototype 0, which does not exist. The renderer then keeps no database,
// and injecting a tree or running a frame has to return without touching one.
TEST_F(TreeRendererTest, ADatabaseWithoutUsablePrototypesLeavesTheRendererInert)
{
    TreeDatabase& trees = Trees({}, {});
    trees.GetInstances().push_back(Instance(Vector3f(0.5f, 0, 0.5f), 0));
    TreeRenderer& renderer = MakeRenderer(trees);
    EXPECT_EQ(renderer.GetDatabase(), nullptr);
    renderer.InjectTree(trees.GetInstances().back());
    Frame(renderer, Vector3f(0, 0, 0));
    EXPECT_TRUE(renderer.GetInstanceRenderers().empty());
    EXPECT_EQ(renderer.GetRootNode(), nullptr);
}

// The two renderers of an LOD tree share one wind state per instance, so the wind is counted per
// tree and cull, however many of the tree's nodes are visible.
TEST_F(TreeRendererTest, LODTreesTakeOneRendererPerMeshRendererAndEvaluateWindOncePerCull)
{
    TreeDatabase& trees = Trees({&LODTreePrefab(true)}, Grid(2, 0.1f));
    TreeRenderer& renderer = MakeRenderer(trees);
    ASSERT_EQ(trees.GetPrototypeData()[0].kind, TreePrototypeData::kLODTree);
    const TreePrototypeRenderData& d = renderer.GetPrototypeRenderData()[0];
    ASSERT_EQ(d.lodRenderers.size(), 2u);
    // Bits 0 and 2: the renderer that serves levels 0 and 2.
    EXPECT_EQ(d.lodRenderers[0].lodMask, 0b101u);
    EXPECT_EQ(d.lodRenderers[1].lodMask, 0b010u);
    EXPECT_NE(d.windAssetID, 0);
    ASSERT_EQ(renderer.GetLODData().size(), 2u);
    ASSERT_EQ(renderer.GetLODTreeNodes().size(), 4u);
    const SceneNode& node = renderer.GetLODTreeNodes()[0];
    EXPECT_EQ(node.lodDataSet, uint16_t(renderer.GetLODGroupManager()->GetManagerIndex()));
    EXPECT_EQ(node.lodMask, 0b101u);
    // Nodes are stored tree by tree, two each, so nodes 0 and 2 belong to different trees and need
    // different entries in the LOD manager.
    EXPECT_NE(renderer.GetLODTreeNodes()[0].lodGroupIndex, renderer.GetLODTreeNodes()[2].lodGroupIndex);
    EXPECT_EQ(renderer.GetLODGroupManager()->GetEntryCount(), 3u) << "entry 0 is reserved";

    dynamic_array<SceneNode> nodes(kMemTempAlloc);
    dynamic_array<AABB> bounds(kMemTempAlloc);
    // Collecting the nodes starts a new cull: it lets each instance evaluate its wind once more.
    renderer.AppendCullingNodes(nodes, bounds);
    ASSERT_EQ(nodes.size(), 4u);
    // Nodes 0 and 1 are the first tree and node 2 the second. The repeats stand for a node found
    // visible more than once in a cull.
    int32_t visible[] = {0, 1, 2, 1, 0};
    std::vector<uint8_t> marks(nodes.size(), 0);
    TreeRenderer::OnTreeNodesVisible(IndexList(visible, 5, 5), nodes.data(), marks.data(), nodes.size());
    EXPECT_EQ(renderer.GetWindEvaluationCount(), 2) << "one per instance";
    // Every node in the list is marked once, whatever its repeats; node 3 was not listed and stays
    // 0.
    EXPECT_EQ(marks, (std::vector<uint8_t>{1, 1, 1, 0}));
    // A second visible list of the same cull evaluates nothing again; the
    // next cull does.
    int32_t again[] = {3};
    TreeRenderer::OnTreeNodesVisible(IndexList(again, 1, 1), nodes.data(), marks.data(), nodes.size());
    // Node 3 is the second tree's other renderer, and that tree's wind was already evaluated
    // through node 2.
    EXPECT_EQ(renderer.GetWindEvaluationCount(), 2);
    nodes.clear();
    bounds.clear();
    renderer.AppendCullingNodes(nodes, bounds);
    std::fill(marks.begin(), marks.end(), uint8_t(0));
    TreeRenderer::OnTreeNodesVisible(IndexList(visible, 5, 5), nodes.data(), marks.data(), nodes.size());
    // Two trees in the second cull on top of two in the first.
    EXPECT_EQ(renderer.GetWindEvaluationCount(), 4);
    // Every renderer reports its owner's layer.
    Frame(renderer, Vector3f(0, 0, 0));
    renderer.RenderFromView(nullptr, Vector3f(0, 0, 0), Vector3f(0, 0, 1), WideView(), {}, 5000, 50, 5, 7);
    EXPECT_EQ(renderer.GetLODTreeNodes()[0].renderer->GetLayer(), 7);
    // The renderer asks its owner for the layer, but the node carries a copy, so a frame with a
    // new layer has to write it into the nodes too.
    EXPECT_EQ(renderer.GetLODTreeNodes()[0].layer, 7u);
}
// Through the terrain and its manager: the culling makes the set's tree
// renderer and draws, the culling's node collection and LOD table take its
// nodes and manager, and the terrain's tree edits reach the renderer.
TEST_F(TreeRendererTest, TheTerrainAndItsManagerDriveTheTreeRenderer)
{
    // The manager is global. The one in place is kept to be put back at the end, since later tests
    // would otherwise find a pointer to this test's manager.
    ITerrainManager* previous = GetITerrainManager();
    std::unique_ptr<TerrainManager> manager = std::make_unique<TerrainManager>();
    SetITerrainManager(manager.get());
    Terrain::InitializeClass();
    // With the camera at z = 0 the trees are 20 m and 500 m away, one on each side of the mesh
    // distance.
    TreeDatabase& trees = Trees({&MeshTreePrefab()}, {Vector3f(0.5f, 0, 0.02f), Vector3f(0.5f, 0, 0.5f)});
    Quelt::GameObject& ground = User("ground");
    Terrain& terrain = *static_cast<Terrain*>(AddComponentByName(ground, "Terrain", nullptr));
    terrain.SetTerrainData(m_Data->GetInstanceID());
    Quelt::GameObject& eye = User("eye");
    eye.GetComponent<Transform>().SetPosition(Vector3f(500, 10, 0));
    Camera& camera = *static_cast<Camera*>(AddComponentByName(eye, "Camera", nullptr));
    // Runs one cull and returns the terrain's set for this camera. The set is looked up again
    // after each cull that may rebuild it.
    const auto cull = [&]()
    {
        manager->CullAllTerrains(camera.GetInstanceID(), ~0u, ~0u, Vector3f(500, 10, 0), 60, 0.3f, 600, &camera);
        return terrain.FindCameraRenderers(camera.GetInstanceID());
    };
    TerrainCameraRenderers* set = cull();
    ASSERT_NE(set, nullptr);
    ASSERT_NE(set->treeRenderer, nullptr);
    // The near tree is a mesh, the far one a billboard.
    EXPECT_EQ(set->treeRenderer->GetFullTrees().size(), 1u);
    EXPECT_EQ(set->treeRenderer->GetBillboards().size(), 1u);
    CullResults results;
    manager->CollectTreeRenderNodes(camera, results);
    // The far tree is drawn as a billboard, so it gives the culling no node.
    EXPECT_EQ(results.terrainNodes.size(), 1u);
    EXPECT_EQ(results.terrainBounds.size(), 1u);
    EXPECT_EQ(manager->GetTreeNodeMarks().size(), 1u);
    // One slot for each possible manager index; the renderer's own manager must land in the slot
    // of its index.
    std::vector<LODGroupManager*> table(GetLODGroupManagerSlotCount(), nullptr);
    manager->FillTreeLODGroupManagers(camera, table.data(), table.size());
    LODGroupManager* own = set->treeRenderer->GetLODGroupManager();
    ASSERT_GE(own->GetManagerIndex(), 0);
    EXPECT_EQ(table[size_t(own->GetManagerIndex())], own);

    // A tree added to a terrain with trees is injected; one overwritten is
    // refreshed in place; removing trees reloads at the next culling.
    TreeInstance added = Instance(Vector3f(0.52f, 0, 0.03f), 0);
    ASSERT_TRUE(terrain.AddTreeInstance(added));
    // No cull lies between the call and this check, so the injection takes effect at once.
    EXPECT_EQ(set->treeRenderer->GetTreeNodes().size(), 3u);
    TreeInstance wide = trees.GetInstances()[1];
    wide.widthScale = 3;
    // Going through SetTreeInstance is what tells the renderer; the mesh's half width of 1 times 3
    // gives the extent checked next.
    trees.SetTreeInstance(1, wide);
    EXPECT_NEAR(set->treeRenderer->GetTreeNodeBounds()[1].GetExtent().x, 3.0f, 1e-4f);
    // Removes the far tree at (500, 500). The set is merely flagged for now and shrinks at the
    // next cull.
    EXPECT_EQ(terrain.RemoveTrees(Vector2f(0.5f, 0.5f), 0.01f, -1), 1);
    EXPECT_TRUE(set->treeRenderer->NeedsRecreate());
    set = cull();
    EXPECT_EQ(set->treeRenderer->GetTreeNodes().size(), 2u);
    // The two trees left are 20 m and about 36 m from the camera, so both are meshes.
    EXPECT_EQ(set->treeRenderer->GetFullTrees().size(), 2u);

    // Trees off: no nodes for the culling.
    terrain.m_DrawTreesAndFoliage = false;
    CullResults none;
    manager->CollectTreeRenderNodes(camera, none);
    EXPECT_TRUE(none.terrainNodes.empty());
    terrain.Flush();
    // The global pointer is restored before the manager is destroyed, so it never names a dead
    // object.
    SetITerrainManager(previous);
    manager.reset();
}
} // namespace TreeRendererTests

namespace TreeRendererTests
{
// The four vertices of a billboard share the tree's foot as their position. What sets them apart
// is in the coordinates: uv0 holds the atlas column and a signed half size, uv1 the corner's
// offset from the foot.
TEST_F(TreeRendererTest, ABillboardQuadCarriesItsCornersInItsCoordinates)
{
    TreeDatabase& trees = Trees({&MeshTreePrefab()}, {Vector3f(0.5f, 0, 0.25f)});
    trees.GetInstances()[0].widthScale = 2;
    trees.GetInstances()[0].heightScale = 3;
    TreeRenderer& renderer = MakeRenderer(trees);
    dynamic_array<Mesh*> meshes(kMemTempAlloc);
    const uint64_t list[] = {0};
    renderer.FillBillboardMeshes(meshes, list, 1, true);
    ASSERT_EQ(meshes.size(), 1u);
    Mesh& mesh = *meshes[0];
    ASSERT_EQ(mesh.GetVertexCount(), 4u);
    // W 1.9, H 4, V 4: half width 1.9, half size 4 x 2 / 2, bottom 0, top 12.
    struct Corner
    {
        float u, s, x, y;
    };
    const Vector4f rect = renderer.GetImposter()->GetAtlasLayout()[0];
    // The order is bottom left, bottom right, top left, top right. The rectangle's x is its left
    // edge and z its width, so the right corners use x + z.
    const Corner want[4] = {
        {rect.x, -4, -1.9f, 0}, {rect.x + rect.z, -4, 1.9f, 0}, {rect.x, 4, -1.9f, 12}, {rect.x + rect.z, 4, 1.9f, 12}};
    StrideIterator<Vector3f> position = mesh.GetVertexBegin();
    StrideIterator<Vector2f> uv0 = mesh.GetUvBegin(0);
    StrideIterator<Vector2f> uv1 = mesh.GetUvBegin(1);
    for (int v = 0; v < 4; ++v, ++position, ++uv0, ++uv1)
    {
        EXPECT_FLOAT_EQ((*position).x, 500.0f) << v;
        EXPECT_FLOAT_EQ((*position).z, 250.0f) << v;
        EXPECT_FLOAT_EQ((*uv0).x, want[v].u) << v;
        EXPECT_FLOAT_EQ((*uv0).y, want[v].s) << v;
        EXPECT_FLOAT_EQ((*uv1).x, want[v].x) << v;
        EXPECT_FLOAT_EQ((*uv1).y, want[v].y) << v;
    }
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    mesh.GetTriangles(indices, 0);
    // Two triangles that share the edge between vertices 1 and 2, the quad's diagonal.
    EXPECT_EQ(std::vector<uint32_t>(indices.begin(), indices.end()), (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
    // The meshes were made into the caller's array, so the caller destroys them.
    for (Mesh* m : meshes)
        DestroySingleObject(m);
}

// A device that reads vertex colours blue first gets them so, also when the
// meshes are filled again.
TEST_F(TreeRendererTest, ABillboardQuadsColourTakesTheDevicesByteOrder)
{
    struct Case
    {
        bool reversed;
        ColorRGBA32 stored;
    };
    const Case cases[] = {{false, ColorRGBA32(255, 128, 64, 255)}, {true, ColorRGBA32(64, 128, 255, 255)}};
    // The destructor puts the flag back on each way out, including a failed ASSERT, which returns
    // from the test early.
    struct RestoredByteOrder
    {
        bool saved = GetGraphicsCaps().reversedVertexColorByteOrder;
        ~RestoredByteOrder() { GetGraphicsCaps().reversedVertexColorByteOrder = saved; }
    } restored;
    for (const Case& c : cases)
    {
        GetGraphicsCaps().reversedVertexColorByteOrder = c.reversed;
        TreeDatabase& trees = Trees({&MeshTreePrefab()}, {Vector3f(0.5f, 0, 0.25f)});
        trees.GetInstances()[0].color = ColorRGBA32(255, 128, 64, 255);
        TreeRenderer& renderer = MakeRenderer(trees);
        dynamic_array<Mesh*> meshes(kMemTempAlloc);
        const uint64_t list[] = {0};
        // The second pass fills the meshes left by the first. A colour converted twice would come
        // out in the original order and fail the check.
        for (int fill = 0; fill < 2; ++fill)
        {
            renderer.FillBillboardMeshes(meshes, list, 1, true);
            ASSERT_EQ(meshes.size(), 1u);
            EXPECT_EQ(meshes[0]->GetVertexColorsSwizzled(), c.reversed);
            StrideIterator<ColorRGBA32> color = meshes[0]->GetColorBegin();
            for (int v = 0; v < 4; ++v, ++color)
                EXPECT_EQ(*color, c.stored) << c.reversed << " fill " << fill << " vertex " << v;
        }
        for (Mesh* m : meshes)
            DestroySingleObject(m);
        // Each case builds its own database, so the renderer that refers to this one is dropped
        // first, then its materials, before Trees replaces m_Data.
        m_Renderer.reset();
        m_Data->GetTreeDatabase().DestroyPrototypeMaterials();
    }
}
} // namespace TreeRendererTests
