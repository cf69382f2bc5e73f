/*
 * Defines the stored form of the levels, from renderer reference to level to group, and the
 * component that turns it into a manager entry. The serialized fields describe the group; the
 * manager index and the list of claimed renderers exist only at run time and are rebuilt at each
 * registration. Setters therefore change a field and then pass the change on to the manager if the
 * group is registered.
 */
#pragma once
// LODGroup (class 205): groups the renderers of one object into at most eight
// levels of detail. While its game object is active it holds an entry of the
// global LOD group manager, which picks a LOD per camera; the group claims its
// renderers and writes its entry and their LOD membership into their scene
// nodes, which is all culling reads. Main thread only.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Lighting/LOD/LODGroupManager.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Rendering/Renderer.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

struct LODRenderer
{
    PPtr<Renderer> renderer;

    static const char* GetTypeString() { return "LODRenderer"; }
    static bool MightContainPPtr() { return true; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(renderer, "renderer");
    }
};

struct LOD
{
    // The share of the view height at which this level ends. The manager turns it into a distance
    // of world size / height: size 2 and height 0.25 give 8.
    float screenRelativeHeight = 0.0f;
    // The part of the height gap to the next finer level (or to 1 for level 0) over which this
    // level fades out. It is used when the fade is neither animated nor a percentage; at or below
    // 1e-5 the level switches at once.
    float fadeTransitionWidth = 0.0f;
    dynamic_array<LODRenderer> renderers = dynamic_array<LODRenderer>(kMemRenderer);

    static const char* GetTypeString() { return "LOD"; }
    static bool MightContainPPtr() { return true; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
        transfer.Transfer(fadeTransitionWidth, "fadeTransitionWidth");
        transfer.Transfer(renderers, "renderers");
    }
};

// The stored LOD of version 1 data.
struct LODStruct50
{
    float screenRelativeHeight = 0.0f;
    // Stored per level here; the conversion reads it from the first level alone.
    int fadeMode = 0;
    float fadeTransitionWidth = 0.0f;
    dynamic_array<LODRenderer> renderers = dynamic_array<LODRenderer>(kMemRenderer);

    static const char* GetTypeString() { return "LODStruct50"; }
    static bool MightContainPPtr() { return true; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
        transfer.Transfer(fadeMode, "fadeMode");
        transfer.Transfer(fadeTransitionWidth, "fadeTransitionWidth");
        transfer.Transfer(renderers, "renderers");
    }
};

class LODGroup : public Quelt::Component
{
    QUELT_DECLARE_OBJECT_CLASS(LODGroup, Quelt::Component, ClassID(LODGroup), "LODGroup")
public:
    LODGroup(MemLabelIdentifier label, ObjectCreationMode mode);
    ~LODGroup() override;
    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void SmartReset() override;
    void Deactivate(Quelt::DeactivateOperation operation) override;

    const Vector3f& GetLocalReferencePoint() const { return m_LocalReferencePoint; }
    void SetLocalReferencePoint(const Vector3f& point);
    float GetSize() const { return m_Size; }
    void SetSize(float size);
    int GetFadeMode() const { return m_FadeMode; }
    void SetFadeMode(int mode);
    bool GetAnimateCrossFading() const { return m_AnimateCrossFading; }
    void SetAnimateCrossFading(bool animate);
    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled);
    int GetLODCount() const { return int(m_LODs.size()); }
    // The index must lie between 0 and GetLODCount() - 1.
    const LOD& GetLOD(int index) const { return m_LODs[index]; }
    const dynamic_array<LOD>& GetLODs() const { return m_LODs; }
    // The caller validates: at most eight, heights and widths in [0, 1],
    // heights strictly decreasing.
    void SetLODs(const LOD* lods, int count);
    void ForceLOD(int index);
    void RecalculateBounds();

    Vector3f GetWorldReferencePoint() const;
    float GetWorldSpaceScale() const;
    // The number the LOD distances are built from: size 2 under a scale of (1, -3, 2) gives 6.
    float GetWorldSpaceSize() const { return m_Size * GetWorldSpaceScale(); }

    // -1 not registered, 0 registered while disabled, else the entry.
    int GetLODGroupIndex() const { return m_ManagerIndex; }
    // For the manager, when it moves the entry; it does not register the group.
    void SetLODGroupIndex(int index);
    void RemoveFromCachedRenderers(Renderer* renderer);
    // For a renderer that joins the scene after the group registered.
    void GetLODGroupIndexAndMask(const Renderer& renderer, uint32_t& index, uint32_t& mask) const;
    size_t GetCachedRendererCount() const { return m_CachedRenderers.size(); }

    void ConvertLegacyLODs(const dynamic_array<LODStruct50>& legacy);

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.SetVersion(2);
        transfer.Transfer(m_LocalReferencePoint, "m_LocalReferencePoint");
        transfer.Transfer(m_Size, "m_Size");
        transfer.Transfer(m_FadeMode, "m_FadeMode");
        transfer.Transfer(m_AnimateCrossFading, "m_AnimateCrossFading");
        transfer.Align();
        // Both versions store their levels under the same name, so the version picks the element
        // type. This has to follow the reading of m_FadeMode, which the conversion may overwrite.
        if (transfer.IsReadingBackwardsCompatible() && transfer.IsVersionSmallerOrEqual(1))
        {
            dynamic_array<LODStruct50> legacy(kMemTempAlloc);
            transfer.Transfer(legacy, "m_LODs");
            ConvertLegacyLODs(legacy);
        }
        else
            transfer.Transfer(m_LODs, "m_LODs");
        transfer.Transfer(m_Enabled, "m_Enabled", 1);
        transfer.Align();
    }

private:
    void RegisterWithManager();
    void UnregisterFromManager();
    // Needed after a change to the levels, since the renderers' claims and masks follow from them.
    void Reregister();
    void RegisterCachedRenderers();
    void ClearCachedRenderers();
    void UpdateManagerParameters();
    void OnTransformChanged(int flags);

    Vector3f m_LocalReferencePoint = Vector3f(0, 0, 0);
    // In the group's local units; the transform's scale is applied when the entry is written.
    float m_Size = 1.0f;
    int m_FadeMode = 0;
    bool m_AnimateCrossFading = false;
    dynamic_array<LOD> m_LODs;
    // Separate from the object being active: an active but disabled group still claims its
    // renderers, but has no entry of its own.
    bool m_Enabled = true;
    int m_ManagerIndex = -1;
    // The renderers this group has claimed, each once, not owned. Claims are released through this
    // list and not through m_LODs, because the levels may already have been replaced by then.
    dynamic_array<Renderer*> m_CachedRenderers;
};
