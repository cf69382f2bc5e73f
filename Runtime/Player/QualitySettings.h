#pragma once
// QualitySettings: the global manager holding the game's quality levels and
// the index of the current one. Renderers and loaders read their limits from
// the current level; a level change or a changed limit is pushed at once to
// the texture, anisotropy and LOD owners, and a changed anti-aliasing or
// vertical sync asks for the screen mode again. Owns its level list. Main
// thread only.

#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

#include <cstdint>
#include <type_traits>
#include <vector>

class RemapPPtrTransfer;

// One quality level. The in-memory order keeps vSyncCount beside
// antiAliasing; the stored order puts it after the four bools.
struct QualitySetting
{
    QualitySetting();

    QueltStr name;
    int32_t pixelLightCount;
    int32_t shadows;
    int32_t shadowResolution;
    int32_t shadowProjection;
    int32_t shadowCascades;
    float shadowDistance;
    float shadowNearPlaneOffset;
    float shadowCascade2Split;
    Vector3f shadowCascade4Split;
    int32_t blendWeights;
    int32_t textureQuality;
    int32_t anisotropicTextures;
    int32_t antiAliasing;
    int32_t vSyncCount;
    bool softParticles;
    bool softVegetation;
    bool realtimeReflectionProbes;
    bool billboardsFaceCameraPosition;
    float lodBias;
    int32_t maximumLODLevel;
    int32_t particleRaycastBudget;
    int32_t asyncUploadTimeSlice;
    int32_t asyncUploadBufferSize;

    // Brings every field into its allowed range.
    void CheckConsistency();

    static const char* GetTypeString() { return "QualitySetting"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

class QualitySettings : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(QualitySettings, GlobalGameManager, ClassID(QualitySettings), "QualitySettings")
public:
    enum
    {
        kDefaultLevelCount = 6,
        kDefaultCurrentLevel = 5,
    };
    static constexpr const char* kPreferenceKey = "QueltGraphicsQuality";

    QualitySettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~QualitySettings() override;

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // The six built-in levels, "Fastest" to "Fantastic".
    static std::vector<QualitySetting> MakeDefaultLevels();

    const QualitySetting& GetCurrentLevel() const;
    int GetCurrentIndex() const { return m_CurrentQuality; }
    int GetLevelCount() const { return int(m_QualitySettings.size()); }
    const std::vector<QualitySetting>& GetLevels() const { return m_QualitySettings; }
    void SetLevels(const std::vector<QualitySetting>& levels) { m_QualitySettings = levels; }
    std::vector<QueltStr> GetLevelNames() const;
    int GetStrippedMaximumLODLevel() const { return m_StrippedMaximumLODLevel; }
    void SetStrippedMaximumLODLevel(int level) { m_StrippedMaximumLODLevel = level; }

    void SelectLevel(int index, bool applyExpensive);
    void ApplyCurrentLevel(int previousIndex, bool applyExpensive);

    // Setters of the current level's values.
    void SetPixelLightCount(int count);
    void SetShadowProjection(int projection);
    void SetShadowCascades(int cascades);
    void SetShadowDistance(float distance);
    void SetShadowNearPlaneOffset(float offset);
    void SetShadowCascade2Split(float split);
    // The clamped splits are written back to the caller's vector too.
    void SetShadowCascade4Split(Vector3f& splits);
    void SetSoftVegetation(bool enabled);
    void SetRealtimeReflectionProbes(bool enabled);
    void SetBillboardsFaceCameraPosition(bool enabled);
    void SetAsyncUploadTimeSlice(int milliseconds);
    void SetAsyncUploadBufferSize(int megabytes);
    void SetMasterTextureLimit(int limit);
    void SetAnisotropicTextures(int mode);
    void SetLodBias(float bias);
    void SetMaximumLODLevel(int level);
    void SetParticleRaycastBudget(int budget);
    void SetBlendWeights(int weights);
    void SetVSyncCount(int count);
    void SetAntiAliasing(int samples);

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    QualitySetting& CurrentLevelForWrite();
    // The cheap part after a changed value: clamp, then push the limits.
    void ApplyChangedCheapValue();
    void ApplyChangedScreenValue();
    void ClampCurrentIndex();
    template <class TransferFunction> void TransferOldVersions(TransferFunction& transfer);

    std::vector<QualitySetting> m_QualitySettings;
    int32_t m_StrippedMaximumLODLevel;
    int32_t m_CurrentQuality;
};

QualitySettings& GetQualitySettings();
// Null before the global managers are loaded.
QualitySettings* GetQualitySettingsPtr();
// "shadowDistance" of the current level.
float GetCurrentShadowDistance();
// Requests the screen's current mode again, so that the back buffer picks
// up the current anti-aliasing and vertical sync.
void ReapplyScreenMode();

template <class TransferFunction> void QualitySetting::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(name, "name", kSettingFieldFlag);
    transfer.Align();
    transfer.Transfer(pixelLightCount, "pixelLightCount", kSettingFieldFlag);
    transfer.Transfer(shadows, "shadows", kSettingFieldFlag);
    transfer.Transfer(shadowResolution, "shadowResolution", kSettingFieldFlag);
    transfer.Transfer(shadowProjection, "shadowProjection", kSettingFieldFlag);
    transfer.Transfer(shadowCascades, "shadowCascades", kSettingFieldFlag);
    transfer.Transfer(shadowDistance, "shadowDistance", kSettingFieldFlag);
    transfer.Transfer(shadowNearPlaneOffset, "shadowNearPlaneOffset", kSettingFieldFlag);
    transfer.Transfer(shadowCascade2Split, "shadowCascade2Split", kSettingFieldFlag);
    transfer.Transfer(shadowCascade4Split, "shadowCascade4Split", kSettingFieldFlag);
    transfer.Transfer(blendWeights, "blendWeights", kSettingFieldFlag);
    transfer.Transfer(textureQuality, "textureQuality", kSettingFieldFlag);
    transfer.Transfer(anisotropicTextures, "anisotropicTextures", kSettingFieldFlag);
    transfer.Transfer(antiAliasing, "antiAliasing", kSettingFieldFlag);
    transfer.Transfer(softParticles, "softParticles", kSettingFieldFlag);
    transfer.Transfer(softVegetation, "softVegetation", kSettingFieldFlag | kHideInEditorMask);
    transfer.Transfer(realtimeReflectionProbes, "realtimeReflectionProbes", kSettingFieldFlag);
    transfer.Transfer(billboardsFaceCameraPosition, "billboardsFaceCameraPosition", kSettingFieldFlag);
    transfer.Align();
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        // The first layout stored only whether to wait for the vertical blank.
        bool syncToVBL = false;
        transfer.Transfer(syncToVBL, "syncToVBL");
        vSyncCount = syncToVBL ? 1 : 0;
    }
    else
        transfer.Transfer(vSyncCount, "vSyncCount", kSettingFieldFlag);
    transfer.Transfer(lodBias, "lodBias", kSettingFieldFlag);
    transfer.Transfer(maximumLODLevel, "maximumLODLevel", kSettingFieldFlag);
    transfer.Transfer(particleRaycastBudget, "particleRaycastBudget", kSettingFieldFlag);
    transfer.Transfer(asyncUploadTimeSlice, "asyncUploadTimeSlice", kSettingFieldFlag);
    transfer.Transfer(asyncUploadBufferSize, "asyncUploadBufferSize", kSettingFieldFlag);
    transfer.Align();
}

template <class TransferFunction> void QualitySettings::Transfer(TransferFunction& transfer)
{
    if constexpr (std::is_same<TransferFunction, RemapPPtrTransfer>::value)
    {
        // The settings hold no references: the pass only marks the group.
        transfer.PushMetaFlag(0x800);
        transfer.PopMetaFlag();
        return;
    }
    else
    {
        Super::Transfer(transfer);
        transfer.SetVersion(5);
        transfer.Transfer(m_CurrentQuality, "m_CurrentQuality", kSettingFieldFlag);
        transfer.Transfer(m_QualitySettings, "m_QualitySettings", kSettingFieldFlag);
        transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
        if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(4))
            TransferOldVersions(transfer);
    }
}

template <class TransferFunction> void QualitySettings::TransferOldVersions(TransferFunction& transfer)
{
    if (transfer.IsVersionSmallerOrEqual(3))
    {
        // The levels were six named fields; each reads over its default.
        std::vector<QualitySetting> levels = MakeDefaultLevels();
        static const char* const kOldFieldNames[kDefaultLevelCount] = {"Fastest", "Fast",      "Simple",
                                                                       "Good",    "Beautiful", "Fantastic"};
        for (int i = 0; i < kDefaultLevelCount; ++i)
        {
            transfer.Transfer(levels[i], kOldFieldNames[i]);
            if (transfer.IsVersionSmallerOrEqual(2))
                levels[i].shadowProjection = 0;
        }
        m_QualitySettings = levels;
    }

    int32_t defaultStandaloneQuality = 3;
    int32_t defaultKorvoViewQuality = 3;
    int32_t defaultMobileQuality = 2;
    int32_t editorQuality = 0;
    transfer.Transfer(defaultStandaloneQuality, "m_DefaultStandaloneQuality");
    transfer.Transfer(defaultKorvoViewQuality, "m_DefaultKorvoViewQuality");
    transfer.Transfer(defaultMobileQuality, "m_DefaultMobileQuality");
    transfer.Transfer(editorQuality, "m_EditorQuality");
    // The standalone default is the one a desktop player starts with.
    m_CurrentQuality = defaultStandaloneQuality;

    if (m_QualitySettings.size() == size_t(kDefaultLevelCount))
    {
        static const char* const kNames[kDefaultLevelCount] = {"Fastest", "Fast",      "Simple",
                                                               "Good",    "Beautiful", "Fantastic"};
        for (int i = 0; i < kDefaultLevelCount; ++i)
            m_QualitySettings[size_t(i)].name = kNames[i];
    }
}
