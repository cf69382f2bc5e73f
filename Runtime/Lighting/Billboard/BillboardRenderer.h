#pragma once
// BillboardRenderer (class 227): puts one billboard asset into the scene at
// its game object's position, upright whatever the transform's tilt, drawn
// alone or batched through the billboard batch manager. It is one of its
// asset's users and hears of the asset's changes and deletion. Main thread.

#include "Runtime/Lighting/Billboard/BillboardAsset.h"
#include "Runtime/Rendering/Renderer.h"

class BillboardRenderer : public Renderer
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(BillboardRenderer, Renderer, ClassID(BillboardRenderer), "BillboardRenderer")
public:
    BillboardRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~BillboardRenderer() override;
    static void InitializeClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void UpdateLocalAABB() override;
    void UpdateTransformInfo() override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    void RenderMultiple(const RenderMultipleMeshData& batch, const ChannelAssigns& channels) override;
    bool AllowsBatching() const override { return m_Bound != nullptr; }
    int GetMaterialCount() const override { return m_CachedMaterial != 0 ? 1 : 0; }
    PPtr<Quelt::Material> GetMaterial(int) const override { return PPtr<Quelt::Material>(m_CachedMaterial); }

    void UpdateBillboard();
    void SetBillboard(int instanceID);
    PPtr<BillboardAsset> GetBillboard() const { return m_Billboard; }
    BillboardAsset* GetBoundAsset() const { return m_Bound; }
    void DrawBillboard(const ChannelAssigns& channels);
    float GetWidthScale() const { return m_WidthScale; }
    float GetHeightScale() const { return m_HeightScale; }
    float GetRotation() const { return m_Rotation; }
    // The fourth value of each of its vertices' parameters: the tree
    // component's wind phase for billboards of trees.
    float GetExtraValue() const { return m_Extra; }
    void SetExtraValue(float value) { m_Extra = value; }

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Billboard, "m_Billboard");
    }

private:
    PPtr<BillboardAsset> m_Billboard;
    BillboardUserNode m_UserNode;
    BillboardAsset* m_Bound = nullptr;
    int m_CachedMaterial = 0;
    float m_WidthScale = 1.0f;
    float m_HeightScale = 1.0f;
    float m_Rotation = 0.0f;
    float m_Extra = 0.0f;
};
