/*
 * Keeps a list of quality levels and the index of the current one, and passes the current level's
 * values on to the systems that use them. Values come from loaded data, the default table or the
 * setters, and CheckConsistency pulls many of them into range. ApplyCurrentLevel pushes the
 * texture and LOD values out, while anti-aliasing and vertical sync take effect through a new
 * request for the screen mode. Other values are simply stored and read through GetCurrentLevel.
 * The chosen index is also kept in the player preferences and overrides the loaded one on awake.
 */
#include "Runtime/Player/QualitySettings.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Player/Services/ILODGroupManager.h"
#include "Runtime/Player/Services/IPlayerPrefs.h"
#include "Runtime/Player/Services/IPlayerSettingsValues.h"
#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Player/Services/ITextureSettings.h"
#include "Runtime/Player/Services/IVRScreenChange.h"

#include <algorithm>

QUELT_REGISTER_CORE_CLASS(QualitySettings, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(QualitySettings)

namespace
{
int ClampInt(int value, int low, int high)
{
    return value < low ? low : (value > high ? high : value);
}

float ClampUnit(float value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

// 1, 2 or 4: three is not a valid count and rounds down.
int ClampOneTwoFour(int value)
{
    // Clamping first leaves 3 as the only value to correct: 9 gives 4, -5 gives 1 and 3 gives 2.
    value = ClampInt(value, 1, 4);
    return value == 3 ? 2 : value;
}

// Rounds down to 0, 2, 4 or 8 samples: 1 gives 0, 3 gives 2, 7 gives 4 and 16 gives 8.
int ClampAntiAliasing(int samples)
{
    if (samples < 2)
        return 0;
    if (samples < 4)
        return 2;
    if (samples < 8)
        return 4;
    return 8;
}
} // namespace

// These values match the "Good" row of the default table, apart from the name. The four-cascade
// splits are running fractions of about 1/15, 3/15 and 7/15, which makes each band twice as long
// as the one before it.
QualitySetting::QualitySetting()
    : pixelLightCount(2), shadows(2), shadowResolution(1), shadowProjection(1), shadowCascades(2),
      shadowDistance(40.0f), shadowNearPlaneOffset(2.0f), shadowCascade2Split(1.0f / 3.0f),
      shadowCascade4Split(0.06666667f, 0.2f, 0.46666667f), blendWeights(2), textureQuality(0), anisotropicTextures(1),
      antiAliasing(0), vSyncCount(1), softParticles(false), softVegetation(true), realtimeReflectionProbes(true),
      billboardsFaceCameraPosition(true), lodBias(1.0f), maximumLODLevel(0), particleRaycastBudget(256),
      asyncUploadTimeSlice(2), asyncUploadBufferSize(4)
{
}

// Bad values are moved to the nearest valid one rather than refused. Setters that store their
// argument unchecked and then call one of the ApplyChanged methods rely on this, so a new field
// with a limited range needs a step here.
void QualitySetting::CheckConsistency()
{
    pixelLightCount = std::max(pixelLightCount, 0);
    shadows = ClampInt(shadows, 0, 2);
    shadowResolution = ClampInt(shadowResolution, 0, 3);
    shadowProjection = ClampInt(shadowProjection, 0, 1);
    shadowCascades = ClampOneTwoFour(shadowCascades);
    if (shadowDistance < 0.0f)
        shadowDistance = 0.0f;
    if (shadowNearPlaneOffset < 0.0f)
        shadowNearPlaneOffset = 0.0f;
    blendWeights = ClampOneTwoFour(blendWeights);
    textureQuality = ClampInt(textureQuality, 0, 10);
    anisotropicTextures = ClampInt(anisotropicTextures, 0, 2);
    antiAliasing = ClampAntiAliasing(antiAliasing);
    vSyncCount = ClampInt(vSyncCount, 0, 2);
    // Written so that NaN fails the test too.
    if (!(lodBias > 0.0f))
        lodBias = 0.0f;
    maximumLODLevel = ClampInt(maximumLODLevel, 0, 7);
}

// The list starts empty and is filled by loading, Reset or CheckConsistency, so methods that index
// it must allow for an empty one.
QualitySettings::QualitySettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_StrippedMaximumLODLevel(0), m_CurrentQuality(0)
{
}

QualitySettings::~QualitySettings() = default;

std::vector<QualitySetting> QualitySettings::MakeDefaultLevels()
{
    // The rows below are filled by position, so the order of these members must match the columns
    // of the table.
    struct Row
    {
        const char* name;
        int pixelLights, shadows, shadowResolution, cascades;
        float shadowDistance;
        int blendWeights, textureQuality, aniso, antiAliasing;
        bool softParticles, softVegetation, reflectionProbes, billboards;
        int vSync;
        float lodBias;
        int raycastBudget;
    };
    // A row's position is its level index, and CheckConsistency picks row 3 by number, so
    // reordering the rows changes its fallback.
    static const Row kRows[kDefaultLevelCount] = {
        {"Fastest", 0, 0, 0, 1, 15.0f, 1, 1, 0, 0, false, false, false, false, 0, 0.3f, 4},
        {"Fast", 0, 0, 0, 1, 20.0f, 2, 0, 0, 0, false, false, false, false, 0, 0.4f, 16},
        {"Simple", 1, 1, 0, 1, 20.0f, 2, 0, 1, 0, false, false, false, false, 0, 0.7f, 64},
        {"Good", 2, 2, 1, 2, 40.0f, 2, 0, 1, 0, false, true, true, true, 1, 1.0f, 256},
        {"Beautiful", 3, 2, 2, 2, 70.0f, 4, 0, 2, 2, true, true, true, true, 1, 1.5f, 1024},
        {"Fantastic", 4, 2, 2, 4, 150.0f, 4, 0, 2, 2, true, true, true, true, 1, 2.0f, 4096},
    };
    // Each level starts from the constructor's values. Fields without a column, such as the shadow
    // projection, the cascade splits and the upload settings, keep them.
    std::vector<QualitySetting> levels(kDefaultLevelCount);
    for (int i = 0; i < kDefaultLevelCount; ++i)
    {
        const Row& r = kRows[i];
        QualitySetting& q = levels[size_t(i)];
        q.name = r.name;
        q.pixelLightCount = r.pixelLights;
        q.shadows = r.shadows;
        q.shadowResolution = r.shadowResolution;
        q.shadowCascades = r.cascades;
        q.shadowDistance = r.shadowDistance;
        q.blendWeights = r.blendWeights;
        q.textureQuality = r.textureQuality;
        q.anisotropicTextures = r.aniso;
        q.antiAliasing = r.antiAliasing;
        q.softParticles = r.softParticles;
        q.softVegetation = r.softVegetation;
        q.realtimeReflectionProbes = r.reflectionProbes;
        q.billboardsFaceCameraPosition = r.billboards;
        q.vSyncCount = r.vSync;
        q.lodBias = r.lodBias;
        q.particleRaycastBudget = r.raycastBudget;
    }
    return levels;
}

void QualitySettings::Reset()
{
    GlobalGameManager::Reset();
    m_QualitySettings = MakeDefaultLevels();
    m_CurrentQuality = kDefaultCurrentLevel;
}

void QualitySettings::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    // An empty list gets the single level "Good", row 3 of the table, so that there is a current
    // level afterwards.
    if (m_QualitySettings.empty())
        m_QualitySettings.push_back(MakeDefaultLevels()[3]);
    for (QualitySetting& level : m_QualitySettings)
        level.CheckConsistency();
    // Comes after the list is final, since the valid range depends on its length: index 5 with
    // three levels becomes 2.
    ClampCurrentIndex();
}

void QualitySettings::ClampCurrentIndex()
{
    // The empty list is handled apart because its upper bound would be -1, and ClampInt would then
    // return -1 for index 0.
    m_CurrentQuality = m_QualitySettings.empty() ? 0 : ClampInt(m_CurrentQuality, 0, GetLevelCount() - 1);
}

void QualitySettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    GlobalGameManager::AwakeFromLoad(mode);
    // The loader runs CheckConsistency first; a manager woken without it
    // still must not index an empty list.
    if (m_QualitySettings.empty())
        CheckConsistency();
    // The loaded index is only the fallback for a missing preference. A stored index can exceed
    // the list of this build, hence the clamp that follows: 5 with three levels gives 2.
    m_CurrentQuality = PlayerPrefs::GetInt(kPreferenceKey, m_CurrentQuality);
    ClampCurrentIndex();
    // False keeps the awake from requesting a screen mode. SetupScreenFromPreferences also wakes
    // this manager and sets the screen itself afterwards.
    ApplyCurrentLevel(m_CurrentQuality, false);
}

const QualitySetting& QualitySettings::GetCurrentLevel() const
{
    if (m_QualitySettings.empty())
    {
        // Static, so the returned reference outlives the call. This const reader cannot repair an
        // empty list as CurrentLevelForWrite does.
        static const QualitySetting kNoLevel;
        return kNoLevel;
    }
    // Clamps the index for this read alone and leaves the member unchanged.
    return m_QualitySettings[size_t(ClampInt(m_CurrentQuality, 0, GetLevelCount() - 1))];
}

// The setters go through here: it first makes sure that a level exists and the index is valid, so
// the write always lands in the list. The reference holds only while the list is not resized.
QualitySetting& QualitySettings::CurrentLevelForWrite()
{
    if (m_QualitySettings.empty())
        CheckConsistency();
    ClampCurrentIndex();
    return m_QualitySettings[size_t(m_CurrentQuality)];
}

// Names come in level order, so a position in the result is an index SelectLevel accepts.
std::vector<QueltStr> QualitySettings::GetLevelNames() const
{
    std::vector<QueltStr> names;
    names.reserve(m_QualitySettings.size());
    for (const QualitySetting& level : m_QualitySettings)
        names.push_back(level.name);
    return names;
}

void QualitySettings::SelectLevel(int index, bool applyExpensive)
{
    // Taken before the index changes, because ApplyCurrentLevel compares the old level with the
    // new one.
    const int previous = m_CurrentQuality;
    m_CurrentQuality = index;
    ClampCurrentIndex();
    // Stored after the clamp, so the preference holds a usable index: asking for 9 of six levels
    // stores 5.
    PlayerPrefs::SetInt(kPreferenceKey, m_CurrentQuality);
    ApplyCurrentLevel(previous, applyExpensive);
}

void QualitySettings::ApplyCurrentLevel(int previousIndex, bool applyExpensive)
{
    const QualitySetting& level = GetCurrentLevel();
    ITextureSettings& textures = GetTextureSettings();
    textures.SetAnisoLimit(level.anisotropicTextures);
    textures.SetMasterTextureLimit(level.textureQuality, true);
    if (ILODGroupManager* lod = GetLODGroupManager())
    {
        lod->SetLODBias(level.lodBias);
        // A build that stripped the finer LOD levels cannot show them.
        int maximumLOD = level.maximumLODLevel;
        // While the world plays, the higher of the two limits wins: a level allowing 0 in a build
        // stripped up to 2 gets 2. The level's own value is not altered.
        if (Quelt::GameObject::IsWorldPlaying())
            maximumLOD = std::max(maximumLOD, int(m_StrippedMaximumLODLevel));
        lod->SetMaximumLODLevel(maximumLOD);
    }

    if (!applyExpensive)
        return;
    // An unknown previous level has nothing to compare with.
    if (previousIndex < 0 || previousIndex >= GetLevelCount())
        return;
    const QualitySetting& previous = m_QualitySettings[size_t(previousIndex)];
    // Going from "Good" to "Beautiful" raises anti-aliasing from 0 to 2 and requests the screen
    // mode again; "Beautiful" to "Fantastic" shares both values and does not.
    if (previous.antiAliasing != level.antiAliasing || previous.vSyncCount != level.vSyncCount)
        ReapplyScreenMode();
}

// For values that need no new screen mode. The check runs before the apply, so the other systems
// receive the corrected value and not the raw one a setter stored.
void QualitySettings::ApplyChangedCheapValue()
{
    CheckConsistency();
    ApplyCurrentLevel(m_CurrentQuality, false);
}

// Requests the screen mode without pushing the texture and LOD values, which the two setters that
// use this do not touch.
void QualitySettings::ApplyChangedScreenValue()
{
    CheckConsistency();
    ReapplyScreenMode();
}

// The setters from here to the upload buffer size only store their value; nothing is pushed, so
// readers see it when they next ask for the current level.
void QualitySettings::SetPixelLightCount(int count)
{
    CurrentLevelForWrite().pixelLightCount = count;
}

void QualitySettings::SetShadowProjection(int projection)
{
    CurrentLevelForWrite().shadowProjection = ClampInt(projection, 0, 1);
}

void QualitySettings::SetShadowCascades(int cascades)
{
    CurrentLevelForWrite().shadowCascades = ClampOneTwoFour(cascades);
}

void QualitySettings::SetShadowDistance(float distance)
{
    CurrentLevelForWrite().shadowDistance = distance < 0.0f ? 0.0f : distance;
}

void QualitySettings::SetShadowNearPlaneOffset(float offset)
{
    CurrentLevelForWrite().shadowNearPlaneOffset = offset < 0.0f ? 0.0f : offset;
}

void QualitySettings::SetShadowCascade2Split(float split)
{
    CurrentLevelForWrite().shadowCascade2Split = ClampUnit(split);
}

// The clamped splits are written back to the caller's vector as well: (1.5, 0.2, -1) comes back as
// (1, 0.2, 0).
void QualitySettings::SetShadowCascade4Split(Vector3f& splits)
{
    splits = Vector3f(ClampUnit(splits.x), ClampUnit(splits.y), ClampUnit(splits.z));
    CurrentLevelForWrite().shadowCascade4Split = splits;
}

void QualitySettings::SetSoftVegetation(bool enabled)
{
    CurrentLevelForWrite().softVegetation = enabled;
}

void QualitySettings::SetRealtimeReflectionProbes(bool enabled)
{
    CurrentLevelForWrite().realtimeReflectionProbes = enabled;
}

void QualitySettings::SetBillboardsFaceCameraPosition(bool enabled)
{
    CurrentLevelForWrite().billboardsFaceCameraPosition = enabled;
}

// Limited to 1 to 33 as it is stored; QualityAsyncUploadSource hands the result to the preload
// manager.
void QualitySettings::SetAsyncUploadTimeSlice(int milliseconds)
{
    CurrentLevelForWrite().asyncUploadTimeSlice = ClampInt(milliseconds, 1, 33);
}

void QualitySettings::SetAsyncUploadBufferSize(int megabytes)
{
    CurrentLevelForWrite().asyncUploadBufferSize = ClampInt(megabytes, 2, 512);
}

void QualitySettings::SetMasterTextureLimit(int limit)
{
    QualitySetting& level = CurrentLevelForWrite();
    // The comparison uses the raw argument. A limit of 12 is stored, corrected to 10 and applied;
    // asking for 12 again differs from 10 and applies once more.
    if (level.textureQuality == limit)
        return;
    level.textureQuality = limit;
    ApplyChangedCheapValue();
}

void QualitySettings::SetAnisotropicTextures(int mode)
{
    QualitySetting& level = CurrentLevelForWrite();
    if (level.anisotropicTextures == mode)
        return;
    level.anisotropicTextures = mode;
    ApplyChangedCheapValue();
}

void QualitySettings::SetLodBias(float bias)
{
    QualitySetting& level = CurrentLevelForWrite();
    // NaN never compares equal, so it always counts as a change.
    if (level.lodBias == bias)
        return;
    level.lodBias = bias;
    ApplyChangedCheapValue();
}

void QualitySettings::SetMaximumLODLevel(int level)
{
    QualitySetting& current = CurrentLevelForWrite();
    if (current.maximumLODLevel == level)
        return;
    // Stores the requested level only; the limit for stripped builds is added when the value is
    // applied.
    current.maximumLODLevel = level;
    ApplyChangedCheapValue();
}

void QualitySettings::SetParticleRaycastBudget(int budget)
{
    QualitySetting& level = CurrentLevelForWrite();
    if (level.particleRaycastBudget == budget)
        return;
    level.particleRaycastBudget = budget;
    ApplyChangedCheapValue();
}

void QualitySettings::SetBlendWeights(int weights)
{
    QualitySetting& level = CurrentLevelForWrite();
    if (level.blendWeights == weights)
        return;
    // A count of 3 is stored here for a moment and becomes 2 in the consistency check.
    level.blendWeights = weights;
    ApplyChangedCheapValue();
}

void QualitySettings::SetVSyncCount(int count)
{
    QualitySetting& level = CurrentLevelForWrite();
    if (level.vSyncCount == count)
        return;
    // Takes the screen path, as vertical sync is one of the two values that need the mode
    // requested again.
    level.vSyncCount = count;
    ApplyChangedScreenValue();
}

void QualitySettings::SetAntiAliasing(int samples)
{
    QualitySetting& level = CurrentLevelForWrite();
    if (level.antiAliasing == samples)
        return;
    // Stored raw and rounded before the screen request: 6 samples become 4.
    level.antiAliasing = samples;
    ApplyChangedScreenValue();
}

// For callers that know the manager is loaded; code that may run earlier uses the pointer form
// below and tests for null.
QualitySettings& GetQualitySettings()
{
    return static_cast<QualitySettings&>(*GetManagerFromContext(ManagerContext::kQualitySettings));
}

QualitySettings* GetQualitySettingsPtr()
{
    return static_cast<QualitySettings*>(GetManagerPtrFromContext(ManagerContext::kQualitySettings));
}

float GetCurrentShadowDistance()
{
    return GetQualitySettings().GetCurrentLevel().shadowDistance;
}

void ReapplyScreenMode()
{
    ScreenManager& screen = GetScreenManager();
    // A value of -1 means nothing is pending for that part of the mode.
    const int requestedWidth = screen.GetRequestedWidth();
    const int requestedHeight = screen.GetRequestedHeight();
    const int requestedFullScreen = screen.GetRequestedFullscreen();
    const int requestedRefreshRate = screen.GetRequestedRefreshRate();
    // A pending request takes precedence over the current state, so this call does not undo it:
    // with 1280x720 requested on a 1920x1080 screen, 1280x720 is requested again. Each part is
    // decided on its own.
    const int width = requestedWidth != -1 ? requestedWidth : screen.GetWidth();
    const int height = requestedHeight != -1 ? requestedHeight : screen.GetHeight();
    // The request has three states, -1, 0 and 1, so it must be compared with -1 before it is read
    // as a boolean.
    const bool fullScreen = requestedFullScreen != -1 ? requestedFullScreen != 0 : screen.IsFullscreen();
    const int refreshRate =
        requestedRefreshRate != -1 ? requestedRefreshRate : screen.GetCurrentResolution().refreshRate;
    screen.RequestResolution(width, height, fullScreen ? 1 : 0, refreshRate);

    IVRScreenChange* vr = GetVRScreenChange();
    // The VR side is told after the request is made, and only when the player settings support
    // virtual reality.
    if (vr != nullptr && GetPlayerSettingsValues().GetVirtualRealitySupported())
        vr->OnScreenChanged();
}
