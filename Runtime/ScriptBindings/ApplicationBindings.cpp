/*
 * Answers script calls by converting the arguments, asking the engine object that owns the fact or
 * action, and converting the result back. Scripts' strings come in through Utf8 and go out through
 * Text or NewString. Build and player settings are reached by pointers that may be null, in which
 * case the answers fall back to 0, false or an empty string. Several calls only leave a request
 * for later, such as the screenshot record and the authorization operation. The last two
 * namespaces invoke event listeners through Mono and read or set a behaviour's enabled state.
 */
#include "Runtime/ScriptBindings/ApplicationBindings.h"

#include "Compat/Win32/Win32Exceptions.h"
#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/EngineVersion.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/VRDevice.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/SceneManager/PlayerSceneManager.h"
#include "Runtime/Player/SceneManager/SceneLoadPaths.h"
#include "Runtime/Player/Services/IApplicationPlatform.h"
#include "Runtime/Player/UserAuthorization.h"
#include "Runtime/ScriptBindings/AdvertisingIdentifierRequest.h"
#include "Runtime/ScriptBindings/SceneBindings.h"
#include "Runtime/Serialization/PreloadManager.h"
#include "Runtime/Storage/Files/FileUtilities.h"
#include "Runtime/Storage/Files/SystemFunctions.h"

#include <algorithm>
#include <cstdlib>

namespace ApplicationICalls
{
namespace
{
ScriptingStringPtr Text(const QueltStr& text)
{
    return Scripting::NewManagedStringFromBuffer(text.c_str(), text.size());
}
using ScriptBindings::Utf8;
// Without build settings the count is 0, so the index tests below refuse each level instead of
// failing.
int SceneCount()
{
    BuildSettings* settings = GetBuildSettingsPtr();
    return settings ? settings->GetSceneCount() : 0;
}
// A player settings text, empty before the settings are loaded.
template <class F> ScriptingStringPtr SettingsText(F field)
{
    // The functor picks one text from the settings. Wrapping its result in QueltStr gives both
    // branches of the conditional the same type, whatever the getter returns.
    PlayerSettings* settings = GetPlayerSettings();
    return Text(settings ? QueltStr(field(*settings)) : QueltStr());
}
} // namespace

void CancelQuit()
{
    SetQuitRequested(false);
}
bool get_isLoadingLevel()
{
    return GetPreloadManager().HasPendingOperations();
}
int get_levelCount()
{
    return SceneCount();
}
float GetStreamProgressForLevel(int index)
{
    // A level is either wholly there or not at all: with 3 scenes, the indices 0 to 2 give 1,
    // while -1 and 3 give 0.
    return index >= 0 && index < SceneCount() ? 1.0f : 0.0f;
}
float GetStreamProgressForLevelByName(ScriptingStringPtr)
{
    return 1.0f;
}
bool CanStreamedLevelBeLoaded(int index)
{
    return index >= 0 && index < SceneCount();
}
bool CanStreamedLevelBeLoadedByName(ScriptingStringPtr name)
{
    // Names are not checked against the scene count as indices are; CanLoadScene decides for them.
    return CanLoadScene(Utf8(name));
}
int get_streamedBytes()
{
    return 0;
}
void DontDestroyOnLoad(ScriptingObjectPtr target)
{
    Object* object = ScriptBindings::ObjectArgument<Object>(target);
    PlayerSceneManager* manager = GetPlayerSceneManagerPtr();
    // A null target or a missing scene manager makes the call do nothing, without an exception for
    // the script.
    if (object && manager)
        manager->DontDestroyOnLoad(*object);
}
bool get_isPlaying()
{
    return Quelt::GameObject::IsWorldPlaying();
}
bool ReturnFalse()
{
    return false;
}
int get_platform()
{
    return 2;
}
int get_internetReachability()
{
    return 2;
}
bool get_isBatchmode()
{
    return IsBatchMode();
}
bool get_isHumanControllingUs()
{
    return IsInteractiveSession();
}
bool get_isRunningUnitTests()
{
    return ShouldRunNativeTests();
}
bool HasARGV(ScriptingStringPtr name)
{
    return ::HasARGV(Utf8(name));
}
ScriptingStringPtr GetValueForARGV(ScriptingStringPtr name)
{
    const QueltStr option = Utf8(name);
    // An absent option and one without a value both give the empty string, so a script has to ask
    // HasARGV to tell them apart. Where an option has several values, only the first is returned:
    // "-name hero" gives "hero".
    if (!::HasARGV(option))
        return Text(QueltStr());
    const QueltStrArray values = GetValuesForARGV(option);
    return Text(values.empty() ? QueltStr() : values[0]);
}
int get_systemLanguage()
{
    return GetApplicationPlatform().GetSystemLanguage();
}
int get_backgroundLoadingPriority()
{
    return int(GetPreloadManager().GetThreadPriority());
}
void set_backgroundLoadingPriority(int priority)
{
    GetPreloadManager().SetThreadPriority(ThreadPriority(priority));
}
int get_targetFrameRate()
{
    return GetTargetFrameRate();
}
void set_targetFrameRate(int value)
{
    SetTargetFrameRate(value);
}
bool get_runInBackground()
{
    return GetRunInBackground();
}
void set_runInBackground(bool value)
{
    // While a VR device is active, SetRunInBackground refuses even the same
    // value with its warning.
    const IVRDevice* vr = GetIVRDevice();
    // With no VR device rendering, an unchanged value stops here and the setter is not called.
    if ((vr != nullptr && vr->IsStereoRenderingActive()) || value != GetRunInBackground())
        SetRunInBackground(value);
}
bool get_submitAnalytics()
{
    PlayerSettings* settings = GetPlayerSettings();
    return settings && settings->GetSubmitAnalytics();
}
ScriptingStringPtr get_dataPath()
{
    return Text(GetApplicationPlatform().GetDataPath());
}
ScriptingStringPtr get_streamingAssetsPath()
{
    const QueltStr data = GetApplicationPlatform().GetDataPath();
    // An empty data path stays empty; appending to it would give "/StreamingAssets", a folder at
    // the root of the file system.
    return Text(data.empty() ? QueltStr() : data + "/StreamingAssets");
}
ScriptingStringPtr get_persistentDataPath()
{
    return Text(GetApplicationPlatform().GetPersistentDataPath());
}
ScriptingStringPtr get_temporaryCachePath()
{
    return Text(GetApplicationPlatform().GetTemporaryCachePath());
}
ScriptingStringPtr EmptyString()
{
    return Text(QueltStr());
}
ScriptingStringPtr get_queltVersion()
{
    return ScriptBindings::NewString(kQueltEngineVersion);
}
int GetBuildQueltVersion()
{
    BuildSettings* settings = GetBuildSettingsPtr();
    // 0 means that the build settings are not there, so no version could be read.
    return settings ? int(VersionStringToNumber(settings->GetVersion().c_str())) : 0;
}
int GetNumericQueltVersion(ScriptingStringPtr version)
{
    return int(VersionStringToNumber(Utf8(version).c_str()));
}
ScriptingStringPtr get_version()
{
    return SettingsText([](PlayerSettings& s) { return s.GetBundleVersion(); });
}
ScriptingStringPtr get_bundleIdentifier()
{
    return SettingsText([](PlayerSettings& s) { return s.GetBundleIdentifier(); });
}
ScriptingStringPtr get_productName()
{
    return SettingsText([](PlayerSettings& s) { return s.GetProductName(); });
}
ScriptingStringPtr get_companyName()
{
    return SettingsText([](PlayerSettings& s) { return s.GetCompanyName(); });
}
ScriptingStringPtr get_cloudProjectId()
{
    return SettingsText([](PlayerSettings& s) { return s.GetCloudProjectId(); });
}
int ReturnZero()
{
    return 0;
}

void CaptureScreenshot(ScriptingStringPtr fileName, int superSize)
{
    // Nothing is captured here: the request is written into the one pending record. A second call
    // before that record is taken replaces the path and factor of the first.
    PendingScreenshot& pending = GetPendingScreenshot();
    // Resolved at the time of the call, so a later change of the working directory does not move
    // the file.
    pending.path = GetAbsolutePath(Utf8(fileName).c_str());
    // Negative factors become 0 and large ones are cut to the maximum: with a maximum of 16, 40 is
    // stored as 16, -3 as 0 and 2 as 2.
    pending.superSize = superSize < 0 ? 0 : std::min(superSize, kMaxScreenshotSuperSize);
    pending.pending = true;
}

void OpenURL(ScriptingStringPtr url)
{
    // The shell hands only web and mail addresses to the user's handler, as
    // one argument: the script's text never reaches a command line.
    GetApplicationPlatform().OpenURL(Utf8(url));
}

void Internal_ExternalCall(ScriptingStringPtr script)
{
    // The script is logged and not run. Its text is an argument of the format, so a percent sign
    // in it is not taken for a conversion by Format.
    LogString(Format("External Call: %s", Utf8(script).c_str()).c_str());
}

void ForceCrash(int mode)
{
    // Each mode takes a different way out: a raised exception, a fatal log entry or the C
    // library's abort. Other values fall to the default and do nothing.
    switch (mode)
    {
    case 0:
        printf_console("Forcing a crash -- Intentionally Dereferencing NULL pointer\n");
        // No null pointer is really read: the access violation is raised by code, so it reaches
        // the filter installed with SetUnhandledExceptionFilter.
        RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr);
        break;
    case 1:
        DebugStringToFile("Intentionally caused fatal error", 0, __FILE__, __LINE__, 0x8011);
        break;
    case 2:
        std::abort();
    default:
        break;
    }
}

bool RequestAdvertisingIdentifierAsync(ScriptingObjectPtr delegateMethod)
{
    // Ages are taken as the difference of two times, so SetAnswer has to be given times from this
    // same clock.
    return GetAdvertisingIdentifierRequest().Request(delegateMethod, GetTimeSinceStartup());
}

ScriptingObjectPtr RequestUserAuthorization(int mode)
{
    return NewManagedAsyncOperation(GetUserAuthorization().Request(uint32_t(mode)));
}
bool HasUserAuthorization(int mode)
{
    return GetUserAuthorization().Has(uint32_t(mode));
}
void ReplyToUserAuthorizationRequest(bool reply, bool remember)
{
    GetUserAuthorization().Reply(reply, remember);
}
int GetUserAuthorizationRequestMode_Internal()
{
    return int(GetUserAuthorization().GetRequestedModes());
}
} // namespace ApplicationICalls

namespace WeakListenerBindingsICalls
{
void InvokeCallbacks(ScriptingObjectPtr target, intptr_t methodsHandle, ScriptingArrayPtr arguments)
{
    if (target == nullptr)
        return;
    // The handle arrives as a pointer-sized integer and is narrowed to Mono's 32-bit handle. A
    // null target means there is no array to walk, and the call ends quietly.
    ScriptingArrayPtr methods =
        reinterpret_cast<ScriptingArrayPtr>(gMono.mono_gchandle_get_target(uint32_t(methodsHandle)));
    if (methods == nullptr)
        return;
    const int64_t count = Scripting::GetArrayLength(methods);
    for (int64_t i = 0; i < count; ++i)
    {
        // The elements are raw method pointers and not objects, so the slot is read directly, with
        // the pointer size as the element size.
        MonoMethod* method =
            *static_cast<MonoMethod**>(Scripting::GetArrayElementPtr(methods, size_t(i), sizeof(void*)));
        if (method == nullptr)
            continue;
        MonoObject* exception = nullptr;
        // With an exception slot given, Mono stores a thrown exception there instead of passing it
        // on. The slot is a fresh null for each method, so one failure is not reported again for
        // the next.
        gMono.mono_runtime_invoke_array(method, target, arguments, &exception);
        if (exception != nullptr)
            Scripting::LogException(reinterpret_cast<ScriptingExceptionPtr>(exception), 0, "Error Invoking QueltEvent");
    }
}
} // namespace WeakListenerBindingsICalls

namespace BehaviourICalls
{
bool get_enabled(ScriptingObjectPtr self)
{
    return ScriptBindings::Self<Behaviour>(self).GetEnabled();
}
void set_enabled(ScriptingObjectPtr self, bool value)
{
    ScriptBindings::Self<Behaviour>(self).SetEnabled(value);
}
bool get_isActiveAndEnabled(ScriptingObjectPtr self)
{
    // Asks whether the behaviour is with its manager, not whether its flag is set: an enabled
    // behaviour on an inactive object gives true for get_enabled and false here.
    return ScriptBindings::Self<Behaviour>(self).IsAddedToManager();
}
} // namespace BehaviourICalls
