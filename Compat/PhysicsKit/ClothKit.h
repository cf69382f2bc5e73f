#pragma once
// The kit's cloth, over Bullet's soft bodies: a fabric made once from
// particles (position and inverse weight; 0 pins a particle) and 16-bit
// triangles, and cloths made from a fabric that step on their own (the
// cloth scene steps each of its cloths). A cloth keeps its particles in the
// frame of its pose; motion constraints (a sphere per particle that the
// particle may not leave) and collision spheres act at every step. Main
// thread only.

#include "Compat/PhysicsKit/PhysicsKit.h"

#include <memory>
#include <vector>

namespace PhysicsKit
{
struct ClothParticle
{
    float x = 0, y = 0, z = 0;
    float invWeight = 1;
};

struct ClothSphere
{
    Vec3 centre;
    float radius = 0;
};

class ClothFabric
{
public:
    // Null for no particles, an index past them or a position that is not
    // finite.
    static ClothFabric* create(const ClothParticle* particles, uint32_t count, const uint16_t* triangles,
                               uint32_t triangleCount);
    void release() { delete this; }
    uint32_t getNbParticles() const { return uint32_t(m_Rest.size()); }
    const std::vector<ClothParticle>& getRestParticles() const { return m_Rest; }
    const std::vector<uint16_t>& getTriangles() const { return m_Triangles; }

private:
    std::vector<ClothParticle> m_Rest;
    std::vector<uint16_t> m_Triangles;
};

class KitClothImpl;
class KitCloth
{
public:
    // The particles in the pose's frame; null when counts differ.
    static KitCloth* create(const Pose& pose, const ClothFabric& fabric, const ClothParticle* particles);
    void release() { delete this; }
    ~KitCloth();

    uint32_t getNbParticles() const;
    // Current particles (in the pose's frame).
    std::vector<ClothParticle> getParticles() const;
    void setParticles(const ClothParticle* particles);
    void setGlobalPose(const Pose& pose);
    Pose getGlobalPose() const;
    void setGravity(const Vec3& gravity);
    // Stiffness of the stretch (0 to 1).
    void setStretchStiffness(float stiffness);
    void setDampingCoefficient(float damping);
    void setFrictionCoefficient(float friction);
    void setSolverFrequency(float frequency);
    void setExternalAcceleration(const Vec3& acceleration);
    Vec3 getExternalAcceleration() const;
    // One sphere per particle (an empty list clears them).
    void setMotionConstraints(const ClothSphere* spheres, uint32_t count);
    uint32_t getNbMotionConstraints() const;
    std::vector<ClothSphere> getMotionConstraints() const;
    // Spheres particles are pushed out of (pose frame).
    void setCollisionSpheres(const ClothSphere* spheres, uint32_t count);
    // A capsule between two collision spheres (by index; its radius runs
    // from one sphere's to the other's). Indices past the spheres are
    // ignored at the step.
    void addCollisionCapsule(uint32_t first, uint32_t second);
    void clearCollisionCapsules();
    uint32_t getNbCollisionCapsules() const;
    // Bounds of the particles in the world.
    void getWorldBounds(Vec3& lo, Vec3& hi) const;
    void step(float dt);
    void* userData = nullptr;

private:
    KitCloth() = default;
    std::unique_ptr<KitClothImpl> m_Impl;
};
} // namespace PhysicsKit
