#pragma once
// The particle module's frame driver (ParticleSystemManager.cpp): the list of
// systems to simulate, the update jobs in two groups and the join before
// anything reads particles, and the clock the systems step by. Main thread
// only; the jobs touch only their own system.

#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstdint>

class ParticleSystem;

namespace ParticleSystemDriver
{
void BeginUpdateAll();
void EndUpdateAll();
void AddToActiveList(ParticleSystem& system);
// Shares the frame's raycast budget among the world-collision systems.
void AssignRaycastBudgets(int64_t budget);
void RemoveFromActiveList(ParticleSystem& system);
int GetActiveCount();
ParticleSystem* GetActive(int index);
bool JobsInFlight();
// The CPU fence the geometry pass left with the device: particle data does
// not change before the device has passed it.
void SetPendingFence(uint32_t fence);
uint32_t GetPendingFence();
void CreateManager();
// The frame's and the fixed delta time: the time manager's, or the given
// values while an override is set (tests drive frames without one).
float FrameDeltaTime();
float FixedDeltaTime();
double CurrentTime();
void SetTimeOverride(bool enabled, float frameDeltaTime = 0.0f, float fixedDeltaTime = 0.02f, double currentTime = 0.0);
void DestroyManager();
// Jobs scheduled by the last BeginUpdateAll, in scheduling order (tests).
const dynamic_array<ParticleSystem*>& GetLastScheduleOrder();
} // namespace ParticleSystemDriver
