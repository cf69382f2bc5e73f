#pragma once
// The height surface of one terrain for one camera: a quad tree mirroring
// the heightmap's patches, a screen-error selection of the drawn patches,
// the one-level rule across linked neighbour terrains, edges stitched
// towards coarser neighbours with one of sixteen shared index patterns, and
// one pooled one-frame renderer per drawn patch and material. Owns its
// vertex buffers (recycled through a free list) and its index buffers.
// Main thread only.

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/GfxDevice/IntermediateRenderer.h"

#include <cstdint>
#include <vector>

class Camera;
class GfxBuffer;
class Heightmap;
class TerrainData;
class Transform;
class VertexDeclaration;
namespace Quelt
{
class Material;
}

enum QuadTreeNodeState : uint8_t
{
    kNodeIdle = 0,
    kNodeSplit = 1,
    kNodeDrawn = 2,
};

enum QuadTreeNodeFlags : uint8_t
{
    kNodeNear = 1,
    kNodeVerticesDirty = 2,
    kNodeIndicesDirty = 4,
};

// Neighbour mask bits: set when that side needs no stitching.
enum PatchNeighbourBits
{
    kPatchLeft = 1,
    kPatchRight = 2,
    kPatchTop = 4,
    kPatchBottom = 8,
};

struct QuadTreeNode
{
    GfxBuffer* indexBuffer = nullptr;
    GfxBuffer* vertexBuffer = nullptr;
    uint32_t stride = 32;
    DrawBuffersRange range;
    AABB localBounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    int neighbourMask = -1;
    float error = 0;
    uint8_t state = kNodeIdle;
    uint8_t previousState = kNodeIdle;
    int x = 0;
    int z = 0;
    int level = 0;
    AABB worldBounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    uint8_t flags = 0;
    // The terrain renderer the node belongs to (neighbour walks cross
    // terrains).
    class TerrainRenderer* owner = nullptr;
};

class TerrainRenderer
{
public:
    static constexpr int kPatchVertexCount = 289;
    static constexpr uint32_t kVertexStride = 32;

    TerrainRenderer(int terrainDataID, const Vector3f& position);
    ~TerrainRenderer();
    TerrainRenderer(const TerrainRenderer&) = delete;
    TerrainRenderer& operator=(const TerrainRenderer&) = delete;

    void SetNeighbors(TerrainRenderer* left, TerrainRenderer* top, TerrainRenderer* right, TerrainRenderer* bottom);
    void ComputeLOD(const Camera& camera, int maximumLOD, float pixelError, float basemapDistance);
    // The same with the camera's values given: position, field of view in
    // degrees, near plane and pixel height.
    void ComputeLOD(const Vector3f& cameraPosition, float fieldOfView, float nearClip, float pixelHeight,
                    int maximumLOD, float pixelError, float basemapDistance);
    void EnforceNeighbourLevels();
    // Issues the drawn patches into the camera's one-frame renderers (none
    // without a camera: the states still advance) and releases what is no
    // longer drawn.
    void Render(Camera* camera, int layer, bool castShadows, int reflectionProbeUsage, Transform* probeAnchor,
                const std::vector<Quelt::Material*>& splatMaterials, Quelt::Material* basemapMaterial);
    void ReloadErrors();
    void ReloadBounds();
    void ReloadAll();
    void ReleaseGfxResources();

    void SetLightmapIndices(uint32_t packed);
    void SetLightmapScaleOffsets(const Vector4f& baked, const Vector4f& realtime);

    // Inspection.
    size_t GetNodeCount() const { return m_Nodes.size(); }
    int GetLevels() const { return m_Levels; }
    // The node (x, z, level), possibly in a neighbouring terrain; null
    // outside the terrain group.
    QuadTreeNode* FindNode(int x, int z, int level);
    QuadTreeNode* GetRoot() { return m_Nodes.empty() ? nullptr : &m_Nodes.back(); }
    int ComputeNeighbourMask(const QuadTreeNode& node);
    TerrainData* GetTerrainData() const;
    const Vector3f& GetPosition() const { return m_Position; }
    size_t GetFreeVertexBufferCount() const { return m_FreeVertexBuffers.size(); }

    // The triangle list of a neighbour mask (built once per process, kept
    // as a strip and expanded here).
    static void GetPatchTriangles(int mask, std::vector<uint16_t>& triangles);
    // Builds the triangle list of a mask directly (before the strip).
    static void BuildPatchTriangles(int mask, std::vector<uint32_t>& triangles);
    static void StaticInitialize();
    static void StaticDestroy();

    // Node renderers call back into their terrain renderer.
    void DrawNode(QuadTreeNode& node, const ChannelAssigns& channels);

private:
    void BuildNodes();
    void ReleaseAllNodeBuffers();
    void DeleteAllBuffers();
    int NodeIndex(int x, int z, int level) const;
    void SelectNode(QuadTreeNode& node);
    void MarkSubtree(QuadTreeNode& node, uint8_t state);
    void EnforceNode(QuadTreeNode& node);
    void CheckNeighbour(QuadTreeNode* neighbour);
    void ForceSplit(QuadTreeNode& node);
    void SetDrawn(QuadTreeNode& node);
    void RenderNode(QuadTreeNode& node, Camera* camera);
    void ReleaseNode(QuadTreeNode& node);
    void ReleaseSubtree(QuadTreeNode& node);
    QuadTreeNode* Parent(const QuadTreeNode& node);
    QuadTreeNode* Child(const QuadTreeNode& node, int which);
    float SquaredDistance(const QuadTreeNode& node) const;
    void AddNodeRenderer(QuadTreeNode& node, Camera& camera, Quelt::Material* material);
    GfxBuffer* TakeVertexBuffer();
    void RebuildVertices(QuadTreeNode& node);

    TerrainRenderer* m_Top = nullptr;
    TerrainRenderer* m_Right = nullptr;
    TerrainRenderer* m_Bottom = nullptr;
    TerrainRenderer* m_Left = nullptr;
    Vector3f m_Scale{1, 1, 1};
    std::vector<QuadTreeNode> m_Nodes;
    int m_Levels = 0;
    Vector3f m_Position;
    Vector3f m_CameraPosition{0, 0, 0};
    int m_MaximumLOD = 0;
    float m_ErrorFactor = 0;
    float m_SquaredBasemapDistance = 0;
    int m_TerrainData;
    Vector4f m_LightmapST[2] = {Vector4f(1, 1, 0, 0), Vector4f(1, 1, 0, 0)};
    uint16_t m_LightmapIndex[2] = {0xFFFF, 0xFFFF};
    std::vector<GfxBuffer*> m_FreeVertexBuffers;
    GfxBuffer* m_IndexBuffers[16] = {};
    uint32_t m_IndexCounts[16] = {};
    VertexDeclaration* m_VertexFormat = nullptr;
    // Per-frame draw arguments.
    int m_Layer = 0;
    bool m_CastShadows = true;
    int m_ReflectionProbeUsage = 0;
    int m_ProbeAnchor = 0;
    const std::vector<Quelt::Material*>* m_SplatMaterials = nullptr;
    Quelt::Material* m_BasemapMaterial = nullptr;
};

// One drawn patch for one frame; its block goes back to the pool on
// destruction.
class QuadTreeNodeRenderer final : public IntermediateRenderer
{
public:
    QuadTreeNodeRenderer() = default;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    void OnAssetDeleted() override {}

    TerrainRenderer* owner = nullptr;
    QuadTreeNode* node = nullptr;
    int probeAnchorID = 0;

    static void* operator new(size_t size);
    static void operator delete(void* p);
};
