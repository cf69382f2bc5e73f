/*
 * Implements the physics interfaces with objects that do almost no physics: a call that changes or
 * queries something is written as one text line to a log shared through the kit pointer, and the
 * values set are kept in plain fields for later inspection. RecordingKit makes the foundation,
 * physics and cooking objects, and the physics object in turn makes materials, shapes, actors,
 * scenes, meshes, height fields and joints. Cooking, reading cooked meshes and height field work
 * are passed to real helper functions, while scene queries report a miss and a step moves nothing.
 * Contacts, triggers and joint breaks come from pending lists that fetchResults delivers to the
 * scene's callback. Calls and LinesStartingWith then pick lines out of the log in the order they
 * were written.
 */
#include "Compat/PhysicsKit/RecordingKit.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace PhysicsKit
{
namespace
{
// Formats three numbers for a log line. %g keeps six significant digits, so 0.1f prints as 0.1 and
// 1234567 as 1.23457e+06; values that differ only beyond that give the same text.
std::string V(const Vec3& v)
{
    char text[96];
    std::snprintf(text, sizeof(text), "%g %g %g", v.x, v.y, v.z);
    return text;
}

// Position first, then the quaternion with w last, seven numbers in all. Code that compares log
// lines depends on this order.
std::string P(const Pose& p)
{
    char text[160];
    std::snprintf(text, sizeof(text), "%g %g %g %g %g %g %g", p.p.x, p.p.y, p.p.z, p.q.x, p.q.y, p.q.z, p.q.w);
    return text;
}

// Four unsigned words take at most 4 * 10 digits plus 3 spaces, 43 characters, so the buffer holds
// any filter data.
std::string F(const FilterData& f)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%u %u %u %u", f.word0, f.word1, f.word2, f.word3);
    return text;
}

// Ignores both filter words and attributes, so each pair it is asked about gets the same answer:
// solve the contact and detect it discretely. It is handed out by getDefaultFilterShader.
uint32_t NoFilter(uint32_t, FilterData, uint32_t, FilterData, uint32_t& pairFlags, const void*, uint32_t)
{
    pairFlags = kPairSolveContact | kPairDetectDiscreteContact;
    return kFilterDefault;
}
} // namespace

// The pointer belongs to a temporary string that lives until the end of the full expression. That
// is long enough for a Record call, but the result must not be kept in a variable and used in a
// later statement.
#define NAME(o) RecordingName(o).c_str()

// Marks the material instead of deleting it, and takes it out of the physics object's list.
// Leaving that list is what makes room again under materialLimit in createMaterial, and it also
// lowers getNbMaterials. It goes through kit->physics, so createPhysics must have succeeded
// before.
void RecordingMaterial::release()
{
    kit->Record("material.release %s", NAME(this));
    released = true;
    auto& list = kit->physics->materials;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}
void RecordingMaterial::setStaticFriction(float value)
{
    kit->Record("material.setStaticFriction %s %g", NAME(this), value);
    staticFriction = value;
}
void RecordingMaterial::setDynamicFriction(float value)
{
    kit->Record("material.setDynamicFriction %s %g", NAME(this), value);
    dynamicFriction = value;
}
void RecordingMaterial::setRestitution(float value)
{
    kit->Record("material.setRestitution %s %g", NAME(this), value);
    restitution = value;
}
void RecordingMaterial::setFrictionCombineMode(CombineMode mode)
{
    kit->Record("material.setFrictionCombineMode %s %d", NAME(this), int(mode));
    frictionCombine = mode;
}
void RecordingMaterial::setRestitutionCombineMode(CombineMode mode)
{
    kit->Record("material.setRestitutionCombineMode %s %d", NAME(this), int(mode));
    restitutionCombine = mode;
}

// Only sets the flag; the shape stays in the shape list of an actor that holds it until
// detachShape is called.
void RecordingShape::release()
{
    kit->Record("shape.release %s", NAME(this));
    released = true;
}
void RecordingShape::setGeometry(const Geometry& g)
{
    kit->Record("shape.setGeometry %s %d", NAME(this), int(g.type));
    geometry = g;
}
void RecordingShape::setLocalPose(const Pose& pose)
{
    kit->Record("shape.setLocalPose %s %s", NAME(this), P(pose).c_str());
    localPose = pose;
}
void RecordingShape::setSimulationFilterData(const FilterData& data)
{
    kit->Record("shape.setSimulationFilterData %s %s", NAME(this), F(data).c_str());
    simulationFilter = data;
}
void RecordingShape::setQueryFilterData(const FilterData& data)
{
    kit->Record("shape.setQueryFilterData %s %s", NAME(this), F(data).c_str());
    queryFilter = data;
}
void RecordingShape::setFlags(uint32_t f)
{
    kit->Record("shape.setFlags %s %u", NAME(this), f);
    flags = f;
}
// Replaces the whole material list rather than adding to it. A count of 0 leaves the shape without
// materials.
void RecordingShape::setMaterials(Material* const* list, uint32_t count)
{
    std::string names;
    // Each name brings its own leading space, which is why the format below has no space between
    // its two %s. Materials A and B on shape S give "shape.setMaterials S A B", and an empty list
    // leaves no trailing space.
    for (uint32_t i = 0; i < count; ++i)
        names += " " + RecordingName(list[i]);
    kit->Record("shape.setMaterials %s%s", NAME(this), names.c_str());
    materials.assign(list, list + count);
}
// Copies from the front of the list and returns the number written, not the number held: 3
// materials with a capacity of 2 give 2. The min also keeps the copy from running past either
// array.
uint32_t RecordingShape::getMaterials(Material** out, uint32_t capacity) const
{
    const uint32_t n = std::min<uint32_t>(capacity, uint32_t(materials.size()));
    std::copy(materials.begin(), materials.begin() + n, out);
    return n;
}
void RecordingShape::setContactOffset(float offset)
{
    kit->Record("shape.setContactOffset %s %g", NAME(this), offset);
    contactOffset = offset;
}

// Leaves the scene without a "scene.removeActor" line, so the log shows one release and not two
// calls.
void RecordingActor::release()
{
    kit->Record("actor.release %s", NAME(this));
    released = true;
    // The cast gives null both for an actor in no scene and for a scene of another class, so
    // neither case touches a list.
    if (RecordingScene* s = dynamic_cast<RecordingScene*>(scene))
        s->actors.erase(std::remove(s->actors.begin(), s->actors.end(), this), s->actors.end());
    scene = nullptr;
}
// The wake argument goes to the log only; the sleeping field changes in wakeUp and putToSleep
// alone.
void RecordingActor::setGlobalPose(const Pose& p, bool wake)
{
    kit->Record("actor.setGlobalPose %s %s %d", NAME(this), P(p).c_str(), int(wake));
    pose = p;
}
// Links both ways: the actor lists the shape and the shape points back at its actor. The list is
// not checked for duplicates, so attaching a shape twice lists it twice.
void RecordingActor::attachShape(Shape& shape)
{
    kit->Record("actor.attachShape %s %s", NAME(this), NAME(&shape));
    shapes.push_back(&shape);
    // The back pointer is a field of RecordingShape, not of the interface, hence the cast; a shape
    // of another class is still listed.
    if (RecordingShape* s = dynamic_cast<RecordingShape*>(&shape))
        s->actor = this;
}
void RecordingActor::detachShape(Shape& shape)
{
    kit->Record("actor.detachShape %s %s", NAME(this), NAME(&shape));
    // std::remove drops each matching entry, so one detach undoes repeated attaches of the same
    // shape. A shape that is not listed changes nothing here.
    shapes.erase(std::remove(shapes.begin(), shapes.end(), &shape), shapes.end());
    if (RecordingShape* s = dynamic_cast<RecordingShape*>(&shape))
        s->actor = nullptr;
}
// Serves the list in pages: start is the first index wanted and the return value is the number
// written. With 5 shapes, start 4 and capacity 2, one pointer is written and 1 returned; a start
// at or past the end gives 0.
uint32_t RecordingActor::getShapes(Shape** out, uint32_t capacity, uint32_t start) const
{
    uint32_t n = 0;
    for (size_t i = start; i < shapes.size() && n < capacity; ++i)
        out[n++] = shapes[i];
    return n;
}
void RecordingActor::wakeUp()
{
    kit->Record("actor.wakeUp %s", NAME(this));
    sleeping = false;
}
void RecordingActor::putToSleep()
{
    kit->Record("actor.putToSleep %s", NAME(this));
    sleeping = true;
}
void RecordingActor::setLinearVelocity(const Vec3& v, bool wake)
{
    kit->Record("actor.setLinearVelocity %s %s %d", NAME(this), V(v).c_str(), int(wake));
    linearVelocity = v;
}
void RecordingActor::setAngularVelocity(const Vec3& v, bool wake)
{
    kit->Record("actor.setAngularVelocity %s %s %d", NAME(this), V(v).c_str(), int(wake));
    angularVelocity = v;
}
// Leaves a log line and nothing else. Velocities stay as they were, so a check on the effect of a
// force has to read the log.
void RecordingActor::addForce(const Vec3& force, ForceMode mode, bool wake)
{
    kit->Record("actor.addForce %s %s %d %d", NAME(this), V(force).c_str(), int(mode), int(wake));
}
void RecordingActor::addTorque(const Vec3& torque, ForceMode mode, bool wake)
{
    kit->Record("actor.addTorque %s %s %d %d", NAME(this), V(torque).c_str(), int(mode), int(wake));
}
// Stores the target beside the pose and does not move the actor. hasKinematicTarget tells a target
// that was set from the field's initial value, and nothing here clears it again.
void RecordingActor::setKinematicTarget(const Pose& p)
{
    kit->Record("actor.setKinematicTarget %s %s", NAME(this), P(p).c_str());
    kinematicTarget = p;
    hasKinematicTarget = true;
}
void RecordingActor::setActorFlags(uint32_t f)
{
    kit->Record("actor.setActorFlags %s %u", NAME(this), f);
    actorFlags = f;
}
void RecordingActor::setMaxAngularVelocity(float v)
{
    kit->Record("actor.setMaxAngularVelocity %s %g", NAME(this), v);
    maxAngularVelocity = v;
}
void RecordingActor::setMaxDepenetrationVelocity(float v)
{
    kit->Record("actor.setMaxDepenetrationVelocity %s %g", NAME(this), v);
    maxDepenetrationVelocity = v;
}
// Keeps the mass but computes no inertia: inertia and massPose hold what their own setters last
// stored. The position is optional and a null one is logged as "none".
void RecordingActor::setMassAndUpdateInertia(float m, const Vec3* position, bool includeNonSimulation)
{
    // The string made by V inside the conditional lives until the whole call ends, so its c_str()
    // is still valid while Record formats the line.
    kit->Record("actor.setMassAndUpdateInertia %s %g %s %d", NAME(this), m, position ? V(*position).c_str() : "none",
                int(includeNonSimulation));
    mass = m;
}
// Only logs. No mass is derived from the density, so the mass field keeps its earlier value after
// this call, unlike after setMassAndUpdateInertia.
void RecordingActor::updateMassAndInertia(float density, const Vec3* position, bool includeNonSimulation)
{
    kit->Record("actor.updateMassAndInertia %s %g %s %d", NAME(this), density, position ? V(*position).c_str() : "none",
                int(includeNonSimulation));
}
void RecordingActor::setMass(float m)
{
    kit->Record("actor.setMass %s %g", NAME(this), m);
    mass = m;
}
void RecordingActor::setMassSpaceInertiaTensor(const Vec3& i)
{
    kit->Record("actor.setMassSpaceInertiaTensor %s %s", NAME(this), V(i).c_str());
    inertia = i;
}
void RecordingActor::setCMassLocalPose(const Pose& p)
{
    kit->Record("actor.setCMassLocalPose %s %s", NAME(this), P(p).c_str());
    massPose = p;
}
void RecordingActor::setLinearDamping(float damping)
{
    kit->Record("actor.setLinearDamping %s %g", NAME(this), damping);
    linearDamping = damping;
}
void RecordingActor::setAngularDamping(float damping)
{
    kit->Record("actor.setAngularDamping %s %g", NAME(this), damping);
    angularDamping = damping;
}
void RecordingActor::setSleepThreshold(float threshold)
{
    kit->Record("actor.setSleepThreshold %s %g", NAME(this), threshold);
    sleepThreshold = threshold;
}
void RecordingActor::setSolverIterationCounts(uint32_t position, uint32_t velocity)
{
    kit->Record("actor.setSolverIterationCounts %s %u %u", NAME(this), position, velocity);
    positionIterations = position;
    velocityIterations = velocity;
}
void RecordingActor::setBodyFlags(uint32_t f)
{
    kit->Record("actor.setBodyFlags %s %u", NAME(this), f);
    bodyFlags = f;
}

void RecordingScene::release()
{
    kit->Record("scene.release %s", NAME(this));
    released = true;
}
// Sets the actor's scene pointer as well as the list entry. RecordingActor::release relies on that
// pointer to find the list it must leave.
void RecordingScene::addActor(Actor& actor)
{
    kit->Record("scene.addActor %s %s", NAME(this), NAME(&actor));
    actors.push_back(&actor);
    if (RecordingActor* a = dynamic_cast<RecordingActor*>(&actor))
        a->scene = this;
}
// Undoes addActor on both sides. The actor itself is not released and can be added again.
void RecordingScene::removeActor(Actor& actor)
{
    kit->Record("scene.removeActor %s %s", NAME(this), NAME(&actor));
    actors.erase(std::remove(actors.begin(), actors.end(), &actor), actors.end());
    if (RecordingActor* a = dynamic_cast<RecordingActor*>(&actor))
        a->scene = nullptr;
}
// Counts the actors whose kind is in the types mask. With 2 static and 3 dynamic actors,
// kListStatic gives 2, both bits give 5 and a mask of 0 gives 0. Any type other than kActorStatic
// counts as dynamic.
uint32_t RecordingScene::getNbActors(uint32_t types) const
{
    uint32_t n = 0;
    for (Actor* a : actors)
        n += (types & (a->getType() == kActorStatic ? kListStatic : kListDynamic)) != 0;
    return n;
}
// Here start counts matching actors, not positions in the list. For static, dynamic, static,
// dynamic with a dynamic mask and start 1, the first dynamic actor is passed over, the second is
// written and 1 is returned.
uint32_t RecordingScene::getActors(uint32_t types, Actor** out, uint32_t capacity, uint32_t start) const
{
    uint32_t seen = 0, n = 0;
    for (Actor* a : actors)
    {
        if ((types & (a->getType() == kActorStatic ? kListStatic : kListDynamic)) == 0)
            continue;
        // The increment must stand on the left of the && so that each matching actor is counted,
        // whether or not it is written.
        if (seen++ >= start && n < capacity)
            out[n++] = a;
    }
    return n;
}
// Updates the scene's own copy of its description, so desc shows the current settings and not just
// those given to createScene.
void RecordingScene::setGravity(const Vec3& g)
{
    kit->Record("scene.setGravity %s %s", NAME(this), V(g).c_str());
    desc.gravity = g;
}
void RecordingScene::setBounceThresholdVelocity(float velocity)
{
    kit->Record("scene.setBounceThresholdVelocity %s %g", NAME(this), velocity);
    desc.bounceThresholdVelocity = velocity;
}
// The log says "set" or "null" rather than an address, which keeps the line the same from run to
// run. fetchResults reads the stored pointer.
void RecordingScene::setSimulationEventCallback(SimulationEventCallback* callback)
{
    kit->Record("scene.setSimulationEventCallback %s %s", NAME(this), callback ? "set" : "null");
    desc.simulationEventCallback = callback;
}
void RecordingScene::resetFiltering(Actor& actor)
{
    kit->Record("scene.resetFiltering %s %s", NAME(this), NAME(&actor));
}
// Reports a miss whatever the scene holds, and the filter callback is never run. The hit result is
// cleared so that a buffer used for an earlier query does not still show its old hits.
bool RecordingScene::raycast(const Vec3& origin, const Vec3& unitDir, float distance, HitCallback& hits,
                             uint32_t hitFlags, const QueryFilterData& filterData, QueryFilterCallback*)
{
    kit->Record("scene.raycast %s %s %s %g hit %u query %u", NAME(this), V(origin).c_str(), V(unitDir).c_str(),
                distance, hitFlags, filterData.flags);
    hits.hasBlock = false;
    hits.nbTouches = 0;
    return false;
}
// Misses like raycast. The starting pose has no parameter name and is absent from the log line, so
// the log cannot tell where a sweep began.
bool RecordingScene::sweep(const Geometry& geometry, const Pose&, const Vec3& unitDir, float distance,
                           HitCallback& hits, uint32_t hitFlags, const QueryFilterData& filterData,
                           QueryFilterCallback*, float inflation)
{
    kit->Record("scene.sweep %s geometry %d %s %g hit %u query %u inflation %g", NAME(this), int(geometry.type),
                V(unitDir).c_str(), distance, hitFlags, filterData.flags, inflation);
    hits.hasBlock = false;
    hits.nbTouches = 0;
    return false;
}
bool RecordingScene::overlap(const Geometry& geometry, const Pose&, HitCallback& hits,
                             const QueryFilterData& filterData, QueryFilterCallback*)
{
    kit->Record("scene.overlap %s geometry %d query %u", NAME(this), int(geometry.type), filterData.flags);
    hits.hasBlock = false;
    hits.nbTouches = 0;
    return false;
}
// Time passes only in the log: poses, velocities and pending events are left alone. Events reach
// the callback in fetchResults, and a null completion task is allowed.
void RecordingScene::simulate(float elapsed, CountedTask* completion)
{
    kit->Record("scene.simulate %s %g", NAME(this), elapsed);
    // The step is over at once: its reference comes and goes.
    if (completion != nullptr)
    {
        completion->addReference();
        completion->removeReference();
    }
}
// Delivers the pending events in a fixed order: joint breaks, then contacts one header at a time,
// then triggers. The block argument is only logged, since there is never anything to wait for, and
// the result is always true.
bool RecordingScene::fetchResults(bool block)
{
    kit->Record("scene.fetchResults %s %d", NAME(this), int(block));
    // The pointer is read once, so a callback that replaces itself during delivery takes effect
    // from the next fetch.
    SimulationEventCallback* callback = desc.simulationEventCallback;
    if (callback != nullptr)
    {
        if (!pendingBreaks.empty())
            callback->onConstraintBreak(pendingBreaks.data(), uint32_t(pendingBreaks.size()));
        // A callback must not change pendingContacts, because this loop is walking it.
        for (ScriptedContact& contact : pendingContacts)
        {
            // The points of all pairs lie in one array, in pair order, and this offset tracks
            // where the next pair begins. Point counts of 2, 0 and 3 give the pairs offset 0, null
            // and offset 2, and the offset ends at 5. The counts together must not exceed the size
            // of contact.points.
            size_t point = 0;
            for (ContactPair& pair : contact.pairs)
            {
                // Set just before delivery, so whatever pointer the pair held before does not
                // matter. A pair without points gets null instead of the address of the next
                // pair's points.
                pair.points = pair.pointCount ? contact.points.data() + point : nullptr;
                point += pair.pointCount;
            }
            callback->onContact(contact.header, contact.pairs.data(), uint32_t(contact.pairs.size()));
        }
        if (!pendingTriggers.empty())
            callback->onTrigger(pendingTriggers.data(), uint32_t(pendingTriggers.size()));
    }
    // Cleared with or without a callback: events queued while none is set are dropped, not saved
    // for a later fetch. With one set, each event is delivered once.
    pendingBreaks.clear();
    pendingContacts.clear();
    pendingTriggers.clear();
    return true;
}

void RecordingCooking::release()
{
    kit->Record("cooking.release %s", NAME(this));
    released = true;
}
void RecordingCooking::setParams(const CookingParams& p)
{
    kit->Record("cooking.setParams %s %u", NAME(this), p.targetPlatform);
    params = p;
}
// Really writes the mesh to the stream, in the form createTriangleMesh reads back. The work comes
// before the log line because the line ends with its result, 1 or 0.
bool RecordingCooking::cookTriangleMesh(const TriangleMeshDesc& desc, OutputStream& stream)
{
    const bool cooked = WriteCookedTriangleMesh(desc, stream);
    kit->Record("cooking.cookTriangleMesh %s %u %u %u -> %d", NAME(this), desc.pointCount, desc.triangleCount,
                desc.flags, int(cooked));
    return cooked;
}
// Reduces the input points to a hull within vertexLimit and writes only that. The logged count is
// the number of input points, so it can be larger than the vertex count that createConvexMesh logs
// later.
bool RecordingCooking::cookConvexMesh(const ConvexMeshDesc& desc, OutputStream& stream)
{
    const std::vector<Vec3> hull = ComputeConvexHull(desc.points, desc.pointCount, desc.vertexLimit);
    const bool cooked = WriteCookedConvexMesh(hull.data(), uint32_t(hull.size()), stream);
    kit->Record("cooking.cookConvexMesh %s %u %u -> %d", NAME(this), desc.pointCount, desc.vertexLimit, int(cooked));
    return cooked;
}

void RecordingTriangleMesh::release()
{
    kit->Record("triangleMesh.release %s", NAME(this));
    released = true;
}
void RecordingConvexMesh::release()
{
    kit->Record("convexMesh.release %s", NAME(this));
    released = true;
}

void RecordingPhysics::release()
{
    kit->Record("physics.release %s", NAME(this));
    released = true;
}
Material* RecordingPhysics::createMaterial(float staticFriction, float dynamicFriction, float restitution)
{
    // Compares with the number of materials not yet released, since release takes them off the
    // list. With a limit of 2 the third call returns null, and works again after one release. The
    // refusal is logged, so a failed attempt is visible too.
    if (materials.size() >= kit->materialLimit)
    {
        kit->Record("physics.createMaterial %g %g %g -> null", staticFriction, dynamicFriction, restitution);
        return nullptr;
    }
    // The object is made before the log line because the line ends with its name. The values are
    // written straight to the fields, so creation adds no setter lines.
    RecordingMaterial* m = kit->Make<RecordingMaterial>();
    m->staticFriction = staticFriction;
    m->dynamicFriction = dynamicFriction;
    m->restitution = restitution;
    materials.push_back(m);
    kit->Record("physics.createMaterial %g %g %g -> %s", staticFriction, dynamicFriction, restitution, NAME(m));
    return m;
}
uint32_t RecordingPhysics::getNbMaterials() const
{
    return uint32_t(materials.size());
}
// Pages through the list like RecordingActor::getShapes. Releasing a material between two pages
// shifts the later ones down by one index.
uint32_t RecordingPhysics::getMaterials(Material** out, uint32_t capacity, uint32_t start) const
{
    uint32_t n = 0;
    for (size_t i = start; i < materials.size() && n < capacity; ++i)
        out[n++] = materials[i];
    return n;
}
// The type set here decides which bit of the mask matches the actor in getNbActors and getActors.
// The new actor is in no scene until addActor.
Actor* RecordingPhysics::createRigidStatic(const Pose& pose)
{
    RecordingActor* a = kit->Make<RecordingActor>();
    a->type = kActorStatic;
    a->pose = pose;
    kit->Record("physics.createRigidStatic %s -> %s", P(pose).c_str(), NAME(a));
    return a;
}
Actor* RecordingPhysics::createRigidDynamic(const Pose& pose)
{
    RecordingActor* a = kit->Make<RecordingActor>();
    a->type = kActorDynamic;
    a->pose = pose;
    kit->Record("physics.createRigidDynamic %s -> %s", P(pose).c_str(), NAME(a));
    return a;
}
Shape* RecordingPhysics::createShape(const Geometry& geometry, Material* const* list, uint32_t count, uint32_t flags)
{
    RecordingShape* s = kit->Make<RecordingShape>();
    s->geometry = geometry;
    // Copies the pointers, so the caller's array can go away after the call. The line gives the
    // number of materials, not their names.
    s->materials.assign(list, list + count);
    s->flags = flags;
    kit->Record("physics.createShape %d %u %u -> %s", int(geometry.type), count, flags, NAME(s));
    return s;
}
// The scene keeps the description, including its event callback, so fetchResults can deliver
// events without setSimulationEventCallback ever being called. The scene is also listed in
// kit->scenes, where the code that queues events can find it.
Scene* RecordingPhysics::createScene(const SceneDesc& desc)
{
    RecordingScene* s = kit->Make<RecordingScene>();
    s->desc = desc;
    kit->scenes.push_back(s);
    kit->Record("physics.createScene %s %s %s %u -> %s", V(desc.gravity).c_str(), desc.cpuDispatcher ? "set" : "null",
                desc.filterShader ? "set" : "null", desc.flags, NAME(s));
    return s;
}

// Reads the stream before making the object, so a stream that cannot be read gives null and a "->
// null" line without leaving a mesh behind.
TriangleMesh* RecordingPhysics::createTriangleMesh(InputStream& stream)
{
    std::vector<Vec3> vertices;
    std::vector<uint16_t> triangles;
    if (!ReadCookedMesh(stream, false, vertices, triangles))
    {
        kit->Record("physics.createTriangleMesh -> null");
        return nullptr;
    }
    RecordingTriangleMesh* mesh = kit->Make<RecordingTriangleMesh>();
    mesh->vertices = std::move(vertices);
    mesh->triangles = std::move(triangles);
    // The counts are asked of the mesh, because the local vectors have been moved from by now.
    kit->Record("physics.createTriangleMesh %u %u -> %s", mesh->getNbVertices(), mesh->getNbTriangles(), NAME(mesh));
    return mesh;
}
ConvexMesh* RecordingPhysics::createConvexMesh(InputStream& stream)
{
    std::vector<Vec3> vertices;
    // Takes the triangle output that the shared reader asks for; a convex mesh keeps only its
    // vertices.
    std::vector<uint16_t> none;
    if (!ReadCookedMesh(stream, true, vertices, none))
    {
        kit->Record("physics.createConvexMesh -> null");
        return nullptr;
    }
    RecordingConvexMesh* mesh = kit->Make<RecordingConvexMesh>();
    mesh->vertices = std::move(vertices);
    kit->Record("physics.createConvexMesh %u -> %s", mesh->getNbVertices(), NAME(mesh));
    return mesh;
}

void RecordingFoundation::release()
{
    kit->Record("foundation.release %s", NAME(this));
    released = true;
}
void RecordingFoundation::setErrorLevel(uint32_t mask)
{
    kit->Record("foundation.setErrorLevel %s 0x%08X", NAME(this), mask);
    errorLevel = mask;
}

RecordingKit::RecordingKit() = default;
RecordingKit::~RecordingKit() = default;

// Formats like printf and adds one line to the log. Arguments must match the format, as nothing
// here checks them. vsnprintf cuts text longer than 511 characters, so a setMaterials call with
// very many names loses its tail.
void RecordingKit::Record(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    log.emplace_back(text);
}

// Picks the lines whose first word equals one of the names exactly. "joint.setDriveVelocity" does
// not pick up "joint.setDriveVelocity6". Lines keep log order, whatever the order of the names,
// and a name given twice returns its lines twice.
std::vector<std::string> RecordingKit::Calls(std::initializer_list<const char*> names) const
{
    std::vector<std::string> out;
    for (const std::string& line : log)
    {
        // A line without arguments, such as "kit.closeExtensions", has no space; find then gives
        // npos and substr returns the whole line.
        const std::string call = line.substr(0, line.find(' '));
        for (const char* name : names)
            if (call == name)
                out.push_back(line);
    }
    return out;
}

// Matches by text rather than by whole word, so the prefix "joint.setDriveVelocity" also finds the
// "joint.setDriveVelocity6" lines. A line shorter than the prefix does not match, and an empty
// prefix returns the whole log.
std::vector<std::string> RecordingKit::LinesStartingWith(const std::string& prefix) const
{
    std::vector<std::string> out;
    for (const std::string& line : log)
        if (line.compare(0, prefix.size(), prefix) == 0)
            out.push_back(line);
    return out;
}

// failFoundation makes the call return null after logging the attempt, and leaves the foundation
// field as it was.
Foundation* RecordingKit::createFoundation(uint32_t version, AllocatorCallback& allocator, ErrorCallback& errors)
{
    Record("kit.createFoundation 0x%08X%s", version, failFoundation ? " -> null" : "");
    if (failFoundation)
        return nullptr;
    foundation = Make<RecordingFoundation>();
    // Only the addresses are kept, so the allocator and error callback must outlive any use made
    // of them through the foundation.
    foundation->allocator = &allocator;
    foundation->errors = &errors;
    return foundation;
}
Physics* RecordingKit::createPhysics(uint32_t version, Foundation&, const ToleranceScale& scale)
{
    Record("kit.createPhysics 0x%08X %g %g %g%s", version, scale.length, scale.mass, scale.speed,
           failPhysics ? " -> null" : "");
    if (failPhysics)
        return nullptr;
    // Kept in the kit as well as returned, because RecordingMaterial::release reaches the material
    // list through this field.
    physics = Make<RecordingPhysics>();
    physics->scale = scale;
    return physics;
}
bool RecordingKit::initExtensions(Physics&)
{
    Record("kit.initExtensions%s", failExtensions ? " -> false" : "");
    return !failExtensions;
}
void RecordingKit::closeExtensions()
{
    Record("kit.closeExtensions");
}
Cooking* RecordingKit::createCooking(uint32_t version, Foundation&, const CookingParams& params)
{
    Record("kit.createCooking 0x%08X %g %g %g", version, params.skinWidth, params.areaTestEpsilon,
           params.meshSizePerformanceTradeOff);
    RecordingCooking* cooking = Make<RecordingCooking>();
    cooking->params = params;
    return cooking;
}
bool RecordingKit::initVehicleSDK(Physics&)
{
    Record("kit.initVehicleSDK");
    return true;
}
void RecordingKit::closeVehicleSDK()
{
    Record("kit.closeVehicleSDK");
}
// The ray test for a single geometry. For any type but a height field the && stops early, so the
// result is false and hit stays untouched; callers must read hit only after true.
bool RecordingKit::raycastGeometry(const Vec3& origin, const Vec3& unitDir, const Geometry& geometry, const Pose& pose,
                                   float distance, uint32_t hitFlags, QueryHit& hit)
{
    Record("kit.raycastGeometry %s %s geometry %d %g hit %u", V(origin).c_str(), V(unitDir).c_str(), int(geometry.type),
           distance, hitFlags);
    // Height fields answer for real, so that terrain tests need no Bullet.
    return geometry.type == kGeometryHeightField && RaycastHeightField(origin, unitDir, geometry, pose, distance, hit);
}
// Refuses a bad description before anything is built from it. A valid one is turned into samples
// owned by the field, which modifySamples later edits.
HeightField* RecordingPhysics::createHeightField(const HeightFieldDesc& desc)
{
    if (!IsValidHeightFieldDesc(desc))
    {
        kit->Record("physics.createHeightField %u %u -> null", desc.nbRows, desc.nbColumns);
        return nullptr;
    }
    RecordingHeightField* field = kit->Make<RecordingHeightField>();
    field->samples = std::make_unique<HeightFieldSamples>(desc);
    kit->Record("physics.createHeightField %u %u thickness %g -> %s", desc.nbRows, desc.nbColumns, desc.thickness,
                NAME(field));
    return field;
}
void RecordingHeightField::release()
{
    kit->Record("heightField.release %s", NAME(this));
    released = true;
}
bool RecordingHeightField::modifySamples(uint32_t startColumn, uint32_t startRow, const HeightFieldDesc& desc,
                                         bool shrinkBounds)
{
    // The edit runs first so that the line can end with its outcome. The log puts the start column
    // before the start row, but the size as rows x columns.
    const bool done = samples->Modify(startColumn, startRow, desc, shrinkBounds);
    kit->Record("heightField.modifySamples %s column %u row %u %ux%u shrink %d -> %d", NAME(this), startColumn,
                startRow, desc.nbRows, desc.nbColumns, int(shrinkBounds), int(done));
    return done;
}
FilterShader RecordingKit::getDefaultFilterShader()
{
    return &NoFilter;
}
// --- Joints ------------------------------------------------------------------

namespace
{
// Formats the five values common to the limit kinds. The setters print their own values first, so
// a "joint.setLimit" line reads lower, upper, then these five.
std::string LP(const JointLimitParameters& l)
{
    char text[160];
    std::snprintf(text, sizeof(text), "%g %g %g %g %g", l.restitution, l.bounceThreshold, l.stiffness, l.damping,
                  l.contactDistance);
    return text;
}
} // namespace

KitJoint* RecordingPhysics::createJoint(JointType type, Actor* actor0, const Pose& frame0, Actor* actor1,
                                        const Pose& frame1)
{
    RecordingJoint* j = kit->Make<RecordingJoint>();
    j->type = type;
    j->actors[0] = actor0;
    j->actors[1] = actor1;
    j->localPoses[0] = frame0;
    j->localPoses[1] = frame1;
    // A D6 joint starts with all its axes locked, and setMotion frees them one by one. Other joint
    // types keep the initial values of motions. The loop variable must be a reference, or the
    // assignment would change only a copy.
    if (type == kJointD6)
        for (D6Motion& m : j->motions)
            m = kD6Locked;
    joints.push_back(j);
    kit->Record("physics.createJoint %d %s %s %s %s -> %s", int(type), NAME(actor0), P(frame0).c_str(), NAME(actor1),
                P(frame1).c_str(), NAME(j));
    return j;
}

// Unlike a material, the joint stays in the physics object's list, so code that walks joints has
// to look at released.
void RecordingJoint::release()
{
    kit->Record("joint.release %s", NAME(this));
    released = true;
}
void RecordingJoint::setActors(Actor* a0, Actor* a1)
{
    actors[0] = a0;
    actors[1] = a1;
    kit->Record("joint.setActors %s %s %s", NAME(this), NAME(a0), NAME(a1));
}
void RecordingJoint::setLocalPose(JointActorIndex actor, const Pose& pose)
{
    // Anything other than kJointActor1 selects slot 0, while the log shows the index as it was
    // passed.
    localPoses[actor == kJointActor1 ? 1 : 0] = pose;
    kit->Record("joint.setLocalPose %s %d %s", NAME(this), int(actor), P(pose).c_str());
}
void RecordingJoint::setBreakForce(float force, float torque)
{
    breakForce = force;
    breakTorque = torque;
    kit->Record("joint.setBreakForce %s %g %g", NAME(this), force, torque);
}
void RecordingJoint::setConstraintFlag(ConstraintFlag flag, bool value)
{
    // Sets or clears one flag and leaves the rest. With flags 5, clearing 4 gives 1 and setting 2
    // gives 7. The cast makes the inversion work on an unsigned 32-bit value.
    constraintFlags = value ? constraintFlags | flag : constraintFlags & ~uint32_t(flag);
    kit->Record("joint.setConstraintFlag %s %u %d", NAME(this), uint32_t(flag), int(value));
}
void RecordingJoint::setMinResponseThreshold(float threshold)
{
    minResponseThreshold = threshold;
    kit->Record("joint.setMinResponseThreshold %s %g", NAME(this), threshold);
}
void RecordingJoint::setLimit(const JointAngularLimitPair& l)
{
    limit = l;
    kit->Record("joint.setLimit %s %g %g %s", NAME(this), l.lower, l.upper, LP(l).c_str());
}
void RecordingJoint::setDriveVelocity(float v)
{
    driveVelocity = v;
    kit->Record("joint.setDriveVelocity %s %g", NAME(this), v);
}
void RecordingJoint::setDriveForceLimit(float l)
{
    driveForceLimit = l;
    kit->Record("joint.setDriveForceLimit %s %g", NAME(this), l);
}
void RecordingJoint::setRevoluteJointFlag(RevoluteJointFlag flag, bool value)
{
    revoluteFlags = value ? revoluteFlags | flag : revoluteFlags & ~uint32_t(flag);
    kit->Record("joint.setRevoluteJointFlag %s %u %d", NAME(this), uint32_t(flag), int(value));
}
void RecordingJoint::setStiffness(float v)
{
    stiffness = v;
    kit->Record("joint.setStiffness %s %g", NAME(this), v);
}
void RecordingJoint::setDamping(float v)
{
    damping = v;
    kit->Record("joint.setDamping %s %g", NAME(this), v);
}
void RecordingJoint::setTolerance(float v)
{
    tolerance = v;
    kit->Record("joint.setTolerance %s %g", NAME(this), v);
}
void RecordingJoint::setMinDistance(float v)
{
    minDistance = v;
    kit->Record("joint.setMinDistance %s %g", NAME(this), v);
}
void RecordingJoint::setMaxDistance(float v)
{
    maxDistance = v;
    kit->Record("joint.setMaxDistance %s %g", NAME(this), v);
}
void RecordingJoint::setDistanceJointFlags(uint32_t f)
{
    distanceFlags = f;
    kit->Record("joint.setDistanceJointFlags %s %u", NAME(this), f);
}
// The axis is used directly as an index into motions, so it must be a real axis and not a count
// value.
void RecordingJoint::setMotion(D6Axis axis, D6Motion motion)
{
    motions[axis] = motion;
    kit->Record("joint.setMotion %s %d %d", NAME(this), int(axis), int(motion));
}
void RecordingJoint::setLinearLimit(const JointLinearLimit& l)
{
    linearLimit = l;
    kit->Record("joint.setLinearLimit %s %g %s", NAME(this), l.value, LP(l).c_str());
}
void RecordingJoint::setTwistLimit(const JointAngularLimitPair& l)
{
    twistLimit = l;
    kit->Record("joint.setTwistLimit %s %g %g %s", NAME(this), l.lower, l.upper, LP(l).c_str());
}
void RecordingJoint::setSwingLimit(const JointLimitCone& l)
{
    swingLimit = l;
    kit->Record("joint.setSwingLimit %s %g %g %s", NAME(this), l.yAngle, l.zAngle, LP(l).c_str());
}
// Each drive has its own slot, so setting one leaves the others alone. As with setMotion, the enum
// value is the index.
void RecordingJoint::setDrive(D6Drive drive, const D6JointDrive& value)
{
    drives[drive] = value;
    kit->Record("joint.setDrive %s %d %g %g %g %u", NAME(this), int(drive), value.stiffness, value.damping,
                value.forceLimit, value.flags);
}
void RecordingJoint::setDrivePosition(const Pose& pose)
{
    drivePosition = pose;
    kit->Record("joint.setDrivePosition %s %s", NAME(this), P(pose).c_str());
}
// The overload with linear and angular velocity has its own fields and logs under a name ending in
// 6, so Calls can tell it from the single-value one.
void RecordingJoint::setDriveVelocity(const Vec3& l, const Vec3& a)
{
    driveLinearVelocity = l;
    driveAngularVelocity = a;
    kit->Record("joint.setDriveVelocity6 %s %s %s", NAME(this), V(l).c_str(), V(a).c_str());
}
void RecordingJoint::setProjectionLinearTolerance(float v)
{
    projectionLinearTolerance = v;
    kit->Record("joint.setProjectionLinearTolerance %s %g", NAME(this), v);
}
void RecordingJoint::setProjectionAngularTolerance(float v)
{
    projectionAngularTolerance = v;
    kit->Record("joint.setProjectionAngularTolerance %s %g", NAME(this), v);
}
} // namespace PhysicsKit
