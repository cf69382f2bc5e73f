#pragma once
// LightmapSettings: the per-scene manager (manager-context slot 25) of the
// baked lightmaps, the light probes asset, the lightmaps mode, the GI
// settings and the realtime GI scene mapping. Additive scene loads merge
// their lightmaps and mapping in; unloads take them out again and renumber
// the lightmap indices of the renderers that remain. Main thread.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Lighting/EnlightenSceneMapping.h"
#include "Runtime/Lighting/LightingReferences.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Rendering/LightmapIndices.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"
#include "Runtime/Textures/Texture2D.h"

class AwakeFromLoadQueue;
struct ShaderPassContext;

struct LightmapData
{
    PPtr<Texture2D> m_Lightmap;
    PPtr<Texture2D> m_IndirectLightmap;

    static const char* GetTypeString() { return "LightmapData"; }
    static bool MightContainPPtr() { return true; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Lightmap, "m_Lightmap");
        transfer.Transfer(m_IndirectLightmap, "m_IndirectLightmap");
    }
};

struct GISettings
{
    float m_BounceScale = 1.0f;
    float m_IndirectOutputScale = 1.0f;
    float m_AlbedoBoost = 1.0f;
    float m_TemporalCoherenceThreshold = 1.0f;
    uint32_t m_EnvironmentLightingMode = 0;
    bool m_EnableBakedLightmaps = true;
    bool m_EnableRealtimeLightmaps = true;

    static const char* GetTypeString() { return "GISettings"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_BounceScale, "m_BounceScale");
        transfer.Transfer(m_IndirectOutputScale, "m_IndirectOutputScale");
        transfer.Transfer(m_AlbedoBoost, "m_AlbedoBoost");
        transfer.Transfer(m_TemporalCoherenceThreshold, "m_TemporalCoherenceThreshold");
        transfer.Transfer(m_EnvironmentLightingMode, "m_EnvironmentLightingMode");
        transfer.Transfer(m_EnableBakedLightmaps, "m_EnableBakedLightmaps");
        transfer.Transfer(m_EnableRealtimeLightmaps, "m_EnableRealtimeLightmaps");
        transfer.Align();
        if (transfer.IsReadingBackwardsCompatible() && transfer.IsVersionSmallerOrEqual(1))
        {
            bool dynamicEnvironment = true;
            transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
            m_EnvironmentLightingMode = dynamicEnvironment ? 0 : 1;
        }
    }
};

struct LightmapTextureIDs
{
    TextureID lightmap = kNoTextureID;
    TextureID companion = kNoTextureID;
};

struct RealtimeLightmapTextureIDs
{
    TextureID lightmap = kNoTextureID;
    TextureID directionality = kNoTextureID;
    TextureID normal = kNoTextureID;
};

class LightProbes;

class LightmapSettings : public LevelGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(LightmapSettings, LevelGameManager, ClassID(LightmapSettings), "LightmapSettings")

    typedef dynamic_array<LightmapData> LightmapDataArray;
    enum
    {
        // At most this many lightmaps are held: the next two indices are reserved.
        kMaxLightmaps = 65533
    };

    LightmapSettings(MemLabelIdentifier label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;

    EnlightenSceneMapping& GetEnlightenSceneMapping() { return m_EnlightenSceneMapping; }
    const EnlightenSceneMapping& GetEnlightenSceneMapping() const { return m_EnlightenSceneMapping; }
    const GISettings& GetGISettings() const { return m_GISettings; }
    GISettings& GetGISettings() { return m_GISettings; }
    int GetLightmapsMode() const { return m_LightmapsMode; }
    void SetLightmapsMode(int mode) { m_LightmapsMode = mode; }
    int GetRuntimeCPUUsage() const { return m_RuntimeCPUUsage; }
    void SetRuntimeCPUUsage(int percent) { m_RuntimeCPUUsage = percent; }
    // The scene's light probes asset; null when the reference names no
    // light probes.
    LightProbes* GetLightProbes() const;
    // Interpolates at the position from cell (updated in place) into 27
    // floats, realtime probes added with the indirect output scale; zeros
    // without probes.
    void GetInterpolatedLightProbe(const Vector3f& position, int& cell, float* coefficients) const;
    // One probe's 27 coefficients (zeros without probes or beyond them).
    void GetLightProbeByIndex(int index, float* coefficients) const;
    int GetLightProbesInstanceID() const { return m_LightProbes.GetInstanceID(); }
    void SetLightProbes(Object* probes)
    {
        m_LightProbes.SetInstanceID(probes != nullptr ? probes->GetInstanceID() : 0);
    }

    const LightmapDataArray& GetLightmaps() const { return m_Lightmaps; }
    const dynamic_array<LightmapTextureIDs>& GetLightmapTextureIDs() const { return m_LightmapTextureIDs; }
    const dynamic_array<SceneRange>& GetLightmapSceneRanges() const { return m_LightmapSceneRanges; }
    // Replaces the lightmaps and forgets every scene range.
    void SetLightmaps(const LightmapDataArray& lightmaps);
    // False (logged, nothing appended) when the total would pass kMaxLightmaps.
    bool AppendLightmaps(int sceneHandle, const LightmapDataArray& lightmaps);
    LightmapIndexShift RemoveSceneLightmaps(int sceneHandle);
    // The scene owns every lightmap: one range (sceneHandle, 0, count), none
    // without lightmaps.
    void ResetLightmapSceneRanges(int sceneHandle);
    static bool CanAppendLightmaps(size_t current, size_t added) { return current + added < 0xFFFE; }

    void SetRealtimeLightmapTextureIDs(const RealtimeLightmapTextureIDs* triples, size_t count);
    const dynamic_array<RealtimeLightmapTextureIDs>& GetRealtimeLightmapTextureIDs() const
    {
        return m_RealtimeTextureIDs;
    }

    Vector4f GetLightmapDecodeValues() const;
    Vector4f GetDynamicLightmapDecodeValues() const;
    void SetupLightmapDecodeValues(ShaderPassContext& context) const;
    void SetupLightmapShaderState(LightmapIndices indices, ShaderPassContext& context) const;
    void SetStaticLightmapTextures(uint32_t index, ShaderPassContext& context) const;
    void SetRealtimeLightmapTextures(uint32_t index, ShaderPassContext& context) const;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    void RebuildTextureIDCache();

    EnlightenSceneMapping m_EnlightenSceneMapping;
    PPtr<LightProbesReference> m_LightProbes;
    LightmapDataArray m_Lightmaps;
    int32_t m_LightmapsMode = 1;
    GISettings m_GISettings;
    int32_t m_RuntimeCPUUsage = 25;

    dynamic_array<LightmapTextureIDs> m_LightmapTextureIDs;
    dynamic_array<SceneRange> m_LightmapSceneRanges;
    dynamic_array<RealtimeLightmapTextureIDs> m_RealtimeTextureIDs;
};

// The current scene's settings (slot 25), or null.
LightmapSettings* GetLightmapSettingsPtr();

// The scene callbacks, registered at start-up.
void OnSceneLoadedLightmaps(int sceneHandle, AwakeFromLoadQueue& queue, int loadingMode);
void OnSceneUnloadedLightmaps(int sceneHandle);
void RegisterLightmapSettingsCallbacks();
void UnregisterLightmapSettingsCallbacks();
// Moves the indices of every loaded renderer; nothing when both deltas are 0.
void ShiftRendererLightmapIndices(const LightmapIndexShift& staticShift, const LightmapIndexShift& realtimeShift);
// Offsets the indices of the queued renderers already in the object table.
void OffsetQueueLightmapIndices(AwakeFromLoadQueue& queue, uint32_t staticOffset, uint32_t realtimeOffset);

template <class TransferFunction> void LightmapSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    transfer.Transfer(m_EnlightenSceneMapping, "m_EnlightenSceneMapping");
    transfer.Transfer(m_LightProbes, "m_LightProbes");
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
    transfer.Transfer(m_LightmapsMode, "m_LightmapsMode");
    transfer.Align();
    transfer.Transfer(m_GISettings, "m_GISettings");
    transfer.Transfer(m_RuntimeCPUUsage, "m_RuntimeCPUUsage");
    if (transfer.IsReadingBackwardsCompatible())
    {
        if (transfer.IsVersionSmallerOrEqual(3))
            m_LightmapsMode = 1;
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            m_GISettings.m_EnableBakedLightmaps = true;
            m_GISettings.m_EnableRealtimeLightmaps = false;
        }
    }
}
