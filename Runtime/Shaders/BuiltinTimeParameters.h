#pragma once
// The built-in time and colour-space vectors that shaders read ("_Time",
// "_SinTime", "_CosTime", "_PiTime", "quelt_DeltaTime" and the colour-space
// constants), written straight into the device's built-in block. Run when
// graphics start and at the start of every camera's shader set-up, so every
// camera of a frame sees the same values. Main thread.

// What the values are made of; the player runtime installs the query at
// start-up (the time manager). Without one every time reads 0.
struct BuiltinTimeValues
{
    double timeSinceLevelLoad = 0.0;
    float deltaTime = 0.0f;
    float smoothDeltaTime = 0.0f;
};
typedef BuiltinTimeValues (*BuiltinTimeQuery)();
void SetBuiltinTimeQuery(BuiltinTimeQuery query);

// A negative time means now: the time since the level was loaded.
void UpdateBuiltinTimeParameters(float time);
