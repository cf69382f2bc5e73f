// Contacts and reports: found, persists and lost come from comparing the
// touching pairs of shapes step to step; trigger pairs of shapes come as
// trigger reports; each contact point learns its shapes, whose materials
// combine by their modes, in the contact-added callback.
#include "Compat/PhysicsKit/BulletKitInternal.h"

#include <algorithm>
#include <cmath>

namespace PhysicsKit
{
namespace BulletDetail
{
// Combines two material values by the higher of the two modes.
float Combine(float a, float b, CombineMode ma, CombineMode mb)
{
    switch (std::max(ma, mb))
    {
    case kCombineMin:
        return std::min(a, b);
    case kCombineMultiply:
        return a * b;
    case kCombineMax:
        return std::max(a, b);
    default:
        return 0.5f * (a + b);
    }
}

namespace
{
// The place among its actor's shapes of the shape a side of a contact
// touches (the wrapper's shape, or for a mesh's triangle its parent's; -1
// when the actor lacks it) and that shape's first material: the shape found
// is the one that slot names, so its material needs no second walk from the
// actor. A slot of -1 names the actor's first shape.
struct ContactSide
{
    int slot = -1;
    const BMaterial* material = nullptr;
};

ContactSide SideOf(const btCollisionObjectWrapper* w)
{
    ContactSide side;
    const BActor* actor = static_cast<const BActor*>(w->getCollisionObject()->getUserPointer());
    if (actor == nullptr)
        return side;
    for (; w != nullptr; w = w->m_parent)
        if (const BShape* shape = static_cast<const BShape*>(w->getCollisionShape()->getUserPointer()))
        {
            const auto found = std::find(actor->shapes.begin(), actor->shapes.end(), shape);
            if (found != actor->shapes.end())
            {
                side.slot = int(found - actor->shapes.begin());
                side.material = shape->firstMaterial;
                return side;
            }
            break;
        }
    if (!actor->shapes.empty())
        side.material = actor->shapes[0]->firstMaterial;
    return side;
}

btVector3 VelocityAt(const btCollisionObject* object, const btVector3& point)
{
    const btRigidBody* body = btRigidBody::upcast(object);
    return body ? body->getVelocityInLocalPoint(point - body->getCenterOfMassPosition()) : btVector3(0, 0, 0);
}
} // namespace

thread_local float gBounceThreshold = 0;

namespace
{
// The tangential speed (metres a second) below which a contact point counts
// as at rest, far below the 0.2 that one fiftieth of a second of gravity
// gives a falling body.
constexpr btScalar kRestingSlideSpeed = btScalar(0.01);
} // namespace

// Each point learns which shape of each actor it touches (Bullet's own
// indices name compound children or triangles), then its materials.
bool ContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int, const btCollisionObjectWrapper* w1,
                  int, int)
{
    const ContactSide s0 = SideOf(w0), s1 = SideOf(w1);
    cp.m_index0 = s0.slot;
    cp.m_index1 = s1.slot;
    const BMaterial* m0 = s0.material;
    const BMaterial* m1 = s1.material;
    if (m0 == nullptr || m1 == nullptr)
        return true;
    const float dynamicFriction =
        Combine(m0->dynamicFriction, m1->dynamicFriction, m0->frictionCombine, m1->frictionCombine);
    const float staticFriction =
        Combine(m0->staticFriction, m1->staticFriction, m0->frictionCombine, m1->frictionCombine);
    cp.m_combinedFriction = dynamicFriction;
    cp.m_combinedRestitution =
        Combine(m0->restitution, m1->restitution, m0->restitutionCombine, m1->restitutionCombine);
    // Only pairs that bounce or whose two frictions differ need the
    // velocities.
    const bool frictionsDiffer = staticFriction != dynamicFriction;
    if (cp.m_combinedRestitution == 0 && !frictionsDiffer)
        return true;
    const btVector3 relative = VelocityAt(w0->getCollisionObject(), cp.getPositionWorldOnA()) -
                               VelocityAt(w1->getCollisionObject(), cp.getPositionWorldOnB());
    const btScalar normalSpeed = relative.dot(cp.m_normalWorldOnB);
    // Points are found again at the start of every step, so a point at rest
    // there holds by static friction and a sliding one by dynamic friction.
    if (frictionsDiffer &&
        (relative - cp.m_normalWorldOnB * normalSpeed).length2() < kRestingSlideSpeed * kRestingSlideSpeed)
        cp.m_combinedFriction = staticFriction;
    // Slow pairs do not bounce.
    if (std::fabs(float(normalSpeed)) < gBounceThreshold)
        cp.m_combinedRestitution = 0;
    return true;
}

void BScene::ReportRemoved(const RemovedPair& r, std::vector<TriggerPair>& triggers)
{
    SimulationEventCallback* callback = desc.simulationEventCallback;
    if (callback == nullptr || (r.pairFlags & kPairNotifyTouchLost) == 0)
        return;
    if (r.trigger)
    {
        TriggerPair t;
        const int trigger = r.firstIsTrigger ? 0 : 1;
        t.triggerActor = r.actors[trigger];
        t.otherActor = r.actors[1 - trigger];
        t.triggerShape = r.shapes[trigger];
        t.otherShape = r.shapes[1 - trigger];
        t.status = kPairNotifyTouchLost;
        const uint32_t triggerBit = trigger == 0 ? 1u : 2u;
        t.flags = ((r.shapeMask & triggerBit) ? 1u : 0u) | ((r.shapeMask & ~triggerBit) ? 2u : 0u);
        triggers.push_back(t);
        return;
    }
    ContactPairHeader header;
    header.actors[0] = r.actors[0];
    header.actors[1] = r.actors[1];
    header.flags = r.removedMask;
    ContactPair pair;
    pair.shapes[0] = r.shapes[0];
    pair.shapes[1] = r.shapes[1];
    pair.events = kPairNotifyTouchLost;
    pair.flags = r.shapeMask;
    callback->onContact(header, &pair, 1);
}

// Reports go per pair of shapes: found, persists and lost of the solid
// pairs from the manifolds' points, found and lost of the trigger pairs
// from their overlap in the step.
bool BScene::fetchResults(bool)
{
    dynamicsMoved = true;
    std::vector<ConstraintInfo> broken;
    CollectBrokenJoints(*this, broken);
    if (!broken.empty() && desc.simulationEventCallback != nullptr)
        desc.simulationEventCallback->onConstraintBreak(broken.data(), uint32_t(broken.size()));
    // The touching pairs in key order, each with its last manifold.
    std::vector<TouchingNow>& gathered = m_TouchingNow;
    gathered.clear();
    for (const GatheredChunk& chunk : m_GatheredChunks)
    {
        const ContactBuffer& buffer = m_ContactBuffers[chunk.buffer];
        for (uint32_t p = chunk.firstPair; p < chunk.endPair; ++p)
        {
            const GatheredPair& g = buffer.pairs[p];
            TouchingNow& t = gathered.emplace_back();
            t.key = g.touch.key;
            t.touch = &g.touch;
            t.points = buffer.points.data() + g.firstPoint;
            t.pointCount = g.pointCount;
        }
    }
    std::stable_sort(gathered.begin(), gathered.end(),
                     [](const TouchingNow& a, const TouchingNow& b) { return a.key < b.key; });
    // Of two manifolds' touches of one pair of shapes the later one's
    // stands; the other manifold's touches cannot be carried over alone.
    std::vector<uint32_t>& replaced = m_ReplacedSlots;
    replaced.clear();
    size_t kept = 0;
    for (size_t i = 0; i < gathered.size(); ++i)
    {
        if (i + 1 < gathered.size() && gathered[i + 1].key == gathered[i].key)
        {
            replaced.push_back(gathered[i].touch->slot);
            continue;
        }
        gathered[kept++] = gathered[i];
    }
    gathered.resize(kept);
    SimulationEventCallback* callback = desc.simulationEventCallback;
    std::vector<TriggerPair> triggers;
    auto report = [&](const Touch& touch, uint32_t event, const TouchingNow* g)
    {
        if ((touch.pairFlags & event) == 0 || callback == nullptr)
            return;
        BActor* a0 = const_cast<BActor*>(touch.key.actors[0]);
        BActor* a1 = const_cast<BActor*>(touch.key.actors[1]);
        ContactPairHeader header;
        header.actors[0] = a0;
        header.actors[1] = a1;
        header.linearVelocities[0] = K(a0->stepStartVelocity);
        header.linearVelocities[1] = K(a1->stepStartVelocity);
        ContactPair pair;
        pair.shapes[0] = const_cast<BShape*>(touch.key.shapes[0]);
        pair.shapes[1] = const_cast<BShape*>(touch.key.shapes[1]);
        pair.events = event;
        pair.flags = 4;
        if (g != nullptr && (touch.pairFlags & kPairNotifyContactPoints) != 0)
        {
            pair.points = g->points;
            pair.pointCount = g->pointCount;
        }
        callback->onContact(header, &pair, 1);
    };
    auto reportTrigger = [&](const Touch& touch, uint32_t event)
    {
        if ((touch.pairFlags & event) == 0 || callback == nullptr)
            return;
        const int trigger = touch.triggerFirst ? 0 : 1;
        TriggerPair t;
        t.triggerActor = const_cast<BActor*>(touch.key.actors[trigger]);
        t.otherActor = const_cast<BActor*>(touch.key.actors[1 - trigger]);
        t.triggerShape = const_cast<BShape*>(touch.key.shapes[trigger]);
        t.otherShape = const_cast<BShape*>(touch.key.shapes[1 - trigger]);
        t.status = event;
        triggers.push_back(t);
    };
    for (const RemovedPair& r : removedPairs)
        ReportRemoved(r, triggers);
    removedPairs.clear();
    // The touches now: those read in this step, and last step's of the
    // manifolds left unread, which persist as they were. Both lists are
    // sorted: one merge walk makes the new list and finds found and persists
    // in its order; the lost ones follow in the old list's order.
    std::vector<Touch>& now = m_TouchesNow;
    now.clear();
    now.reserve(touching.size() + gathered.size());
    std::vector<Touch>& lost = m_LostTouches;
    lost.clear();
    const std::vector<uint8_t>& unchanged = m_UnchangedManifolds;
    auto carried = [&](const Touch& t) { return t.slot < unchanged.size() && unchanged[t.slot] != 0; };
    size_t before = 0, read = 0;
    while (before < touching.size() || read < gathered.size())
    {
        if (read == gathered.size() || (before < touching.size() && touching[before].key < gathered[read].key))
        {
            const Touch& touch = touching[before++];
            if (carried(touch))
            {
                // Never one that carries its points: those are read.
                now.push_back(touch);
                report(touch, kPairNotifyTouchPersists, nullptr);
            }
            else
                lost.push_back(touch);
            continue;
        }
        const TouchingNow& g = gathered[read++];
        if (before == touching.size() || g.key < touching[before].key)
        {
            now.push_back(*g.touch);
            report(*g.touch, kPairNotifyTouchFound, &g);
            continue;
        }
        const Touch& touch = touching[before++];
        if (carried(touch) && touch.slot > g.touch->slot)
        {
            replaced.push_back(g.touch->slot);
            now.push_back(touch);
            report(touch, kPairNotifyTouchPersists, nullptr);
            continue;
        }
        if (carried(touch))
            replaced.push_back(touch.slot);
        now.push_back(*g.touch);
        report(*g.touch, kPairNotifyTouchPersists, &g);
    }
    for (const Touch& touch : lost)
        report(touch, kPairNotifyTouchLost, nullptr);
    KeepManifoldRecords(dispatcher->getNumManifolds(), gathered);
    for (uint32_t slot : replaced)
        if (slot < m_ManifoldRecords.size())
            m_ManifoldRecords[slot].carriable = false;
    m_ManifoldsRead = false;
    m_UnchangedManifolds.clear();
    // The old list's storage serves the next step's.
    touching.swap(now);
    for (const Touch& touch : m_TriggersNow)
        if (!std::binary_search(triggerTouching.begin(), triggerTouching.end(), touch))
            reportTrigger(touch, kPairNotifyTouchFound);
    for (const Touch& touch : triggerTouching)
        if (!std::binary_search(m_TriggersNow.begin(), m_TriggersNow.end(), touch))
            reportTrigger(touch, kPairNotifyTouchLost);
    triggerTouching.swap(m_TriggersNow);
    m_TriggersNow.clear();
    if (callback != nullptr && !triggers.empty())
        callback->onTrigger(triggers.data(), uint32_t(triggers.size()));
    m_GatheredChunks.clear();
    return true;
}
} // namespace BulletDetail
} // namespace PhysicsKit
