#pragma once
// PlayerSettings: the global manager of the game's player configuration as
// the editor built it: company and product names, the default screen size
// and mode, the launcher policy, window behaviour, the default cursor, the
// rendering path and colour space, the log and analytics switches, VR
// support, the cloud identity, and the fields only other platforms' players
// use, which are kept so that the stored layout stays complete. Owns its
// strings and its preloaded list.
//
// The stored fields are public members under their stored names; after
// loading only runInBackground and displayResolutionDialog change. Read once
// from "globalgamemanagers". Main thread only; the accessors take no lock.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

#include <cstdint>

// The stored type of a texture reference; the textures themselves belong to
// the graphics layer, which the settings only name.
struct PlayerSettingsTextureReference
{
    static const char* GetPPtrTypeString() { return "PPtr<Texture2D>"; }
};

// Which display aspect ratios the game offers; all on when constructed.
struct AspectRatios
{
    bool ratio4x3 = true;
    bool ratio5x4 = true;
    bool ratio16x10 = true;
    bool ratio16x9 = true;
    bool others = true;

    static const char* GetTypeString() { return "AspectRatios"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(ratio4x3, "4:3");
        transfer.Transfer(ratio5x4, "5:4");
        transfer.Transfer(ratio16x10, "16:10");
        transfer.Transfer(ratio16x9, "16:9");
        transfer.Transfer(others, "Others");
        transfer.Align();
    }
};

class PlayerSettings : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(PlayerSettings, GlobalGameManager, ClassID(PlayerSettings), "PlayerSettings")
public:
    typedef PPtr<PlayerSettingsTextureReference> TexturePPtr;

    enum
    {
        kVersion = 8,
        kRenderingPathCount = 4,
    };

    PlayerSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PlayerSettings() override;

    // The renames of older files; called once at engine start-up.
    static void InitializeClass();
    // Installs the default cursor once the graphics device exists.
    static void PostInitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;

    int GetRenderingPath() const { return m_RenderingPath; }
    // The stored colour space where the device renders to sRGB targets,
    // gamma (0) otherwise.
    int GetValidatedColorSpace() const;
    // The same answer, under the name the script bindings know it by.
    int GetColorSpaceForDevice() const { return GetValidatedColorSpace(); }
    bool GetSubmitAnalytics() const { return submitAnalytics; }
    // Whether a resolution passes m_SupportedAspectRatios: a ratio within
    // 0.05 of a listed one follows that ratio's switch (either of two close
    // ones will do); anything else, a zero side included, follows "Others".
    bool IsAspectRatioAllowed(int32_t width, int32_t height) const;
    // Resolves defaultCursor and hands it with cursorHotspot to the shell.
    void InstallDefaultCursor();

    // The fields the Windows player acts on.
    const QueltStr& GetCompanyName() const { return companyName; }
    const QueltStr& GetProductName() const { return productName; }
    void SetProductName(const QueltStr& value) { productName = value; }
    int GetDefaultScreenWidth() const { return defaultScreenWidth; }
    int GetDefaultScreenHeight() const { return defaultScreenHeight; }
    bool GetDefaultIsFullScreen() const { return defaultIsFullScreen; }
    bool GetDefaultIsNativeResolution() const { return defaultIsNativeResolution; }
    int GetDisplayResolutionDialog() const { return displayResolutionDialog; }
    void SetDisplayResolutionDialog(int value) { displayResolutionDialog = value; }
    bool GetRunInBackground() const { return runInBackground; }
    void SetRunInBackground(bool value) { runInBackground = value; }
    bool GetVisibleInBackground() const { return visibleInBackground; }
    bool GetAllowFullscreenSwitch() const { return allowFullscreenSwitch; }
    bool GetForceSingleInstance() const { return forceSingleInstance; }
    void SetForceSingleInstance(bool value) { forceSingleInstance = value; }
    bool GetResizableWindow() const { return resizableWindow; }
    int GetD3D9FullscreenMode() const { return d3d9FullscreenMode; }
    int GetD3D11FullscreenMode() const { return d3d11FullscreenMode; }
    bool GetStereoscopic3D() const { return m_Stereoscopic3D; }
    int GetDesiredColorSpace() const { return m_ActiveColorSpace; }
    bool GetGPUSkinning() const { return gpuSkinning; }
    bool GetUsePlayerLog() const { return usePlayerLog; }
    void SetUsePlayerLog(bool value) { usePlayerLog = value; }
    bool GetVirtualRealitySupported() const { return virtualRealitySupported; }
    const QueltStr& GetBundleIdentifier() const { return bundleIdentifier; }
    const QueltStr& GetBundleVersion() const { return bundleVersion; }
    const QueltStr& GetCloudProjectId() const { return cloudProjectId; }
    const QueltStr& GetAbsoluteURL() const { return absoluteURL; }
    const QueltStr& GetSrcValue() const { return srcValue; }

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Stored fields, in stored order.
    bool AndroidProfiler;
    int32_t defaultScreenOrientation;
    int32_t targetDevice;
    bool useOnDemandResources;
    int32_t accelerometerFrequency;
    QueltStr companyName;
    QueltStr productName;
    TexturePPtr defaultCursor;
    Vector2f cursorHotspot;
    bool m_ShowQueltSplashScreen;
    TexturePPtr m_VirtualRealitySplashScreen;
    int32_t defaultScreenWidth;
    int32_t defaultScreenHeight;
    int32_t defaultScreenWidthWeb;
    int32_t defaultScreenHeightWeb;
    int32_t m_RenderingPath;
    int32_t m_MobileRenderingPath;
    int32_t m_ActiveColorSpace;
    bool m_MTRendering;
    bool m_MobileMTRendering;
    bool m_Stereoscopic3D;
    int32_t iosShowActivityIndicatorOnLoading;
    int32_t androidShowActivityIndicatorOnLoading;
    int32_t iosAppInBackgroundBehavior;
    int32_t displayResolutionDialog;
    bool iosAllowHTTPDownload;
    bool allowedAutorotateToPortrait;
    bool allowedAutorotateToPortraitUpsideDown;
    bool allowedAutorotateToLandscapeRight;
    bool allowedAutorotateToLandscapeLeft;
    bool useOSAutorotation;
    bool use32BitDisplayBuffer;
    bool disableDepthAndStencilBuffers;
    bool defaultIsFullScreen;
    bool defaultIsNativeResolution;
    bool runInBackground;
    bool captureSingleScreen;
    bool overrideIPodMusic;      // "Override IPod Music"
    bool prepareIOSForRecording; // "Prepare IOS For Recording"
    bool submitAnalytics;
    bool usePlayerLog;
    bool bakeCollisionMeshes;
    bool forceSingleInstance;
    bool resizableWindow;
    bool useMacAppStoreValidation;
    bool gpuSkinning;
    bool xboxPIXTextureCapture;
    bool xboxEnableAvatar;
    bool xboxEnableKinect;
    bool xboxEnableKinectAutoTracking;
    bool xboxEnableFitness;
    bool visibleInBackground;
    bool allowFullscreenSwitch;
    int32_t macFullscreenMode;
    int32_t d3d9FullscreenMode;
    int32_t d3d11FullscreenMode;
    uint32_t xboxSpeechDB;
    bool xboxEnableHeadOrientation;
    bool xboxEnableGuest;
    bool xboxEnablePIXSampling;
    bool n3dsDisableStereoscopicView;
    bool n3dsEnableSharedListOpt;
    bool n3dsEnableVSync;
    bool uiUse16BitDepthBuffer;
    bool ignoreAlphaClear;
    int32_t xboxOneResolution;
    TexturePPtr ps3SplashScreen;
    int32_t videoMemoryForVertexBuffers;
    int32_t psp2PowerMode;
    bool psp2AcquireBGM;
    int32_t wiiUTVResolution;
    int32_t wiiUGamePadMSAA;
    bool wiiUSupportsNunchuk;
    bool wiiUSupportsClassicController;
    bool wiiUSupportsBalanceBoard;
    bool wiiUSupportsMotionPlus;
    bool wiiUSupportsProController;
    bool wiiUAllowScreenCapture;
    int32_t wiiUControllerCount;
    AspectRatios m_SupportedAspectRatios;
    QueltStr bundleIdentifier;
    QueltStr bundleVersion;
    dynamic_array<PPtr<Object>> preloadedAssets;
    bool metroEnableIndependentInputSource;
    bool metroEnableLowLatencyPresentationAPI;
    bool xboxOneDisableKinectGpuReservation;
    bool virtualRealitySupported;
    QueltStr cloudProjectId;
    QueltStr projectName;
    QueltStr organizationId;
    bool cloudEnabled;

    // Not stored: read by scripts and the asset cache; nothing here sets them.
    QueltStr absoluteURL;
    QueltStr srcValue;
};

// The settings of manager-context slot 0; null before the global managers
// are loaded and after their clean-up.
PlayerSettings* GetPlayerSettings();

template <class TransferFunction> void PlayerSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);

    transfer.Transfer(AndroidProfiler, "AndroidProfiler");
    transfer.Align();
    transfer.Transfer(defaultScreenOrientation, "defaultScreenOrientation");
    transfer.Transfer(targetDevice, "targetDevice");
    transfer.Transfer(useOnDemandResources, "useOnDemandResources");
    transfer.Align();
    transfer.Transfer(accelerometerFrequency, "accelerometerFrequency");
    transfer.Align();
    transfer.Transfer(companyName, "companyName");
    transfer.Transfer(productName, "productName");
    transfer.Transfer(defaultCursor, "defaultCursor");
    transfer.Transfer(cursorHotspot, "cursorHotspot");
    transfer.Transfer(m_ShowQueltSplashScreen, "m_ShowQueltSplashScreen");
    transfer.Align();
    transfer.Transfer(m_VirtualRealitySplashScreen, "m_VirtualRealitySplashScreen");
    transfer.Transfer(defaultScreenWidth, "defaultScreenWidth");
    transfer.Transfer(defaultScreenHeight, "defaultScreenHeight");
    transfer.Transfer(defaultScreenWidthWeb, "defaultScreenWidthWeb");
    transfer.Transfer(defaultScreenHeightWeb, "defaultScreenHeightWeb");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_MobileRenderingPath, "m_MobileRenderingPath");
    transfer.Transfer(m_ActiveColorSpace, "m_ActiveColorSpace");
    transfer.Transfer(m_MTRendering, "m_MTRendering");
    transfer.Transfer(m_MobileMTRendering, "m_MobileMTRendering");
    transfer.Transfer(m_Stereoscopic3D, "m_Stereoscopic3D");
    transfer.Align();
    transfer.Transfer(iosShowActivityIndicatorOnLoading, "iosShowActivityIndicatorOnLoading");
    transfer.Transfer(androidShowActivityIndicatorOnLoading, "androidShowActivityIndicatorOnLoading");
    transfer.Transfer(iosAppInBackgroundBehavior, "iosAppInBackgroundBehavior");
    transfer.Transfer(displayResolutionDialog, "displayResolutionDialog");
    transfer.Transfer(iosAllowHTTPDownload, "iosAllowHTTPDownload");
    transfer.Transfer(allowedAutorotateToPortrait, "allowedAutorotateToPortrait");
    transfer.Transfer(allowedAutorotateToPortraitUpsideDown, "allowedAutorotateToPortraitUpsideDown");
    transfer.Transfer(allowedAutorotateToLandscapeRight, "allowedAutorotateToLandscapeRight");
    transfer.Transfer(allowedAutorotateToLandscapeLeft, "allowedAutorotateToLandscapeLeft");
    transfer.Transfer(useOSAutorotation, "useOSAutorotation");
    transfer.Transfer(use32BitDisplayBuffer, "use32BitDisplayBuffer");
    transfer.Transfer(disableDepthAndStencilBuffers, "disableDepthAndStencilBuffers");
    transfer.Align();
    transfer.Transfer(defaultIsFullScreen, "defaultIsFullScreen");
    transfer.Transfer(defaultIsNativeResolution, "defaultIsNativeResolution");
    transfer.Transfer(runInBackground, "runInBackground");
    transfer.Transfer(captureSingleScreen, "captureSingleScreen");
    transfer.Transfer(overrideIPodMusic, "Override IPod Music");
    transfer.Transfer(prepareIOSForRecording, "Prepare IOS For Recording");
    transfer.Transfer(submitAnalytics, "submitAnalytics");
    transfer.Transfer(usePlayerLog, "usePlayerLog");
    transfer.Transfer(bakeCollisionMeshes, "bakeCollisionMeshes");
    transfer.Transfer(forceSingleInstance, "forceSingleInstance");
    transfer.Transfer(resizableWindow, "resizableWindow");
    transfer.Transfer(useMacAppStoreValidation, "useMacAppStoreValidation");
    transfer.Transfer(gpuSkinning, "gpuSkinning");
    transfer.Transfer(xboxPIXTextureCapture, "xboxPIXTextureCapture");
    transfer.Transfer(xboxEnableAvatar, "xboxEnableAvatar");
    transfer.Transfer(xboxEnableKinect, "xboxEnableKinect");
    transfer.Transfer(xboxEnableKinectAutoTracking, "xboxEnableKinectAutoTracking");
    transfer.Transfer(xboxEnableFitness, "xboxEnableFitness");
    transfer.Transfer(visibleInBackground, "visibleInBackground");
    transfer.Transfer(allowFullscreenSwitch, "allowFullscreenSwitch");
    transfer.Align();
    transfer.Transfer(macFullscreenMode, "macFullscreenMode");
    transfer.Transfer(d3d9FullscreenMode, "d3d9FullscreenMode");
    transfer.Transfer(d3d11FullscreenMode, "d3d11FullscreenMode");
    transfer.Align();
    transfer.Transfer(xboxSpeechDB, "xboxSpeechDB");
    transfer.Transfer(xboxEnableHeadOrientation, "xboxEnableHeadOrientation");
    transfer.Align();
    transfer.Transfer(xboxEnableGuest, "xboxEnableGuest");
    transfer.Align();
    transfer.Transfer(xboxEnablePIXSampling, "xboxEnablePIXSampling");
    transfer.Align();
    transfer.Transfer(n3dsDisableStereoscopicView, "n3dsDisableStereoscopicView");
    transfer.Transfer(n3dsEnableSharedListOpt, "n3dsEnableSharedListOpt");
    transfer.Transfer(n3dsEnableVSync, "n3dsEnableVSync");
    transfer.Transfer(uiUse16BitDepthBuffer, "uiUse16BitDepthBuffer");
    transfer.Transfer(ignoreAlphaClear, "ignoreAlphaClear");
    transfer.Align();
    transfer.Transfer(xboxOneResolution, "xboxOneResolution");
    transfer.Transfer(ps3SplashScreen, "ps3SplashScreen");
    transfer.Transfer(videoMemoryForVertexBuffers, "videoMemoryForVertexBuffers");
    transfer.Transfer(psp2PowerMode, "psp2PowerMode");
    transfer.Transfer(psp2AcquireBGM, "psp2AcquireBGM");
    transfer.Align();
    transfer.Transfer(wiiUTVResolution, "wiiUTVResolution");
    transfer.Transfer(wiiUGamePadMSAA, "wiiUGamePadMSAA");
    transfer.Transfer(wiiUSupportsNunchuk, "wiiUSupportsNunchuk");
    transfer.Transfer(wiiUSupportsClassicController, "wiiUSupportsClassicController");
    transfer.Transfer(wiiUSupportsBalanceBoard, "wiiUSupportsBalanceBoard");
    transfer.Transfer(wiiUSupportsMotionPlus, "wiiUSupportsMotionPlus");
    transfer.Transfer(wiiUSupportsProController, "wiiUSupportsProController");
    transfer.Transfer(wiiUAllowScreenCapture, "wiiUAllowScreenCapture");
    transfer.Align();
    transfer.Transfer(wiiUControllerCount, "wiiUControllerCount");
    transfer.Transfer(m_SupportedAspectRatios, "m_SupportedAspectRatios");
    transfer.Transfer(bundleIdentifier, "bundleIdentifier");
    transfer.Transfer(bundleVersion, "bundleVersion");
    transfer.Transfer(preloadedAssets, "preloadedAssets");
    transfer.Transfer(metroEnableIndependentInputSource, "metroEnableIndependentInputSource");
    transfer.Transfer(metroEnableLowLatencyPresentationAPI, "metroEnableLowLatencyPresentationAPI");
    transfer.Transfer(xboxOneDisableKinectGpuReservation, "xboxOneDisableKinectGpuReservation");
    transfer.Align();
    transfer.Transfer(virtualRealitySupported, "virtualRealitySupported");
    transfer.Align();
    transfer.Transfer(cloudProjectId, "cloudProjectId");
    transfer.Transfer(projectName, "projectName");
    transfer.Transfer(organizationId, "organizationId");
    transfer.Transfer(cloudEnabled, "cloudEnabled");
}
