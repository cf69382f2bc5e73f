/*
 * Advances the game clock once a frame and lets a second clock follow it in fixed steps. Update
 * derives the new frame time from the real clock, limited and scaled; StepFixedTime is then meant
 * to be repeated until it returns false. Each publishes the track it worked on as the active one,
 * so the active track shows fixed time during fixed steps and frame time otherwise. ResetTime and
 * NotifyLevelLoaded set flags that keep a long wait from becoming one large step.
 */
#include "Runtime/Player/TimeManager.h"

#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Player/TimeManagerClock.h"
#include "Runtime/Serialization/LoadOperationHooks.h"

#include <cmath>

QUELT_REGISTER_CORE_CLASS(TimeManager, &TimeManager::InitializeClass, nullptr, &TimeManager::CleanupClass);

namespace
{
constexpr float kDefaultFixedTimestep = 0.02f;
constexpr float kDefaultMaximumDeltaTime = 1.0f / 3.0f;
constexpr float kDefaultTimeScale = 1.0f;
constexpr float kMinimumFixedTimestep = 0.0001f;
constexpr float kMaximumFixedTimestep = 10.0f;
constexpr float kMaximumTimeScale = 100.0f;
// The step of the first frame after a pause or a level load.
constexpr float kNominalFrameStep = 0.02f;
// Used when the clock has barely moved, so that game time still advances at any scale above 0.
constexpr float kMinimumFrameStep = 1e-5f;
// Polls of the clock between checks that it still moves.
constexpr int kPollsPerClockCheck = 1000;

// The stored meta flag of the three settings.
constexpr uint32_t kSettingFieldFlags = 0x800;

float ClampFixedTimestep(float x)
{
    return x < kMinimumFixedTimestep ? kMinimumFixedTimestep : (x > kMaximumFixedTimestep ? kMaximumFixedTimestep : x);
}

template <class TransferFunction> void TransferTrack(TransferFunction& transfer, TimeTrack& track)
{
    // Reading and writing share this order; moving a field changes the stream for both.
    transfer.TransferBasicData(track.currentTime);
    transfer.TransferBasicData(track.previousTime);
    transfer.TransferBasicData(track.deltaTime);
    transfer.TransferBasicData(track.smoothDeltaTime);
    transfer.TransferBasicData(track.smoothingWeight);
    transfer.TransferBasicData(track.inverseDeltaTime);
}

// Flags travel as one byte each; reading maps any non-zero byte to true.
template <class TransferFunction> void TransferFlag(TransferFunction& transfer, bool& flag)
{
    uint8_t byte = flag ? 1 : 0;
    transfer.TransferBasicData(byte);
    flag = byte != 0;
}
} // namespace

// Steps of 1e-5 or less give 1 instead of a huge or infinite value: 0.02 gives 50, 0 gives 1.
float CalcInvDeltaTime(float x)
{
    return x > 1e-5f ? 1.0f / x : 1.0f;
}

TimeManager::TimeManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_FixedTrack(), m_FrameTrack(), m_ActiveTrack(), m_SkipNextUpdate(false),
      m_ResumeStep(false), m_HoldFirstFixedStep(false), m_FrameCount(0), m_RenderedFrameCount(0), m_Reserved(0),
      m_CaptureFramerate(0), m_GameTimeOrigin(0), m_StartupRealTime(0), m_SinceLevelLoadOffset(0), m_UnscaledTime(0),
      m_UnscaledDeltaTime(0), m_Frozen(false), m_InFixedStep(false), m_TimeScale(kDefaultTimeScale),
      m_MaximumDeltaTime(kDefaultMaximumDeltaTime), m_LastFramePacingTime(0), m_VSyncFrameRate(-1)
{
    // Must be set before ResetTime, which divides by it.
    m_FixedTrack.deltaTime = kDefaultFixedTimestep;
    ResetTime(Quelt::GameObject::IsWorldPlaying());
}

// Of this class's own fields only the three stored settings return to their defaults; the running
// clocks are left alone.
void TimeManager::Reset()
{
    GlobalGameManager::Reset();
    m_FixedTrack.deltaTime = kDefaultFixedTimestep;
    m_MaximumDeltaTime = kDefaultMaximumDeltaTime;
    m_TimeScale = kDefaultTimeScale;
}

void TimeManager::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    // Stored values come from files: a NaN or zero timestep would make every
    // fixed step due forever, a NaN scale would stop time for good.
    if (std::isnan(m_FixedTrack.deltaTime))
        m_FixedTrack.deltaTime = kDefaultFixedTimestep;
    m_FixedTrack.deltaTime = ClampFixedTimestep(m_FixedTrack.deltaTime);
    // Negated so that a NaN maximum is replaced too. It needs the clamped timestep: with a step of
    // 10 and a maximum of 0.33, the maximum becomes 10.
    if (!(m_MaximumDeltaTime >= m_FixedTrack.deltaTime))
        m_MaximumDeltaTime = m_FixedTrack.deltaTime;
    if (std::isnan(m_TimeScale))
        m_TimeScale = kDefaultTimeScale;
    else if (m_TimeScale < 0.0f)
        m_TimeScale = 0.0f;
    else if (m_TimeScale > kMaximumTimeScale)
        m_TimeScale = kMaximumTimeScale;
}

void TimeManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    GlobalGameManager::AwakeFromLoad(mode);
    // The loader does not always run the consistency pass; the clock must
    // never start from settings that hang the fixed-step loop.
    CheckConsistency();
    // Loading sets only the step itself, so the values derived from it are refreshed here. The
    // division is finite because the step is now at least 0.0001.
    m_FixedTrack.smoothDeltaTime = m_FixedTrack.deltaTime;
    m_FixedTrack.inverseDeltaTime = 1.0f / m_FixedTrack.deltaTime;
}

// Restarts the clocks at zero from the present moment. While playing, the delta reads 0.02 and its
// inverse 50 before the first update; otherwise both are 0. The fixed timestep, the time scale and
// the frozen flag are kept.
void TimeManager::ResetTime(bool playing)
{
    m_FrameTrack.currentTime = 0.0;
    m_FrameTrack.previousTime = 0.0;
    m_FrameTrack.deltaTime = playing ? 0.02f : 0.0f;
    m_FrameTrack.inverseDeltaTime = playing ? 50.0f : 0.0f;
    m_FrameTrack.smoothDeltaTime = 0.0f;
    m_FrameTrack.smoothingWeight = 0.0f;
    m_ActiveTrack = m_FrameTrack;

    m_FixedTrack.currentTime = 0.0;
    m_FixedTrack.previousTime = 0.0;
    m_FixedTrack.inverseDeltaTime = 1.0f / m_FixedTrack.deltaTime;

    // The first Update then only uses up the skip, and the second advances by the nominal step
    // instead of the real time that went by.
    m_SkipNextUpdate = true;
    m_ResumeStep = true;
    m_HoldFirstFixedStep = true;
    m_FrameCount = 0;
    m_RenderedFrameCount = 0;
    m_SinceLevelLoadOffset = 0.0;
    m_CaptureFramerate = 0;
    m_UnscaledTime = 0.0;
    m_UnscaledDeltaTime = 0.0;
    // One reading serves both origins, so game time and real time start at the same instant.
    const double now = GetTimeManagerClock().GetTimeSinceStartup();
    m_GameTimeOrigin = now;
    m_StartupRealTime = now;
}

// Chooses the new game time by precedence: capture rate, skipped frame, resumed step, then
// measured time. The frame counters also advance when time is frozen or the frame is skipped.
void TimeManager::Update()
{
    ++m_FrameCount;
    ++m_RenderedFrameCount;
    if (m_Frozen)
        return;

    const double now = GetTimeManagerClock().GetTimeSinceStartup();
    const double real = now - m_StartupRealTime;
    // Neither limited nor scaled, and taken before the skip below, so the real time of a skipped
    // frame still counts here.
    m_UnscaledDeltaTime = real - m_UnscaledTime;
    m_UnscaledTime = real;

    const double cur = m_FrameTrack.currentTime;
    const float scale = m_TimeScale;
    double time;
    // The step ignores the clock: a rate of 25 at scale 1 gives 0.04 s a frame. As this comes
    // first, a pending skip stays set during capture.
    if (m_CaptureFramerate > 0)
        time = cur + double((1.0f / float(m_CaptureFramerate)) * scale);
    else if (m_SkipNextUpdate)
    {
        m_SkipNextUpdate = false;
        return;
    }
    else if (m_ResumeStep)
        time = cur + double(scale * kNominalFrameStep);
    else
    {
        // Each advance sets the origin to the clock minus game time, so the difference from cur is
        // the real time since then, whatever the scale was.
        const double raw = now - m_GameTimeOrigin;
        const double elapsed = raw - cur;
        // The limit applies before the scale: a 2 s frame with a maximum of 1/3 and scale 0.5
        // advances by about 0.167 s.
        if (elapsed > double(m_MaximumDeltaTime))
            time = cur + double(m_MaximumDeltaTime * scale);
        else if (elapsed < double(kMinimumFrameStep))
            time = cur + double(scale * kMinimumFrameStep);
        else if (std::fabs(scale - 1.0f) <= 1e-6f)
            time = raw;
        else
            time = cur + double(float(elapsed) * scale);
    }

    m_FrameTrack.previousTime = cur;
    m_FrameTrack.currentTime = time;
    m_FrameTrack.deltaTime = float(time - cur);
    m_FrameTrack.inverseDeltaTime = CalcInvDeltaTime(m_FrameTrack.deltaTime);

    // From 0 the weight goes 0.2, 0.36, 0.488 and on toward 1, so the share of the new delta goes
    // 1, 0.56, 0.41 and on toward 0.2. The first frame thus counts fully and later ones blend in.
    const float weight = m_FrameTrack.smoothingWeight * 0.8f + 0.2f;
    m_FrameTrack.smoothingWeight = weight;
    const float share = 0.2f / weight;
    m_FrameTrack.smoothDeltaTime = (1.0f - share) * m_FrameTrack.smoothDeltaTime + share * m_FrameTrack.deltaTime;

    m_ActiveTrack = m_FrameTrack;
    // Time cut off by the limit is dropped, not caught up: with the clock at 12 and game time at
    // 10.5 the origin becomes 1.5, and the next frame measures only its own length.
    m_GameTimeOrigin = now - time;

    if (m_ResumeStep)
    {
        m_ResumeStep = false;
        // The next frame's smoothed value is then its raw delta.
        m_FrameTrack.smoothingWeight = 0.0f;
    }
}

// Takes one fixed step if it is due. With fixed time 0, a step of 0.02 and frame time 0.05, two
// calls move to 0.02 and 0.04; the third returns false because 0.06 lies past 0.05, and makes the
// frame track active again.
bool TimeManager::StepFixedTime()
{
    if (m_FixedTrack.currentTime + double(m_FixedTrack.deltaTime) > m_FrameTrack.currentTime && !m_HoldFirstFixedStep)
    {
        m_InFixedStep = false;
        m_ActiveTrack = m_FrameTrack;
        return false;
    }
    m_FixedTrack.previousTime = m_FixedTrack.currentTime;
    // The held step after a reset runs at time 0: it counts as a step but does not move the clock,
    // and it runs even when no full step is due.
    if (!m_HoldFirstFixedStep)
        m_FixedTrack.currentTime += double(m_FixedTrack.deltaTime);
    m_InFixedStep = true;
    m_HoldFirstFixedStep = false;
    m_ActiveTrack = m_FixedTrack;
    return true;
}

// Without a capture rate, the next update is skipped and the one after takes the nominal step, so
// loading time stays out of game time. Adding the offset to the current time gives 0 at this
// moment.
void TimeManager::NotifyLevelLoaded()
{
    m_SkipNextUpdate = true;
    m_ResumeStep = true;
    m_SinceLevelLoadOffset = -m_FrameTrack.currentTime;
}

// A value out of range is reported and the old scale stays, whereas CheckConsistency clamps it.
void TimeManager::SetTimeScale(float scale)
{
    // Written so that NaN fails the test too.
    if (scale >= 0.0f && scale <= kMaximumTimeScale)
        m_TimeScale = scale;
    else
        ErrorString("Time.timeScale is out of range. Needs to be between 0 and 100.");
}

// Expects a value already in range, since it stores it and divides by it unchecked.
// SetFixedDeltaTime clamps before calling this.
void TimeManager::SetFixedTimestep(float fixedTimestep)
{
    m_FixedTrack.deltaTime = fixedTimestep;
    m_FixedTrack.smoothDeltaTime = fixedTimestep;
    m_FixedTrack.inverseDeltaTime = 1.0f / fixedTimestep;
}

void TimeManager::SetFixedDeltaTime(float fixedDeltaTime)
{
    // A NaN would make every fixed step due forever: it is ignored.
    if (std::isnan(fixedDeltaTime))
        return;
    const float x = ClampFixedTimestep(fixedDeltaTime);
    SetFixedTimestep(x);
    // The maximum must cover at least one fixed step: a step of 0.5 raises a maximum of 0.33 to
    // 0.5.
    if (m_MaximumDeltaTime < x)
        m_MaximumDeltaTime = x;
}

void TimeManager::SetMaximumDeltaTime(float maximumDeltaTime)
{
    // A NaN would switch the clamping of long frames off: it is ignored.
    if (std::isnan(maximumDeltaTime))
        return;
    m_MaximumDeltaTime = maximumDeltaTime < m_FixedTrack.deltaTime ? m_FixedTrack.deltaTime : maximumDeltaTime;
}

// Reads the clock at each call, so the result moves within a frame, unlike m_UnscaledTime.
double TimeManager::GetRealtimeSinceStartup() const
{
    return GetTimeManagerClock().GetTimeSinceStartup() - m_StartupRealTime;
}

// Holds the caller until one frame's length has passed since the last pacing time, by one sleep
// and then by polling. A rate of 0 or less does not wait and restarts the pace from now.
void TimeManager::WaitForFrameRate(float framesPerSecond)
{
    ITimeManagerClock& clock = GetTimeManagerClock();
    const double now = clock.GetTimeSinceStartup();
    if (framesPerSecond <= 0.0f)
    {
        m_LastFramePacingTime = now;
        return;
    }
    // 50 frames a second give 0.02 - 0.0001 = 0.0199 s.
    const double frameTime = 1.0 / double(framesPerSecond) - 0.0001;
    if (std::fabs(float(now) - float(m_LastFramePacingTime)) <= 1e-6f && IsInteractiveSession())
    {
        m_LastFramePacingTime = now;
        return;
    }
    const double elapsed = now - m_LastFramePacingTime;
    // A late frame starts a new pace from now, so the following frames are not shortened to catch
    // up.
    if (frameTime <= elapsed)
    {
        m_LastFramePacingTime = now;
        return;
    }

    // The polling below makes up for a sleep that ends early.
    clock.Sleep(frameTime - elapsed);
    double lastChecked = clock.GetTimeSinceStartup();
    for (int polls = 1;; ++polls)
    {
        const double t = clock.GetTimeSinceStartup();
        if (t - m_LastFramePacingTime >= frameTime)
            break;
        if (polls % kPollsPerClockCheck == 0)
        {
            if (t == lastChecked)
            {
                // A clock that stopped would hold the frame forever.
                m_LastFramePacingTime = t;
                return;
            }
            lastChecked = t;
        }
    }
    // The boundary moves by exactly one frame, not to the clock, so that the
    // pace holds on average.
    m_LastFramePacingTime += frameTime;
}

// One body reads and writes the running state, so both directions agree on the order. A change of
// order, type or number of fields alters the stream and the size that must be available before a
// read.
template <class TransferFunction> void TimeManager::TransferState(TransferFunction& transfer)
{
    TransferFlag(transfer, m_SkipNextUpdate);
    TransferFlag(transfer, m_ResumeStep);
    TransferFlag(transfer, m_HoldFirstFixedStep);
    transfer.TransferBasicData(m_FrameCount);
    transfer.TransferBasicData(m_RenderedFrameCount);
    // The reserved field travels but always stays 0 here.
    int32_t reserved = m_Reserved;
    // Works on a copy, so a value that was read is dropped.
    transfer.TransferBasicData(reserved);
    transfer.TransferBasicData(m_CaptureFramerate);
    transfer.TransferBasicData(m_GameTimeOrigin);
    transfer.TransferBasicData(m_StartupRealTime);
    transfer.TransferBasicData(m_SinceLevelLoadOffset);
    transfer.TransferBasicData(m_UnscaledTime);
    transfer.TransferBasicData(m_UnscaledDeltaTime);
    TransferFlag(transfer, m_Frozen);
    TransferFlag(transfer, m_InFixedStep);
    transfer.TransferBasicData(m_TimeScale);
    transfer.TransferBasicData(m_MaximumDeltaTime);
    transfer.TransferBasicData(m_LastFramePacingTime);
    TransferTrack(transfer, m_FrameTrack);
    TransferTrack(transfer, m_FixedTrack);
    TransferTrack(transfer, m_ActiveTrack);
}

void TimeManager::VirtualTransferState(StreamedBinaryRead<false>& transfer)
{
    // CheckAvailable logs the corrupted stream; the state stays whole.
    if (!transfer.GetCachedReader().CheckAvailable(kStateStreamSize))
        return;
    TransferState(transfer);
}

void TimeManager::VirtualTransferState(StreamedBinaryWrite<false>& transfer)
{
    TransferState(transfer);
}

// Only the three settings are stored this way; the running clocks go through TransferState.
template <class TransferFunction> void TimeManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_FixedTrack.deltaTime, "Fixed Timestep", kSettingFieldFlags);
    transfer.Transfer(m_MaximumDeltaTime, "Maximum Allowed Timestep", kSettingFieldFlags);
    transfer.Transfer(m_TimeScale, "m_TimeScale", kSettingFieldFlags);
}

// Every transfer kind but the big-endian writer, which stores nothing.
void TimeManager::VirtualRedirectTransfer(StreamedBinaryWrite<true>&) {}
void TimeManager::VirtualRedirectTransfer(StreamedBinaryRead<true>& transfer)
{
    TransferObjectRoot(transfer, *this);
}
void TimeManager::VirtualRedirectTransfer(StreamedBinaryRead<false>& transfer)
{
    TransferObjectRoot(transfer, *this);
}
void TimeManager::VirtualRedirectTransfer(StreamedBinaryWrite<false>& transfer)
{
    TransferObjectRoot(transfer, *this);
}
QUELT_IMPLEMENT_REDIRECT_PROXY(TimeManager)
QUELT_IMPLEMENT_REDIRECT_SAFE(TimeManager)
QUELT_IMPLEMENT_REDIRECT_REMAP(TimeManager)

TimeManager& GetTimeManager()
{
    // Dereferences the pointer without a test, so call it only when the time manager exists.
    return static_cast<TimeManager&>(*GetManagerFromContext(ManagerContext::kTimeManager));
}

namespace
{
void NotifyTimeManagerLevelLoaded()
{
    // No time manager before the global managers are loaded (tests, tools).
    Object* manager = GetManagerPtrFromContext(ManagerContext::kTimeManager);
    // The context hands out a plain Object, so its class is checked before the cast.
    if (manager != nullptr && manager->IsDerivedFrom(TimeManager::GetClassIDStatic()))
        static_cast<TimeManager*>(manager)->NotifyLevelLoaded();
}
} // namespace

void TimeManager::InitializeClass()
{
    // The hook looks the manager up at each call, so it can be set before one exists.
    LoadOperationHooks::SetNotifyLevelLoaded(&NotifyTimeManagerLevelLoaded);
}

void TimeManager::CleanupClass()
{
    // Cleared only while it is still this function, so a hook set by someone else stays.
    if (LoadOperationHooks::GetNotifyLevelLoaded() == &NotifyTimeManagerLevelLoaded)
        LoadOperationHooks::SetNotifyLevelLoaded(nullptr);
}
