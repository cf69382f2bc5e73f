#include "Runtime/Player/PlayerLoop.h"

#include "Runtime/Core/Allocator/MainThreadMessageQueue.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Jobs/BackgroundJobQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/Behaviours/DelayedCallManager.h"
#include "Runtime/Objects/Behaviours/GlobalEventQueue.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/PreloadManager.h"

#include <cmath>

namespace
{
int gPlayerPause = 0;
bool gInPlayerLoop = false;
int gTargetFrameRate = -1;
bool gQuitRequested = false;
ScriptingShutdownFunction gScriptingShutdown = nullptr;

TimeManager* GetTimeManagerIfLoaded()
{
    return static_cast<TimeManager*>(GetManagerPtrFromContext(ManagerContext::kTimeManager));
}

DelayedCallManager* GetDelayedCallManagerIfLoaded()
{
    return static_cast<DelayedCallManager*>(GetManagerPtrFromContext(ManagerContext::kDelayedCallManager));
}

void RunDelayedCalls(int mode)
{
    if (DelayedCallManager* calls = GetDelayedCallManagerIfLoaded())
        calls->RunDueCalls(mode);
}

void Broadcast(MessageIdentifier& message)
{
    MessageData data;
    Quelt::BroadcastMessageToActiveGameObjects(message, data);
}

void Broadcast(MessageIdentifier& message, bool value)
{
    MessageData data;
    data.SetInt(value ? 1 : 0, kMessageParameterBool);
    Quelt::BroadcastMessageToActiveGameObjects(message, data);
}

// The frame-rate wait, then the frame time advances.
void UpdateFrameRateLimit(TimeManager& time)
{
    const int vSync = 0; // vertical sync joins with the graphics device
    const float rate = GetEffectiveTargetFrameRate(vSync);
    time.WaitForFrameRate(rate);
    time.SetVSyncFrameRate(0);
    time.Update();
}
} // namespace

int GetPlayerPause()
{
    return gPlayerPause;
}

void SetPlayerPause(int state, bool notify)
{
    if (state == gPlayerPause || (gPlayerPause == 2 && state == 1))
        return;
    if (GetManagerPtrFromContext(ManagerContext::kBuildSettings) == nullptr)
        return;
    if (TimeManager* time = GetTimeManagerIfLoaded())
        time->MarkFirstFrameAfterPause();
    gPlayerPause = state;
    if (notify && state != 1)
    {
        GlobalCallbacks::Get().playerPause.Invoke(state == 2);
        Broadcast(kPlayerPause, state == 2);
    }
}

int GetTargetFrameRate()
{
    return gTargetFrameRate;
}

void SetTargetFrameRate(int framesPerSecond)
{
    gTargetFrameRate = framesPerSecond;
}

float GetEffectiveTargetFrameRate(int vSyncCount)
{
    float rate = float(gTargetFrameRate);
    if (vSyncCount > 0)
        rate = 60.0f / float(vSyncCount);
    if (rate <= 0.0f || rate > 1000.0f)
        rate = 1000.0f;
    return rate;
}

void PlayerLoop(bool batchMode, bool performRendering, PlayerLoopHook* extraHook)
{
    (void)batchMode;
    (void)performRendering;
    TimeManager* time = GetTimeManagerIfLoaded();
    if (time)
        UpdateFrameRateLimit(*time);

    if (gInPlayerLoop)
    {
        ErrorString("An abnormal situation has occurred: the PlayerLoop internal function has been called "
                    "recursively. Please contact Customer Support with a sample project so that we can reproduce "
                    "the problem and troubleshoot it.");
        return;
    }
    gInPlayerLoop = true;

    BackgroundJobQueue::ExecuteMainThreadCallbacks();
    const bool playing = Quelt::GameObject::IsWorldPlaying();

    GetPreloadManager().IntegrateFinishedOperations();
    RunDelayedCalls(DelayedCallManager::kDelayedFrameStart);
    DrainMainThreadMessages();
    PumpGlobalEventQueue();

    while (time && time->StepFixedTime())
    {
        if (!playing)
            continue;
        GetFixedBehaviourManager().Tick();
        RunDelayedCalls(DelayedCallManager::kDelayedFixedStep);
    }

    GetBehaviourManager().Tick();
    RunDelayedCalls(DelayedCallManager::kDelayedFrameStep);
    GetLateBehaviourManager().Tick();
    RunDelayedCalls(DelayedCallManager::kDelayedFrameStep);
    if (extraHook)
        extraHook->Run();
    GetUpdateManager().Tick();
    if (extraHook)
        extraHook->Run();
    RunDelayedCalls(DelayedCallManager::kDelayedFrameEnd);

    GetMemoryManager().FrameMaintenance(false);
    gInPlayerLoop = false;
}

void SetQuitRequested(bool requested)
{
    gQuitRequested = requested;
}

bool IsQuitRequested()
{
    return gQuitRequested;
}

void SetQuitScriptingShutdown(ScriptingShutdownFunction function)
{
    gScriptingShutdown = function;
}

bool RequestPlayerQuit(bool force)
{
    if (GetManagerPtrFromContext(ManagerContext::kPlayerSettings) == nullptr)
        return true;
    gQuitRequested = true;
    Broadcast(kPlayerQuit);
    if (!force && !gQuitRequested)
        return false;
    StopPreloadManager();
    return true;
}

bool TryQuitPlayer(bool force)
{
    gPlayerPause = 2;
    if (!RequestPlayerQuit(force))
    {
        gPlayerPause = 0;
        return false;
    }
    GlobalCallbacks::Get().playerQuit.Invoke();
    ReleasePreloadManager();
    CleanupEngine();
    if (gScriptingShutdown)
        gScriptingShutdown();
    ReleasePersistentManager();
    ReleaseHardwareStatsRequest();
    return true;
}

void SendPauseAndFocusMessages()
{
    Broadcast(kPlayerPause, gPlayerPause == 2);
    if (GetManagerPtrFromContext(ManagerContext::kBuildSettings) != nullptr)
        Broadcast(kPlayerFocus, true);
}

bool GetRunInBackground()
{
    PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr && settings->GetRunInBackground();
}

void SetRunInBackground(bool value)
{
    (void)value;
}

void NotifyPlayerFocus(bool focused)
{
    if (GetManagerPtrFromContext(ManagerContext::kBuildSettings) == nullptr)
        return;
    Broadcast(kPlayerFocus, focused);
}
