/*
 * Forwards both time queries to the installed function pointers, answering 0.0 for a pointer that
 * is null.
 */
#include "Runtime/Lighting/SceneComponentTime.h"

namespace
{
SceneComponentClock gClock;
}

void SetSceneComponentClock(const SceneComponentClock& clock)
{
    gClock = clock;
}

double GetSceneComponentCurrentTime()
{
    return gClock.currentTime != nullptr ? gClock.currentTime() : 0.0;
}

double GetSceneComponentTimeSinceLevelLoad()
{
    return gClock.timeSinceLevelLoad != nullptr ? gClock.timeSinceLevelLoad() : 0.0;
}
