#pragma once
// A delayed-call clock that tests set by hand: the frame time, the fixed-step
// time (read as the current time while a fixed step runs) and the frame
// count.

#include "Runtime/Objects/Behaviours/DelayedCallManager.h"

class DelayedCallTestClock : public IDelayedCallTimeSource
{
public:
    double GetFixedTime() const override { return fixedTime; }
    double GetFrameTime() const override { return frameTime; }
    double GetCurTime() const override { return inFixedStep ? fixedTime : frameTime; }
    int32_t GetFrameCount() const override { return frame; }

    void NextFrame(double dt)
    {
        frameTime += dt;
        ++frame;
    }

    double frameTime = 0.0;
    double fixedTime = 0.0;
    bool inFixedStep = false;
    int32_t frame = 0;
};
