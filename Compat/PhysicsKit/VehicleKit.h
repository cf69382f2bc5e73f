#pragma once
// The kit's vehicles without a drive train: a dynamic actor carried by up to
// kMaxVehicleWheels wheels, each a raycast suspension (a spring along a ray
// cast down from the wheel), a spinning wheel driven and braked by per-wheel
// torques, and a tire whose forces come from a function the caller installs.
// The vehicle moves its actor only by changing its velocities; the scene's
// step then integrates them (and gravity). Our own model, over the scene's
// ray queries, so it works on every kit. Main thread, between steps.
//
// Suspension: the spring's free length is its full droop; its force is
// spring strength x travel from full droop + damper rate x travel speed,
// never pulling. Jounce is measured from the rest position (wheel centre
// offset), positive when compressed, within [-max droop, max compression].

#include "Compat/PhysicsKit/PhysicsKit.h"

#include <vector>

namespace PhysicsKit
{
constexpr uint32_t kMaxVehicleWheels = 20;

struct VehicleSuspensionData
{
    float springStrength = 0;
    float springDamperRate = 0;
    float maxCompression = 0.3f;
    float maxDroop = 0.1f;
    float sprungMass = 0;
    float camberAtRest = 0, camberAtMaxCompression = 0, camberAtMaxDroop = 0;
};

struct VehicleWheelData
{
    float radius = 0;
    float width = 0;
    float mass = 20;
    float moi = 0;
    float dampingRate = 0.25f;
    float maxBrakeTorque = 1500;
    float maxHandBrakeTorque = 0;
    float maxSteer = 0;
    float toeAngle = 0;
};

struct VehicleTireData
{
    float latStiffX = 2;
    float latStiffY = 0.3125f;
    float longitudinalStiffnessPerUnitGravity = 1000;
    float camberStiffnessPerUnitGravity = 100;
    float frictionVsSlipGraph[3][2] = {{0, 1}, {0.1f, 1}, {1, 1}};
    uint32_t type = 0;
};

// The per-step view of one wheel.
struct WheelQueryResult
{
    Vec3 suspLineStart, suspLineDir;
    float suspLineLength = 0;
    bool isInAir = true;
    Actor* tireContactActor = nullptr;
    Shape* tireContactShape = nullptr;
    uint32_t tireSurfaceType = 0xFFFFFFFFu;
    Vec3 tireContactPoint, tireContactNormal;
    float tireFriction = 0;
    float suspJounce = 0;
    float suspSpringForce = 0;
    Vec3 tireLongitudinalDir, tireLateralDir;
    float longitudinalSlip = 0, lateralSlip = 0;
    float steerAngle = 0;
    Pose localPose;
};

// The tire's forces: wheel torque, longitudinal and lateral force along the
// tire's directions, aligning moment.
typedef void (*TireForceFunction)(const void* shaderData, float friction, float longSlip, float latSlip, float camber,
                                  float wheelOmega, float wheelRadius, float recipWheelRadius, float restTireLoad,
                                  float normalisedTireLoad, float tireLoad, float gravity, float recipGravity,
                                  float& wheelTorque, float& tireLongForceMag, float& tireLatForceMag,
                                  float& tireAlignMoment);

// What each wheel is made of, set before and after setup.
class VehicleWheelsSimData
{
public:
    explicit VehicleWheelsSimData(uint32_t wheels = 0);
    uint32_t getNbWheels() const { return uint32_t(m_Wheels.size()); }
    void setSuspensionData(uint32_t id, const VehicleSuspensionData& d) { m_Wheels[id].suspension = d; }
    const VehicleSuspensionData& getSuspensionData(uint32_t id) const { return m_Wheels[id].suspension; }
    void setWheelData(uint32_t id, const VehicleWheelData& d) { m_Wheels[id].wheel = d; }
    const VehicleWheelData& getWheelData(uint32_t id) const { return m_Wheels[id].wheel; }
    void setTireData(uint32_t id, const VehicleTireData& d) { m_Wheels[id].tire = d; }
    const VehicleTireData& getTireData(uint32_t id) const { return m_Wheels[id].tire; }
    // In the actor's frame.
    void setSuspTravelDirection(uint32_t id, const Vec3& d) { m_Wheels[id].travelDirection = d; }
    const Vec3& getSuspTravelDirection(uint32_t id) const { return m_Wheels[id].travelDirection; }
    // Relative to the centre of mass, in the actor's frame.
    void setWheelCentreOffset(uint32_t id, const Vec3& p) { m_Wheels[id].centreOffset = p; }
    const Vec3& getWheelCentreOffset(uint32_t id) const { return m_Wheels[id].centreOffset; }
    void setSuspForceAppPointOffset(uint32_t id, const Vec3& p) { m_Wheels[id].suspensionForcePoint = p; }
    const Vec3& getSuspForceAppPointOffset(uint32_t id) const { return m_Wheels[id].suspensionForcePoint; }
    void setTireForceAppPointOffset(uint32_t id, const Vec3& p) { m_Wheels[id].tireForcePoint = p; }
    const Vec3& getTireForceAppPointOffset(uint32_t id) const { return m_Wheels[id].tireForcePoint; }
    // -1: no shape of the actor moves with the wheel.
    void setWheelShapeMapping(uint32_t id, int32_t shape) { m_Wheels[id].shapeIndex = shape; }
    void setSceneQueryFilterData(uint32_t id, const FilterData& d) { m_Wheels[id].queryFilter = d; }
    const FilterData& getSceneQueryFilterData(uint32_t id) const { return m_Wheels[id].queryFilter; }
    void enableWheel(uint32_t id) { m_Wheels[id].disabled = false; }
    void disableWheel(uint32_t id) { m_Wheels[id].disabled = true; }
    bool getIsWheelDisabled(uint32_t id) const { return m_Wheels[id].disabled; }
    void setSubStepCount(float thresholdLongitudinalSpeed, uint32_t lowForwardSpeedSubStepCount,
                         uint32_t highForwardSpeedSubStepCount);
    float mThresholdLongitudinalSpeed = 5;
    uint32_t mLowForwardSpeedSubStepCount = 3;
    uint32_t mHighForwardSpeedSubStepCount = 1;
    void setMinLongSlipDenominator(float value) { mMinLongSlipDenominator = value; }
    float mMinLongSlipDenominator = 4;
    // Tire load filter: loads are taken as they come, kept for copying.
    float mTireLoadFilterMinNormalisedLoad = 0, mTireLoadFilterMaxNormalisedLoad = 3;
    // One wheel's data from another vehicle's.
    void copy(const VehicleWheelsSimData& source, uint32_t sourceId, uint32_t id)
    {
        m_Wheels[id] = source.m_Wheels[sourceId];
    }

private:
    struct Wheel
    {
        VehicleSuspensionData suspension;
        VehicleWheelData wheel;
        VehicleTireData tire;
        Vec3 travelDirection{0, -1, 0};
        Vec3 centreOffset, suspensionForcePoint, tireForcePoint;
        int32_t shapeIndex = -1;
        FilterData queryFilter;
        bool disabled = false;
    };
    std::vector<Wheel> m_Wheels;
};

class VehicleNoDrive
{
public:
    static VehicleNoDrive* allocate(uint32_t wheels);
    void release();
    // Takes a copy of the wheels' data; the actor must be dynamic.
    void setup(Physics* physics, Actor* actor, const VehicleWheelsSimData& wheels);
    // Torques, steer angles, wheel speeds and angles back to 0.
    void setToRestState();
    Actor* getRigidDynamicActor() const { return m_Actor; }
    uint32_t getNbWheels() const { return mWheelsSimData.getNbWheels(); }

    void setDriveTorque(uint32_t id, float torque) { m_Dynamic[id].driveTorque = torque; }
    float getDriveTorque(uint32_t id) const { return m_Dynamic[id].driveTorque; }
    void setBrakeTorque(uint32_t id, float torque) { m_Dynamic[id].brakeTorque = torque; }
    float getBrakeTorque(uint32_t id) const { return m_Dynamic[id].brakeTorque; }
    // Radians about the actor's up axis.
    void setSteerAngle(uint32_t id, float angle) { m_Dynamic[id].steerAngle = angle; }
    float getSteerAngle(uint32_t id) const { return m_Dynamic[id].steerAngle; }

    // Dynamic data: user data, tire shader, wheel speed (rad/s) and angle.
    void setUserData(uint32_t id, void* data) { m_Dynamic[id].userData = data; }
    void* getUserData(uint32_t id) const { return m_Dynamic[id].userData; }
    void setTireForceShaderData(uint32_t id, const void* data) { m_Dynamic[id].shaderData = data; }
    const void* getTireForceShaderData(uint32_t id) const { return m_Dynamic[id].shaderData; }
    void setTireForceShaderFunction(TireForceFunction function) { m_TireFunction = function; }
    void setWheelRotationSpeed(uint32_t id, float speed) { m_Dynamic[id].rotationSpeed = speed; }
    float getWheelRotationSpeed(uint32_t id) const { return m_Dynamic[id].rotationSpeed; }
    void setWheelRotationAngle(uint32_t id, float angle) { m_Dynamic[id].rotationAngle = angle; }
    float getWheelRotationAngle(uint32_t id) const { return m_Dynamic[id].rotationAngle; }

    VehicleWheelsSimData mWheelsSimData;

    // The kit's own per-wheel state, read and written by the updates.
    struct WheelState
    {
        float driveTorque = 0, brakeTorque = 0, steerAngle = 0;
        float rotationSpeed = 0, rotationAngle = 0;
        void* userData = nullptr;
        const void* shaderData = nullptr;
        // The last raycast: a ground hit along the suspension line.
        bool hit = false;
        Actor* hitActor = nullptr;
        Shape* hitShape = nullptr;
        Vec3 hitPoint, hitNormal;
        float hitDistance = 0;
        Vec3 lineStart, lineDir;
        float lineLength = 0;
    };
    Actor* m_Actor = nullptr;
    TireForceFunction m_TireFunction = nullptr;
    std::vector<WheelState> m_Dynamic;
};

// A wheel ray's result (the closest blocking hit).
struct VehicleRaycastResult
{
    QueryHit block;
    bool hasBlock = false;
};

// A batch of rays against one scene, each shape offered to the pre-filter
// with the wheel's query data; at most maxRaycasts per execution.
typedef uint32_t (*VehiclePreFilter)(FilterData queryData, FilterData shapeData);
class VehicleBatchQuery
{
public:
    VehicleBatchQuery(Scene& scene, VehiclePreFilter preFilter, uint32_t maxRaycasts)
        : m_Scene(&scene), m_PreFilter(preFilter), m_MaxRaycasts(maxRaycasts)
    {
    }
    bool raycast(const Vec3& origin, const Vec3& unitDir, float distance, const FilterData& data,
                 VehicleRaycastResult& result) const;
    uint32_t getMaxRaycasts() const { return m_MaxRaycasts; }
    Scene& getScene() const { return *m_Scene; }

private:
    Scene* m_Scene;
    VehiclePreFilter m_PreFilter;
    uint32_t m_MaxRaycasts;
};

// One tire type on one surface type: the friction the tire function gets.
struct VehicleFrictionTable
{
    float friction = 1;
};

struct VehicleWheelQueryResults
{
    WheelQueryResult* wheelQueryResults = nullptr;
    uint32_t nbWheelQueryResults = 0;
};

// Casts every enabled wheel's suspension ray (the first resultCapacity rays;
// wheels past it stay in the air this step).
void VehicleSuspensionRaycasts(VehicleBatchQuery& query, uint32_t vehicleCount, VehicleNoDrive** vehicles,
                               uint32_t resultCapacity, VehicleRaycastResult* results);
// Advances every vehicle by dt: suspension, wheel spin and tire forces into
// the actors' velocities, in sub-steps; fills the wheel query results.
void VehicleUpdates(float dt, const Vec3& gravity, const VehicleFrictionTable& friction, uint32_t vehicleCount,
                    VehicleNoDrive** vehicles, VehicleWheelQueryResults* results);
// Masses on the points (relative to the centre of mass) that carry total
// mass without turning it about the centre: sum = total, zero moment about
// the axes across gravity (gravityAxis 0, 1 or 2). The least-norm answer;
// for points on a line, along that line; entries may be negative.
void VehicleComputeSprungMasses(uint32_t count, const Vec3* points, const Vec3& centreOfMass, float totalMass,
                                uint32_t gravityAxis, float* sprungMasses);
} // namespace PhysicsKit
