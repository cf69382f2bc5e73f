#pragma once
// The internal calls of "QueltEngine.Time" (the time manager's clocks and
// setters) and "QueltEngine.Random" (one process-wide generator). All
// static; main thread.

#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"

namespace TimeICalls
{
float get_time();
float get_timeSinceLevelLoad();
float get_deltaTime();
float get_smoothDeltaTime();
float get_fixedTime();
float get_unscaledTime();
float get_unscaledDeltaTime();
float get_fixedDeltaTime();
void set_fixedDeltaTime(float value);
float get_maximumDeltaTime();
void set_maximumDeltaTime(float value);
float get_timeScale();
void set_timeScale(float value);
int get_frameCount();
int get_renderedFrameCount();
float get_realtimeSinceStartup();
int get_captureFramerate();
void set_captureFramerate(int value);
} // namespace TimeICalls

namespace RandomICalls
{
int get_seed();
void set_seed(int seed);
float get_value();
float Range(float min, float max);
int RandomRangeInt(int min, int max);
void INTERNAL_get_onUnitSphere(Vector3f* out);
void INTERNAL_get_insideUnitSphere(Vector3f* out);
void GetRandomUnitCircle(Vector2f* out);
void INTERNAL_get_rotation(Quaternionf* out);
void INTERNAL_get_rotationUniform(Quaternionf* out);
} // namespace RandomICalls
