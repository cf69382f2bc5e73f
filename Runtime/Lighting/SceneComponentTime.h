#pragma once
// The time manager's clocks as the scene components read them (trail point
// times, wind pulses). The player installs them at start-up; without them no
// time passes. Main thread only.

struct SceneComponentClock
{
    // The frame's current time, seconds.
    double (*currentTime)() = nullptr;
    // Seconds since the scene was loaded.
    double (*timeSinceLevelLoad)() = nullptr;
};

void SetSceneComponentClock(const SceneComponentClock& clock);
double GetSceneComponentCurrentTime();
double GetSceneComponentTimeSinceLevelLoad();
