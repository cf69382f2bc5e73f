/*
 * Checks how a mesh renderer follows its mesh: it takes the mesh from the filter beside it, hears
 * of edits and deletion, holds the mesh's records through render nodes and bounds itself inside
 * and outside a static batch. Tests build a game object with MakeObject, give its filter a
 * reference to a fixture mesh and read the outcome from the renderer, whose own mesh setter they
 * do not call. The fixture registers the classes and their message handlers before a test and
 * destroys the game objects, then the kept meshes, after it.
 */
#include "Runtime/Meshes/MeshRenderer.h"

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/MeshBatchRendering.h"
#include "Runtime/GfxDevice/MeshBuffers.h"
#include "Runtime/GfxDevice/MeshVertexFormat.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/RendererBounds.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/RenderNodeQueue.h"
#include "Tests/Support/Meshes/MeshFixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class MeshRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        // The handlers that the classes register are keyed by these identifiers, so the
        // identifiers come first. InitializeMessageHandlers follows the last registration.
        Quelt::InitializeMessageIdentifiers();
        Renderer::InitializeClass();
        MeshFilter::InitializeClass();
        MeshRenderer::InitializeClass();
        Quelt::InitializeMessageHandlers();
    }
    void TearDown() override
    {
        // Destroying a parent takes its children with it: look each one up.
        std::vector<int> ids;
        // The IDs are read while the objects are still alive; once the first one is destroyed, a
        // pointer further on may already be dead.
        for (Quelt::GameObject* go : m_GameObjects)
            ids.push_back(go->GetInstanceID());
        for (int id : ids)
            if (Object* go = Object::IDToPointer(id))
                DestroyObjectHighLevel(go);
        for (Mesh* mesh : m_Meshes)
            if (Object::IDToPointer(mesh->GetInstanceID()) == mesh)
                DestroySingleObject(mesh);
        Quelt::CleanupMessageHandlers();
    }
    Quelt::GameObject& MakeObject(bool withRenderer)
    {
        Quelt::GameObject& go =
            withRenderer ? CreateGameObjectWithComponents("Thing", "Transform", "MeshFilter", "MeshRenderer", nullptr)
                         : CreateGameObjectWithComponents("Thing", "Transform", "MeshFilter", nullptr);
        m_GameObjects.push_back(&go);
        return go;
    }
    // Hands the mesh to TearDown for destruction. TearDown reads the ID through the pointer, so a
    // mesh that the test destroys itself is not passed here.
    Mesh* Keep(Mesh* mesh)
    {
        m_Meshes.push_back(mesh);
        return mesh;
    }
    static PPtr<Mesh> Ref(Mesh* mesh) { return PPtr<Mesh>(mesh->GetInstanceID()); }

    std::vector<Quelt::GameObject*> m_GameObjects;
    std::vector<Mesh*> m_Meshes;
};

// Compares each axis with a tolerance of 1e-5, because centre and extent may have been through
// rounding in minimum, maximum and transform arithmetic.
void ExpectBox(const AABB& box, const Vector3f& center, const Vector3f& extent)
{
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(box.GetCenter()[i], center[i], 1e-5f) << "centre " << i;
        EXPECT_NEAR(box.GetExtent()[i], extent[i], 1e-5f) << "extent " << i;
    }
}
} // namespace

TEST_F(MeshRendererTest, TheFilterPushesItsMeshToARendererAddedBeforeOrAfterIt)
{
    Mesh* cube = Keep(MakeCubeMesh());
    Quelt::GameObject& both = MakeObject(true);
    both.QueryComponent<MeshFilter>()->SetSharedMesh(Ref(cube));
    EXPECT_EQ(both.QueryComponent<MeshRenderer>()->GetCachedMesh(), cube);
    EXPECT_TRUE(cube->HasObjectUser(*both.QueryComponent<MeshRenderer>()));

    // The other order: the filter has its mesh before there is a renderer, and adding the
    // component alone has to pass the mesh on.
    Quelt::GameObject& later = MakeObject(false);
    later.QueryComponent<MeshFilter>()->SetSharedMesh(Ref(cube));
    QueltStr error;
    ASSERT_NE(AddComponentByName(later, "MeshRenderer", &error), nullptr) << error.c_str();
    MeshRenderer* renderer = later.QueryComponent<MeshRenderer>();
    EXPECT_EQ(renderer->GetCachedMesh(), cube) << "no further call needed";
    EXPECT_EQ(renderer->GetSharedMesh(), Ref(cube));

    // The mesh's changes reach its renderers: bounds are recomputed.
    renderer->GetLocalAABB();
    // The read above has to leave the bounds clean, otherwise the dirty state expected after the
    // edit would prove nothing about the message.
    ASSERT_FALSE(renderer->IsBoundsDirty());
    std::vector<Vector3f> positions(cube->GetVertexCount(), Vector3f(3, 3, 3));
    cube->SetVertices(positions.data(), positions.size());
    EXPECT_TRUE(renderer->IsBoundsDirty());
    EXPECT_TRUE(both.QueryComponent<MeshRenderer>()->IsBoundsDirty());
}

TEST_F(MeshRendererTest, ADestroyedMeshLeavesTheRendererWithoutANode)
{
    // Not passed to Keep, since the test destroys this mesh itself.
    Mesh* cube = MakeCubeMesh();
    Quelt::GameObject& go = MakeObject(true);
    go.QueryComponent<MeshFilter>()->SetSharedMesh(Ref(cube));
    MeshRenderer* renderer = go.QueryComponent<MeshRenderer>();
    // Read before the destruction, as the pointer cannot be used after it.
    const int id = cube->GetInstanceID();
    DestroySingleObject(cube);
    EXPECT_EQ(renderer->GetCachedMesh(), nullptr);
    EXPECT_EQ(renderer->GetSharedMesh().GetInstanceID(), id) << "the reference is kept";
    RenderNodeQueue queue;
    // AddAsRenderNode returns before it touches the queue, so no half-filled node is left and the
    // count stays 0.
    EXPECT_EQ(renderer->AddAsRenderNode(queue, RenderNodeFlattenArgs()), kNoRenderNode);
    EXPECT_EQ(queue.GetNodeCount(), 0u);
}

TEST_F(MeshRendererTest, RenderNodesHoldTheMeshRecordsUntilTheQueueIsCleanedUp)
{
    Mesh* cube = Keep(MakeCubeMesh());
    Quelt::GameObject& go = MakeObject(true);
    go.QueryComponent<MeshFilter>()->SetSharedMesh(Ref(cube));
    MeshRenderer* renderer = go.QueryComponent<MeshRenderer>();
    Mesh* extra = Keep(MakeQuadMesh());
    renderer->SetAdditionalVertexStreams(extra);
    {
        RenderNodeQueue queue;
        const uint32_t first = renderer->AddAsRenderNode(queue, RenderNodeFlattenArgs());
        const uint32_t second = renderer->AddAsRenderNode(queue, RenderNodeFlattenArgs());
        ASSERT_EQ(first, 0u);
        ASSERT_EQ(second, 1u);
        EXPECT_EQ(queue.GetNode(first).rendererType, int(kRendererMesh));
        EXPECT_NE(queue.GetNode(second).customDataOffset, queue.GetNode(first).customDataOffset);
        EXPECT_EQ(queue.GetNode(first).meshID, int32_t(cube->GetInternalMeshID()));
        EXPECT_EQ(queue.GetNode(first).drawMultipleCallback, &RenderNodesBatched);
        const auto* data = static_cast<const MeshRenderNodeData*>(queue.GetCustomData(queue.GetNode(first)));
        EXPECT_EQ(data->instanceID, renderer->GetInstanceID()) << "the draw is the renderer's";
        EXPECT_EQ(data->stream0Buffer, nullptr);
        // One reference is the mesh's own and each of the two nodes adds one: 1 + 2 = 3. The extra
        // streams mesh is counted the same way.
        EXPECT_EQ(cube->GetSharedMeshData().GetRefCount(), 3);
        EXPECT_EQ(cube->GetSharedMeshRenderingData().GetRefCount(), 3);
        EXPECT_EQ(extra->GetSharedMeshData().GetRefCount(), 3);
        // Edits after the nodes were made leave the held records alone.
        std::vector<Vector3f> moved(cube->GetVertexCount(), Vector3f(1, 1, 1));
        cube->SetVertices(moved.data(), moved.size());
        // The edit gives the mesh a record of its own with a count of 1, while the two nodes go on
        // sharing the old one.
        EXPECT_EQ(cube->GetSharedMeshData().GetRefCount(), 1);
    }
    // The queue has ended with the block. The cube was at 1 already after its edit, but the extra
    // mesh was not edited, so its fall from 3 to 1 shows that the nodes gave their references
    // back.
    EXPECT_EQ(cube->GetSharedMeshData().GetRefCount(), 1);
    EXPECT_EQ(extra->GetSharedMeshData().GetRefCount(), 1);
    EXPECT_EQ(extra->GetSharedMeshRenderingData().GetRefCount(), 1);
}

TEST_F(MeshRendererTest, StaticallyBatchedRenderersAreBoundedByTheirSubMeshes)
{
    Mesh* mesh = Keep(MakeMixedTopologyMesh());
    Quelt::GameObject& go = MakeObject(true);
    go.QueryComponent<MeshFilter>()->SetSharedMesh(Ref(mesh));
    MeshRenderer* renderer = go.QueryComponent<MeshRenderer>();
    struct Case
    {
        // An empty list stands for a renderer outside any static batch, which is bounded by the
        // whole mesh.
        std::vector<int> subsets;
        Vector3f center, extent;
    };
    // Sub-mesh 0 spans x 0-1, 1 spans x 1-2, 2 spans x 2-3 (y 0-1 each).
    const Case cases[] = {
        {{}, {1.5f, 0.5f, 0}, {1.5f, 0.5f, 0}},
        {{2}, {2.5f, 0.5f, 0}, {0.5f, 0.5f, 0}},
        {{0, 1, 2}, {1.5f, 0.5f, 0}, {1.5f, 0.5f, 0}},
        {{1, 2, 1}, {2.0f, 0.5f, 0}, {1.0f, 0.5f, 0}},
    };
    for (const Case& c : cases)
    {
        // Takes the renderer out of the static batch, so that a case does not inherit the indices
        // of the one before it.
        renderer->ClearSubsetIndices();
        // The empty list still gets one material slot. Having a slot does not make a renderer
        // batched; setting its subset index does.
        renderer->SetMaterialCount(int(std::max<size_t>(c.subsets.size(), 1)));
        for (size_t i = 0; i < c.subsets.size(); ++i)
            renderer->SetSubsetIndex(int(i), c.subsets[i]);
        ExpectBox(CalculateMeshRendererLocalAABB(*renderer, *mesh), c.center, c.extent);
        EXPECT_EQ(renderer->GetStaticBatchIndex(), c.subsets.empty() ? 0 : mesh->GetInstanceID());
    }
}

TEST_F(MeshRendererTest, RendererBoundsOfAGameObject)
{
    Mesh* cube = Keep(MakeCubeMesh());
    Quelt::GameObject& go = MakeObject(true);
    go.QueryComponent<MeshFilter>()->SetSharedMesh(Ref(cube));
    Transform* transform = go.QueryComponent<Transform>();
    transform->SetPosition(Vector3f(10, 0, 0));
    transform->SetLocalScale(Vector3f(2, 2, 2));

    AABB local, world;
    ASSERT_TRUE(CalculateLocalAABB(go, local));
    // The local box ignores the transform and stays at extent 1. In the world box below, the scale
    // of 2 doubles the extent and the position moves the centre, so x runs from 8 to 12.
    ExpectBox(local, Vector3f::zero, Vector3f(1, 1, 1));
    ASSERT_TRUE(CalculateWorldAABB(go, world));
    ExpectBox(world, Vector3f(10, 0, 0), Vector3f(2, 2, 2));

    // A mesh without vertices has no extent.
    Mesh* empty = Keep(MakeCubeMesh());
    empty->Clear(false);
    empty->RecalculateBounds();
    go.QueryComponent<MeshFilter>()->SetSharedMesh(Ref(empty));
    EXPECT_FALSE(CalculateLocalAABB(go, local));
    EXPECT_FALSE(CalculateWorldAABB(go, world));
    // A false result still writes the box: world held the cube's bounds from above and has to be
    // zero now.
    ExpectBox(world, Vector3f::zero, Vector3f::zero);

    // Only the game object's own components count.
    Quelt::GameObject& parent = CreateGameObjectWithComponents("Parent", "Transform", nullptr);
    // Put in front of its child, so that TearDown destroys the parent first and then finds the
    // child's ID already gone.
    m_GameObjects.insert(m_GameObjects.begin(), &parent);
    go.QueryComponent<Transform>()->SetParent(parent.QueryComponent<Transform>());
    EXPECT_FALSE(CalculateLocalAABB(parent, local));
    ExpectBox(local, Vector3f::zero, Vector3f::zero);
    EXPECT_FALSE(CalculateWorldAABB(parent, world));
}
