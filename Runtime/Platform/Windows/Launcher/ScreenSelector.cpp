#include "Runtime/Platform/Windows/Launcher/ScreenSelector.h"

#include "Compat/Win32/Win32Cursor.h"
#include "Compat/Win32/Win32Input.h"
#include "Compat/Win32/Win32Module.h"
#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Core/Utilities/TextEncoding.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Platform/Windows/Input/RawInputBackend.h"
#include "Runtime/Platform/Windows/Launcher/InputRemapping.h"
#include "Runtime/Platform/Windows/PlayerCommandLine.h"
#include "Runtime/Platform/Windows/WinUtils.h"
#include "Runtime/Player/DataFolder.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/Services/IPlayerPrefs.h"

#include <cstdio>
#include <cstdlib>

namespace
{
const char kWidthKey[] = "Screenmanager Resolution Width";
const char kHeightKey[] = "Screenmanager Resolution Height";
const char kFullscreenKey[] = "Screenmanager Is Fullscreen mode";
const char kQualityKey[] = "QueltGraphicsQuality";
const char kMonitorKey[] = "QueltSelectMonitor";
const char kStereoKey[] = "Screenmanager Stereo 3D";

// Alive while the dialog runs.
struct LauncherState
{
    ILauncherSource* source = nullptr;
    LauncherSettings settings;
    HANDLE banner = nullptr;
    std::vector<int> resolutionIndexMap;
    TabPages tabs;
    HWND dialog = nullptr;
};
LauncherState gLauncher;
// The process-wide record the page procedure forwards through.
TabPages* gCurrentTabPages = nullptr;
// The command line's monitor, used once.
bool gMonitorOptionConsumed = false;

const int kPageIds[] = {kDialogGraphicsPage, kDialogInputPage, 0};
const char* const kPageTitles[] = {"Graphics", "Input"};

HWND GraphicsPage()
{
    return gLauncher.tabs.GetPage(0);
}

void SetFullscreenFromWindowed()
{
    FillResolutionList(IsDlgButtonChecked(GraphicsPage(), kControlWindowed) != BST_CHECKED);
}

void ScaleAndSetBanner(HWND dialog)
{
    HWND control = GetDlgItem(dialog, kControlBanner);
    if (control == nullptr || gLauncher.banner == nullptr)
        return;
    RECT area = {};
    GetClientRect(control, &area);
    const int controlWidth = int(area.right - area.left);
    const int controlHeight = int(area.bottom - area.top);
    BITMAP info = {};
    if (GetObjectA(gLauncher.banner, sizeof(info), &info) != 0 && info.bmHeight != controlHeight && info.bmHeight > 0)
    {
        const int width = int(float(controlHeight) / float(info.bmHeight) * float(info.bmWidth) + 0.5f);
        HANDLE scaled = CopyImage(gLauncher.banner, IMAGE_BITMAP, width, controlHeight, LR_COPYDELETEORG);
        if (scaled != nullptr)
            gLauncher.banner = scaled;
    }
    SendDlgItemMessageA(dialog, kControlBanner, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(gLauncher.banner));
    if (GetObjectA(gLauncher.banner, sizeof(info), &info) == 0)
        return;
    if (info.bmWidth < controlWidth || info.bmHeight < controlHeight)
    {
        const int dx = controlWidth - info.bmWidth > 0 ? controlWidth - info.bmWidth : 0;
        const int dy = controlHeight - info.bmHeight > 0 ? controlHeight - info.bmHeight : 0;
        RECT placed = {};
        GetWindowRect(control, &placed);
        SetWindowPos(control, nullptr, int(placed.left) + (dx >> 1), int(placed.top) + (dy >> 1), controlWidth - dx,
                     controlHeight - dy, SWP_NOZORDER);
    }
}

void OnInitDialog(HWND dialog)
{
    gLauncher.dialog = dialog;
    gLauncher.tabs.Create(GetDlgItem(dialog, kControlTabs), kPageTitles, kPageIds, 0, &ScreenSelectorDialogProc);
    // Centring over the desktop is the window manager's here.
    SetForegroundWindow(dialog);
    ScaleAndSetBanner(dialog);

    const LauncherSettings& s = gLauncher.settings;
    std::u16string caption;
    ConvertUTF8ToUTF16Array(s.productName + " Configuration", caption);
    SetWindowTextW(dialog, caption.c_str());

    const bool fullScreen = PlayerPrefs::GetInt(kFullscreenKey, s.defaultIsFullScreen ? 1 : 0) != 0;
    FillResolutionList(fullScreen);

    FillQualityList();
    const int levels = int(gLauncher.source->GetQualityNames().size());
    int quality = PlayerPrefs::GetInt(kQualityKey, gLauncher.source->GetCurrentQuality());
    if (quality < 0)
        quality = 0;
    if (quality > levels - 1)
        quality = levels - 1;
    SendDlgItemMessageA(GraphicsPage(), kControlQuality, CB_SETCURSEL, WPARAM(quality), 0);

    FillMonitorList();
    if (!fullScreen)
        CheckDlgButton(GraphicsPage(), kControlWindowed, BST_CHECKED);

    if (gLauncher.source->HasStereoOutput() && s.stereoscopic3D)
    {
        if (PlayerPrefs::GetInt(kStereoKey, 1) != 0)
            CheckDlgButton(GraphicsPage(), kControlStereo, BST_CHECKED);
    }
    else
        ShowWindow(GetDlgItem(GraphicsPage(), kControlStereo), SW_HIDE);

    InitializeInput(dialog);
    FillInputList(gLauncher.tabs.GetPage(1));
}

void OnPlay(HWND dialog)
{
    HWND page = GraphicsPage();
    const LRESULT resolution = SendDlgItemMessageA(page, kControlResolution, CB_GETCURSEL, 0, 0);
    if (resolution != CB_ERR && size_t(resolution) < gLauncher.resolutionIndexMap.size())
    {
        const std::vector<Resolution> list = gLauncher.source->GetResolutions();
        const int index = gLauncher.resolutionIndexMap[size_t(resolution)];
        if (index >= 0 && size_t(index) < list.size())
        {
            PlayerPrefs::SetInt(kWidthKey, list[size_t(index)].width);
            PlayerPrefs::SetInt(kHeightKey, list[size_t(index)].height);
        }
    }
    const LRESULT quality = SendDlgItemMessageA(page, kControlQuality, CB_GETCURSEL, 0, 0);
    const int levels = int(gLauncher.source->GetQualityNames().size());
    PlayerPrefs::SetInt(kQualityKey,
                        quality != CB_ERR && quality < levels ? int(quality) : gLauncher.source->GetCurrentQuality());
    PlayerPrefs::SetInt(kFullscreenKey, IsDlgButtonChecked(page, kControlWindowed) == BST_CHECKED ? 0 : 1);
    if (gLauncher.source->HasStereoOutput())
        PlayerPrefs::SetInt(kStereoKey, IsDlgButtonChecked(page, kControlStereo) == BST_CHECKED ? 1 : 0);
    const LRESULT monitor = SendDlgItemMessageA(page, kControlMonitor, CB_GETCURSEL, 0, 0);
    if (monitor != CB_ERR)
        PlayerPrefs::SetInt(kMonitorKey, int(monitor));
    gLauncher.tabs.Destroy();
    EndDialog(dialog, IDOK);
}

INT_PTR OnCommand(HWND window, WPARAM wParam)
{
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    switch (id)
    {
    case IDOK:
        OnPlay(gLauncher.dialog != nullptr ? gLauncher.dialog : window);
        break;
    case IDCANCEL:
        gLauncher.tabs.Destroy();
        EndDialog(gLauncher.dialog != nullptr ? gLauncher.dialog : window, IDCANCEL);
        break;
    case kControlMonitor:
        if (code == int(CBN_SELCHANGE))
        {
            const LRESULT monitor = SendDlgItemMessageA(GraphicsPage(), kControlMonitor, CB_GETCURSEL, 0, 0);
            if (monitor != CB_ERR)
                PlayerPrefs::SetInt(kMonitorKey, int(monitor));
            SetFullscreenFromWindowed();
        }
        break;
    case kControlWindowed:
        SetFullscreenFromWindowed();
        break;
    default:
        break;
    }
    return TRUE;
}

INT_PTR OnNotify(HWND window, const NMHDR& notice)
{
    if (notice.idFrom == UINT_PTR(kControlTabs))
        return gLauncher.tabs.OnNotify(notice);
    if (notice.idFrom == UINT_PTR(kControlBindings) && notice.code == NM_DBLCLK)
    {
        const NMITEMACTIVATE& activate = reinterpret_cast<const NMITEMACTIVATE&>(notice);
        if (activate.iSubItem == 0)
            return FALSE;
        if (activate.iItem >= 0)
            EditInputBinding(window, gLauncher.tabs.GetPageItem(1, kControlBindings), activate.iItem,
                             activate.iSubItem == 2);
        return TRUE;
    }
    return FALSE;
}
} // namespace

INT_PTR ScreenSelectorDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_INITDIALOG:
        OnInitDialog(window);
        return TRUE;
    case WM_NOTIFY:
        return lParam != 0 ? OnNotify(window, *reinterpret_cast<const NMHDR*>(lParam)) : FALSE;
    case WM_COMMAND:
        return OnCommand(window, wParam);
    default:
        return FALSE;
    }
}

INT_PTR TabPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        return DefWindowProcW(window, message, wParam, lParam);
    if (gCurrentTabPages == nullptr || gCurrentTabPages->pageProcedure == nullptr)
        return FALSE;
    return gCurrentTabPages->pageProcedure(window, message, wParam, lParam);
}

void TabPages::Create(HWND tabs, const char* const* pageTitles, const int* ids, int initialIndex, DLGPROC procedure)
{
    tabControl = tabs;
    pageIds = ids;
    pageProcedure = procedure;
    SetWindowLongPtrW(tabs, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    gCurrentTabPages = this;
    pageCount = 0;
    while (ids[pageCount] != 0)
        ++pageCount;
    titles.assign(pageTitles, pageTitles + pageCount);
    // The theme library is optional; nothing here draws, so it is not
    // looked for.
    pages.assign(size_t(pageCount), nullptr);
    for (int j = 0; j < pageCount; ++j)
    {
        TCITEMA item = {};
        item.mask = TCIF_TEXT | TCIF_IMAGE;
        item.iImage = -1;
        item.pszText = const_cast<char*>(titles[size_t(j)]);
        SendMessageW(tabs, TCM_INSERTITEMA, WPARAM(j), reinterpret_cast<LPARAM>(&item));
        pages[size_t(j)] =
            CreateDialogParamA(GetAppInstanceHandle(), MAKEINTRESOURCEA_ID(ids[j]), GetParent(tabs), &TabPageProc, 0);
        PlacePage(j);
    }
    SendMessageW(tabs, TCM_SETCURSEL, WPARAM(initialIndex), 0);
    currentIndex = initialIndex;
    currentPage = GetPage(initialIndex);
    if (currentPage != nullptr)
        ShowWindow(currentPage, SW_SHOW);
}

BOOL TabPages::OnNotify(const NMHDR& notice)
{
    TabPages* record = reinterpret_cast<TabPages*>(GetWindowLongPtrW(notice.hwndFrom, GWLP_USERDATA));
    if (record != nullptr)
        gCurrentTabPages = record;
    if (notice.code != TCN_SELCHANGE)
        return FALSE;
    TabPages& r = record != nullptr ? *record : *this;
    if (r.currentPage != nullptr)
        ShowWindow(r.currentPage, SW_HIDE);
    r.ShowSelectedPage();
    return TRUE;
}

void TabPages::ShowSelectedPage()
{
    const int selected = int(SendMessageW(tabControl, TCM_GETCURSEL, 0, 0));
    HWND page = GetPage(selected);
    if (page == nullptr)
        return;
    ShowWindow(page, SW_SHOWNORMAL);
    currentPage = page;
    currentIndex = selected;
}

void TabPages::Destroy()
{
    for (HWND page : pages)
        if (page != nullptr && IsWindow(page))
            DestroyWindow(page);
    pages.clear();
    currentPage = nullptr;
}

HWND TabPages::GetPage(int index) const
{
    return index >= 0 && size_t(index) < pages.size() ? pages[size_t(index)] : nullptr;
}

HWND TabPages::GetPageItem(int pageIndex, int controlId) const
{
    HWND page = GetPage(pageIndex);
    return page != nullptr ? GetDlgItem(page, controlId) : nullptr;
}

void GetTabDisplayArea(HWND tabControl, int& x, int& y, int& width, int& height)
{
    RECT window = {};
    GetWindowRect(tabControl, &window);
    RECT client = {};
    GetClientRect(tabControl, &client);
    // Child windows keep their position in the parent's client area here.
    x = int(window.left);
    y = int(window.top);
    width = int(client.right - client.left);
    height = int(client.bottom - client.top);
    RECT item = {};
    SendMessageW(tabControl, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    const int itemHeight = int(item.bottom - item.top);
    // Tabs on top, the launcher's case.
    x += 4;
    y += itemHeight + 6;
    width -= 12;
    height -= itemHeight + 16;
}

void TabPages::PlacePage(int index)
{
    HWND page = GetPage(index);
    if (page == nullptr)
        return;
    int x = 0, y = 0, width = 0, height = 0;
    GetTabDisplayArea(tabControl, x, y, width, height);
    RECT client = {};
    GetClientRect(page, &client);
    const int pageWidth = int(client.right - client.left);
    const int pageHeight = int(client.bottom - client.top);
    if (pageWidth < width)
        x += (width - pageWidth) / 2;
    if (pageHeight < height)
        y += (height - pageHeight) / 2;
    SetWindowPos(page, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void FillResolutionList(bool fullScreen)
{
    HWND page = GraphicsPage();
    gLauncher.resolutionIndexMap.clear();
    SendDlgItemMessageA(page, kControlResolution, CB_RESETCONTENT, 0, 0);
    const std::vector<Resolution> list = gLauncher.source->GetResolutions();
    int desktopWidth = 0, desktopHeight = 0;
    gLauncher.source->GetDesktopSize(desktopWidth, desktopHeight);
    std::vector<Resolution> offered;
    for (size_t i = 0; i < list.size(); ++i)
    {
        const Resolution& r = list[i];
        if (!fullScreen && i != 0 && !(r.width < desktopWidth && r.height < desktopHeight))
            continue;
        char text[64];
        std::snprintf(text, sizeof(text), "%i x %i%s", r.width, r.height, r.width < r.height ? " (rotated)" : "");
        SendDlgItemMessageA(page, kControlResolution, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        gLauncher.resolutionIndexMap.push_back(int(i));
        offered.push_back(r);
    }
    const LauncherSettings& s = gLauncher.settings;
    const int selected = FindClosestResolution(offered, PlayerPrefs::GetInt(kWidthKey, s.defaultScreenWidth),
                                               PlayerPrefs::GetInt(kHeightKey, s.defaultScreenHeight));
    if (selected >= 0)
        SendDlgItemMessageA(page, kControlResolution, CB_SETCURSEL, WPARAM(selected), 0);
}

void FillQualityList()
{
    for (const QueltStr& name : gLauncher.source->GetQualityNames())
        SendDlgItemMessageA(GraphicsPage(), kControlQuality, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
}

void FillMonitorList()
{
    HWND page = GraphicsPage();
    const int count = gLauncher.source->GetDisplayCount();
    for (int i = 0; i < count; ++i)
    {
        const char* suffix = count >= 2 && i == 0 ? " (Left)" : count >= 2 && i == count - 1 ? " (Right)" : "";
        char text[64];
        std::snprintf(text, sizeof(text), "Display %i%s", i + 1, suffix);
        SendDlgItemMessageA(page, kControlMonitor, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    const int option = gMonitorOptionConsumed ? -1 : gMonitorOption;
    int choice = option >= 0 ? option : PlayerPrefs::GetInt(kMonitorKey, 0);
    if (choice < 0)
        choice = 0;
    if (choice > count - 1)
        choice = count - 1;
    SendDlgItemMessageA(page, kControlMonitor, CB_SETCURSEL, WPARAM(choice), 0);
    if (gLauncher.source->IsExclusiveD3D9FullScreen())
        EnableWindow(GetDlgItem(page, kControlMonitor), FALSE);
    gMonitorOptionConsumed = true;
}

bool ShowScreenSelector(ILauncherSource& source)
{
    const LauncherSettings settings = source.GetSettings();
    const bool show =
        settings.displayResolutionDialog == 1 ||
        (settings.displayResolutionDialog == 2 && (source.IsModifierKeyDown() || source.HasShowScreenSelectorOption()));
    if (!show)
        return true;
    const struct
    {
        const char* key;
        int value;
    } seeds[] = {
        {kWidthKey, settings.defaultScreenWidth},
        {kHeightKey, settings.defaultScreenHeight},
        {kFullscreenKey, settings.defaultIsFullScreen ? 1 : 0},
        {kQualityKey, source.GetCurrentQuality()},
        {kMonitorKey, source.GetPrimaryDisplayIndex()},
    };
    for (const auto& seed : seeds)
        if (!PlayerPrefs::HasKey(seed.key))
            PlayerPrefs::SetInt(seed.key, seed.value);
    LoadInputBindings();

    RegisterLauncherDialogs();
    gLauncher = LauncherState();
    gLauncher.source = &source;
    gLauncher.settings = settings;
    gLauncher.banner = LoadImageA(nullptr, JoinPath(settings.dataFolder, "ScreenSelector.bmp").c_str(), IMAGE_BITMAP, 0,
                                  0, LR_LOADFROMFILE);
    const INT_PTR result = DialogBoxParamA(GetAppInstanceHandle(), MAKEINTRESOURCEA_ID(kDialogScreenSelector), nullptr,
                                           &ScreenSelectorDialogProc, 0);
    if (gLauncher.banner != nullptr)
        DeleteObject(gLauncher.banner);
    gLauncher.banner = nullptr;
    gLauncher.source = nullptr;
    gLauncher.dialog = nullptr;
    gCurrentTabPages = nullptr;
    return result != IDCANCEL;
}

namespace
{
class PlayerLauncherSource : public ILauncherSource
{
public:
    LauncherSettings GetSettings() override
    {
        LauncherSettings s;
        if (const PlayerSettings* settings = GetPlayerSettings())
        {
            s.productName = settings->GetProductName();
            s.displayResolutionDialog = settings->GetDisplayResolutionDialog();
            s.defaultScreenWidth = settings->GetDefaultScreenWidth();
            s.defaultScreenHeight = settings->GetDefaultScreenHeight();
            s.defaultIsFullScreen = settings->GetDefaultIsFullScreen();
            s.stereoscopic3D = settings->GetStereoscopic3D();
        }
        s.dataFolder = GetDataFolder();
        return s;
    }
    std::vector<Resolution> GetResolutions() override
    {
        std::vector<Resolution> list;
        GetScreenManager().GetResolutions(list);
        return list;
    }
    void GetDesktopSize(int& width, int& height) override
    {
        // Windowed, the current resolution is the desktop's.
        const Resolution desktop = GetScreenManager().GetCurrentResolution();
        width = desktop.width;
        height = desktop.height;
    }
    int GetDisplayCount() override { return GetScreenManager().GetDisplayCount(); }
    int GetPrimaryDisplayIndex() override { return 0; }
    std::vector<QueltStr> GetQualityNames() override
    {
        QualitySettings* quality = GetQualitySettingsPtr();
        return quality != nullptr ? quality->GetLevelNames() : std::vector<QueltStr>();
    }
    int GetCurrentQuality() override
    {
        QualitySettings* quality = GetQualitySettingsPtr();
        return quality != nullptr ? quality->GetCurrentIndex() : 0;
    }
    bool HasStereoOutput() override { return IsGfxDeviceCreated() && GetGraphicsCaps().hasStereoscopic3D; }
    bool IsExclusiveD3D9FullScreen() override
    {
        const PlayerSettings* settings = GetPlayerSettings();
        return IsGfxDeviceCreated() && GetGfxDevice().GetRenderer() == kGfxRendererD3D9 && settings != nullptr &&
               settings->GetD3D9FullscreenMode() == 0;
    }
    bool IsModifierKeyDown() override
    {
        return GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0 || GetKeyState(int(VK_MENU)) < 0;
    }
    bool HasShowScreenSelectorOption() override { return HasARGV("show-screen-selector"); }
};
PlayerLauncherSource gPlayerSource;
} // namespace

ILauncherSource& GetPlayerLauncherSource()
{
    return gPlayerSource;
}

bool ShowScreenSelector()
{
    return ShowScreenSelector(gPlayerSource);
}
