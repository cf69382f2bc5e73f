/*
 * Brings the player up in order, each stage resting on what the stage before it set up. The half
 * without graphics makes the data folder current, creates the persistent manager, starts the
 * worker services and preloads the managers; the graphics half creates the device, registers the
 * built-in resources and loads the remaining managers. Either half stops at its first failure and
 * returns false. Two flags record what is running, so that start-up and clean-up can be asked for
 * again without doing the work twice. Small adapters at the top let shaders, delayed calls and
 * lighting reach the managers without holding pointers to them.
 */
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/GfxDevice/DrawListRecorder.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/FatalErrorDetails.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/EngineVersion.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Core/Utilities/QueltGUID.h"
#include "Runtime/Lighting/LightingServices.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/Behaviours/DelayedCallManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DebuggerPrompt.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ModuleManager.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/VRDevice.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Player/GfxDeviceSetup.h"
#include "Runtime/Player/GraphicsSettings.h"
#include "Runtime/Player/PlayerRender.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/Services/IPlayerPrefs.h"
#include "Runtime/Player/SceneManager/PlayerSceneManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Shaders/BuiltinTimeParameters.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Storage/Async/AsyncReadManager.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Runtime/Storage/Files/FileUtilities.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/ImageFiles.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ScreenManager.h"

namespace
{
// Joined at compile time from adjacent literals, so both macros must expand to string literals.
const char kEngineVersion[] = QUELT_ENGINE_VERSION " (" QUELT_ENGINE_REVISION ")";
// Set only when the whole graphics set-up succeeded; clearing it lets InitializeEngineGraphics run
// again.
bool gEngineGraphicsInitialized = false;
// True between InitializeEngineNoGraphics and StopEngineThreads, which does nothing while it is
// false.
bool gEngineThreadsStarted = false;

// The built-in shaders by file name; quietly none when the game's built-in
// resources lack one.
Shader* FindBuiltinShader(const char* fileName)
{
    BuiltinResourceManager* resources = GetBuiltinResourceManager();
    // An instance ID of 0 means the name is not registered, so GetResource is reached only for
    // names the table knows.
    if (resources == nullptr || resources->GetResourceInstanceID(ClassID(Shader), fileName) == 0)
        return nullptr;
    // The checked cast turns a resource of another type into null instead of a wrongly typed
    // pointer.
    return dynamic_cast<Shader*>(resources->GetResource(ClassID(Shader), fileName));
}

// Shaders' time values come from the time manager, when it is loaded.
BuiltinTimeValues QueryShaderTime()
{
    // Without a time manager the values go back just as their type initialises them.
    BuiltinTimeValues values;
    if (Object* object = GetManagerPtrFromContext(ManagerContext::kTimeManager))
    {
        // The context hands out plain Object pointers, so the cast relies on this slot holding
        // nothing but a TimeManager.
        const TimeManager& time = *static_cast<TimeManager*>(object);
        values.timeSinceLevelLoad = time.GetTimeSinceLevelLoad();
        values.deltaTime = time.GetDeltaTime();
        values.smoothDeltaTime = time.GetSmoothDeltaTime();
    }
    return values;
}

// The delayed calls run on the time manager's clock.
class TimeManagerCallClock final : public IDelayedCallTimeSource
{
public:
    // Every method asks for the time manager anew, so the clock has no state of its own and
    // follows a manager that is replaced.
    double GetFixedTime() const override { return GetTimeManager().GetFixedTime(); }
    double GetFrameTime() const override { return GetTimeManager().GetCurTime(); }
    double GetCurTime() const override
    {
        const TimeManager& time = GetTimeManager();
        // During a fixed step at 1.00 s inside a frame at 1.013 s this gives 1.00, so calls made
        // in the step are timed by the step.
        return time.IsUsingFixedTimeStep() ? time.GetFixedTime() : time.GetCurTime();
    }
    int32_t GetFrameCount() const override { return GetTimeManager().GetFrameCount(); }
};
TimeManagerCallClock gCallClock;

// Both managers must be in the context: one receives the clock, and the clock uses the other
// without a null check. If either is absent the delayed call manager keeps the time source it has.
void InstallDelayedCallClock()
{
    Object* calls = GetManagerPtrFromContext(ManagerContext::kDelayedCallManager);
    if (calls && GetManagerPtrFromContext(ManagerContext::kTimeManager))
        static_cast<DelayedCallManager*>(calls)->SetTimeSource(&gCallClock);
}
} // namespace

// The persistent manager must exist before this runs. The first target carries the data folder,
// while the second is a relative path; PlayerInitEngineNoGraphics makes the data folder current
// before it calls this.
void RegisterBuiltinResourceFiles(const QueltStr& dataFolder)
{
    PersistentManager& persistent = GetPlayerPersistentManager();
    persistent.SetPathRemap("library/quelt default resources",
                            JoinPath(dataFolder, "Resources/quelt default resources"));
    persistent.SetPathRemap("resources/quelt_builtin_extra", "Resources/quelt_builtin_extra");
}

namespace
{
Object* FindBuiltinResourceForLighting(int classID, const char* name)
{
    BuiltinResourceManager* manager = GetBuiltinResourceManager();
    return manager != nullptr ? manager->GetResource(classID, name) : nullptr;
}
} // namespace

bool InitializeEngineNoGraphics()
{
    // The services are changed in a local copy and stored back whole, so entries other than the
    // two set here keep their values.
    LightingServices lighting = GetLightingServices();
    lighting.findBuiltinResource = &FindBuiltinResourceForLighting;
    // The lambda captures nothing, so it converts to a plain function pointer. It reads the level
    // when called and gives 0 while no quality settings are loaded.
    lighting.qualityShadowResolution = []
    {
        const QualitySettings* quality = GetQualitySettingsPtr();
        return quality != nullptr ? int(quality->GetCurrentLevel().shadowResolution) : 0;
    };
    SetLightingServices(lighting);
    // Whichever thread runs this becomes the main thread for later checks.
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    StartBatchDeletionThread();
    RegisterAllClassCallbacks();
    Object::InitializeAllClasses();
    CreateRenderBufferManager();
    // A read manager that is already installed is kept.
    if (GetAsyncReadManager() == nullptr)
        CreateAsyncReadManager();
    // Set once the deletion thread and the read manager are both there, since StopEngineThreads
    // takes down the two together.
    gEngineThreadsStarted = true;
    Quelt::GameObject::InitializeMessageIdentifiers();
    InitializeManagerContext();
    // The web module installs its hardware report functions during this set-up, ahead of the
    // StartHardwareStatsReport call in the graphics half.
    ModuleManager::Get().InvokeSetup();
    // The platform shell's screen when it installed its factory; a screen a
    // test installed stays.
    if (GetScreenManagerPtr() == nullptr)
        CreateScreenManager();
    // The class initialisers come last, when the manager context, the modules and the screen
    // manager are in place.
    Object::CallInitializeClass();
    return true;
}

bool PlayerInitEngineNoGraphics(const QueltStr& dataFolder)
{
    // Comes first, so that a debugger attached at the prompt can follow the whole start-up.
    ShowAttachDebuggerPrompt();
    // Relative names used later, such as "globalgamemanagers", depend on this folder being
    // current.
    SetFileSystemCurrentDirectory(dataFolder.c_str());
    // RegisterBuiltinResourceFiles fetches this manager straight away, so the two calls cannot be
    // swapped.
    CreatePersistentManager();
    RegisterBuiltinResourceFiles(dataFolder);
    if (!InitializeEngineNoGraphics())
    {
        printf_console("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }
    // Mounted ahead of the check and the preload below, which look for a file the archive may
    // supply.
    GetFileSystem()->MountDataArchive(dataFolder, JoinPath(dataFolder, "data.quelt3d"));
    if (!FileExists(JoinPath(dataFolder, "globalgamemanagers").c_str()))
    {
        printf_console("No GlobalGameManagers file was found, quitting player!\n");
        return false;
    }
    // The loader reports by text: an empty string is success, anything else is the reason to stop.
    const QueltStr error = PreloadGlobalManagers("globalgamemanagers");
    if (!error.empty())
    {
        // The message goes through "%s" so that a percent sign in it is not read as a format.
        AddFatalErrorDetails("%s", error.c_str());
        printf_console("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        return false;
    }
    // Listeners are told only after the preload, so they may look up the preloaded managers.
    GlobalCallbacks::Get().initializedEngineNoGraphics.Invoke();
    return true;
}

void LoadInternalErrorShader()
{
    // Shaders that can not run share the error shader's form from now on.
    SetBuiltinShaderLookup(&FindBuiltinShader);
    // Has to follow the line above, because the error shader is found through that lookup. The
    // returned pointer is not needed.
    Shader::GetErrorShader();
}

bool InitializeEngineGraphics()
{
    if (gEngineGraphicsInitialized)
        return true;
    // Kept apart from gEngineGraphicsInitialized because clean-up does not reset it: a second
    // initialisation, or a retry after a failed device, neither logs the version again nor
    // restarts the recording.
    static bool versionLogged = false;
    if (!versionLogged)
    {
        printf_console("Initialize engine version: %s\n", kEngineVersion);
        versionLogged = true;
        StartDrawListRecordingFromEnvironment();
    }
    InstallPlayerGfxDeviceHooks();
    InstallPlayerRenderScreen();
    InstallImageFileEncoders();
    // Returning here leaves the flag false, so a later call goes through the whole set-up again.
    if (CreatePlayerGfxDevice() == nullptr)
        return false;
    CreateJobSystem();
    Object::CallPostInitializeClass();
    Quelt::GameObject::InitializeMessageHandlers();
    // The built-in textures come from the render settings' class set-up
    // (post-initialisation, once the device exists). The table is
    // registered anew after every clean-up, which empties it.
    InitializeBuiltinResources();
    // Needs the table registered just above: until then FindBuiltinShader finds no instance ID and
    // returns null.
    LoadInternalErrorShader();
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
        settings->LoadShaders();
    // Set before the callbacks run, so a listener that asks IsEngineGraphicsInitialized is told
    // true.
    gEngineGraphicsInitialized = true;
    GlobalCallbacks::Get().initializedEngineGraphics.Invoke();
    return true;
}

bool PlayerInitEngineGraphics()
{
    if (!InitializeEngineGraphics())
    {
        AddFatalErrorDetails("InitializeEngineGraphics failed");
        printf_console("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }
    // Needs the device created above, as the answer depends on its renderer. The text is empty
    // when the GPU will do.
    const QueltStr unsupported = CheckGPUSupported(GetGfxDevice().GetRenderer());
    if (!unsupported.empty())
    {
        AddFatalErrorDetails("%s", unsupported.c_str());
        printf_console("PlayerInitEngineGraphics: GPU not supported; %s\n", unsupported.c_str());
        return false;
    }
    StartHardwareStatsReport();
    const QueltStr error = LoadGlobalManagers("globalgamemanagers", "globalgamemanagers.assets", 0xffffffffu);
    if (!error.empty())
    {
        printf_console("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }
    // Once, now that the managers' assets are loaded.
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
        settings->WarmUpPreloadedShaders();
    // Waits until LoadGlobalManagers is done, because the clock is installed only if both the time
    // manager and the delayed call manager are present.
    InstallDelayedCallClock();
    // Installed before the first update below, so that update can already draw on the time
    // manager.
    SetBuiltinTimeQuery(&QueryShaderTime);
    UpdateBuiltinTimeParameters(-1.0f);
    return true;
}

bool SetupScreenFromPreferences()
{
    // The quality stored from the command line applies in this run.
    if (QualitySettings* quality = GetQualitySettingsPtr())
        quality->AwakeFromLoad(kAwakeDefault);
    const PlayerSettings* settings = GetPlayerSettings();
    // A stored value wins over the player settings' default; with neither, the size is 0.
    int width = PlayerPrefs::GetInt("Screenmanager Resolution Width", settings ? settings->GetDefaultScreenWidth() : 0);
    int height =
        PlayerPrefs::GetInt("Screenmanager Resolution Height", settings ? settings->GetDefaultScreenHeight() : 0);
    const bool fullscreen =
        PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", settings && settings->GetDefaultIsFullScreen()) != 0;
    ScreenManager& screen = GetScreenManager();
    // The native size replaces both values as soon as one of them is not stored, so a stored width
    // is never paired with an unrelated height. With 1280 stored, no height stored and a 1920x1080
    // screen, the result is 1920x1080.
    if (fullscreen && settings != nullptr && settings->GetDefaultIsNativeResolution() &&
        (!PlayerPrefs::HasKey("Screenmanager Resolution Width") ||
         !PlayerPrefs::HasKey("Screenmanager Resolution Height")))
    {
        // A screen that knows no size yet keeps the defaults.
        const Resolution native = screen.GetCurrentResolution();
        if (native.width > 0 && native.height > 0)
        {
            width = native.width;
            height = native.height;
        }
    }
    const bool switched = screen.SetResolutionImmediate(width, height, fullscreen, 0);
    // The cursor is shown whether or not the switch worked; the result is kept aside for the
    // caller.
    screen.SetShowCursor(true);
    return switched;
}

bool BeginFirstLevel()
{
    // Done ahead of the branch, so the bootstrap scene is there for the splash and for the direct
    // load alike.
    GetPlayerSceneManager().PrepareNewBootstrapScene();
    // A VR device's splash loads the first scene behind itself.
    if (IVRDevice* vr = GetIVRDevice(); vr != nullptr && vr->ShouldShowSplash())
    {
        vr->StartSplash();
        return true;
    }
    // A scene file that does not read would leave a game with no scene,
    // running without end. Asked before the load, which opens the file the
    // same way and closes it when done (asking after would open it again).
    const QueltStr error = GetPlayerPersistentManager().GetLoadErrorMessage("level0");
    if (!error.empty())
    {
        ErrorString(error.c_str());
        AddFatalErrorDetails("%s", error.c_str());
        return false;
    }
    LoadFirstLevel(false);
    return true;
}

AsyncOperation* LoadFirstLevel(bool async)
{
    // The persistent scene is emptied and the clock reset before either kind of load, so the first
    // scene does not start with leftovers of an earlier run.
    GetPlayerSceneManager().ClearDontDestroyOnLoadScene();
    if (Object* time = GetManagerPtrFromContext(ManagerContext::kTimeManager))
        static_cast<TimeManager*>(time)->ResetTime(true);
    BuildSettings* build = GetBuildSettingsPtr();
    // The path is empty when there are no build settings or they list no scene; the file loaded is
    // "level0" in each case.
    const QueltStr path = build && build->GetSceneCount() > 0 ? build->GetScenePathAt(0) : QueltStr();
    const QueltGUID guid = {};
    PlayerSceneManager& scenes = GetPlayerSceneManager();
    // Only the asynchronous load has an operation to return. Null from the other branch means that
    // the load was made directly, not that it failed.
    if (async)
    {
        QueltScene* scene = nullptr;
        return scenes.LoadSceneAsync(path, "level0", "sharedassets0.assets", guid, 0,
                                     RuntimeSceneManager::kLoadFirstScene, false, scene);
    }
    scenes.LoadScene(path, "level0", "sharedassets0.assets", guid, 0, RuntimeSceneManager::kLoadFirstScene);
    return nullptr;
}

bool IsEngineGraphicsInitialized()
{
    return gEngineGraphicsInitialized;
}

// Drops the flag alone and releases nothing; taking down the device and the resources is the
// caller's part.
void ClearEngineGraphicsInitialized()
{
    gEngineGraphicsInitialized = false;
}

void StopEngineThreads()
{
    // Makes a second stop, or a stop without a start, do nothing.
    if (!gEngineThreadsStarted)
        return;
    StopBatchDeletionThread();
    DestroyAsyncReadManager();
    gEngineThreadsStarted = false;
}

namespace
{
HardwareStatsReportFunction* gStartHardwareStatsReport = nullptr;
HardwareStatsReportFunction* gReleaseHardwareStatsReport = nullptr;
} // namespace

// Both pointers are replaced together, so a module can withdraw its report by passing null twice.
void SetHardwareStatsReportFunctions(HardwareStatsReportFunction* start, HardwareStatsReportFunction* release)
{
    gStartHardwareStatsReport = start;
    gReleaseHardwareStatsReport = release;
}

void StartHardwareStatsReport()
{
    // Without an installed function the call does nothing, so start-up need not know whether the
    // web module is present.
    if (gStartHardwareStatsReport != nullptr)
        gStartHardwareStatsReport();
}

void ReleaseHardwareStatsRequest()
{
    if (gReleaseHardwareStatsReport != nullptr)
        gReleaseHardwareStatsReport();
}
