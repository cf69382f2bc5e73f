/*
 * Runs one frame of the player in a fixed order and holds the pause, frame-rate and quit state
 * around it. PlayerLoop paces and advances time, then ticks fixed, normal and late behaviours,
 * draws, presents, and last clears the frame's input and one-frame renderers. Modules join in
 * through hooks, service getters and manager slots that may be empty, so most steps are skipped
 * when their provider is absent. The state is in unguarded globals shared by these functions.
 * Quitting goes through TryQuitPlayer, which asks RequestPlayerQuit first and tears down only once
 * that agrees.
 */
#include "Runtime/Player/PlayerLoop.h"

#include "Runtime/Core/Allocator/MainThreadMessageQueue.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Jobs/BackgroundJobQueue.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/Behaviours/DelayedCallManager.h"
#include "Runtime/Objects/Behaviours/GlobalEventQueue.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/VRDevice.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/GfxDeviceSetup.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/PlayerRender.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/Renderer.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/Services/IPlayerInput.h"
#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Player/Services/IScriptingStaticCalls.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/PreloadManager.h"
#include "Runtime/Serialization/PreloadManagerServices.h"
#include "Runtime/Textures/Screenshots.h"
#include "Runtime/Textures/RenderBufferManager.h"

#include <cmath>

namespace
{
// 0 is running and 2 is a full pause, which is announced to scripts. 1 is a quieter pause: it
// stops the audio but sends no message and leaves the VR device alone.
int gPlayerPause = 0;
bool gInPlayerLoop = false;
// Zero or less means no limit of its own: GetEffectiveTargetFrameRate turns it into 1000.
int gTargetFrameRate = -1;
// The quit request while no input manager is loaded.
bool gQuitRequestedWithoutInput = false;
// Both shutdown functions are optional and run in TryQuitPlayer after CleanupEngine, scripting
// before input.
ScriptingShutdownFunction gScriptingShutdown = nullptr;
ScriptingShutdownFunction gInputShutdown = nullptr;
// -1 until the build settings' version has been compared once.
int gSendsFocusMessages = -1;
// The mouse-event method, with the scripting service it was found in.
IScriptingStaticCalls* gMouseEventsService = nullptr;
// Stays null while the class or method is not found, which makes SendMouseEvents look it up again
// on its next call.
void* gMouseEventsMethod = nullptr;
bool gWorldStoppedForTests = false;

// An unset hook is skipped. The do/while wrapper makes the macro one statement, so it can stand as
// the body of an if without braces.
#define CALL_PLAYER_LOOP_HOOK(name)                                                                                    \
    do                                                                                                                 \
    {                                                                                                                  \
        if (gPlayerLoopCallbacks.name)                                                                                 \
            gPlayerLoopCallbacks.name();                                                                               \
    } while (0)

// Null while no time manager is in the context; callers have to test for it.
TimeManager* GetTimeManagerIfLoaded()
{
    return static_cast<TimeManager*>(GetManagerPtrFromContext(ManagerContext::kTimeManager));
}

bool HaveBuildSettings()
{
    return GetManagerPtrFromContext(ManagerContext::kBuildSettings) != nullptr;
}

// Runs the delayed calls that are due at one point of the frame; the mode names that point. Does
// nothing without a manager.
void RunDelayedCalls(int mode)
{
    if (DelayedCallManager* calls =
            static_cast<DelayedCallManager*>(GetManagerPtrFromContext(ManagerContext::kDelayedCallManager)))
        calls->RunDueCalls(mode);
}

void Broadcast(MessageIdentifier& message)
{
    MessageData data;
    Quelt::BroadcastMessageToActiveGameObjects(message, data);
}

void Broadcast(MessageIdentifier& message, bool value)
{
    // The flag travels as an integer, 1 or 0, tagged as a bool parameter.
    MessageData data;
    data.SetInt(value ? 1 : 0, kMessageParameterBool);
    Quelt::BroadcastMessageToActiveGameObjects(message, data);
}

// The legacy network managers of slots 13 and 14.
template <class Operation> void ForEachNetworkManager(Operation operation)
{
    // The cast of an empty slot gives null, so a project without these managers simply visits
    // nothing.
    for (int slot : {int(ManagerContext::kNetworkManager), int(ManagerContext::kMasterServerInterface)})
        if (GameManager* manager = dynamic_cast<GameManager*>(GetManagerPtrFromContext(slot)))
            operation(*manager);
}

void MarkTimeAfterPause()
{
    if (TimeManager* time = GetTimeManagerIfLoaded())
        time->MarkFirstFrameAfterPause();
}

void SendMouseEvents()
{
    IScriptingStaticCalls& calls = GetScriptingStaticCalls();
    // A different service makes the cached method useless, since it was found through the old one.
    // Both cases lead to a new lookup.
    if (gMouseEventsService != &calls || gMouseEventsMethod == nullptr)
    {
        gMouseEventsService = &calls;
        gMouseEventsMethod = nullptr;
        if (void* klass = calls.LookupClass("QueltEngine.dll", "QueltEngine", "SendMouseEvents"))
            gMouseEventsMethod = calls.FindMethodByName(klass, "DoSendMouseEvents", 1);
    }
    // 1: cameras that render into a texture take no mouse events.
    if (gMouseEventsMethod != nullptr)
        calls.InvokeStaticWithInt(gMouseEventsMethod, 1);
}

// Catches the simulation up with the frame's time: zero, one or several fixed steps may run in one
// frame.
void RunFixedSteps(TimeManager* time, bool playing)
{
    if (time == nullptr)
        return;
    int steps = 0;
    while (time->StepFixedTime())
    {
        // The steps are still taken from the time manager while the world is stopped, but no
        // simulation runs for them.
        if (!playing)
            continue;
        CALL_PLAYER_LOOP_HOOK(DirectorFixedStep);
        // Only the first step of a frame resets the interpolated transforms. With three steps due,
        // the reset runs once and the physics updates three times.
        if (steps == 0)
            CALL_PLAYER_LOOP_HOOK(PhysicsResetInterpolatedTransforms);
        ++steps;
        if (IAudio* audio = GetIAudio())
            audio->FixedUpdate();
        GetFixedBehaviourManager().Tick();
        CALL_PLAYER_LOOP_HOOK(DirectorStage0);
        CALL_PLAYER_LOOP_HOOK(AnimationUpdate);
        CALL_PLAYER_LOOP_HOOK(VRFixedUpdate);
        CALL_PLAYER_LOOP_HOOK(PhysicsFixedUpdate);
        CALL_PLAYER_LOOP_HOOK(Physics2DFixedUpdate);
        CALL_PLAYER_LOOP_HOOK(DirectorStage1);
        // Last in the step, so these calls see the results of the behaviours, animation and
        // physics of the same step.
        RunDelayedCalls(DelayedCallManager::kDelayedFixedStep);
    }
}

const char kRecursionError[] =
    "An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. Please "
    "contact Customer Support with a sample project so that we can reproduce the problem and troubleshoot it.";
} // namespace

// Advances the player by one frame. Without performRendering nothing is drawn or presented; with
// batchMode the end-of-frame calls still run but drawing, screenshots and presentation do not. The
// extra hook may be null and otherwise runs twice.
void PlayerLoop(bool batchMode, bool performRendering, PlayerLoopHook* extraHook)
{
    // The guard comes first: a nested call must not wait for the frame rate
    // or advance time a second time in one frame.
    if (gInPlayerLoop)
    {
        ErrorString(kRecursionError);
        return;
    }
    // Every return below this line has to clear the flag again, or all later frames would be
    // refused as recursive.
    gInPlayerLoop = true;

    // A connected slave of a cluster takes its time from the master's frame
    // state instead.
    if (const IClusterRenderer* cluster = GetIClusterRenderer();
        cluster == nullptr || cluster->IsMasterOfCluster() || cluster->IsDisconnected())
        UpdateFrameRateLimit();
    // The texture upload budget reaches the device once the texture layer
    // exists; the preload manager reads it from the quality settings itself.
    CALL_PLAYER_LOOP_HOOK(ClusterInputUpdate);
    CALL_PLAYER_LOOP_HOOK(ClusterRendererFrameStart);
    CALL_PLAYER_LOOP_HOOK(VRUpdatePauseState);

    GfxDevice& device = GetPlayerGfxDevice();
    // An invalid device first gets a chance to recover; the frame is dropped only when
    // HandleInvalidState fails. Time may already have advanced by then, but no behaviour has
    // ticked.
    if (!device.IsValidState() && !device.HandleInvalidState())
    {
        LogString("Skipped frame because GfxDevice is in invalid state (device lost)");
        gInPlayerLoop = false;
        return;
    }
    // Read once, so that the frame statistics are reset at exactly one place: here at the start
    // for a direct device, at the end of the frame for a threaded one.
    const bool threadedDevice = device.IsThreaded();

    CALL_PLAYER_LOOP_HOOK(CloudWebServicesUpdate);
    CALL_PLAYER_LOOP_HOOK(NScreenUpdate);
    CALL_PLAYER_LOOP_HOOK(IMGUIFrameStart);
    BackgroundJobQueue::ExecuteMainThreadCallbacks();
    if (!batchMode)
        UpdateCursorInsideWindow();
    // While this is false, axes, fixed steps, physics, animation and networking stand still, yet
    // the behaviour managers below are still ticked and the frame is still drawn.
    const bool playing = !gWorldStoppedForTests && Quelt::GameObject::IsWorldPlaying();

    // A direct device presents the previous frame now.
    if (!threadedDevice)
    {
        // A frame is left pending only when it was drawn but not yet shown; without this flag
        // there would be nothing new to present.
        if (!batchMode && gFramePendingPresent)
            PresentIfWindowVisible();
        device.ResetFrameStats();
    }

    CALL_PLAYER_LOOP_HOOK(UpdateWebRequests);
    CALL_PLAYER_LOOP_HOOK(UpdateWWWDownloads);
    GetPreloadManager().IntegrateFinishedOperations();
    // A temporary render texture nobody borrowed for 15 frames goes.
    if (RenderBufferManager* pool = GetRenderBufferManager())
        pool->GarbageCollect(15);
    // Renderers no camera saw last frame hear that they became invisible.
    if (performRendering)
        GetRendererScene().NotifyInvisible();
    CALL_PLAYER_LOOP_HOOK(TextRenderingUpdate);
    CALL_PLAYER_LOOP_HOOK(UIPrepareCanvases);

    IPlayerInput& input = GetPlayerInput();
    if (playing)
        input.UpdateAxes();
    RunDelayedCalls(DelayedCallManager::kDelayedFrameStart);

    TimeManager* time = GetTimeManagerIfLoaded();
    // The tolerance treats a scale of practically zero, of either sign, as stopped time, in which
    // case physics gets this separate update.
    if (time != nullptr && std::fabs(time->GetTimeScale()) <= 1e-6f)
        CALL_PLAYER_LOOP_HOOK(PhysicsZeroTimeScaleUpdate);

    // Work queued by other threads and global events is handled before the fixed steps, so the
    // scripts of this frame already see its effects.
    DrainMainThreadMessages();
    PumpGlobalEventQueue();
    CALL_PLAYER_LOOP_HOOK(DirectorPrepareFrame);

    RunFixedSteps(time, playing);

    if (playing)
    {
        CALL_PLAYER_LOOP_HOOK(PhysicsUpdate);
        CALL_PLAYER_LOOP_HOOK(Physics2DUpdate);
    }

    // Remembered before the GUI and the scripts run, to tell at the end of the frame whether a
    // text field took over input in between.
    const bool textFieldInputBefore = input.GetTextFieldInput();
    CALL_PLAYER_LOOP_HOOK(IMGUIUpdate);

    if (playing)
        if (const BuildSettings* settings = GetBuildSettingsPtr(); settings && settings->GetUsesOnMouseEvents())
            SendMouseEvents();
    CALL_PLAYER_LOOP_HOOK(NavMeshPreUpdate);
    CALL_PLAYER_LOOP_HOOK(TreeWindUpdate);

    GetBehaviourManager().Tick();
    CALL_PLAYER_LOOP_HOOK(DirectorStage2);
    // This mode runs twice a frame, here after the normal behaviours and again after the late
    // ones, so a call that falls due in between need not wait for the next frame.
    RunDelayedCalls(DelayedCallManager::kDelayedFrameStep);
    CALL_PLAYER_LOOP_HOOK(NavMeshUpdate);

    if (playing)
    {
        CALL_PLAYER_LOOP_HOOK(DirectorStage3);
        CALL_PLAYER_LOOP_HOOK(AnimationUpdate);
        CALL_PLAYER_LOOP_HOOK(DirectorStage4);
        ForEachNetworkManager([](GameManager& manager) { manager.NetworkUpdate(); });
        CALL_PLAYER_LOOP_HOOK(QNetUpdate);
    }
    CALL_PLAYER_LOOP_HOOK(ParticleSystemUpdate);

    // Late behaviours tick after animation and networking, so they can follow what those moved in
    // this frame.
    GetLateBehaviourManager().Tick();
    CALL_PLAYER_LOOP_HOOK(VRLateUpdate);
    CALL_PLAYER_LOOP_HOOK(VRPostLateUpdate);
    CALL_PLAYER_LOOP_HOOK(DirectorStage5);
    RunDelayedCalls(DelayedCallManager::kDelayedFrameStep);

    CALL_PLAYER_LOOP_HOOK(UIPrepareCanvases);
    CALL_PLAYER_LOOP_HOOK(UIUpdateCanvasTransforms);
    CALL_PLAYER_LOOP_HOOK(UIWillRenderCanvases);
    if (IAudio* audio = GetIAudio())
        audio->Update();
    CALL_PLAYER_LOOP_HOOK(ParticlesLegacyUpdate);
    // Validity is asked again before each device-dependent step, because the device can be lost in
    // the middle of a frame.
    if (performRendering && device.IsValidState())
        CALL_PLAYER_LOOP_HOOK(PhysicsClothUpdate);
    CALL_PLAYER_LOOP_HOOK(ParticleSystemEndUpdate);
    if (IProceduralMaterialSystem* proceduralMaterials = GetProceduralMaterialSystem())
        proceduralMaterials->Update(false);
    if (IParticleSystem* particles = GetIParticleSystem())
        particles->SyncJobs();
    Renderer::UpdateAllRenderersInternal(true);
    CALL_PLAYER_LOOP_HOOK(GIUpdate);

    // The first of two runs: this one comes before skinning, the second after skinning and the
    // update manager's tick.
    if (extraHook)
        extraHook->Run();
    if (performRendering && device.IsValidState())
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes(1, nullptr);
    GetUpdateManager().Tick();
    if (extraHook)
        extraHook->Run();
    if (performRendering && device.IsValidState())
    {
        if (IAudio* audio = GetIAudio())
            audio->UpdateVideoTextures();
        CALL_PLAYER_LOOP_HOOK(DirectorStage6);
    }

    CALL_PLAYER_LOOP_HOOK(UIRenderMode2Canvases);
    if (JobQueue* jobs = GetJobQueue())
        jobs->ExecuteOneJobOnMainThread();
    CALL_PLAYER_LOOP_HOOK(UIRenderMode1Canvases);

    if (performRendering)
    {
        // In batch mode nothing is drawn: the cameras only drop their
        // intermediate renderers.
        if (!batchMode)
            PlayerRender(false);
        else
            GetRenderManager().ClearCamerasIntermediateRenderers();
        // Runs in batch mode too, so calls waiting for the end of the frame complete even when
        // nothing is drawn, provided rendering was asked for.
        RunDelayedCalls(DelayedCallManager::kDelayedFrameEnd);
        CALL_PLAYER_LOOP_HOOK(VREndOfFrame);
        if (!batchMode)
        {
            // The screenshot is taken from the finished picture, before the frame is ended and
            // handed to presentation.
            TakePendingScreenshot();
            device.EndFrame();
            PresentAfterFrame(threadedDevice);
        }
    }

    // The scene's one-frame renderers were drawn by every camera.
    GetRendererScene().ClearIntermediateRenderers();

    // The drawn frame belongs to the old back buffer: the next one is
    // presented as soon as it is drawn.
    if (GetScreenManager().ApplyRequestedResolution())
    {
        gFramePendingPresent = false;
        gPresentAtEndOfFrame = true;
    }

    // Has to follow all the ticks of the frame: clearing earlier would hide this frame's input
    // from the later ones.
    input.ClearFrameState();
    // Shaders whose programs failed this frame are re-checked or demoted.
    Shader::ProcessPendingShaders();
    // Only the change from no text field to a text field resets the axes; a field that was already
    // active leaves them as they are.
    if (!textFieldInputBefore && input.GetTextFieldInput())
        input.ResetInputAxes();

    GetMemoryManager().FrameMaintenance(false);
    // This frame's dynamic geometry expires; the device recycles its memory.
    device.EndDynamicGeometryFrame(AdvanceDynamicGeometryFrame());
    if (threadedDevice)
        device.ResetFrameStats();
    gInPlayerLoop = false;
}

int GetPlayerPause()
{
    // A running player answers without asking the VR device, which can only alter the answer for a
    // paused one.
    if (gPlayerPause == 0)
        return 0;
    return GetVRPlayerPauseState(PlayerPause(gPlayerPause));
}

void ApplyPauseToAudio(int state)
{
    if (IAudio* audio = GetIAudio())
        audio->SetPause(state != 0);
}

void SetPlayerPause(int state, bool notify)
{
    // Repeating a state does nothing, and a full pause is not weakened to 1: from 2 the only way
    // on is through 0.
    if (state == gPlayerPause || (gPlayerPause == 2 && state == 1))
        return;
    // Refuses the change before anything is touched when no build settings are loaded or the VR
    // device insists on another state.
    if (!HaveBuildSettings() || GetVRPlayerPauseState(PlayerPause(state)) != state)
        return;
    ApplyPauseToAudio(state);
    // The first frame after the pause is marked so that the time manager can tell it from an
    // ordinary one.
    MarkTimeAfterPause();
    if (state == 2)
    {
        GetScreenManager().SetCursorInsideWindow(false);
        GetScreenManager().SetAllowCursorLock(false);
    }
    else if (state == 0)
        GetPlayerInput().ResetInputAxes();
    // Stored before anyone is notified, so a callback that requests the same state again returns
    // at once instead of recursing.
    gPlayerPause = state;
    if (notify && state != 1)
    {
        GlobalCallbacks::Get().playerPause.Invoke(state == 2);
        Broadcast(kPlayerPause, state == 2);
    }
    if (state != 1)
        if (IVRDevice* vr = GetIVRDevice())
            vr->SetPaused(state == 2);
}

int GetTargetFrameRate()
{
    return gTargetFrameRate;
}

void SetTargetFrameRate(int framesPerSecond)
{
    gTargetFrameRate = framesPerSecond;
}

// Vertical sync overrides the target rate: at 60 Hz a count of 2 gives 30, whatever the target.
// With a count of 0 the target counts, and the default of -1 becomes 1000.
float GetEffectiveTargetFrameRate(int vSyncCount)
{
    float rate = float(gTargetFrameRate);
    if (vSyncCount > 0)
    {
        int refreshRate = GetScreenManager().GetCurrentResolution().refreshRate;
        // A display that reports no refresh rate is taken as 60 Hz.
        if (refreshRate < 1)
            refreshRate = 60;
        rate = float(refreshRate) / float(vSyncCount);
    }
    // Keeps the result above zero and at most 1000, so callers can divide by it.
    if (rate <= 0.0f || rate > 1000.0f)
        rate = 1000.0f;
    return rate;
}

void UpdateFrameRateLimit()
{
    TimeManager* time = GetTimeManagerIfLoaded();
    if (time == nullptr)
        return;
    const QualitySettings* quality = GetQualitySettingsPtr();
    const int vSync = quality != nullptr ? quality->GetCurrentLevel().vSyncCount : 0;
    // What presentation honours comes from the back-end's capabilities: a
    // device that writes none (the null device) never syncs, so the loop
    // paces itself.
    int maxVSync = GetGraphicsCaps().maxVSyncInterval;
    // In a window this back-end is treated as honouring an interval of 1 at most. A count of 2
    // then exceeds the limit, and the loop waits for the halved rate itself.
    if (GetPlayerGfxDevice().GetRenderer() == kGfxRendererD3D9 && !GetScreenManager().IsFullscreen() && maxVSync > 1)
        maxVSync = 1;
    const float rate = GetEffectiveTargetFrameRate(vSync);
    // A VR device that paces the frames itself skips this wait.
    const IVRDevice* vr = GetIVRDevice();
    const bool vrPacesFrames = vr != nullptr && vr->OwnsFrameTiming();
    // The loop waits only when presentation will not: sync is off, or the interval is longer than
    // the device supports.
    if ((vSync == 0 || vSync > maxVSync) && !vrPacesFrames)
        time->WaitForFrameRate(rate);
    // The fraction is cut off: 75 Hz with a count of 2 gives 37.5 and is passed as 37. Zero says
    // that no sync is in use.
    time->SetVSyncFrameRate(vSync > 0 ? int(rate) : 0);
    // Comes after the wait, so that the frame's time is taken when its work really begins.
    time->Update();
}

void UpdateCursorInsideWindow()
{
    ScreenManager& screen = GetScreenManager();
    int screenX = 0, screenY = 0, clientX = 0, clientY = 0;
    bool inside = false;
    if (screen.GetCursorOverWindow(screenX, screenY, clientX, clientY))
    {
        // Fullscreen compares screen coordinates with the game view's rectangle, which need not
        // start at the origin; a window compares client coordinates with its own size.
        if (screen.IsFullscreen())
        {
            RectT<int> view;
            screen.GetGameViewRect(view.x, view.y, view.width, view.height);
            inside = view.Contains(screenX, screenY);
        }
        else
            inside = RectT<int>(0, 0, screen.GetWidth(), screen.GetHeight()).Contains(clientX, clientY);
    }
    screen.SetCursorInsideWindow(inside);
}

void LoadingWaitSleep()
{
    Thread::Sleep(0.01);
}

void SetQuitRequested(bool requested)
{
    // The request lives in the input manager when there is one, otherwise in the local flag.
    // IsQuitRequested makes the same choice, so the two agree as long as the manager is neither
    // loaded nor unloaded in between.
    IPlayerInput& input = GetPlayerInput();
    if (input.HasInputManager())
        input.SetQuitRequested(requested);
    else
        gQuitRequestedWithoutInput = requested;
}

bool IsQuitRequested()
{
    IPlayerInput& input = GetPlayerInput();
    return input.HasInputManager() ? input.GetQuitRequested() : gQuitRequestedWithoutInput;
}

void SetQuitScriptingShutdown(ScriptingShutdownFunction function)
{
    gScriptingShutdown = function;
}

void SetQuitInputShutdown(ScriptingShutdownFunction function)
{
    gInputShutdown = function;
}

bool RequestPlayerQuit(bool force)
{
    // With no player settings loaded, no game is there to ask, so the quit is granted without a
    // message.
    if (GetManagerPtrFromContext(ManagerContext::kPlayerSettings) == nullptr)
        return true;
    // The request is set before the broadcast so that a script can veto it by clearing it in its
    // quit handler. Setting it afterwards would overwrite the veto.
    SetQuitRequested(true);
    Broadcast(kPlayerQuit);
    // A forced quit still sends the message but ignores the veto.
    if (!force && !IsQuitRequested())
        return false;
    if (IAudio* audio = GetIAudio())
        audio->StopVideoTextures();
    ForEachNetworkManager([](GameManager& manager) { manager.NetworkOnApplicationQuit(); });
    ScreenManager& screen = GetScreenManager();
    // Gives the cursor back to the user: visible, unlocked and not to be locked again.
    screen.SetShowCursor(true);
    screen.SetCursorInsideWindow(false);
    screen.SetCursorLockState(kCursorLockNone);
    screen.SetAllowCursorLock(false);
    StopPreloadManager();
    return true;
}

bool TryQuitPlayer(bool force)
{
    // Written directly rather than through SetPlayerPause, so asking to quit sends no pause
    // message and leaves the audio alone.
    gPlayerPause = 2;
    if (!RequestPlayerQuit(force))
    {
        gPlayerPause = 0;
        return false;
    }
    // The quit callbacks run while the engine still exists. The preload manager goes before the
    // engine's cleanup, and the persistent manager only after scripting and input have shut down.
    GlobalCallbacks::Get().playerQuit.Invoke();
    ReleasePreloadManager();
    CleanupEngine();
    if (gScriptingShutdown)
        gScriptingShutdown();
    if (gInputShutdown)
        gInputShutdown();
    ReleasePersistentManager();
    ReleaseHardwareStatsRequest();
    return true;
}

void SendPauseAndFocusMessages()
{
    // Reports the present state even if nothing changed. Focus goes through NotifyPlayerFocus,
    // which may hold its message back.
    Broadcast(kPlayerPause, gPlayerPause == 2);
    NotifyPlayerFocus(GetScreenManager().GetHasFocus());
}

bool GetRunInBackground()
{
    PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr && settings->GetRunInBackground();
}

void SetRunInBackground(bool value)
{
    // A VR device that forces background running while it renders in stereo keeps the setting
    // unchanged; the call only warns.
    if (IVRDevice* vr = GetIVRDevice(); vr != nullptr && vr->IsStereoRenderingActive() && vr->ForcesRunInBackground())
    {
        WarningString("Cannot set Application.runInBackground. runInBackground is always true while Virtual Reality "
                      "is enabled.");
        return;
    }
    if (value == GetRunInBackground())
        return;
    if (PlayerSettings* settings = GetPlayerSettings())
        settings->SetRunInBackground(value);
    // Turning the setting on while paused resumes the player right away, unless the VR device
    // objects. Turning it off pauses nothing here.
    if (!value || gPlayerPause == 0 || !HaveBuildSettings() || GetVRPlayerPauseState(kPlayerRunning) != kPlayerRunning)
        return;
    ApplyPauseToAudio(0);
    MarkTimeAfterPause();
    GetPlayerInput().ResetInputAxes();
    // As in SetPlayerPause, the state changes before the callbacks and the message go out.
    gPlayerPause = 0;
    GlobalCallbacks::Get().playerPause.Invoke(false);
    Broadcast(kPlayerPause, false);
    if (IVRDevice* vr = GetIVRDevice())
        vr->SetPaused(false);
}

void NotifyPlayerFocus(bool focused)
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    if (settings == nullptr)
        return;
    // Losing focus drops the held input even for builds that get no focus message.
    if (!focused)
        GetPlayerInput().ResetInputAxes();
    // The comparison is strict: a build of exactly 2.6.1f3 gets no focus messages, a newer one
    // does. The answer is kept until the state is reset for tests.
    if (gSendsFocusMessages < 0)
        gSendsFocusMessages = settings->GetNumericVersion() > VersionStringToNumber("2.6.1f3") ? 1 : 0;
    if (gSendsFocusMessages == 1)
        Broadcast(kPlayerFocus, focused);
}

// Restores the starting values between tests. The two registered shutdown functions are left in
// place.
void ResetPlayerLoopStateForTests()
{
    gPlayerPause = 0;
    gInPlayerLoop = false;
    gTargetFrameRate = -1;
    gQuitRequestedWithoutInput = false;
    gSendsFocusMessages = -1;
    gMouseEventsService = nullptr;
    gMouseEventsMethod = nullptr;
    gFramePendingPresent = false;
    gPresentAtEndOfFrame = true;
    gWorldStoppedForTests = false;
}

void SetWorldStoppedForTests(bool stopped)
{
    // While set, PlayerLoop treats the world as not playing, whatever the game objects report.
    gWorldStoppedForTests = stopped;
}
