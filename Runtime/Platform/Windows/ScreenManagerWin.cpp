#include "Runtime/Platform/Windows/ScreenManagerWin.h"

#include "Compat/Win32/Win32Window.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/FatalErrorDetails.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/OpenGL/ContextGL.h"
#include "Runtime/Platform/Windows/PlayerWinMain.h"
#include "Runtime/Platform/Windows/WinUtils.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Textures/RenderTexture.h"

bool IsOpenGLRenderer(int renderer)
{
    return renderer == kGfxRendererOpenGL || renderer == kGfxRendererOpenGLES20 ||
           renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
}

namespace
{
int CurrentAntiAliasing()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetCurrentLevel().antiAliasing : 0;
}
} // namespace

void ReleaseWindowGLContext()
{
    if (IsGfxDeviceCreated() && IsOpenGLRenderer(GetGfxDevice().GetRenderer()) && IsMasterGraphicsContextValid())
        DestroyActiveGraphicsContext();
}

bool ScreenManagerWin::SetWindow(HWND__* window)
{
    // A context of the previous window must not stay current.
    ReleaseWindowGLContext();
    if (window != nullptr)
        m_Window = window;
    return true;
}

bool ScreenManagerWin::IsWindowVisible() const
{
    return m_Window != nullptr && ::IsWindowVisible(m_Window);
}

bool ScreenManagerWin::GetHasFocus() const
{
    return gPlayerHasFocus;
}

Resolution ScreenManagerWin::GetCurrentResolution() const
{
    Resolution current;
    current.width = m_Width;
    current.height = m_Height;
    current.refreshRate = m_RefreshRate;
    return current;
}

bool ScreenManagerWin::SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate)
{
    if (!IsGfxDeviceCreated())
        return false;
    m_Switching = true;
    GfxDevice& device = GetGfxDevice();
    const int renderer = device.GetRenderer();
    if (m_Window != nullptr && renderer != kGfxRendererNull)
        SetWindowPos(m_Window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_Width = width;
    m_Height = height;
    m_RefreshRate = refreshRate;
    SetIsFullscreenFlag(fullscreen);
    if (IsOpenGLRenderer(renderer))
    {
        RenderTexture::ReleaseAll();
        int samples = 0;
        device.AcquireThreadOwnership();
        const bool switched = SwitchGLContextForResolution(m_Window, width, height, fullscreen, refreshRate,
                                                           CurrentAntiAliasing(), &samples);
        device.ReleaseThreadOwnership();
        if (!switched)
            ExitWithFatalError("Couldn't setup OpenGL for the requested monitor resolution");
    }
    else if (renderer != kGfxRendererNull)
        ErrorString("Unknown graphics device?");
    device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    SetShowCursor(GetShowCursor());
    m_Switching = false;
    return true;
}

void ScreenManagerWin::RequestSetFullscreen(bool fullscreen)
{
    SetResolutionImmediate(m_Width, m_Height, fullscreen, m_RefreshRate);
}

bool ScreenManagerWin::ResizeFromWindow(int width, int height)
{
    if (m_Switching || IsFullscreen())
        return false;
    // An OpenGL window context follows its window's size by itself.
    if (IsGfxDeviceCreated() && IsOpenGLRenderer(GetGfxDevice().GetRenderer()))
    {
        m_Width = width;
        m_Height = height;
        return true;
    }
    SetResolutionImmediate(width, height, false, m_RefreshRate);
    return true;
}

ScreenManager* CreateScreenManagerWin()
{
    return new ScreenManagerWin();
}
