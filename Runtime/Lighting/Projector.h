#pragma once
// Projector (class 119): draws its material once more over every renderer
// the camera sees inside its frustum, with matrices that map the object into
// the projector's texture space. Enabled projectors sit in the render
// manager's custom render objects at their material's queue (2000 becomes
// 2501, just after the opaque queues). Main thread.

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Utilities/BitField.h"
#include "Runtime/Lighting/LightingReferences.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

namespace Quelt
{
class Material;
}

// What one projector draws with, for one material.
struct ProjectorMatrices
{
    Matrix4x4f projector;
    Matrix4x4f distance;
    Matrix4x4f clip;
    Matrix4x4f frustum;
};

class Projector : public Behaviour, public RenderObject
{
    QUELT_DECLARE_OBJECT_CLASS(Projector, Behaviour, ClassID(Projector), "Projector")

    Projector(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Projector() override;
    static void InitializeClass();

    void Reset() override;
    void CheckConsistency() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    void AddToRenderNodeQueue(RenderNodeQueue& queue, int argument) override;
    void RenderRenderObject(const CullResults& results, ShaderPassContext& context) override;

    // The queue it draws at for its current material.
    int CalculateRenderQueue() const;
    // From the projector's settings and its transform's world-to-local
    // matrix without scale.
    ProjectorMatrices CalculateMatrices(const Matrix4x4f& worldToLocalNoScale) const;

    float GetNearClipPlane() const { return m_NearClipPlane; }
    void SetNearClipPlane(float v) { m_NearClipPlane = v; }
    float GetFarClipPlane() const { return m_FarClipPlane; }
    void SetFarClipPlane(float v) { m_FarClipPlane = v; }
    float GetFieldOfView() const { return m_FieldOfView; }
    void SetFieldOfView(float v) { m_FieldOfView = v; }
    float GetAspectRatio() const { return m_AspectRatio; }
    void SetAspectRatio(float v) { m_AspectRatio = v; }
    bool GetOrthographic() const { return m_Orthographic; }
    void SetOrthographic(bool v) { m_Orthographic = v; }
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float v) { m_OrthographicSize = v; }
    uint32_t GetIgnoreLayers() const { return m_IgnoreLayers.m_Bits; }
    void SetIgnoreLayers(uint32_t layers) { m_IgnoreLayers.m_Bits = layers; }
    int GetMaterialInstanceID() const { return m_Material.GetInstanceID(); }
    void SetMaterialInstanceID(int id) { m_Material.SetInstanceID(id); }
    Quelt::Material* GetMaterial() const;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.SetVersion(2);
        if (transfer.IsRemapPPtrTransfer())
        {
            transfer.Transfer(m_Material, "m_Material", kSettingFieldFlag);
            return;
        }
        transfer.Transfer(m_NearClipPlane, "m_NearClipPlane", kSettingFieldFlag);
        transfer.Transfer(m_FarClipPlane, "m_FarClipPlane", kSettingFieldFlag);
        transfer.Transfer(m_FieldOfView, "m_FieldOfView", kSettingFieldFlag);
        transfer.Transfer(m_AspectRatio, "m_AspectRatio");
        transfer.Transfer(m_Orthographic, "m_Orthographic");
        transfer.Align();
        transfer.Transfer(m_OrthographicSize, "m_OrthographicSize");
        transfer.Transfer(m_Material, "m_Material", kSettingFieldFlag);
        transfer.Transfer(m_IgnoreLayers, "m_IgnoreLayers");
    }

private:
    float m_NearClipPlane = 0.1f;
    float m_FarClipPlane = 100.0f;
    float m_FieldOfView = 60.0f;
    float m_AspectRatio = 1.0f;
    bool m_Orthographic = false;
    float m_OrthographicSize = 10.0f;
    BitField m_IgnoreLayers;
    PPtr<MaterialReference> m_Material;
};
