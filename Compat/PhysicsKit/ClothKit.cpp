#include "Compat/PhysicsKit/ClothKit.h"

#include <BulletSoftBody/btSoftBody.h>
#include <BulletSoftBody/btSoftBodyHelpers.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace PhysicsKit
{
class KitClothImpl
{
public:
    btSoftBodyWorldInfo info;
    std::unique_ptr<btSoftBody> body;
    Pose pose;
    Vec3 gravity{0, -9.81f, 0};
    Vec3 external;
    float frequency = 120;
    std::vector<ClothSphere> motion;
    std::vector<ClothSphere> spheres;
    std::vector<std::pair<uint32_t, uint32_t>> capsules;
};

namespace
{
bool FiniteParticle(const ClothParticle& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(p.invWeight) &&
           p.invWeight >= 0;
}

// A particle outside its sphere goes back onto it; its velocity along the
// way out is dropped.
void KeepInside(btSoftBody::Node& node, const ClothSphere& s, bool inside)
{
    const btVector3 c(s.centre.x, s.centre.y, s.centre.z);
    btVector3 d = node.m_x - c;
    const btScalar length = d.length();
    const bool outside = length > s.radius;
    if (inside ? !outside : outside || length <= btScalar(0))
        return;
    const btVector3 n = d / length;
    node.m_x = c + n * s.radius;
    const btScalar along = node.m_v.dot(n);
    if (inside ? along > 0 : along < 0)
        node.m_v -= n * along;
}
} // namespace

ClothFabric* ClothFabric::create(const ClothParticle* particles, uint32_t count, const uint16_t* triangles,
                                 uint32_t triangleCount)
{
    if (particles == nullptr || count == 0 || count > 65536 || (triangleCount > 0 && triangles == nullptr))
        return nullptr;
    for (uint32_t i = 0; i < count; ++i)
        if (!FiniteParticle(particles[i]))
            return nullptr;
    for (uint32_t i = 0; i < triangleCount * 3; ++i)
        if (triangles[i] >= count)
            return nullptr;
    ClothFabric* fabric = new ClothFabric;
    fabric->m_Rest.assign(particles, particles + count);
    fabric->m_Triangles.assign(triangles, triangles + triangleCount * 3);
    return fabric;
}

KitCloth::~KitCloth() = default;

KitCloth* KitCloth::create(const Pose& pose, const ClothFabric& fabric, const ClothParticle* particles)
{
    const uint32_t n = fabric.getNbParticles();
    if (particles == nullptr || n == 0)
        return nullptr;
    for (uint32_t i = 0; i < n; ++i)
        if (!FiniteParticle(particles[i]))
            return nullptr;
    KitCloth* cloth = new KitCloth;
    cloth->m_Impl = std::make_unique<KitClothImpl>();
    KitClothImpl& impl = *cloth->m_Impl;
    impl.pose = pose;
    impl.info.air_density = 0;
    impl.info.water_density = 0;
    impl.info.m_gravity = btVector3(0, -9.81f, 0);
    impl.info.m_sparsesdf.Initialize();
    std::vector<btVector3> x(n);
    std::vector<btScalar> m(n);
    for (uint32_t i = 0; i < n; ++i)
    {
        x[i] = btVector3(particles[i].x, particles[i].y, particles[i].z);
        m[i] = particles[i].invWeight > 0 ? btScalar(1) / particles[i].invWeight : btScalar(0);
    }
    impl.body = std::make_unique<btSoftBody>(&impl.info, int(n), x.data(), m.data());
    btSoftBody& body = *impl.body;
    // Every edge of the fabric's triangles is one stretch link.
    const std::vector<uint16_t>& t = fabric.getTriangles();
    std::set<std::pair<int, int>> edges;
    for (size_t i = 0; i + 2 < t.size(); i += 3)
    {
        const int a = t[i], b = t[i + 1], c = t[i + 2];
        for (const auto& e : {std::make_pair(a, b), std::make_pair(b, c), std::make_pair(c, a)})
            if (e.first != e.second)
                edges.insert(std::minmax(e.first, e.second));
        if (a != b && b != c && c != a)
            body.appendFace(a, b, c);
    }
    for (const auto& e : edges)
        body.appendLink(e.first, e.second);
    body.m_cfg.piterations = 4;
    body.m_cfg.kDP = 0;
    body.m_cfg.kDF = 0.5f;
    body.m_materials[0]->m_kLST = 1;
    return cloth;
}

uint32_t KitCloth::getNbParticles() const
{
    return uint32_t(m_Impl->body->m_nodes.size());
}

std::vector<ClothParticle> KitCloth::getParticles() const
{
    std::vector<ClothParticle> out(getNbParticles());
    for (uint32_t i = 0; i < out.size(); ++i)
    {
        const btSoftBody::Node& node = m_Impl->body->m_nodes[int(i)];
        out[i] = ClothParticle{float(node.m_x.x()), float(node.m_x.y()), float(node.m_x.z()), float(node.m_im)};
    }
    return out;
}

void KitCloth::setParticles(const ClothParticle* particles)
{
    for (uint32_t i = 0; i < getNbParticles(); ++i)
    {
        btSoftBody::Node& node = m_Impl->body->m_nodes[int(i)];
        if (!FiniteParticle(particles[i]))
            continue;
        node.m_x = node.m_q = btVector3(particles[i].x, particles[i].y, particles[i].z);
        node.m_v = btVector3(0, 0, 0);
    }
}

void KitCloth::setGlobalPose(const Pose& pose)
{
    m_Impl->pose = pose;
}

Pose KitCloth::getGlobalPose() const
{
    return m_Impl->pose;
}

void KitCloth::setGravity(const Vec3& gravity)
{
    m_Impl->gravity = gravity;
}

void KitCloth::setStretchStiffness(float stiffness)
{
    m_Impl->body->m_materials[0]->m_kLST = std::clamp(stiffness, 0.0f, 1.0f);
}

void KitCloth::setDampingCoefficient(float damping)
{
    m_Impl->body->m_cfg.kDP = std::clamp(damping, 0.0f, 1.0f);
}

void KitCloth::setFrictionCoefficient(float friction)
{
    m_Impl->body->m_cfg.kDF = std::clamp(friction, 0.0f, 1.0f);
}

void KitCloth::setSolverFrequency(float frequency)
{
    m_Impl->frequency = std::isfinite(frequency) ? std::clamp(frequency, 1.0f, 10000.0f) : 120.0f;
}

void KitCloth::setExternalAcceleration(const Vec3& acceleration)
{
    m_Impl->external = acceleration;
}

Vec3 KitCloth::getExternalAcceleration() const
{
    return m_Impl->external;
}

void KitCloth::setMotionConstraints(const ClothSphere* spheres, uint32_t count)
{
    m_Impl->motion.assign(spheres, spheres + (spheres != nullptr ? std::min(count, getNbParticles()) : 0u));
}

uint32_t KitCloth::getNbMotionConstraints() const
{
    return uint32_t(m_Impl->motion.size());
}

std::vector<ClothSphere> KitCloth::getMotionConstraints() const
{
    return m_Impl->motion;
}

void KitCloth::setCollisionSpheres(const ClothSphere* spheres, uint32_t count)
{
    m_Impl->spheres.assign(spheres, spheres + (spheres != nullptr ? count : 0u));
}

void KitCloth::addCollisionCapsule(uint32_t first, uint32_t second)
{
    m_Impl->capsules.emplace_back(first, second);
}

void KitCloth::clearCollisionCapsules()
{
    m_Impl->capsules.clear();
}

uint32_t KitCloth::getNbCollisionCapsules() const
{
    return uint32_t(m_Impl->capsules.size());
}

void KitCloth::getWorldBounds(Vec3& lo, Vec3& hi) const
{
    std::vector<Vec3> points;
    for (const ClothParticle& p : getParticles())
        points.push_back(Vec3{p.x, p.y, p.z});
    ComputeVertexBounds(points.data(), uint32_t(points.size()), lo, hi);
    // The particles are in the pose's frame: its corners go through it.
    const Quat& q = m_Impl->pose.q;
    const btQuaternion r(q.x, q.y, q.z, q.w);
    btVector3 a(1e30f, 1e30f, 1e30f), b(-1e30f, -1e30f, -1e30f);
    for (int corner = 0; corner < 8; ++corner)
    {
        const btVector3 c((corner & 1) ? hi.x : lo.x, (corner & 2) ? hi.y : lo.y, (corner & 4) ? hi.z : lo.z);
        const btVector3 w = quatRotate(r, c) + btVector3(m_Impl->pose.p.x, m_Impl->pose.p.y, m_Impl->pose.p.z);
        a.setMin(w);
        b.setMax(w);
    }
    lo = Vec3{float(a.x()), float(a.y()), float(a.z())};
    hi = Vec3{float(b.x()), float(b.y()), float(b.z())};
}

void KitCloth::step(float dt)
{
    if (!(dt > 0.0f) || !std::isfinite(dt))
        return;
    KitClothImpl& impl = *m_Impl;
    const int steps = std::clamp(int(std::lround(impl.frequency * dt)), 1, 100);
    const btScalar h = dt / float(steps);
    impl.info.m_gravity =
        btVector3(impl.gravity.x + impl.external.x, impl.gravity.y + impl.external.y, impl.gravity.z + impl.external.z);
    btSoftBody& body = *impl.body;
    for (int s = 0; s < steps; ++s)
    {
        body.predictMotion(h);
        body.solveConstraints();
        body.integrateMotion();
        for (size_t i = 0; i < impl.motion.size(); ++i)
            KeepInside(body.m_nodes[int(i)], impl.motion[i], true);
        for (int i = 0; i < body.m_nodes.size(); ++i)
        {
            for (const ClothSphere& sphere : impl.spheres)
                KeepInside(body.m_nodes[i], sphere, false);
            // A capsule pushes out from the sphere at the nearest point of
            // its axis.
            for (const auto& c : impl.capsules)
            {
                if (c.first >= impl.spheres.size() || c.second >= impl.spheres.size())
                    continue;
                const ClothSphere& a = impl.spheres[c.first];
                const ClothSphere& b = impl.spheres[c.second];
                const btVector3 pa(a.centre.x, a.centre.y, a.centre.z), pb(b.centre.x, b.centre.y, b.centre.z);
                const btVector3 axis = pb - pa;
                const btScalar length2 = axis.length2();
                btScalar t = length2 > btScalar(0) ? (body.m_nodes[i].m_x - pa).dot(axis) / length2 : btScalar(0);
                t = std::clamp(t, btScalar(0), btScalar(1));
                const btVector3 q = pa + axis * t;
                const ClothSphere on{Vec3{float(q.x()), float(q.y()), float(q.z())},
                                     a.radius + (b.radius - a.radius) * float(t)};
                KeepInside(body.m_nodes[i], on, false);
            }
        }
    }
}
} // namespace PhysicsKit
