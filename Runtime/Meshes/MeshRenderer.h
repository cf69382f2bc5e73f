#pragma once
// MeshRenderer (class 23): draws the mesh its game object's filter names,
// optionally with a second mesh's vertex streams. It follows its mesh only
// through the reference the filter pushes; while a mesh is cached the
// renderer is one of the mesh's users and hears of its changes and its
// deletion. Each frame it adds a render node whose data holds references
// to the mesh's records. Main thread only.

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderer.h"

class MeshRenderer : public Renderer
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(MeshRenderer, Renderer, ClassIDType(23), "MeshRenderer")
public:
    MeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MeshRenderer() override;
    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void UpdateLocalAABB() override;

    void SetSharedMesh(PPtr<Mesh> mesh);
    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    // Resolves the reference (may load the mesh).
    Mesh* GetAdditionalVertexStreams() const override { return m_AdditionalVertexStreams; }
    void SetAdditionalVertexStreams(Mesh* mesh);
    Mesh* GetMesh() const override { return m_CachedMesh; }
    void SetDisallowBatching(bool disallow) { m_DisallowBatching = disallow; }

    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    // Through the shared batching: runs of one static batch and runs of
    // small meshes each become one draw, the rest are drawn one by one.
    void RenderMultiple(const RenderMultipleMeshData& batch, const ChannelAssigns& channels) override;
    // kNoRenderNode without a mesh.
    uint32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenArgs& args) override;
    bool AllowsBatching() const override { return !m_DisallowBatching; }
    int GetStaticBatchIndex() const override;
    uint32_t GetMeshIDSmall() const override { return m_CachedMesh != nullptr ? m_CachedMesh->GetInternalMeshID() : 0; }

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_AdditionalVertexStreams, "m_AdditionalVertexStreams", kHideInEditorMask);
    }

private:
    void UpdateCachedMesh();
    void OnMeshModified() { TransformChanged(); }

    MeshUserNode m_MeshUserNode;
    Mesh* m_CachedMesh = nullptr;
    PPtr<Mesh> m_Mesh;
    PPtr<Mesh> m_AdditionalVertexStreams;
    bool m_DisallowBatching = false;
};

// The bounds of the renderer in its own space: the mesh's, or for a
// statically batched renderer those of the sub-meshes its slots name.
AABB CalculateMeshRendererLocalAABB(const Renderer& renderer, const Mesh& mesh);
