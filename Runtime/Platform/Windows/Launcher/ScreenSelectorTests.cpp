/*
 * Drives the launcher dialog with no person at the screen and checks what it shows, stores and
 * returns. A driver callback set in SetUp gets the dialogs as they are made: it gathers the two
 * tab pages, then runs the test's own function inside the launcher, where that function clicks,
 * selects and reads controls. The launcher's questions go to a fake source, its preferences to an
 * in-memory store that logs writes, and its axes to an input manager made for the test. Window
 * handles are good only while the launcher is up, so tests copy what they need into locals and
 * compare after Run returns.
 */
#include "Runtime/Platform/Windows/Launcher/ScreenSelector.h"

#include "Compat/Win32/Win32Controls.h"
#include "Compat/Win32/Win32Cursor.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Platform/Windows/Input/InputManager.h"
#include "Runtime/Platform/Windows/Input/RawInputBackend.h"
#include "Runtime/Platform/Windows/Launcher/InputRemapping.h"
#include "Runtime/Player/Services/MemoryPlayerPrefs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <unistd.h>
#include <string>
#include <vector>

namespace
{
// The preferences, with every write after the seeding noted.
class NotedPrefs : public MemoryPlayerPrefs
{
public:
    // Notes the write before passing it on, so a write that repeats the stored value is logged
    // too. That is what lets a test show that nothing was written, not merely that nothing
    // changed.
    bool SetInt(const QueltStr& key, int value) override
    {
        writes.push_back(std::string(key.c_str()) + "=" + std::to_string(value));
        return MemoryPlayerPrefs::SetInt(key, value);
    }
    bool SetString(const QueltStr& key, const QueltStr& value) override
    {
        writes.push_back(std::string(key.c_str()) + "=" + value.c_str());
        return MemoryPlayerPrefs::SetString(key, value);
    }
    // In order of writing, each as "key=value". A test's own PlayerPrefs calls land here as well,
    // so tests clear the list between their preparation and the part they check.
    std::vector<std::string> writes;
};

// The fields are read at each call, so a test may change them between two runs, or during one, and
// the next question gets the new answer. The lists are returned as copies.
class FakeSource : public ILauncherSource
{
public:
    LauncherSettings settings;
    std::vector<Resolution> resolutions;
    // The sample modes in SetUp lie below, at and above this size, which decides what windowed
    // mode offers.
    int desktopWidth = 1920, desktopHeight = 1080;
    int displays = 1, primary = 0;
    std::vector<QueltStr> quality = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
    // An index into the names above, counted from 0: 3 is "Good".
    int currentQuality = 3;
    bool stereo = false, exclusive = false, modifier = false, option = false;
    // Counts the requests, so a test can tell a list asked for again from one filled from an
    // earlier answer.
    int resolutionRequests = 0;

    LauncherSettings GetSettings() override { return settings; }
    std::vector<Resolution> GetResolutions() override
    {
        ++resolutionRequests;
        return resolutions;
    }
    void GetDesktopSize(int& w, int& h) override { w = desktopWidth, h = desktopHeight; }
    int GetDisplayCount() override { return displays; }
    int GetPrimaryDisplayIndex() override { return primary; }
    std::vector<QueltStr> GetQualityNames() override { return quality; }
    int GetCurrentQuality() override { return currentQuality; }
    bool HasStereoOutput() override { return stereo; }
    bool IsExclusiveD3D9FullScreen() override { return exclusive; }
    bool IsModifierKeyDown() override { return modifier; }
    bool HasShowScreenSelectorOption() override { return option; }
};

// What the user does in the shown launcher, with its window and pages.
struct User
{
    // Runs while the launcher is open. Each one in these tests ends by clicking IDOK or IDCANCEL,
    // which is what lets ShowScreenSelector return.
    std::function<void(HWND launcher, HWND graphics, HWND input)> act;
    std::function<void(HWND prompt)> onPrompt;
    int shown = 0;
};
// Null outside a test; Drive then leaves dialogs alone.
User* gUser = nullptr;

// The tab pages in the order they were made, graphics then input. Drive tells them apart by
// position alone, so a change in the order of the pages would hand the tests the wrong windows.
std::vector<HWND> gPages;

// Called with each dialog and its template ID. The pages have to arrive before the launcher
// itself, since the launcher's call is the one that passes them to the test; a page not yet seen
// would be handed over as null.
void Drive(HWND dialog, int templateId, void*)
{
    if (gUser == nullptr)
        return;
    if (templateId == kDialogGraphicsPage || templateId == kDialogInputPage)
        gPages.push_back(dialog);
    else if (templateId == kDialogScreenSelector)
    {
        ++gUser->shown;
        // Empty after Run(nullptr), used where the launcher is not expected to show.
        if (gUser->act)
            gUser->act(dialog, gPages.size() > 0 ? gPages[0] : nullptr, gPages.size() > 1 ? gPages[1] : nullptr);
    }
    else if (templateId == kDialogInputPrompt && gUser->onPrompt)
        gUser->onPrompt(dialog);
}

class ScreenSelectorTest : public ::testing::Test
{
protected:
    // Puts the test's input manager, preferences and source in place before a dialog can ask for
    // them. The class is initialised before an object of it is produced, and the manager that was
    // in the context is kept for TearDown to put back.
    void SetUp() override
    {
        EnsureObjectModelForTests();
        InputManager::InitializeClass();
        m_Input =
            static_cast<InputManager*>(Object::Produce(ClassID(InputManager), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(m_Input, nullptr);
        m_PreviousInput = GetManagerPtrFromContext(ManagerContext::kInputManager);
        SetManagerInContext(ManagerContext::kInputManager, m_Input);
        // The store is a member of the fixture, so TearDown has to take this pointer back before
        // the fixture is destroyed.
        SetPlayerPrefs(&m_Prefs);
        m_Source.settings.productName = "Demo";
        m_Source.settings.displayResolutionDialog = 1;
        m_Source.settings.defaultScreenWidth = 1024;
        m_Source.settings.defaultScreenHeight = 768;
        // Full screen by default: the tests that store no mode of their own see the unfiltered
        // resolution list.
        m_Source.settings.defaultIsFullScreen = true;
        m_Source.resolutions = {{640, 480, 60}, {1920, 1080, 60}, {2560, 1440, 60}};
        gUser = &m_User;
        gPages.clear();
        SetDialogDriverForTests(&Drive, nullptr);
    }
    // Undoes the process-wide settings, which would otherwise point into a destroyed fixture or
    // change the next test. The context gets its earlier manager back before this one is
    // destroyed, so it does not hold a dead object in between.
    void TearDown() override
    {
        SetDialogDriverForTests(nullptr, nullptr);
        SetRefusedDialogForTests(0);
        gUser = nullptr;
        // No test starts the input itself, but a run of the dialogs may have, and that state must
        // not carry over.
        if (IsInputInitialized())
            ShutdownInput();
        SetPlayerPrefs(nullptr);
        SetManagerInContext(ManagerContext::kInputManager, m_PreviousInput);
        if (m_Input)
            DestroySingleObject(m_Input);
    }
    // Shows the launcher; the user's act runs inside it.
    bool Run(std::function<void(HWND, HWND, HWND)> act)
    {
        // Handles of an earlier run would otherwise stay in front and be taken for the new pages.
        gPages.clear();
        m_User.act = std::move(act);
        return ShowScreenSelector(m_Source);
    }
    // The fallback is a value no test stores, so a missing key fails a comparison instead of
    // passing as 0.
    int Pref(const char* key, int fallback = -99) { return PlayerPrefs::GetInt(key, fallback); }

    InputManager* m_Input = nullptr;
    Object* m_PreviousInput = nullptr;
    NotedPrefs m_Prefs;
    FakeSource m_Source;
    User m_User;
};

void Quit(HWND launcher)
{
    ClickButtonForTests(launcher, IDCANCEL);
}

TEST_F(ScreenSelectorTest, SeedsMissingPreferencesBeforeTheDialogAndQuitWritesNothingMore)
{
    // Only the width is stored beforehand. Each key is looked at by itself, so the launcher keeps
    // 800 and still adds the default height, 768, beside it.
    PlayerPrefs::SetInt("Screenmanager Resolution Width", 800);
    m_Prefs.writes.clear();
    m_Source.currentQuality = 2;
    m_Source.primary = 1;
    m_Source.displays = 2;
    std::vector<std::string> writesWhenShown;
    EXPECT_FALSE(Run(
        [&](HWND launcher, HWND, HWND)
        {
            // A copy taken while the dialog is up separates what the seeding wrote from what Quit
            // might add.
            writesWhenShown = m_Prefs.writes;
            Quit(launcher);
        }));
    EXPECT_EQ(m_User.shown, 1);
    // Height and mode come from the settings, quality from the current level and monitor from the
    // primary display. The order counts, because whole lists are compared.
    const std::vector<std::string> seeded = {"Screenmanager Resolution Height=768",
                                             "Screenmanager Is Fullscreen mode=1", "QueltGraphicsQuality=2",
                                             "QueltSelectMonitor=1"};
    EXPECT_EQ(writesWhenShown, seeded) << "the stored width stays";
    EXPECT_EQ(m_Prefs.writes, seeded) << "Quit writes nothing";
    EXPECT_EQ(Pref("Screenmanager Resolution Width"), 800);
}

TEST_F(ScreenSelectorTest, WhetherItShowsFollowsTheSettingTheKeysAndTheOption)
{
    struct Case
    {
        int setting;
        bool modifier, option, shown;
    };
    // Setting 0 wins over both the keys and the option, 1 needs neither, and 2 needs one of the
    // two.
    const Case cases[] = {
        // Those that show nothing first: the shown ones seed.
        {0, false, true, false}, {0, true, false, false}, {2, false, false, false},
        {1, false, false, true}, {2, true, false, true},  {2, false, true, true},
    };
    for (const Case& c : cases)
    {
        m_User.shown = 0;
        m_Source.settings.displayResolutionDialog = c.setting;
        m_Source.modifier = c.modifier;
        m_Source.option = c.option;
        // True in all six cases: either nothing is shown and the game goes on, or the function
        // clicks IDOK.
        EXPECT_TRUE(Run([](HWND launcher, HWND, HWND) { ClickButtonForTests(launcher, IDOK); }));
        EXPECT_EQ(m_User.shown, c.shown ? 1 : 0) << c.setting << c.modifier << c.option;
        if (!c.shown)
        {
            EXPECT_FALSE(PlayerPrefs::HasKey("QueltGraphicsQuality")) << "nothing seeded when not shown";
        }
    }
}

TEST_F(ScreenSelectorTest, WindowedOffersOnlyModesBelowTheDesktopAndTheFirst)
{
    PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", 0);
    std::vector<std::string> windowed, fullScreen;
    bool checked = false;
    Run(
        [&](HWND launcher, HWND graphics, HWND)
        {
            // Read before the click below, which fills the box again. With a desktop of 1920 x
            // 1080 only 640 x 480 remains: a mode of exactly the desktop's size is not below it.
            windowed = GetComboItemsForTests(graphics, kControlResolution);
            checked = IsDlgButtonChecked(graphics, kControlWindowed) == BST_CHECKED;
            // The stored 0 made the box checked, so this click unchecks it and brings back the
            // whole list.
            ClickButtonForTests(graphics, kControlWindowed);
            fullScreen = GetComboItemsForTests(graphics, kControlResolution);
            ClickButtonForTests(launcher, IDOK);
        });
    EXPECT_TRUE(checked);
    EXPECT_EQ(windowed, (std::vector<std::string>{"640 x 480"}));
    EXPECT_EQ(fullScreen, (std::vector<std::string>{"640 x 480", "1920 x 1080", "2560 x 1440"}));
    EXPECT_EQ(Pref("Screenmanager Is Fullscreen mode"), 1);

    // The first entry is always offered; a tall mode is marked rotated.
    PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", 0);
    // 2560 x 1440 exceeds the desktop but stays because it comes first. 1080 x 1920 is narrow
    // enough yet too tall, so it drops out of the windowed list: fitting in width alone is not
    // enough.
    m_Source.resolutions = {{2560, 1440, 60}, {640, 480, 60}, {1080, 1920, 60}};
    Run(
        [&](HWND launcher, HWND graphics, HWND)
        {
            windowed = GetComboItemsForTests(graphics, kControlResolution);
            ClickButtonForTests(graphics, kControlWindowed);
            fullScreen = GetComboItemsForTests(graphics, kControlResolution);
            Quit(launcher);
        });
    EXPECT_EQ(windowed, (std::vector<std::string>{"2560 x 1440", "640 x 480"}));
    EXPECT_EQ(fullScreen.back(), "1080 x 1920 (rotated)");
}

TEST_F(ScreenSelectorTest, TheSavedSizeSelectsTheNearestOfferedMode)
{
    PlayerPrefs::SetInt("Screenmanager Resolution Width", 1366);
    PlayerPrefs::SetInt("Screenmanager Resolution Height", 768);
    // Neither mode equals the saved 1366 x 768. The distance adds the differences of width and
    // height: 234 + 132 = 366 for the first, 86 + 48 = 134 for the second.
    m_Source.resolutions = {{1600, 900, 60}, {1280, 720, 60}};
    int selected = -1;
    EXPECT_TRUE(Run(
        [&](HWND launcher, HWND graphics, HWND)
        {
            selected = GetComboSelectionForTests(graphics, kControlResolution);
            ClickButtonForTests(launcher, IDOK);
        }));
    EXPECT_EQ(selected, 1) << "1280 x 720: distance 134 against 366";
    // Play stores the mode that was selected, so the saved size that matched nothing is replaced.
    EXPECT_EQ(Pref("Screenmanager Resolution Width"), 1280);
    EXPECT_EQ(Pref("Screenmanager Resolution Height"), 720);
}

TEST_F(ScreenSelectorTest, PlayStoresTheChoicesAndQuitOnlyTheMonitorAlreadyChanged)
{
    m_Source.displays = 3;
    m_Source.stereo = true;
    // The source's stereo output makes the box available and this setting has it start checked, so
    // the single click further down turns it off and 0 is stored.
    m_Source.settings.stereoscopic3D = true;
    std::vector<std::string> monitors;
    EXPECT_TRUE(Run(
        [&](HWND launcher, HWND graphics, HWND)
        {
            monitors = GetComboItemsForTests(graphics, kControlMonitor);
            // The monitor first: changing it fills the resolutions afresh.
            SelectComboItemForTests(graphics, kControlMonitor, 2);
            SelectComboItemForTests(graphics, kControlResolution, 2);
            SelectComboItemForTests(graphics, kControlQuality, 4);
            ClickButtonForTests(graphics, kControlStereo);
            ClickButtonForTests(launcher, IDOK);
        }));
    // With three displays the first and last get a side and the middle one none. The stored number
    // counts from 0, so "Display 3 (Right)" is 2.
    EXPECT_EQ(monitors, (std::vector<std::string>{"Display 1 (Left)", "Display 2", "Display 3 (Right)"}));
    EXPECT_EQ(Pref("Screenmanager Resolution Width"), 2560);
    EXPECT_EQ(Pref("QueltGraphicsQuality"), 4);
    EXPECT_EQ(Pref("Screenmanager Is Fullscreen mode"), 1);
    EXPECT_EQ(Pref("Screenmanager Stereo 3D"), 0) << "checked at the start, then unchecked";
    EXPECT_EQ(Pref("QueltSelectMonitor"), 2);

    // Changing the monitor stores it at once and asks for the list afresh;
    // Quit then leaves it and writes nothing else.
    m_Prefs.writes.clear();
    int requestsBefore = 0, requestsAfter = 0;
    EXPECT_FALSE(Run(
        [&](HWND launcher, HWND graphics, HWND)
        {
            // Taken after the launcher has filled its list, so the difference holds just the
            // request caused by the new monitor.
            requestsBefore = m_Source.resolutionRequests;
            SelectComboItemForTests(graphics, kControlMonitor, 0);
            requestsAfter = m_Source.resolutionRequests;
            Quit(launcher);
        }));
    EXPECT_EQ(requestsAfter, requestsBefore + 1);
    // The first run left all the launcher's keys stored, so no seeding shows up among the writes.
    EXPECT_EQ(m_Prefs.writes, (std::vector<std::string>{"QueltSelectMonitor=0"}));
}

TEST_F(ScreenSelectorTest, QualityAndMonitorChoicesAreClamped)
{
    struct Case
    {
        int stored;
        int selected;
    };
    // One number serves both boxes. Against six quality levels 9 becomes 5, against two displays
    // it becomes 1; 2 is a valid quality but still one too high for the monitors.
    for (const Case& c : {Case{9, 5}, Case{-3, 0}, Case{2, 2}})
    {
        PlayerPrefs::SetInt("QueltGraphicsQuality", c.stored);
        PlayerPrefs::SetInt("QueltSelectMonitor", c.stored);
        m_Source.displays = 2;
        int quality = -1, monitor = -1;
        Run(
            [&](HWND launcher, HWND graphics, HWND)
            {
                quality = GetComboSelectionForTests(graphics, kControlQuality);
                monitor = GetComboSelectionForTests(graphics, kControlMonitor);
                Quit(launcher);
            });
        EXPECT_EQ(quality, c.selected) << c.stored;
        EXPECT_EQ(monitor, c.stored < 0 ? 0 : 1) << c.stored;
    }
    // Without stereo output the box is hidden; exclusive Direct3D 9 full
    // screen disables the monitor box.
    m_Source.exclusive = true;
    // Both start as the opposite of what is expected, so the test fails if the function never
    // runs.
    bool stereoShown = true, monitorEnabled = true;
    Run(
        [&](HWND launcher, HWND graphics, HWND)
        {
            stereoShown = IsWindowVisible(GetDlgItem(graphics, kControlStereo));
            monitorEnabled = IsWindowEnabled(GetDlgItem(graphics, kControlMonitor));
            Quit(launcher);
        });
    EXPECT_FALSE(stereoShown);
    EXPECT_FALSE(monitorEnabled);
}

TEST_F(ScreenSelectorTest, TheCaptionNamesTheProductAndTabsSwitchPages)
{
    std::string caption;
    bool inputShownBefore = true, inputShownAfter = false, graphicsShownAfter = true;
    Run(
        [&](HWND launcher, HWND graphics, HWND input)
        {
            caption = GetWindowTextForTests(launcher);
            inputShownBefore = IsWindowVisible(input);
            EXPECT_EQ(SelectTabForTests(launcher, kControlTabs, 1), TRUE);
            inputShownAfter = IsWindowVisible(input);
            graphicsShownAfter = IsWindowVisible(graphics);
            Quit(launcher);
        });
    EXPECT_EQ(caption, "Demo Configuration");
    EXPECT_FALSE(inputShownBefore);
    EXPECT_TRUE(inputShownAfter);
    EXPECT_FALSE(graphicsShownAfter);
}

TEST_F(ScreenSelectorTest, TheBannerIsScaledToTheControlsHeightAndCentred)
{
    // An array rather than a literal, because mkdtemp writes the final name into it.
    char pattern[] = "/tmp/qbn-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    m_Source.settings.dataFolder = folder.c_str();
    // Not null at the start, so that null afterwards proves the control was asked and had no
    // picture.
    HANDLE missing = reinterpret_cast<HANDLE>(1);
    Run(
        [&](HWND launcher, HWND, HWND)
        {
            missing = GetStaticImageForTests(launcher, kControlBanner);
            Quit(launcher);
        });
    EXPECT_EQ(missing, nullptr) << "no file, no picture";

    // A 100 x 50 bitmap for a control of 436 x 162 pixels (291 x 100 units).
    uint8_t header[54] = {'B', 'M'};
    // Width and height follow each other in a BMP header, after the 14-byte file header and the
    // 4-byte size field: offset 18. No pixels are written; the checks concern sizes and the number
    // of bitmaps.
    const int32_t size[2] = {100, 50};
    std::memcpy(header + 18, size, sizeof(size));
    FILE* file = std::fopen((folder + "/ScreenSelector.bmp").c_str(), "wb");
    std::fwrite(header, 1, sizeof(header), file);
    std::fclose(file);
    BITMAP shown = {};
    RECT placed = {};
    const int bitmaps = GetLiveBitmapCountForTests();
    Run(
        [&](HWND launcher, HWND, HWND)
        {
            GetObjectA(GetStaticImageForTests(launcher, kControlBanner), sizeof(shown), &shown);
            GetWindowRect(GetDlgItem(launcher, kControlBanner), &placed);
            Quit(launcher);
        });
    // The height decides the scale: 162 / 50 = 3.24, and 100 x 3.24 = 324. The control is 436
    // wide, which leaves the 112 pixels shared between its two sides.
    EXPECT_EQ(shown.bmWidth, 324);
    EXPECT_EQ(shown.bmHeight, 162);
    // 112 pixels narrower: moved right by half of that and shrunk.
    EXPECT_EQ(placed.left, 13 + 56);
    EXPECT_EQ(placed.right - placed.left, 324);
    EXPECT_EQ(placed.bottom - placed.top, 162);
    EXPECT_EQ(GetLiveBitmapCountForTests(), bitmaps) << "the loaded and the scaled bitmap are both gone";
    // The file goes first, since rmdir removes only an empty folder.
    std::remove((folder + "/ScreenSelector.bmp").c_str());
    rmdir(folder.c_str());
}

// ---- The input page ----

class InputRemappingTest : public ScreenSelectorTest
{
protected:
    // The base must run first, as it makes the input manager whose axes are replaced here.
    // Clearing them fixes the row numbers the tests below rely on.
    void SetUp() override
    {
        ScreenSelectorTest::SetUp();
        std::vector<InputAxis>& axes = m_Input->GetAxes();
        axes.clear();
        InputAxis fire("Fire1");
        fire.type = InputAxis::kKeyOrMouseButton;
        fire.MakeButton(StringToKeyCode("left ctrl"), StringToKeyCode("mouse 0"));
        axes.push_back(fire);
        // Gets no row in the list, so rows and axes do not count alike: rows 1 and 2 both belong
        // to axis 2.
        InputAxis mouse("Mouse X");
        mouse.type = InputAxis::kMouseMovement;
        axes.push_back(mouse);
        InputAxis horizontal("Horizontal");
        horizontal.type = InputAxis::kKeyOrMouseButton;
        // The order is positive, negative, then the alternatives for each, so "d" pairs with
        // "right" and "a" with "left".
        horizontal.MakeKeyAxis(StringToKeyCode("right"), StringToKeyCode("left"), StringToKeyCode("d"),
                               StringToKeyCode("a"));
        axes.push_back(horizontal);
        InputAxis stick("Stick");
        stick.type = InputAxis::kJoystickAxis;
        stick.joyNum = 1;
        stick.axis = 3;
        axes.push_back(stick);
    }
    static std::vector<std::string> Row(HWND input, int row)
    {
        return {GetListItemTextForTests(input, kControlBindings, row, 0),
                GetListItemTextForTests(input, kControlBindings, row, 1),
                GetListItemTextForTests(input, kControlBindings, row, 2)};
    }
};

TEST_F(InputRemappingTest, TheListShowsKeyAndJoystickAxesOnly)
{
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> columns;
    Run(
        [&](HWND launcher, HWND, HWND input)
        {
            columns = GetListColumnsForTests(input, kControlBindings);
            for (int row = 0; row < GetListRowCountForTests(input, kControlBindings); ++row)
                rows.push_back(Row(input, row));
            Quit(launcher);
        });
    EXPECT_EQ(columns, (std::vector<std::string>{"Control", "Primary", "Secondary"}));
    // Four axes give four rows by chance: the mouse axis has none and the key axis with two
    // directions has two. "mouse 0" appears under a friendlier name, "Left Mouse".
    const std::vector<std::vector<std::string>> expected = {
        {"Fire1", "left ctrl", "Left Mouse"},
        {"Horizontal (+)", "right", "d"},
        {"Horizontal (-)", "left", "a"},
        {"Stick", "Joystick 1 axis 3", ""},
    };
    EXPECT_EQ(rows, expected);
}

TEST_F(InputRemappingTest, AFailedCaptureKeepsTheBindingAndIgnoredColumnsDoNothing)
{
    SetRefusedDialogForTests(kDialogInputPrompt);
    int prompts = 0;
    m_User.onPrompt = [&](HWND) { ++prompts; };
    std::vector<std::string> fire;
    Run(
        [&](HWND launcher, HWND, HWND input)
        {
            // Drops the writes made while the launcher opened, leaving those of the double clicks.
            m_Prefs.writes.clear();
            // The control column, a joystick's secondary column and a click
            // below the rows: nothing.
            DoubleClickListItemForTests(input, kControlBindings, 0, 0);
            DoubleClickListItemForTests(input, kControlBindings, 3, 2);
            DoubleClickListItemForTests(input, kControlBindings, 9, 1);
            DoubleClickListItemForTests(input, kControlBindings, -1, 1);
            // The prompt can not be made: no key, the binding stays.
            DoubleClickListItemForTests(input, kControlBindings, 0, 1);
            fire = Row(input, 0);
            EXPECT_TRUE(m_Prefs.writes.empty()) << m_Prefs.writes.size();
            Quit(launcher);
        });
    EXPECT_EQ(prompts, 0);
    EXPECT_EQ(fire, (std::vector<std::string>{"Fire1", "left ctrl", "Left Mouse"}));
    EXPECT_EQ(m_Input->GetAxes()[0].positiveButton, StringToKeyCode("left ctrl"));
}

TEST_F(InputRemappingTest, APressedKeyBecomesTheBindingAndIsStored)
{
    // The prompt gets a key press, as the user's keyboard would send it.
    HWND prompt = nullptr;
    std::string promptText;
    // Captured by reference below, so assigning another key later changes what the prompt receives
    // in the second run.
    WPARAM key = 'B';
    m_User.onPrompt = [&](HWND dialog)
    {
        prompt = dialog;
        promptText = GetWindowTextForTests(GetDlgItem(dialog, kControlPrompt));
        // Posted rather than sent, so the key waits in the queue and this callback can return
        // before it is handled. The last argument keeps one value for both runs, so the key's name
        // follows from the virtual key code alone.
        PostMessageW(dialog, WM_KEYDOWN, key, LPARAM(0x00300001));
    };
    std::vector<std::string> row;
    bool launcherDisabledAfter = true;
    Run(
        [&](HWND launcher, HWND, HWND input)
        {
            // Row 2 is the negative direction of "Horizontal" and column 2 its alternative key,
            // hence altNegativeButton of axis 2 below.
            DoubleClickListItemForTests(input, kControlBindings, 2, 2);
            row = Row(input, 2);
            // The launcher must accept input again once the prompt has closed, or the user could
            // not press Play.
            launcherDisabledAfter = !IsWindowEnabled(launcher);
            Quit(launcher);
        });
    ASSERT_NE(prompt, nullptr);
    EXPECT_FALSE(launcherDisabledAfter);
    EXPECT_EQ(row, (std::vector<std::string>{"Horizontal (-)", "left", "b"}));
    EXPECT_EQ(m_Input->GetAxes()[2].altNegativeButton, StringToKeyCode("b"));
    EXPECT_EQ(PlayerPrefs::GetString("__Input Key Alt NegHorizontal"), "b");
    // This binding was not touched, yet it is stored too: a change writes the axis's other keys
    // along with the new one.
    EXPECT_EQ(PlayerPrefs::GetString("__Input Key PosHorizontal"), "right");
    EXPECT_EQ(promptText, "Press a button or key for:\r\nHorizontal (-)");

    // Escape is a key like any other here.
    key = VK_ESCAPE;
    Run(
        [&](HWND launcher, HWND, HWND input)
        {
            DoubleClickListItemForTests(input, kControlBindings, 0, 1);
            row = Row(input, 0);
            Quit(launcher);
        });
    EXPECT_EQ(row, (std::vector<std::string>{"Fire1", "escape", "Left Mouse"}));
    EXPECT_EQ(PlayerPrefs::GetString("__Input Key PosFire1"), "escape");
    // Stored as the name StringToKeyCode understands, not as the "Left Mouse" of the list, so that
    // it can be read back.
    EXPECT_EQ(PlayerPrefs::GetString("__Input Key Alt PosFire1"), "mouse 0");
}

TEST_F(InputRemappingTest, StoredBindingsApplyWhenTheLauncherShows)
{
    PlayerPrefs::SetString("__Input Key PosFire1", "left shift");
    PlayerPrefs::SetString("__Input Key Alt PosFire1", "no such key");
    PlayerPrefs::SetString("__Input Joystick Number Stick", "2");
    PlayerPrefs::SetString("__Input Joystick Axis Stick", "x5");
    m_Source.settings.displayResolutionDialog = 0;
    // With the dialog turned off the call returns without reading the stored bindings, and the
    // empty function is never needed.
    Run(nullptr);
    EXPECT_EQ(m_Input->GetAxes()[0].positiveButton, StringToKeyCode("left ctrl")) << "not shown: not applied";
    m_Source.settings.displayResolutionDialog = 1;
    // Quit does not take the bindings back: they are applied as the launcher opens, before a
    // button is clicked.
    Run([](HWND launcher, HWND, HWND) { Quit(launcher); });
    const InputAxis& fire = m_Input->GetAxes()[0];
    EXPECT_EQ(fire.positiveButton, StringToKeyCode("left shift"));
    EXPECT_EQ(fire.altPositiveButton, StringToKeyCode("mouse 0")) << "an unknown name leaves the key";
    // Each stored value is judged by itself, so a good joystick number is taken although the axis
    // text beside it is unusable.
    EXPECT_EQ(m_Input->GetAxes()[3].joyNum, 2);
    EXPECT_EQ(m_Input->GetAxes()[3].axis, 3) << "no number leaves the axis";
}

TEST(FindMovedJoystickAxisTest, TheLargestMoveAboveTheThresholdWins)
{
    // Indexed by joystick, then axis. Four of each, so the cases reach index 3.
    const std::vector<std::vector<float>> baseline(4, std::vector<float>(4, 0.0f));
    struct Case
    {
        std::vector<std::pair<std::pair<int, int>, float>> moves;
        bool found;
        int joystick, axis;
    };
    // 0.2 is too small a move and 0.31 is enough, while joystick 0 is passed over even at 0.9.
    // Size counts without sign, so -0.8 beats 0.5. When two moves are equal, the lower joystick
    // wins, whatever the order they are listed in.
    const Case cases[] = {
        {{{{1, 0}, 0.2f}}, false, -1, -1},
        {{{{0, 1}, 0.9f}}, false, -1, -1},
        {{{{1, 2}, 0.5f}, {{2, 1}, -0.8f}}, true, 2, 1},
        {{{{3, 0}, 0.6f}, {{2, 3}, 0.6f}}, true, 2, 3},
        {{{{1, 1}, 0.31f}}, true, 1, 1},
    };
    for (const Case& c : cases)
    {
        std::vector<std::vector<float>> current = baseline;
        for (const auto& move : c.moves)
            current[size_t(move.first.first)][size_t(move.first.second)] = move.second;
        // Where nothing is found the expected values are these same -1s, so a failed search must
        // not leave a half-made answer behind.
        int joystick = -1, axis = -1;
        EXPECT_EQ(FindMovedJoystickAxis(baseline, current, joystick, axis), c.found);
        EXPECT_EQ(joystick, c.joystick);
        EXPECT_EQ(axis, c.axis);
    }
}
} // namespace
