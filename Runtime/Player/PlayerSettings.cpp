#include "Runtime/Player/PlayerSettings.h"

#include "Runtime/Core/Logging/LogFile.h"
#include "Runtime/Meshes/Skinning.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Player/Services/IHardwareCursor.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/Services/IPlayerSettingsValues.h"

#include <cmath>

QUELT_REGISTER_CORE_CLASS(PlayerSettings, &PlayerSettings::InitializeClass, &PlayerSettings::PostInitializeClass,
                          nullptr);

namespace
{
// The awake modes of the loads that install the default cursor.
const int kCursorAwakeModeFirst = 1;
const int kCursorAwakeModeSecond = 2;

// The listed ratios in the order they are tried.
const float kRatio4x3 = 4.0f / 3.0f;
const float kRatio5x4 = 1.25f;
const float kRatio16x10 = 1.6f;
const float kRatio16x9 = 16.0f / 9.0f;
const float kRatioTolerance = 0.05f;

int ClampInt(int value, int low, int high)
{
    return value < low ? low : (value > high ? high : value);
}

// The services below read slot 0 on every call, so they never outlive the
// settings they answer for.
PlayerLogSetting QueryPlayerLog()
{
    const PlayerSettings* settings = GetPlayerSettings();
    if (settings == nullptr)
        return kPlayerSettingsMissing;
    return settings->usePlayerLog ? kPlayerLogEnabled : kPlayerLogDisabled;
}

int StoredColorSpace(const Object& playerSettings)
{
    if (!playerSettings.IsDerivedFrom(ClassID(PlayerSettings)))
        return kGammaColorSpace;
    return static_cast<const PlayerSettings&>(playerSettings).m_ActiveColorSpace;
}

class SlotPlayerSettingsValues : public IPlayerSettingsValues
{
public:
    bool GetVirtualRealitySupported() const override
    {
        const PlayerSettings* settings = GetPlayerSettings();
        return settings != nullptr && settings->virtualRealitySupported;
    }
};

SlotPlayerSettingsValues gSlotValues;

int SkinningBonesPerVertex()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetCurrentLevel().blendWeights : 4;
}

bool SkinningOnGPU()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr && settings->GetGPUSkinning();
}

void InstallPlayerSettingsServices()
{
    SkinningSettingsHooks skinning;
    skinning.bonesPerVertex = &SkinningBonesPerVertex;
    skinning.gpuSkinning = &SkinningOnGPU;
    SetSkinningSettingsHooks(skinning);
    SetPlayerLogSettingQuery(&QueryPlayerLog);
    SetPlayerSettingsColorSpaceFunction(&StoredColorSpace);
    SetPlayerSettingsValues(&gSlotValues);
}
} // namespace

PlayerSettings::PlayerSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), preloadedAssets(kMemDynamicArray)
{
    // Reset gives every field the table's defaults; the constructed members
    // (strings, references, ratios, the list) keep what construction gave them.
    Reset();
}

PlayerSettings::~PlayerSettings() = default;

void PlayerSettings::InitializeClass()
{
    RegisterAllowNameConversion("PlayerSettings", "defaultWebScreenWidth", "defaultScreenWidthWeb");
    RegisterAllowNameConversion("PlayerSettings", "defaultWebScreenHeight", "defaultScreenHeightWeb");
    RegisterAllowNameConversion("PlayerSettings", "iPhoneBundleIdentifier", "bundleIdentifier");
    RegisterAllowNameConversion("PlayerSettings", "iPhoneBundleVersion", "bundleVersion");
    RegisterAllowNameConversion("PlayerSettings", "enableHWStatistics", "submitAnalytics");
}

void PlayerSettings::PostInitializeClass()
{
    if (PlayerSettings* settings = GetPlayerSettings())
        settings->InstallDefaultCursor();
}

void PlayerSettings::Reset()
{
    GlobalGameManager::Reset();
    AndroidProfiler = false;
    defaultScreenOrientation = 4;
    targetDevice = 2;
    useOnDemandResources = false;
    accelerometerFrequency = 60;
    defaultCursor = TexturePPtr();
    cursorHotspot = Vector2f(0.0f, 0.0f);
    m_ShowQueltSplashScreen = true;
    m_VirtualRealitySplashScreen = TexturePPtr();
    defaultScreenWidth = 1024;
    defaultScreenHeight = 768;
    defaultScreenWidthWeb = 960;
    defaultScreenHeightWeb = 600;
    m_RenderingPath = 1;
    m_MobileRenderingPath = 1;
    m_ActiveColorSpace = kGammaColorSpace;
    m_MTRendering = true;
    m_MobileMTRendering = false;
    m_Stereoscopic3D = false;
    iosShowActivityIndicatorOnLoading = -1;
    androidShowActivityIndicatorOnLoading = -1;
    iosAppInBackgroundBehavior = 0;
    displayResolutionDialog = 1;
    iosAllowHTTPDownload = true;
    allowedAutorotateToPortrait = true;
    allowedAutorotateToPortraitUpsideDown = true;
    allowedAutorotateToLandscapeRight = true;
    allowedAutorotateToLandscapeLeft = true;
    useOSAutorotation = true;
    use32BitDisplayBuffer = true;
    disableDepthAndStencilBuffers = false;
    defaultIsFullScreen = true;
    defaultIsNativeResolution = true;
    runInBackground = false;
    captureSingleScreen = false;
    overrideIPodMusic = false;
    prepareIOSForRecording = false;
    submitAnalytics = true;
    usePlayerLog = true;
    bakeCollisionMeshes = false;
    forceSingleInstance = false;
    resizableWindow = false;
    useMacAppStoreValidation = false;
    gpuSkinning = false;
    xboxPIXTextureCapture = false;
    xboxEnableAvatar = false;
    xboxEnableKinect = false;
    xboxEnableKinectAutoTracking = false;
    xboxEnableFitness = false;
    visibleInBackground = false;
    allowFullscreenSwitch = true;
    macFullscreenMode = 2;
    d3d9FullscreenMode = 1;
    d3d11FullscreenMode = 1;
    xboxSpeechDB = 0;
    xboxEnableHeadOrientation = false;
    xboxEnableGuest = false;
    xboxEnablePIXSampling = false;
    n3dsDisableStereoscopicView = false;
    n3dsEnableSharedListOpt = true;
    n3dsEnableVSync = false;
    uiUse16BitDepthBuffer = false;
    ignoreAlphaClear = false;
    xboxOneResolution = 0;
    videoMemoryForVertexBuffers = 0;
    psp2PowerMode = 0;
    psp2AcquireBGM = true;
    wiiUTVResolution = 0;
    wiiUGamePadMSAA = 1;
    wiiUSupportsNunchuk = false;
    wiiUSupportsClassicController = false;
    wiiUSupportsBalanceBoard = false;
    wiiUSupportsMotionPlus = false;
    wiiUSupportsProController = false;
    wiiUAllowScreenCapture = true;
    wiiUControllerCount = 0;
    bundleIdentifier = "com.Company.ProductName";
    bundleVersion = "1.0";
    metroEnableIndependentInputSource = false;
    metroEnableLowLatencyPresentationAPI = false;
    xboxOneDisableKinectGpuReservation = false;
    virtualRealitySupported = false;
    cloudEnabled = false;
}

void PlayerSettings::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    m_RenderingPath = ClampInt(m_RenderingPath, 0, kRenderingPathCount - 1);
    m_ActiveColorSpace = ClampInt(m_ActiveColorSpace, kGammaColorSpace, kLinearColorSpace);
}

void PlayerSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    GlobalGameManager::AwakeFromLoad(mode);
    InstallPlayerSettingsServices();
    const bool cursorMode = int(mode) == kCursorAwakeModeFirst || int(mode) == kCursorAwakeModeSecond;
    if (cursorMode && GetHardwareCursor().IsGfxDeviceCreated())
        InstallDefaultCursor();
}

int PlayerSettings::GetValidatedColorSpace() const
{
    return GraphicsCapsHaveSRGB() ? m_ActiveColorSpace : int(kGammaColorSpace);
}

bool PlayerSettings::IsAspectRatioAllowed(int32_t width, int32_t height) const
{
    const struct
    {
        float ratio;
        bool allowed;
    } kListed[] = {
        {kRatio4x3, m_SupportedAspectRatios.ratio4x3},
        {kRatio5x4, m_SupportedAspectRatios.ratio5x4},
        {kRatio16x10, m_SupportedAspectRatios.ratio16x10},
        {kRatio16x9, m_SupportedAspectRatios.ratio16x9},
    };
    if (width == 0 || height == 0)
        return m_SupportedAspectRatios.others;
    const float aspect = float(width) / float(height);
    bool matched = false;
    for (const auto& listed : kListed)
    {
        if (std::fabs(aspect - listed.ratio) < kRatioTolerance)
        {
            matched = true;
            if (listed.allowed)
                return true;
        }
    }
    return matched ? false : m_SupportedAspectRatios.others;
}

void PlayerSettings::InstallDefaultCursor()
{
    Object* texture = PPtrBase::Dereference(defaultCursor.GetInstanceID());
    // A reference that names no texture shows the system arrow.
    if (texture != nullptr && !texture->IsDerivedFrom(ClassID(Texture2D)))
        texture = nullptr;
    GetHardwareCursor().SetDefaultHardwareCursor(texture, cursorHotspot);
}

// Every transfer kind but the big-endian writer, which stores nothing.
void PlayerSettings::VirtualRedirectTransfer(StreamedBinaryWrite<true>&) {}
void PlayerSettings::VirtualRedirectTransfer(StreamedBinaryRead<true>& transfer)
{
    TransferObjectRoot(transfer, *this);
}
void PlayerSettings::VirtualRedirectTransfer(StreamedBinaryRead<false>& transfer)
{
    TransferObjectRoot(transfer, *this);
}
void PlayerSettings::VirtualRedirectTransfer(StreamedBinaryWrite<false>& transfer)
{
    TransferObjectRoot(transfer, *this);
}
QUELT_IMPLEMENT_REDIRECT_PROXY(PlayerSettings)
QUELT_IMPLEMENT_REDIRECT_SAFE(PlayerSettings)
QUELT_IMPLEMENT_REDIRECT_REMAP(PlayerSettings)

PlayerSettings* GetPlayerSettings()
{
    return static_cast<PlayerSettings*>(GetManagerPtrFromContext(ManagerContext::kPlayerSettings));
}
