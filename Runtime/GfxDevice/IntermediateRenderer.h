#pragma once
// One-frame renderers: a mesh with a matrix and a material, or a UI canvas
// batch, drawn for one frame without a component. They live in a camera's
// (or the global) IntermediateRenderers list until it is cleared, and come
// from fixed-size pools since many are made and destroyed every frame. A
// mesh renderer takes part in render-node queues and batching like a mesh
// renderer component. Main thread only (the pools check nothing else).

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Rendering/BaseRenderer.h"

#include <cstddef>
#include <cstdint>

class MemoryPool;
class ShaderPropertySheet;
class VertexDeclaration;

class IntermediateRenderer : public BaseRenderer
{
public:
    IntermediateRenderer();
    ~IntermediateRenderer() override;

    // A layer outside 0..31 becomes 0.
    void Initialize(const Matrix4x4f& matrix, const AABB& localBounds, PPtr<Quelt::Material> material, int layer,
                    int shadowCastingMode, bool receiveShadows);

    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Quelt::Material> GetMaterial(int) const override { return m_Material; }
    uint32_t GetLayerMask() const { return 1u << m_Layer; }
    // What the mesh tells its users.
    virtual void OnAssetDeleted() = 0;
    virtual void OnAssetBoundsChanged() {}
    virtual void UpdateAABB() {}

    // Draws with the given sheet's values: the own sheet when its contents
    // equal them (no copy), else the own sheet made private and filled.
    void CopyCustomPropertiesFrom(const ShaderPropertySheet& sheet);
    // Draws with the caller's sheet (not owned; it must outlive the draw).
    void AssignExternalCustomProperties(const ShaderPropertySheet* sheet);
    ShaderPropertySheet& GetWritableSharedProperties();
    // Replaces a shared own sheet by a private copy.
    void UnshareProperties();
    const ShaderPropertySheet& GetOwnProperties() const { return *m_Properties; }
    // Shares one sheet: the other renderer's own sheet becomes this one's.
    void ShareOwnPropertiesWith(IntermediateRenderer& other);
    const AABB& GetLocalAABB() const { return m_LocalAABB; }

protected:
    PPtr<Quelt::Material> m_Material;
    ShaderPropertySheet* m_Properties;
    int m_Layer = 0;
    AABB m_LocalAABB;
};

class MeshIntermediateRenderer final : public IntermediateRenderer
{
public:
    MeshIntermediateRenderer();
    ~MeshIntermediateRenderer() override;

    // Links into the mesh's users (leaving a previous mesh's); a sub-mesh
    // outside the mesh's becomes 0.
    void Initialize(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localBounds, PPtr<Quelt::Material> material,
                    int layer, int shadowCastingMode, bool receiveShadows, int subMesh);

    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    uint32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenArgs& args) override;
    bool AllowsBatching() const override { return m_Mesh != nullptr; }
    void RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels) override;
    int GetSubsetIndex(int) const override { return m_SubMesh; }
    Mesh* GetMesh() const override { return m_Mesh; }
    void OnAssetDeleted() override { m_Mesh = nullptr; }
    void RenderSubMesh(int subMesh, const ChannelAssigns& channels);
    int GetSubMeshIndex() const { return m_SubMesh; }

    static void* operator new(size_t size);
    static void operator delete(void* p);
    static void StaticInitialize();
    static void StaticDestroy();

private:
    Mesh* m_Mesh = nullptr;
    int m_SubMesh = 0;
    MeshIntermediateUserNode m_MeshNode;
};

class CanvasBatchIntermediateRenderer final : public IntermediateRenderer
{
public:
    struct SubBatch
    {
        DrawBuffersRange range;
        const ShaderPropertySheet* properties;
    };

    CanvasBatchIntermediateRenderer();
    ~CanvasBatchIntermediateRenderer() override = default;

    void Initialize(GfxBuffer* vertexBuffer, VertexDeclaration* declaration, uint32_t stride, GfxBuffer* indexBuffer,
                    const Matrix4x4f& matrix, uint16_t sortPriority, const AABB& bounds, PPtr<Quelt::Material> material,
                    int layer, int shadowCastingMode, bool receiveShadows);
    void AddSubBatch(const DrawBuffersRange& range, const ShaderPropertySheet* properties);
    void SetDistanceSortPriority(uint16_t priority) { m_SortPriority = priority; }
    size_t GetSubBatchCount() const { return m_SubBatches.size(); }

    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    int GetDistanceSortPriority() const override { return m_SortPriority; }
    void OnAssetDeleted() override { m_SubBatches.clear_dealloc(); }

    static void* operator new(size_t size);
    static void operator delete(void* p);
    static void StaticInitialize();
    static void StaticDestroy();

private:
    GfxBuffer* m_VertexBuffer = nullptr;
    uint32_t m_Stride = 0;
    GfxBuffer* m_IndexBuffer = nullptr;
    VertexDeclaration* m_Declaration = nullptr;
    uint16_t m_SortPriority = 0;
    dynamic_array<SubBatch> m_SubBatches;
};

// What a mesh's users hear: 0 the asset was deleted, 1 its bounds changed.
void NotifyIntermediateRendererUsers(MeshIntermediateUserList& users, int event);
