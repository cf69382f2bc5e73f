/*
 * Builds a Bullet soft body from a checked fabric and advances it without any physics world around
 * it. The fabric holds rest particles, triangles and optional tethers; a cloth copies what it
 * needs from it and turns edges into links, each tied to a material per phase. Setters mostly
 * store clamped values in the shared implementation object, and step() reads them: it splits the
 * time into substeps, lets Bullet solve the links, then corrects positions and velocities by hand
 * for tethers, constraint spheres and colliders. All of these work in the frame of the cloth's
 * pose, which is applied only when world bounds are asked for.
 */
#include "Compat/PhysicsKit/ClothKit.h"

#include <BulletSoftBody/btSoftBody.h>
#include <BulletSoftBody/btSoftBodyHelpers.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <queue>
#include <map>
#include <set>
#include <utility>

namespace PhysicsKit
{
// Everything a cloth owns, kept out of the header so that users of the kit need no Bullet
// includes.
class KitClothImpl
{
public:
    // The body keeps a pointer to this, so it must be declared before the body: members are
    // destroyed in reverse order, and the body goes first.
    btSoftBodyWorldInfo info;
    std::unique_ptr<btSoftBody> body;
    Pose pose;
    Vec3 gravity{0, -9.81f, 0};
    Vec3 external;
    float frequency = 120;
    // Both lists run parallel to the body's nodes: entry i belongs to particle i. A list shorter
    // than the node count leaves the remaining particles unconstrained.
    std::vector<ClothSphere> motion;
    std::vector<ClothSphere> separation;
    std::vector<ClothSphere> spheres;
    // Pairs of indices into spheres, looked up only while colliding, so the two lists can be set
    // in either order.
    std::vector<std::pair<uint32_t, uint32_t>> capsules;
    // The stretch phases' materials (shearing has no links of its own).
    ClothStretchConfig configs[4];
    // Indexed by ClothPhase. The materials belong to the body; these pointers are filled in by
    // create() and must not be deleted here.
    btSoftBody::Material* phases[3] = {nullptr, nullptr, nullptr};
    ClothTetherConfig tether;
    // Copied from the fabric, as are the lengths, so the cloth holds no reference to the fabric
    // after creation. Both are empty when the fabric was made without tethers.
    std::vector<uint32_t> tetherAnchors;
    std::vector<float> tetherLengths;
    // A point at the weighted sum of three particles. weight is an index into weights, not a
    // factor.
    struct Virtual
    {
        uint32_t particles[3];
        uint32_t weight;
    };
    std::vector<Virtual> virtuals;
    std::vector<Vec3> weights;

    // Carries the kept stiffness over to the phase's Bullet material. Shearing has a config but no
    // material, so it is turned away before phases is indexed.
    void SetPhaseStiffness(ClothPhase phase)
    {
        if (phase > kClothBending)
            return;
        // Bullet divides by the stiffness: a phase at 0 only barely pulls.
        phases[phase]->m_kLST = std::max(configs[phase].stiffness, 1e-4f);
        body->m_bUpdateRtCst = true;
    }
    // Pushes a point of the cloth out of the collision spheres and
    // capsules: through the moved particle itself, or spread over the
    // particles of a virtual particle by their weights.
    void Collide(btVector3 point, const std::function<void(const btVector3& normal, btScalar depth)>& push) const;
};

namespace
{
// A negative inverse weight is refused, and so is NaN, which would spread through the solver to
// every linked particle.
bool FiniteParticle(const ClothParticle& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(p.invWeight) &&
           p.invWeight >= 0;
}

// A particle outside its sphere goes back onto it; its velocity along the
// way out is dropped.
void KeepInside(btSoftBody::Node& node, const ClothSphere& s, bool inside)
{
    // The radius test is written as a negation so that NaN fails it as well as a negative radius.
    // A constraint refused here leaves its particle alone.
    if (!std::isfinite(s.centre.x) || !std::isfinite(s.centre.y) || !std::isfinite(s.centre.z) || !(s.radius >= 0))
        return;
    const btVector3 c(s.centre.x, s.centre.y, s.centre.z);
    btVector3 d = node.m_x - c;
    const btScalar length = d.length();
    const bool outside = length > s.radius;
    // With inside true only a particle beyond the radius goes on; with inside false only one
    // within it. A particle exactly at the centre has no direction to be pushed in, so separation
    // skips it rather than divide by zero.
    if (inside ? !outside : outside || length <= btScalar(0))
        return;
    const btVector3 n = d / length;
    node.m_x = c + n * s.radius;
    const btScalar along = node.m_v.dot(n);
    // Only the part of the velocity that would break the constraint again is removed; sliding
    // along the sphere stays. For a motion sphere of radius 1 at the origin, a particle at (2, 0,
    // 0) with velocity (3, 1, 0) ends at (1, 0, 0) with velocity (0, 1, 0).
    if (inside ? along > 0 : along < 0)
        node.m_v -= n * along;
}
// The shortest ways along the edges from the pinned particles: each
// particle's nearest pinned one and its distance.
void GeodesicTethers(const std::vector<ClothParticle>& rest, const std::vector<uint16_t>& triangles,
                     std::vector<uint32_t>& anchors, std::vector<float>& lengths)
{
    const size_t n = rest.size();
    // Neighbours with edge lengths. An edge shared by two triangles is listed twice, which costs a
    // little time but cannot change a shortest distance.
    std::vector<std::vector<std::pair<uint32_t, float>>> next(n);
    auto length = [&](uint32_t a, uint32_t b)
    {
        const float dx = rest[a].x - rest[b].x, dy = rest[a].y - rest[b].y, dz = rest[a].z - rest[b].z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
        for (int k = 0; k < 3; ++k)
        {
            const uint32_t a = triangles[t + size_t(k)], b = triangles[t + size_t((k + 1) % 3)];
            if (a == b)
                continue;
            next[a].emplace_back(b, length(a, b));
            next[b].emplace_back(a, length(a, b));
        }
    anchors.assign(n, 0);
    lengths.assign(n, std::numeric_limits<float>::infinity());
    typedef std::pair<float, uint32_t> Entry;
    // Dijkstra's search started from all pinned particles at once. The distance comes first in the
    // entry and std::greater puts the smallest on top, so a particle's distance is final when it
    // is first taken out.
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    for (uint32_t i = 0; i < n; ++i)
    {
        anchors[i] = i;
        if (rest[i].invWeight == 0)
        {
            lengths[i] = 0;
            open.emplace(0.0f, i);
        }
    }
    while (!open.empty())
    {
        const auto [d, i] = open.top();
        open.pop();
        // The queue cannot lower an entry in place, so a shorter way adds a second one; the older,
        // longer entry is recognised here and dropped.
        if (d > lengths[i])
            continue;
        for (const auto& [j, l] : next[i])
            if (d + l < lengths[j])
            {
                lengths[j] = d + l;
                // The anchor travels with the distance. In a strip 0-1-2 with edges of length 1
                // and only 0 pinned, particle 1 gets anchor 0 and length 1, and particle 2 takes
                // over anchor 0 with length 2.
                anchors[j] = anchors[i];
                open.emplace(lengths[j], j);
            }
    }
    // Unreached particles keep no tether.
    for (uint32_t i = 0; i < n; ++i)
        if (!std::isfinite(lengths[i]))
        {
            // An anchor equal to the particle's own index is the mark for no tether, which step()
            // tests for. The infinite length must not stay, as these lists are handed out.
            anchors[i] = i;
            lengths[i] = 0;
        }
}
} // namespace

ClothFabric* ClothFabric::create(const ClothParticle* particles, uint32_t count, const uint16_t* triangles,
                                 uint32_t triangleCount)
{
    return create(particles, count, triangles, triangleCount, Vec3(), false);
}

ClothFabric* ClothFabric::create(const ClothParticle* particles, uint32_t count, const uint16_t* triangles,
                                 uint32_t triangleCount, const Vec3& gravity, bool tethers)
{
    // Indices are 16-bit, so 65536 particles (0 to 65535) are the most that triangles can name. A
    // fabric without triangles is allowed, and then the triangle pointer may be null.
    if (particles == nullptr || count == 0 || count > 65536 || (triangleCount > 0 && triangles == nullptr))
        return nullptr;
    for (uint32_t i = 0; i < count; ++i)
        if (!FiniteParticle(particles[i]))
            return nullptr;
    for (uint32_t i = 0; i < triangleCount * 3; ++i)
        if (triangles[i] >= count)
            return nullptr;
    // The input is checked before this point, so no early return has to free the fabric. The
    // caller owns it and ends it with release().
    ClothFabric* fabric = new ClothFabric;
    fabric->m_Rest.assign(particles, particles + count);
    fabric->m_Triangles.assign(triangles, triangles + triangleCount * 3);
    if (std::isfinite(gravity.x) && std::isfinite(gravity.y) && std::isfinite(gravity.z))
        fabric->m_Gravity = gravity;
    if (tethers)
        GeodesicTethers(fabric->m_Rest, fabric->m_Triangles, fabric->m_TetherAnchors, fabric->m_TetherLengths);
    return fabric;
}

// Defined here because the unique_ptr needs the complete KitClothImpl to delete it, and the header
// only declares that class.
KitCloth::~KitCloth() = default;

// Reads as many entries from particles as the fabric has particles. Links take their rest lengths
// from these positions, while tether lengths come from the fabric's own rest particles.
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
    // No soft body world fills in this info, so the cloth sets it up itself; zero densities mean
    // no air or water forces.
    impl.info.air_density = 0;
    impl.info.water_density = 0;
    impl.info.m_gravity = btVector3(0, -9.81f, 0);
    impl.info.m_sparsesdf.Initialize();
    std::vector<btVector3> x(n);
    std::vector<btScalar> m(n);
    for (uint32_t i = 0; i < n; ++i)
    {
        x[i] = btVector3(particles[i].x, particles[i].y, particles[i].z);
        // Bullet takes masses, and a mass of 0 fixes a node. It stores the inverse again, so an
        // inverse weight of 4 goes in as mass 0.25 and comes back from getParticles() as 4.
        m[i] = particles[i].invWeight > 0 ? btScalar(1) / particles[i].invWeight : btScalar(0);
    }
    impl.body = std::make_unique<btSoftBody>(&impl.info, int(n), x.data(), m.data());
    btSoftBody& body = *impl.body;
    // Bullet's constructor already makes one material, which serves as the vertical phase; the
    // other two are added in the order of the enum.
    impl.phases[kClothVertical] = body.m_materials[0];
    impl.phases[kClothHorizontal] = body.appendMaterial();
    impl.phases[kClothBending] = body.appendMaterial();
    // Every edge of the fabric's triangles is one stretch link, vertical
    // when it runs within 45 degrees of the gravity direction; the far
    // corners of two triangles that share an edge make a bending link.
    const std::vector<uint16_t>& t = fabric.getTriangles();
    std::map<std::pair<int, int>, std::vector<int>> edges;
    for (size_t i = 0; i + 2 < t.size(); i += 3)
    {
        const int a = t[i], b = t[i + 1], c = t[i + 2];
        // The corner opposite each edge, in the order of the loop below: c faces a-b, a faces b-c
        // and b faces c-a.
        const int corners[3] = {c, a, b};
        int k = 0;
        for (const auto& e : {std::make_pair(a, b), std::make_pair(b, c), std::make_pair(c, a)})
        {
            if (e.first != e.second)
                edges[std::minmax(e.first, e.second)].push_back(corners[k]);
            ++k;
        }
        if (a != b && b != c && c != a)
            body.appendFace(a, b, c);
    }
    const btVector3 down(fabric.getGravity().x, fabric.getGravity().y, fabric.getGravity().z);
    const btScalar downLength = down.length();
    std::set<std::pair<int, int>> bends;
    for (const auto& [e, opposite] : edges)
    {
        const btVector3 d = x[size_t(e.second)] - x[size_t(e.first)];
        const btScalar along = d.length() * downLength;
        // Compares the cosine of the angle to gravity with cos 45° without dividing, and fabs
        // makes up and down equal. With gravity (0, -9.81, 0), edge (1, 2, 0) gives 19.62 against
        // about 15.5 and is vertical; edge (2, 1, 0) gives 9.81 and is horizontal. Zero gravity or
        // a zero-length edge makes along 0, hence horizontal.
        const bool vertical = along > 0 && std::fabs(d.dot(down)) > btScalar(0.70710678) * along;
        body.appendLink(e.first, e.second, impl.phases[vertical ? kClothVertical : kClothHorizontal]);
        // Going through pairs also covers edges with more than two triangles. Triangles 0-1-2 and
        // 2-1-3 share edge 1-2 and give the bend 0-3. Corners already joined by an edge get no
        // second link, and the set removes repeated pairs.
        for (size_t i = 0; i + 1 < opposite.size(); ++i)
            for (size_t j = i + 1; j < opposite.size(); ++j)
                if (opposite[i] != opposite[j] && edges.count(std::minmax(opposite[i], opposite[j])) == 0)
                    bends.insert(std::minmax(opposite[i], opposite[j]));
    }
    for (const auto& b : bends)
        body.appendLink(b.first, b.second, impl.phases[kClothBending]);
    impl.tetherAnchors = fabric.getTetherAnchors();
    impl.tetherLengths = fabric.getTetherLengths();
    body.m_cfg.piterations = 4;
    body.m_cfg.kDP = 0;
    body.m_cfg.kDF = 0.5f;
    // Has to come after the three materials are assigned, since it writes through those pointers.
    for (ClothPhase phase : {kClothVertical, kClothHorizontal, kClothBending})
        impl.SetPhaseStiffness(phase);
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

// Teleports the particles: velocities are cleared, and m_q, Bullet's previous position, follows
// m_x so the jump does not count as motion. An entry that is not finite leaves its particle
// untouched. Inverse weights keep their values from creation.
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

// Only the pose is stored. The particles keep their coordinates within it, so the whole cloth
// moves along rigidly and the solver does not notice the move.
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
    for (ClothPhase phase : {kClothVertical, kClothHorizontal})
    {
        // Starts from the kept config so that only the stiffness changes and the multiplier and
        // limits survive.
        ClothStretchConfig config = getStretchConfig(phase);
        config.stiffness = stiffness;
        setStretchConfig(phase, config);
    }
}

void KitCloth::setStretchConfig(ClothPhase phase, const ClothStretchConfig& config)
{
    if (phase > kClothShearing)
        return;
    ClothStretchConfig& kept = m_Impl->configs[phase];
    // A value that is not finite keeps the earlier setting; others are clamped to 0 to 1. The
    // finite test has to come first because std::clamp would let NaN through.
    auto unit = [](float v, float was) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : was; };
    kept.stiffness = unit(config.stiffness, kept.stiffness);
    kept.stiffnessMultiplier = unit(config.stiffnessMultiplier, kept.stiffnessMultiplier);
    kept.compressionLimit = unit(config.compressionLimit, kept.compressionLimit);
    kept.stretchLimit = std::isfinite(config.stretchLimit) ? std::max(1.0f, config.stretchLimit) : kept.stretchLimit;
    m_Impl->SetPhaseStiffness(phase);
}

ClothStretchConfig KitCloth::getStretchConfig(ClothPhase phase) const
{
    return phase <= kClothShearing ? m_Impl->configs[phase] : ClothStretchConfig();
}

void KitCloth::setTetherConfig(const ClothTetherConfig& config)
{
    ClothTetherConfig& kept = m_Impl->tether;
    if (std::isfinite(config.stiffness))
        kept.stiffness = std::clamp(config.stiffness, 0.0f, 1.0f);
    if (std::isfinite(config.stretchLimit))
        kept.stretchLimit = std::max(1.0f, config.stretchLimit);
}

ClothTetherConfig KitCloth::getTetherConfig() const
{
    return m_Impl->tether;
}

// Replaces both lists at once. The weights are stored first because each entry's weight index is
// checked against them; with null weights every entry is dropped.
void KitCloth::setVirtualParticles(uint32_t count, const uint32_t* indices, uint32_t weightCount, const Vec3* weights)
{
    KitClothImpl& impl = *m_Impl;
    impl.weights.clear();
    for (uint32_t i = 0; weights != nullptr && i < weightCount; ++i)
        impl.weights.push_back(weights[i]);
    impl.virtuals.clear();
    const uint32_t n = getNbParticles();
    for (uint32_t i = 0; indices != nullptr && i < count; ++i)
    {
        const uint32_t* e = indices + size_t(i) * 4;
        // step() uses these indices without checking them again. That holds because the node count
        // is fixed after creation and the weights change only together with the virtual particles.
        if (e[0] < n && e[1] < n && e[2] < n && e[3] < impl.weights.size())
            impl.virtuals.push_back(KitClothImpl::Virtual{{e[0], e[1], e[2]}, e[3]});
    }
}

uint32_t KitCloth::getNbVirtualParticles() const
{
    return uint32_t(m_Impl->virtuals.size());
}

uint32_t KitCloth::getNbVirtualParticleWeights() const
{
    return uint32_t(m_Impl->weights.size());
}

void KitCloth::setDampingCoefficient(float damping)
{
    // Bullet applies this in each solve, so the damping over a second also depends on the solver
    // frequency.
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
    // Cut to the particle count because step() indexes the nodes by position in this list. A null
    // pointer clears the list whatever the count.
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

void KitCloth::setSeparationConstraints(const ClothSphere* spheres, uint32_t count)
{
    m_Impl->separation.assign(spheres, spheres + (spheres != nullptr ? std::min(count, getNbParticles()) : 0u));
}

uint32_t KitCloth::getNbSeparationConstraints() const
{
    return uint32_t(m_Impl->separation.size());
}

std::vector<ClothSphere> KitCloth::getSeparationConstraints() const
{
    return m_Impl->separation;
}

void KitCloth::setCollisionSpheres(const ClothSphere* spheres, uint32_t count)
{
    // Replaces the spheres but leaves the capsules, whose indices then refer to the new list.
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
    // Each bit of corner picks the low or high side of one axis. Boxing the turned corners may
    // give a larger box than the particles need: a box of ±1 in x and z, turned 45 degrees about
    // y, gives ±1.414.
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

void KitClothImpl::Collide(btVector3 point,
                           const std::function<void(const btVector3& normal, btScalar depth)>& push) const
{
    // point is the function's own copy and moves along with each push, so the next collider sees
    // the corrected place. The caller must apply the same displacement in push, or the two drift
    // apart.
    auto against = [&](const btVector3& centre, btScalar radius)
    {
        const btVector3 d = point - centre;
        const btScalar length = d.length();
        // The negated test also rejects a NaN length or radius. A point exactly at the centre has
        // no way out and is left there.
        if (!(length < radius) || length <= btScalar(0))
            return;
        const btVector3 n = d / length;
        push(n, radius - length);
        point += n * (radius - length);
    };
    for (const ClothSphere& sphere : spheres)
        against(btVector3(sphere.centre.x, sphere.centre.y, sphere.centre.z), sphere.radius);
    // A capsule pushes out from the sphere at the nearest point of its axis.
    for (const auto& c : capsules)
    {
        if (c.first >= spheres.size() || c.second >= spheres.size())
            continue;
        const ClothSphere& a = spheres[c.first];
        const ClothSphere& b = spheres[c.second];
        const btVector3 pa(a.centre.x, a.centre.y, a.centre.z), pb(b.centre.x, b.centre.y, b.centre.z);
        const btVector3 axis = pb - pa;
        const btScalar length2 = axis.length2();
        // Projects the point on the axis, and the clamp gives the capsule its round ends.
        // Coinciding centres have no axis, so t is 0 and the first sphere alone counts.
        btScalar t = length2 > btScalar(0) ? (point - pa).dot(axis) / length2 : btScalar(0);
        t = std::clamp(t, btScalar(0), btScalar(1));
        // The radius is blended along the axis. With radius 0.2 at the origin and 0.4 at (0, 2,
        // 0), the point (0.1, 1, 0) has t 0.5 and radius 0.3, so it is pushed 0.2 along x.
        against(pa + axis * t, a.radius + (b.radius - a.radius) * t);
    }
}

// Each substep runs the solver first, then tethers, motion spheres, separation spheres, particle
// collisions and virtual particles. Each pass starts from the positions the previous one left, so
// where two disagree the later one has the last word.
void KitCloth::step(float dt)
{
    if (!(dt > 0.0f) || !std::isfinite(dt))
        return;
    KitClothImpl& impl = *m_Impl;
    // Rounds to whole substeps that together cover dt exactly. At 120 Hz a dt of 1/30 gives 4
    // substeps of 1/120. At least one is taken, and the cap of 100 bounds the cost: a dt of 1 then
    // takes substeps of 0.01.
    const int steps = std::clamp(int(std::lround(impl.frequency * dt)), 1, 100);
    const btScalar h = dt / float(steps);
    impl.info.m_gravity =
        btVector3(impl.gravity.x + impl.external.x, impl.gravity.y + impl.external.y, impl.gravity.z + impl.external.z);
    btSoftBody& body = *impl.body;
    for (int s = 0; s < steps; ++s)
    {
        // solveConstraints() derives velocities from the positions it has solved. The corrections
        // below come after that, which is why each of them must also adjust m_v itself.
        body.predictMotion(h);
        body.solveConstraints();
        body.integrateMotion();
        // Tethers: no farther from the anchor than the rest distance along
        // the fabric times the limit; the way out is dropped.
        if (impl.tether.stiffness > 0)
            for (size_t i = 0; i < impl.tetherAnchors.size() && i < size_t(body.m_nodes.size()); ++i)
            {
                const uint32_t anchor = impl.tetherAnchors[i];
                btSoftBody::Node& node = body.m_nodes[int(i)];
                // Skips particles without a tether and pinned ones, and checks the anchor before
                // it is used as a node index.
                if (anchor == i || node.m_im <= 0 || anchor >= uint32_t(body.m_nodes.size()))
                    continue;
                const btVector3 d = node.m_x - body.m_nodes[int(anchor)].m_x;
                const btScalar length = d.length();
                // The limit is measured along the fabric, but the distance is a straight line, so
                // a folded cloth hangs freely.
                const btScalar most = impl.tetherLengths[i] * impl.tether.stretchLimit;
                if (!(length > most) || length <= btScalar(0))
                    continue;
                const btVector3 n = d / length;
                // Stiffness is the share of the excess removed per substep. With rest length 2,
                // limit 1.1 and distance 2.6, the excess is 0.4, and stiffness 0.5 brings the
                // particle to 2.4.
                node.m_x -= n * ((length - most) * impl.tether.stiffness);
                const btScalar along = node.m_v.dot(n);
                if (along > 0)
                    node.m_v -= n * (along * impl.tether.stiffness);
            }
        for (size_t i = 0; i < impl.motion.size(); ++i)
            KeepInside(body.m_nodes[int(i)], impl.motion[i], true);
        for (size_t i = 0; i < impl.separation.size(); ++i)
            KeepInside(body.m_nodes[int(i)], impl.separation[i], false);
        for (int i = 0; i < body.m_nodes.size(); ++i)
        {
            btSoftBody::Node& node = body.m_nodes[i];
            if (node.m_im <= 0)
                continue;
            impl.Collide(node.m_x,
                         [&](const btVector3& n, btScalar depth)
                         {
                             node.m_x += n * depth;
                             const btScalar along = node.m_v.dot(n);
                             if (along < 0)
                                 node.m_v -= n * along;
                         });
        }
        // A virtual particle moves its particles by their weights so that
        // it leaves the collider by its depth.
        for (const KitClothImpl::Virtual& v : impl.virtuals)
        {
            const Vec3& w = impl.weights[v.weight];
            const btScalar wk[3] = {w.x, w.y, w.z};
            btScalar sum2 = 0;
            btVector3 point(0, 0, 0);
            for (int k = 0; k < 3; ++k)
            {
                point += body.m_nodes[int(v.particles[k])].m_x * wk[k];
                // Pinned particles help to place the point but cannot move, so their weights stay
                // out of the sum that shares the push.
                if (body.m_nodes[int(v.particles[k])].m_im > 0)
                    sum2 += wk[k] * wk[k];
            }
            // All three are pinned or weigh nothing, so no movement could free the point, and the
            // division below would be by zero.
            if (!(sum2 > 0))
                continue;
            impl.Collide(point,
                         [&](const btVector3& n, btScalar depth)
                         {
                             for (int k = 0; k < 3; ++k)
                             {
                                 btSoftBody::Node& node = body.m_nodes[int(v.particles[k])];
                                 if (node.m_im <= 0)
                                     continue;
                                 // Dividing by the sum of squares makes the point itself move by
                                 // exactly depth. Weights 0.5, 0.25, 0.25 on free particles sum to
                                 // 0.375; a depth of 0.3 moves them 0.4, 0.2 and 0.2, and the
                                 // point by 0.2 + 0.05 + 0.05 = 0.3.
                                 node.m_x += n * (depth * wk[k] / sum2);
                                 const btScalar along = node.m_v.dot(n);
                                 if (along < 0)
                                     node.m_v -= n * along;
                             }
                         });
        }
    }
}
} // namespace PhysicsKit
