#pragma once
// TreeRenderer: draws the trees of one terrain for one camera. It keeps a
// persistent renderer with its culling node per mesh tree and per renderer
// of an LOD tree's prefab, so that the camera's culling, LOD selection and
// render loops draw near trees like any renderer; it walks its spatial tree
// of mesh trees far to near once a frame to pick which are drawn as meshes,
// as single billboards or as whole prebuilt billboard batches of a leaf;
// and it keeps its LOD trees in an LOD group manager of its own, their wind
// evaluated at most once per cull. Owned by a terrain's per-camera set;
// main thread only.

#include "Runtime/Core/Allocator/LinearBlockAllocator.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/GfxDevice/IntermediateRenderer.h"
#include "Runtime/Lighting/LOD/LODGroupManager.h"
#include "Runtime/Rendering/SceneNode.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/TreeWind/SpeedTreeLocalWindManager.h"

#include <cstdint>
#include <vector>

class BillboardAsset;
class Camera;
class Light;
class Mesh;
class MeshRenderer;
class SpeedTreeWindAsset;
class TreeBillboardImposter;
class TreeBinaryTree;
class TreeDatabase;
class TreeRenderer;
struct TreeInstance;
struct TreePrototypeData;
namespace Quelt
{
class Material;
}

enum TreeRendererKind
{
    kMeshTreeRendererKind = 0,
    kLODMeshRendererKind = 1,
    kLODBillboardRendererKind = 2,
};

// What all tree renderers share: their owner's layer and their instance.
class TreeRendererBase : public IntermediateRenderer
{
public:
    TreeRendererBase(TreeRendererKind kind, TreeRenderer& owner, int instance);
    int GetLayer() const override;
    void OnAssetDeleted() override {}
    TreeRendererKind GetKind() const { return m_Kind; }
    int GetInstanceIndex() const { return m_InstanceIndex; }
    void SetLightProbeUsage(int usage) { SetLightProbeUsageValue(usage); }
    // Moves the renderer and returns its new world bounds.
    AABB SetMatrixAndBounds(const Matrix4x4f& matrix, const AABB& localBounds);

protected:
    TreeRendererKind m_Kind;
    TreeRenderer& m_Owner;
    int m_InstanceIndex;
};

// One mesh tree: the prototype's mesh with its material copies and the
// per-instance properties its owner writes into its own sheet every frame.
class TreeIntermediateRenderer : public TreeRendererBase
{
public:
    TreeIntermediateRenderer(TreeRenderer& owner, int instance, Mesh* mesh,
                             const dynamic_array<Quelt::Material*>& materials, const Matrix4x4f& matrix,
                             const AABB& localBounds);
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    uint32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenArgs& args) override;
    bool AllowsBatching() const override { return m_Mesh != nullptr; }
    void RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels) override;
    int GetMaterialCount() const override { return int(m_Materials.size()); }
    PPtr<Quelt::Material> GetMaterial(int index) const override;
    Mesh* GetMesh() const override { return m_Mesh; }
    void SetMesh(Mesh* mesh) { m_Mesh = mesh; }
    ShaderPropertySheet& GetInstanceProperties() { return GetWritableSharedProperties(); }

private:
    Mesh* m_Mesh;
    const dynamic_array<Quelt::Material*>& m_Materials;
};

// One MeshRenderer of an LOD tree's prefab, drawn at the instance with the
// instance's shared wind sheet.
class LODTreeIntermediateRenderer : public TreeRendererBase
{
public:
    LODTreeIntermediateRenderer(TreeRenderer& owner, int instance, MeshRenderer& source, const Matrix4x4f& matrix,
                                int lodDataIndex);
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    uint32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenArgs& args) override;
    void RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels) override;
    int GetMaterialCount() const override { return int(m_Materials.size()); }
    PPtr<Quelt::Material> GetMaterial(int index) const override;
    Mesh* GetMesh() const override { return m_Mesh; }
    void UpdateWindProperties();
    int GetLODDataIndex() const { return m_LODDataIndex; }
    bool HasWind() const { return m_HasWind; }
    bool GetNoWind() const { return m_NoWind; }

private:
    Mesh* m_Mesh = nullptr;
    dynamic_array<PPtr<Quelt::Material>> m_Materials;
    int m_LODDataIndex;
    bool m_HasWind = false;
    bool m_NoWind = true;
};

// The billboard of an LOD tree's last level, drawn through the billboard
// batch manager.
class LODTreeBillboardIntermediateRenderer : public TreeRendererBase
{
public:
    LODTreeBillboardIntermediateRenderer(TreeRenderer& owner, int instance, int lodDataIndex, bool lightProbes);
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    bool AllowsBatching() const override { return true; }
    void RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels) override;
    void UpdateWindProperties();
    void SetBillboardAsset(BillboardAsset* asset) { m_Asset = asset; }
    BillboardAsset* GetBillboardAsset() const { return m_Asset; }
    int GetLODDataIndex() const { return m_LODDataIndex; }
    int GetWindIndex() const { return m_WindIndex; }
    float GetWidth() const { return m_Width; }
    float GetHeight() const { return m_Height; }

private:
    BillboardAsset* m_Asset = nullptr;
    int m_LODDataIndex;
    float m_Width = 0;
    float m_Height = 0;
    float m_Rotation = 0;
    int m_WindIndex = 0;
    bool m_NoWind = true;
};

// Shadows only for trees that are fully meshes.
void SetTreeRendererShadows(BaseRenderer& renderer, bool on);
// True when the material is null or its "_WindQuality" is absent or 0.
bool MaterialHasNoWind(const Quelt::Material* material);
// max(heightScale * s.y, widthScale * max(s.x, s.z)).
float GetTreeInstanceLODSize(const Vector3f& prototypeScale, const TreeInstance& instance);

struct TreeLODRendererInfo
{
    int renderer = 0;
    Matrix4x4f matrix = Matrix4x4f::identity;
    uint32_t lodMask = 0;
};

struct TreePrototypeRenderData
{
    Mesh* mesh = nullptr;
    dynamic_array<TreeLODRendererInfo> lodRenderers = dynamic_array<TreeLODRendererInfo>(kMemTerrain);
    int windAssetID = 0;
    SpeedTreeWindAsset* windAsset = nullptr;
    int billboardAssetID = 0;
    BillboardAsset* billboardAsset = nullptr;
};

struct TreeLODData
{
    // Bit 0: wind evaluated this cull; bit 1: a wind exists.
    uint16_t flags = 0;
    int16_t prototype = 0;
    AABB bounds;
    SpeedTreeWindAsset* windAsset = nullptr;
    SpeedTreeLocalWind* windHandle = nullptr;
    RendererWindPhases phases;
    ShaderPropertySheet* meshSheet = nullptr;
    ShaderPropertySheet* billboardSheet = nullptr;
};

// Gives the sheets that hold nothing yet their wind layout, all zero.
void ClearTreeLODWindSheets(TreeLODData& data);
// The bend of a tree by the wind zones at its box: the rotation of a tilt
// along the wind after a Perlin sway, and the wind itself.
void GetTreeInstanceWindAndBend(const AABB& box, float bend, float time, Vector4f& wind, Matrix4x4f& bendMatrix);

// The distances of one frame.
struct TreeDistances
{
    float treeDistance;
    float billboardStart;
    float fadeLength;
    float meshEnd;
};
TreeDistances CalculateTreeDistances(bool billboardsSupported, float treeDistance, float billboardDistance,
                                     float crossFadeLength);

class TreeRenderer
{
public:
    static constexpr size_t kMaximumLeafCount = 500;
    // 16-bit indices over four vertices a tree.
    static constexpr size_t kMaximumQuadsPerMesh = 16384;

    TreeRenderer(TreeDatabase& database, const Vector3f& terrainPosition);
    ~TreeRenderer();
    TreeRenderer(const TreeRenderer&) = delete;
    TreeRenderer& operator=(const TreeRenderer&) = delete;

    void Render(Camera& camera, const std::vector<Light*>& lights, float treeDistance, float billboardDistance,
                float crossFadeLength, int maximumFullLODCount, int layer);
    // The frame's work from the camera's view: position, forward direction,
    // world-to-clip matrix and rotation (pitch, yaw in radians).
    void RenderFromView(Camera* camera, const Vector3f& position, const Vector3f& forward,
                        const Matrix4x4f& worldToClip, const std::vector<Light*>& lights, float treeDistance,
                        float billboardDistance, float crossFadeLength, int layer);
    void SetLightProbeRange(int first, int count);
    void AppendCullingNodes(dynamic_array<SceneNode>& nodes, dynamic_array<AABB>& bounds);
    static void OnTreeNodesVisible(const IndexList& visible, const SceneNode* nodes, uint8_t* marks, size_t count);
    LODGroupManager* GetLODGroupManager() { return &m_LODGroupManager; }

    void InjectTree(const TreeInstance& instance);
    void InvalidateTree(int instance);
    void ReloadAllTrees();
    void RebuildSpatialTree(size_t maximumLeafCount);

    // What tests and the terrain read.
    TreeDatabase* GetDatabase() const { return m_Database; }
    int GetLayer() const { return m_Layer; }
    TreeBinaryTree* GetRootNode() const { return m_RootNode; }
    const dynamic_array<uint64_t>& GetFullTrees() const { return m_FullTrees; }
    const dynamic_array<TreeBinaryTree*>& GetRenderedBatches() const { return m_RenderedBatches; }
    const dynamic_array<uint64_t>& GetBillboards() const { return m_Billboards; }
    const dynamic_array<Mesh*>& GetFarBillboardMeshes() const { return m_FarBillboardMeshes; }
    const dynamic_array<int>& GetInstanceRenderers() const { return m_InstanceRenderers; }
    const dynamic_array<SceneNode>& GetTreeNodes() const { return m_TreeNodes; }
    const dynamic_array<AABB>& GetTreeNodeBounds() const { return m_TreeNodeBounds; }
    const dynamic_array<SceneNode>& GetLODTreeNodes() const { return m_LODTreeNodes; }
    const dynamic_array<AABB>& GetLODTreeNodeBounds() const { return m_LODTreeNodeBounds; }
    const dynamic_array<TreeLODData>& GetLODData() const { return m_LODData; }
    const std::vector<TreePrototypeRenderData>& GetPrototypeRenderData() const { return m_PrototypeRenderData; }
    TreeBillboardImposter* GetImposter() const { return m_Imposter; }
    Quelt::Material* GetBillboardMaterial() const { return m_BillboardMaterial; }
    const ShaderPropertySheet& GetBillboardProperties() const { return m_PropertySheet; }
    bool NeedsRecreate() const { return m_NeedsRecreate; }
    const LinearBlockAllocator& GetRendererPool() const { return m_RendererPool; }
    // Evaluations of the wind since construction (one per instance per cull).
    int GetWindEvaluationCount() const { return m_WindEvaluations; }

    // Billboard meshes (a leaf's batch, or the far single billboards).
    void FillBillboardMeshes(dynamic_array<Mesh*>& meshes, const uint64_t* instances, size_t count, bool withIndices);
    void AddBillboardBatch(TreeBinaryTree& leaf);
    void DestroyBillboardBatchMeshes();
    void SetBillboardCameraProperties(const Camera* camera, const Vector3f& cameraPosition, float treeDistanceSq);
    // The frame's walk: batch states turned over, the spatial tree walked,
    // the batches not drawn again freed.
    void WalkSpatialTree(const Plane* planes, const Vector3f& camera, float meshEndSq, float treeDistanceSq);
    void CullTreeNode(TreeBinaryTree& node, const Plane* planes, dynamic_array<uint64_t>& billboards,
                      const Vector3f& camera, float meshEndSq, float treeDistanceSq);

    // The wind of an LOD instance: its sheet, whether it has wind and the
    // billboard's wind index.
    void GetWindProperties(int lodDataIndex, bool billboard, ShaderPropertySheet*& sheet, bool& hasWind,
                           int& windIndex);
    Vector3f GetWorldPosition(const TreeInstance& instance) const;
    AABB GetScaledBounds(const TreeInstance& instance, const TreePrototypeData& prototype) const;

private:
    void CreateRenderers();
    void CleanupRenderers();
    void CreateMeshTreeRenderer(int instance);
    void CreateLODTreeRenderers(int instance);
    void RefreshPrototypeRenderData();
    void RefreshWindAssets();
    void RefreshBillboardAssets();
    void RefreshMeshes();
    void UpdateLayerAndLODSettings(int layer);
    void SetMainTexture();
    void SetTreeInstanceProperties(const Vector3f& forward, const TreeDistances& distances, int layer);
    void SetLights(const std::vector<Light*>& lights);
    bool HasLODGroup(const TreeInstance& instance) const;

    TreeDatabase* m_Database = nullptr;
    TreeDatabase& m_Source;
    Quelt::Material* m_BillboardMaterial = nullptr;
    ShaderPropertySheet m_PropertySheet;
    Vector3f m_TerrainSize = Vector3f(0, 0, 0);
    int m_Layer = -1;
    Vector3f m_TerrainPosition;
    TreeBinaryTree* m_RootNode = nullptr;
    dynamic_array<Mesh*> m_FarBillboardMeshes;
    dynamic_array<uint64_t> m_FullTrees;
    dynamic_array<TreeBinaryTree*> m_RenderedBatches;
    dynamic_array<uint64_t> m_Billboards;
    TreeBillboardImposter* m_Imposter = nullptr;
    int m_ColorSpace = 0;
    // The renderers of the set: destructors run, blocks reused.
    LinearBlockAllocator m_RendererPool;
    bool m_NeedsRecreate = false;
    dynamic_array<int> m_InstanceRenderers;
    dynamic_array<SceneNode> m_TreeNodes;
    dynamic_array<AABB> m_TreeNodeBounds;
    // The node of an instance with zero width or height scale is kept but
    // not handed to culling.
    dynamic_array<uint8_t> m_TreeNodeDisabled;
    int m_LightProbeFirst = -1;
    int m_LightProbeCount = 0;
    LODGroupManager m_LODGroupManager;
    std::vector<TreePrototypeRenderData> m_PrototypeRenderData;
    dynamic_array<TreeLODData> m_LODData;
    dynamic_array<SceneNode> m_LODTreeNodes;
    dynamic_array<AABB> m_LODTreeNodeBounds;
    dynamic_array<uint8_t> m_LODTreeNodeDisabled;
    int m_WindEvaluations = 0;
};
