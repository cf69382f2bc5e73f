#pragma once
// TimeManager: the player's clock. Owns the fixed, frame and active time
// tracks, the frame counters, the real time since start-up and since the last
// level load, and the frame pacing boundary. Each frame Update advances frame
// time from the real clock (GetTimeManagerClock), scaled and clamped; the
// player loop then calls StepFixedTime until it answers false. Its three
// project settings live in "globalgamemanagers"; its whole live state moves
// through VirtualTransferState between the nodes of a cluster.
// Main thread only (other threads may read the values without a lock).

#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

#include <cstdint>

// One set of time values.
struct TimeTrack
{
    double currentTime;
    double previousTime; // currentTime before the last advance
    float deltaTime;     // for the fixed track: the fixed timestep
    float smoothDeltaTime;
    float smoothingWeight;
    float inverseDeltaTime;
};

// 1 / x, or 1 when x is not above 1e-5.
float CalcInvDeltaTime(float x);

class TimeManager : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(TimeManager, GlobalGameManager, ClassID(TimeManager), "TimeManager")
public:
    // Installs the load operations' level-loaded step; called at engine start-up.
    static void InitializeClass();
    static void CleanupClass();
    // Bytes of the live-state stream.
    static constexpr int kStateStreamSize = 173;

    TimeManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TimeManager() override = default;

    // Object overrides.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;

    // Once per frame, after WaitForFrameRate.
    virtual void Update();
    // True: run one fixed step now (the active track shows fixed time);
    // false ends the fixed-step loop (the active track shows frame time).
    bool StepFixedTime();
    // Restarts all clocks at 0.
    void ResetTime(bool playing);
    // A non-additive level load has finished.
    void NotifyLevelLoaded();
    // The pause state changed: the next Update advances by a nominal step.
    void MarkFirstFrameAfterPause() { m_ResumeStep = true; }
    // Sleeps and polls the clock until one frame at framesPerSecond has
    // passed since the previous boundary; nothing when fps <= 0.
    void WaitForFrameRate(float framesPerSecond);

    // Script setters.
    void SetTimeScale(float scale);
    void SetFixedDeltaTime(float fixedDeltaTime);
    void SetMaximumDeltaTime(float maximumDeltaTime);
    void SetCaptureFramerate(int32_t framesPerSecond) { m_CaptureFramerate = framesPerSecond; }
    // Written by the player loop's frame pacing step (0 when vsync is off).
    void SetVSyncFrameRate(int32_t framesPerSecond) { m_VSyncFrameRate = framesPerSecond; }

    // Script reads.
    double GetCurTime() const { return m_ActiveTrack.currentTime; }
    double GetTimeSinceLevelLoad() const { return m_ActiveTrack.currentTime + m_SinceLevelLoadOffset; }
    float GetDeltaTime() const { return m_ActiveTrack.deltaTime; }
    float GetSmoothDeltaTime() const { return m_ActiveTrack.smoothDeltaTime; }
    double GetFixedTime() const { return m_FixedTrack.currentTime; }
    float GetFixedDeltaTime() const { return m_FixedTrack.deltaTime; }
    double GetUnscaledTime() const { return m_UnscaledTime; }
    double GetUnscaledDeltaTime() const { return m_UnscaledDeltaTime; }
    float GetMaximumDeltaTime() const { return m_MaximumDeltaTime; }
    float GetTimeScale() const { return m_TimeScale; }
    int32_t GetFrameCount() const { return m_FrameCount; }
    int32_t GetRenderedFrameCount() const { return m_RenderedFrameCount; }
    int32_t GetCaptureFramerate() const { return m_CaptureFramerate; }
    int32_t GetVSyncFrameRate() const { return m_VSyncFrameRate; }
    bool IsUsingFixedTimeStep() const { return m_InFixedStep; }
    double GetRealtimeSinceStartup() const;
    double GetLastFramePacingTime() const { return m_LastFramePacingTime; }

    const TimeTrack& GetFixedTrack() const { return m_FixedTrack; }
    const TimeTrack& GetFrameTrack() const { return m_FrameTrack; }
    const TimeTrack& GetActiveTrack() const { return m_ActiveTrack; }

    // The live state in the native byte order, 173 packed bytes. A stream
    // too short for the whole state is refused and leaves the state as it
    // was.
    void VirtualTransferState(StreamedBinaryRead<false>& transfer);
    void VirtualTransferState(StreamedBinaryWrite<false>& transfer);

    QUELT_DECLARE_OBJECT_SERIALIZE()
    // "Fixed Timestep", "Maximum Allowed Timestep", "m_TimeScale": three
    // floats. Defined in TimeManager.cpp, the only place that instantiates it.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    template <class TransferFunction> void TransferState(TransferFunction& transfer);
    void SetFixedTimestep(float fixedTimestep);

    TimeTrack m_FixedTrack;
    TimeTrack m_FrameTrack;
    TimeTrack m_ActiveTrack;
    bool m_SkipNextUpdate;
    bool m_ResumeStep;
    bool m_HoldFirstFixedStep;
    int32_t m_FrameCount;
    int32_t m_RenderedFrameCount;
    int32_t m_Reserved;
    int32_t m_CaptureFramerate;
    double m_GameTimeOrigin;
    double m_StartupRealTime;
    double m_SinceLevelLoadOffset;
    double m_UnscaledTime;
    double m_UnscaledDeltaTime;
    bool m_Frozen;
    bool m_InFixedStep;
    float m_TimeScale;
    float m_MaximumDeltaTime;
    double m_LastFramePacingTime;
    int32_t m_VSyncFrameRate;
};

TimeManager& GetTimeManager();
