#pragma once
// The internal calls of "QueltEngine.Application" (quitting, the build's
// scenes, process facts, paths and identity, actions such as opening a web
// address or a forced crash, and the user-authorization request) and of
// "QueltEngine.Behaviour" (its enabled state). Main thread.

#include "Runtime/Textures/Screenshots.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

namespace ApplicationICalls
{
void CancelQuit();
bool get_isLoadingLevel();
int get_levelCount();
float GetStreamProgressForLevel(int index);
float GetStreamProgressForLevelByName(ScriptingStringPtr name);
bool CanStreamedLevelBeLoaded(int index);
bool CanStreamedLevelBeLoadedByName(ScriptingStringPtr name);
int get_streamedBytes();
void DontDestroyOnLoad(ScriptingObjectPtr target);
bool get_isPlaying();
bool ReturnFalse();
int get_platform();
int get_internetReachability();
bool get_isBatchmode();
bool get_isHumanControllingUs();
bool get_isRunningUnitTests();
bool HasARGV(ScriptingStringPtr name);
ScriptingStringPtr GetValueForARGV(ScriptingStringPtr name);
int get_systemLanguage();
int get_backgroundLoadingPriority();
void set_backgroundLoadingPriority(int priority);
int get_targetFrameRate();
void set_targetFrameRate(int value);
bool get_runInBackground();
void set_runInBackground(bool value);
bool get_submitAnalytics();
ScriptingStringPtr get_dataPath();
ScriptingStringPtr get_streamingAssetsPath();
ScriptingStringPtr get_persistentDataPath();
ScriptingStringPtr get_temporaryCachePath();
ScriptingStringPtr EmptyString();
ScriptingStringPtr get_queltVersion();
int GetBuildQueltVersion();
int GetNumericQueltVersion(ScriptingStringPtr version);
ScriptingStringPtr get_version();
ScriptingStringPtr get_bundleIdentifier();
ScriptingStringPtr get_productName();
ScriptingStringPtr get_companyName();
ScriptingStringPtr get_cloudProjectId();
int ReturnZero();
void CaptureScreenshot(ScriptingStringPtr fileName, int superSize);
void OpenURL(ScriptingStringPtr url);
void Internal_ExternalCall(ScriptingStringPtr script);
void ForceCrash(int mode);
bool RequestAdvertisingIdentifierAsync(ScriptingObjectPtr delegateMethod);
ScriptingObjectPtr RequestUserAuthorization(int mode);
bool HasUserAuthorization(int mode);
void ReplyToUserAuthorizationRequest(bool reply, bool remember);
int GetUserAuthorizationRequestMode_Internal();

// The screenshot a script asked for and the player loop has not yet taken.
using ::GetPendingScreenshot;
using ::PendingScreenshot;
} // namespace ApplicationICalls

namespace WeakListenerBindingsICalls
{
// Calls each method of the handle's array of native method handles on the
// target with the arguments; a method's exception is logged and the next
// one still runs.
void InvokeCallbacks(ScriptingObjectPtr target, intptr_t methodsHandle, ScriptingArrayPtr arguments);
} // namespace WeakListenerBindingsICalls

namespace BehaviourICalls
{
bool get_enabled(ScriptingObjectPtr self);
void set_enabled(ScriptingObjectPtr self, bool value);
bool get_isActiveAndEnabled(ScriptingObjectPtr self);
} // namespace BehaviourICalls
