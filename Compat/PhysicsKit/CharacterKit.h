#pragma once
// The kit's character controllers: upright capsules moved by displacements,
// colliding and sliding over the scene's queries (no simulation): an up pass
// (the step offset and any upward motion), a side pass that slides along
// obstacles as if they were walls, and a down pass (the step back down and
// any downward motion) that lands on walkable ground. A landing on ground
// steeper than the slope limit after a step is undone and the move is made
// again without the step, so steep slopes are never climbed. Each
// controller keeps a kinematic actor with its capsule shape in the scene, so
// bodies and other controllers meet it. One manager per scene; everything on
// the main thread; the hit report and the filters are called inside move().

#include "Compat/PhysicsKit/PhysicsKit.h"

#include <vector>

namespace PhysicsKit
{
struct ExtendedVec3
{
    double x = 0, y = 0, z = 0;
};

enum ControllerCollisionFlag : uint32_t
{
    kControllerCollisionSides = 1,
    kControllerCollisionUp = 2,
    kControllerCollisionDown = 4,
};

class Controller;

struct ControllerShapeHit
{
    Controller* controller = nullptr;
    ExtendedVec3 worldPos;
    Vec3 worldNormal;
    // The pass's motion: unit direction and length.
    Vec3 dir;
    float length = 0;
    Shape* shape = nullptr;
    Actor* actor = nullptr;
};

struct ControllersHit
{
    Controller* controller = nullptr;
    ExtendedVec3 worldPos;
    Vec3 worldNormal;
    Vec3 dir;
    float length = 0;
    Controller* other = nullptr;
};

class UserControllerHitReport
{
public:
    virtual ~UserControllerHitReport() {}
    virtual void onShapeHit(const ControllerShapeHit& hit) = 0;
    virtual void onControllerHit(const ControllersHit& hit) = 0;
    virtual void onObstacleHit(const void* hit) = 0;
};

// Whether two controllers collide.
class ControllerFilterCallback
{
public:
    virtual ~ControllerFilterCallback() {}
    virtual bool filter(const Controller& a, const Controller& b) = 0;
};

// The move's filter: filterData goes to the queries; filterCallback's
// preFilter sees each candidate with that candidate's query data, as in every
// query of the kit.
struct ControllerFilters
{
    const FilterData* filterData = nullptr;
    QueryFilterCallback* filterCallback = nullptr;
    uint32_t filterFlags = kQueryStatic | kQueryDynamic | kQueryPrefilter;
    ControllerFilterCallback* cctFilterCallback = nullptr;
};

struct CapsuleControllerDesc
{
    ExtendedVec3 position;
    Vec3 upDirection{0, 1, 0};
    // The cosine of the steepest walkable slope; 0 walks on everything.
    float slopeLimit = 0.707f;
    float invisibleWallHeight = 0;
    float maxJumpHeight = 0;
    float contactOffset = 0.1f;
    float stepOffset = 0.5f;
    float density = 10;
    float scaleCoeff = 0.8f;
    float volumeGrowth = 1.5f;
    UserControllerHitReport* reportCallback = nullptr;
    void* behaviorCallback = nullptr;
    // 0: steep slopes are not climbed.
    int nonWalkableMode = 0;
    Material* material = nullptr;
    bool registerDeletionListener = true;
    void* userData = nullptr;
    float radius = 0;
    // The cylinder between the caps.
    float height = 0;
    // 1 (constrained): nothing higher above the capsule's bottom than the
    // step offset is climbed, even by the rounded cap.
    int climbingMode = 0;
    // The kit's own checks of a descriptor.
    bool isValid() const;
};

class Controller
{
public:
    virtual ~Controller() {}
    virtual void release() = 0;
    // The collision flags of the move (ControllerCollisionFlag).
    virtual uint32_t move(const Vec3& displacement, float minDistance, float elapsedTime,
                          const ControllerFilters& filters, const void* obstacles) = 0;
    // The capsule's centre.
    virtual ExtendedVec3 getPosition() const = 0;
    virtual bool setPosition(const ExtendedVec3& position) = 0;
    virtual Actor* getActor() const = 0;
    virtual void setStepOffset(float offset) = 0;
    virtual float getStepOffset() const = 0;
    virtual void setContactOffset(float offset) = 0;
    virtual float getContactOffset() const = 0;
    virtual bool setRadius(float radius) = 0;
    virtual float getRadius() const = 0;
    virtual bool setHeight(float height) = 0;
    virtual float getHeight() const = 0;
    virtual float getSlopeLimit() const = 0;
    // Forgets what the last move touched.
    virtual void invalidateCache() = 0;
    void* userData = nullptr;
};

class ControllerManager
{
public:
    virtual ~ControllerManager() {}
    // Releases the controllers it still holds.
    virtual void release() = 0;
    virtual uint32_t getNbControllers() const = 0;
    virtual Controller* getController(uint32_t index) = 0;
    // Null for a descriptor that fails isValid().
    virtual Controller* createController(const CapsuleControllerDesc& desc) = 0;
};

// The controller manager over any kit's queries; the kits hand it out.
ControllerManager* CreateSweepControllerManager(Physics& physics, Scene& scene);
} // namespace PhysicsKit
