#pragma once
// The kit's cloth, over Bullet's soft bodies: a fabric made once from
// particles (position and inverse weight; 0 pins a particle) and 16-bit
// triangles, and cloths made from a fabric that step on their own (the
// cloth scene steps each of its cloths). A cloth keeps its particles in the
// frame of its pose; motion constraints (a sphere per particle that the
// particle may not leave), separation constraints (a sphere per particle
// that it may not enter), tethers (no free particle farther from its
// nearest pinned one, along the fabric, than its rest distance times the
// limit), collision spheres and capsules, also felt by virtual particles
// (weighted points of the triangles), act at every step. The fabric's
// edges fall into a vertical and a horizontal stretch phase by the gravity
// direction; its bending phase joins the far corners of triangles that
// share an edge. Main thread only.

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

enum ClothPhase : uint32_t
{
    kClothVertical = 0,
    kClothHorizontal = 1,
    kClothBending = 2,
    kClothShearing = 3,
};

// Stiffness (0 to 1) is simulated; the multiplier and the limits are kept.
struct ClothStretchConfig
{
    float stiffness = 1, stiffnessMultiplier = 1, compressionLimit = 1, stretchLimit = 1;
};

struct ClothTetherConfig
{
    float stiffness = 1, stretchLimit = 1;
};

class ClothFabric
{
public:
    // Null for no particles, an index past them or a position that is not
    // finite.
    static ClothFabric* create(const ClothParticle* particles, uint32_t count, const uint16_t* triangles,
                               uint32_t triangleCount);
    // With the gravity direction that sorts its edges into phases (none or
    // not finite: all horizontal) and, when asked, geodesic tethers: each
    // free particle's nearest pinned particle along the edges.
    static ClothFabric* create(const ClothParticle* particles, uint32_t count, const uint16_t* triangles,
                               uint32_t triangleCount, const Vec3& gravity, bool tethers);
    void release() { delete this; }
    uint32_t getNbParticles() const { return uint32_t(m_Rest.size()); }
    const std::vector<ClothParticle>& getRestParticles() const { return m_Rest; }
    const std::vector<uint16_t>& getTriangles() const { return m_Triangles; }
    Vec3 getGravity() const { return m_Gravity; }
    // Per particle: its tether's anchor (its own index when it has none,
    // as a pinned particle) and the rest length along the fabric.
    const std::vector<uint32_t>& getTetherAnchors() const { return m_TetherAnchors; }
    const std::vector<float>& getTetherLengths() const { return m_TetherLengths; }

private:
    std::vector<ClothParticle> m_Rest;
    std::vector<uint16_t> m_Triangles;
    Vec3 m_Gravity;
    std::vector<uint32_t> m_TetherAnchors;
    std::vector<float> m_TetherLengths;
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
    // Stiffness of the stretch (0 to 1): the vertical and horizontal phases.
    void setStretchStiffness(float stiffness);
    void setStretchConfig(ClothPhase phase, const ClothStretchConfig& config);
    ClothStretchConfig getStretchConfig(ClothPhase phase) const;
    // Stiffness 0 switches the tethers off.
    void setTetherConfig(const ClothTetherConfig& config);
    ClothTetherConfig getTetherConfig() const;
    // Four 32-bit entries each (three particle indices, a weight index) and
    // weight triples; entries naming a particle or weight past the lists are
    // dropped. Virtual particles only collide.
    void setVirtualParticles(uint32_t count, const uint32_t* indices, uint32_t weightCount, const Vec3* weights);
    uint32_t getNbVirtualParticles() const;
    uint32_t getNbVirtualParticleWeights() const;
    void setDampingCoefficient(float damping);
    void setFrictionCoefficient(float friction);
    void setSolverFrequency(float frequency);
    void setExternalAcceleration(const Vec3& acceleration);
    Vec3 getExternalAcceleration() const;
    // One sphere per particle (an empty list clears them).
    void setMotionConstraints(const ClothSphere* spheres, uint32_t count);
    uint32_t getNbMotionConstraints() const;
    std::vector<ClothSphere> getMotionConstraints() const;
    // One sphere per particle, which the particle may not enter (an empty
    // list clears them).
    void setSeparationConstraints(const ClothSphere* spheres, uint32_t count);
    uint32_t getNbSeparationConstraints() const;
    std::vector<ClothSphere> getSeparationConstraints() const;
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
