#include "Runtime/Platform/Windows/PlayerWinMain.h"

#include "Compat/Win32/Win32Display.h"
#include "Compat/Win32/Win32Text.h"
#include "Compat/Win32/Win32Window.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/Core/Logging/FatalErrorDetails.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/PlayerLogSetup.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ProgramBinaryCacheGLES.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/Behaviours/GlobalEventQueue.h"
#include "Runtime/Platform/Windows/ApplicationPaths.h"
#include "Runtime/Platform/Windows/ApplicationPlatform.h"
#include "Runtime/Platform/Windows/BatchModeWindow.h"
#include "Runtime/Platform/Windows/HardwareCursor.h"
#include "Runtime/Platform/Windows/CrashReport/PlayerCrashReporter.h"
#include "Runtime/Platform/Windows/Input/RawInputBackend.h"
#include "Runtime/Platform/Windows/Launcher/ScreenSelector.h"
#include "Runtime/Platform/Windows/MainWindow.h"
#include "Runtime/Platform/Windows/PlayerCommandLine.h"
#include "Runtime/Platform/Windows/PlayerExit.h"
#include "Runtime/Platform/Windows/PlayerMessageLoop.h"
#include "Runtime/Platform/Windows/DisplayTableService.h"
#include "Runtime/Platform/Windows/Displays.h"
#include "Runtime/Platform/Windows/PlayerPrefs/RegistryPlayerPrefs.h"
#include "Runtime/Platform/Windows/ScreenManagerWin.h"
#include "Runtime/Platform/Windows/ShellPlayerSettings.h"
#include "Runtime/Platform/Windows/SingleInstance.h"
#include "Runtime/Platform/Windows/SystemInfo.h"
#include "Runtime/Platform/Windows/WinUtils.h"
#include "Runtime/Player/DataFolder.h"
#include "Runtime/Player/GfxDeviceSetup.h"
#include "Runtime/Player/NativePlugins/NativePlugins.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/Services/IPlayerPrefs.h"
#include "Runtime/ScriptBindings/BindingTables.h"
#include "Runtime/ScriptBindings/WindForceBindings.h"
#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Runtime/Storage/Files/FileUtilities.h"

#include <clocale>
#include <cstdlib>

bool gPlayerIsRunning = false;
bool gPlayerQuitting = false;
bool gPlayerShutdownDone = false;
bool gBatchMode = false;
bool gPlayerHasFocus = true;
HWND gMainWindow = nullptr;

namespace
{
const char16_t kMainWindowClass[] = u"QueltWndClass";

void ShutdownScriptingRuntimeOnQuit()
{
    if (IsScriptingRuntimeLoaded())
        ShutdownScriptingRuntime();
}

// What start-up brought up after the engine: the device (quitting first when
// no quit was accepted), the managed runtime, the logs, the crash handler
// and the locale, in that order; then the early set-up's mirror.
void ShutDownPlayer(const std::locale& previousLocale)
{
    ClipCursor(nullptr);
    ShowCursor(TRUE);
    ReleaseTaskbarList();
    FinishPlayerShutdown();
    UnloadScriptingRuntime();
    ShutdownPlayerLogging();
    DestroyPlayerCrashHandler();
    UninstallRegistryPlayerPrefs();
    UninstallApplicationPlatform();
    UninstallDisplayTable();
    RestoreLocale(previousLocale);
    PlayerFinalCleanup();
    CloseWindowDisplay();
}

// The screen options of the command line, each only when it was given.
void StoreScreenOptionsAsPreferences()
{
    if (gScreenWidthOption != -1)
        PlayerPrefs::SetInt("Screenmanager Resolution Width", gScreenWidthOption);
    if (gScreenHeightOption != -1)
        PlayerPrefs::SetInt("Screenmanager Resolution Height", gScreenHeightOption);
    if (gScreenQualityOption != -1)
        PlayerPrefs::SetInt("QueltGraphicsQuality", gScreenQualityOption);
    if (gScreenFullscreenOption != -1)
        PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", gScreenFullscreenOption);
}
} // namespace

std::locale SetNumericLocaleToC()
{
    const std::locale previous;
    std::locale::global(std::locale(previous, std::locale::classic(), std::locale::numeric));
    // The C library's numeric category follows only a named global locale.
    std::setlocale(LC_NUMERIC, "C");
    return previous;
}

void RestoreLocale(const std::locale& previous)
{
    std::locale::global(previous);
}

void PlayerEarlyInitialize()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMainThreadMemory();
    CreateGlobalEventQueue();
    if (!IsFileSystemCreated())
        CreateFileSystem();
    ExecuteStaticInitCallbacks();
}

void PlayerFinalCleanup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    ExecuteStaticCleanupCallbacks();
    ClearFileSystemCurrentDirectory();
    if (IsFileSystemCreated())
        DestroyFileSystem();
    DestroyGlobalEventQueue();
    GetMemoryManager().FrameMaintenance(true);
}

void FinishPlayerShutdown()
{
    if (gPlayerShutdownDone)
        return;
    if (!gPlayerQuitting)
    {
        gPlayerIsRunning = false;
        if (TryQuitPlayer(false))
            gPlayerQuitting = true;
        else
            gPlayerIsRunning = true;
    }
    ReleaseWindowGLContext();
    DestroyCursorManager();
    ShutdownGfxDevice();
    gPlayerShutdownDone = true;
    gPlayerIsRunning = false;
}

int PlayerWinMain(HINSTANCE instance, HINSTANCE, char*, int showCommand)
{
    const std::locale previousLocale = SetNumericLocaleToC();
    EnableProcessDPIAwareness();
    PlayerEarlyInitialize();
    SetAppInstanceHandle(instance);
    // Preferences live in the registry under the game's names.
    InstallRegistryPlayerPrefs(&GetPlayerPrefsNames);
    InstallApplicationPlatform();
    InstallHardwareCursor();
    InstallDisplayTable();
    InstallNativePluginLoader(&GetPluginPath);
    // The capabilities weigh deferred rendering against the installed memory.
    SetPhysicalMemoryMBQuery(&systeminfo::GetPhysicalMemoryMB);

    if (!ParsePlayerCommandLine(GetProcessArgumentCount(), GetProcessArguments()))
    {
        UninstallRegistryPlayerPrefs();
        PlayerFinalCleanup();
        RestoreLocale(previousLocale);
        return 0;
    }

    const QueltStr dataFolder = GetDataFolder();
    // Without a data folder the default log would land in the current
    // folder, whose "output_log.txt" may be anyone's: no log then.
    const QueltStr logPath = dataFolder.empty() ? QueltStr() : SetupLogFile(dataFolder);
    if (dataFolder.empty())
    {
        QueltStr reason;
        const QueltStr unreadable = FindUnreadableDataFolder(reason);
        if (!unreadable.empty())
        {
            AddFatalErrorDetails("'%s' can not be read: %s", unreadable.c_str(), reason.c_str());
            ExitWithFatalError("Data folder can not be read");
        }
        const QueltStr name = RemoveExtension(GetLastPathPart(GetApplicationPath()));
        AddFatalErrorDetails("There should be '%s_Data'\r\nfolder next to the executable", name.c_str());
        ExitWithFatalError("Data folder not found");
    }
    InstallCrashReporter(logPath);

    // The managed runtime from the data folder's runtime folder for this
    // architecture: its library and its "etc" configuration folder.
    const QueltStr runtimeFolder = FindMonoRuntimeFolder();
    QueltStrArray searchPaths;
    searchPaths.push_back(JoinPath(dataFolder, "Managed"));
    searchPaths.push_back(runtimeFolder);
    const QueltStr configFolder = runtimeFolder + "/etc";
    const QueltStr libraryPath = runtimeFolder + "/mono.dll";
    SetScriptingRuntimeFolder(runtimeFolder.c_str());
    SetEnvironmentExitHandler(&RequestPlayerExit);
    InstallCoreScriptBindings();
    InstallWindForceScriptCall();
    if (!LoadScriptingRuntime(searchPaths, configFolder.c_str(), libraryPath.c_str()))
        ExitWithFatalError("Failed to load mono");
    SetQuitScriptingShutdown(&ShutdownScriptingRuntimeOnQuit);

    // The player's screen, made with the engine's managers.
    SetScreenManagerFactory(&CreateScreenManagerWin);
    if (!PlayerInitEngineNoGraphics(dataFolder))
        ExitWithFatalError("Failed to initialize player");
    if (GetForceSingleInstanceSetting() && GetSingleInstanceChecker().IsOtherInstanceRunning())
    {
        ShowFatalErrorMessage("Player is already running");
        GetSingleInstanceChecker().ActivateOtherInstance();
        // The engine, its threads, the managed runtime and the logs are up:
        // they go down before the early set-up's mirror runs.
        ShutDownPlayer(previousLocale);
        return 1;
    }

    RegisterWindowClass(kMainWindowClass, &PlayerMainWndProc, CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_OWNDC);

    BatchModeWindowCell* batchWindow = nullptr;
    if (gBatchMode)
    {
        // Nothing is shown: the null device, whatever the game lists first.
        RequestGfxDeviceType(kGfxRendererNull);
        const WideString title = Utf8ToWide(GetProductNameSetting().c_str());
        batchWindow = CreateBatchModeWindow(title.c_str());
        if (batchWindow == nullptr)
            ExitWithFatalError("Failed to create batch mode window.");
        if (!GetScreenManager().SetWindow(batchWindow->window))
            ExitWithFatalError("Failed to set screen manager window.");
    }
    else
    {
        // Windows are shown through the X server named by $DISPLAY.
        if (!OpenWindowDisplay(nullptr))
        {
            const char* display = std::getenv("DISPLAY");
            if (display == nullptr || display[0] == '\0')
                AddFatalErrorDetails("No X display: DISPLAY is not set (start the player with -batchmode to run "
                                     "without one)");
            else
                AddFatalErrorDetails("Can not open the X display \"%s\" (start the player with -batchmode to run "
                                     "without one)",
                                     display);
            ExitWithFatalError("Failed to create window");
        }
        CreateMainWindow();
        // The launcher may have made the back-end for its own window.
        if (IsInputInitialized())
            RetargetInput(gMainWindow);
        else
            InitializeInput(gMainWindow);
        SetQuitInputShutdown(&ShutdownInput);
    }
    // The window's signal handlers exist now.
    InstallSignalQuitDeadline();

    // Linked shader programs are kept in the game's temporary cache folder;
    // the names of the game's folders are known from here on.
    SetProgramBinaryCacheBaseGLES(GetTemporaryCachePath().c_str());
    if (!PlayerInitEngineGraphics())
        ExitWithFatalError("Failed to initialize player");

    if (!gBatchMode)
    {
        // "Quit" in the launcher skips the frames but not the shut-down.
        if (!ShowScreenSelector())
        {
            ShutDownPlayer(previousLocale);
            return 0;
        }
        // The window starts on the monitor the preferences name.
        if (const DisplayInfo* display = GetDisplayInfo(PlayerPrefs::GetInt("QueltSelectMonitor", gD3D9AdapterIndex)))
            SetWindowPos(gMainWindow, nullptr, display->x, display->y, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
        StoreScreenOptionsAsPreferences();
        // A key capture in the launcher leaves input on the launcher's window.
        if (IsInputInitialized())
            RetargetInput(gMainWindow);
        else
            InitializeInput(gMainWindow);
        NotifyScriptsOfDisplays();
        if (!SetupScreenFromPreferences())
            ExitWithFatalError("Failed to switch resolution");
        OnInputWindowChanged(gMainWindow, GetScreenManager().IsFullscreen());
        InitializeTouch(gMainWindow);
    }
    if (!BeginFirstLevel())
        ExitWithFatalError("Failed to load the first scene");
    SendPauseAndFocusMessages();

    if (!gBatchMode)
        GetScreenManager().SetAllowCursorLock(true);

    gPlayerIsRunning = true;
    if (!gBatchMode)
        ShowWindow(gMainWindow, showCommand != 0 ? showCommand : SW_SHOW);
    RunPlayerMessageLoop();
    DestroyBatchModeWindow(batchWindow);

    ShutDownPlayer(previousLocale);
    return GetRequestedExitCode();
}

int WinMain(HINSTANCE instance, HINSTANCE previous, char* commandLine, int showCommand)
{
    return PlayerWinMain(instance, previous, commandLine, showCommand);
}
