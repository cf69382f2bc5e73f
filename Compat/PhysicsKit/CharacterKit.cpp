/*
 * Moves upright capsule characters through a scene with sweep queries rather than simulated
 * forces. A manager lists its controllers, and each controller holds a kinematic actor and a
 * capsule shape that mirror its position for the rest of the scene. A move works on a local point
 * in up, sideways and down passes, all going through one sweep routine that filters, stops at the
 * skin and reports hits; the position and actor are updated only at the end. A step that ends on
 * unsuitable ground makes the passes run again from the start without it.
 */
#include "Compat/PhysicsKit/CharacterKit.h"

#include <algorithm>
#include <cmath>

namespace PhysicsKit
{
ControllerManager* Kit::createControllerManager(Physics& physics, Scene& scene)
{
    return CreateSweepControllerManager(physics, scene);
}

// Every test is written so that a NaN makes it false and the description is refused. A slopeLimit
// of 0 is valid and turns the slope test off. The step may be at most the full capsule height:
// radius 0.5 and height 1 allow up to 2.
bool CapsuleControllerDesc::isValid() const
{
    return scaleCoeff >= 0 && volumeGrowth >= 1 && density >= 0 && slopeLimit >= 0 && stepOffset >= 0 &&
           contactOffset > 0 && material != nullptr && radius > 0 && height > 0 && stepOffset <= height + 2 * radius;
}

namespace
{
Vec3 Add(const Vec3& a, const Vec3& b)
{
    return Vec3{a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 Scale(const Vec3& a, float s)
{
    return Vec3{a.x * s, a.y * s, a.z * s};
}
float Dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
float Length(const Vec3& a)
{
    return std::sqrt(Dot(a, a));
}

// Sweeps stop this far short of what they touch, on top of the skin, so a
// capsule left at its skin never starts the next sweep inside a shape.
constexpr int kMaxSlideIterations = 8;
// The capsule's axis is the kit's x axis; upright means x turned onto y.
const Quat kUpright{0, 0, 0.70710677f, 0.70710677f};

class SweepController;

// Physics and scene are kept by reference and must outlive the manager. The controllers refer back
// to the manager, so they have to be gone before it is deleted.
class SweepControllerManager : public ControllerManager
{
public:
    SweepControllerManager(Physics& p, Scene& s) : physics(p), scene(s) {}
    void release() override;
    uint32_t getNbControllers() const override { return uint32_t(controllers.size()); }
    Controller* getController(uint32_t index) override;
    Controller* createController(const CapsuleControllerDesc& desc) override;
    SweepController* ControllerOf(const Shape* shape) const;
    void Forget(SweepController* controller);

    Physics& physics;
    Scene& scene;
    std::vector<SweepController*> controllers;
};

class SweepController : public Controller
{
public:
    SweepController(SweepControllerManager& m, const CapsuleControllerDesc& d) : manager(m), desc(d) {}
    // Also cleans up after a Build that stopped halfway, so actor and shape are tested separately.
    // The actor leaves the scene and lets go of the shape before it is released; the shape is then
    // released on its own.
    ~SweepController() override
    {
        if (actor != nullptr)
        {
            if (actor->getScene() != nullptr)
                actor->getScene()->removeActor(*actor);
            if (shape != nullptr)
                actor->detachShape(*shape);
            actor->release();
        }
        if (shape != nullptr)
            shape->release();
    }
    void release() override
    {
        // The list entry must go before the delete, or ControllerOf would read a dead controller
        // and the manager's release loop would not end.
        manager.Forget(this);
        delete this;
    }
    uint32_t move(const Vec3& displacement, float minDistance, float elapsedTime, const ControllerFilters& filters,
                  const void* obstacles) override;
    ExtendedVec3 getPosition() const override { return position; }
    // Places the capsule directly, with no sweep and no hit reports, so it can end up overlapping
    // other shapes.
    bool setPosition(const ExtendedVec3& p) override
    {
        position = p;
        PlaceActor();
        return true;
    }
    Actor* getActor() const override { return actor; }
    void setStepOffset(float offset) override { desc.stepOffset = offset; }
    float getStepOffset() const override { return desc.stepOffset; }
    void setContactOffset(float offset) override { desc.contactOffset = offset; }
    float getContactOffset() const override { return desc.contactOffset; }
    bool setRadius(float radius) override
    {
        desc.radius = radius;
        UpdateShape();
        return true;
    }
    float getRadius() const override { return desc.radius; }
    // The position is the capsule's centre and stays put, so growth goes both ways: from height 1
    // to 2 the bottom sinks by 0.5.
    bool setHeight(float height) override
    {
        desc.height = height;
        UpdateShape();
        return true;
    }
    float getHeight() const override { return desc.height; }
    float getSlopeLimit() const override { return desc.slopeLimit; }
    // Nothing is cached between moves; each one queries the scene afresh.
    void invalidateCache() override {}

    bool Build();
    Geometry CapsuleGeometry() const
    {
        Geometry g;
        g.type = kGeometryCapsule;
        g.radius = desc.radius;
        // The height covers just the straight part between the two round ends; the full extent is
        // height plus two radii.
        g.halfHeight = desc.height * 0.5f;
        return g;
    }
    Vec3 Position() const { return Vec3{float(position.x), float(position.y), float(position.z)}; }
    void PlaceActor()
    {
        if (actor == nullptr)
            return;
        // No rotation is set here because the upright turn sits in the shape's local pose. Sweep
        // passes bare geometry and has to add the turn itself.
        Pose pose;
        pose.p = Position();
        actor->setGlobalPose(pose, false);
    }
    void UpdateShape()
    {
        if (shape != nullptr)
            shape->setGeometry(CapsuleGeometry());
    }
    // The limit is compared with the normal's y, so it is the cosine of the steepest slope: 0.707
    // accepts ground up to about 45 degrees.
    bool Walkable(const Vec3& normal) const { return desc.slopeLimit <= 0 || normal.y >= desc.slopeLimit; }

    struct PassHit
    {
        bool hit = false;
        QueryHit query;
    };
    // Moves the capsule from p along dir by up to length, keeping the skin
    // against what it meets; reports the hit.
    PassHit Sweep(Vec3& p, const Vec3& dir, float length, const ControllerFilters& filters);
    // The normal of the surface under a down-pass contact: the face the
    // contact belongs to, not the capsule's rounded view of an edge.
    Vec3 SurfaceNormal(const Vec3& centre, const QueryHit& hit, const ControllerFilters& filters);
    uint32_t MoveOnce(Vec3& p, const Vec3& displacement, float minDistance, bool step, const ControllerFilters& filters,
                      bool& steppedOntoSteepGround);
    void Report(const QueryHit& hit, const Vec3& dir, float length);

    SweepControllerManager& manager;
    CapsuleControllerDesc desc;
    ExtendedVec3 position;
    Actor* actor = nullptr;
    Shape* shape = nullptr;
};

// Hides the moving controller's own shape and the controllers its filter
// refuses, then asks the caller's filter.
class MoveFilter : public QueryFilterCallback
{
public:
    MoveFilter(SweepController& c, const ControllerFilters& f) : self(c), filters(f) {}
    QueryHitType preFilter(const FilterData& data, const Shape* shape, const Actor* actor, uint32_t& hitFlags) override
    {
        // The shape stands in the scene at the start of the move, so without this test the capsule
        // would collide with itself.
        if (shape == self.shape)
            return kQueryHitNone;
        // With no controller filter set, other controllers block like any shape. One that passes
        // here still goes on to the caller's filter.
        if (const SweepController* other = self.manager.ControllerOf(shape))
            if (filters.cctFilterCallback != nullptr && !filters.cctFilterCallback->filter(self, *other))
                return kQueryHitNone;
        if (filters.filterCallback != nullptr && (filters.filterFlags & kQueryPrefilter) != 0)
            return filters.filterCallback->preFilter(data, shape, actor, hitFlags) == kQueryHitNone ? kQueryHitNone
                                                                                                    : kQueryHitBlock;
        return kQueryHitBlock;
    }
    QueryHitType postFilter(const FilterData&, const QueryHit&) override { return kQueryHitBlock; }

    SweepController& self;
    const ControllerFilters& filters;
};

QueryFilterData MoveFilterData(const ControllerFilters& filters)
{
    QueryFilterData data;
    if (filters.filterData != nullptr)
        data.data = *filters.filterData;
    // The prefilter flag is always added so that MoveFilter runs. MoveFilter still checks the
    // caller's own flags before asking the caller's callback.
    data.flags = (filters.filterFlags & (kQueryStatic | kQueryDynamic)) | kQueryPrefilter;
    return data;
}

// Runs in the middle of a move, so getPosition still gives the starting point and the callback
// must not release this controller. The length passed on is the distance asked for, not the
// distance travelled. A move repeated without its step reports its hits anew.
void SweepController::Report(const QueryHit& hit, const Vec3& dir, float length)
{
    if (desc.reportCallback == nullptr)
        return;
    const ExtendedVec3 at{hit.position.x, hit.position.y, hit.position.z};
    if (SweepController* other = manager.ControllerOf(hit.shape))
    {
        ControllersHit h;
        h.controller = this;
        h.worldPos = at;
        h.worldNormal = hit.normal;
        h.dir = dir;
        h.length = length;
        h.other = other;
        desc.reportCallback->onControllerHit(h);
        return;
    }
    ControllerShapeHit h;
    h.controller = this;
    h.worldPos = at;
    h.worldNormal = hit.normal;
    h.dir = dir;
    h.length = length;
    h.shape = hit.shape;
    h.actor = hit.actor;
    desc.reportCallback->onShapeHit(h);
}

SweepController::PassHit SweepController::Sweep(Vec3& p, const Vec3& dir, float length,
                                                const ControllerFilters& filters)
{
    PassHit result;
    // Written this way round so that a NaN length is turned away too.
    if (!(length > 0))
        return result;
    const float skin = desc.contactOffset;
    Pose pose;
    pose.q = kUpright;
    pose.p = p;
    HitBuffer hits;
    MoveFilter filter(*this, filters);
    // Looks one skin further than the motion, so that a surface just past the end still holds the
    // capsule off.
    manager.scene.sweep(CapsuleGeometry(), pose, dir, length + skin, hits, kHitPosition | kHitNormal | kHitDistance,
                        MoveFilterData(filters), &filter, 0.0f);
    if (!hits.hasBlock)
    {
        p = Add(p, Scale(dir, length));
        return result;
    }
    // Keep the skin measured along the normal, not along the motion.
    const float facing = std::max(-Dot(dir, hits.block.normal), 0.1f);
    // A capsule already within its skin stays where it is, as the lower bound rules out backing
    // away.
    const float travel = std::clamp(hits.block.distance - skin / facing, 0.0f, length);
    p = Add(p, Scale(dir, travel));
    result.hit = true;
    result.query = hits.block;
    Report(hits.block, dir, length);
    return result;
}

Vec3 SweepController::SurfaceNormal(const Vec3& centre, const QueryHit& hit, const ControllerFilters& filters)
{
    // Step back from the contact away from the capsule's axis by a hair, so
    // the ray meets the face the edge belongs to.
    Vec3 away{hit.position.x - centre.x, 0, hit.position.z - centre.z};
    const float a = Length(away);
    Vec3 origin = hit.position;
    // A contact straight below the centre gives no direction to step in, and dividing by its tiny
    // length would blow up.
    if (a > 1e-4f)
        origin = Add(origin, Scale(away, 0.01f / a));
    // The ray covers 0.05 above to 0.05 below the contact. On the edge of a stair it meets the
    // flat tread, where the sweep may give a slanted normal.
    origin.y += 0.05f;
    HitBuffer hits;
    MoveFilter filter(*this, filters);
    if (manager.scene.raycast(origin, Vec3{0, -1, 0}, 0.1f, hits, kHitPosition | kHitNormal | kHitDistance,
                              MoveFilterData(filters), &filter) &&
        hits.hasBlock)
        return hits.block.normal;
    return hit.normal;
}

uint32_t SweepController::MoveOnce(Vec3& p, const Vec3& displacement, float minDistance, bool step,
                                   const ControllerFilters& filters, bool& steppedOntoSteepGround)
{
    uint32_t flags = 0;
    const float dy = displacement.y;
    // Taken before the up pass raises p, because the climbing test below measures from where the
    // capsule stood.
    const float bottom = p.y - desc.height * 0.5f - desc.radius;
    Vec3 side{displacement.x, 0, displacement.z};
    const bool moveSideways = Length(side) >= minDistance;
    // The step is tried on any sideways move, before knowing whether something is in the way; the
    // down pass takes it back.
    const float climb = step && moveSideways ? desc.stepOffset : 0.0f;

    // Up: the step and any upward motion.
    const float upWanted = climb + std::max(dy, 0.0f);
    float stepped = 0;
    if (upWanted >= minDistance)
    {
        const float before = p.y;
        const PassHit up = Sweep(p, Vec3{0, 1, 0}, upWanted, filters);
        // A ceiling that merely cuts the step short is not reported as a collision above.
        if (up.hit && dy > 0)
            flags |= kControllerCollisionUp;
        // Just the part of the rise due to the step. Wanting 0.1 up plus a step of 0.3 but stopped
        // at 0.25 gives 0.15, which the down pass undoes to leave 0.1.
        stepped = std::max(0.0f, (p.y - before) - std::max(dy, 0.0f));
    }

    // Sideways: slide along what is met as along a wall.
    for (int i = 0; i < kMaxSlideIterations; ++i)
    {
        const float length = Length(side);
        if (length < minDistance)
            break;
        const Vec3 dir = Scale(side, 1.0f / length);
        const Vec3 start = p;
        const PassHit hit = Sweep(p, dir, length, filters);
        if (!hit.hit)
            break;
        flags |= kControllerCollisionSides;
        // The normal is flattened so that a sloping face turns the motion aside without lifting
        // the capsule.
        Vec3 n{hit.query.normal.x, 0, hit.query.normal.z};
        const float nl = Length(n);
        const Vec3 moved{p.x - start.x, 0, p.z - start.z};
        side = Add(side, Scale(moved, -1.0f));
        if (nl < 1e-4f)
            break;
        n = Scale(n, 1.0f / nl);
        const float into = Dot(side, n);
        // Removes the part heading into the wall. With (0.6, 0, 0.6) left and a wall normal of
        // (-1, 0, 0), into is -0.6 and (0, 0, 0.6) remains. Motion already leading away is kept
        // whole.
        if (into < 0)
            side = Add(side, Scale(n, -into));
    }

    // Down: back down the step and any downward motion.
    const float downWanted = stepped + std::max(-dy, 0.0f);
    if (downWanted >= minDistance)
    {
        const PassHit down = Sweep(p, Vec3{0, -1, 0}, downWanted, filters);
        if (down.hit)
        {
            flags |= kControllerCollisionDown;
            // After a step: ground too steep, or (constrained climbing) an
            // edge higher above the capsule's bottom than the step offset.
            if (stepped > 0 && (!Walkable(SurfaceNormal(p, down.query, filters)) ||
                                (desc.climbingMode == 1 && down.query.position.y - bottom > desc.stepOffset)))
                steppedOntoSteepGround = true;
        }
    }
    return flags;
}

uint32_t SweepController::move(const Vec3& displacement, float minDistance, float, const ControllerFilters& filters,
                               const void*)
{
    // A NaN or infinity would spread into the stored position, so such a move changes nothing and
    // reports no collision.
    if (!std::isfinite(displacement.x) || !std::isfinite(displacement.y) || !std::isfinite(displacement.z))
        return 0;
    const Vec3 start = Position();
    Vec3 p = start;
    bool steep = false;
    uint32_t flags = MoveOnce(p, displacement, minDistance, true, filters, steep);
    if (steep)
    {
        // The step led onto ground too steep to walk: move without it.
        p = start;
        bool ignored = false;
        // The flags of the first attempt are replaced, not merged, since its path was given up.
        flags = MoveOnce(p, displacement, minDistance, false, filters, ignored);
    }
    position = ExtendedVec3{p.x, p.y, p.z};
    PlaceActor();
    return flags;
}

bool SweepController::Build()
{
    Pose pose;
    pose.p = Position();
    actor = manager.physics.createRigidDynamic(pose);
    if (actor == nullptr)
        return false;
    actor->setBodyFlags(kBodyKinematic);
    Material* material = desc.material;
    // The scene query flag lets other controllers' sweeps find this capsule.
    shape = manager.physics.createShape(CapsuleGeometry(), &material, 1, kShapeSimulation | kShapeSceneQuery);
    if (shape == nullptr)
        return false;
    Pose local;
    local.q = kUpright;
    shape->setLocalPose(local);
    actor->attachShape(*shape);
    manager.scene.addActor(*actor);
    return true;
}

void SweepControllerManager::release()
{
    // Each release takes its controller off the list through Forget, which is what ends the loop.
    while (!controllers.empty())
        controllers.back()->release();
    delete this;
}

// Indexes are not lasting handles: releasing a controller moves the later ones down by one.
Controller* SweepControllerManager::getController(uint32_t index)
{
    return index < controllers.size() ? controllers[index] : nullptr;
}

Controller* SweepControllerManager::createController(const CapsuleControllerDesc& desc)
{
    if (!desc.isValid())
        return nullptr;
    SweepController* controller = new SweepController(*this, desc);
    controller->position = desc.position;
    controller->userData = desc.userData;
    // Listed before Build so that a failed one can go through the same release as any other.
    controllers.push_back(controller);
    if (!controller->Build())
    {
        controller->release();
        return nullptr;
    }
    return controller;
}

SweepController* SweepControllerManager::ControllerOf(const Shape* shape) const
{
    // A controller still being built has a null shape and would otherwise match a null argument.
    if (shape == nullptr)
        return nullptr;
    for (SweepController* c : controllers)
        if (c->shape == shape)
            return c;
    return nullptr;
}

void SweepControllerManager::Forget(SweepController* controller)
{
    controllers.erase(std::remove(controllers.begin(), controllers.end(), controller), controllers.end());
}
} // namespace

// The caller ends the manager with release, which also destroys the controllers it still has.
ControllerManager* CreateSweepControllerManager(Physics& physics, Scene& scene)
{
    return new SweepControllerManager(physics, scene);
}
} // namespace PhysicsKit
