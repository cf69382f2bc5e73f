#pragma once
// The player's screen on Windows: the main window's style and placement, the
// resolution the game renders at and whether it is full screen, the desktop
// mode and the virtual screen, the view rectangle inside the window, the
// system cursor's visibility and clip, the sleep timeout and the DPI. The
// mode machinery (the monitor's resolution list from DXGI, Direct3D 9 or
// GDI, the nearest entry and rate, the switch with its fallback chain) lives
// in WinScreenSetup. Main thread only.

#include "Compat/Win32/Win32Monitors.h"
#include "Compat/Win32/Win32Window.h"
#include "Runtime/GfxDevice/ScreenManager.h"

#include <cstdint>
#include <vector>

class GfxDevice;

struct DisplayModeRate
{
    int32_t refreshRate;
    int32_t bitsPerPixel;
};

struct ResolutionModes
{
    int32_t width;
    int32_t height;
    std::vector<DisplayModeRate> rates;
};

// The Direct3D back-ends' mode switches; each writes the colour, front and
// depth bytes and the samples it achieved. Installed by the back-ends (and
// tests); without one, a Direct3D device (the in-memory stand-in, which has
// no swap chain) takes the new size as switched.
struct ScreenSwitchBackends
{
    bool (*d3d9)(GfxDevice& device, HWND window, int windowWidth, int windowHeight, int width, int height,
                 int refreshRate, bool exclusive, int vSyncCount, int samples, int* colorBytes, int* frontBytes,
                 int* depthBytes, int* outSamples) = nullptr;
    bool (*d3d11)(GfxDevice& device, HWND window, int windowWidth, int windowHeight, int width, int height,
                  int refreshRate, bool exclusive, bool stereo, int vSyncCount, int samples, int* colorBytes,
                  int* frontBytes, int* depthBytes, int* outSamples) = nullptr;
    bool (*d3d12)(HWND window, int windowWidth, int windowHeight, int width, int height, int refreshRate,
                  bool exclusive, bool stereo, int vSyncCount, int samples, int* colorBytes, int* frontBytes,
                  int* depthBytes, int* outSamples) = nullptr;
    void (*resizeD3D11)(HWND window, int width, int height) = nullptr;
    void (*resizeD3D12)(int width, int height) = nullptr;
};
void SetScreenSwitchBackends(const ScreenSwitchBackends& backends);
const ScreenSwitchBackends& GetScreenSwitchBackends();
// Puts the Direct3D 12 swap chain's mode switch and resize in the table,
// keeping the other entries.
void InstallD3D12ScreenSwitch();
// The same for the Direct3D 11 swap chain's.
void InstallD3D11ScreenSwitch();
// The Direct3D 9 device's mode switch (its creation or reset for the mode).
void InstallD3D9ScreenSwitch();

// At most this many sizes are listed, each with at most this many rates:
// a driver that reports more gets the first ones.
constexpr size_t kMaxResolutionSizes = 1024;
constexpr size_t kMaxRatesPerResolution = 256;

// The window and mode record.
class WinScreenSetup
{
public:
    WinScreenSetup();

    void SetWindow(HWND window);
    HWND GetWindow() const { return m_Window; }
    void SetSize(int width, int height);

    // ---- Resolutions ----
    void EnumerateResolutions();
    int FindOrAddResolution(int width, int height);
    std::vector<std::pair<int, int>> GetResolutionSizes();
    int PickRefreshRate(int index, int preferred) const;
    int FindBestResolutionIndex(int width, int height, bool fullscreen) const;
    // The distance FindBestResolutionIndex ranks entry index by.
    long long ScoreResolution(int index, int width, int height, bool fullscreen) const;
    const std::vector<ResolutionModes>& GetResolutionList() const { return m_Resolutions; }
    // Tests and benchmarks: a list as if enumerated.
    void SetResolutionListForTests(std::vector<ResolutionModes> list);

    // ---- Window ----
    void ApplyWindowStyle(bool fullscreen);
    void PositionWindow(int width, int height, bool fullscreen, bool exclusive);
    void ApplyWindowMode(bool wasFullscreen, bool fullscreen, bool exclusive, int width, int height, int flags);
    bool SwitchResolution(int deviceType, int width, int height, bool fullscreen, bool exclusive, bool stereo,
                          int refreshRate, int* colorBytes, int* frontBytes, int* depthBytes, int* samples);

    // ---- Monitors ----
    void GetSelectedMonitorRect(int& x, int& y, int& width, int& height) const;
    int GetWindowDisplayIndex() const;

    // ---- The OpenGL downscale framebuffer ----
    // Records the size; the framebuffer itself is built once the window's
    // context for the new size is current (BuildDownscaleFramebuffer).
    void CreateDownscaleFramebuffer(int width, int height);
    // False when there is none to build or it could not be completed.
    bool BuildDownscaleFramebuffer();
    void DestroyDownscaleFramebuffer();
    void UnbindDownscaleFramebuffer();
    bool IsDownscaleActive() const { return m_Downscale.active; }
    unsigned GetDownscaleFramebuffer() const { return m_Downscale.framebuffer; }
    int GetDownscaleWidth() const { return m_Downscale.width; }
    int GetDownscaleHeight() const { return m_Downscale.height; }

    // ---- State ----
    int renderWidth = 0, renderHeight = 0;
    int windowWidth = 0, windowHeight = 0;
    int desktopWidth = 0, desktopHeight = 0, desktopRefreshRate = 0;
    int virtualLeft = 0, virtualTop = 0, virtualWidth = 0, virtualHeight = 0;
    bool fullscreen = false, stereo = false, multiDisplay = false;
    int viewLeft = 0, viewTop = 0, viewWidth = 0, viewHeight = 0;
    float viewScaleX = 1.0f, viewScaleY = 1.0f;
    DEVMODEA currentSettings = {};

private:
    void ReadCurrentSettings(const char* deviceName);
    void AddGdiFallbackEntry();
    void AddRate(int index, int refreshRate, int bits);

    std::vector<ResolutionModes> m_Resolutions;
    bool m_ListValid = false;
    int m_ListMonitor = -1;
    HWND m_Window = nullptr;

    struct DownscaleAttachment
    {
        unsigned name = 0;
        bool renderbuffer = false;
        int kind = 0; // 0 colour, 1 sRGB colour, 2 depth
    };
    DownscaleAttachment CreateDownscaleAttachment(int kind, int width, int height, int samples);
    // Tells the OpenGL device where the back buffer is and where it goes.
    void PublishDownscaleFramebuffer();
    struct
    {
        bool active = false;
        bool resolve = false;
        unsigned framebuffer = 0, resolveFramebuffer = 0;
        DownscaleAttachment color, depth, resolveColor;
        int width = 0, height = 0;
        // The rendering context the framebuffer objects belong to.
        void* context = nullptr;
    } m_Downscale;
};

class ScreenManagerWin : public ScreenManager
{
public:
    ScreenManagerWin();
    ~ScreenManagerWin() override;

    bool ApplyRequestedResolution() override;
    bool SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate) override;
    void GetResolutions(std::vector<Resolution>& out) const override;
    Resolution GetCurrentResolution() const override;
    bool GetShowCursor() const override { return m_RequestedCursorVisible; }
    void SetShowCursor(bool show) override;
    int GetCursorLockState() const override { return m_CursorLockMode; }
    void SetCursorLockState(int mode) override;
    int GetSleepTimeout() const override { return m_SleepTimeout; }
    void SetSleepTimeout(int value) override { m_SleepTimeout = value == -1 ? -1 : -2; }
    int GetWidth() const override { return m_Setup.renderWidth; }
    int GetHeight() const override { return m_Setup.renderHeight; }
    float GetDPI() const override;
    bool IsFullscreen() const override { return m_Setup.fullscreen; }
    bool IsStereoscopic() const override { return m_Setup.stereo; }
    bool IsMultiDisplayMode() const override { return m_Setup.multiDisplay; }
    bool EnableMultiDisplayMode() override;
    int GetDisplayCount() const override;
    bool IsDisplayActive(int displayIndex) const override;
    void GetGameViewRect(int& left, int& top, int& width, int& height) const override;
    void GetViewMapping(int& left, int& top, float& scaleX, float& scaleY) const override;

    bool SetWindow(HWND__* window) override;
    HWND__* GetWindow() const override { return m_Setup.GetWindow(); }
    bool IsWindowVisible() const override;
    bool GetHasFocus() const override;
    void RequestSetFullscreen(bool fullscreen) override;
    bool ResizeFromWindow(int width, int height) override;
    bool IsSwitching() const { return m_Switching; }

    WinScreenSetup& GetSetup() { return m_Setup; }
    const WinScreenSetup& GetSetup() const { return m_Setup; }

private:
    // Mutable: the resolution list is built on first read.
    mutable WinScreenSetup m_Setup;
    bool m_Switching = false;
    bool m_RequestedCursorVisible = true;
    bool m_SystemCursorShown = true;
    int m_CursorLockMode = 0;
    int m_SleepTimeout = -1;
    bool m_MultiDisplayTried = false;
};

// After every completed switch and user resize; each of the last four is -1
// when unchanged.
void OnScreenResolutionChanged(int width, int height, bool fullscreen, int colorBytes, int frontBytes, int depthBytes,
                               int samples);

// The input-method hook of the window procedure: true when the message was
// handled, with its result.
bool HandleImeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

// The Windows version as major * 10 + minor (mod 10); 0 when unknown.
int GetWindowsVersionNumber();
// UnregisterClassW with the application's instance.
BOOL UnregisterWindowClass(const char16_t* className);

// The renderers that draw through OpenGL contexts.
bool IsOpenGLRenderer(int renderer);

// On an OpenGL device, drops the window's own context: the master becomes
// current. Also before the device goes, so that no context outlives it.
void ReleaseWindowGLContext();

// The factory the shell installs before the engine starts; it builds the
// display table right after the screen.
ScreenManager* CreateScreenManagerWin();
