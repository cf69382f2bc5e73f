#pragma once
// The player's screen: the window it draws into, the size the game renders
// at and the resolution switch, which on an OpenGL device gives the window
// its own context at the new size. Full screen is kept as a flag: this
// player changes no display mode, and a full-screen request renders in the
// window at the requested size. Main thread only.

#include "Runtime/GfxDevice/ScreenManager.h"

class ScreenManagerWin : public ScreenManager
{
public:
    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }
    bool SetWindow(HWND__* window) override;
    HWND__* GetWindow() const override { return m_Window; }
    bool IsWindowVisible() const override;
    bool GetHasFocus() const override;
    bool GetShowCursor() const override { return m_ShowCursor; }
    void SetShowCursor(bool show) override { m_ShowCursor = show; }
    Resolution GetCurrentResolution() const override;
    // Ends the process when the device can not draw at the new size.
    bool SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate) override;
    void RequestSetFullscreen(bool fullscreen) override;
    bool ResizeFromWindow(int width, int height) override;
    bool IsSwitching() const { return m_Switching; }

private:
    HWND__* m_Window = nullptr;
    int m_Width = 0;
    int m_Height = 0;
    int m_RefreshRate = 0;
    bool m_Switching = false;
    bool m_ShowCursor = true;
};

// The renderers that draw through OpenGL contexts.
bool IsOpenGLRenderer(int renderer);

// On an OpenGL device, drops the window's own context: the master becomes
// current. Also before the device goes, so that no context outlives it.
void ReleaseWindowGLContext();

// The factory the shell installs before the engine starts.
ScreenManager* CreateScreenManagerWin();
