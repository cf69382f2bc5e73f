/*
 * Runs the player loop and its pause, quit, focus and frame-rate functions against fake modules,
 * and checks the order of what they do. Hooks, fake device, screen, input and script messages
 * append event names to one global trace, which the tests compare with an expected list. The
 * fixture puts its fakes in place of the global managers before a test and puts the old ones back
 * afterwards. Time comes from a fake clock that moves when a test or a sleep moves it, so the
 * number of fixed steps in a frame is chosen, not measured. Tests that install a local fake mostly
 * take it out again themselves, since the fixture's clean-up runs after their locals are gone.
 */
#include "Runtime/Player/PlayerLoop.h"

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/Behaviours/DelayedCallManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/Transform/TransformTestFixture.h"
#include "Runtime/Objects/VRDeviceForTests.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/GfxDeviceSetup.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/PlayerRender.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/Services/IDisplayTable.h"
#include "Runtime/Player/Services/IPlayerInput.h"
#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Player/Services/IScriptingStaticCalls.h"
#include "Runtime/Player/Services/ISoftwareCursor.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Player/TimeManagerClock.h"
#include "Runtime/Rendering/RenderScreen.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace
{
typedef std::vector<std::string> LoopTrace;
// The hooks and message handlers are plain functions with no user data, so they can reach the
// trace only through a global. SetUp and TearDown both empty it, which keeps one test's events out
// of the next.
LoopTrace gLoopTrace;

void LoopRecord(const std::string& what)
{
    gLoopTrace.push_back(what);
}

// Every hook of the table that takes no argument.
#define LOOP_TEST_HOOKS(X)                                                                                             \
    X(NavMeshPreUpdate)                                                                                                \
    X(NavMeshUpdate)                                                                                                   \
    X(PhysicsFixedUpdate)                                                                                              \
    X(PhysicsUpdate)                                                                                                   \
    X(PhysicsZeroTimeScaleUpdate)                                                                                      \
    X(PhysicsClothUpdate)                                                                                              \
    X(PhysicsResetInterpolatedTransforms)                                                                              \
    X(Physics2DUpdate)                                                                                                 \
    X(Physics2DFixedUpdate)                                                                                            \
    X(AnimationFixedUpdate)                                                                                            \
    X(AnimationUpdate)                                                                                                 \
    X(UIRenderMode2Canvases)                                                                                           \
    X(UIRenderMode1Canvases)                                                                                           \
    X(UIPrepareCanvases)                                                                                               \
    X(UIUpdateCanvasTransforms)                                                                                        \
    X(UIWillRenderCanvases)                                                                                            \
    X(ClusterRendererFrameStart)                                                                                       \
    X(ClusterInputUpdate)                                                                                              \
    X(TextRenderingUpdate)                                                                                             \
    X(ParticleSystemUpdate)                                                                                            \
    X(ParticleSystemEndUpdate)                                                                                         \
    X(ParticlesLegacyUpdate)                                                                                           \
    X(DirectorStage2)                                                                                                  \
    X(DirectorStage5)                                                                                                  \
    X(DirectorStage0)                                                                                                  \
    X(DirectorStage3)                                                                                                  \
    X(DirectorStage4)                                                                                                  \
    X(DirectorStage1)                                                                                                  \
    X(DirectorStage6)                                                                                                  \
    X(DirectorPrepareFrame)                                                                                            \
    X(DirectorFixedStep)                                                                                               \
    X(TreeWindUpdate)                                                                                                  \
    X(GIUpdate)                                                                                                        \
    X(CloudWebServicesUpdate)                                                                                          \
    X(NScreenUpdate)                                                                                                   \
    X(IMGUIFrameStart)                                                                                                 \
    X(QNetUpdate)                                                                                                      \
    X(VRFixedUpdate)                                                                                                   \
    X(VRLateUpdate)                                                                                                    \
    X(VRUpdatePauseState)                                                                                              \
    X(VRPostLateUpdate)                                                                                                \
    X(VREndOfFrame)                                                                                                    \
    X(IMGUIUpdate)                                                                                                     \
    X(UpdateWebRequests)                                                                                               \
    X(UpdateWWWDownloads)

// A hook receives no hint of which member it was called through, so each member needs a function
// of its own. The macro makes it and uses the member's name as the event: GIUpdate gives
// LoopRecordGIUpdate, which records "GIUpdate". The strings in the expected traces must therefore
// be spelt exactly like the members.
#define LOOP_TEST_RECORDER(name)                                                                                       \
    void LoopRecord##name()                                                                                            \
    {                                                                                                                  \
        LoopRecord(#name);                                                                                             \
    }
LOOP_TEST_HOOKS(LOOP_TEST_RECORDER)
#undef LOOP_TEST_RECORDER

void LoopRecordUIRenderOverlays(int display)
{
    // The display index is part of the event, so drawing display 2 leaves "UIRenderOverlays 2" and
    // a test can tell which displays were drawn and in what order.
    LoopRecord("UIRenderOverlays " + std::to_string(display));
}

void LoopRecordGUIRepaintDisplay(int display)
{
    LoopRecord("GUIRepaintDisplay " + std::to_string(display));
}

// Fills every member; counts them so that none is forgotten.
int InstallRecordingHooks()
{
    // Assigning a value-initialised record sets every member to null first, so a hook that a test
    // replaced earlier can not stay behind in a member that the list below misses.
    gPlayerLoopCallbacks = PlayerLookCallbacks();
    int installed = 0;
#define LOOP_TEST_INSTALL(name)                                                                                        \
    gPlayerLoopCallbacks.name = &LoopRecord##name;                                                                     \
    ++installed;
    LOOP_TEST_HOOKS(LOOP_TEST_INSTALL)
#undef LOOP_TEST_INSTALL
    gPlayerLoopCallbacks.UIRenderOverlays = &LoopRecordUIRenderOverlays;
    gPlayerLoopCallbacks.GUIRepaintDisplay = &LoopRecordGUIRepaintDisplay;
    // The two added are the hooks that take a display index, which are installed by hand because
    // their type differs. The list gives 45, so the sum is 47, the count that the size check on
    // the record also holds. A new member needs an entry in the list and a new number in both
    // places.
    return installed + 2;
}

// A clock that stands still until told otherwise. Sleep moves now forward as a real wait would, so
// the frame after a wait sees the later time, and also adds to slept, so a test can read how long
// the limiter waited. Tests set slept to zero just before the call they measure.
class LoopTestClock : public ITimeManagerClock
{
public:
    double GetTimeSinceStartup() override { return now; }
    void Sleep(double seconds) override
    {
        slept += seconds;
        now += seconds;
    }
    double now = 100.0;
    double slept = 0.0;
};

// A recording device that adds its frame calls to the trace and lets a test choose its state. A
// lost device is modelled by two flags: valid says whether it works now, and recovers is what
// HandleInvalidState turns valid into. With both false the device stays lost through each attempt;
// with recovers true the first attempt brings it back.
class LoopTestDevice : public RecordingGfxDevice
{
public:
    // As the OpenGL devices, it writes no sync interval into the
    // capabilities; the record is put back when the device goes.
    LoopTestDevice() : RecordingGfxDevice(kGfxRendererOpenGLCore, [](GraphicsCaps& caps) { caps.maxVSyncInterval = 0; })
    {
    }
    bool IsValidState() const override { return valid; }
    bool HandleInvalidState() override
    {
        LoopRecord("HandleInvalidState");
        valid = recovers;
        return recovers;
    }
    // Direct3D 12 answers 1 here and still runs direct.
    int GetFrameStatsTiming() const override { return frameStatsTiming; }
    // The base class still gets the call after the event is recorded, here and in EndFrame, so its
    // own frame handling goes on as usual. PresentFrame and the other recorded calls stop at the
    // trace.
    void BeginFrame() override
    {
        LoopRecord("BeginFrame");
        RecordingGfxDevice::BeginFrame();
    }
    void EndFrame() override
    {
        LoopRecord("EndFrame");
        RecordingGfxDevice::EndFrame();
    }
    void PresentFrame(const ChannelAssigns*) override { LoopRecord("Present"); }
    void ResetFrameStats() override { LoopRecord("ResetFrameStats"); }
    void EndGeometryJobFrame() override { LoopRecord("EndGeometryJobFrame"); }
    bool SetActiveDisplay(uint32_t display) override
    {
        LoopRecord("SetActiveDisplay " + std::to_string(display));
        return true;
    }
    bool GetSRGBWrite() const override { return sRGBWrite; }
    void SetSRGBWrite(bool value) override { sRGBWrite = value; }
    // Kept in a list of its own and not in the trace, so ExpectedFrame has no event for it and the
    // test for dynamic geometry can compare the frame numbers directly.
    void EndDynamicGeometryFrame(uint32_t frame) override { endedDynamicFrames.push_back(frame); }

    std::vector<uint32_t> endedDynamicFrames;

    bool valid = true;
    bool recovers = true;
    int frameStatsTiming = 0;
    bool sRGBWrite = true;
    // Writes the global capabilities record, which is where the back-ends leave their sync
    // interval, and not a member of this device. The constructor starts it at 0.
    void SetMaxVSync(int value) { GetGraphicsCaps().maxVSyncInterval = value; }
    void SetRenderer(GfxDeviceRenderer renderer) { m_Renderer = renderer; }
};

// A 640 by 480 screen whose answers are public fields, so a test can change focus, visibility,
// refresh rate or cursor between two frames. What the player tells the screen is stored in fields
// as well, except display selection and an applied resolution change, which go to the trace
// because their place in the frame matters.
class LoopTestScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
    bool IsFullscreen() const override { return fullScreen; }
    Resolution GetCurrentResolution() const override { return {GetWidth(), GetHeight(), refreshRate}; }

    bool ApplyRequestedResolution() override
    {
        // The request is used up by the first call: one pendingChange gives one true answer and
        // one event, and the next frame sees an unchanged screen again. Without this every later
        // frame would count as following a screen change.
        const bool changed = pendingChange;
        pendingChange = false;
        if (changed)
            LoopRecord("ScreenChanged");
        return changed;
    }
    bool IsWindowVisible() const override { return visible; }
    bool GetHasFocus() const override { return focused; }
    void SelectDisplay(int display) override { LoopRecord("SelectDisplay " + std::to_string(display)); }
    // Gives both sets of coordinates on every call, whatever the window mode. Which pair is used
    // is the choice of UpdateCursorInsideWindow, and the cursor test sets the two pairs to
    // different values to show it.
    bool GetCursorOverWindow(int& sx, int& sy, int& cx, int& cy) const override
    {
        sx = cursorScreenX;
        sy = cursorScreenY;
        cx = cursorClientX;
        cy = cursorClientY;
        return cursorOverWindow;
    }
    // The view does not start at the origin, so screen and client coordinates can not be mixed up
    // unnoticed. It covers columns 100 to 739 and rows 50 to 529, since 100 + 640 - 1 = 739 and 50
    // + 480 - 1 = 529.
    void GetGameViewRect(int& left, int& top, int& width, int& height) const override
    {
        left = 100;
        top = 50;
        width = 640;
        height = 480;
    }
    void SetCursorInsideWindow(bool inside) override
    {
        cursorInside = inside;
        // Counted because the value alone can not show that no call was made: false is also the
        // starting value.
        ++cursorInsideCalls;
    }
    void SetShowCursor(bool show) override { cursorShown = show; }
    void SetAllowCursorLock(bool allow) override { cursorLockAllowed = allow; }

    bool pendingChange = false;
    bool visible = true;
    bool focused = true;
    bool fullScreen = false;
    int refreshRate = 60;
    bool cursorOverWindow = false;
    int cursorScreenX = 0, cursorScreenY = 0, cursorClientX = 0, cursorClientY = 0;
    bool cursorInside = false;
    int cursorInsideCalls = 0;
    bool cursorShown = false;
    bool cursorLockAllowed = true;
};

// Records the input calls and holds the flags the player asks for. With hasManager false the
// player must keep the quit request in its own flag, so the quit test runs both ways. The quit
// flag itself leaves no event; tests read it directly.
class LoopTestInput : public IPlayerInput
{
public:
    bool HasInputManager() const override { return hasManager; }
    void UpdateAxes() override { LoopRecord("UpdateAxes"); }
    void ClearFrameState() override { LoopRecord("ClearFrameState"); }
    bool GetTextFieldInput() const override { return textField; }
    void ResetInputAxes() override { LoopRecord("ResetInputAxes"); }
    bool GetQuitRequested() const override { return quit; }
    void SetQuitRequested(bool requested) override { quit = requested; }

    bool hasManager = true;
    bool textField = false;
    bool quit = false;
};

// Records each pass over the delayed calls with its mode.
class LoopTestDelayedCalls : public DelayedCallManager
{
public:
    // Built directly as a member of the fixture and not through NewManager, so it is not in
    // m_Managers and TearDown does not destroy it; it goes with the fixture.
    LoopTestDelayedCalls() : DelayedCallManager(kMemBaseObject, kCreateObjectDefault) {}
    void RunDueCalls(int32_t mode) override { LoopRecord("DelayedCalls " + std::to_string(mode)); }
};

class LoopTestExtraHook : public PlayerLoopHook
{
public:
    void Run() override { LoopRecord("ExtraHook"); }
};

class LoopTestVRDevice : public VRDeviceForTests
{
};

// Script messages reach the transform of a test game object.
void OnLoopTestPause(Object*, int, MessageData& data)
{
    // The message carries a bool, read here as an integer, so the event ends in 0 or 1.
    LoopRecord("OnApplicationPause " + std::to_string(data.GetInt()));
}

void OnLoopTestFocus(Object*, int, MessageData& data)
{
    LoopRecord("OnApplicationFocus " + std::to_string(data.GetInt()));
}

// Read by the quit handler, which has no access to the fixture. SetUp sets it back to false.
bool gCancelQuit = false;

void OnLoopTestQuit(Object*, int, MessageData&)
{
    LoopRecord("OnApplicationQuit");
    // The cancel comes from inside the message, as a script's would. It works because the player
    // looks at the request again after sending the message; a decision taken before it would miss
    // the cancel.
    if (gCancelQuit)
        SetQuitRequested(false);
}

// Recorded under a different name from the script message, so the traces also show that the
// engine's callbacks hear of a pause before the scripts do.
void OnLoopTestPauseCallback(bool paused)
{
    LoopRecord(std::string("playerPause ") + (paused ? "1" : "0"));
}

// The order counts: SetUp saves the old managers in this order and TearDown puts them back by the
// same index. A test that places a manager in another slot must restore that slot itself. The
// quality settings are listed although SetUp makes none, because the frame-rate tests add their
// own.
const int kLoopTestSlots[] = {ManagerContext::kPlayerSettings, ManagerContext::kTimeManager,
                              ManagerContext::kDelayedCallManager, ManagerContext::kBuildSettings,
                              ManagerContext::kQualitySettings};

// Fixture that gives the player a complete set of fakes for each test. ClockForFixedSteps chooses
// the steps of the coming frame, Prime gets past the start-up frames, and Frame runs one frame and
// hands over its trace. Managers made with NewManager belong to the fixture and are destroyed in
// TearDown.
class PlayerLoopTest : public TransformFixture
{
protected:
    static void SetUpTestSuite()
    {
        TransformFixture::SetUpTestSuite();
        CreateBehaviourManagers();
        const int transform = ClassID(Transform);
        // The handlers are registered once for the suite, on the transform class, because every
        // game object of the tests has a transform. They hold no pointer to a fixture and write to
        // the global trace, so one registration serves all tests.
        Quelt::GameObject::RegisterMessageHandler(transform, kPlayerPause, &OnLoopTestPause, kMessageParameterBool);
        Quelt::GameObject::RegisterMessageHandler(transform, kPlayerFocus, &OnLoopTestFocus, kMessageParameterBool);
        Quelt::GameObject::RegisterMessageHandler(transform, kPlayerQuit, &OnLoopTestQuit, 0);
        Quelt::GameObject::InitializeMessageHandlers();
    }

    void SetUp() override
    {
        // The transform fixture clears the scene roots; the scene manager's stay.
        m_SavedSceneRoots = GetISceneRoots();
        TransformFixture::SetUp();
        ResetPlayerLoopStateForTests();
        for (int slot : kLoopTestSlots)
        {
            // The old pointer is saved before the slot is emptied. A slot that no test fills stays
            // null, which the player must cope with; most tests here run with no quality settings.
            m_SavedManagers.push_back(GetManagerPtrFromContext(slot));
            SetManagerInContext(slot, nullptr);
        }
        // Installed before the time manager is made, so any time that its Reset and AwakeFromLoad
        // read comes from the fake clock and not from the machine's.
        SetTimeManagerClock(&m_Clock);
        m_Time = NewManager<TimeManager>(ManagerContext::kTimeManager);
        m_Build = NewManager<BuildSettings>(ManagerContext::kBuildSettings);
        // Newer than 2.6.1f3, so focus messages are sent unless a test sets an older version.
        m_Build->SetVersion("5.4.0f1");
        // Off by default, because the frames would otherwise look up and call the script side for
        // mouse events, and ExpectedFrame lists no such events.
        m_Build->SetUsesOnMouseEvents(false);
        NewManager<PlayerSettings>(ManagerContext::kPlayerSettings);
        SetManagerInContext(ManagerContext::kDelayedCallManager, &m_DelayedCalls);
        m_SavedDevice = SetGfxDeviceForTests(&m_Device);
        SetScreenManager(&m_Screen);
        SetPlayerInput(&m_Input);
        GlobalCallbacks::Get().playerPause.Register(&OnLoopTestPauseCallback);
        m_HookCount = InstallRecordingHooks();
        // The object whose transform receives the script messages. Without one in the scene, the
        // pause, focus and quit events would never reach the trace.
        Make("Listener", nullptr, false);
        gCancelQuit = false;
        // Comes last, so events caused by the set-up itself do not count as the test's.
        gLoopTrace.clear();
    }

    void TearDown() override
    {
        GlobalCallbacks::Get().playerPause.Unregister(&OnLoopTestPauseCallback);
        gPlayerLoopCallbacks = PlayerLookCallbacks();
        SetPlayerInput(nullptr);
        SetScreenManager(nullptr);
        SetGfxDeviceForTests(m_SavedDevice);
        // Put back for every test, because the test of the threaded device changes the mode and
        // leaves it changed.
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        SetIVRDevice(nullptr);
        for (size_t i = 0; i < m_SavedManagers.size(); ++i)
            SetManagerInContext(kLoopTestSlots[i], m_SavedManagers[i]);
        // The slots have their old managers again by now, so none of them points at a manager that
        // is being destroyed. The clock is taken away after this, once the time manager that used
        // it is gone.
        for (Object* manager : m_Managers)
            DestroySingleObject(manager);
        SetTimeManagerClock(nullptr);
        ResetPlayerLoopStateForTests();
        TransformFixture::TearDown();
        SetISceneRoots(m_SavedSceneRoots);
        gLoopTrace.clear();
    }

    // Makes the manager, gives it default values, wakes it and only then puts it in its slot, so
    // the player never finds one that is half set up. The type must match the slot; nothing here
    // checks it.
    template <class T> T* NewManager(int slot)
    {
        T* manager = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        manager->Reset();
        manager->AwakeFromLoad(kAwakeDefault);
        m_Managers.push_back(manager);
        SetManagerInContext(slot, manager);
        return manager;
    }

    // Moves the clock so that the coming frame runs exactly this many fixed
    // steps: the frame time ends half a step past the last due step.
    void ClockForFixedSteps(int steps)
    {
        // The lag is how far the fixed time trails the frame time. With a fixed delta of 0.02 s, a
        // lag of 0.01 s and three steps wanted, the advance is 0.06 + 0.01 - 0.01 = 0.06 s. The
        // new lag is 0.07 s, which holds three whole steps and leaves 0.01 s. Ending half a step
        // past the last due step keeps rounding from adding or losing one.
        const double fixedDelta = m_Time->GetFixedDeltaTime();
        const double lag = m_Time->GetFrameTrack().currentTime - m_Time->GetFixedTrack().currentTime;
        const double advance = steps * fixedDelta + fixedDelta * 0.5 - lag;
        // The clock must not run backwards. When the lag already exceeds what was asked for, the
        // time stands still instead, and the frame may then run more steps than requested.
        m_Clock.now += std::max(advance, 0.0);
    }

    // Frames with the clock standing still until the time manager's start-up
    // frames are behind and a frame has been drawn; then a clean trace.
    void Prime(bool batchMode = false, bool performRendering = true)
    {
        // In a drawn, non-batch run the first of these frames presents at once, the second leaves
        // its picture waiting, and the third presents that one and leaves its own. One frame is
        // thus waiting when the test begins, which is what the default of
        // FrameShape::pendingPresent expects.
        for (int i = 0; i < 3; ++i)
        {
            ClockForFixedSteps(1);
            PlayerLoop(batchMode, performRendering, nullptr);
        }
        gLoopTrace.clear();
    }

    // Clears the trace first, so events recorded since the last frame are left out, and swaps it
    // into the result, so the global is empty again on return. It passes the extra hook, which
    // Prime does not, so ExpectedFrame fits frames run through here.
    LoopTrace Frame(int fixedSteps, bool batchMode = false, bool performRendering = true)
    {
        gLoopTrace.clear();
        ClockForFixedSteps(fixedSteps);
        PlayerLoop(batchMode, performRendering, &m_ExtraHook);
        LoopTrace trace;
        trace.swap(gLoopTrace);
        return trace;
    }

    LoopTestClock m_Clock;
    LoopTestDevice m_Device;
    LoopTestScreen m_Screen;
    LoopTestInput m_Input;
    LoopTestDelayedCalls m_DelayedCalls;
    LoopTestExtraHook m_ExtraHook;
    TimeManager* m_Time = nullptr;
    BuildSettings* m_Build = nullptr;
    GfxDevice* m_SavedDevice = nullptr;
    ISceneRoots* m_SavedSceneRoots = nullptr;
    int m_HookCount = 0;
    std::vector<Object*> m_SavedManagers;
    std::vector<Object*> m_Managers;
};

// What a frame is expected to include. The defaults describe a playing, drawn frame in a window
// after Prime; a test changes a field to say which part must be absent.
struct FrameShape
{
    bool playing = true;
    bool batchMode = false;
    bool performRendering = true;
    // A frame drawn by the previous frame is still waiting to be presented.
    bool pendingPresent = true;
};

// The frame order, written out from the design of the loop.
LoopTrace ExpectedFrame(int fixedSteps, const FrameShape& shape)
{
    LoopTrace t;
    auto add = [&t](std::initializer_list<const char*> names) { t.insert(t.end(), names.begin(), names.end()); };
    add({"ClusterInputUpdate", "ClusterRendererFrameStart", "VRUpdatePauseState", "CloudWebServicesUpdate",
         "NScreenUpdate", "IMGUIFrameStart"});
    // A direct device shows the previous frame here, ahead of any work on the new one. Batch mode
    // presents nothing, whatever is waiting.
    if (!shape.batchMode && shape.pendingPresent)
        add({"Present"});
    add({"ResetFrameStats", "UpdateWebRequests", "UpdateWWWDownloads", "TextRenderingUpdate", "UIPrepareCanvases"});
    if (shape.playing)
        add({"UpdateAxes"});
    add({"DelayedCalls 4", "DirectorPrepareFrame"});
    // A world that is not playing gets none of the step's hooks, whatever the number of steps. Its
    // fixed time still moves on, which the tests check separately because it leaves no event.
    for (int step = 0; shape.playing && step < fixedSteps; ++step)
    {
        add({"DirectorFixedStep"});
        // Expected in the first step of a frame only. Three steps give "DirectorFixedStep" three
        // times and this event once, always ahead of that step's physics.
        if (step == 0)
            add({"PhysicsResetInterpolatedTransforms"});
        add({"DirectorStage0", "AnimationUpdate", "VRFixedUpdate", "PhysicsFixedUpdate", "Physics2DFixedUpdate",
             "DirectorStage1", "DelayedCalls 1"});
    }
    if (shape.playing)
        add({"PhysicsUpdate", "Physics2DUpdate"});
    // Mode 2 of the delayed calls runs twice in a frame, here and after the late updates.
    // "UIPrepareCanvases" also occurs twice, near the frame's start and again with the late
    // updates, so a search for the first match finds the early one.
    add({"IMGUIUpdate", "NavMeshPreUpdate", "TreeWindUpdate", "DirectorStage2", "DelayedCalls 2", "NavMeshUpdate"});
    if (shape.playing)
        add({"DirectorStage3", "AnimationUpdate", "DirectorStage4", "QNetUpdate"});
    add({"ParticleSystemUpdate", "VRLateUpdate", "VRPostLateUpdate", "DirectorStage5", "DelayedCalls 2",
         "UIPrepareCanvases", "UIUpdateCanvasTransforms", "UIWillRenderCanvases", "ParticlesLegacyUpdate"});
    if (shape.performRendering)
        add({"PhysicsClothUpdate"});
    add({"ParticleSystemEndUpdate", "GIUpdate", "ExtraHook", "ExtraHook"});
    if (shape.performRendering)
        add({"DirectorStage6"});
    // The two canvas hooks run even when nothing is rendered; the render step proper begins after
    // them. The lost-device test relies on this place to lose the device just before rendering.
    add({"UIRenderMode2Canvases", "UIRenderMode1Canvases"});
    if (shape.performRendering)
    {
        // Batch mode with rendering on still enters the render step, but without opening a device
        // frame or drawing a display. What is left of the step is the delayed calls of mode 32 and
        // the VR end of frame.
        if (!shape.batchMode)
            add({"BeginFrame", "SelectDisplay 0", "SetActiveDisplay 0", "UIRenderOverlays 0", "GUIRepaintDisplay 0",
                 "EndGeometryJobFrame", "SelectDisplay 0"});
        add({"DelayedCalls 32", "VREndOfFrame"});
        if (!shape.batchMode)
            add({"EndFrame"});
    }
    // Last in each shape, so this event shows that a frame ran to its end.
    add({"ClearFrameState"});
    return t;
}

TEST_F(PlayerLoopTest, EveryHookOfTheTableIsRecorded)
{
    EXPECT_EQ(47, m_HookCount);
}

TEST_F(PlayerLoopTest, FrameRunsInTheDesignedOrderForZeroOneAndThreeFixedSteps)
{
    Prime();
    // The closing 0 follows a frame of three steps, so it also shows that no step is left over for
    // the next frame.
    for (int steps : {0, 1, 3, 0})
    {
        const double fixedBefore = m_Time->GetFixedTime();
        EXPECT_EQ(ExpectedFrame(steps, FrameShape()), Frame(steps)) << steps << " fixed steps";
        // Confirms through the time manager that the clock produced the number of steps asked for,
        // apart from the events in the trace.
        EXPECT_NEAR(m_Time->GetFixedTime() - fixedBefore, steps * m_Time->GetFixedDeltaTime(), 1e-9);
    }
}

TEST_F(PlayerLoopTest, FrameVariantsLeaveOutWhatTheyDoNotRun)
{
    struct Case
    {
        const char* what;
        FrameShape shape;
    };
    FrameShape stopped;
    stopped.playing = false;
    FrameShape batch;
    batch.batchMode = true;
    FrameShape noRendering;
    noRendering.performRendering = false;
    const Case cases[] = {{"not playing", stopped}, {"batch mode", batch}, {"rendering off", noRendering}};
    for (const Case& c : cases)
    {
        // Each case begins as at start-up, so a frame left waiting by the case before can not be
        // presented in this one.
        ResetPlayerLoopStateForTests();
        SetWorldStoppedForTests(!c.shape.playing);
        // Primed in the same mode as the frames under test, because what waits to be presented
        // depends on how the earlier frames ran.
        Prime(c.shape.batchMode, c.shape.performRendering);
        for (int steps : {0, 1, 3})
        {
            FrameShape shape = c.shape;
            // Without rendering nothing is drawn, so nothing waits to be presented.
            shape.pendingPresent = c.shape.performRendering;
            const double fixedBefore = m_Time->GetFixedTime();
            EXPECT_EQ(ExpectedFrame(steps, shape), Frame(steps, c.shape.batchMode, c.shape.performRendering))
                << c.what << ", " << steps << " fixed steps";
            // A stopped world still steps its fixed time.
            EXPECT_NEAR(m_Time->GetFixedTime() - fixedBefore, steps * m_Time->GetFixedDeltaTime(), 1e-9) << c.what;
        }
    }
}

TEST_F(PlayerLoopTest, ZeroTimeScaleCallsItsPhysicsHookBeforeTheMainThreadMessages)
{
    Prime();
    m_Time->SetTimeScale(0.0f);
    const LoopTrace trace = Frame(0);
    const auto zero = std::find(trace.begin(), trace.end(), "PhysicsZeroTimeScaleUpdate");
    // Stops the test when the hook was not called, because the lines below look at the elements on
    // both sides of the match and would otherwise go past the end.
    ASSERT_NE(zero, trace.end());
    EXPECT_EQ(*(zero - 1), "DelayedCalls 4");
    EXPECT_EQ(*(zero + 1), "DirectorPrepareFrame");
}

// Only the events that say when a frame is presented, and frame boundaries.
LoopTrace PresentEvents(const LoopTrace& frame)
{
    // The cluster input hook is the first event of a frame, so it serves as the frame's start and
    // is renamed "Frame" in the result. Everything outside this set is dropped, which keeps the
    // presentation tests independent of the rest of the frame order.
    static const std::set<std::string> kKept = {"ClusterInputUpdate", "Present", "EndFrame", "ResetFrameStats",
                                                "ScreenChanged"};
    LoopTrace out;
    for (const std::string& event : frame)
        if (kKept.count(event))
            out.push_back(event == "ClusterInputUpdate" ? "Frame" : event);
    return out;
}

TEST_F(PlayerLoopTest, DirectDevicePresentsAtTheStartOfTheNextFrameAndAtOnceAfterAScreenChange)
{
    gLoopTrace.clear();
    // The first frame presents at once: there is nothing to overlap with.
    PlayerLoop(false, true, nullptr);
    EXPECT_EQ((LoopTrace{"Frame", "ResetFrameStats", "EndFrame", "Present"}), PresentEvents(gLoopTrace));
    EXPECT_FALSE(gFramePendingPresent);

    EXPECT_EQ((LoopTrace{"Frame", "ResetFrameStats", "EndFrame"}), PresentEvents(Frame(0)));
    EXPECT_TRUE(gFramePendingPresent);
    EXPECT_EQ((LoopTrace{"Frame", "Present", "ResetFrameStats", "EndFrame"}), PresentEvents(Frame(0)));

    // The drawn frame belongs to the old back buffer: dropped, and the next
    // frame presents as soon as it is drawn.
    m_Screen.pendingChange = true;
    // Two pictures are involved. "Present" shows the one drawn by the previous frame; the one
    // drawn in this frame is discarded after the screen change, which is why nothing is waiting
    // afterwards.
    EXPECT_EQ((LoopTrace{"Frame", "Present", "ResetFrameStats", "EndFrame", "ScreenChanged"}), PresentEvents(Frame(0)));
    EXPECT_FALSE(gFramePendingPresent);
    // With nothing waiting, this frame behaves like the very first and presents what it has drawn.
    // The frame after it goes back to leaving its picture for the next one.
    EXPECT_EQ((LoopTrace{"Frame", "ResetFrameStats", "EndFrame", "Present"}), PresentEvents(Frame(0)));
    EXPECT_EQ((LoopTrace{"Frame", "ResetFrameStats", "EndFrame"}), PresentEvents(Frame(0)));
}

TEST_F(PlayerLoopTest, ADirectDeviceWhoseStatsTimingIsOneStillPresentsAtTheNextFrame)
{
    m_Device.frameStatsTiming = 1;
    // Shows that the case is what it claims to be: the stats timing is 1 while the device is not
    // threaded. The traces then show that threading, not the timing value, decides when a frame is
    // presented.
    ASSERT_FALSE(m_Device.IsThreaded());
    EXPECT_EQ((LoopTrace{"Frame", "ResetFrameStats", "EndFrame", "Present"}), PresentEvents(Frame(0)));
    EXPECT_EQ((LoopTrace{"Frame", "ResetFrameStats", "EndFrame"}), PresentEvents(Frame(0)));
    EXPECT_EQ((LoopTrace{"Frame", "Present", "ResetFrameStats", "EndFrame"}), PresentEvents(Frame(0)));
}

TEST_F(PlayerLoopTest, ThreadedDevicePresentsEveryFrameAtItsEnd)
{
    // The client with a worker thread: the threading mode says so.
    SetGfxThreadingMode(kGfxThreadingModeThreaded);
    ASSERT_TRUE(m_Device.IsThreaded());
    // Nothing is carried over between frames here, so the first frame looks like the others. The
    // stats are reset after the presentation and not before the drawing as on a direct device.
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ((LoopTrace{"Frame", "EndFrame", "Present", "ResetFrameStats"}), PresentEvents(Frame(0))) << frame;
    m_Screen.pendingChange = true;
    EXPECT_EQ((LoopTrace{"Frame", "EndFrame", "Present", "ScreenChanged", "ResetFrameStats"}), PresentEvents(Frame(0)));
}

TEST_F(PlayerLoopTest, NothingIsPresentedWhileTheWindowIsHidden)
{
    m_Screen.visible = false;
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ((LoopTrace{"Frame", "ResetFrameStats", "EndFrame"}), PresentEvents(Frame(0))) << frame;
    // The frames were drawn and the last one still waits. The flag stays set while the window is
    // hidden, and no presentation is made in the meantime.
    EXPECT_TRUE(gFramePendingPresent);
}

TEST_F(PlayerLoopTest, BatchModePresentsNothingAndSkipsTheCursorTest)
{
    // The cursor is placed over the window so that skipping the test is due to batch mode alone.
    // The single frame without batch mode afterwards raises the count to 1 and proves that the
    // counter works.
    m_Screen.cursorOverWindow = true;
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ((LoopTrace{"Frame", "ResetFrameStats"}), PresentEvents(Frame(0, true))) << frame;
    EXPECT_EQ(0, m_Screen.cursorInsideCalls);
    Frame(0, false);
    EXPECT_EQ(1, m_Screen.cursorInsideCalls);
}

// A hook that calls the loop from inside a frame. It stands outside the test because a local class
// can not have a static data member, and the count must be static since the hook is a plain
// function pointer.
class NestedLoopCall
{
public:
    static void Run()
    {
        ++calls;
        PlayerLoop(false, true, nullptr);
    }
    static int calls;
};
int NestedLoopCall::calls = 0;

TEST_F(PlayerLoopTest, NestedCallIsRefusedOnceAndTimeAdvancesOnce)
{
    Prime();
    // Static, so it keeps its value from an earlier run of the test in the same process unless it
    // is set back.
    NestedLoopCall::calls = 0;
    gPlayerLoopCallbacks.IMGUIUpdate = &NestedLoopCall::Run;
    const int framesBefore = m_Time->GetFrameCount();
    const double timeBefore = m_Time->GetCurTime();
    LogCapture log;
    // Moves the clock by enough for the frame time to grow, so the check that time advanced means
    // something. A nested frame that got through would show as two counted frames instead of one.
    ClockForFixedSteps(1);
    PlayerLoop(false, true, nullptr);

    EXPECT_EQ(1, NestedLoopCall::calls);
    EXPECT_EQ(1u, log.Count());
    EXPECT_TRUE(log.Contains("the PlayerLoop internal function has been called recursively"));
    EXPECT_EQ(framesBefore + 1, m_Time->GetFrameCount());
    EXPECT_GT(m_Time->GetCurTime(), timeBefore);
    // The outer frame ran to its end, once.
    EXPECT_EQ(1, std::count(gLoopTrace.begin(), gLoopTrace.end(), "ClearFrameState"));
    EXPECT_EQ(1, std::count(gLoopTrace.begin(), gLoopTrace.end(), "ClusterInputUpdate"));
    // And the guard is released for the next frame.
    gPlayerLoopCallbacks.IMGUIUpdate = nullptr;
    PlayerLoop(false, true, nullptr);
    EXPECT_EQ(1u, log.Count());
    EXPECT_EQ(framesBefore + 2, m_Time->GetFrameCount());
}

TEST_F(PlayerLoopTest, EveryFrameEndsItsDynamicGeometryOnTheDevice)
{
    Prime(true, false);
    m_Device.endedDynamicFrames.clear();
    const uint32_t first = GetDynamicGeometryFrame();
    // One batch frame without rendering, then one normal frame: both must end their dynamic
    // geometry. Starting at number n, the device receives n and n + 1 and the counter stands at n
    // + 2, so neither kind of frame may skip the step or do it twice.
    Frame(0, true, false);
    Frame(1);
    EXPECT_EQ(m_Device.endedDynamicFrames, (std::vector<uint32_t>{first, first + 1}));
    EXPECT_EQ(GetDynamicGeometryFrame(), first + 2);
}

TEST_F(PlayerLoopTest, LostDeviceSkipsTheFrameOrOnlyItsRendering)
{
    Prime();
    LogCapture log;
    m_Device.valid = false;
    m_Device.recovers = false;
    LoopTrace trace = Frame(1);
    // The frame stops right after the failed recovery. Not even "ClearFrameState" follows, unlike
    // the second half of the test, where only the rendering is left out.
    EXPECT_EQ(
        (LoopTrace{"ClusterInputUpdate", "ClusterRendererFrameStart", "VRUpdatePauseState", "HandleInvalidState"}),
        trace);
    EXPECT_TRUE(log.Contains("Skipped frame because GfxDevice is in invalid state (device lost)"));

    // Recovered at the frame start, lost again before the render step.
    m_Device.valid = true;
    // A lambda without captures converts to the plain function pointer that the hook needs, so it
    // finds the device through the global accessor. This hook is the last one before the render
    // step, which makes the loss happen after the check at the frame's start has passed.
    gPlayerLoopCallbacks.UIRenderMode1Canvases = [] { static_cast<LoopTestDevice&>(GetGfxDevice()).valid = false; };
    log.Clear();
    trace = Frame(0);
    EXPECT_TRUE(log.Contains("Skipped rendering frame because GfxDevice is in invalid state (device lost)"));
    EXPECT_EQ(trace.end(), std::find(trace.begin(), trace.end(), "BeginFrame"));
    EXPECT_EQ("ClearFrameState", trace.back());
}

// A software cursor texture is set: its drawing lands in the trace, with
// the sRGB-write state it was drawn under.
class LoopTestCursor : public ICursorState, public IScreenDrawing
{
public:
    // The address of a member serves as a texture that is not null. It points at no real texture,
    // so it must only be passed around; the functions of this class never look inside it.
    Texture* GetSoftwareCursorTexture() override { return reinterpret_cast<Texture*>(&storage); }
    Vector2f GetCursorHotspot() override { return Vector2f(0, 0); }
    Vector2f GetMousePosition() override { return Vector2f(10, 10); }
    void GetDeviceMatrices(Matrix4x4f&, Matrix4x4f&, Matrix4x4f&) override {}
    void RestoreDeviceMatrices(const Matrix4x4f&, const Matrix4x4f&, const Matrix4x4f&) override {}
    void LoadFullScreenPixelMatrix() override {}
    int GetTextureGLWidth(Texture&) override { return 16; }
    int GetTextureGLHeight(Texture&) override { return 16; }
    void DrawGUITextureDefault(const Rectf&, Texture*, ColorRGBA32, Object*) override
    {
        // Reads the state at the moment of drawing. The player turns sRGB writing off for the
        // cursor and back on afterwards, so a look after the frame would show only the restored
        // value.
        LoopRecord(std::string("SoftwareCursor sRGB ") + (GetGfxDevice().GetSRGBWrite() ? "1" : "0"));
    }
    int storage = 0;
};

TEST_F(PlayerLoopTest, RenderStepDrawsEachActiveDisplayAndRestoresSRGBWrite)
{
    LoopTestCursor cursor;
    SetCursorState(&cursor);
    SetScreenDrawing(&cursor);
    class TwoDisplays : public LoopTestScreen
    {
    public:
        // Three displays with the middle one inactive, so the loop has to go by index and ask
        // about each: displays 0 and 2 are drawn and 1 leaves no event. Stereo doubles the GUI
        // repaint of a display but not its overlays.
        int GetDisplayCount() const override { return 3; }
        bool IsDisplayActive(int display) const override { return display != 1; }
        bool IsStereoscopic() const override { return true; }
    };
    TwoDisplays screen;
    SetScreenManager(&screen);
    // Here the render step is called directly and not through the loop, so the trace holds its
    // events alone. The state is as at start-up, which is why the frame is presented at its end.
    gLoopTrace.clear();
    PlayerRender(true);
    // The fixture's screen again before this one goes out of scope.
    SetScreenManager(&m_Screen);
    SetScreenDrawing(nullptr);
    SetCursorState(nullptr);
    // Each active display's surface made current for its cameras, the main
    // one again after them; the software cursor on display 0 only, once per
    // eye, sRGB writing off.
    EXPECT_EQ(
        (LoopTrace{"BeginFrame", "SelectDisplay 0", "SetActiveDisplay 0", "UIRenderOverlays 0", "GUIRepaintDisplay 0",
                   "SoftwareCursor sRGB 0", "GUIRepaintDisplay 0", "SoftwareCursor sRGB 0", "SelectDisplay 2",
                   "SetActiveDisplay 2", "UIRenderOverlays 2", "GUIRepaintDisplay 2", "GUIRepaintDisplay 2",
                   "EndGeometryJobFrame", "SetActiveDisplay 0", "EndFrame", "Present", "SelectDisplay 0"}),
        gLoopTrace);
    // The device began with sRGB writing on and the cursor was drawn with it off, so true here
    // means the old value was put back.
    EXPECT_TRUE(m_Device.sRGBWrite);
    EXPECT_FALSE(gFramePendingPresent);
}

TEST_F(PlayerLoopTest, TheCamerasScreenSizesEachDisplayAsTheDisplayTableHasIt)
{
    class ThreeDisplays : public LoopTestScreen
    {
    public:
        int GetDisplayCount() const override { return 3; }
    };
    class Table : public IDisplayTable
    {
    public:
        // Writes a size for display 1 and leaves the arguments alone for the others. Display 0
        // must therefore get its 640 by 480 from the screen manager, and display 2 must be
        // reported as unknown because the table gave nothing.
        void GetDisplayExtent(int display, int* width, int* height) override
        {
            // Display 2 has no size yet (never activated).
            if (display == 1)
            {
                *width = 1024;
                *height = 768;
            }
        }
    };
    ThreeDisplays screen;
    Table table;
    SetScreenManager(&screen);
    SetDisplayTable(&table);
    InstallPlayerRenderScreen();
    const struct
    {
        int display;
        bool known;
        int width, height;
    } cases[] = {{0, true, screen.GetWidth(), screen.GetHeight()},
                 {1, true, 1024, 768},
                 {2, false, -1, -1},
                 {3, false, -1, -1},
                 {-1, false, -1, -1}};
    for (const auto& c : cases)
    {
        // Starts at -1, a value no size can have, so the test sees when an unknown display leaves
        // the caller's variables untouched. Indices 3 and -1 lie just outside the range of three
        // displays.
        int width = -1, height = -1;
        EXPECT_EQ(GetRenderScreen().GetDisplaySize(c.display, width, height), c.known) << c.display;
        EXPECT_EQ(width, c.width) << c.display;
        EXPECT_EQ(height, c.height) << c.display;
    }
    SetRenderScreen(nullptr);
    SetDisplayTable(nullptr);
    SetScreenManager(&m_Screen);
}

TEST_F(PlayerLoopTest, TextFieldGainingInputDuringTheFrameResetsTheAxes)
{
    Prime();
    struct Case
    {
        bool before;
        bool after;
        bool resets;
    };
    // Static, because a lambda without captures may still use static locals, and with a capture it
    // would not convert to the hook's pointer type. The pointer is set on the next line and not in
    // the initialiser, since that would run once and keep the address of an earlier fixture.
    static LoopTestInput* input = nullptr;
    input = &m_Input;
    static bool after = false;
    gPlayerLoopCallbacks.IMGUIUpdate = [] { input->textField = after; };
    for (const Case& c :
         {Case{false, true, true}, Case{true, true, false}, Case{false, false, false}, Case{true, false, false}})
    {
        // The field has this state when the frame begins, and the hook changes it halfway through.
        // Only the change from false to true resets the axes; a field that already had the input
        // causes none.
        m_Input.textField = c.before;
        after = c.after;
        const LoopTrace trace = Frame(0);
        const bool reset = std::find(trace.begin(), trace.end(), "ResetInputAxes") != trace.end();
        EXPECT_EQ(c.resets, reset) << c.before << " -> " << c.after;
        if (reset)
        {
            // Pins down the place of the reset: directly ahead of the final "ClearFrameState",
            // after everything else in the frame.
            EXPECT_EQ("ClearFrameState", *(trace.end() - 2));
        }
    }
}

TEST_F(PlayerLoopTest, EffectiveTargetFrameRate)
{
    struct Case
    {
        int target;
        int vSync;
        int refresh;
        float expected;
    };
    // With a sync count the rate is the refresh rate over the count and the target is ignored: 75
    // Hz and a count of 3 give 25. A refresh rate of zero or less counts as 60, so -3 with a count
    // of 2 gives 30. Without sync the target holds from 1 to 1000, and anything else gives 1000.
    const Case cases[] = {
        {-1, 0, 60, 1000.0f},   {30, 0, 60, 30.0f}, {0, 0, 60, 1000.0f}, {1000, 0, 60, 1000.0f},
        {1001, 0, 60, 1000.0f}, {-1, 2, 60, 30.0f}, {-1, 1, 0, 60.0f},   {-1, 2, -3, 30.0f},
        {30, 1, 144, 144.0f},   {60, 3, 75, 25.0f}, {-1, 0, 0, 1000.0f},
    };
    for (const Case& c : cases)
    {
        SetTargetFrameRate(c.target);
        m_Screen.refreshRate = c.refresh;
        EXPECT_FLOAT_EQ(c.expected, GetEffectiveTargetFrameRate(c.vSync))
            << "target " << c.target << ", vsync " << c.vSync << ", refresh " << c.refresh;
    }
}

TEST_F(PlayerLoopTest, FrameRateLimitWaitsOnlyWhenTheDeviceCannotSyncThatSlowly)
{
    QualitySettings* quality = NewManager<QualitySettings>(ManagerContext::kQualitySettings);
    struct Case
    {
        int vSync;
        int maxVSync;
        bool waits;
        int syncRate;
    };
    const Case cases[] = {{2, 1, true, 30}, {2, 4, false, 30}, {1, 4, false, 60}, {0, 4, true, 0}};
    for (const Case& c : cases)
    {
        quality->SetVSyncCount(c.vSync);
        m_Device.SetMaxVSync(c.maxVSync);
        // This first call sets the time from which the next one measures. Its own wait depends on
        // the case before, so slept is cleared before the call that counts.
        UpdateFrameRateLimit();
        m_Clock.slept = 0.0;
        m_Clock.now += 0.001;
        const int frames = m_Time->GetFrameCount();
        UpdateFrameRateLimit();
        // The wait is the frame's length less a margin of 0.1 ms and the 1 ms already gone: 1/30 -
        // 0.0001 - 0.001 is about 0.0322 s. Without sync the frame lasts 1 ms, the result is
        // negative, and no sleep is expected although the limiter is the one in charge.
        const double expectedWait = c.vSync > 0 ? 1.0 / 30.0 - 0.0001 - 0.001 : 0.001 - 0.0001 - 0.001;
        if (c.waits && expectedWait > 0.0)
            EXPECT_NEAR(expectedWait, m_Clock.slept, 1e-6) << c.vSync << " of " << c.maxVSync;
        else
            EXPECT_EQ(0.0, m_Clock.slept) << c.vSync << " of " << c.maxVSync;
        EXPECT_EQ(c.syncRate, m_Time->GetVSyncFrameRate()) << c.vSync << " of " << c.maxVSync;
        EXPECT_EQ(frames + 1, m_Time->GetFrameCount());
    }
}

// The wait a frame asks for, by the quality level's sync count, the
// interval the back-end wrote into the capabilities, the renderer and the
// window. Each frame starts 0.2 ms after the last: a frame of 1/rate less
// the limiter's 0.1 ms margin leaves the rest to sleep. 0: no wait.
TEST_F(PlayerLoopTest, FrameRateLimitByDeviceCapsRendererAndWindow)
{
    QualitySettings* quality = NewManager<QualitySettings>(ManagerContext::kQualitySettings);
    struct Case
    {
        int vSync;
        int capsInterval;
        GfxDeviceRenderer renderer;
        bool fullScreen;
        int target;
        float waitRate;
        int syncRate;
    };
    const Case cases[] = {
        // Devices that write no interval (null, OpenGL, Direct3D 12): the loop
        // paces at the display's rate over the count.
        {1, 0, kGfxRendererNull, false, -1, 60.0f, 60},
        {1, 0, kGfxRendererNull, true, -1, 60.0f, 60},
        {2, 0, kGfxRendererOpenGLCore, false, -1, 30.0f, 30},
        {1, 0, kGfxRendererD3D12, false, 500, 60.0f, 60},
        // Direct3D 11 presents up to four intervals, windowed or not.
        {1, 4, kGfxRendererD3D11, false, -1, 0.0f, 60},
        {2, 4, kGfxRendererD3D11, false, -1, 0.0f, 30},
        {2, 4, kGfxRendererD3D11, true, -1, 0.0f, 30},
        // Direct3D 9 windowed presents one interval at most.
        {2, 2, kGfxRendererD3D9, true, -1, 0.0f, 30},
        {2, 2, kGfxRendererD3D9, false, -1, 30.0f, 30},
        {1, 2, kGfxRendererD3D9, false, -1, 0.0f, 60},
        {1, 0, kGfxRendererD3D9, false, -1, 60.0f, 60},
        {1, 1, kGfxRendererD3D9, true, -1, 0.0f, 60},
        // A count the device can not honour; the quality level keeps at most
        // two, so four asked for on an interval of one paces at 30.
        {2, 1, kGfxRendererD3D11, false, -1, 30.0f, 30},
        {4, 1, kGfxRendererD3D11, false, -1, 30.0f, 30},
        {4, 0, kGfxRendererNull, false, -1, 30.0f, 30},
        // Without sync the target rate paces; none, zero, negative and
        // absurd targets give the 1000 frames a second ceiling.
        {0, 4, kGfxRendererD3D11, false, 30, 30.0f, 0},
        {0, 0, kGfxRendererNull, false, 30, 30.0f, 0},
        {0, 0, kGfxRendererNull, false, -1, 1000.0f, 0},
        {0, 0, kGfxRendererNull, false, 0, 1000.0f, 0},
        {0, 0, kGfxRendererNull, false, -5, 1000.0f, 0},
        {0, 0, kGfxRendererNull, false, 100000, 1000.0f, 0},
        {0, 1, kGfxRendererD3D9, true, 1000, 1000.0f, 0},
    };
    // Shorter than the 1 ms of the previous test, so that even the ceiling of 1000 frames a second
    // leaves something to measure: 0.001 - 0.0001 - 0.0002 = 0.0007 s.
    const double kSincePrevious = 0.0002;
    for (const Case& c : cases)
    {
        quality->SetVSyncCount(c.vSync);
        m_Device.SetMaxVSync(c.capsInterval);
        // Changes the renderer that the device reports while the fake stays the same, so the cases
        // differ only in what the limiter reads. Direct3D 9 shows why the window matters: an
        // interval of 2 is honoured in full screen, but in a window the loop waits for it.
        m_Device.SetRenderer(c.renderer);
        m_Screen.fullScreen = c.fullScreen;
        SetTargetFrameRate(c.target);
        UpdateFrameRateLimit();
        m_Clock.slept = 0.0;
        m_Clock.now += kSincePrevious;
        const int frames = m_Time->GetFrameCount();
        UpdateFrameRateLimit();
        const std::string what = "vsync " + std::to_string(c.vSync) + ", interval " + std::to_string(c.capsInterval) +
                                 ", renderer " + std::to_string(int(c.renderer)) +
                                 (c.fullScreen ? ", full screen" : ", windowed") + ", target " +
                                 std::to_string(c.target);
        // A rate of 0 in the table means no wait at all, so the sleep is compared with exactly
        // zero; it also keeps the division away from zero.
        if (c.waitRate > 0.0f)
            EXPECT_NEAR(1.0 / c.waitRate - 0.0001 - kSincePrevious, m_Clock.slept, 1e-6) << what;
        else
            EXPECT_EQ(0.0, m_Clock.slept) << what;
        // The reported sync rate does not depend on who does the waiting. A count of 2 at 60 Hz
        // reports 30 both when the device syncs and when the loop sleeps, and a count of 0 reports
        // 0.
        EXPECT_EQ(c.syncRate, m_Time->GetVSyncFrameRate()) << what;
        EXPECT_EQ(frames + 1, m_Time->GetFrameCount()) << what;
    }
}

TEST_F(PlayerLoopTest, AVRDeviceThatPacesFramesSkipsTheFrameRateWait)
{
    struct PacingVRDevice : VRDeviceForTests
    {
        bool OwnsFrameTiming() const override { return true; }
    } vr;
    QualitySettings* quality = NewManager<QualitySettings>(ManagerContext::kQualitySettings);
    // A sync interval the device cannot honour: the limiter waits itself.
    quality->SetVSyncCount(2);
    m_Device.SetMaxVSync(1);
    // The first half is the comparison case: with the same settings and no VR device the limiter
    // does sleep. Only then does the zero in the second half prove that the device's
    // OwnsFrameTiming is what removes the wait.
    UpdateFrameRateLimit();
    m_Clock.slept = 0.0;
    m_Clock.now += 0.001;
    UpdateFrameRateLimit();
    EXPECT_GT(m_Clock.slept, 0.0) << "without a pacing device the limiter waits";

    SetIVRDevice(&vr);
    m_Clock.slept = 0.0;
    m_Clock.now += 0.001;
    UpdateFrameRateLimit();
    EXPECT_EQ(0.0, m_Clock.slept);
    // The device is a local of this test, so it is taken out before it is destroyed.
    SetIVRDevice(nullptr);
}

// A connected slave of a cluster takes its time from its master's frame
// state: its frames skip the frame-rate wait. A master, a slave that runs on
// its own and a game without a cluster renderer wait.
TEST_F(PlayerLoopTest, AConnectedClusterSlaveSkipsTheFrameRateWait)
{
    // Answers the two questions that decide the wait. A node skips it when it is neither the
    // master nor disconnected; the other functions are there to complete the interface.
    struct Cluster : IClusterRenderer
    {
        void InitializeCluster() override {}
        void SynchronizeFrame() override {}
        bool IsMasterOfCluster() const override { return master; }
        bool IsDisconnected() const override { return disconnected; }
        void Shutdown() override {}
        int GetNodeIndex() const override { return master ? -1 : 0; }
        void SetNodeIndex(int) override {}
        bool master = true;
        bool disconnected = false;
    } cluster;
    QualitySettings* quality = NewManager<QualitySettings>(ManagerContext::kQualitySettings);
    // A sync interval the device cannot honour: the limiter waits itself.
    quality->SetVSyncCount(2);
    m_Device.SetMaxVSync(1);
    Prime();
    struct Case
    {
        const char* what;
        bool installed;
        bool master;
        bool disconnected;
        bool waits;
    };
    // The last case goes back to a master after the slave, which shows that the skip is decided
    // anew for each frame and not remembered.
    const Case cases[] = {
        {"no cluster", false, true, false, true},        {"a master", true, true, false, true},
        {"a slave on its own", true, false, true, true}, {"a connected slave", true, false, false, false},
        {"a master again", true, true, false, true},
    };
    for (const Case& c : cases)
    {
        cluster.master = c.master;
        cluster.disconnected = c.disconnected;
        SetIClusterRenderer(c.installed ? &cluster : nullptr);
        m_Clock.slept = 0.0;
        m_Clock.now += 0.001;
        // A whole frame runs here and not just the limiter, so the check covers the path by which
        // the loop decides to leave out the wait.
        PlayerLoop(false, true, nullptr);
        EXPECT_EQ(c.waits, m_Clock.slept > 0.0) << c.what;
    }
    SetIClusterRenderer(nullptr);
}

TEST_F(PlayerLoopTest, PauseTransitions)
{
    struct Case
    {
        const char* what;
        int from;
        int to;
        bool notify;
        int expected;
        LoopTrace sent;
    };
    // The events are listed in the order they must come: a resume resets the axes first, then
    // tells the callbacks, then the scripts. A quiet resume still resets the axes, because notify
    // governs the messages alone.
    const Case cases[] = {
        {"0 to 1 sends nothing", 0, 1, true, 1, {}},
        {"0 to 2", 0, 2, true, 2, {"playerPause 1", "OnApplicationPause 1"}},
        {"0 to 2 quietly", 0, 2, false, 2, {}},
        {"2 to 1 is ignored", 2, 1, true, 2, {}},
        {"1 to 2", 1, 2, true, 2, {"playerPause 1", "OnApplicationPause 1"}},
        {"1 to 0 resumes without a pause first",
         1,
         0,
         true,
         0,
         {"ResetInputAxes", "playerPause 0", "OnApplicationPause 0"}},
        {"2 to 0", 2, 0, true, 0, {"ResetInputAxes", "playerPause 0", "OnApplicationPause 0"}},
        {"2 to 0 quietly", 2, 0, false, 0, {"ResetInputAxes"}},
        {"same state", 1, 1, true, 1, {}},
    };
    for (const Case& c : cases)
    {
        ResetPlayerLoopStateForTests();
        // State 2 is reached by way of 1, without messages. The order of the two calls matters,
        // since a request for 1 is ignored once the state is 2.
        if (c.from == 1 || c.from == 2)
            SetPlayerPause(1, false);
        if (c.from == 2)
            SetPlayerPause(2, false);
        ASSERT_EQ(c.from, GetPlayerPause()) << c.what;
        // Set after the starting state is reached, because a full pause has already forbidden
        // locking by then. What the field holds later is thus due to the transition under test.
        m_Screen.cursorLockAllowed = true;
        gLoopTrace.clear();
        SetPlayerPause(c.to, c.notify);
        EXPECT_EQ(c.expected, GetPlayerPause()) << c.what;
        EXPECT_EQ(c.sent, gLoopTrace) << c.what;
        // A full pause forbids cursor locking; nothing else changes it.
        EXPECT_EQ(!(c.expected == 2 && c.from != 2), m_Screen.cursorLockAllowed) << c.what;
    }
}

TEST_F(PlayerLoopTest, PauseNeedsLoadedBuildSettingsAndResumesWithANominalFrame)
{
    SetManagerInContext(ManagerContext::kBuildSettings, nullptr);
    // Without build settings the request is dropped entirely: the state stays 0 and nobody is
    // told.
    SetPlayerPause(2, true);
    EXPECT_EQ(0, GetPlayerPause());
    EXPECT_TRUE(gLoopTrace.empty());
    SetManagerInContext(ManagerContext::kBuildSettings, m_Build);

    Prime();
    SetPlayerPause(2, false);
    // Thirty seconds pass while no frame runs. The first frame after the resume must advance the
    // game by 0.02 s and not by the whole gap, which would otherwise reach scripts and physics as
    // one huge step.
    m_Clock.now += 30.0;
    SetPlayerPause(0, false);
    const double before = m_Time->GetCurTime();
    PlayerLoop(false, true, nullptr);
    EXPECT_NEAR(0.02, m_Time->GetCurTime() - before, 1e-6);
}

TEST_F(PlayerLoopTest, QuitCancelledInOnApplicationQuitKeepsThePlayerRunning)
{
    // Run with and without an input manager, because the request lives in a different flag in each
    // case. Cancelling has to work on the same flag that the request set.
    for (bool hasInputManager : {true, false})
    {
        m_Input.hasManager = hasInputManager;
        m_Input.quit = false;
        gCancelQuit = true;
        gLoopTrace.clear();
        EXPECT_FALSE(TryQuitPlayer(false)) << hasInputManager;
        EXPECT_EQ(0, GetPlayerPause()) << hasInputManager;
        EXPECT_FALSE(IsQuitRequested()) << hasInputManager;
        EXPECT_EQ(LoopTrace{"OnApplicationQuit"}, gLoopTrace) << hasInputManager;
        // A cancelled quit leaves the cursor as it was, so the cursor is shown only after the
        // scripts have agreed.
        EXPECT_FALSE(m_Screen.cursorShown);
    }
}

TEST_F(PlayerLoopTest, QuitRequestSetsTheInputManagersFlagAndForceIgnoresACancel)
{
    gCancelQuit = false;
    // The accepted quit is tested through this half alone. TryQuitPlayer would go on to shut the
    // engine down, which the tests after this one still need.
    EXPECT_TRUE(RequestPlayerQuit(false));
    EXPECT_TRUE(m_Input.quit);
    EXPECT_TRUE(m_Screen.cursorShown);
    EXPECT_FALSE(m_Screen.cursorLockAllowed);

    gCancelQuit = true;
    // Set back, so the true expected below must come from the forced request and not from the
    // first one.
    m_Screen.cursorShown = false;
    EXPECT_TRUE(RequestPlayerQuit(true));
    EXPECT_TRUE(m_Screen.cursorShown);
}

TEST_F(PlayerLoopTest, FocusMessagesOnlyForGamesNewerThan261f3AndTheVersionIsReadOnce)
{
    struct Case
    {
        const char* version;
        bool sends;
    };
    // The limit is tested from both sides: 2.6.1f3 gets no messages and 2.6.1f4 does. An old game
    // must come last, because the check after the loop needs a remembered "no".
    for (const Case& c : {Case{"2.6.1f4", true}, Case{"5.4.0f1", true}, Case{"2.6.0", false}, Case{"2.6.1f3", false}})
    {
        // Forgets the version answer of the previous case; otherwise the first case would decide
        // for all of them.
        ResetPlayerLoopStateForTests();
        m_Build->SetVersion(c.version);
        gLoopTrace.clear();
        NotifyPlayerFocus(false);
        NotifyPlayerFocus(true);
        // The axes are reset on losing focus for each version, since the limit covers only the
        // messages. Gaining focus resets nothing, so an old game records a single event for the
        // pair of calls.
        const LoopTrace expected = c.sends ? LoopTrace{"ResetInputAxes", "OnApplicationFocus 0", "OnApplicationFocus 1"}
                                           : LoopTrace{"ResetInputAxes"};
        EXPECT_EQ(expected, gLoopTrace) << c.version;
    }
    // The answer of the first call stands.
    m_Build->SetVersion("9.0.0");
    gLoopTrace.clear();
    NotifyPlayerFocus(true);
    EXPECT_TRUE(gLoopTrace.empty());

    SetManagerInContext(ManagerContext::kBuildSettings, nullptr);
    gLoopTrace.clear();
    // Without build settings even the axis reset of a focus loss is left out.
    NotifyPlayerFocus(false);
    EXPECT_TRUE(gLoopTrace.empty());
    SetManagerInContext(ManagerContext::kBuildSettings, m_Build);
}

TEST_F(PlayerLoopTest, PauseAndFocusMessagesAfterTheFirstScene)
{
    m_Screen.focused = false;
    SendPauseAndFocusMessages();
    // The player is running, so the pause message says 0 but is sent all the same. The focus goes
    // through the normal notification, which is why the axes are reset in between.
    EXPECT_EQ((LoopTrace{"OnApplicationPause 0", "ResetInputAxes", "OnApplicationFocus 0"}), gLoopTrace);
}

TEST_F(PlayerLoopTest, RunInBackgroundResumesAPausedPlayer)
{
    PlayerSettings* settings = GetPlayerSettings();
    ASSERT_NE(nullptr, settings);
    // Makes sure that the later true is a change, since setting the value it already has does
    // nothing.
    settings->SetRunInBackground(false);
    SetPlayerPause(1, true);
    gLoopTrace.clear();
    SetRunInBackground(true);
    EXPECT_TRUE(GetRunInBackground());
    EXPECT_EQ(0, GetPlayerPause());
    EXPECT_EQ((LoopTrace{"ResetInputAxes", "playerPause 0", "OnApplicationPause 0"}), gLoopTrace);

    // Switching it off does not pause a running player; the same value does nothing.
    gLoopTrace.clear();
    SetRunInBackground(false);
    SetRunInBackground(false);
    EXPECT_FALSE(GetRunInBackground());
    EXPECT_EQ(0, GetPlayerPause());
    EXPECT_TRUE(gLoopTrace.empty());
}

TEST_F(PlayerLoopTest, RunInBackgroundCannotChangeWhileVRRenders)
{
    LoopTestVRDevice vr;
    SetIVRDevice(&vr);
    LogCapture log;
    SetRunInBackground(true);
    // The request is refused and not stored: the setting still reads false, and the error is the
    // only effect.
    EXPECT_FALSE(GetRunInBackground());
    EXPECT_TRUE(log.Contains("Cannot set Application.runInBackground. runInBackground is always true while Virtual "
                             "Reality is enabled."));
}

TEST_F(PlayerLoopTest, CursorIsInsideOnlyOverTheGameView)
{
    struct Case
    {
        bool over;
        bool fullScreen;
        int screenX, screenY, clientX, clientY;
        bool inside;
    };
    // In a window the client coordinates count, from 0 to 639 and 0 to 479. In full screen the
    // screen coordinates are held against the view's rectangle, so (100, 50) and (739, 529) are
    // inside while 740, 99 and row 49 are out. The unused pair is often set to give the opposite
    // answer.
    const Case cases[] = {
        {false, false, 0, 0, 10, 10, false},   {true, false, 0, 0, 0, 0, true},
        {true, false, 0, 0, 639, 479, true},   {true, false, 0, 0, 640, 10, false},
        {true, false, 0, 0, 10, 480, false},   {true, false, 0, 0, -1, 10, false},
        {true, true, 100, 50, -50, -50, true}, {true, true, 739, 529, 0, 0, true},
        {true, true, 740, 100, 0, 0, false},   {true, true, 99, 100, 10, 10, false},
        {true, true, 200, 49, 10, 10, false},
    };
    for (const Case& c : cases)
    {
        m_Screen.cursorOverWindow = c.over;
        m_Screen.fullScreen = c.fullScreen;
        m_Screen.cursorScreenX = c.screenX;
        m_Screen.cursorScreenY = c.screenY;
        m_Screen.cursorClientX = c.clientX;
        m_Screen.cursorClientY = c.clientY;
        // Starts at the opposite of the expected answer, so the check also fails when the screen
        // is not told anything.
        m_Screen.cursorInside = !c.inside;
        UpdateCursorInsideWindow();
        EXPECT_EQ(c.inside, m_Screen.cursorInside)
            << c.fullScreen << " at " << c.screenX << "," << c.screenY << " / " << c.clientX << "," << c.clientY;
    }
}

// Stands in for the script side. The class and method it hands out are just addresses to be
// recognised again, and the player must pass them back unchanged. A call with another method or
// another argument is recorded as "?", which no expected trace contains.
class LoopTestScripting : public IScriptingStaticCalls
{
public:
    void* LookupClass(const char* assembly, const char* nameSpace, const char* className) override
    {
        LoopRecord(std::string("LookupClass ") + assembly + " " + nameSpace + "." + className);
        return this;
    }
    void* FindMethodByName(void*, const char* methodName, int) override
    {
        LoopRecord(std::string("FindMethod ") + methodName);
        return &m_Method;
    }
    void InvokeStatic(void*) override { LoopRecord("?"); }
    void InvokeStaticWithInt(void* method, int argument) override
    {
        LoopRecord(method == &m_Method && argument == 1 ? "SendMouseEvents" : "?");
    }

private:
    int m_Method = 0;
};

TEST_F(PlayerLoopTest, MouseEventsAreSentAfterTheGUIUpdateWhenTheGameUsesThem)
{
    LoopTestScripting scripting;
    SetScriptingStaticCalls(&scripting);
    // Mouse events are still off here, so these frames make no lookup and the first one falls into
    // the frames that are counted.
    Prime();
    struct Case
    {
        bool usesMouseEvents;
        bool playing;
        int sent;
    };
    int lookups = 0;
    // Sending needs both a game that uses the events and a world that plays. Each case runs two
    // frames, so the first case sends twice but may look the method up once.
    for (const Case& c : {Case{true, true, 1}, Case{false, true, 0}, Case{true, false, 0}})
    {
        m_Build->SetUsesOnMouseEvents(c.usesMouseEvents);
        SetWorldStoppedForTests(!c.playing);
        for (int frame = 0; frame < 2; ++frame)
        {
            LoopTrace trace = Frame(0);
            lookups +=
                int(std::count(trace.begin(), trace.end(), "LookupClass QueltEngine.dll QueltEngine.SendMouseEvents"));
            // The lookups happen inside the first sending frame and would sit between
            // "IMGUIUpdate" and the call. They are removed, after being counted, so the neighbours
            // can be compared in the same way in both frames. The search for the call comes after
            // this, because erasing invalidates earlier iterators.
            trace.erase(std::remove_if(trace.begin(), trace.end(),
                                       [](const std::string& e)
                                       { return e.rfind("LookupClass", 0) == 0 || e.rfind("FindMethod", 0) == 0; }),
                        trace.end());
            const auto sent = std::find(trace.begin(), trace.end(), "SendMouseEvents");
            EXPECT_EQ(c.sent, std::count(trace.begin(), trace.end(), "SendMouseEvents")) << c.usesMouseEvents;
            if (sent != trace.end())
            {
                EXPECT_EQ("IMGUIUpdate", *(sent - 1));
                EXPECT_EQ("NavMeshPreUpdate", *(sent + 1));
            }
        }
    }
    // Looked up once, not every frame.
    EXPECT_EQ(1, lookups);
    SetScriptingStaticCalls(nullptr);
}

} // namespace
