// The launcher's dialogs as the executable's resources, in dialog units.
#include "Runtime/Platform/Windows/Launcher/ScreenSelector.h"

#include <iterator>

namespace
{
constexpr DWORD kDefPushButton = 0x0001;
constexpr DWORD kAutoCheckBox = 0x0003;
constexpr DWORD kGroupBox = 0x0007;
constexpr DWORD kBitmap = 0x000E;
constexpr DWORD kCenterImage = 0x0200;
constexpr DWORD kDropDownList = 0x0003;
constexpr DWORD kVerticalScroll = 0x00200000;
constexpr DWORD kTabStop = 0x00010000;
constexpr DWORD kReport = 0x0001;
constexpr DWORD kSingleSelection = 0x0004;
constexpr DWORD kShowSelectionAlways = 0x0008;
constexpr DWORD kNoSortHeader = 0x8000;
constexpr DWORD kModalFrame = 0x0080;
constexpr DWORD kSetFont = 0x0040;
constexpr DWORD kFixedSys = 0x0008;
constexpr DWORD kControl = 0x0400;

const DialogControlTemplate kScreenSelectorControls[] = {
    {IDOK, u"Button", u"Play!", 193, 228, 50, 14, kDefPushButton | kTabStop},
    {IDCANCEL, u"Button", u"Quit", 252, 228, 50, 14, kTabStop},
    {-1, u"Button", nullptr, 7, 3, 295, 108, kGroupBox},
    {kControlBanner, u"Static", nullptr, 9, 9, 291, 100, kBitmap | kCenterImage},
    {kControlTabs, u"SysTabControl32", nullptr, 7, 115, 295, 106, kTabStop},
};

const DialogControlTemplate kGraphicsControls[] = {
    {-1, u"Static", u"Screen resolution", 7, 9, 56, 8, 0},
    {kControlResolution, u"ComboBox", nullptr, 73, 7, 84, 90, kDropDownList | kVerticalScroll | kTabStop},
    {kControlWindowed, u"Button", u"Windowed", 169, 7, 49, 10, kAutoCheckBox},
    {-1, u"Static", u"Graphics quality", 7, 26, 52, 8, 0},
    {kControlQuality, u"ComboBox", nullptr, 73, 25, 84, 76, kDropDownList | kVerticalScroll | kTabStop},
    {-1, u"Static", u"Select monitor", 7, 43, 56, 8, 0},
    {kControlMonitor, u"ComboBox", nullptr, 73, 43, 84, 90, kDropDownList | kVerticalScroll | kTabStop},
    {kControlStereo, u"Button", u"Stereo 3D", 169, 20, 48, 10, kAutoCheckBox},
};

const DialogControlTemplate kInputControls[] = {
    {-1, u"Static", u"Double-click an entry to change it", 0, 71, 108, 8, 0},
    {kControlBindings, u"SysListView32", nullptr, 0, 0, 281, 69,
     kReport | kSingleSelection | kShowSelectionAlways | kNoSortHeader | kTabStop},
};

const DialogControlTemplate kPromptControls[] = {
    {kControlPrompt, u"Static", u"???", 7, 7, 125, 19, 0},
};

const DialogTemplate kTemplates[] = {
    {kDialogScreenSelector, u"ScreenSel", WS_POPUP | WS_CAPTION | WS_SYSMENU | kModalFrame | kSetFont | kFixedSys, 309,
     250, kScreenSelectorControls, int(std::size(kScreenSelectorControls))},
    {kDialogGraphicsPage, u"", WS_CHILD | WS_SYSMENU | kControl | kSetFont | kFixedSys, 227, 56, kGraphicsControls,
     int(std::size(kGraphicsControls))},
    {kDialogInputPage, u"", WS_CHILD | WS_SYSMENU | kControl | kSetFont | kFixedSys, 283, 79, kInputControls,
     int(std::size(kInputControls))},
    {kDialogInputPrompt, u"Input Configuration",
     WS_POPUP | WS_VISIBLE | WS_CAPTION | kModalFrame | kSetFont | kFixedSys, 139, 33, kPromptControls,
     int(std::size(kPromptControls))},
};
} // namespace

void RegisterLauncherDialogs()
{
    for (const DialogTemplate& t : kTemplates)
        RegisterDialogTemplate(t);
}
