/*
 * Moves the player window and its swap chain or GL context between sizes, windowed and full
 * screen, and reports the outcome to the renderer and the player prefs. ScreenManagerWin takes a
 * request, picks the full-screen kind for the active renderer and hands it to its WinScreenSetup,
 * which lists display modes, places the window and retries with lesser settings until a back end
 * accepts. The Direct3D back ends are reached through a table of function pointers that the
 * Install functions fill, so one must run before its renderer's first switch for that switch to
 * reach the swap chain. CreateScreenManagerWin wires the manager into display, video memory and
 * window message services.
 */
#include "Runtime/Platform/Windows/ScreenManagerWin.h"

#include "Compat/D3D9/D3D9.h"
#include "Compat/DXGI/DXGI.h"
#include "Compat/Win32/Win32Input.h"
#include "Compat/Win32/Win32Module.h"
#include "Compat/Win32/Win32Version.h"
#include "Runtime/Core/Logging/FatalErrorDetails.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11SwapChainMode.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9.h"
#include "Runtime/GfxDevice/D3D12/D3D12SwapChainMode.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/ContextGL.h"
#include "Runtime/Platform/Windows/Displays.h"
#include "Runtime/Platform/Windows/Input/RawInputBackend.h"
#include "Runtime/Platform/Windows/MainWindow.h"
#include "Runtime/Platform/Windows/PlayerCommandLine.h"
#include "Runtime/Platform/Windows/PlayerMessageLoop.h"
#include "Runtime/Platform/Windows/PlayerWinMain.h"
#include "Runtime/Platform/Windows/SecondaryDisplayWindows.h"
#include "Runtime/Platform/Windows/VideoMemory.h"
#include "Runtime/Platform/Windows/WinUtils.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/Services/IPlayerPrefs.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Core/Logging/CommandLine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

bool IsOpenGLRenderer(int renderer)
{
    return renderer == kGfxRendererOpenGL || renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
           renderer == kGfxRendererOpenGLCore;
}

namespace
{
// Shared by SwitchResolution and ResizeFromWindow. Each Install function writes just its own
// renderer's entries, so several can be installed side by side, while SetScreenSwitchBackends
// replaces the whole table at once.
ScreenSwitchBackends gSwitchBackends;

typedef HRESULT (*DwmGetWindowAttributeFunc)(HWND, DWORD, void*, DWORD);
typedef HRESULT (*DwmSetWindowAttributeFunc)(HWND, DWORD, const void*, DWORD);
// Filled by the WinScreenSetup constructor if Dwmapi.dll is already in the process. Both may stay
// null, so ApplyWindowMode tests them before use.
DwmGetWindowAttributeFunc gDwmGetWindowAttribute = nullptr;
DwmSetWindowAttributeFunc gDwmSetWindowAttribute = nullptr;

const HWND kHwndTopMost = reinterpret_cast<HWND>(intptr_t(-1));
const HWND kHwndNoTopMost = reinterpret_cast<HWND>(intptr_t(-2));

// Null while no quality settings exist. The two readers below turn that into 0, so a switch made
// that early asks for neither anti-aliasing nor vsync.
const QualitySetting* CurrentQuality()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? &quality->GetCurrentLevel() : nullptr;
}

int CurrentAntiAliasing()
{
    const auto* level = CurrentQuality();
    return level != nullptr ? level->antiAliasing : 0;
}

int CurrentVSyncCount()
{
    const auto* level = CurrentQuality();
    return level != nullptr ? level->vSyncCount : 0;
}

// Returns 0 for "rate unknown". Windows uses the frequencies 0 and 1 for the hardware's default
// rate, so 1 is folded into 0 here and does not pass for a real 1 Hz mode.
int GdiRefresh(const DEVMODEA& mode)
{
    return (mode.dmFields & DM_DISPLAYFREQUENCY) && mode.dmDisplayFrequency != 1 ? int(mode.dmDisplayFrequency) : 0;
}

// R (x): rounds half up, toward zero below.
int RoundHalf(float x)
{
    // 719.5 becomes 720.0 and then 720, while 719.4 becomes 719.9 and is cut to 719. The cast
    // alone would always drop the fraction.
    const float sum = x + 0.5f;
    return sum < 0.0f ? int(sum - 0.99999994f) : int(sum);
}

// With this argument on the command line the window is kept hidden and is not brought to the
// foreground; see PositionWindow and ApplyWindowMode.
bool HasCommandLineNScreen()
{
    return HasARGV("nscreenid");
}
} // namespace

void SetScreenSwitchBackends(const ScreenSwitchBackends& backends)
{
    gSwitchBackends = backends;
}

const ScreenSwitchBackends& GetScreenSwitchBackends()
{
    return gSwitchBackends;
}

void InstallD3D12ScreenSwitch()
{
    gSwitchBackends.d3d12 = &CreateOrResizeD3D12SwapChain;
    gSwitchBackends.resizeD3D12 = &ResizeD3D12SwapChain;
}

void InstallD3D11ScreenSwitch()
{
    gSwitchBackends.d3d11 = &CreateOrResizeD3D11SwapChain;
    gSwitchBackends.resizeD3D11 = &ResizeD3D11SwapChainFromWindow;
}

// Sets no resize entry, because ResizeFromWindow sends Direct3D 9 through a full
// SetResolutionImmediate instead of resizing in place.
void InstallD3D9ScreenSwitch()
{
    gSwitchBackends.d3d9 = &SwitchD3D9Resolution;
}

// Packs the version into one number: 6.1 gives 61 and 10.0 gives 100. Just the last digit of the
// minor version is kept, so it cannot spill into the major part. Returns 0 if the query fails or
// the platform is not NT.
int GetWindowsVersionNumber()
{
    OSVERSIONINFOW info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    if (!GetVersionExW(&info) || info.dwPlatformId != VER_PLATFORM_WIN32_NT)
        return 0;
    return int(info.dwMajorVersion * 10 + info.dwMinorVersion % 10);
}

// Windows refuses this while a window of the class still exists, so destroy the windows first and
// check the result.
BOOL UnregisterWindowClass(const char16_t* className)
{
    return UnregisterClassW(className, GetAppInstanceHandle());
}

// Does nothing unless an OpenGL device exists and its master context is valid, so it can be called
// for any renderer and again after the context has gone.
void ReleaseWindowGLContext()
{
    if (IsGfxDeviceCreated() && IsOpenGLRenderer(GetGfxDevice().GetRenderer()) && IsMasterGraphicsContextValid())
        DestroyActiveGraphicsContext();
}

// ---- WinScreenSetup ----

WinScreenSetup::WinScreenSetup()
{
    // The virtual screen spans all monitors, and its left and top are negative when a monitor sits
    // left of or above the primary one. PositionWindow adds them when it centres a large window.
    virtualLeft = GetSystemMetrics(SM_XVIRTUALSCREEN);
    virtualTop = GetSystemMetrics(SM_YVIRTUALSCREEN);
    virtualWidth = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    virtualHeight = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    // A null device name asks for the display the calling thread runs on; EnumerateResolutions
    // reads again later for the selected monitor.
    ReadCurrentSettings(nullptr);
    if (gDwmGetWindowAttribute == nullptr || gDwmSetWindowAttribute == nullptr)
    {
        // Only a module already loaded; it is never loaded for this.
        if (HMODULE dwm = GetModuleHandleA("Dwmapi.dll"))
        {
            gDwmGetWindowAttribute =
                reinterpret_cast<DwmGetWindowAttributeFunc>(GetProcAddress(dwm, "DwmGetWindowAttribute"));
            gDwmSetWindowAttribute =
                reinterpret_cast<DwmSetWindowAttributeFunc>(GetProcAddress(dwm, "DwmSetWindowAttribute"));
        }
    }
}

// Updates the desktop size and rate together from one display. If the query fails, the earlier
// values stay, so the desktop size used for scoring and centring is not wiped to zero.
void WinScreenSetup::ReadCurrentSettings(const char* deviceName)
{
    DEVMODEA mode = {};
    mode.dmSize = sizeof(mode);
    if (!EnumDisplaySettingsA(deviceName, ENUM_CURRENT_SETTINGS, &mode))
        return;
    currentSettings = mode;
    desktopWidth = int(mode.dmPelsWidth);
    desktopHeight = int(mode.dmPelsHeight);
    desktopRefreshRate = GdiRefresh(mode);
}

// Takes the window's present client size as the render size. ApplyWindowMode compares against that
// size, so a later switch to the same size and mode leaves the window where it is.
void WinScreenSetup::SetWindow(HWND window)
{
    m_Window = window;
    RECT client = {};
    GetClientRect(window, &client);
    renderWidth = client.right - client.left;
    renderHeight = client.bottom - client.top;
}

void WinScreenSetup::SetSize(int width, int height)
{
    renderWidth = width;
    renderHeight = height;
    // In a window the image fills the client area from its corner. In full screen the view
    // rectangle may lie between bars worked out by SwitchResolution, so it is left alone.
    if (!fullscreen)
    {
        viewLeft = viewTop = 0;
        viewWidth = width;
        viewHeight = height;
    }
}

// Returns the index of the entry for this size, adding it if needed, or -1 if the size is refused.
// A size already listed is found before the limits are tested, so further rates can still be added
// to it once the list is full. Without player settings every aspect ratio passes.
int WinScreenSetup::FindOrAddResolution(int width, int height)
{
    for (size_t i = 0; i < m_Resolutions.size(); ++i)
        if (m_Resolutions[i].width == width && m_Resolutions[i].height == height)
            return int(i);
    const PlayerSettings* settings = GetPlayerSettings();
    if (settings != nullptr && !settings->IsAspectRatioAllowed(width, height))
        return -1;
    if (m_Resolutions.size() >= kMaxResolutionSizes || width <= 0 || height <= 0)
        return -1;
    m_Resolutions.push_back({width, height, {}});
    return int(m_Resolutions.size() - 1);
}

void WinScreenSetup::AddRate(int index, int refreshRate, int bits)
{
    // Lets callers pass the result of FindOrAddResolution straight in: a refused size arrives as
    // -1 and its rate is dropped.
    if (index < 0)
        return;
    std::vector<DisplayModeRate>& rates = m_Resolutions[index].rates;
    // Rates past the limit are dropped without notice; the size itself stays listed.
    if (rates.size() < kMaxRatesPerResolution)
        rates.push_back({refreshRate, bits});
}

// Gives an otherwise empty list one entry of the desktop's size, with rate 0 for unknown. Depth is
// planes times bits per plane, for example 1 * 32 = 32.
void WinScreenSetup::AddGdiFallbackEntry()
{
    HDC dc = GetDC(GetDesktopWindow());
    const int width = GetDeviceCaps(dc, HORZRES), height = GetDeviceCaps(dc, VERTRES);
    const int bits = GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL);
    ReleaseDC(GetDesktopWindow(), dc);
    // A display reporting no size still gets an entry the switch can use.
    m_Resolutions.push_back({width > 0 ? width : 640, height > 0 ? height : 480, {{0, bits}}});
}

// Marks the list as valid for the currently selected monitor, so EnumerateResolutions returns
// early and keeps it. Once the selected monitor changes, the list is rebuilt from the real
// displays.
void WinScreenSetup::SetResolutionListForTests(std::vector<ResolutionModes> list)
{
    m_Resolutions = std::move(list);
    m_ListValid = true;
    m_ListMonitor = PlayerPrefs::GetInt("QueltSelectMonitor", -1);
}

// Rebuilds the mode list when the selected monitor has changed since the last run, and otherwise
// returns at once. The source depends on the renderer: Direct3D 9 adapters, DXGI outputs for
// Direct3D 11 and 12, and GDI for the rest. Each path also refreshes the desktop size and ends
// with at least one entry.
void WinScreenSetup::EnumerateResolutions()
{
    int monitor = PlayerPrefs::GetInt("QueltSelectMonitor", -1);
    if (m_ListValid && m_ListMonitor == monitor)
        return;
    m_Resolutions.clear();
    m_ListValid = false;
    m_ListMonitor = monitor;
    // Leaves the list empty and still marked invalid, so the next call tries again once a device
    // exists.
    if (!IsGfxDeviceCreated())
        return;
    const int renderer = GetGfxDevice().GetRenderer();
    const DisplayInfo* target = monitor >= 0 ? GetDisplayInfo(monitor) : nullptr;
    const char* targetName = target != nullptr ? target->deviceName : nullptr;
    if (renderer == kGfxRendererD3D9)
    {
        UINT adapter = 0;
        if (monitor < 0)
        {
            adapter = UINT(std::max(gD3D9AdapterIndex, 0));
            // Stores the adapter in the prefs and as the list's monitor. Without the second step
            // the stored pref would differ from m_ListMonitor and the next call would enumerate
            // again.
            PlayerPrefs::SetInt("QueltSelectMonitor", int(adapter));
            m_ListMonitor = int(adapter);
        }
        else
        {
            const int primary = GetPrimaryDisplayIndex();
            // Direct3D 9 numbers the primary display 0, so displays before it move up by one. With
            // primary 2, displays 0, 1, 2 and 3 become adapters 1, 2, 0 and 3.
            adapter = UINT(monitor < primary ? monitor + 1 : monitor == primary ? 0 : monitor);
        }
        if (IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION))
        {
            const D3DFORMAT formats[] = {D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_A2R10G10B10};
            // Runs parallel to formats, so keep the two in the same order. The values serve as
            // tags that tell formats apart: PickRefreshRate only compares them for equality. The
            // fallback entry below must use the same tags.
            const int bits[] = {22, 24, 23, 35};
            for (int f = 0; f < 4; ++f)
            {
                const UINT count = d3d->GetAdapterModeCount(adapter, formats[f]);
                for (UINT m = 0; m < count; ++m)
                {
                    D3DDISPLAYMODE mode;
                    if (FAILED(d3d->EnumAdapterModes(adapter, formats[f], m, &mode)))
                        continue;
                    if (mode.Width >= 512 && mode.Height >= 384)
                        AddRate(FindOrAddResolution(int(mode.Width), int(mode.Height)), int(mode.RefreshRate), bits[f]);
                }
            }
            D3DDISPLAYMODE current = {};
            if (SUCCEEDED(d3d->GetAdapterDisplayMode(adapter, &current)))
            {
                desktopWidth = int(current.Width);
                desktopHeight = int(current.Height);
                desktopRefreshRate = int(current.RefreshRate);
            }
            // No mode passed the size filter, so the adapter's current mode becomes the single
            // entry. It goes in directly, past the aspect ratio and size checks of
            // FindOrAddResolution, so that the list cannot stay empty.
            if (m_Resolutions.empty())
            {
                const int currentBits = current.Format == D3DFMT_X1R5G5B5      ? 24
                                        : current.Format == D3DFMT_R5G6B5      ? 23
                                        : current.Format == D3DFMT_A2R10G10B10 ? 35
                                                                               : 22;
                m_Resolutions.push_back({desktopWidth, desktopHeight, {{desktopRefreshRate, currentBits}}});
            }
            d3d->Release();
        }
        // Covers the case where Direct3DCreate9 returned null, using the desktop values read
        // earlier.
        if (m_Resolutions.empty())
            m_Resolutions.push_back({desktopWidth, desktopHeight, {{desktopRefreshRate, 22}}});
    }
    else if (renderer == kGfxRendererD3D11 || renderer == kGfxRendererD3D12)
    {
        // An output is matched by the position of its top left corner on the desktop. With no
        // monitor selected this is 0,0, which is where Windows places the primary display.
        const int targetX = target != nullptr ? target->x : 0, targetY = target != nullptr ? target->y : 0;
        IDXGIFactory* factory = nullptr;
        if (SUCCEEDED(CreateDXGIFactory(IID_IDXGIFactory, reinterpret_cast<void**>(&factory))) && factory)
        {
            IDXGIAdapter* adapter = nullptr;
            for (UINT a = 0; SUCCEEDED(factory->EnumAdapters(a, &adapter)); ++a)
            {
                IDXGIOutput* output = nullptr;
                for (UINT o = 0; SUCCEEDED(adapter->EnumOutputs(o, &output)); ++o)
                {
                    DXGI_OUTPUT_DESC desc;
                    UINT count = 0;
                    if (SUCCEEDED(output->GetDesc(&desc)) && desc.DesktopCoordinates.left == targetX &&
                        desc.DesktopCoordinates.top == targetY &&
                        SUCCEEDED(output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, 0, &count, nullptr)))
                    {
                        // A driver claiming more modes than anyone has gets
                        // the first ones read.
                        count = std::min<UINT>(count, UINT(kMaxDisplayModesPerDevice));
                        std::vector<DXGI_MODE_DESC> modes(count);
                        if (count > 0 &&
                            SUCCEEDED(output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, 0, &count, modes.data())))
                            for (UINT m = 0; m < count; ++m)
                            {
                                const DXGI_RATIONAL& rate = modes[m].RefreshRate;
                                // The rate is cut to whole hertz: 60000/1001 gives 59. A zero
                                // denominator gives 0 instead of a division by zero.
                                AddRate(FindOrAddResolution(int(modes[m].Width), int(modes[m].Height)),
                                        rate.Denominator != 0 ? int(rate.Numerator / rate.Denominator) : 0, 32);
                            }
                    }
                    output->Release();
                }
                adapter->Release();
            }
            factory->Release();
        }
        if (m_Resolutions.empty())
            AddGdiFallbackEntry();
        // Comes after the fallback and reads the selected monitor, since the desktop size now has
        // to describe the display whose modes were listed.
        ReadCurrentSettings(targetName);
    }
    else
    {
        DEVMODEA mode = {};
        mode.dmSize = sizeof(mode);
        for (DWORD number = 0; EnumDisplaySettingsA(targetName, number, &mode); ++number)
        {
            // CDS_TEST asks the driver whether it would accept the mode without changing the
            // display, so listing has no visible effect. Small and low-depth modes are ruled out
            // first, which spares them the driver call.
            if (mode.dmPelsWidth >= 512 && mode.dmPelsHeight >= 384 && mode.dmBitsPerPel >= 15 &&
                ChangeDisplaySettingsA(&mode, CDS_TEST) == DISP_CHANGE_SUCCESSFUL)
                AddRate(FindOrAddResolution(int(mode.dmPelsWidth), int(mode.dmPelsHeight)), GdiRefresh(mode),
                        int(mode.dmBitsPerPel));
            // EnumDisplaySettings needs dmSize set on entry, and the structure has just been
            // written to, so it is restored before the next call.
            mode.dmSize = sizeof(mode);
        }
        if (m_Resolutions.empty())
            AddGdiFallbackEntry();
        ReadCurrentSettings(targetName);
    }
    // Landscape and square sizes come first, then portrait, each group by rising width and then
    // height: 1280x720, 1280x1024, 1920x1080, 1080x1920. SwitchResolution counts on this order
    // when it steps the index down to reach a lower size.
    std::sort(m_Resolutions.begin(), m_Resolutions.end(),
              [](const ResolutionModes& a, const ResolutionModes& b)
              {
                  const bool landscapeA = a.width >= a.height, landscapeB = b.width >= b.height;
                  if (landscapeA != landscapeB)
                      return landscapeA;
                  return a.width != b.width ? a.width < b.width : a.height < b.height;
              });
    printf_console("desktop: %ix%i %iHz; virtual: %ix%i at %i,%i\n", desktopWidth, desktopHeight, desktopRefreshRate,
                   virtualWidth, virtualHeight, virtualLeft, virtualTop);
    m_ListValid = true;
}

// Positions in the result match the indices PickRefreshRate takes, as long as the list is not
// rebuilt in between. GetResolutions depends on this.
std::vector<std::pair<int, int>> WinScreenSetup::GetResolutionSizes()
{
    EnumerateResolutions();
    std::vector<std::pair<int, int>> sizes;
    sizes.reserve(m_Resolutions.size());
    for (const ResolutionModes& entry : m_Resolutions)
        sizes.emplace_back(entry.width, entry.height);
    return sizes;
}

// Returns the rate nearest to the preferred one among those the entry offers in every depth it
// lists, or 0 for a bad index or when no rate qualifies. A preferred value of 0 stands for the
// desktop's rate.
int WinScreenSetup::PickRefreshRate(int index, int preferred) const
{
    if (index < 0 || size_t(index) >= m_Resolutions.size())
        return 0;
    if (preferred == 0)
        preferred = desktopRefreshRate;
    const std::vector<DisplayModeRate>& rates = m_Resolutions[index].rates;
    // The distinct depths of this entry. With 60 Hz in depths 22 and 24 but 75 Hz in 22 alone, 75
    // is skipped and 60 is chosen, even if 75 was preferred.
    std::vector<int> depths;
    for (const DisplayModeRate& rate : rates)
        if (std::find(depths.begin(), depths.end(), rate.bitsPerPixel) == depths.end())
            depths.push_back(rate.bitsPerPixel);
    int best = 0;
    long long bestDistance = -1;
    for (const DisplayModeRate& candidate : rates)
    {
        // Offered with every depth of the entry.
        bool everyDepth = true;
        for (int depth : depths)
            everyDepth = everyDepth &&
                         std::any_of(rates.begin(), rates.end(),
                                     [&](const DisplayModeRate& r)
                                     { return r.refreshRate == candidate.refreshRate && r.bitsPerPixel == depth; });
        if (!everyDepth)
            continue;
        const long long distance = std::llabs((long long)preferred - candidate.refreshRate);
        // A negative bestDistance means nothing has been picked yet. On a tie the lower rate wins:
        // for a preferred 70, with 60 and 80 on offer, the result is 60.
        if (bestDistance < 0 || distance < bestDistance || (distance == bestDistance && candidate.refreshRate < best))
        {
            best = candidate.refreshRate;
            bestDistance = distance;
        }
    }
    return best;
}

// Lower is better. The base is the difference in width plus the difference in height, raised for
// sizes that suit the mode badly. The index must be valid, as no check is made here.
long long WinScreenSetup::ScoreResolution(int index, int width, int height, bool full) const
{
    const int w = m_Resolutions[index].width, h = m_Resolutions[index].height;
    long long d = std::llabs((long long)width - w) + std::llabs((long long)height - h);
    if (full)
    {
        // For a full-screen request of 1366x768 on a 1920x1080 desktop, 1280x720 scores 86 + 48 =
        // 134, while 2560x1440 scores (1194 + 672) * 8 = 14928.
        if (w > desktopWidth || h > desktopHeight)
            d *= 8;
    }
    else if (!(w < desktopWidth && h < desktopHeight))
        d += 1048576;
    // Applied last, so it multiplies the penalties above too and pushes portrait sizes behind
    // landscape ones of similar distance.
    if (h > w)
        d *= 16;
    return d;
}

// Returns -1 for an empty list. The strict comparison keeps the earlier entry on a tie, which in
// the sorted list is the smaller one of the same orientation.
int WinScreenSetup::FindBestResolutionIndex(int width, int height, bool full) const
{
    int best = -1;
    long long bestScore = 0;
    const int count = int(m_Resolutions.size());
    for (int i = 0; i < count; ++i)
    {
        const long long d = ScoreResolution(i, width, height, full);
        if (best < 0 || d < bestScore)
        {
            best = i;
            bestScore = d;
        }
    }
    return best;
}

// The monitor comes from gMonitorOption, then the stored selection, then the primary display; a
// negative value passes the choice on to the next source.
void WinScreenSetup::GetSelectedMonitorRect(int& x, int& y, int& width, int& height) const
{
    const int count = GetDisplayCount();
    if (count <= 0)
    {
        // No attached display device: the desktop, else the virtual screen.
        x = y = 0;
        width = desktopWidth > 0 ? desktopWidth : virtualWidth;
        height = desktopHeight > 0 ? desktopHeight : virtualHeight;
        return;
    }
    int index = gMonitorOption;
    if (index < 0)
        index = PlayerPrefs::GetInt("QueltSelectMonitor", -1);
    if (index < 0)
        index = GetPrimaryDisplayIndex();
    // A stored index can outlive its monitor. With two displays attached, a saved 5 becomes 1, so
    // the lookup below stays within the list.
    index = std::clamp(index, 0, count - 1);
    const DisplayInfo& display = *GetDisplayInfo(index);
    x = display.x;
    y = display.y;
    width = display.currentWidth;
    height = display.currentHeight;
}

// Finds the display the window lies on most, measured as overlap width plus overlap height. An
// overlap of 600x500 counts 1100 and beats one of 200x500, which counts 700. On a tie the lower
// index stays, and a window that overlaps no display yields 0.
int WinScreenSetup::GetWindowDisplayIndex() const
{
    RECT window = {};
    GetWindowRect(m_Window, &window);
    int best = 0;
    long long bestMeasure = 0;
    for (int i = 0; i < GetDisplayCount(); ++i)
    {
        const DisplayInfo& d = *GetDisplayInfo(i);
        const long long left = d.x, top = d.y, right = left + d.nativeWidth, bottom = top + d.nativeHeight;
        if (bottom < window.top || right < window.left || window.bottom < top || window.right < left)
            continue;
        const long long measure = (std::min<long long>(right, window.right) - std::max<long long>(left, window.left)) +
                                  (std::min<long long>(bottom, window.bottom) - std::max<long long>(top, window.top));
        if (measure > bestMeasure)
        {
            best = i;
            bestMeasure = measure;
        }
    }
    return best;
}

// Sets the style bits only; the frame takes its new size in PositionWindow, which therefore has to
// run afterwards. A window embedded in a parent keeps the style its host gave it.
void WinScreenSetup::ApplyWindowStyle(bool full)
{
    if (GetParent(m_Window) != nullptr)
        return;
    DWORD style = DWORD(GetWindowLongA(m_Window, GWL_STYLE));
    style &= ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
    if (full || gPopupWindow)
        style = (style & ~GetWindowedWindowStyle()) | WS_POPUP;
    else
        style = (style & ~WS_POPUP) | GetWindowedWindowStyle();
    // Overrides everything worked out above: in multi-display mode the window has no frame,
    // whether or not the call asked for full screen.
    if (multiDisplay)
        style = WS_POPUP | WS_VISIBLE;
    SetWindowLongA(m_Window, GWL_STYLE, LONG(style));
}

void WinScreenSetup::PositionWindow(int width, int height, bool full, bool exclusive)
{
    // An exclusive switch is placed relative to the desktop at 0,0. The other cases use the
    // selected monitor's rectangle.
    int areaX = 0, areaY = 0, areaWidth = desktopWidth, areaHeight = desktopHeight;
    if (!exclusive)
        GetSelectedMonitorRect(areaX, areaY, areaWidth, areaHeight);
    int clientWidth = width, clientHeight = height;
    // Full screen without a mode change covers the whole monitor, whatever size was passed in.
    if (full && !exclusive)
    {
        clientWidth = areaWidth;
        clientHeight = areaHeight;
    }
    RECT frame = {0, 0, clientWidth, clientHeight};
    // Grows the client size by the frame that the window's current style calls for, so the client
    // area ends up at the requested size. The style must already be the new one, which is why
    // ApplyWindowMode sets it first.
    AdjustWindowRectEx(&frame, DWORD(GetWindowLongA(m_Window, GWL_STYLE)), FALSE, 0);
    const int outerWidth = frame.right - frame.left, outerHeight = frame.bottom - frame.top;
    int x, y;
    // A window too large for its monitor is centred on the virtual screen and may span several
    // monitors. Otherwise it is centred on its own: an outer size of 1296x759 on a 1920x1080
    // monitor at 0,0 goes to 312,160.
    if (!full && (outerWidth > areaWidth || outerHeight > areaHeight))
    {
        x = virtualLeft + (virtualWidth - outerWidth) / 2;
        y = virtualTop + (virtualHeight - outerHeight) / 2;
    }
    else
    {
        x = areaX + (areaWidth - outerWidth) / 2;
        y = areaY + (areaHeight - outerHeight) / 2;
    }
    HWND order = kHwndNoTopMost;
    if (full)
    {
        const PlayerSettings* settings = GetPlayerSettings();
        // A player meant to stay visible in the background must not cover the window the user
        // switches to, so it is raised just once and not made topmost.
        order = settings != nullptr && settings->GetVisibleInBackground() ? HWND_TOP : kHwndTopMost;
        // A minimised window is shown normally first.
        if (IsIconic(m_Window))
            ShowWindow(m_Window, SW_SHOWNORMAL);
    }
    const UINT show = HasCommandLineNScreen() ? SWP_HIDEWINDOW : SWP_SHOWWINDOW;
    // SWP_NOACTIVATE keeps this call from activating the window; ApplyWindowMode brings it to the
    // foreground afterwards.
    SetWindowPos(m_Window, order, x, y, outerWidth, outerHeight, SWP_NOCOPYBITS | SWP_NOACTIVATE | show);
}

// The flags combine: 4 applies the style, 1 allows the window to be moved, 2 is needed besides 1
// to move it in full screen, and 8 runs the steps even if nothing changed. SwitchResolution passes
// 7, the first three.
void WinScreenSetup::ApplyWindowMode(bool wasFullscreen, bool full, bool exclusive, int width, int height, int flags)
{
    // Compares with the render size of the previous switch, so callers must update renderWidth and
    // renderHeight only after this call.
    if (full == wasFullscreen && width == renderWidth && height == renderHeight && !(flags & 8))
        return;
    if (!full)
    {
        width = virtualWidth > 0 ? std::min(width, virtualWidth) : width;
        height = virtualHeight > 0 ? std::min(height, virtualHeight) : height;
    }
    if (flags & 4)
        ApplyWindowStyle(full);
    // While the user drags the window's border, gResizingFromWindow is set and the window already
    // has its new size, so moving it here would work against the drag.
    if ((flags & 1) && ((full && (flags & 2)) || (!full && !gResizingFromWindow)))
    {
        PositionWindow(width, height, full, exclusive);
        if (!full && gDwmGetWindowAttribute != nullptr && gDwmSetWindowAttribute != nullptr)
        {
            int32_t enabled = 1;
            if (SUCCEEDED(gDwmGetWindowAttribute(m_Window, 1, &enabled, 4)) && enabled == 0)
            {
                const int32_t policy = 2;
                gDwmSetWindowAttribute(m_Window, 2, &policy, 4);
            }
        }
    }
    if (!HasCommandLineNScreen())
        SetForegroundWindow(m_Window);
}

// Tries the requested mode and, on failure, weaker ones: first lower sizes, then no stereo, then a
// window. The fields of this object describe the attempt in progress, so on success they hold what
// was really set, which may differ from the request. The four pointers are handed to the Direct3D
// back ends, which can report the buffer formats through them.
bool WinScreenSetup::SwitchResolution(int type, int width, int height, bool full, bool exclusive, bool wantStereo,
                                      int refresh, int* colorBytes, int* frontBytes, int* depthBytes, int* samples)
{
    // Entering full screen picks the monitor the window is on now. This has to come before
    // EnumerateResolutions, which uses the stored selection to decide whose modes to list.
    if (!fullscreen && full)
        PlayerPrefs::SetInt("QueltSelectMonitor", GetWindowDisplayIndex());
    EnumerateResolutions();
    int monitorX, monitorY, monitorWidth, monitorHeight;
    GetSelectedMonitorRect(monitorX, monitorY, monitorWidth, monitorHeight);
    const bool wasFullscreen = fullscreen;
    // Only exclusive and OpenGL switches take a size from the list. The others start at 0, so
    // their first failure brings the index to -1 and moves straight on to dropping stereo or full
    // screen.
    const int startIndex = exclusive || IsOpenGLRenderer(type) ? FindBestResolutionIndex(width, height, full) : 0;
    int index = startIndex;
    const int vSyncCount = CurrentVSyncCount();
    // Worked out once for the requested size, so lower attempts reuse the same sample count.
    const int fittedSamples = FitAntiAliasingToVideoMemory(width, height, 4, 4, 1, CurrentAntiAliasing());
    const bool listed = !m_Resolutions.empty();
    for (;;)
    {
        // Full screen without a mode change is a window over the monitor
        // showing the image in its view rectangle.
        const bool coversMonitor = full && !exclusive;
        int w = width, h = height, rate = 0;
        // An exclusive mode must be one the display offers, so the list entry replaces the
        // requested size. With no usable entry the request goes on unchanged, with rate 0.
        if (exclusive && listed && index >= 0 && size_t(index) < m_Resolutions.size())
        {
            w = m_Resolutions[index].width;
            h = m_Resolutions[index].height;
            rate = PickRefreshRate(index, refresh);
        }
        else if (!exclusive)
        {
            // A screen that reports no size limits nothing.
            const int limitWidth = full ? monitorWidth : virtualWidth;
            const int limitHeight = full ? monitorHeight : virtualHeight;
            w = limitWidth > 0 ? std::min(w, limitWidth) : w;
            h = limitHeight > 0 ? std::min(h, limitHeight) : h;
        }
        // Starts with a view that fills the window at scale 1. Only the borderless full-screen
        // case below changes it.
        windowWidth = w;
        windowHeight = h;
        viewLeft = viewTop = 0;
        viewWidth = w;
        viewHeight = h;
        viewScaleX = viewScaleY = 1.0f;
        if (coversMonitor && monitorWidth > 0 && monitorHeight > 0 && w > 0 && h > 0)
        {
            windowWidth = viewWidth = monitorWidth;
            windowHeight = viewHeight = monitorHeight;
            // Ratio of the monitor's shape to the image's. Below 1 the monitor is narrower than
            // the image and needs bars above and below; above 1 it is wider and needs them at the
            // sides.
            const float k = (float(monitorWidth) / float(monitorHeight)) / (float(w) / float(h));
            if (k < 1.0f)
            {
                // For a 1280x720 image on 1280x1024, k is 0.703125 and 1024 * k is 720, so drop is
                // 304, viewTop 152 and viewHeight 720. Halving before doubling keeps both bars
                // equal: an odd drop of 5 leaves 2 pixels on each side.
                const int drop = monitorHeight - RoundHalf(float(monitorHeight) * k);
                viewTop = drop / 2;
                viewHeight = monitorHeight - 2 * (drop / 2);
            }
            else if (k > 1.0f)
            {
                // The same for side bars: 1024x768 on 1920x1080 gives k of about 1.333 and a drop
                // of 480, so the view is 1440 wide and starts at 240.
                const int drop = monitorWidth - RoundHalf(float(monitorWidth) / k);
                viewLeft = drop / 2;
                viewWidth = monitorWidth - 2 * (drop / 2);
            }
            // Render pixels per view pixel, which GetViewMapping passes on. For 1024 shown across
            // 1440 pixels the factor is about 0.711.
            viewScaleX = float(w) / float(viewWidth);
            viewScaleY = float(h) / float(viewHeight);
        }
        // Must run before the render size is updated below. Otherwise ApplyWindowMode would
        // compare the new size with itself and could leave the window unchanged.
        ApplyWindowMode(wasFullscreen, full, exclusive, windowWidth, windowHeight, 7);
        renderWidth = w;
        renderHeight = h;
        fullscreen = full;
        stereo = wantStereo;

        bool ok = false;
        if (IsOpenGLRenderer(type))
        {
            // The mode to test comes from the list entry, while w and h keep the size to render.
            // The two can differ when the request is not itself a listed size.
            int w2 = w, h2 = h, r2 = 0;
            if (index >= 0 && size_t(index) < m_Resolutions.size())
            {
                w2 = m_Resolutions[index].width;
                h2 = m_Resolutions[index].height;
                r2 = PickRefreshRate(index, refresh);
            }
            DEVMODEA mode = {};
            mode.dmSize = sizeof(mode);
            mode.dmBitsPerPel = 32;
            mode.dmPelsWidth = DWORD(w2);
            mode.dmPelsHeight = DWORD(h2);
            mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
            if (r2 != 0)
            {
                mode.dmDisplayFrequency = DWORD(r2);
                mode.dmFields |= DM_DISPLAYFREQUENCY;
            }
            // Only a test: the display mode is not changed here. Refusal sends the loop on to the
            // next lower entry.
            ok = ChangeDisplaySettingsA(&mode, CDS_TEST) == DISP_CHANGE_SUCCESSFUL;
            if (ok)
            {
                // Also a render size below the list entry's: the window's own
                // back buffer would show the image in a corner.
                bool downscale = full && (windowWidth > w2 || windowHeight > h2 || windowWidth > w || windowHeight > h);
                if (downscale && wantStereo)
                {
                    AddFatalErrorDetails("OpenGL quad buffer rendering only support native full screen resolution. "
                                         "Disabling downscaling.");
                    downscale = false;
                }
                if (downscale)
                    CreateDownscaleFramebuffer(w2, h2);
                else
                    UnbindDownscaleFramebuffer();
            }
        }
        else if (type == kGfxRendererD3D9 || type == kGfxRendererD3D11 || type == kGfxRendererD3D12)
        {
            const ScreenSwitchBackends& b = gSwitchBackends;
            if (type == kGfxRendererD3D9 && b.d3d9)
                ok = b.d3d9(GetGfxDevice(), m_Window, windowWidth, windowHeight, w, h, rate, exclusive, vSyncCount,
                            fittedSamples, colorBytes, frontBytes, depthBytes, samples);
            else if (type == kGfxRendererD3D11 && b.d3d11)
                ok = b.d3d11(GetGfxDevice(), m_Window, windowWidth, windowHeight, w, h, rate, exclusive, wantStereo,
                             vSyncCount, fittedSamples, colorBytes, frontBytes, depthBytes, samples);
            else if (type == kGfxRendererD3D12 && b.d3d12)
                ok = b.d3d12(m_Window, windowWidth, windowHeight, w, h, rate, exclusive, wantStereo, vSyncCount,
                             fittedSamples, colorBytes, frontBytes, depthBytes, samples);
            else
                // The stand-in devices have no swap chain to switch yet.
                ok = true;
        }
        if (ok)
            return true;

        // Reports the size just tried, so it has to come before the index moves on.
        AddFatalErrorDetails("Switching to resolution %dx%d failed, trying lower one", w, h);
        // With a start index of 2, a full-screen stereo request tries entries 2, 1 and 0 with
        // stereo, the same three without it, and then one window, before it gives up. Each time a
        // feature is dropped the search returns to startIndex, so a size is not lost because of
        // stereo alone.
        --index;
        if (index != -1 && full)
            continue;
        if (wantStereo)
        {
            wantStereo = false;
            index = startIndex;
            continue;
        }
        if (full)
        {
            full = false;
            index = startIndex;
            continue;
        }
        AddFatalErrorDetails("All resolution switches have failed");
        return false;
    }
}

// ---- ScreenManagerWin ----

ScreenManagerWin::ScreenManagerWin() = default;

ScreenManagerWin::~ScreenManagerWin()
{
    if (IsGfxDeviceCreated() && IsOpenGLRenderer(GetGfxDevice().GetRenderer()))
    {
        // Its framebuffer goes with the window's context, which it must
        // not outlive.
        m_Setup.DestroyDownscaleFramebuffer();
        ReleaseWindowGLContext();
    }
}

// The downscale framebuffer goes first, as it lives in the context that the next call destroys. A
// null window still ends the old context but leaves the stored window handle as it was.
bool ScreenManagerWin::SetWindow(HWND__* window)
{
    // A context of the previous window must not stay current, nor its
    // downscale framebuffer outlive it.
    if (IsGfxDeviceCreated() && IsOpenGLRenderer(GetGfxDevice().GetRenderer()))
        m_Setup.DestroyDownscaleFramebuffer();
    ReleaseWindowGLContext();
    if (window != nullptr)
        m_Setup.SetWindow(window);
    return true;
}

bool ScreenManagerWin::IsWindowVisible() const
{
    return m_Setup.GetWindow() != nullptr && ::IsWindowVisible(m_Setup.GetWindow());
}

bool ScreenManagerWin::GetHasFocus() const
{
    return gPlayerHasFocus;
}

// Carries out a pending request and returns whether there was one; -1 marks a value that was not
// requested. A complete size goes through SetResolutionImmediate, and a request for full screen
// alone through RequestSetFullscreen.
bool ScreenManagerWin::ApplyRequestedResolution()
{
    bool ran = false;
    if (GetRequestedWidth() != -1 && GetRequestedHeight() != -1)
    {
        const int width = GetRequestedWidth(), height = GetRequestedHeight();
        const bool full = GetRequestedFullscreen() == 1;
        const int rate = GetRequestedRefreshRate();
        // Cleared before the switch, so the same request is not run twice and one made during the
        // switch is not wiped out afterwards.
        RequestResolution(-1, -1, -1, -1);
        SetResolutionImmediate(width, height, full, rate);
        ran = true;
    }
    if (GetRequestedFullscreen() != -1)
    {
        const bool full = GetRequestedFullscreen() == 1;
        // Clears just the full-screen part and keeps the other pending values.
        RequestResolution(GetRequestedWidth(), GetRequestedHeight(), -1, GetRequestedRefreshRate());
        RequestSetFullscreen(full);
        ran = true;
    }
    return ran;
}

// Runs a whole switch: choose the full-screen kind, let WinScreenSetup find a working mode,
// rebuild the GL context if there is one, then tell input, renderer and prefs. Returns false only
// without a graphics device; a failed switch ends in ExitWithFatalError.
bool ScreenManagerWin::SetResolutionImmediate(int width, int height, bool full, int refreshRate)
{
    if (!IsGfxDeviceCreated())
        return false;
    const PlayerSettings* settings = GetPlayerSettings();
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool stereo = caps.hasStereoscopic3D && settings != nullptr && settings->GetStereoscopic3D() &&
                        PlayerPrefs::GetInt("Screenmanager Stereo 3D", 1) != 0;
    // Placing the window can bring size messages back into this class. While this is set,
    // ResizeFromWindow turns them away, so a switch does not start another resize.
    m_Switching = true;
    // Read before SwitchResolution changes the state, for the comparison that decides whether
    // input must be told.
    const bool wasFullscreen = IsFullscreen();
    int colorBytes = 4, frontBytes = 4, depthBytes = 4, samples = 0;
    GfxDevice& device = GetGfxDevice();
    const int renderer = device.GetRenderer();
    auto fail = [&](const char* detail)
    {
        AddFatalErrorDetails(detail, width, height, int(full), refreshRate);
        ExitWithFatalError("Couldn't switch to requested monitor resolution");
    };
    if (renderer == kGfxRendererD3D9 || renderer == kGfxRendererD3D11 || renderer == kGfxRendererD3D12)
    {
        // Direct3D 12 keeps this value. Direct3D 9 stays exclusive unless render textures are
        // supported and its mode setting is 1, while Direct3D 11 is exclusive only if its setting
        // is 0. Without player settings, Direct3D 9 is therefore exclusive and Direct3D 11 is not.
        bool exclusive = full;
        if (renderer == kGfxRendererD3D9)
        {
            ReloadGfxResources(1);
            exclusive =
                full && !(caps.hasRenderToTexture && settings != nullptr && settings->GetD3D9FullscreenMode() == 1);
        }
        else if (renderer == kGfxRendererD3D11)
            exclusive = full && settings != nullptr && settings->GetD3D11FullscreenMode() == 0;
        // SwitchResolution and the back ends use the device directly, so this thread holds it for
        // the whole call. Each acquire needs its release before the result is looked at.
        device.AcquireThreadOwnership();
        if (renderer == kGfxRendererD3D9)
            device.ResetDynamicResources();
        const bool switched = m_Setup.SwitchResolution(renderer, width, height, full, exclusive, stereo, refreshRate,
                                                       &colorBytes, &frontBytes, &depthBytes, &samples);
        device.ReleaseThreadOwnership();
        if (!switched)
            fail(renderer == kGfxRendererD3D9    ? "Screen: could not switch resolution (%ix%i fs=%i hz=%i)"
                 : renderer == kGfxRendererD3D11 ? "Screen: DX11 could not switch resolution (%ix%i fs=%i hz=%i)"
                                                 : "Screen: DX12 could not switch resolution (%ix%i fs=%i hz=%i)");
    }
    else if (IsOpenGLRenderer(renderer))
    {
        device.AcquireThreadOwnership();
        // OpenGL is never exclusive here: full screen is a window over the monitor, with the image
        // placed in the view rectangle.
        const bool switched = m_Setup.SwitchResolution(renderer, width, height, full, false, stereo, refreshRate,
                                                       &colorBytes, &frontBytes, &depthBytes, &samples);
        device.ReleaseThreadOwnership();
        if (!switched)
            fail("Screen: could not switch resolution (%ix%i fs=%i hz=%i)");
        // Render textures are released while the old context is still there, before the call below
        // switches it.
        RenderTexture::ReleaseAll();
        // SwitchResolution has just settled whether downscaling is active, so this has to be read
        // after it. With downscaling, the window's own context is asked for 1 sample in place of
        // the quality level's count.
        const int antiAliasing = m_Setup.IsDownscaleActive() ? 1 : CurrentAntiAliasing();
        device.AcquireThreadOwnership();
        const bool context =
            SwitchGLContextForResolution(m_Setup.GetWindow(), width, height, full, refreshRate, antiAliasing, &samples);
        device.ReleaseThreadOwnership();
        if (!context)
        {
            AddFatalErrorDetails("Screen: could not setup GL for resolution (%ix%i fs=%i hz=%i window=%i)", width,
                                 height, int(full), refreshRate, int(reinterpret_cast<intptr_t>(m_Setup.GetWindow())));
            ExitWithFatalError("Couldn't setup OpenGL for the requested monitor resolution");
        }
        // SwitchResolution only chose the framebuffer's size; it is built here, after the GL
        // context for the new resolution has been set up.
        if (m_Setup.IsDownscaleActive())
        {
            device.AcquireThreadOwnership();
            m_Setup.BuildDownscaleFramebuffer();
            device.ReleaseThreadOwnership();
        }
    }
    else if (renderer != kGfxRendererNull)
        ErrorString("Unknown graphics device?");
    device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    if (IsFullscreen() != wasFullscreen)
    {
        OnInputWindowChanged(m_Setup.GetWindow(), IsFullscreen());
        // Without a focus query here, the player's focus stands for the
        // window's keyboard focus.
        if (gPlayerHasFocus)
            ActivateInput();
    }
    // Passes the size now in force, not the arguments, because the switch may have settled for a
    // lower one or for a window.
    OnScreenResolutionChanged(GetWidth(), GetHeight(), IsFullscreen(), colorBytes, frontBytes, depthBytes, samples);
    // Cursor visibility also depends on full screen, so the last request is evaluated again for
    // the new mode.
    SetShowCursor(m_RequestedCursorVisible);
    m_Switching = false;
    return true;
}

void ScreenManagerWin::GetResolutions(std::vector<Resolution>& out) const
{
    const std::vector<std::pair<int, int>> sizes = m_Setup.GetResolutionSizes();
    out.clear();
    out.reserve(sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i)
    {
        Resolution resolution;
        resolution.width = sizes[i].first;
        resolution.height = sizes[i].second;
        // Passing 0 picks the rate nearest to the desktop's for each size. The index i is valid
        // because the sizes were copied from the same list in the same order.
        resolution.refreshRate = m_Setup.PickRefreshRate(int(i), 0);
        out.push_back(resolution);
    }
}

// In a window this reports the desktop's mode, not the window's size. The rate is the desktop's in
// both cases.
Resolution ScreenManagerWin::GetCurrentResolution() const
{
    Resolution current;
    current.width = m_Setup.fullscreen ? m_Setup.renderWidth : m_Setup.desktopWidth;
    current.height = m_Setup.fullscreen ? m_Setup.renderHeight : m_Setup.desktopHeight;
    current.refreshRate = m_Setup.desktopRefreshRate;
    return current;
}

// A hidden cursor is still shown while it is outside a windowed player, so the user can see it
// over other windows. The request itself is remembered for later calls.
void ScreenManagerWin::SetShowCursor(bool show)
{
    m_RequestedCursorVisible = show;
    const bool visible = show || (!IsFullscreen() && !GetCursorInsideWindow());
    // Windows keeps a display counter for ShowCursor, and each call moves it by one. Calling it on
    // changes alone keeps the counter balanced; repeated hides would otherwise need as many shows
    // to undo.
    if (visible != m_SystemCursorShown)
    {
        ShowCursor(visible ? TRUE : FALSE);
        m_SystemCursorShown = visible;
    }
}

void ScreenManagerWin::SetCursorLockState(int mode)
{
    // Where locking is not allowed the mode becomes 0 whatever was asked, and that is also what is
    // stored.
    m_CursorLockMode = GetAllowCursorLock() ? mode : 0;
    RECT window = {};
    switch (m_CursorLockMode)
    {
    case kCursorLockNone:
        ClipCursor(nullptr);
        break;
    case kCursorLocked:
    {
        GetWindowRect(m_Setup.GetWindow(), &window);
        // The pointer is put in the middle of the window and clipped to a rectangle without
        // extent, so it cannot move away. A window from 100,50 to 900,650 holds it at 500,350.
        const LONG x = (window.left + window.right) / 2, y = (window.top + window.bottom) / 2;
        SetCursorPos(x, y);
        const RECT point = {x, y, x, y};
        ClipCursor(&point);
        break;
    }
    case kCursorConfined:
        GetWindowRect(m_Setup.GetWindow(), &window);
        // In full screen the bars beside the image are excluded. With the window at 0,0, viewLeft
        // 240 and viewWidth 1440, the pointer can move horizontally between 240 and 1680.
        if (IsFullscreen())
            window = {window.left + m_Setup.viewLeft, window.top + m_Setup.viewTop,
                      window.left + m_Setup.viewLeft + m_Setup.viewWidth,
                      window.top + m_Setup.viewTop + m_Setup.viewHeight};
        ClipCursor(&window);
        break;
    default:
        break;
    }
}

float ScreenManagerWin::GetDPI() const
{
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(nullptr, dc);
    return float(dpi);
}

// Tried once; later calls return the first outcome without switching again.
bool ScreenManagerWin::EnableMultiDisplayMode()
{
    if (m_MultiDisplayTried)
        return m_Setup.multiDisplay;
    m_MultiDisplayTried = true;
    // Set ahead of the switch because ApplyWindowStyle reads it to drop the frame. The result of
    // the switch then replaces it.
    m_Setup.multiDisplay = true;
    const DisplayInfo* first = GetDisplayInfo(0);
    m_Setup.multiDisplay = SetResolutionImmediate(first != nullptr ? first->currentWidth : GetWidth(),
                                                  first != nullptr ? first->currentHeight : GetHeight(), false, 0);
    return m_Setup.multiDisplay;
}

// Reports at least 1, even if the display list is empty.
int ScreenManagerWin::GetDisplayCount() const
{
    return std::max(::GetDisplayCount(), 1);
}

bool ScreenManagerWin::IsDisplayActive(int displayIndex) const
{
    return ::IsDisplayActive(displayIndex);
}

// Gives the image's rectangle in screen coordinates: the client area's corner plus the view
// offset, so any bars are left out.
void ScreenManagerWin::GetGameViewRect(int& left, int& top, int& width, int& height) const
{
    POINT origin = {0, 0};
    ClientToScreen(m_Setup.GetWindow(), &origin);
    left = origin.x + m_Setup.viewLeft;
    top = origin.y + m_Setup.viewTop;
    width = m_Setup.viewWidth;
    height = m_Setup.viewHeight;
}

// To turn a client position into a render pixel, subtract left or top and multiply by the scale.
// With left 240 and a scale of about 0.711, x = 960 becomes 512.
void ScreenManagerWin::GetViewMapping(int& left, int& top, float& scaleX, float& scaleY) const
{
    left = m_Setup.viewLeft;
    top = m_Setup.viewTop;
    scaleX = m_Setup.viewScaleX;
    scaleY = m_Setup.viewScaleY;
}

void ScreenManagerWin::RequestSetFullscreen(bool full)
{
    SetFullscreen(full);
}

// Follows a size the window already has. Direct3D 11, 12 and OpenGL are resized in place, and
// other renderers go through a full switch. Returns false when ignored, which is the case during a
// switch and in full screen.
bool ScreenManagerWin::ResizeFromWindow(int width, int height)
{
    if (m_Switching || IsFullscreen())
        return false;
    const int renderer = IsGfxDeviceCreated() ? GetGfxDevice().GetRenderer() : kGfxRendererUnset;
    if (renderer == kGfxRendererD3D11 || renderer == kGfxRendererD3D12 || IsOpenGLRenderer(renderer))
    {
        const ScreenSwitchBackends& b = gSwitchBackends;
        if (renderer == kGfxRendererD3D11 && b.resizeD3D11)
        {
            GetGfxDevice().AcquireThreadOwnership();
            b.resizeD3D11(m_Setup.GetWindow(), width, height);
            GetGfxDevice().ReleaseThreadOwnership();
        }
        else if (renderer == kGfxRendererD3D12 && b.resizeD3D12)
        {
            GetGfxDevice().AcquireThreadOwnership();
            b.resizeD3D12(width, height);
            GetGfxDevice().ReleaseThreadOwnership();
        }
        // The setup takes the new size before the listeners run, so what they read from it agrees
        // with the size they are given.
        m_Setup.SetSize(width, height);
        // An in-place resize does not ask for buffer formats, so -1 is passed for those four
        // values.
        OnScreenResolutionChanged(width, height, false, -1, -1, -1, -1);
        return true;
    }
    SetResolutionImmediate(width, height, false, GetCurrentResolution().refreshRate);
    return true;
}

// The common end of a full switch and an in-place resize. The size and mode are written to the
// player prefs even without a graphics device; only the renderer's part is skipped then.
void OnScreenResolutionChanged(int width, int height, bool full, int colorBytes, int frontBytes, int depthBytes,
                               int samples)
{
    if (IsGfxDeviceCreated())
    {
        GfxDevice& device = GetGfxDevice();
        // Cached device state may no longer match after the swap chain or context has changed, so
        // it is dropped before the cameras are told of the new size.
        device.InvalidateState();
        GetRenderManager().WindowSizeHasChanged();
        device.GetFrameStats().SetScreenParams(width, height, colorBytes, frontBytes, depthBytes, samples);
        device.SetInvertProjectionMatrix(false);
    }
    PlayerPrefs::SetInt("Screenmanager Resolution Width", width);
    PlayerPrefs::SetInt("Screenmanager Resolution Height", height);
    PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", full ? 1 : 0);
}

namespace
{
bool ScreenMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    return HandleImeMessage(window, message, wParam, lParam, &result);
}

int ActivatedDisplays()
{
    return gActivatedDisplayCount;
}

// The OpenGL device asks for the primary monitor's adapter.
int PrimaryVideoMemoryMB()
{
    return GetVideoMemoryMB(MonitorFromWindow(GetDesktopWindow(), MONITOR_DEFAULTTOPRIMARY), nullptr);
}
} // namespace

// Returns a new manager that the caller owns, and registers the callbacks other parts use for
// video memory, driver details, GL display windows and window messages. These are plain functions
// that do not refer to the returned object.
ScreenManager* CreateScreenManagerWin()
{
    ScreenManagerWin* screen = new ScreenManagerWin();
    InitializeDisplays();
    SetFitAntiAliasingToVideoMemory(&FitAntiAliasingToVideoMemory);
    SetVideoMemoryQuery(&PrimaryVideoMemoryMB);
    SetDisplayDriverQuery(&FormatDisplayDriverInfo);
    SetGLDisplayWindowHooks(SecondaryDisplayWindows::Hooks());
    PlayerWindowServices& services = GetPlayerWindowServices();
    services.screenMessage = &ScreenMessage;
    services.getActivatedDisplayCount = &ActivatedDisplays;
    return screen;
}
