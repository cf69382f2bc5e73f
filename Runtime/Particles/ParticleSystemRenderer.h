#pragma once
// ParticleSystemRenderer (class 199): draws the particles of the
// ParticleSystem on its game object. It holds the drawing settings, the
// usable meshes of mesh mode with their triangle-list indices, the bounds
// the system computes, and the per-frame members that the per-camera
// geometry pass writes and its draw reads. Main thread only.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Particles/ParticleGeometry.h"
#include "Runtime/Rendering/Renderer.h"

class ParticleSystem;

class ParticleSystemRenderer : public Renderer
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(ParticleSystemRenderer, Renderer, ClassIDType(199), "ParticleSystemRenderer")
public:
    ParticleSystemRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ParticleSystemRenderer() override;
    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void UpdateLocalAABB() override;
    void UpdateRenderer() override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    bool AllowsBatching() const override { return true; }
    void RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels) override;
    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;
    float GetSortingFudge() const override { return m_Settings.sortingFudge; }

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Settings (the bindings store them unchecked, as the stored form may).
    ParticleRenderSettings& GetSettings() { return m_Settings; }
    const ParticleRenderSettings& GetSettings() const { return m_Settings; }
    PPtr<Mesh> GetMeshSlot(int i) const { return m_Meshes[i]; }
    void SetMeshSlot(int i, PPtr<Mesh> mesh) { m_Meshes[i] = mesh; }

    void RebuildMeshCache();
    static void OnMeshDeleted(Object* receiver, int, MessageData& data);
    Mesh* GetCachedMesh(int i) const { return m_CachedMeshes[i]; }
    const dynamic_array<uint16_t>& GetMeshIndices(int i) const { return m_MeshIndexBuffers[i]; }
    float GetMaxMeshExtent() const { return m_MaxMeshExtent; }

    // Stores the bounds and asks for the scene bounds to be refreshed.
    void SetLocalBounds(const AABB& bounds);
    const AABB& GetLocalBounds() const { return m_LocalBounds; }
    AABB GetWorldBounds() const;
    // Enables the axis-of-rotation column of the system and of the child
    // systems without a renderer of their own.
    static void EnsureMeshColumns(ParticleSystem& system, bool asRoot);

    // Draws the geometry the pass wrote (both passes of a render list).
    static void DrawRenderers(ParticleSystemRenderer* const* renderers, size_t count, const ChannelAssigns& channels);
    // The ranges of the chunk one quad renderer draws.
    static size_t QuadDrawRanges(uint32_t vertexByteOffset, uint32_t particleCount, bool indexed,
                                 DynamicGeometrySubRange* out, size_t capacity);
    static size_t MeshDrawRanges(uint32_t vertexByteOffset, uint32_t indexByteOffset,
                                 const MeshParticleBatches& batches, DynamicGeometrySubRange* out, size_t capacity);

    // Per-frame members of the geometry pass.
    DynamicGeometryChunkHandle geometryChunk;
    uint32_t vertexByteOffset = 0;
    uint32_t indexByteOffset = 0;
    uint32_t renderedParticleCount = 0;
    Matrix4x4f meshWorldMatrix = Matrix4x4f::identity;
    MeshParticleBatches meshBatches;
    int32_t lastCameraID = 0;

private:
    void ApplyDefaults();
    void UnlinkMeshListeners();

    ParticleRenderSettings m_Settings;
    PPtr<Mesh> m_Meshes[4];
    float m_MaxMeshExtent = 0.0f;
    Mesh* m_CachedMeshes[4] = {nullptr, nullptr, nullptr, nullptr};
    MeshUserNode m_MeshListeners[4];
    dynamic_array<uint16_t> m_MeshIndexBuffers[4];
    AABB m_LocalBounds;
};

template <class TransferFunction> void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    uint16_t renderMode = uint16_t(m_Settings.renderMode), sortMode = uint16_t(m_Settings.sortMode);
    transfer.Transfer(renderMode, "m_RenderMode");
    transfer.Transfer(sortMode, "m_SortMode");
    if (transfer.IsReading())
    {
        m_Settings.renderMode = renderMode;
        m_Settings.sortMode = sortMode;
    }
    transfer.Transfer(m_Settings.minParticleSize, "m_MinParticleSize");
    transfer.Transfer(m_Settings.maxParticleSize, "m_MaxParticleSize");
    transfer.Transfer(m_Settings.cameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_Settings.velocityScale, "m_VelocityScale");
    transfer.Transfer(m_Settings.lengthScale, "m_LengthScale");
    transfer.Transfer(m_Settings.sortingFudge, "m_SortingFudge");
    transfer.Transfer(m_Settings.normalDirection, "m_NormalDirection");
    transfer.Transfer(m_Settings.renderAlignment, "m_RenderAlignment");
    transfer.Transfer(m_Settings.pivot, "m_Pivot");
    transfer.Transfer(m_Meshes[0], "m_Mesh");
    transfer.Transfer(m_Meshes[1], "m_Mesh1");
    transfer.Transfer(m_Meshes[2], "m_Mesh2");
    transfer.Transfer(m_Meshes[3], "m_Mesh3");
}

void RegisterParticleSystemRendererClass();
void RegisterParticleSystemRendererInternalCalls();
size_t GetParticleSystemRendererInternalCallCount();
const char* GetParticleSystemRendererInternalCallName(size_t i);
