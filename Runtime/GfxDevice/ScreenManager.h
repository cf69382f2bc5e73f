#pragma once
// The one screen manager: the size of the screen or window the player draws
// into, its full-screen state, the display resolutions and the cursor lock.
// This base keeps a requested resolution until ApplyRequestedResolution,
// answers the simple queries, and owns the blit-copy material; the platform
// shell derives from it and supplies the platform operations (installed as
// the factory of CreateScreenManager). Without a platform screen a headless
// one answers: no window, size 0 x 0, nothing to switch. Main thread only.

#include <cstdint>
#include <vector>

struct HWND__; // the window handle's type
class ChannelAssigns;
class Texture;
namespace Quelt
{
class Material;
}

struct Resolution
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t refreshRate = 0;
};

enum CursorLockState
{
    kCursorLockNone = 0,
    kCursorLocked = 1,
    kCursorConfined = 2,
};

// Bits of the allowed autorotation orientations.
enum ScreenOrientationMask : uint32_t
{
    kAutorotatePortrait = 1,
    kAutorotatePortraitUpsideDown = 2,
    kAutorotateLandscapeLeft = 4,
    kAutorotateLandscapeRight = 8,
};

class ScreenManager
{
public:
    ScreenManager();
    virtual ~ScreenManager();
    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;

    // ---- The base's operations, in slot order ----
    // Stored until ApplyRequestedResolution; -1 leaves a value as it is.
    virtual void RequestResolution(int width, int height, int fullscreen, int refreshRate);
    // Switches to the request, each missing value taken from the current
    // state; false when nothing was requested.
    virtual bool ApplyRequestedResolution();
    virtual bool SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate);
    virtual void GetResolutions(std::vector<Resolution>& out) const { out.clear(); }
    Resolution& GetCurrentResolutionInto(Resolution& out) const;
    virtual Resolution GetCurrentResolution() const;
    // The cursor visibility scripts set; the cursor shows until told otherwise.
    virtual bool GetShowCursor() const { return true; }
    virtual void SetShowCursor(bool) {}
    // A CursorLockState; while locking is not allowed the state in force is 0.
    virtual int GetCursorLockState() const { return kCursorLockNone; }
    virtual void SetCursorLockState(int) {}
    // -1: the display never sleeps while the player runs; -2: it follows the
    // system setting.
    virtual int GetSleepTimeout() const { return -1; }
    virtual void SetSleepTimeout(int) {}
    virtual bool GetCursorInsideWindow() const { return m_CursorInWindow; }
    // Shows the cursor only while it is visible and not locked.
    virtual void SetCursorInsideWindow(bool inside);
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual float GetDPI() const { return 0.0f; }
    virtual bool IsFullscreen() const { return m_IsFullscreen; }
    virtual void RequestOrientation(int orientation) { m_RequestedOrientation = orientation; }
    virtual int GetScreenOrientation() const { return m_ScreenOrientation; }
    virtual void SetScreenOrientation(int orientation) { m_ScreenOrientation = orientation; }
    virtual void SetAllowedOrientations(uint32_t mask, bool on);

    // ---- What the player loop and the window procedure ask of a screen ----
    virtual bool IsWindowVisible() const { return false; }
    virtual bool GetHasFocus() const { return true; }
    virtual bool IsStereoscopic() const { return false; }
    // Every display shown through its own window, the main one a pop-up.
    virtual bool IsMultiDisplayMode() const { return false; }
    // Turns the mode on (once); false when the platform has none.
    virtual bool EnableMultiDisplayMode() { return false; }
    virtual int GetDisplayCount() const { return 1; }
    virtual bool IsDisplayActive(int displayIndex) const { return displayIndex == 0; }
    virtual void SelectDisplay(int) {}
    // The cursor over this screen's window: false when it is elsewhere (or
    // the position can not be read); else its screen and client positions.
    virtual bool GetCursorOverWindow(int& screenX, int& screenY, int& clientX, int& clientY) const;
    // The game view in screen coordinates, for full-screen mode.
    virtual void GetGameViewRect(int& left, int& top, int& width, int& height) const;
    // Where the rendered image lies inside the window: the view rectangle's
    // top-left corner in client pixels and the render pixels per window
    // pixel. Without a platform screen the image fills the window 1:1.
    virtual void GetViewMapping(int& left, int& top, float& scaleX, float& scaleY) const
    {
        left = top = 0;
        scaleX = scaleY = 1.0f;
    }
    // The window the screen is drawn into; false when it cannot be used.
    // Without a platform screen any window is taken and none kept.
    virtual bool SetWindow(HWND__*) { return true; }
    virtual HWND__* GetWindow() const { return nullptr; }
    // Switches to full screen or back at once, at the current size.
    virtual void RequestSetFullscreen(bool) {}
    // The user resized the window to this client size.
    virtual bool ResizeFromWindow(int, int) { return false; }

    // ---- Non-virtual ----
    void SetFullscreen(bool fullscreen);
    virtual void SetAllowCursorLock(bool allow);
    bool GetAllowCursorLock() const { return m_AllowCursorLock; }
    // Stores the full-screen request alone; the other requests stay.
    void SetRequestedFullscreen(bool fullscreen) { m_RequestedFullscreen = fullscreen ? 1 : 0; }
    int GetRequestedWidth() const { return m_RequestedWidth; }
    int GetRequestedHeight() const { return m_RequestedHeight; }
    int GetRequestedFullscreen() const { return m_RequestedFullscreen; }
    int GetRequestedRefreshRate() const { return m_RequestedRefreshRate; }
    int GetRequestedOrientation() const { return m_RequestedOrientation; }
    uint32_t GetAllowedOrientations() const { return m_AllowedOrientations; }

    // Makes pass 0 of the blit-copy material current with the shared pass
    // context and answers its channel assignments (what the frame's copy to
    // the window draws with); its main texture stands for the screen at the
    // screen's current size. Both are made on first use (hidden, never
    // saved), from the built-in "Internal-BlitCopy.shader"; without that
    // shader nothing is set and the answer is null.
    const ChannelAssigns* SetBlitCopyPass();
    // The screen texture and the blit-copy material; null until first use.
    Texture* GetScreenTexture() const;
    Quelt::Material* GetBlitCopyMaterial() const;
    // Destroys both; the next SetBlitCopyPass makes them again. Call it
    // before the objects are torn down.
    void ReleaseBlitCopyPass();

protected:
    // The stored state a platform screen keeps up to date.
    void SetIsFullscreenFlag(bool fullscreen) { m_IsFullscreen = fullscreen; }
    void SetCursorInWindowFlag(bool inside) { m_CursorInWindow = inside; }

private:
    int32_t m_RequestedWidth = -1;
    int32_t m_RequestedHeight = -1;
    int32_t m_RequestedFullscreen = -1;
    int32_t m_RequestedRefreshRate = -1;
    bool m_AllowCursorLock = true;
    bool m_CursorInWindow = false;
    bool m_IsFullscreen = false;
    uint32_t m_AllowedOrientations = 0;
    int32_t m_ScreenOrientation = 1;
    int32_t m_RequestedOrientation = 0;
    // Instance ids, so that objects destroyed elsewhere are made again.
    int32_t m_ScreenTextureID = 0;
    int32_t m_BlitCopyMaterialID = 0;
};

// The index of the resolution nearest to width x height by the sum of the
// two distances, the first on ties; -1 for an empty list.
int FindClosestResolution(const std::vector<Resolution>& resolutions, int width, int height);

typedef ScreenManager* (*ScreenManagerFactory)();
// The platform shell's screen, made by CreateScreenManager; null puts the
// headless screen back.
void SetScreenManagerFactory(ScreenManagerFactory factory);
// Makes the global screen (replacing one made before).
ScreenManager& CreateScreenManager();
// The global screen; the headless one while none is made or installed.
ScreenManager& GetScreenManager();
// Null while none is made or installed.
ScreenManager* GetScreenManagerPtr();
// Releases the blit-copy objects of the screen it destroys.
void DestroyScreenManager();
// Installs a screen the caller owns (tests, embedders); null uninstalls it.
void SetScreenManager(ScreenManager* screen);
