// The tree database: instances checked against the prototypes (each dropped
// index logged once, in order), removal around a point, heights put on the
// heightmap, and prototype records built from prefabs, their material
// copies destroyed when the records are rebuilt.
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Shaders/ShaderAssetsForTests.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Tests/Support/LogCapture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>

namespace
{
// Holds the terrain, tree and prefab helpers the tests share. Prefabs are remembered by instance
// ID instead of by pointer, so tear-down can look each one up and skip those already gone.
class TreeDatabaseTest : public ShaderAssetTest
{
protected:
    void TearDown() override
    {
        for (int id : m_GameObjects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object);
        ShaderAssetTest::TearDown();
    }
    TerrainData& Data()
    {
        TerrainData* data = Make<TerrainData>();
        // 33 samples a side make 32 cells, so on this 32 by 32 terrain one cell is one unit wide.
        data->GetHeightmap().SetResolution(33);
        data->GetHeightmap().SetSize(Vector3f(32, 20, 32));
        return *data;
    }
    static TreeInstance Tree(float x, float z, int index)
    {
        TreeInstance t;
        t.position = Vector3f(x, 0, z);
        t.widthScale = t.heightScale = 1;
        t.index = index;
        return t;
    }
    static void Prototypes(TreeDatabase& trees, int count)
    {
        // Writes the list directly instead of calling SetTreePrototypes, so no records are built
        // and no missing prefabs are reported for these empty prototypes.
        trees.GetTreePrototypes().assign(size_t(count), TreePrototype());
    }
    static std::vector<int> Indices(const TreeDatabase& trees)
    {
        std::vector<int> out;
        for (const TreeInstance& t : trees.GetInstances())
            out.push_back(t.index);
        return out;
    }
    static std::vector<std::string> Errors(const LogCapture& log)
    {
        std::vector<std::string> out;
        // Other errors, such as a missing prefab, are left out. The text is cut at its first line
        // break; without one, find gives npos and substr keeps it all.
        for (const LogCapture::Entry& e : log.Entries())
            if (e.text.find("Tree removed") != std::string::npos)
                out.push_back(e.text.substr(0, e.text.find('\n')));
        return out;
    }
    Quelt::GameObject& Prefab(const char* name)
    {
        Quelt::GameObject& go = CreateGameObject(name);
        m_GameObjects.push_back(go.GetInstanceID());
        return go;
    }
    std::vector<int> m_GameObjects;
};

TEST_F(TreeDatabaseTest, InvalidPrototypeIndicesAreDroppedAndEachLoggedOnceInOrder)
{
    TerrainData& data = Data();
    TreeDatabase& trees = data.GetTreeDatabase();
    Prototypes(trees, 2);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // With two prototypes the first, fourth and last trees survive. Index 3 occurs twice but is
    // logged once, and the messages come in ascending order, -1 before 3, although 3 stands first
    // in the list.
    for (const TreeInstance& t : {Tree(0.5f, 0.5f, 0), Tree(0.1f, 0.1f, 3), Tree(0.2f, 0.2f, -1), Tree(-2, 7, 1),
                                  Tree(0.3f, 0.3f, 3), Tree(nan, 0.4f, 5), Tree(nan, nan, 1)})
        trees.GetInstances().push_back(t);
    LogCapture log;
    trees.ValidateTrees();
    EXPECT_EQ(Indices(trees), (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(Errors(log),
              (std::vector<std::string>{"Tree removed: invalid prototype -1", "Tree removed: invalid prototype 3",
                                        "Tree removed: invalid prototype 5"}));
    // Clamped into 0..1; a NaN coordinate becomes 0.
    EXPECT_EQ(trees.GetInstances()[1].position.x, 0.0f);
    EXPECT_EQ(trees.GetInstances()[1].position.z, 1.0f);
    EXPECT_EQ(trees.GetInstances()[2].position.x, 0.0f);
    EXPECT_EQ(trees.GetInstances()[2].position.z, 0.0f);

    // A shorter prototype list drops the trees of the prototypes it lost.
    log.Clear();
    trees.GetInstances().push_back(Tree(0.6f, 0.6f, 0));
    // The list is 0, 1, 1, 0 at this point. With one prototype left both trees of index 1 go, yet
    // they share a single message.
    trees.SetTreePrototypes({TreePrototype()});
    EXPECT_EQ(Indices(trees), (std::vector<int>{0, 0}));
    EXPECT_EQ(Errors(log), std::vector<std::string>{"Tree removed: invalid prototype 1"});
}

// Adding checks what changed since the last check: 100,000 adds take about
// the time of one walk each way, and a list or prototype changed behind the
// database's back is still walked whole.
TEST_F(TreeDatabaseTest, AddingTreesTakesConstantTimeAndStillDropsWhatWentInvalid)
{
    TerrainData& data = Data();
    TreeDatabase& trees = data.GetTreeDatabase();
    Prototypes(trees, 2);
    const auto start = std::chrono::steady_clock::now();
    // Both prototypes exist and the positions stay below 1, so each add finds the sizes of the
    // last validation unchanged and takes the short path.
    for (int i = 0; i < 100000; ++i)
        ASSERT_TRUE(trees.AddTree(Tree(float(i % 317) / 317.0f, float(i % 211) / 211.0f, i % 2)));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Walking the list on each add would visit about five billion trees in total, against 100,000
    // on the short path.
    EXPECT_LT(seconds, 5.0) << "each add walked every tree";
    ASSERT_EQ(trees.GetInstances().size(), 100000u);
    // Clamped and planted as a whole walk would have left it.
    const TreeInstance outside = Tree(1.5f, -0.5f, 1);
    // The sizes still match, so this goes through the short path's own clamping: x 1.5 becomes 1
    // and z -0.5 becomes 0.
    ASSERT_TRUE(trees.AddTree(outside));
    EXPECT_EQ(trees.GetInstances().back().position.x, 1.0f);
    EXPECT_EQ(trees.GetInstances().back().position.z, 0.0f);

    // Counts in the list as it is when called, so it gives fresh numbers after every change below.
    const auto count = [&](int index)
    {
        return size_t(std::count_if(trees.GetInstances().begin(), trees.GetInstances().end(),
                                    [&](const TreeInstance& t) { return t.index == index; }));
    };
    // Each change defeats the short path in its own way: a longer instance list, the count zeroed
    // by SetTreeInstance, and a shorter prototype list. The cases share one database and run in
    // order, each starting from what the last one left.
    struct Case
    {
        const char* name;
        std::function<void()> change;
        int droppedIndex;
    } cases[] = {
        {"an instance appended directly", [&] { trees.GetInstances().push_back(Tree(0.5f, 0.5f, 7)); }, 7},
        {"an instance set to a prototype that is not there", [&] { trees.SetTreeInstance(3, Tree(0.5f, 0.5f, 9)); }, 9},
        {"a prototype list cut short directly", [&] { trees.GetTreePrototypes().resize(1); }, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.change();
        // Taken after the change but before the add: one tree comes in and all those of the
        // dropped index go. In the last case 100,002 trees, 50,000 of them of index 1, leave
        // 50,003.
        const size_t expected = trees.GetInstances().size() + 1 - count(c.droppedIndex);
        LogCapture log;
        ASSERT_TRUE(trees.AddTree(Tree(0.25f, 0.25f, 0)));
        EXPECT_EQ(trees.GetInstances().size(), expected);
        EXPECT_EQ(count(c.droppedIndex), 0u);
        EXPECT_EQ(Errors(log),
                  std::vector<std::string>{"Tree removed: invalid prototype " + std::to_string(c.droppedIndex)});
    }
}

TEST_F(TreeDatabaseTest, RemovingAroundAPointTakesWhatIsWithinTheRadius)
{
    // The radius cases rest on 0.25 being exact in binary: tree 2 is at a squared distance of
    // 0.0625, equal to 0.25 squared and thus removed, while 0.2499 squared is about 0.06245 and
    // spares it. A radius of 2 exceeds the unit square's diagonal of about 1.41, so it reaches
    // every tree.
    struct Case
    {
        const char* name;
        float x, z, radius;
        int prototype;
        std::vector<int> kept; // by the instances' order below
    };
    // Instances: 0 at (0.5, 0.5) kind 0; 1 at (0.5, 0.5) kind 1; 2 at
    // (0.5, 0.75) kind 0; 3 at (0.9, 0.9) kind 1.
    const Case cases[] = {
        {"radius 0 takes only the point, any kind", 0.5f, 0.5f, 0, -1, {2, 3}},
        {"radius 0 of one kind", 0.5f, 0.5f, 0, 1, {0, 2, 3}},
        {"a tree at the radius goes", 0.5f, 0.5f, 0.25f, 0, {1, 3}},
        {"just short of it stays", 0.5f, 0.5f, 0.2499f, 0, {1, 2, 3}},
        {"nothing near", 0.1f, 0.1f, 0.05f, -1, {0, 1, 2, 3}},
        {"everything", 0.5f, 0.5f, 2, -1, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new terrain for each case, so one case's removals cannot affect the next.
        TerrainData& data = Data();
        TreeDatabase& trees = data.GetTreeDatabase();
        Prototypes(trees, 2);
        const TreeInstance all[] = {Tree(0.5f, 0.5f, 0), Tree(0.5f, 0.5f, 1), Tree(0.5f, 0.75f, 0),
                                    Tree(0.9f, 0.9f, 1)};
        for (int i = 0; i < 4; ++i)
        {
            TreeInstance t = all[i];
            t.rotation = float(i); // names the instance
            trees.GetInstances().push_back(t);
        }
        const int removed = trees.RemoveTrees(Vector2f(c.x, c.z), c.radius, c.prototype);
        std::vector<int> kept;
        // Neither the removal nor the validation touches rotation, so it still tells which trees
        // survived, even two at the same point.
        for (const TreeInstance& t : trees.GetInstances())
            kept.push_back(int(t.rotation));
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(removed, int(4 - c.kept.size()));
    }
}

TEST_F(TreeDatabaseTest, TreesStandOnTheHeightmap)
{
    TerrainData& data = Data();
    Heightmap& h = data.GetHeightmap();
    // Heights are stored row by row along z and grow with x alone. Normalised x = 0.25 falls on
    // sample 8, whose height is 8 / 32 = 0.25, or 5 units on this terrain of height 20.
    std::vector<float> ramp(33 * 33);
    for (int z = 0; z < 33; ++z)
        for (int x = 0; x < 33; ++x)
            ramp[size_t(z) * 33 + size_t(x)] = float(x) / 32.0f;
    h.SetHeights(0, 0, 33, 33, ramp.data(), false);
    TreeDatabase& trees = data.GetTreeDatabase();
    Prototypes(trees, 1);
    LogCapture log;
    // Index 1 is just past the end of a list of one. The tree is refused before it is stored, so
    // the next one added becomes instance 0.
    EXPECT_FALSE(trees.AddTree(Tree(0.5f, 0.5f, 1)));
    EXPECT_TRUE(log.Contains("Cannot add tree instance: invalid prototype index 1"));
    EXPECT_TRUE(trees.AddTree(Tree(0.25f, 0.5f, 0)));
    // The ramp rises with x: at x = 0.25 the ground is a quarter up.
    EXPECT_NEAR(trees.GetInstances()[0].position.y, 0.25f, 1e-4f);
    // Moving the tree through the list leaves its y at the old 0.25 until the heights are
    // recalculated.
    trees.GetInstances()[0].position.x = 0.75f;
    trees.RecalculateTreePositions();
    EXPECT_NEAR(trees.GetInstances()[0].position.y, 0.75f, 1e-4f);
}

TEST_F(TreeDatabaseTest, PrefabsBuildMeshTreesAndRefreshesDestroyTheirCopies)
{
    // The cutoff of 0.25 is what gives the expected 0.5 / 0.25 = 2. The shader names no billboard
    // shader, which leads to the Soft Occlusion warning.
    Shader* shader = MakeShader("Shader \"Tree\" { Properties { _Color (\"c\", Color) = (1,0,0,1) _Cutoff (\"k\", "
                                "Float) = 0.25 } SubShader { Pass { " +
                                ShaderProgramsForTests() + " } } }");
    Quelt::Material* bark = MakeMaterial(shader);
    Mesh* mesh = Make<Mesh>();
    // The box spans y 0 to 4, x -1 to 1 and z 0 to 1. Its farthest side is 1 from the pivot, hence
    // the expected width of 1.9, with both heights at 4.
    mesh->SetLocalAABB(AABB(Vector3f(0, 2, 0.5f), Vector3f(1, 2, 0.5f)));

    Quelt::GameObject& tree = Prefab("Oak");
    QueltStr error;
    ASSERT_NE(AddComponentByName(tree, "MeshFilter", &error), nullptr) << error.c_str();
    ASSERT_NE(AddComponentByName(tree, "MeshRenderer", &error), nullptr) << error.c_str();
    tree.GetComponent<MeshFilter>().SetSharedMesh(PPtr<Mesh>(mesh->GetInstanceID()));
    MeshRenderer& renderer = tree.GetComponent<MeshRenderer>();
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(PPtr<Quelt::Material>(bark->GetInstanceID()), 0);
    // The scale reaches the record's scale and bounds but not its measures: the y extent doubles
    // from 2 to 4 while treeHeight stays 4.
    tree.GetComponent<Transform>().SetLocalScale(Vector3f(2, 2, 2));

    Quelt::GameObject& bare = Prefab("Bare");
    ASSERT_NE(AddComponentByName(bare, "MeshFilter", &error), nullptr);
    ASSERT_NE(AddComponentByName(bare, "MeshRenderer", &error), nullptr);
    bare.GetComponent<MeshFilter>().SetSharedMesh(PPtr<Mesh>(mesh->GetInstanceID()));
    // This prefab has a mesh and a renderer, so it gets as far as the material check and is
    // refused there.
    bare.GetComponent<MeshRenderer>().SetMaterialCount(0);

    TerrainData& data = Data();
    TreeDatabase& trees = data.GetTreeDatabase();
    LogCapture log;
    // One usable prefab, one without materials and one prototype with no prefab: the two failures
    // still take up their places in the record list.
    trees.SetTreePrototypes({TreePrototype{&tree, 0.5f}, TreePrototype{&bare, 1}, TreePrototype()});
    ASSERT_EQ(trees.GetPrototypeData().size(), 3u);
    const TreePrototypeData& oak = trees.GetPrototypeData()[0];
    EXPECT_EQ(oak.kind, TreePrototypeData::kMeshTree);
    EXPECT_EQ(oak.treeHeight, 4.0f);
    EXPECT_EQ(oak.treeVisibleHeight, 4.0f);
    EXPECT_FLOAT_EQ(oak.treeWidth, 1.9f);
    EXPECT_EQ(oak.bendFactor, 0.5f);
    EXPECT_EQ(oak.colors[0].r, 1.0f);
    EXPECT_FLOAT_EQ(oak.halfOverCutoff[0], 2.0f);
    EXPECT_EQ(oak.scale.x, 2.0f);
    EXPECT_EQ(oak.bounds.GetExtent().y, 4.0f);
    // No billboard shader: warned, still usable.
    EXPECT_TRUE(log.Contains("The tree Oak must use the Nature/Soft Occlusion shader"));
    EXPECT_EQ(trees.GetPrototypeData()[1].kind, TreePrototypeData::kInvalidTree);
    EXPECT_TRUE(log.Contains("The tree Bare couldn't be instanced because it has no material."));
    EXPECT_EQ(trees.GetPrototypeData()[2].kind, TreePrototypeData::kInvalidTree);
    EXPECT_TRUE(log.Contains("A tree couldn't be loaded because the prefab is missing."));

    // The IDs are read before the refresh because it clears the record vector, after which oak no
    // longer refers to a live record. Later checks fetch the records anew.
    const int copy = oak.materials[0]->GetInstanceID();
    const int billboardCopy = oak.billboardMaterials[0]->GetInstanceID();
    EXPECT_EQ(oak.materials[0]->GetHideFlags(), int(kHideAndDontSave));
    trees.RefreshPrototypes();
    EXPECT_EQ(Object::IDToPointer(copy), nullptr);
    EXPECT_EQ(Object::IDToPointer(billboardCopy), nullptr);
    EXPECT_NE(trees.GetPrototypeData()[0].materials[0], nullptr);

    // Version-one data builds at scale one until upgraded.
    trees.SetIgnorePrefabScale(true);
    // A scale of 2 differs from one by (1, 1, 1), squared length 3, well over the limit. Setting
    // the flag rebuilds nothing by itself; the scale of 1 appears after the refresh.
    EXPECT_TRUE(trees.NeedUpgradeScaledTreePrototypes());
    trees.RefreshPrototypes();
    EXPECT_EQ(trees.GetPrototypeData()[0].scale.x, 1.0f);
    trees.DestroyPrototypeMaterials();
}
} // namespace
