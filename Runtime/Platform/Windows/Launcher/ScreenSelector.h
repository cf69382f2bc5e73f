#pragma once
// The launcher dialog shown before the game's first frame: screen
// resolution, windowed mode, graphics quality, monitor and stereo output,
// stored as player preferences, and the input page that remaps the game's
// axes. What it shows comes from an ILauncherSource, which the player
// builds from its screen manager, settings and device, and tests fill with
// their own. Main thread, during start-up.

#include "Compat/Win32/Win32Controls.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/GfxDevice/ScreenManager.h"

#include <vector>

struct LauncherSettings
{
    QueltStr productName;
    int displayResolutionDialog = 0; // 0 never, 1 always, 2 on a modifier key or "show-screen-selector"
    int defaultScreenWidth = 0;
    int defaultScreenHeight = 0;
    bool defaultIsFullScreen = false;
    bool stereoscopic3D = false;
    QueltStr dataFolder;
};

class ILauncherSource
{
public:
    virtual ~ILauncherSource() {}
    virtual LauncherSettings GetSettings() = 0;
    // The screen manager's list, asked afresh each time: it follows the
    // monitor the preference "QueltSelectMonitor" names.
    virtual std::vector<Resolution> GetResolutions() = 0;
    virtual void GetDesktopSize(int& width, int& height) = 0;
    virtual int GetDisplayCount() = 0;
    virtual int GetPrimaryDisplayIndex() = 0;
    virtual std::vector<QueltStr> GetQualityNames() = 0;
    virtual int GetCurrentQuality() = 0;
    // The graphics capabilities report stereo output.
    virtual bool HasStereoOutput() = 0;
    // The device exists, is Direct3D 9 and the settings ask for exclusive
    // full screen: the monitor can not be chosen.
    virtual bool IsExclusiveD3D9FullScreen() = 0;
    // Shift, Control or Alt held down now.
    virtual bool IsModifierKeyDown() = 0;
    virtual bool HasShowScreenSelectorOption() = 0;
};

// The player's own source: its screen manager, player and quality settings,
// device and command line.
ILauncherSource& GetPlayerLauncherSource();

// The control and resource IDs of the dialogs.
enum LauncherIds
{
    kDialogScreenSelector = 9,
    kDialogGraphicsPage = 107,
    kDialogInputPage = 108,
    kDialogInputPrompt = 109,
    kControlBanner = 1001,
    kControlWindowed = 1009,
    kControlResolution = 1010,
    kControlQuality = 1011,
    kControlStereo = 1012,
    kControlMonitor = 1013,
    kControlTabs = 1016,
    kControlBindings = 1017,
    kControlPrompt = 1018,
};

// The dialogs as the executable's resources; registered once, before the
// first dialog.
void RegisterLauncherDialogs();

// True to go on starting the game, false when the user chose "Quit".
bool ShowScreenSelector(ILauncherSource& source);
bool ShowScreenSelector();

INT_PTR ScreenSelectorDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR TabPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

struct TabPages
{
    HWND tabControl = nullptr;
    HWND currentPage = nullptr;
    int currentIndex = 0;
    std::vector<HWND> pages;
    std::vector<const char*> titles;
    const int* pageIds = nullptr; // ends with 0
    int pageCount = 0;
    DLGPROC pageProcedure = nullptr;

    void Create(HWND tabs, const char* const* pageTitles, const int* ids, int initialIndex, DLGPROC procedure);
    // TRUE when it switched the page.
    BOOL OnNotify(const NMHDR& notice);
    void Destroy();
    HWND GetPage(int index) const;
    HWND GetPageItem(int pageIndex, int controlId) const;
    void PlacePage(int index);
    void ShowSelectedPage();
};

// The tab control's display area in its parent's client coordinates.
void GetTabDisplayArea(HWND tabControl, int& x, int& y, int& width, int& height);

void FillResolutionList(bool fullScreen);
void FillQualityList();
void FillMonitorList();
