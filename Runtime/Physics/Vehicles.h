#pragma once
// The module-wide registry of the kit vehicles (one per Rigidbody that carries
// wheel colliders) and their step: once per fixed step, before the kit scene
// steps, every wheel's suspension ray goes out in one batch and all vehicles
// advance. Each vehicle's shapes and wheels carry (its number + 1) << 16 in
// word 2 of their query filter data, so that its rays skip its own shapes;
// the tags are written again only for vehicles marked dirty. The registry
// lives with the main scene. Main thread only.

#include "Compat/PhysicsKit/VehicleKit.h"

class Collider;

// Appends the vehicle with its wheel results; answers its number.
int RegisterVehicle(PhysicsKit::VehicleNoDrive* vehicle, uint32_t resultCount, PhysicsKit::WheelQueryResult* results);
// The last vehicle takes the freed number (its body learns it).
void UnregisterVehicle(int number);
void MarkVehicleDirty(int number);
// A collider's kit shape goes away: wheels resting on it are in the air.
void ForgetShapeInWheelResults(const Collider& collider);
void StepVehicles(float step);

// With the main scene: the starting sizes, and everything freed (bodies and
// wheels told they have no vehicle any more).
void PrepareVehicleRegistry();
void ReleaseVehicleRegistry();

// Views for tests.
uint32_t GetVehicleCount();
PhysicsKit::VehicleNoDrive* GetVehicle(int number);
uint32_t GetVehicleWheelTotal();
uint32_t GetVehicleRaycastCapacity();
// The rounding of the totals: (total + wheels + 3) & ~3 on registering.
uint32_t VehicleTotalAfterRegistering(uint32_t total, uint32_t wheels);
uint32_t VehicleTotalAfterUnregistering(uint32_t total, uint32_t wheels);
