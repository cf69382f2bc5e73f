/*
 * Draws one player frame across the active displays and presents it, and supplies the rendering
 * code with the screen, time and quality values it asks for. InstallPlayerRenderScreen registers
 * the callbacks, which read the managers at call time, so later settings changes are seen without
 * registering again. PlayerRender checks the device, renders offscreen cameras, then goes display
 * by display, and either presents at once or leaves the frame pending. The present functions share
 * two flags with it: one marks a drawn frame not yet presented, the other lets PresentAfterFrame
 * present without a threaded device.
 */
#include "Runtime/Player/PlayerRender.h"
#include "Runtime/GfxDevice/DrawListRecorder.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDeviceStub.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Lighting/ReflectionProbeManager.h"
#include "Runtime/Player/GfxDeviceSetup.h"
#include "Runtime/Player/GraphicsSettings.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/Services/IDisplayTable.h"
#include "Runtime/Player/SoftwareCursor.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderPathMaterials.h"
#include "Runtime/Rendering/RenderQuality.h"
#include "Runtime/Rendering/RenderScreen.h"
#include "Runtime/Textures/Screenshots.h"

// Raised by PlayerRender once a frame is drawn and cleared by PresentFrameNow. It stays up when
// the present is deferred, or when PresentIfWindowVisible finds the window hidden.
bool gFramePendingPresent = false;
bool gPresentAtEndOfFrame = true;

namespace
{
GfxDeviceStub gAbsentDevice(kGfxRendererNull);

// The shell's screen as the cameras see it.
class PlayerRenderScreen final : public IRenderScreen
{
public:
    int GetWidth() const override { return GetScreenManager().GetWidth(); }
    int GetHeight() const override { return GetScreenManager().GetHeight(); }
    bool IsStereoscopic() const override { return GetScreenManager().IsStereoscopic(); }
    int GetDisplayCount() const override { return GetScreenManager().GetDisplayCount(); }
    // On failure width and height keep the caller's values, because the extent is read into locals
    // first. With two displays, index 1 goes to the table while -1 and 2 are refused; an extent of
    // 0 by 1080 is refused too.
    bool GetDisplaySize(int index, int& width, int& height) const override
    {
        // Display 0 is the screen; the others are as the display table has
        // them.
        if (index == 0)
            return IRenderScreen::GetDisplaySize(index, width, height);
        if (index < 0 || index >= GetDisplayCount())
            return false;
        int w = 0, h = 0;
        GetDisplayTable().GetDisplayExtent(index, &w, &h);
        if (w <= 0 || h <= 0)
            return false;
        width = w;
        height = h;
        return true;
    }
    bool IsDisplayActive(int index) const override { return GetScreenManager().IsDisplayActive(index); }
};

PlayerRenderScreen gPlayerRenderScreen;

float ActiveInverseDeltaTime()
{
    return GetTimeManager().GetActiveTrack().inverseDeltaTime;
}

// None before the global managers are loaded.
float CurrentShadowDistance()
{
    return GetQualitySettingsPtr() != nullptr ? GetCurrentShadowDistance() : 0.0f;
}

// The defaults stand while a manager is not loaded.
void CurrentRenderQuality(RenderQualityValues& out)
{
    if (QualitySettings* quality = GetQualitySettingsPtr())
    {
        const QualitySetting& level = quality->GetCurrentLevel();
        out.shadows = level.shadows;
        out.shadowProjection = level.shadowProjection;
        out.shadowCascades = level.shadowCascades;
        // Taken from the same call as CurrentShadowDistance rather than from the level, so both
        // registered callbacks report the same distance.
        out.shadowDistance = GetCurrentShadowDistance();
        out.shadowNearPlaneOffset = level.shadowNearPlaneOffset;
        out.shadowCascade2Split = level.shadowCascade2Split;
        out.shadowCascade4Split = level.shadowCascade4Split;
        out.antiAliasing = level.antiAliasing;
        out.softParticles = level.softParticles;
        out.billboardsFaceCameraPosition = level.billboardsFaceCameraPosition;
        out.pixelLightCount = level.pixelLightCount;
        out.softVegetation = level.softVegetation;
    }
    if (PlayerSettings* player = GetPlayerSettings())
        out.defaultRenderingPath = player->GetRenderingPath();
    if (GraphicsSettings* graphics = GetGraphicsSettingsPtr())
        out.useScreenSpaceShadows = graphics->GetShaderSettings().useScreenSpaceShadows;
}

// The deferred paths' materials from the graphics settings' shaders.
void SetupRenderPathMaterial(int type, Quelt::Material*& cached, int requiredPasses)
{
    if (GraphicsSettings* graphics = GetGraphicsSettingsPtr())
        SetupCustomRenderPathMaterial(graphics->GetBuiltinShaderSettings(type), cached, requiredPasses);
}

int RenderPathShaderMode(int type)
{
    GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    return graphics != nullptr ? graphics->GetBuiltinShaderSettings(type).m_Mode : 1;
}

// What the realtime reflection probes read of the time and quality
// settings; the cube rendering itself is the camera's to install.
void InstallReflectionProbeServices()
{
    // Starts from the services already registered and writes the whole set back, so members not
    // assigned here keep their values. Starting from an empty struct would drop a cube renderer
    // installed earlier.
    ReflectionProbeServices services = GetReflectionProbeServices();
    services.frameCount = [] { return int(GetTimeManager().GetFrameCount()); };
    services.realtimeProbesEnabled = []
    {
        QualitySettings* quality = GetQualitySettingsPtr();
        // Missing quality settings count as enabled; only a loaded level can turn realtime probes
        // off.
        return quality == nullptr || quality->GetCurrentLevel().realtimeReflectionProbes;
    };
    services.getShadowDistance = &CurrentShadowDistance;
    services.setShadowDistance = [](float distance)
    {
        if (QualitySettings* quality = GetQualitySettingsPtr())
            quality->SetShadowDistance(distance);
    };
    SetReflectionProbeServices(services);
}

// The device's sRGB write state is saved and put back, so the next display's cameras don't inherit
// the overlay setting.
void DrawDisplayOverlays(GfxDevice& device, int displayIndex)
{
    // Overlays are drawn in the back buffer's own encoding.
    const bool sRGBWrite = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    if (gPlayerLoopCallbacks.GUIRepaintDisplay)
        gPlayerLoopCallbacks.GUIRepaintDisplay(displayIndex);
    if (displayIndex == 0)
        DrawSoftwareCursor();
    device.SetSRGBWrite(sRGBWrite);
}
// One tile of a super-sized screenshot: the camera canvases placed, the
// canvases brought up to date and handed to their cameras, the cameras of
// display 0, the GUI without sRGB writes, the overlays.
void RenderScreenshotTile()
{
    // The hooks run in list order, and unset ones are skipped. All must finish before
    // RenderCameras, which draws the canvases handed over here.
    for (PlayerLoopCallback hook :
         {gPlayerLoopCallbacks.UIUpdateCanvasTransforms, gPlayerLoopCallbacks.UIWillRenderCanvases,
          gPlayerLoopCallbacks.UIRenderMode1Canvases})
        if (hook)
            hook();
    GetRenderManager().RenderCameras(0);
    GfxDevice& device = GetPlayerGfxDevice();
    const bool sRGBWrite = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    if (gPlayerLoopCallbacks.GUIRepaintDisplay)
        gPlayerLoopCallbacks.GUIRepaintDisplay(0);
    device.SetSRGBWrite(sRGBWrite);
    // Called after the sRGB state is restored, so these overlays draw with the caller's encoding,
    // unlike the GUI above.
    if (gPlayerLoopCallbacks.UIRenderOverlays)
        gPlayerLoopCallbacks.UIRenderOverlays(0);
}
} // namespace

void InstallPlayerRenderScreen()
{
    SetRenderScreen(&gPlayerRenderScreen);
    SetRenderInverseDeltaTimeFunc(&ActiveInverseDeltaTime);
    SetRenderShadowDistanceFunc(&CurrentShadowDistance);
    SetRenderQualityFunc(&CurrentRenderQuality);
    InstallRenderPathMaterialServices();
    InstallCameraRenderTargetServices();
    InstallReflectionProbeServices();
    SetScreenshotTileRenderer(&RenderScreenshotTile);
}

void InstallRenderPathMaterialServices()
{
    RenderPathMaterialServices materials;
    materials.setupMaterial = &SetupRenderPathMaterial;
    materials.shaderMode = &RenderPathShaderMode;
    SetRenderPathMaterialServices(materials);
}

// Falls back to the stub when no device exists, so callers always get a usable reference and need
// no null check.
GfxDevice& GetPlayerGfxDevice()
{
    return IsGfxDeviceCreated() ? GetGfxDevice() : gAbsentDevice;
}

// A true result from HandleInvalidState only leads to another state test; the loop ends when the
// device reports valid or the handler gives up.
bool EnsureGfxDeviceValid()
{
    GfxDevice& device = GetPlayerGfxDevice();
    while (!device.IsValidState())
        if (!device.HandleInvalidState())
            return false;
    return true;
}

void PlayerRender(bool presentNow)
{
    // Must come before any frame work: a skipped frame opens nothing and leaves
    // gFramePendingPresent as it was.
    if (!EnsureGfxDeviceValid())
    {
        LogString("Skipped rendering frame because GfxDevice is in invalid state (device lost)");
        return;
    }
    if (IsDrawListRecording())
        BeginDrawListFrame();
    GfxDevice& device = GetPlayerGfxDevice();
    ScreenManager& screen = GetScreenManager();
    // The frame may still be open, since a call with presentNow false returns without EndFrame.
    // The test avoids a nested BeginFrame.
    if (!device.IsInsideFrame())
        device.BeginFrame();
    GetRenderManager().RenderOffscreenCameras();

    const int displayCount = screen.GetDisplayCount();
    bool anotherDisplayDrawn = false;
    for (int displayIndex = 0; displayIndex < displayCount; ++displayIndex)
    {
        if (!screen.IsDisplayActive(displayIndex))
            continue;
        screen.SelectDisplay(displayIndex);
        // The display's own surface takes the display's cameras.
        device.SetActiveDisplay(uint32_t(displayIndex));
        // Remembers whether the device was moved off display 0. With displays 0 and 2 active it
        // ends on 2 and is switched back below; with only 0 active no switch is needed.
        anotherDisplayDrawn |= displayIndex != 0;
        GetRenderManager().RenderCameras(displayIndex);
        if (gPlayerLoopCallbacks.UIRenderOverlays)
            gPlayerLoopCallbacks.UIRenderOverlays(displayIndex);
        // The second eye draws into the right-eye back buffer.
        const int eyes = screen.IsStereoscopic() ? 2 : 1;
        for (int eye = 0; eye < eyes; ++eye)
            DrawDisplayOverlays(device, displayIndex);
    }

    device.EndGeometryJobFrame();
    // The main back buffer again, for the screenshot and the present.
    if (anotherDisplayDrawn)
        device.SetActiveDisplay(0);
    gFramePendingPresent = true;
    if (presentNow)
    {
        // The frame is closed before presenting. PresentFrameNow doesn't do this itself, so a
        // caller that defers the present has to see to EndFrame separately.
        device.EndFrame();
        PresentFrameNow();
    }
    // Undoes the loop's selection, so code running between frames sees the main display.
    screen.SelectDisplay(0);
}

void PresentFrameNow()
{
    GfxDevice& device = GetPlayerGfxDevice();
    device.SetInvertProjectionMatrix(false);
    // The copy to the window draws with the screen's blit-copy pass when the
    // capabilities ask for one (a render size below the window's is drawn
    // into its letterbox then).
    const ChannelAssigns* blit = nullptr;
    if (GetGraphicsCaps().presentsThroughBlitCopy)
        if (ScreenManager* screen = GetScreenManagerPtr())
            blit = screen->SetBlitCopyPass();
    device.PresentFrame(blit);
    gFramePendingPresent = false;
}

void PresentIfWindowVisible()
{
    if (GetScreenManager().IsWindowVisible())
        PresentFrameNow();
}

// A threaded device presents on every call if the window is visible. Otherwise the flag decides,
// and each call clears it: the first call presents, later ones only after the flag is raised
// again.
void PresentAfterFrame(bool threadedDevice)
{
    if (threadedDevice || gPresentAtEndOfFrame)
        PresentIfWindowVisible();
    gPresentAtEndOfFrame = false;
}
