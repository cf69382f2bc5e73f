/*
 * Keeps all vehicles in one registry and advances them together: StepVehicles refreshes filter
 * tags, casts the suspension rays in one batch and then updates the vehicles. A vehicle's number
 * is its index in the registry's arrays, so removing one moves the last into the gap and tells
 * that one's body its new number. The number also goes into the filter data of the vehicle's
 * shapes and wheels, so each change of number marks the vehicle dirty until the next step.
 * PrepareVehicleRegistry sets up the storage and ReleaseVehicleRegistry releases the vehicles and
 * their batch query.
 */
#include "Runtime/Physics/Vehicles.h"

#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/CollisionFiltering.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/WheelCollider.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
constexpr uint32_t kStartingVehicles = 256;
constexpr uint32_t kStartingRaycasts = 128;

// vehicles and results run in parallel and must change together. A number is listed in dirty at
// most once, guarded by its bit in dirtyBits. raycasts and query are both sized for capacity.
struct VehicleRegistry
{
    std::vector<PhysicsKit::VehicleNoDrive*> vehicles;
    std::vector<PhysicsKit::VehicleWheelQueryResults> results;
    std::vector<int> dirty;
    std::vector<bool> dirtyBits;
    uint32_t totalWheels = 0;
    uint32_t capacity = 0;
    std::vector<PhysicsKit::VehicleRaycastResult> raycasts;
    std::unique_ptr<PhysicsKit::VehicleBatchQuery> query;
    PhysicsKit::VehicleFrictionTable friction;
};
VehicleRegistry gRegistry;

uint32_t RoundDown4(uint32_t value)
{
    return value & ~3u;
}

void MarkDirty(int number)
{
    // A body without a vehicle has the number -1, so callers need not test for it.
    if (number < 0)
        return;
    if (size_t(number) >= gRegistry.dirtyBits.size())
        gRegistry.dirtyBits.resize(size_t(number) + 1, false);
    if (!gRegistry.dirtyBits[size_t(number)])
    {
        gRegistry.dirty.push_back(number);
        gRegistry.dirtyBits[size_t(number)] = true;
    }
}

uint32_t WithTag(uint32_t word2, uint32_t tag)
{
    // Keeps the lower half and replaces the upper, so the tag must have its low 16 bits clear:
    // 0x10005 with tag 0x30000 gives 0x30005.
    return (word2 & 0xFFFFu) | tag;
}

void MakeBatchQuery(uint32_t capacity)
{
    gRegistry.query.reset();
    gRegistry.raycasts.assign(capacity, PhysicsKit::VehicleRaycastResult());
    gRegistry.capacity = capacity;
    // Without a scene the query stays null although the capacity is set. StepVehicles sees the
    // null and tries again.
    if (PhysicsKit::Scene* scene = GetPhysicsScene())
        gRegistry.query = std::make_unique<PhysicsKit::VehicleBatchQuery>(
            *scene, [](PhysicsKit::FilterData q, PhysicsKit::FilterData s) { return WheelRaycastPreFilter(q, s); },
            capacity);
}
} // namespace

uint32_t VehicleTotalAfterRegistering(uint32_t total, uint32_t wheels)
{
    // Rounds up to whole blocks of four: from 0, a vehicle with 6 wheels gives 9, rounded down to
    // 8.
    return RoundDown4(total + wheels + 3);
}

uint32_t VehicleTotalAfterUnregistering(uint32_t total, uint32_t wheels)
{
    // Takes back exactly what registering added, as the total is a multiple of four: 8 - 6 = 2,
    // rounded down to 0. The test stops the unsigned value from wrapping.
    return RoundDown4(total >= wheels ? total - wheels : 0u);
}

int RegisterVehicle(PhysicsKit::VehicleNoDrive* vehicle, uint32_t resultCount, PhysicsKit::WheelQueryResult* results)
{
    gRegistry.totalWheels = VehicleTotalAfterRegistering(gRegistry.totalWheels, vehicle->getNbWheels());
    const int number = int(gRegistry.vehicles.size());
    gRegistry.vehicles.push_back(vehicle);
    // Only the pointer is kept, so the caller's array must neither move nor be freed while the
    // vehicle is registered.
    gRegistry.results.push_back(PhysicsKit::VehicleWheelQueryResults{results, resultCount});
    MarkDirty(number);
    return number;
}

void UnregisterVehicle(int number)
{
    if (number < 0 || size_t(number) >= gRegistry.vehicles.size())
        return;
    // Asks the vehicle for its wheel count, so it must be unregistered before it is released.
    gRegistry.totalWheels =
        VehicleTotalAfterUnregistering(gRegistry.totalWheels, gRegistry.vehicles[size_t(number)]->getNbWheels());
    const int last = int(gRegistry.vehicles.size()) - 1;
    if (number != last)
    {
        // With vehicles 0, 1 and 2, removing 0 puts 2 in its place. Its tag and its body's index
        // still say 2, so both are renewed.
        gRegistry.vehicles[size_t(number)] = gRegistry.vehicles[size_t(last)];
        gRegistry.results[size_t(number)] = gRegistry.results[size_t(last)];
        MarkDirty(number);
        if (PhysicsKit::Actor* actor = gRegistry.vehicles[size_t(number)]->getRigidDynamicActor())
            if (Rigidbody* body = static_cast<Rigidbody*>(actor->userData))
                body->SetVehicleIndex(number);
    }
    // The bit and the list entry must go together. A bit left set without an entry would keep the
    // next vehicle given this number from ever being queued.
    if (size_t(last) < gRegistry.dirtyBits.size())
        gRegistry.dirtyBits[size_t(last)] = false;
    gRegistry.dirty.erase(std::remove(gRegistry.dirty.begin(), gRegistry.dirty.end(), last), gRegistry.dirty.end());
    gRegistry.vehicles.pop_back();
    gRegistry.results.pop_back();
}

void MarkVehicleDirty(int number)
{
    MarkDirty(number);
}

void ForgetShapeInWheelResults(const Collider& collider)
{
    // Must run while the collider still has its shape, since results are matched by that pointer.
    const PhysicsKit::Shape* shape = collider.GetShape();
    if (shape == nullptr)
        return;
    for (const PhysicsKit::VehicleWheelQueryResults& entry : gRegistry.results)
        for (uint32_t i = 0; i < entry.nbWheelQueryResults; ++i)
        {
            PhysicsKit::WheelQueryResult& r = entry.wheelQueryResults[i];
            if (r.tireContactShape != shape)
                continue;
            r.tireContactActor = nullptr;
            r.tireContactShape = nullptr;
            r.isInAir = true;
        }
}

void StepVehicles(float step)
{
    for (int number : gRegistry.dirty)
    {
        // Skips entries whose bit is cleared or whose number has no vehicle.
        if (size_t(number) >= gRegistry.dirtyBits.size() || !gRegistry.dirtyBits[size_t(number)] ||
            size_t(number) >= gRegistry.vehicles.size())
            continue;
        gRegistry.dirtyBits[size_t(number)] = false;
        // The added 1 gives even vehicle 0 a tag other than zero. The 16 bits have room for
        // numbers up to 65534.
        const uint32_t tag = uint32_t(number + 1) << 16;
        PhysicsKit::VehicleNoDrive& vehicle = *gRegistry.vehicles[size_t(number)];
        if (PhysicsKit::Actor* actor = vehicle.getRigidDynamicActor())
        {
            PhysicsKit::Shape* shapes[8];
            // Fetches the shapes in groups of eight: 20 shapes come as 8, 8 and 4.
            for (uint32_t start = 0; start < actor->getNbShapes(); start += 8)
            {
                const uint32_t n = actor->getShapes(shapes, 8, start);
                for (uint32_t i = 0; i < n; ++i)
                {
                    PhysicsKit::FilterData data = shapes[i]->getQueryFilterData();
                    data.word2 = WithTag(data.word2, tag);
                    shapes[i]->setQueryFilterData(data);
                }
                if (n == 0)
                    break;
            }
        }
        for (uint32_t i = 0; i < vehicle.mWheelsSimData.getNbWheels(); ++i)
        {
            PhysicsKit::FilterData data = vehicle.mWheelsSimData.getSceneQueryFilterData(i);
            // The wheels get the same tag as the shapes, so the ray filter, which receives both
            // sides' data, can compare them.
            data.word2 = WithTag(data.word2, tag);
            vehicle.mWheelsSimData.setSceneQueryFilterData(i, data);
        }
    }
    gRegistry.dirty.clear();
    std::fill(gRegistry.dirtyBits.begin(), gRegistry.dirtyBits.end(), false);

    if (gRegistry.capacity < gRegistry.totalWheels)
        MakeBatchQuery(gRegistry.totalWheels + 32);
    else if (gRegistry.query == nullptr)
        MakeBatchQuery(std::max(gRegistry.capacity, kStartingRaycasts));
    if (gRegistry.vehicles.empty() || gRegistry.query == nullptr)
        return;
    PhysicsKit::Scene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return;
    const uint32_t count = uint32_t(gRegistry.vehicles.size());
    // The rays come first because the update works from the ground contacts they find.
    PhysicsKit::VehicleSuspensionRaycasts(*gRegistry.query, count, gRegistry.vehicles.data(), gRegistry.capacity,
                                          gRegistry.raycasts.data());
    PhysicsKit::VehicleUpdates(step, scene->getGravity(), gRegistry.friction, count, gRegistry.vehicles.data(),
                               gRegistry.results.data());
}

void PrepareVehicleRegistry()
{
    // Drops the entries without releasing the vehicles, so none should still be registered here.
    gRegistry.vehicles.clear();
    gRegistry.results.clear();
    gRegistry.dirty.clear();
    gRegistry.vehicles.reserve(kStartingVehicles);
    gRegistry.results.reserve(kStartingVehicles);
    gRegistry.dirtyBits.assign(kStartingVehicles, false);
    gRegistry.totalWheels = 0;
    MakeBatchQuery(kStartingRaycasts);
}

void ReleaseVehicleRegistry()
{
    // Bodies and wheels keep no pointer into what goes.
    const std::vector<PhysicsKit::VehicleNoDrive*> vehicles = gRegistry.vehicles;
    // Walks a copy, so a callback that changes the registry cannot disturb the loop.
    for (PhysicsKit::VehicleNoDrive* vehicle : vehicles)
    {
        for (uint32_t i = 0; i < vehicle->getNbWheels(); ++i)
            if (WheelCollider* wheel = static_cast<WheelCollider*>(vehicle->getUserData(i)))
                wheel->ForgetVehicle();
        if (PhysicsKit::Actor* actor = vehicle->getRigidDynamicActor())
            if (Rigidbody* body = static_cast<Rigidbody*>(actor->userData))
                body->ForgetVehicle();
        // Comes last, because the wheels and the actor are reached through the vehicle.
        vehicle->release();
    }
    gRegistry.vehicles.clear();
    gRegistry.results.clear();
    gRegistry.dirty.clear();
    gRegistry.dirtyBits.clear();
    gRegistry.totalWheels = 0;
    gRegistry.query.reset();
    gRegistry.raycasts.clear();
    gRegistry.capacity = 0;
}

uint32_t GetVehicleCount()
{
    return uint32_t(gRegistry.vehicles.size());
}

PhysicsKit::VehicleNoDrive* GetVehicle(int number)
{
    return number >= 0 && size_t(number) < gRegistry.vehicles.size() ? gRegistry.vehicles[size_t(number)] : nullptr;
}

uint32_t GetVehicleWheelTotal()
{
    // The rounded total, not the true count: one vehicle with 6 wheels reports 8.
    return gRegistry.totalWheels;
}

uint32_t GetVehicleRaycastCapacity()
{
    return gRegistry.capacity;
}
