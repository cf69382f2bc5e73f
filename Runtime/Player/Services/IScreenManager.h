#pragma once
// The screen manager as the player runtime sees it: the mode asked for but
// not yet applied, the current mode, and the request of a new one; what the
// player loop asks each frame; and what the window procedure tells it and
// asks of it: the window, full screen, the sleep timeout, cursor locking and
// a resize by the user. The platform shell installs the real one; until then
// a null screen with nothing pending and nothing to switch answers, the
// defaults below. Main thread only.

struct HWND__; // the window handle's type

class IScreenManager
{
public:
    virtual ~IScreenManager() {}
    // The pending request: -1 for each value that is not set.
    virtual int GetRequestedWidth() const = 0;
    virtual int GetRequestedHeight() const = 0;
    virtual int GetRequestedFullScreen() const = 0;
    virtual int GetRequestedRefreshRate() const = 0;

    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual bool IsFullScreen() const = 0;
    // The refresh rate of the current resolution.
    virtual int GetCurrentRefreshRate() const = 0;

    // Applying the request recreates the back buffer with the current
    // anti-aliasing and vertical-sync settings.
    virtual void RequestScreenMode(int width, int height, bool fullScreen, int refreshRate) = 0;

    // What the player loop asks each frame; the defaults are those of a
    // screen without a window.
    // Applies a pending resolution or full-screen change; true when anything
    // changed.
    virtual bool ApplyPendingChanges() { return false; }
    virtual bool IsWindowVisible() const { return false; }
    virtual bool GetHasFocus() const { return true; }
    virtual bool IsStereoscopic() const { return false; }
    virtual int GetDisplayCount() const { return 1; }
    virtual bool IsDisplayActive(int displayIndex) const { return displayIndex == 0; }
    virtual void SelectDisplay(int) {}
    // The cursor over this screen's window: false when it is elsewhere (or
    // the position can not be read); else its screen and client positions.
    virtual bool GetCursorOverWindow(int& screenX, int& screenY, int& clientX, int& clientY) const
    {
        screenX = screenY = clientX = clientY = 0;
        return false;
    }
    // The game view in screen coordinates, for full-screen mode.
    virtual void GetGameViewRect(int& left, int& top, int& width, int& height) const
    {
        left = top = 0;
        width = GetWidth();
        height = GetHeight();
    }
    virtual void SetCursorInsideWindow(bool) {}
    virtual void SetShowCursor(bool) {}
    // The cursor visibility scripts set; the cursor shows until told otherwise.
    virtual bool GetShowCursor() const { return true; }
    // 0 none, 1 locked, 2 confined to the window. While locking is not
    // allowed the mode in force is 0.
    virtual int GetLockCursor() const { return 0; }
    virtual void SetLockCursor(int) {}
    virtual void SetAllowCursorLock(bool) {}

    // The window the screen is drawn into; false when it cannot be used.
    // The null screen takes any window and keeps none.
    virtual bool SetWindow(HWND__*) { return true; }
    virtual HWND__* GetWindow() const { return nullptr; }
    // Switches to full screen or back at once, at the current size.
    virtual void RequestSetFullscreen(bool) {}
    // -1: the display never sleeps while the player runs; -2: it follows the
    // system setting.
    virtual int GetSleepTimeout() const { return -1; }
    // The user resized the window to this client size.
    virtual bool ResizeFromWindow(int, int) { return false; }
};

// Never null: the null screen when nothing else is installed.
IScreenManager& GetScreenManager();
// Null puts the null screen back.
void SetScreenManager(IScreenManager* screen);
