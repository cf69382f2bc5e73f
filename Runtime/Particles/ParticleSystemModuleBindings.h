#pragma once
// The script forms of curve, gradient and burst values that the module
// calls exchange by pointer, their conversions, and the module calls'
// registration. Main thread.

#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Particles/EmissionModule.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/InitialModule.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystemCurves.h"

#include <cstddef>
#include <cstdint>

struct ScriptMinMaxCurve
{
    int32_t mode;
    float curveScalar;
    ScriptingObjectPtr curveMin;
    ScriptingObjectPtr curveMax;
    float constantMin;
    float constantMax;
};

struct ScriptMinMaxGradient
{
    int32_t mode;
    ScriptingObjectPtr gradientMin;
    ScriptingObjectPtr gradientMax;
    float colorMin[4];
    float colorMax[4];
};

// A script particle and which of its fields the script set.
struct ScriptEmitRecord
{
    ParticleSystemParticle particle;
    bool positionSet;
    bool velocitySet;
    bool axisOfRotationSet;
    bool rotationSet;
    bool angularVelocitySet;
    bool startSizeSet;
    bool startColorSet;
    bool randomSeedSet;
    bool startLifetimeSet;
};
uint32_t ParticleEmitFlagsOf(const ScriptEmitRecord& record);
static_assert(sizeof(ScriptEmitRecord) == 124, "a script emit record is a particle and nine flags");

struct ScriptBurst
{
    float time;
    uint16_t minCount;
    uint16_t maxCount;
};

void MinMaxCurveFromScript(MinMaxCurve& curve, const ScriptMinMaxCurve& value);
// Writes the mode, and the constants in modes 0 and 3; other modes log.
void MinMaxCurveToScript(const MinMaxCurve& curve, ScriptMinMaxCurve& value);
void MinMaxGradientFromScript(MinMaxGradient& gradient, const ScriptMinMaxGradient& value);
// Writes the mode, and the colours in modes 0 and 2; other modes log.
void MinMaxGradientToScript(const MinMaxGradient& gradient, ScriptMinMaxGradient& value);
// The first count (all for a negative count or one past the length, at
// most four) of length bursts; the count stored.
int SetParticleSystemBursts(EmissionModule& emission, const ScriptBurst* bursts, int64_t length, int count);

void RegisterParticleSystemModuleInternalCalls();
size_t GetParticleSystemModuleInternalCallCount();
const char* GetParticleSystemModuleInternalCallName(size_t i);
