// The scene and its step: the filter shader decides each pair of shapes of
// each broadphase pair of actors (an overlap filter callback) and its pair
// flags pick the reports; between Bullet's narrow phase and its solver the
// contact points of filtered-out and trigger pairs of shapes go, and
// trigger pairs are tested where the shapes stand. The step runs as a task
// of the scene's dispatcher, and the reading of the manifolds is split over
// a few more tasks, each reading into a contact buffer of its own (Debian's
// Bullet is built without its own threading, so its internal loops stay
// serial). Actors enter Bullet's world at the step after their addition.
#include "Compat/PhysicsKit/BulletKitInternal.h"

#include <algorithm>
#include <thread>

namespace PhysicsKit
{
namespace BulletDetail
{
namespace
{
// Runs a body over [0, count) in chunks on up to helpers of the
// dispatcher's tasks and on the calling thread, which claims chunks too and
// so never waits on a task that has not started. The body learns which
// thread runs it (0: the caller, 1 to helpers: the tasks), the chunk's
// number and its range.
template <class Body> void ParallelFor(CpuDispatcher* dispatcher, int helpers, int count, int chunk, const Body& body)
{
    struct Shared
    {
        std::atomic<int> next{0};
        std::atomic<int> finished{0};
        std::atomic<int> references{1};
        int count = 0, chunk = 1, chunks = 0;
        const Body* body = nullptr;
        void Work(int slot)
        {
            for (;;)
            {
                const int c = next.fetch_add(1, std::memory_order_relaxed);
                if (c >= chunks)
                    return;
                const int begin = c * chunk;
                (*body)(slot, c, begin, std::min(count, begin + chunk));
                finished.fetch_add(1, std::memory_order_release);
            }
        }
        void Drop()
        {
            if (references.fetch_sub(1, std::memory_order_acq_rel) == 1)
                delete this;
        }
    };
    struct Helper : Task
    {
        Shared* shared = nullptr;
        int slot = 0;
        void run() override { shared->Work(slot); }
        const char* getName() const override { return "Report Gathering"; }
        void release() override
        {
            shared->Drop();
            delete this;
        }
    };
    Shared* shared = new Shared();
    shared->count = count;
    shared->chunk = std::max(1, chunk);
    shared->chunks = (count + shared->chunk - 1) / shared->chunk;
    shared->body = &body;
    helpers = dispatcher ? std::max(0, std::min(helpers, shared->chunks - 1)) : 0;
    for (int i = 0; i < helpers; ++i)
    {
        Helper* helper = new Helper();
        helper->shared = shared;
        helper->slot = i + 1;
        shared->references.fetch_add(1, std::memory_order_relaxed);
        dispatcher->submitTask(*helper);
    }
    shared->Work(0);
    // Only chunks already claimed are left: a helper that holds one may have
    // lost its core to this very wait.
    while (shared->finished.load(std::memory_order_acquire) < shared->chunks)
        std::this_thread::yield();
    // A helper that starts late finds no chunk and never touches the body.
    shared->body = nullptr;
    shared->Drop();
}
// Bullet's world with a word between its narrow phase and its solver.
class BWorld : public btDiscreteDynamicsWorld
{
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    void calculateSimulationIslands() override
    {
        static_cast<BScene*>(getWorldUserInfo())->SortOutContacts();
        btDiscreteDynamicsWorld::calculateSimulationIslands();
    }
};
} // namespace

BScene::BScene(const SceneDesc& d) : desc(d)
{
    dispatcher = std::make_unique<btCollisionDispatcher>(&configuration);
    world = std::make_unique<BWorld>(dispatcher.get(), &broadphase, &solver, &configuration);
    world->setGravity(B(d.gravity));
    // Clips a convex shape that knows its faces (the boxes) against a mesh's
    // triangles; shapes without faces keep their one closest point.
    world->getDispatchInfo().m_enableSatConvex = true;
    world->getPairCache()->setOverlapFilterCallback(this);
    world->setInternalTickCallback(&BeforeSolving, this, true);
}

BScene::~BScene()
{
    DropJointsOfScene(this);
    for (BActor* a : actors)
        RemoveObject(*a);
}

void BScene::DecidePairs(const ActorPair& key, PairState& state) const
{
    const BActor* a[2] = {key.first, key.second};
    for (int k = 0; k < 2; ++k)
    {
        state.versions[k] = a[k]->shapesVersion;
        state.attributeVersions[k] = a[k]->attributesVersion;
        state.counts[k] = a[k]->shapes.size();
    }
    state.inputsVersion = desc.filterInputsVersion != nullptr ? *desc.filterInputsVersion : ~0ull;
    state.shapes.assign(state.counts[0] * state.counts[1], ShapePairState());
    state.anyAllowed = state.anyTrigger = false;
    state.decision = ++m_Decisions;
    constexpr uint32_t kTakesPart = kShapeSimulation | kShapeTrigger;
    for (size_t i = 0; i < state.counts[0]; ++i)
        for (size_t j = 0; j < state.counts[1]; ++j)
        {
            const BShape& s0 = *a[0]->shapes[i];
            const BShape& s1 = *a[1]->shapes[j];
            // A shape that neither simulates nor triggers only answers queries.
            if ((s0.flags & kTakesPart) == 0 || (s1.flags & kTakesPart) == 0)
                continue;
            uint32_t flags = kPairSolveContact | kPairDetectDiscreteContact;
            if (desc.filterShader != nullptr &&
                (desc.filterShader(a[0]->Attributes(s0), s0.simulationFilter, a[1]->Attributes(s1), s1.simulationFilter,
                                   flags, nullptr, 0) &
                 (kFilterSuppress | kFilterKill)) != 0)
                continue;
            ShapePairState& pair = state.shapes[i * state.counts[1] + j];
            pair.suppressed = false;
            pair.pairFlags = flags;
            pair.triggerFirst = (s0.flags & kShapeTrigger) != 0;
            pair.trigger = pair.triggerFirst || (s1.flags & kShapeTrigger) != 0;
            state.anyAllowed = true;
            state.anyTrigger = state.anyTrigger || pair.trigger;
        }
    state.plain = state.counts[0] == 1 && state.counts[1] == 1 && state.anyAllowed && !state.anyTrigger;
    if (state.anyTrigger && !state.listed)
    {
        triggerPairs.push_back(key);
        state.listed = true;
    }
}

PairState& BScene::FreshState(const ActorPair& key, PairState& state) const
{
    if (state.versions[0] != key.first->shapesVersion || state.versions[1] != key.second->shapesVersion)
        DecidePairs(key, state);
    return state;
}

bool BScene::DecisionStands(const ActorPair& key, const PairState& state) const
{
    if (desc.filterShader != nullptr && desc.filterInputsVersion == nullptr)
        return false;
    const uint64_t inputs = desc.filterInputsVersion != nullptr ? *desc.filterInputsVersion : ~0ull;
    return state.versions[0] == key.first->shapesVersion && state.versions[1] == key.second->shapesVersion &&
           state.attributeVersions[0] == key.first->attributesVersion &&
           state.attributeVersions[1] == key.second->attributesVersion && state.inputsVersion == inputs;
}

// A pair of actors goes through when any pair of their shapes does; the
// contact points of the others are sorted out in the step.
bool BScene::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const
{
    const btCollisionObject* o0 = static_cast<btCollisionObject*>(p0->m_clientObject);
    const btCollisionObject* o1 = static_cast<btCollisionObject*>(p1->m_clientObject);
    const BActor* a0 = static_cast<const BActor*>(o0->getUserPointer());
    const BActor* a1 = static_cast<const BActor*>(o1->getUserPointer());
    // An actor without shapes never touches anything: no pair state.
    if (a0 == nullptr || a1 == nullptr || a0->shapes.empty() || a1->shapes.empty())
        return false;
    if (a0->type == kActorStatic && a1->type == kActorStatic)
        return false;
    const ActorPair key = Key(a0, a1);
    // Most calls come for pairs that are known: a known pair whose inputs
    // stand keeps its decision under a new stamp, as deciding it again
    // would give (the filter is asked once per change, not once per
    // report); one whose inputs moved is decided again in place.
    const auto known = pairStates.find(key);
    if (known != pairStates.end())
    {
        PairState& state = known->second;
        if (DecisionStands(key, state))
            state.decision = ++m_Decisions;
        else
            DecidePairs(key, state);
        return state.anyAllowed;
    }
    PairState decided;
    DecidePairs(key, decided);
    if (!decided.anyAllowed)
        return false;
    pairStates.insert(PairStateMap::value_type(key, std::move(decided)));
    ++m_PairStatesChanged;
    // Continuous detection asks the filter after the sorting-out, and an
    // addition may move every state.
    m_ManifoldStatesKnown = false;
    partners[a0].push_back(a1);
    partners[a1].push_back(a0);
    return true;
}

void BScene::SortOutContacts()
{
    const int count = dispatcher->getNumManifolds();
    btPersistentManifold** manifolds = dispatcher->getInternalManifoldPointer();
    m_ManifoldStates.assign(size_t(count), nullptr);
    m_RestingManifolds.assign(size_t(count), 0);
    m_ManifoldStatesKnown = true;
    // Last step's states stand where no state came or went since.
    const bool hinted = m_StateHintsVersion == m_PairStatesChanged;
    if (!hinted)
        m_StateHints.clear();
    m_StateHints.resize(size_t(count), StateHint{ActorPair(nullptr, nullptr), nullptr});
    for (int m = 0; m < count; ++m)
    {
        btPersistentManifold* manifold = manifolds[m];
        // Bullet's narrow phase has just left out the pairs of two objects
        // at rest (static objects count as asleep).
        m_RestingManifolds[size_t(m)] = !manifold->getBody0()->isActive() && !manifold->getBody1()->isActive();
        const BActor* a0 = static_cast<const BActor*>(manifold->getBody0()->getUserPointer());
        const BActor* a1 = static_cast<const BActor*>(manifold->getBody1()->getUserPointer());
        if (a0 == nullptr || a1 == nullptr || manifold->getNumContacts() == 0)
            continue;
        const ActorPair key = Key(a0, a1);
        StateHint& hint = m_StateHints[size_t(m)];
        if (hint.state == nullptr || hint.key != key)
        {
            const auto found = pairStates.find(key);
            if (found == pairStates.end())
            {
                hint.state = nullptr;
                continue;
            }
            hint = StateHint{key, &found->second};
        }
        const PairState& state = FreshState(key, *hint.state);
        m_ManifoldStates[size_t(m)] = &state;
        if (state.plain)
            continue;
        const bool inKeyOrder = key.first == a0;
        for (int p = manifold->getNumContacts() - 1; p >= 0; --p)
        {
            const btManifoldPoint& point = manifold->getContactPoint(p);
            size_t i0 = a0->Slot(point.m_index0), i1 = a1->Slot(point.m_index1);
            if (!inKeyOrder)
                std::swap(i0, i1);
            const ShapePairState& pair = state.At(i0, i1);
            if (pair.suppressed || pair.trigger)
                manifold->removeContactPoint(p);
        }
    }
    m_StateHintsVersion = m_PairStatesChanged;
    // Trigger pairs by their shapes' overlap where the step starts, as the
    // contacts are found.
    m_TriggersNow.clear();
    for (size_t k = 0; k < triggerPairs.size();)
    {
        const ActorPair key = triggerPairs[k];
        const auto found = pairStates.find(key);
        if (found == pairStates.end() || !FreshState(key, found->second).anyTrigger)
        {
            if (found != pairStates.end())
                found->second.listed = false;
            triggerPairs[k] = triggerPairs.back();
            triggerPairs.pop_back();
            continue;
        }
        ++k;
        btBroadphaseProxy* p0 = key.first->object->getBroadphaseHandle();
        btBroadphaseProxy* p1 = key.second->object->getBroadphaseHandle();
        if (p0 == nullptr || p1 == nullptr || world->getPairCache()->findPair(p0, p1) == nullptr)
            continue;
        const PairState& state = found->second;
        for (size_t i = 0; i < state.counts[0]; ++i)
            for (size_t j = 0; j < state.counts[1]; ++j)
            {
                const ShapePairState& pair = state.At(i, j);
                if (pair.suppressed || !pair.trigger)
                    continue;
                const BShape& s0 = *key.first->shapes[i];
                const BShape& s1 = *key.second->shapes[j];
                if (!s0.shape || !s1.shape ||
                    !ShapesOverlap(*world, *s0.shape, ShapeWorldTransform(*key.first, s0), s1,
                                   ShapeWorldTransform(*key.second, s1)))
                    continue;
                Touch t;
                t.key.actors[0] = key.first;
                t.key.actors[1] = key.second;
                t.key.shapes[0] = &s0;
                t.key.shapes[1] = &s1;
                t.pairFlags = pair.pairFlags;
                t.triggerFirst = pair.triggerFirst;
                m_TriggersNow.push_back(t);
            }
    }
    std::sort(m_TriggersNow.begin(), m_TriggersNow.end());
}

void BScene::addActor(Actor& a)
{
    BActor& actor = static_cast<BActor&>(a);
    actor.scene = this;
    actor.sequence = ++lastSequence;
    actors.push_back(&actor);
    actor.MarkBoundsStale();
    actor.waitingForWorld = true;
    actor.waitingIndex = waitingActors.size();
    waitingActors.push_back(&actor);
}

void BScene::EnterWaitingActors()
{
    if (waitingActors.empty())
        return;
    // In the order they were added, as Bullet would have listed them.
    std::sort(waitingActors.begin(), waitingActors.end(),
              [](const BActor* a, const BActor* b) { return a->sequence < b->sequence; });
    for (BActor* actor : waitingActors)
    {
        actor->waitingForWorld = false;
        EnterWorld(*actor);
    }
    waitingActors.clear();
}

void BScene::EnterWorld(BActor& actor)
{
    if (actor.body)
    {
        world->addRigidBody(actor.body.get());
        actor.body->setGravity((actor.actorFlags & kActorDisableGravity) ? btVector3(0, 0, 0) : B(desc.gravity));
    }
    else
    {
        world->addCollisionObject(actor.object);
        // A static object counts as asleep, as a plain world's static bodies
        // do, so that its pairs with sleeping bodies skip the narrow phase.
        actor.object->setActivationState(ISLAND_SLEEPING);
    }
}

void BScene::EnterWorldAgain(BActor& actor)
{
    if (actor.waitingForWorld || !actor.body)
        return;
    world->removeRigidBody(actor.body.get());
    EnterWorld(actor);
}

void BScene::removeActor(Actor& a)
{
    BActor& actor = static_cast<BActor&>(a);
    DropJointsOfActor(&actor);
    RemoveObject(actor);
    actors.erase(std::remove(actors.begin(), actors.end(), &actor), actors.end());
    actor.scene = nullptr;
}

void BScene::RemoveObject(BActor& actor)
{
    ForgetPairsOf(&actor, true);
    for (BShape* shape : actor.shapes)
        actor.DropQueryLeaf(*shape);
    if (actor.boundsStale)
    {
        // The last queued actor takes its place: a scene's teardown
        // removes every actor.
        BActor* last = staleActors.back();
        staleActors[actor.staleIndex] = last;
        last->staleIndex = actor.staleIndex;
        staleActors.pop_back();
        actor.boundsStale = false;
    }
    if (actor.waitingForWorld)
    {
        BActor* last = waitingActors.back();
        waitingActors[actor.waitingIndex] = last;
        last->waitingIndex = actor.waitingIndex;
        waitingActors.pop_back();
        actor.waitingForWorld = false;
    }
    else if (actor.body)
        world->removeRigidBody(actor.body.get());
    else
        world->removeCollisionObject(actor.object);
}

void BScene::TakeTouches(std::vector<Touch>& list, const ActorPair& key, const BShape* shape, bool trigger,
                         uint32_t removedMask, bool owed)
{
    ShapePairKey probe;
    probe.actors[0] = key.first;
    probe.actors[1] = key.second;
    const auto range = std::equal_range(list.begin(), list.end(), Touch{probe, 0, false},
                                        [](const Touch& a, const Touch& b) { return ByActors()(a.key, b.key); });
    auto kept = range.first;
    for (auto t = range.first; t != range.second; ++t)
    {
        const uint32_t shapeMask = shape == nullptr
                                       ? removedMask
                                       : (t->key.shapes[0] == shape ? 1u : 0u) | (t->key.shapes[1] == shape ? 2u : 0u);
        if (shapeMask == 0)
        {
            *kept++ = *t;
            continue;
        }
        if (!owed)
            continue;
        RemovedPair r;
        for (int i = 0; i < 2; ++i)
        {
            r.actors[i] = const_cast<BActor*>(t->key.actors[i]);
            r.shapes[i] = const_cast<BShape*>(t->key.shapes[i]);
        }
        r.trigger = trigger;
        r.firstIsTrigger = t->triggerFirst;
        r.pairFlags = t->pairFlags;
        r.removedMask = shape == nullptr ? removedMask : 0;
        r.shapeMask = shapeMask;
        removedPairs.push_back(r);
    }
    list.erase(kept, range.second);
}

void BScene::ForgetPairsOf(const BActor* actor, bool removed)
{
    // Lost touches still owed from a shape removed earlier in the step name
    // this actor: once it is gone their header must say so, so that no
    // receiver reads it.
    if (removed)
        for (RemovedPair& r : removedPairs)
            for (int i = 0; i < 2; ++i)
                if (r.actors[i] == actor)
                    r.removedMask |= 1u << i;
    const auto found = partners.find(actor);
    if (found == partners.end())
        return;
    const std::vector<const BActor*> others = std::move(found->second);
    partners.erase(found);
    for (const BActor* other : others)
    {
        const ActorPair key = Key(actor, other);
        const uint32_t mask = (key.first == actor ? 1u : 0u) | (key.second == actor ? 2u : 0u);
        TakeTouches(touching, key, nullptr, false, mask, removed);
        TakeTouches(triggerTouching, key, nullptr, true, mask, removed);
        pairStates.erase(key);
        ++m_PairStatesChanged;
        const auto theirs = partners.find(other);
        if (theirs == partners.end())
            continue;
        std::vector<const BActor*>& list = theirs->second;
        list.erase(std::remove(list.begin(), list.end(), actor), list.end());
        if (list.empty())
            partners.erase(theirs);
    }
}

void BScene::ForgetPairsOfShape(const BActor* actor, const BShape* shape)
{
    const auto found = partners.find(actor);
    if (found == partners.end())
        return;
    for (const BActor* other : found->second)
    {
        const ActorPair key = Key(actor, other);
        TakeTouches(touching, key, shape, false, 0, true);
        TakeTouches(triggerTouching, key, shape, true, 0, true);
    }
}

uint32_t BScene::getActors(uint32_t types, Actor** out, uint32_t capacity, uint32_t start) const
{
    uint32_t seen = 0, n = 0;
    for (BActor* a : actors)
    {
        if ((types & (a->type == kActorStatic ? kListStatic : kListDynamic)) == 0)
            continue;
        if (seen++ >= start && n < capacity)
            out[n++] = a;
    }
    return n;
}

void BScene::setGravity(const Vec3& g)
{
    desc.gravity = g;
    world->setGravity(B(g));
    // Sleeping bodies keep their own gravity in Bullet: give it to all.
    for (BActor* a : actors)
        if (a->body && (a->actorFlags & kActorDisableGravity) == 0)
            a->body->setGravity(B(g));
}

void BScene::resetFiltering(Actor& a)
{
    BActor& actor = static_cast<BActor&>(a);
    if (btBroadphaseProxy* proxy = actor.object->getBroadphaseHandle())
        world->getPairCache()->removeOverlappingPairsContainingProxy(proxy, dispatcher.get());
    ForgetPairsOf(&actor, false);
}

void BScene::simulate(float elapsed, CountedTask* completion)
{
    dynamicsMoved = true;
    m_Elapsed = elapsed;
    m_Completion = completion;
    EnterWaitingActors();
    SyncJoints(*this);
    if (completion != nullptr)
        completion->addReference();
    // The step runs on the calling thread, which would only wait for it (the
    // engine runs queued jobs until the completion task has run); the
    // dispatcher's workers help read the manifolds. Handed to a worker as a
    // task of its own, 1,000 falling boxes stepped at 1.46 to 1.73 of plain
    // Bullet, in place at 1.16 to 1.29 (the threaded physics row, loads of
    // 120 to 160): the worker ran the step away from the caches of the
    // thread that had filled the world, on a core the machine shared.
    RunStep();
    FinishStep();
}

void BScene::RunStep()
{
    gContactAddedCallback = &ContactAdded;
    gBounceThreshold = desc.bounceThresholdVelocity;
    m_ManifoldStatesKnown = false;
    // Noted again by the sorting-out when the step runs its narrow phase.
    m_RestingManifolds.clear();
    if (m_Elapsed > 0)
    {
        world->stepSimulation(m_Elapsed, 0, m_Elapsed);
        for (BActor* a : actors)
            a->ClampAngularVelocity();
    }
    else
    {
        KeepStepStartVelocities();
        m_TriggersNow = triggerTouching;
    }
    // Reads of the manifolds, in parallel: each thread into its own
    // buffer, each chunk noting where its pairs went. The pair states are
    // only read here. A step's manifolds take a fraction of a millisecond to
    // read: beyond a few helpers each one's share is worth less than waking
    // it, and the woken ones take the cores the step runs on.
    constexpr int kChunk = 16;
    constexpr int kMostHelpers = 4;
    const int count = dispatcher->getNumManifolds();
    const int helpers =
        desc.cpuDispatcher != nullptr ? std::min(kMostHelpers, int(desc.cpuDispatcher->getWorkerCount())) : 0;
    if (m_ContactBuffers.size() < size_t(helpers) + 1)
        m_ContactBuffers.resize(size_t(helpers) + 1);
    for (ContactBuffer& buffer : m_ContactBuffers)
    {
        buffer.pairs.clear();
        buffer.points.clear();
    }
    m_GatheredChunks.resize(size_t((count + kChunk - 1) / kChunk));
    m_UnchangedManifolds.assign(size_t(count), 0);
    m_ManifoldsRead = true;
    btPersistentManifold** manifolds = dispatcher->getInternalManifoldPointer();
    ParallelFor(desc.cpuDispatcher, helpers, count, kChunk,
                [&](int slot, int chunk, int begin, int end)
                {
                    ContactBuffer& buffer = m_ContactBuffers[size_t(slot)];
                    GatheredChunk& gathered = m_GatheredChunks[size_t(chunk)];
                    gathered.buffer = uint32_t(slot);
                    gathered.firstPair = uint32_t(buffer.pairs.size());
                    for (int i = begin; i < end; ++i)
                    {
                        // A settled scene's manifolds are left unread.
                        if (ManifoldUnchanged(i, *manifolds[i]))
                            m_UnchangedManifolds[size_t(i)] = 1;
                        else
                            GatherManifold(i, *manifolds[i], buffer);
                    }
                    gathered.endPair = uint32_t(buffer.pairs.size());
                });
}

bool BScene::ManifoldUnchanged(int index, const btPersistentManifold& manifold) const
{
    const size_t i = size_t(index);
    if (!m_ManifoldStatesKnown || i >= m_RestingManifolds.size() || !m_RestingManifolds[i] ||
        i >= m_ManifoldRecords.size())
        return false;
    const ManifoldRecord& record = m_ManifoldRecords[i];
    if (!record.carriable || record.manifold != &manifold)
        return false;
    // Still asleep after the step: Bullet's solver leaves out the manifolds
    // whose objects both sleep once it has made its islands, and nothing
    // after it puts a woken body back to sleep.
    if (manifold.getBody0()->getActivationState() != ISLAND_SLEEPING ||
        manifold.getBody1()->getActivationState() != ISLAND_SLEEPING)
        return false;
    const PairState* state = m_ManifoldStates[i];
    return state != nullptr && state->decision == record.decision;
}

void BScene::KeepManifoldRecords(int count, const std::vector<TouchingNow>& gathered)
{
    const bool known = m_ManifoldsRead && m_ManifoldStatesKnown && m_ManifoldStates.size() == size_t(count) &&
                       m_UnchangedManifolds.size() == size_t(count);
    m_ManifoldRecords.resize(size_t(count));
    btPersistentManifold** manifolds = dispatcher->getInternalManifoldPointer();
    for (int m = 0; m < count; ++m)
    {
        ManifoldRecord& record = m_ManifoldRecords[size_t(m)];
        if (known && m_UnchangedManifolds[size_t(m)])
            continue;
        const PairState* state = known ? m_ManifoldStates[size_t(m)] : nullptr;
        record.manifold = manifolds[m];
        record.decision = state != nullptr ? state->decision : 0;
        record.carriable = state != nullptr;
    }
    // A touch whose report carries its points every step is read every
    // step.
    for (const TouchingNow& g : gathered)
    {
        const uint32_t flags = g.touch->pairFlags;
        if ((flags & kPairNotifyTouchPersists) != 0 && (flags & kPairNotifyContactPoints) != 0 &&
            g.touch->slot < m_ManifoldRecords.size())
            m_ManifoldRecords[g.touch->slot].carriable = false;
    }
}

const PairState* BScene::StateOfManifold(int index, const ActorPair& key) const
{
    if (m_ManifoldStatesKnown && size_t(index) < m_ManifoldStates.size())
        return m_ManifoldStates[size_t(index)];
    const auto found = pairStates.find(key);
    return found != pairStates.end() ? &found->second : nullptr;
}

void BScene::GatherManifold(int index, const btPersistentManifold& m, ContactBuffer& buffer) const
{
    const BActor* a0 = static_cast<const BActor*>(m.getBody0()->getUserPointer());
    const BActor* a1 = static_cast<const BActor*>(m.getBody1()->getUserPointer());
    if (a0 == nullptr || a1 == nullptr || a0->shapes.empty() || a1->shapes.empty())
        return;
    const ActorPair key = Key(a0, a1);
    const PairState* state = StateOfManifold(index, key);
    // Bullet's normal points from body 1 to body 0; reports name the pair's
    // actors in key order, the normal from the first towards the second.
    const bool inKeyOrder = key.first == a0;
    const btScalar towardsSecond = inKeyOrder ? -1 : 1;
    const int points = std::min(m.getNumContacts(), int(MANIFOLD_CACHE_SIZE));
    // Only reports that ask for the points read them.
    auto addPoint = [&](const btManifoldPoint& point)
    {
        ContactPoint& c = buffer.points.emplace_back();
        c.position = K(point.getPositionWorldOnB());
        c.normal = K(point.m_normalWorldOnB * towardsSecond);
        c.separation = float(point.getDistance());
        c.impulse = float(point.getAppliedImpulse());
    };
    // One shape each, decided for the shapes they have: every point names
    // the one pair of shapes.
    if (state != nullptr && state->plain && state->versions[0] == key.first->shapesVersion &&
        state->versions[1] == key.second->shapesVersion)
    {
        GatheredPair* pair = nullptr;
        for (int p = 0; p < points; ++p)
        {
            const btManifoldPoint& point = m.getContactPoint(p);
            if (point.getDistance() > 0)
                continue;
            if (pair == nullptr)
            {
                pair = &buffer.pairs.emplace_back();
                pair->touch.key.actors[0] = key.first;
                pair->touch.key.actors[1] = key.second;
                pair->touch.key.shapes[0] = key.first->shapes[0];
                pair->touch.key.shapes[1] = key.second->shapes[0];
                pair->touch.pairFlags = state->shapes[0].pairFlags;
                pair->touch.slot = uint32_t(index);
                pair->firstPoint = uint32_t(buffer.points.size());
            }
            if ((pair->touch.pairFlags & kPairNotifyContactPoints) != 0)
                addPoint(point);
        }
        if (pair != nullptr)
            pair->pointCount = uint32_t(buffer.points.size()) - pair->firstPoint;
        return;
    }
    // Each point's pair of shapes first, then each pair's points in a run
    // of the buffer, in the manifold's order.
    const size_t firstPair = buffer.pairs.size();
    int pairOf[MANIFOLD_CACHE_SIZE];
    for (int p = 0; p < points; ++p)
    {
        pairOf[p] = -1;
        const btManifoldPoint& point = m.getContactPoint(p);
        if (point.getDistance() > 0)
            continue;
        size_t i0 = a0->Slot(point.m_index0), i1 = a1->Slot(point.m_index1);
        if (!inKeyOrder)
            std::swap(i0, i1);
        Touch touch;
        touch.slot = uint32_t(index);
        touch.key.actors[0] = key.first;
        touch.key.actors[1] = key.second;
        touch.key.shapes[0] = key.first->shapes[std::min(i0, key.first->shapes.size() - 1)];
        touch.key.shapes[1] = key.second->shapes[std::min(i1, key.second->shapes.size() - 1)];
        if (state != nullptr)
        {
            const ShapePairState& pair = state->At(i0, i1);
            if (pair.suppressed || pair.trigger)
                continue;
            touch.pairFlags = pair.pairFlags;
        }
        else
            touch.pairFlags = kPairNotifyTouchFound | kPairNotifyTouchLost;
        for (size_t g = firstPair; g < buffer.pairs.size() && pairOf[p] < 0; ++g)
            if (buffer.pairs[g].touch.key == touch.key)
                pairOf[p] = int(g);
        if (pairOf[p] < 0)
        {
            pairOf[p] = int(buffer.pairs.size());
            buffer.pairs.emplace_back().touch = touch;
        }
    }
    for (size_t g = firstPair; g < buffer.pairs.size(); ++g)
    {
        GatheredPair& pair = buffer.pairs[g];
        pair.firstPoint = uint32_t(buffer.points.size());
        if ((pair.touch.pairFlags & kPairNotifyContactPoints) != 0)
            for (int p = 0; p < points; ++p)
                if (pairOf[p] == int(g))
                    addPoint(m.getContactPoint(p));
        pair.pointCount = uint32_t(buffer.points.size()) - pair.firstPoint;
    }
}

void BScene::FinishStep()
{
    // Nothing of the scene may be touched once the reference is gone.
    CountedTask* completion = m_Completion;
    if (completion != nullptr)
        completion->removeReference();
}
} // namespace BulletDetail
} // namespace PhysicsKit
