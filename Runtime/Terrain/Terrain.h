/*
 * Ties a TerrainData to a scene object and holds the settings its drawing reads. Plain settings
 * are public members that callers write directly, while the data, the materials, the lightmaps and
 * the detail density have setters. Transfer reads and writes the stored part of this state with
 * one body, repairs values from older or damaged files, and gives the two object references extra
 * handling when a read changes them. The per-camera renderer sets, the neighbours and the pending
 * change bits exist at run time and are not stored.
 */
#pragma once
// Terrain (class 218): places a TerrainData at its game object and draws it.
// While enabled on an active game object it is on the terrain manager's
// list, a user of its data and owns its materials. Per camera (keyed by the
// camera's instance ID, so a new camera never inherits a destroyed one's
// set) it keeps the renderers the manager's culling drives; sets unused for
// more than 100 frames are freed. Main thread only.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Terrain/TerrainTypes.h"

#include <cstdint>

class Camera;
class Mesh;
class SplatMaterials;
class DetailRenderer;
class TerrainData;
class TerrainRenderer;
class TreeRenderer;
namespace Quelt
{
class Material;
}

// One camera's renderers.
struct TerrainCameraRenderers
{
    int cameraID = 0;
    // The struct has no destructor, so dropping an entry from the array frees none of its three
    // renderers. They have to be deleted before the entry goes.
    TerrainRenderer* terrainRenderer = nullptr;
    TreeRenderer* treeRenderer = nullptr;
    DetailRenderer* detailRenderer = nullptr;
    int lastUsedFrame = 0;
};

// Bits that can be combined: 1 + 2 + 4 gives 7, the value of kRenderAll. A further flag would take
// 8 and raise kRenderAll to 15.
enum TerrainRenderFlags
{
    kRenderHeightmap = 1,
    kRenderTrees = 2,
    kRenderDetails = 4,
    kRenderAll = 7,
};

class Terrain : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(Terrain, Behaviour, ClassID(Terrain), "Terrain")
public:
    Terrain(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Terrain() override;
    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void Reset() override;
    void SmartReset() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void SetTerrainData(int terrainDataID);
    TerrainData* GetTerrainData() const;
    // Gives the stored ID without resolving it to an object, unlike GetTerrainData.
    int GetTerrainDataID() const { return m_TerrainData.GetInstanceID(); }

    TerrainCameraRenderers* GetCameraRenderers(Camera& camera, bool create);
    // The same by the camera's identity and culling mask.
    TerrainCameraRenderers* GetCameraRenderers(int cameraID, uint32_t cullingMask, bool create);
    TerrainCameraRenderers* FindCameraRenderers(int cameraID);
    void Flush();
    void CollectUnusedRenderers();
    size_t GetCameraRendererCount() const { return m_CameraRenderers.size(); }
    // The index must be below GetCameraRendererCount(). The reference points into the array's
    // storage, so adding or removing an entry can leave it dangling.
    TerrainCameraRenderers& GetCameraRendererAt(size_t i) { return m_CameraRenderers[i]; }
    void OnTerrainDataChanged(uint32_t flags);
    void ApplyPendingChanges();
    uint32_t GetPendingChanges() const { return m_PendingChanges; }
    float SampleHeight(const Vector3f& worldPosition) const;
    AABB GetWorldBounds() const;
    void ApplyDelayedHeightmapModification();
    bool AddTreeInstance(const TreeInstance& instance);
    int RemoveTrees(const Vector2f& position, float radius, int prototype);
    void SetNeighbors(Terrain* left, Terrain* top, Terrain* right, Terrain* bottom);
    // Left, top, right, bottom.
    int GetNeighborID(int side) const { return m_Neighbors[side]; }
    void SetLightmapIndex(int index, int which);
    void SetLightmapIndices(uint32_t packed);
    // The low 16 bits hold m_LightmapIndex and the high 16 bits the dynamic one: 2 and 0xFFFF pack
    // to 0xFFFF0002. The cast comes before the shift because a uint16_t is promoted to a signed
    // int, which 0xFFFF << 16 would overflow.
    uint32_t GetLightmapIndices() const { return uint32_t(m_LightmapIndex) | (uint32_t(m_LightmapIndexDynamic) << 16); }
    void SetLightmapScaleOffset(const Vector4f& value, int which);
    const Vector4f& GetLightmapScaleOffset(int which) const
    {
        // Zero selects the first pair and any other value the dynamic one, so there is no invalid
        // argument.
        return which == 0 ? m_LightmapTilingOffset : m_LightmapTilingOffsetDynamic;
    }
    Vector4f GetEffectiveRealtimeScaleOffset() const;
    void SetDetailObjectDensity(float value);
    void RefreshTreeInstance(int index);
    Mesh* GetUnitQuadMesh();
    Quelt::Material* GetBasemapMaterial() const;
    SplatMaterials* GetSplatMaterials() const { return m_SplatMaterials; }
    void SetMaterialType(int type);
    void SetMaterialTemplate(int materialID);
    void SetLegacySpecular(ColorRGBA32 color);
    void SetLegacyShininess(float value);
    bool IsRegistered() const { return m_Registered; }
    Vector3f GetPosition() const;
    const Vector3f& GetLastPosition() const { return m_LastPosition; }
    void SetLastPosition(const Vector3f& p) { m_LastPosition = p; }

    // The frame count the renderer sets are stamped with (the time manager's;
    // tests install their own).
    typedef int (*FrameCountFunction)();
    static void SetFrameCountFunction(FrameCountFunction function);
    static int GetFrameCount();

    // Plain settings that the culling reads.
    float m_HeightmapPixelError;
    int m_HeightmapMaximumLOD;
    float m_SplatMapDistance;
    float m_TreeDistance;
    float m_TreeBillboardDistance;
    float m_TreeCrossFadeLength;
    int m_TreeMaximumFullLODCount;
    float m_DetailObjectDistance;
    // A read brings this into 0 to 1. Code that writes the member directly bypasses
    // SetDetailObjectDensity.
    float m_DetailObjectDensity;
    bool m_CastShadows;
    bool m_DrawHeightmap;
    bool m_DrawTreesAndFoliage;
    // Not part of Transfer, so a saved terrain does not keep it. The same holds for
    // m_EditorRenderFlags.
    bool m_CollectDetailPatches;
    int m_ReflectionProbeUsage;
    int m_MaterialType;
    ColorRGBA32 m_LegacySpecular;
    float m_LegacyShininess;
    PPtr<Quelt::Material> m_MaterialTemplate;
    int m_EditorRenderFlags;
    bool m_BakeLightProbesForTrees;
    Vector4f m_DynamicUVST;
    Vector4f m_ChunkDynamicUVST;

private:
    void ResetSettings();
    void DestroyEntry(TerrainCameraRenderers& entry);
    void GiveLightmapsTo(TerrainRenderer& renderer) const;
    void GiveLightmapsTo(DetailRenderer& renderer) const;
    void DestroyQuadMesh();
    void AfterTerrainDataRead(int previousID);

    bool m_Registered;
    Vector3f m_LastPosition;
    PPtr<TerrainData> m_TerrainData;
    SplatMaterials* m_SplatMaterials;
    Vector4f m_LightmapTilingOffset;
    Vector4f m_LightmapTilingOffsetDynamic;
    // 0xFFFF is the value that scripts see as -1.
    uint16_t m_LightmapIndex;
    uint16_t m_LightmapIndexDynamic;
    Mesh* m_QuadMesh;
    // Instance IDs rather than pointers, so a neighbour that is destroyed leaves no dangling
    // pointer here. Valid sides are 0 to 3, and GetNeighborID does not test them.
    int m_Neighbors[4];
    uint32_t m_PendingChanges;
    dynamic_array<TerrainCameraRenderers> m_CameraRenderers;
};

// The order of the calls is the layout of the stored data, so a field that is moved, added or
// retyped changes the format, and older files then depend on the version number and a fix-up like
// the one below.
template <class TransferFunction> void Terrain::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    // Both IDs are taken before the fields are overwritten; the end of the function compares them
    // with what was read.
    const int previousData = m_TerrainData.GetInstanceID();
    const int previousTemplate = m_MaterialTemplate.GetInstanceID();
    TRANSFER(m_TerrainData);
    TRANSFER(m_TreeDistance);
    TRANSFER(m_TreeBillboardDistance);
    TRANSFER(m_TreeCrossFadeLength);
    TRANSFER(m_TreeMaximumFullLODCount);
    TRANSFER(m_DetailObjectDistance);
    TRANSFER(m_DetailObjectDensity);
    TRANSFER(m_HeightmapPixelError);
    TRANSFER(m_SplatMapDistance);
    TRANSFER(m_HeightmapMaximumLOD);
    TRANSFER(m_CastShadows);
    TRANSFER(m_DrawHeightmap);
    TRANSFER(m_DrawTreesAndFoliage);
    // Three one-byte flags come before this, so the stream is padded to the next boundary before
    // the int that follows.
    transfer.Align();
    TRANSFER(m_ReflectionProbeUsage);
    TRANSFER(m_MaterialType);
    TRANSFER(m_LegacySpecular);
    TRANSFER(m_LegacyShininess);
    TRANSFER(m_MaterialTemplate);
    transfer.Transfer(m_LightmapIndex, "m_LightmapIndex", kNotAnimatableFlag | kHideInEditorMask);
    transfer.Transfer(m_LightmapIndexDynamic, "m_LightmapIndexDynamic", kNotAnimatableFlag | kHideInEditorMask);
    transfer.Transfer(m_LightmapTilingOffset, "m_LightmapTilingOffset", kNotAnimatableFlag | kHideInEditorMask);
    transfer.Transfer(m_LightmapTilingOffsetDynamic, "m_LightmapTilingOffsetDynamic",
                      kNotAnimatableFlag | kHideInEditorMask);
    TRANSFER(m_BakeLightProbesForTrees);
    transfer.Align();
    transfer.Transfer(m_DynamicUVST, "m_DynamicUVST", kNotAnimatableFlag | kHideInEditorMask);
    transfer.Transfer(m_ChunkDynamicUVST, "m_ChunkDynamicUVST", kNotAnimatableFlag | kHideInEditorMask);
    // The branch is resolved at compile time, so other transfer types need no version query. It
    // has to come after the template has been read, because the template decides: a version 2 file
    // with a template gets type 3, one without gets 1.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Version 2 and older had no material type: the template decided.
        if (transfer.IsVersionSmallerOrEqual(2))
            m_MaterialType = m_MaterialTemplate.GetInstanceID() != 0 ? 3 : 1;
    }
    // The density test is written as a negated comparison so that NaN fails it as well: NaN and
    // -0.5 both become 0, and 1.7 becomes 1.
    if (transfer.IsReading())
    {
        // Bad stored values are not trusted by the culling.
        if (!(m_DetailObjectDensity >= 0.0f))
            m_DetailObjectDensity = 0.0f;
        if (m_DetailObjectDensity > 1.0f)
            m_DetailObjectDensity = 1.0f;
        // The field already holds the new ID, so the old one has to be passed along.
        if (m_TerrainData.GetInstanceID() != previousData)
            AfterTerrainDataRead(previousData);
        if (m_MaterialTemplate.GetInstanceID() != previousTemplate)
        {
            // The old ID is put back before the setter runs, so that SetMaterialTemplate sees a
            // change from the old template to the new one. Left as read, the member would already
            // equal the argument.
            const int id = m_MaterialTemplate.GetInstanceID();
            m_MaterialTemplate = PPtr<Quelt::Material>();
            m_MaterialTemplate.SetInstanceID(previousTemplate);
            SetMaterialTemplate(id);
        }
    }
}
