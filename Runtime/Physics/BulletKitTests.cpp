// The Bullet kit stepped through the engine's dispatcher and job queue.
#include "Compat/PhysicsKit/CookedMeshForTests.h"
#include "Compat/PhysicsKit/PhysicsKit.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Physics/CollisionFiltering.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace
{
using namespace PhysicsKit;

struct Report
{
    uint32_t events = 0;
    uint32_t points = 0;
    bool trigger = false;
    uint32_t flags = 0;
    // Contacts: the header's flags (actors removed).
    uint32_t headerFlags = 0;
    // Contacts: shapes 0 and 1; triggers: the trigger and the other shape.
    const Shape* shapes[2] = {nullptr, nullptr};
    // Contacts: the header's actors and velocities, the points' normals.
    const Actor* actors[2] = {nullptr, nullptr};
    Vec3 velocities[2];
    std::vector<Vec3> normals;
    std::vector<float> separations;
};

class Receiver : public SimulationEventCallback
{
public:
    void onConstraintBreak(ConstraintInfo*, uint32_t) override {}
    void onWake(Actor**, uint32_t) override {}
    void onSleep(Actor**, uint32_t) override {}
    void onContact(const ContactPairHeader& header, const ContactPair* pairs, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            Report& r = reports.emplace_back();
            r.events = pairs[i].events;
            r.points = pairs[i].pointCount;
            r.flags = pairs[i].flags;
            r.headerFlags = header.flags;
            r.shapes[0] = pairs[i].shapes[0];
            r.shapes[1] = pairs[i].shapes[1];
            r.actors[0] = header.actors[0];
            r.actors[1] = header.actors[1];
            r.velocities[0] = header.linearVelocities[0];
            r.velocities[1] = header.linearVelocities[1];
            for (uint32_t p = 0; p < pairs[i].pointCount && pairs[i].points != nullptr; ++p)
            {
                r.normals.push_back(pairs[i].points[p].normal);
                r.separations.push_back(pairs[i].points[p].separation);
            }
        }
    }
    void onTrigger(TriggerPair* pairs, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            Report& r = reports.emplace_back();
            r.events = pairs[i].status;
            r.trigger = true;
            r.flags = pairs[i].flags;
            r.shapes[0] = pairs[i].triggerShape;
            r.shapes[1] = pairs[i].otherShape;
        }
    }
    std::vector<Report> reports;
};

// A Bullet world of the engine's kit with its own job queue of some workers
// and a physics manager for the filter's layer matrix.
class BulletKitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        m_SavedManager = GetManagerPtrFromContext(ManagerContext::kPhysicsManager);
        manager = static_cast<PhysicsManager*>(
            Object::Produce(ClassID(PhysicsManager), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInContext(ManagerContext::kPhysicsManager, manager);
        m_HadQueue = JobQueueExists();
        Kit& kit = GetBulletKit();
        foundation = kit.createFoundation(kVersion, m_Allocator, m_Errors);
        physics = kit.createPhysics(kVersion, *foundation, ToleranceScale());
    }
    void TearDown() override
    {
        ReleaseScene();
        physics->release();
        foundation->release();
        if (!m_HadQueue && JobQueueExists())
            DestroyJobQueue();
        SetManagerInContext(ManagerContext::kPhysicsManager, m_SavedManager);
        DestroySingleObject(manager);
    }
    void MakeScene(int workers)
    {
        ReleaseScene();
        if (!m_HadQueue)
        {
            if (JobQueueExists())
                DestroyJobQueue();
            if (workers > 0)
                CreateJobQueueWithWorkers(unsigned(workers));
        }
        SceneDesc desc;
        desc.gravity = Vec3{0, -9.81f, 0};
        desc.cpuDispatcher = &GetPhysicsCpuDispatcher();
        desc.filterShader = &PhysicsFilterShader;
        desc.filterInputsVersion = filterInputs;
        desc.simulationEventCallback = &receiver;
        scene = physics->createScene(desc);
    }
    void ReleaseScene()
    {
        if (scene == nullptr)
            return;
        for (Actor* a : actors)
        {
            std::vector<Shape*> shapes(a->getNbShapes());
            a->getShapes(shapes.data(), uint32_t(shapes.size()), 0);
            a->release();
            for (Shape* s : shapes)
                s->release();
        }
        actors.clear();
        scene->release();
        scene = nullptr;
    }
    Actor* Add(bool dynamic, Vec3 at, Geometry geometry, uint32_t word0 = 0, uint32_t shapeFlags = kShapeSimulation,
               Material* material = nullptr)
    {
        Actor* actor = Make(dynamic, at, geometry, word0, shapeFlags, material);
        scene->addActor(*actor);
        return actor;
    }
    // Not in the scene yet.
    Actor* Make(bool dynamic, Vec3 at, Geometry geometry, uint32_t word0 = 0, uint32_t shapeFlags = kShapeSimulation,
                Material* material = nullptr)
    {
        Pose pose;
        pose.p = at;
        Actor* actor = dynamic ? physics->createRigidDynamic(pose) : physics->createRigidStatic(pose);
        Material* list[1] = {material};
        Shape* shape = physics->createShape(geometry, list, material ? 1 : 0, shapeFlags);
        FilterData data;
        data.word0 = word0;
        data.word2 = dynamic ? 2 : 1;
        shape->setSimulationFilterData(data);
        actor->attachShape(*shape);
        actors.push_back(actor);
        return actor;
    }
    // Another shape on an actor, at a place of the actor's frame.
    Shape* Attach(Actor& actor, Geometry geometry, Vec3 at, uint32_t word0 = 0, uint32_t shapeFlags = kShapeSimulation)
    {
        Shape* shape = physics->createShape(geometry, nullptr, 0, shapeFlags);
        Pose local;
        local.p = at;
        shape->setLocalPose(local);
        FilterData data;
        data.word0 = word0;
        data.word2 = actor.getType() == kActorDynamic ? 2 : 1;
        shape->setSimulationFilterData(data);
        actor.attachShape(*shape);
        return shape;
    }
    static Shape* FirstShape(const Actor& actor)
    {
        Shape* shape = nullptr;
        actor.getShapes(&shape, 1, 0);
        return shape;
    }
    static Geometry Box(float x, float y, float z)
    {
        Geometry g;
        g.type = kGeometryBox;
        g.halfExtents = Vec3{x, y, z};
        return g;
    }
    static Geometry Ball(float r)
    {
        Geometry g;
        g.type = kGeometrySphere;
        g.radius = r;
        return g;
    }
    void Step(int count)
    {
        for (int i = 0; i < count; ++i)
            StepKitSceneWithJobHelp(*scene, 0.02f, GetMainCompletionTask());
    }

    // As the main scene: decisions kept while the filter's inputs stand.
    const uint64_t* filterInputs = FilterInputsVersion();
    PhysicsManager* manager = nullptr;
    Foundation* foundation = nullptr;
    Physics* physics = nullptr;
    Scene* scene = nullptr;
    std::vector<Actor*> actors;
    Receiver receiver;

private:
    PhysicsAllocatorCallback m_Allocator;
    PhysicsErrorCallback m_Errors;
    Object* m_SavedManager = nullptr;
    bool m_HadQueue = false;
};

TEST_F(BulletKitTest, OneBodySteppedOnOneTwoAndEightWorkersEndsAtTheSamePose)
{
    std::vector<Pose> ends;
    for (int workers : {1, 2, 8})
    {
        MakeScene(workers);
        Add(false, Vec3{0, -1, 0}, Box(50, 1, 50));
        // Resting boxes give the report gathering enough manifolds to split.
        for (int i = 0; i < 40; ++i)
            Add(true, Vec3{float(i % 8) * 3 - 12, 0.5f, float(i / 8) * 3 - 6}, Box(0.5f, 0.5f, 0.5f));
        Actor* body = Add(true, Vec3{0.3f, 6, 0.1f}, Ball(0.5f));
        body->setAngularVelocity(Vec3{1, 2, 3}, true);
        Step(120);
        ends.push_back(body->getGlobalPose());
        EXPECT_NEAR(body->getGlobalPose().p.y, 0.5f, 0.05f) << workers;
    }
    for (size_t i = 1; i < ends.size(); ++i)
        EXPECT_EQ(std::memcmp(&ends[0], &ends[i], sizeof(Pose)), 0) << i;
}

TEST_F(BulletKitTest, TheFilterShaderDecidesWhetherAPairCollides)
{
    manager->IgnoreLayerCollision(8, 9, true);
    struct Case
    {
        uint32_t groundLayer, ballLayer;
        bool rests;
    } cases[] = {{8, 9, false}, {8, 10, true}, {9, 8, false}};
    for (const Case& c : cases)
    {
        MakeScene(2);
        Add(false, Vec3{0, -1, 0}, Box(10, 1, 10), c.groundLayer);
        Actor* ball = Add(true, Vec3{0, 1, 0}, Ball(0.5f), c.ballLayer);
        Step(50);
        EXPECT_EQ(ball->getGlobalPose().p.y > 0.0f, c.rests) << c.groundLayer << " " << c.ballLayer;
    }
}

// The filter's inputs changed between steps of a ball sliding over a floor
// (reported by the broad phase at every step): its pair follows at the next
// step, step for step as when the filter is asked at every report.
const void* gIgnoringCollider = nullptr;
bool IgnoresForTests(const void* collider1, const void* collider2)
{
    return collider1 == gIgnoringCollider || collider2 == gIgnoringCollider;
}

TEST_F(BulletKitTest, APairFollowsAFilterInputChangedBetweenSteps)
{
    static int colliderStandIn = 0, floorStandIn = 0;
    struct Case
    {
        const char* name;
        // Whether the ball still rests on the floor after the change.
        bool rests;
        void (*change)(PhysicsManager& manager, Actor& ball);
    } cases[] = {
        {"layers ignored", false, [](PhysicsManager& m, Actor&) { m.IgnoreLayerCollision(8, 9, true); }},
        {"layer matrix written as a load writes it", false,
         [](PhysicsManager& m, Actor&)
         {
             uint32_t* matrix = const_cast<uint32_t*>(m.GetLayerCollisionMatrix());
             matrix[8] &= ~(1u << 9);
             matrix[9] &= ~(1u << 8);
         }},
        {"ignore list", false,
         [](PhysicsManager&, Actor&)
         {
             gIgnoringCollider = &colliderStandIn;
             FilterInputsChanged();
         }},
        {"collisions disabled", false,
         [](PhysicsManager&, Actor& ball)
         {
             FilterData data = FirstShape(ball)->getSimulationFilterData();
             data.word2 |= 16;
             FirstShape(ball)->setSimulationFilterData(data);
         }},
        {"made a trigger", false, [](PhysicsManager&, Actor& ball) { FirstShape(ball)->setFlags(kShapeTrigger); }},
        {"made kinematic", true, [](PhysicsManager&, Actor& ball) { ball.setBodyFlags(kBodyKinematic); }},
    };
    const ColliderIgnoresFunction installed = GetColliderIgnoresFunction();
    for (const Case& c : cases)
    {
        std::vector<float> heights[2];
        std::vector<uint32_t> events[2];
        for (int kept = 0; kept < 2; ++kept)
        {
            manager->IgnoreLayerCollision(8, 9, false);
            gIgnoringCollider = nullptr;
            SetColliderIgnoresFunction(&IgnoresForTests);
            filterInputs = kept ? FilterInputsVersion() : nullptr;
            MakeScene(2);
            Actor* floor = Add(false, Vec3{0, -1, 0}, Box(30, 1, 30), 8);
            FirstShape(*floor)->setSimulationFilterData(
                FilterDataWithCollider(FirstShape(*floor)->getSimulationFilterData(), &floorStandIn));
            Actor* ball = Add(true, Vec3{-20, 0.5f, 0}, Ball(0.5f), 9 | (540u << 8));
            FilterData data = FirstShape(*ball)->getSimulationFilterData();
            data = FilterDataWithCollider(data, &colliderStandIn);
            FirstShape(*ball)->setSimulationFilterData(data);
            ball->setLinearVelocity(Vec3{8, 0, 0}, true);
            receiver.reports.clear();
            for (int step = 0; step < 40; ++step)
            {
                if (step == 10)
                    c.change(*manager, *ball);
                Step(1);
                heights[kept].push_back(ball->getGlobalPose().p.y);
            }
            for (const Report& r : receiver.reports)
                events[kept].push_back(r.events);
            ReleaseScene();
        }
        SetColliderIgnoresFunction(installed);
        EXPECT_EQ(std::memcmp(heights[0].data(), heights[1].data(), heights[0].size() * sizeof(float)), 0) << c.name;
        EXPECT_EQ(events[0], events[1]) << c.name;
        // Resting until the change, and at the next step falling or not.
        EXPECT_NEAR(heights[1][9], 0.5f, 0.02f) << c.name;
        EXPECT_EQ(heights[1][10] > heights[1][9] - 0.002f, c.rests) << c.name;
        EXPECT_EQ(heights[1].back() > 0.4f, c.rests) << c.name;
    }
    filterInputs = FilterInputsVersion();
    manager->IgnoreLayerCollision(8, 9, false);
}

TEST_F(BulletKitTest, ContactsAreFoundPersistAndAreLostAsTheirPairFlagsAsk)
{
    struct Case
    {
        uint32_t asked;
        std::vector<uint32_t> events;
    } cases[] = {{540, {4, 8, 16}}, {532, {4, 16}}, {0, {}}};
    for (const Case& c : cases)
    {
        MakeScene(2);
        Add(false, Vec3{0, -1, 0}, Box(10, 1, 10));
        Actor* ball = Add(true, Vec3{0, 0.45f, 0}, Ball(0.5f), c.asked << 8);
        receiver.reports.clear();
        Step(3);
        Pose away;
        away.p = Vec3{0, 20, 0};
        ball->setGlobalPose(away, true);
        Step(2);
        std::vector<uint32_t> kinds;
        for (const Report& r : receiver.reports)
            if (kinds.empty() || kinds.back() != r.events)
                kinds.push_back(r.events);
        EXPECT_EQ(kinds, c.events) << c.asked;
        for (const Report& r : receiver.reports)
        {
            if (r.events != 16)
            {
                EXPECT_GT(r.points, 0u) << c.asked;
            }
        }
    }
}

// The kit keys a pair by its own order of the actors (their addresses) and
// Bullet orders its manifolds by its own (the order of addition): whichever
// way the two agree, the normals point from the header's actor 0 towards
// actor 1, and the header holds the velocities the actors met with, before
// the solver stopped them.
TEST_F(BulletKitTest, ContactNormalsPointFromActorZeroToActorOneAndTheHeaderKeepsTheImpactVelocities)
{
    const uint32_t asked = 540u << 8; // found, persists, lost, with points
    struct Case
    {
        bool ballAddedFirst;
        bool twoBalls; // else a ball dropped onto a static box
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Case& c : cases)
    {
        MakeScene(1);
        Actor* a = Make(true, c.twoBalls ? Vec3{-1, 5, 0} : Vec3{0, 1.2f, 0}, Ball(0.5f), asked);
        Actor* b = c.twoBalls ? Make(true, Vec3{1, 5, 0}, Ball(0.5f), asked)
                              : Make(false, Vec3{0, -1, 0}, Box(10, 1, 10), asked);
        scene->addActor(c.ballAddedFirst ? *a : *b);
        scene->addActor(c.ballAddedFirst ? *b : *a);
        a->setLinearVelocity(c.twoBalls ? Vec3{4, 0, 0} : Vec3{0, -3, 0}, true);
        b->setLinearVelocity(Vec3{-4, 0, 0}, true);
        receiver.reports.clear();
        Vec3 before[2];
        const Report* found = nullptr;
        for (int i = 0; i < 30 && found == nullptr; ++i)
        {
            before[0] = a->getLinearVelocity();
            before[1] = b->getLinearVelocity();
            Step(1);
            for (const Report& r : receiver.reports)
                if (r.events == kPairNotifyTouchFound)
                    found = &r;
        }
        ASSERT_NE(found, nullptr) << c.ballAddedFirst << c.twoBalls;
        ASSERT_FALSE(found->normals.empty());
        const Vec3 p0 = found->actors[0]->getGlobalPose().p, p1 = found->actors[1]->getGlobalPose().p;
        Vec3 towards{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
        const float length = std::sqrt(towards.x * towards.x + towards.y * towards.y + towards.z * towards.z);
        for (const Vec3& n : found->normals)
            EXPECT_GT((n.x * towards.x + n.y * towards.y + n.z * towards.z) / length, 0.99f)
                << c.ballAddedFirst << c.twoBalls;
        for (int side = 0; side < 2; ++side)
        {
            const Actor* actor = found->actors[side];
            ASSERT_TRUE(actor == a || actor == b);
            const Vec3 expected = actor->getType() == kActorStatic ? Vec3() : before[actor == a ? 0 : 1];
            EXPECT_EQ(found->velocities[side].x, expected.x) << c.ballAddedFirst << c.twoBalls << side;
            EXPECT_EQ(found->velocities[side].y, expected.y) << c.ballAddedFirst << c.twoBalls << side;
        }
        // What the solver left differs: the pair no longer closes in.
        const float closing =
            c.twoBalls ? a->getLinearVelocity().x - b->getLinearVelocity().x : -a->getLinearVelocity().y;
        EXPECT_LT(closing, 1.0f) << c.ballAddedFirst << c.twoBalls;
    }
}

TEST_F(BulletKitTest, TriggersLetBodiesThroughAndReportEnterAndExit)
{
    MakeScene(2);
    Add(false, Vec3{0, 0, 0}, Box(2, 0.5f, 2), 0, kShapeTrigger);
    Actor* ball = Add(true, Vec3{0, 2, 0}, Ball(0.25f));
    receiver.reports.clear();
    Step(60);
    EXPECT_LT(ball->getGlobalPose().p.y, -1.0f);
    ASSERT_EQ(receiver.reports.size(), 2u);
    EXPECT_TRUE(receiver.reports[0].trigger);
    EXPECT_EQ(receiver.reports[0].events, 4u);
    EXPECT_EQ(receiver.reports[1].events, 16u);
}

// Triggers are shapes, not actors: a body's solid ball rests on the floor
// while its trigger child overlaps the floor and reports it, and every
// report names the shapes that touch.
TEST_F(BulletKitTest, ABodysTriggerChildReportsWhileItsSolidShapeRests)
{
    MakeScene(2);
    Actor* floor = Add(false, Vec3{0, -1, 0}, Box(10, 1, 10), 532u << 8);
    Actor* body = Add(true, Vec3{0, 1, 0}, Ball(0.5f), 532u << 8);
    body->setMassAndUpdateInertia(1, nullptr, false);
    Shape* sensor =
        Attach(*body, Box(0.3f, 0.3f, 0.3f), Vec3{0, -0.6f, 0}, 532u << 8, kShapeTrigger | kShapeSceneQuery);
    receiver.reports.clear();
    Step(100);
    EXPECT_NEAR(body->getGlobalPose().p.y, 0.5f, 0.01f);
    int triggers = 0, contacts = 0;
    for (const Report& r : receiver.reports)
    {
        if (r.trigger)
        {
            ++triggers;
            EXPECT_EQ(r.shapes[0], sensor);
            EXPECT_EQ(r.shapes[1], FirstShape(*floor));
            EXPECT_EQ(r.events, 4u);
        }
        else
        {
            ++contacts;
            const Shape* bodyShape = r.actors[0] == body ? r.shapes[0] : r.shapes[1];
            EXPECT_EQ(bodyShape, FirstShape(*body));
        }
    }
    EXPECT_EQ(triggers, 1);
    EXPECT_GE(contacts, 1);
    // Lifted clear, the child leaves the floor: an exit for the same shapes.
    receiver.reports.clear();
    Pose up;
    up.p = Vec3{0, 5, 0};
    body->setGlobalPose(up, true);
    Step(1);
    ASSERT_FALSE(receiver.reports.empty());
    bool exited = false;
    for (const Report& r : receiver.reports)
        if (r.trigger && r.events == 16u && r.shapes[0] == sensor && r.shapes[1] == FirstShape(*floor))
            exited = true;
    EXPECT_TRUE(exited);
}

// A compound on two layers is filtered per shape: with layers 8 and 9
// apart, its box on layer 9 passes through the floor on layer 8 and its ball
// on layer 0 stops it; with them together the box stops it a metre higher.
TEST_F(BulletKitTest, ACompoundOnTwoLayersIsFilteredPerShape)
{
    for (const bool apart : {true, false})
    {
        SCOPED_TRACE(apart ? "layers apart" : "layers together");
        manager->IgnoreLayerCollision(8, 9, apart);
        MakeScene(1);
        Actor* floor = Add(false, Vec3{0, -1, 0}, Box(10, 1, 10), 8u | (532u << 8));
        Actor* body = Add(true, Vec3{0, 3, 0}, Ball(0.5f), 0u | (532u << 8));
        Shape* box = Attach(*body, Box(0.4f, 0.4f, 0.4f), Vec3{0, -1, 0}, 9u | (532u << 8));
        body->setMassAndUpdateInertia(1, nullptr, false);
        receiver.reports.clear();
        Step(150);
        // The ball's bottom, or the box's, on the floor's top at y = 0.
        EXPECT_NEAR(body->getGlobalPose().p.y, apart ? 0.5f : 1.4f, 0.02f);
        bool boxTouched = false, ballTouched = false;
        for (const Report& r : receiver.reports)
            if (!r.trigger && r.events == 4u)
            {
                const Shape* mine = r.actors[0] == body ? r.shapes[0] : r.shapes[1];
                const Shape* theirs = r.actors[0] == body ? r.shapes[1] : r.shapes[0];
                EXPECT_EQ(theirs, FirstShape(*floor));
                boxTouched = boxTouched || mine == box;
                ballTouched = ballTouched || mine == FirstShape(*body);
            }
        EXPECT_EQ(boxTouched, !apart);
        EXPECT_EQ(ballTouched, apart);
    }
    manager->IgnoreLayerCollision(8, 9, false);
}

// A ball at 5 m/s through a trigger box: enter in the step whose starting
// pose overlaps, exit in the first step whose starting pose is clear, both
// from the geometry (half size 0.5 plus radius 0.25: |y| < 0.75).
TEST_F(BulletKitTest, TriggerEnterAndExitComeInTheStepsTheOverlapBeginsAndEnds)
{
    MakeScene(2);
    Add(false, Vec3{0, 0, 0}, Box(0.5f, 0.5f, 0.5f), 0, kShapeTrigger | kShapeSceneQuery);
    Actor* ball = Add(true, Vec3{0, 2, 0}, Ball(0.25f));
    ball->setActorFlags(kActorDisableGravity);
    ball->setLinearVelocity(Vec3{0, -5, 0}, true);
    int enter = 0, exit = 0;
    for (int step = 1; step <= 40; ++step)
    {
        receiver.reports.clear();
        Step(1);
        for (const Report& r : receiver.reports)
            if (r.trigger)
                (r.events == 4u ? enter : exit) = step;
    }
    // Step n starts where n - 1 steps of 0.1 m left the ball: y = 2 - 0.1 (n - 1).
    const int expectedEnter = int(std::floor((2.0 - 0.75) / 0.1)) + 2;
    const int expectedExit = int(std::floor((2.0 + 0.75) / 0.1)) + 2;
    EXPECT_EQ(enter, expectedEnter);
    EXPECT_EQ(exit, expectedExit);
}

// A shape taken off a touching actor is lost with its removed flag, the
// actor's other shape keeps touching.
TEST_F(BulletKitTest, AShapeTakenOffIsLostWithTheRemovedFlagAndItsNeighbourStays)
{
    MakeScene(1);
    Add(false, Vec3{0, -1, 0}, Box(10, 1, 10), 540u << 8);
    Actor* body = Add(true, Vec3{0, 0.5f, 0}, Box(1, 0.5f, 0.5f), 540u << 8);
    Shape* second = Attach(*body, Box(0.5f, 0.5f, 0.5f), Vec3{3, 0, 0}, 540u << 8);
    body->setMassAndUpdateInertia(1, nullptr, false);
    Step(5);
    receiver.reports.clear();
    body->detachShape(*second);
    Step(1);
    bool lost = false, firstPersists = false;
    for (const Report& r : receiver.reports)
    {
        const int side = r.actors[0] == body ? 0 : 1;
        if (r.shapes[side] == second)
        {
            EXPECT_EQ(r.events, 16u);
            EXPECT_NE(r.flags & (side == 0 ? 1u : 2u), 0u);
            lost = true;
        }
        if (r.shapes[side] == FirstShape(*body) && r.events == 8u)
            firstPersists = true;
    }
    EXPECT_TRUE(lost);
    EXPECT_TRUE(firstPersists);
    second->release();
}

// A body destroyed in one frame takes its colliders' shapes off first, then
// goes: the lost touch owed for the shape must name the actor as removed by
// the time it is reported, since the actor is freed memory then.
TEST_F(BulletKitTest, AShapeTakenOffAndThenItsActorRemovedReportsTheActorAsRemoved)
{
    MakeScene(1);
    Add(false, Vec3{0, -1, 0}, Box(10, 1, 10), 540u << 8);
    Actor* body = Add(true, Vec3{0, 0.5f, 0}, Box(0.5f, 0.5f, 0.5f), 540u << 8);
    body->setMassAndUpdateInertia(1, nullptr, false);
    Step(5);
    receiver.reports.clear();
    Shape* shape = FirstShape(*body);
    shape->release();
    actors.erase(std::find(actors.begin(), actors.end(), body));
    body->release();
    Step(1);
    ASSERT_EQ(receiver.reports.size(), 1u);
    const Report& r = receiver.reports[0];
    EXPECT_EQ(r.events, 16u);
    const int side = r.shapes[0] == shape ? 0 : 1;
    EXPECT_EQ(r.shapes[side], shape);
    EXPECT_NE(r.headerFlags & (side == 0 ? 1u : 2u), 0u) << r.headerFlags;
}

TEST_F(BulletKitTest, RestitutionCombinesByTheHigherMode)
{
    struct Case
    {
        CombineMode ballMode;
        bool bounces;
    } cases[] = {{kCombineMax, true}, {kCombineMin, false}, {kCombineMultiply, false}};
    for (const Case& c : cases)
    {
        MakeScene(1);
        Material* ground = physics->createMaterial(0.5f, 0.5f, 0.0f);
        Material* rubber = physics->createMaterial(0.5f, 0.5f, 1.0f);
        rubber->setRestitutionCombineMode(c.ballMode);
        Add(false, Vec3{0, -1, 0}, Box(10, 1, 10), 0, kShapeSimulation, ground);
        Actor* ball = Add(true, Vec3{0, 2, 0}, Ball(0.5f), 0, kShapeSimulation, rubber);
        float highest = -1;
        bool fell = false;
        for (int i = 0; i < 80; ++i)
        {
            Step(1);
            const float vy = ball->getLinearVelocity().y;
            if (vy < -1)
                fell = true;
            if (fell && vy > highest)
                highest = vy;
        }
        EXPECT_EQ(highest > 2.0f, c.bounces) << int(c.ballMode);
        ReleaseScene();
        ground->release();
        rubber->release();
    }
}
// A unit box on a 30-degree slope (tan 30 = 0.577) holds by static friction
// while it rests and slides by dynamic friction, g (sin 30 - mu cos 30),
// once it moves; both coefficients combine by the higher mode.
TEST_F(BulletKitTest, StaticFrictionHoldsABoxOnASlopeAndDynamicFrictionSlowsItsSlide)
{
    struct Case
    {
        float boxStatic, boxDynamic, slopeStatic, slopeDynamic;
        CombineMode boxMode;
        bool rests;
        float dynamicFriction; // combined
    } cases[] = {
        {0.8f, 0.2f, 0.8f, 0.2f, kCombineAverage, true, 0},
        {0.5f, 0.2f, 0.5f, 0.2f, kCombineAverage, false, 0.2f},
        {0.2f, 0.1f, 0.8f, 0.4f, kCombineAverage, false, 0.25f},
        {0.2f, 0.1f, 0.8f, 0.4f, kCombineMax, true, 0},
        {0.9f, 0.3f, 0.6f, 0.2f, kCombineMin, true, 0},
        {0.5f, 0.5f, 0.5f, 0.5f, kCombineMultiply, false, 0.25f},
    };
    const float pi = 3.14159265f, angle = pi / 6, g = 9.81f;
    const Quat tilt{0, 0, std::sin(angle / 2), std::cos(angle / 2)};
    for (const Case& c : cases)
    {
        MakeScene(1);
        Material* slopeMaterial = physics->createMaterial(c.slopeStatic, c.slopeDynamic, 0);
        Material* boxMaterial = physics->createMaterial(c.boxStatic, c.boxDynamic, 0);
        boxMaterial->setFrictionCombineMode(c.boxMode);
        Actor* slope = Make(false, Vec3{0, 0, 0}, Box(20, 0.5f, 5), 0, kShapeSimulation, slopeMaterial);
        Pose slopePose;
        slopePose.q = tilt;
        slope->setGlobalPose(slopePose, false);
        scene->addActor(*slope);
        // Resting on the slope's top face, tilted with it.
        const Vec3 up{-std::sin(angle), std::cos(angle), 0};
        Actor* box = Make(true, Vec3{up.x, up.y, up.z}, Box(0.5f, 0.5f, 0.5f), 0, kShapeSimulation, boxMaterial);
        Pose boxPose;
        boxPose.q = tilt;
        boxPose.p = Vec3{up.x, up.y, up.z};
        box->setGlobalPose(boxPose, false);
        scene->addActor(*box);
        const auto speed = [&]
        {
            const Vec3 v = box->getLinearVelocity();
            return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        };
        Step(25);
        const float half = speed();
        Step(25);
        const float whole = speed();
        if (c.rests)
        {
            EXPECT_LT(whole, 0.01f) << c.boxStatic << " " << c.slopeStatic << " " << int(c.boxMode);
        }
        else
        {
            // The second half second's acceleration, by hand.
            const float want = g * (std::sin(angle) - c.dynamicFriction * std::cos(angle));
            EXPECT_NEAR((whole - half) / 0.5f, want, 0.02f * want + 0.02f)
                << c.boxStatic << " " << c.slopeStatic << " " << int(c.boxMode);
        }
        ReleaseScene();
        slopeMaterial->release();
        boxMaterial->release();
    }
}

TEST_F(BulletKitTest, PairsOfARemovedActorAreLostWithTheRemovedFlags)
{
    struct Case
    {
        uint32_t shapeFlags;
        bool removeTrigger;
        bool trigger;
    } cases[] = {{kShapeTrigger, false, true}, {kShapeTrigger, true, true}, {kShapeSimulation, false, false}};
    for (const Case& c : cases)
    {
        MakeScene(2);
        Actor* zone = Add(false, Vec3{0, 0, 0}, Box(2, 2, 2), 532u << 8, c.shapeFlags);
        Actor* ball = Add(true, Vec3{0, c.trigger ? 0.0f : 2.45f, 0}, Ball(0.5f), 532u << 8);
        ball->setBodyFlags(kBodyKinematic);
        Step(2);
        receiver.reports.clear();
        Actor* gone = c.removeTrigger ? zone : ball;
        actors.erase(std::find(actors.begin(), actors.end(), gone));
        std::vector<Shape*> shapes(1);
        gone->getShapes(shapes.data(), 1, 0);
        gone->release();
        Step(1);
        shapes[0]->release();
        ASSERT_EQ(receiver.reports.size(), 1u) << c.shapeFlags << c.removeTrigger;
        EXPECT_EQ(receiver.reports[0].trigger, c.trigger);
        EXPECT_EQ(receiver.reports[0].events, 16u);
        // The removed flag names the side of the removed shape (a report's
        // shapes are only keys now).
        const Report& r = receiver.reports[0];
        ASSERT_TRUE(r.flags == 1 || r.flags == 2) << r.flags;
        EXPECT_EQ(r.shapes[r.flags - 1], shapes[0]);
        if (c.trigger)
        {
            EXPECT_EQ(r.flags, c.removeTrigger ? 1u : 2u);
        }
    }
}

TEST_F(BulletKitTest, SlowContactsBelowTheBounceThresholdDoNotBounce)
{
    struct Case
    {
        float threshold;
        bool bounces;
    } cases[] = {{2.0f, true}, {20.0f, false}};
    for (const Case& c : cases)
    {
        MakeScene(1);
        scene->setBounceThresholdVelocity(c.threshold);
        Material* rubber = physics->createMaterial(0.5f, 0.5f, 1.0f);
        rubber->setRestitutionCombineMode(kCombineMax);
        Add(false, Vec3{0, -1, 0}, Box(10, 1, 10), 0, kShapeSimulation, rubber);
        Actor* ball = Add(true, Vec3{0, 2, 0}, Ball(0.5f), 0, kShapeSimulation, rubber);
        float highest = -1;
        for (int i = 0; i < 80; ++i)
        {
            Step(1);
            highest = std::max(highest, ball->getLinearVelocity().y);
        }
        EXPECT_EQ(highest > 2.0f, c.bounces) << c.threshold;
        ReleaseScene();
        rubber->release();
    }
}

TEST_F(BulletKitTest, KinematicBodiesFollowTheirTargetAndIgnoreGravity)
{
    MakeScene(1);
    Actor* body = Add(true, Vec3{0, 5, 0}, Box(0.5f, 0.5f, 0.5f));
    body->setBodyFlags(kBodyKinematic);
    Step(10);
    EXPECT_FLOAT_EQ(body->getGlobalPose().p.y, 5.0f);
    Pose target;
    target.p = Vec3{1, 4, 0};
    body->setKinematicTarget(target);
    Step(1);
    EXPECT_FLOAT_EQ(body->getGlobalPose().p.x, 1.0f);
    body->setBodyFlags(0);
    Step(10);
    EXPECT_LT(body->getGlobalPose().p.y, 4.0f);
}
TEST_F(BulletKitTest, BodiesKeepTheirSettingsGravityLimitsAndCentreOfMass)
{
    MakeScene(1);
    Actor* floating = Add(true, Vec3{0, 5, 0}, Box(0.5f, 0.5f, 0.5f));
    floating->setActorFlags(kActorDisableGravity);
    Actor* spinning = Add(true, Vec3{5, 5, 0}, Ball(0.5f));
    spinning->setActorFlags(kActorDisableGravity);
    spinning->setMaxAngularVelocity(3);
    spinning->setAngularVelocity(Vec3{0, 50, 0}, true);
    Step(5);
    EXPECT_FLOAT_EQ(floating->getGlobalPose().p.y, 5.0f);
    EXPECT_NEAR(spinning->getAngularVelocity().y, 3.0f, 1e-4f);
    floating->setActorFlags(0);
    Step(5);
    EXPECT_LT(floating->getGlobalPose().p.y, 5.0f);

    // A centre of mass moved off the origin leaves the actor's pose where it
    // was, and the mass and inertia come from the shapes.
    Actor* body = Add(true, Vec3{-5, 5, 0}, Box(1, 0.5f, 0.5f));
    body->setActorFlags(kActorDisableGravity);
    Pose centre;
    centre.p = Vec3{0.5f, 0, 0};
    body->setCMassLocalPose(centre);
    EXPECT_FLOAT_EQ(body->getGlobalPose().p.x, -5.0f);
    EXPECT_FLOAT_EQ(body->getCMassLocalPose().p.x, 0.5f);
    body->updateMassAndInertia(2.0f, nullptr, false);
    EXPECT_FLOAT_EQ(body->getMass(), 2.0f * 2 * 1 * 1);
    EXPECT_FLOAT_EQ(body->getCMassLocalPose().p.x, 0.0f);
    EXPECT_GT(body->getMassSpaceInertiaTensor().y, body->getMassSpaceInertiaTensor().x);
    body->setSolverIterationCounts(12, 1);
    uint32_t position = 0, velocity = 0;
    body->getSolverIterationCounts(position, velocity);
    EXPECT_EQ(position, 12u);
    body->setLinearDamping(0.25f);
    EXPECT_FLOAT_EQ(body->getLinearDamping(), 0.25f);
}
// The world-frame tensor R diag(I) R^T of a body's principal moments I and
// its mass frame's rotation R.
void WorldTensor(const Actor& body, double out[3][3])
{
    const Quat q = body.getCMassLocalPose().q;
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    const double R[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                            {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                            {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    const Vec3 i = body.getMassSpaceInertiaTensor();
    const double d[3] = {i.x, i.y, i.z};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r][c] = R[r][0] * d[0] * R[c][0] + R[r][1] * d[1] * R[c][1] + R[r][2] * d[2] * R[c][2];
}

// Inertia from the shapes themselves, each against the textbook tensor of
// its solid: a ball's 2/5 m r^2, a box's m (b^2 + c^2) / 12, a capsule as a
// cylinder with two half balls, compounds by the parallel-axis sum. A
// bounding box would give a ball 1/6 m (2r)^2 = 2/3 m r^2.
TEST_F(BulletKitTest, InertiaComesFromTheShapesAndTheirPlaces)
{
    MakeScene(1);
    const double pi = 3.14159265358979;
    // A capsule of radius r and half height h along x, of mass m.
    auto capsule = [pi](double m, double r, double h, double& axial, double& across)
    {
        const double vc = pi * r * r * 2 * h, vb = 4.0 / 3.0 * pi * r * r * r;
        const double mc = m * vc / (vc + vb), mb = m * vb / (vc + vb);
        axial = mc * r * r / 2 + mb * 2 * r * r / 5;
        // Each half ball: 2/5 M r^2 about its flat face, moved by the
        // parallel axes from its own centre 3r/8 inside to h + 3r/8 out.
        const double half = 2.0 / 5.0 * r * r - 9.0 / 64.0 * r * r + (h + 3 * r / 8) * (h + 3 * r / 8);
        across = mc * (r * r / 4 + (2 * h) * (2 * h) / 12) + mb * half;
    };
    double capsuleAxial = 0, capsuleAcross = 0;
    capsule(1.0, 0.5, 1.0, capsuleAxial, capsuleAcross);
    Geometry pill;
    pill.type = kGeometryCapsule;
    pill.radius = 0.5f;
    pill.halfHeight = 1.0f;
    // Half of 45 degrees.
    const float sine = 0.38268343f, cosine = 0.92387953f;
    struct Part
    {
        Geometry geometry;
        Vec3 at;
        Quat q;
        uint32_t flags;
    };
    struct Case
    {
        const char* what;
        float mass;
        std::vector<Part> parts;
        double tensor[3][3];
        Vec3 centre;
    } cases[] = {
        {"ball", 2, {{Ball(0.5f), {}, {}, kShapeSimulation}}, {{0.2, 0, 0}, {0, 0.2, 0}, {0, 0, 0.2}}, {}},
        {"box",
         3,
         {{Box(0.5f, 1, 1.5f), {}, {}, kShapeSimulation}},
         {{3.0 * (4 + 9) / 12, 0, 0}, {0, 3.0 * (1 + 9) / 12, 0}, {0, 0, 3.0 * (1 + 4) / 12}},
         {}},
        {"capsule",
         1,
         {{pill, {}, {}, kShapeSimulation}},
         {{capsuleAxial, 0, 0}, {0, capsuleAcross, 0}, {0, 0, capsuleAcross}},
         {}},
        // Two balls of mass 1 a metre either side: 2/5 r^2 each plus m d^2.
        {"two balls",
         2,
         {{Ball(0.5f), {1, 0, 0}, {}, kShapeSimulation}, {Ball(0.5f), {-1, 0, 0}, {}, kShapeSimulation}},
         {{0.2, 0, 0}, {0, 0.2 + 2, 0}, {0, 0, 0.2 + 2}},
         {}},
        // A ball and a box of equal volume: the centre halfway, each half the mass.
        {"ball and box",
         2,
         {{Ball(0.5f), {0, 2, 0}, {}, kShapeSimulation},
          {Box(float(std::cbrt(pi / 6) / 2), float(std::cbrt(pi / 6) / 2), float(std::cbrt(pi / 6) / 2)),
           {0, 0, 0},
           {},
           kShapeSimulation}},
         {{0.1 + std::pow(pi / 6, 2.0 / 3) / 6 + 2, 0, 0},
          {0, 0.1 + std::pow(pi / 6, 2.0 / 3) / 6, 0},
          {0, 0, 0.1 + std::pow(pi / 6, 2.0 / 3) / 6 + 2}},
         {0, 1, 0}},
        // A long box turned 45 degrees about z: the tensor turns with it.
        {"turned box",
         12,
         {{Box(1, 0.5f, 0.5f), {}, {0, 0, sine, cosine}, kShapeSimulation}},
         {{(5.0 + 2) / 2, (2.0 - 5) / 2, 0}, {(2.0 - 5) / 2, (5.0 + 2) / 2, 0}, {0, 0, 5}},
         {}},
        // A trigger child adds nothing.
        {"ball with a trigger",
         2,
         {{Ball(0.5f), {}, {}, kShapeSimulation}, {Box(3, 3, 3), {0, 5, 0}, {}, kShapeTrigger | kShapeSceneQuery}},
         {{0.2, 0, 0}, {0, 0.2, 0}, {0, 0, 0.2}},
         {}},
    };
    // Convex meshes as solids: the octahedron |x| + |y| + |z| <= 1 has
    // E[x^2] = 1/10 (a bounding box would say 1/3); stretched to 2 along x,
    // E[x^2] = 4/10. A cube's hull is the box.
    Cooking* cooking = GetBulletKit().createCooking(kVersion, *foundation, CookingParams());
    auto convex = [&](std::vector<Vec3> points)
    {
        ConvexMeshDesc desc;
        desc.points = points.data();
        desc.pointCount = uint32_t(points.size());
        VectorOutputStream bytes;
        EXPECT_TRUE(cooking->cookConvexMesh(desc, bytes));
        VectorInputStream in(bytes.data);
        Geometry g;
        g.type = kGeometryConvexMesh;
        g.convexMesh = physics->createConvexMesh(in);
        EXPECT_NE(g.convexMesh, nullptr);
        return g;
    };
    const Geometry octahedron = convex({{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}});
    Geometry stretched = octahedron;
    stretched.meshScale = Vec3{2, 1, 1};
    std::vector<Vec3> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back(Vec3{i & 1 ? 0.5f : -0.5f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.5f : -1.5f});
    const Geometry cube = convex(corners);
    struct MeshCase
    {
        const char* what;
        Geometry geometry;
        Vec3 at;
        double moments[3];
    } meshCases[] = {
        {"octahedron", octahedron, {0, 0, 0}, {0.2, 0.2, 0.2}},
        {"stretched octahedron", stretched, {0, 0, 0}, {0.2, 0.5, 0.5}},
        {"cube hull off the origin", cube, {0, 1, 0}, {(4.0 + 9) / 12, (1.0 + 9) / 12, (1.0 + 4) / 12}},
    };
    for (const MeshCase& c : meshCases)
    {
        SCOPED_TRACE(c.what);
        Actor* body = physics->createRigidDynamic(Pose());
        Shape* shape = physics->createShape(c.geometry, nullptr, 0, kShapeSimulation);
        Pose local;
        local.p = c.at;
        shape->setLocalPose(local);
        body->attachShape(*shape);
        actors.push_back(body);
        body->setMassAndUpdateInertia(1, nullptr, false);
        EXPECT_NEAR(body->getCMassLocalPose().p.y, c.at.y, 1e-5f);
        double tensor[3][3];
        WorldTensor(*body, tensor);
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(tensor[r][k], r == k ? c.moments[r] : 0.0, 1e-4) << r << k;
    }
    cooking->release();
    for (const Geometry* g : {&octahedron, &cube})
        g->convexMesh->release();

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Pose pose;
        Actor* body = physics->createRigidDynamic(pose);
        for (const Part& part : c.parts)
        {
            Shape* shape = physics->createShape(part.geometry, nullptr, 0, part.flags);
            Pose local;
            local.p = part.at;
            local.q = part.q;
            shape->setLocalPose(local);
            body->attachShape(*shape);
        }
        actors.push_back(body);
        body->setMassAndUpdateInertia(c.mass, nullptr, false);
        EXPECT_FLOAT_EQ(body->getMass(), c.mass);
        const Vec3 centre = body->getCMassLocalPose().p;
        EXPECT_NEAR(centre.x, c.centre.x, 1e-5f);
        EXPECT_NEAR(centre.y, c.centre.y, 1e-5f);
        EXPECT_NEAR(centre.z, c.centre.z, 1e-5f);
        double tensor[3][3];
        WorldTensor(*body, tensor);
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(tensor[r][k], c.tensor[r][k], 1e-4 * (1 + std::fabs(c.tensor[r][k]))) << r << k;
    }
}

// The distance of the closest hit of a ray straight down from height 10,
// or -1 for none.
float DownFrom(Scene& scene, float x, float distance = 20)
{
    HitBuffer hits;
    if (!scene.raycast(Vec3{x, 10, 0}, Vec3{0, -1, 0}, distance, hits, kHitDistance, QueryFilterData(), nullptr) ||
        !hits.hasBlock)
        return -1;
    return hits.block.distance;
}

// Queries find shapes through bounds kept between steps: every change of a
// pose, a shape or the scene's actors must reach them before the next query.
TEST_F(BulletKitTest, QueriesSeeEveryShapeWhereItIsAfterEachChange)
{
    MakeScene(1);
    const uint32_t query = kShapeSimulation | kShapeSceneQuery;
    Actor* box = Add(false, Vec3{0, 0, 0}, Box(0.5f, 0.5f, 0.5f), 0, query);
    EXPECT_FLOAT_EQ(DownFrom(*scene, 0), 9.5f);
    EXPECT_FLOAT_EQ(DownFrom(*scene, 0, 3.4028235e38f), 9.5f) << "a ray of the largest length";

    Pose moved;
    moved.p = Vec3{5, 0, 0};
    box->setGlobalPose(moved, false);
    EXPECT_EQ(DownFrom(*scene, 0), -1.0f) << "the old place is empty";
    EXPECT_FLOAT_EQ(DownFrom(*scene, 5), 9.5f);

    Shape* shape = nullptr;
    box->getShapes(&shape, 1, 0);
    shape->setGeometry(Box(0.5f, 3, 0.5f));
    EXPECT_FLOAT_EQ(DownFrom(*scene, 5), 7.0f) << "a taller box";
    Pose lowered;
    lowered.p = Vec3{0, -2, 0};
    shape->setLocalPose(lowered);
    EXPECT_FLOAT_EQ(DownFrom(*scene, 5), 9.0f) << "the shape lowered on its actor";

    // The shape moves to another actor: it is found there only.
    box->detachShape(*shape);
    EXPECT_EQ(DownFrom(*scene, 5), -1.0f);
    Pose left;
    left.p = Vec3{-5, 0, 0};
    Actor* other = physics->createRigidStatic(left);
    other->attachShape(*shape);
    scene->addActor(*other);
    actors.push_back(other);
    EXPECT_FLOAT_EQ(DownFrom(*scene, -5), 9.0f);
    scene->removeActor(*other);
    EXPECT_EQ(DownFrom(*scene, -5), -1.0f) << "a removed actor";
    scene->addActor(*other);
    EXPECT_FLOAT_EQ(DownFrom(*scene, -5), 9.0f) << "added again";

    // A falling ball is found where the step left it, by rays and overlaps.
    Actor* ball = Add(true, Vec3{10, 5, 0}, Ball(0.5f), 0, query);
    EXPECT_FLOAT_EQ(DownFrom(*scene, 10), 4.5f);
    Step(30);
    const float y = ball->getGlobalPose().p.y;
    ASSERT_LT(y, 4.0f);
    EXPECT_NEAR(DownFrom(*scene, 10), 10 - (y + 0.5f), 1e-4f);
    Pose probe;
    probe.p = Vec3{10, 5, 0};
    HitBuffer hits;
    EXPECT_FALSE(scene->overlap(Ball(0.1f), probe, hits, QueryFilterData(), nullptr)) << "the ball's first place";
    probe.p.y = y;
    EXPECT_TRUE(scene->overlap(Ball(0.1f), probe, hits, QueryFilterData(), nullptr));
    // A sweep from far above reaches it too.
    probe.p.y = 50;
    EXPECT_TRUE(scene->sweep(Ball(0.1f), probe, Vec3{0, -1, 0}, 3.4028235e38f, hits, kHitDistance, QueryFilterData(),
                             nullptr, 0));
    EXPECT_NEAR(hits.block.distance, 50 - (y + 0.5f) - 0.1f, 1e-3f);
}

// Several hits come in the order the actors joined the scene, whatever the
// shape of the bounds tree.
TEST_F(BulletKitTest, TouchingHitsComeInTheOrderTheActorsJoined)
{
    MakeScene(1);
    const uint32_t query = kShapeSimulation | kShapeSceneQuery;
    std::vector<const Actor*> added;
    for (float y : {3.0f, -6.0f, 0.0f, 6.0f, -3.0f})
        added.push_back(Add(false, Vec3{0, y, 0}, Box(0.5f, 0.5f, 0.5f), 0, query));
    struct Touching : QueryFilterCallback
    {
        QueryHitType preFilter(const FilterData&, const Shape*, const Actor*, uint32_t&) override
        {
            return kQueryHitTouch;
        }
        QueryHitType postFilter(const FilterData&, const QueryHit&) override { return kQueryHitTouch; }
    } touching;
    QueryHit buffer[8];
    HitBuffer hits(buffer, 8);
    QueryFilterData filter;
    filter.flags |= kQueryPrefilter;
    ASSERT_TRUE(scene->raycast(Vec3{0, 10, 0}, Vec3{0, -1, 0}, 20, hits, kHitDistance, filter, &touching));
    ASSERT_EQ(hits.nbTouches, 5u);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(buffer[i].actor, added[i]) << i;
}
// Actors removed while their bounds wait for the tree: the others are found.
TEST_F(BulletKitTest, ActorsRemovedBeforeTheirFirstQueryLeaveTheOthersFound)
{
    MakeScene(1);
    const uint32_t query = kShapeSimulation | kShapeSceneQuery;
    std::vector<Actor*> added;
    for (float x : {0.0f, 5.0f, 10.0f, 15.0f})
        added.push_back(Add(false, Vec3{x, 0, 0}, Box(0.5f, 0.5f, 0.5f), 0, query));
    scene->removeActor(*added[0]);
    scene->removeActor(*added[2]);
    EXPECT_EQ(DownFrom(*scene, 0), -1.0f);
    EXPECT_FLOAT_EQ(DownFrom(*scene, 5), 9.5f);
    EXPECT_EQ(DownFrom(*scene, 10), -1.0f);
    EXPECT_FLOAT_EQ(DownFrom(*scene, 15), 9.5f);
    scene->addActor(*added[2]);
    EXPECT_FLOAT_EQ(DownFrom(*scene, 10), 9.5f);
    scene->addActor(*added[0]);
}
// A shape placed at no number is found by nothing, and hides no other.
TEST_F(BulletKitTest, AShapeAtNoNumberHidesNoNeighbour)
{
    MakeScene(1);
    const uint32_t query = kShapeSimulation | kShapeSceneQuery;
    const float nan = std::nanf("");
    Pose nowhere;
    nowhere.p = Vec3{nan, nan, nan};
    Actor* lost = Add(false, Vec3{-2, 0, 0}, Box(0.5f, 0.5f, 0.5f), 0, query);
    lost->setGlobalPose(nowhere, false);
    for (int i = 0; i < 16; ++i)
        Add(false, Vec3{float(i) * 1.5f, 0, 0}, Box(0.5f, 0.5f, 0.5f), 0, query);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(DownFrom(*scene, float(i) * 1.5f), 9.5f) << i;
    EXPECT_EQ(DownFrom(*scene, -2), -1.0f);
    // Moved among the others after the tree is built.
    Actor* late = Add(false, Vec3{30, 0, 0}, Box(0.5f, 0.5f, 0.5f), 0, query);
    EXPECT_FLOAT_EQ(DownFrom(*scene, 30), 9.5f);
    late->setGlobalPose(nowhere, false);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(DownFrom(*scene, float(i) * 1.5f), 9.5f) << i;
    Pose back;
    back.p = Vec3{-2, 0, 0};
    lost->setGlobalPose(back, false);
    EXPECT_FLOAT_EQ(DownFrom(*scene, -2), 9.5f);
}

// A body's shapes changed while it rests on the floor: each change switches
// between the lone shape and the compound under the pair that touches.
TEST_F(BulletKitTest, ShapesChangedOnARestingBodyKeepItResting)
{
    enum Change
    {
        kNewGeometry,
        kSecondShapeComesAndGoes,
        kShapeMovedOffTheFrame
    };
    struct Case
    {
        Change change;
        float restingY;
    } cases[] = {{kNewGeometry, 0.25f}, {kSecondShapeComesAndGoes, 0.5f}, {kShapeMovedOffTheFrame, 0.2f}};
    for (const Case& c : cases)
    {
        MakeScene(2);
        Add(false, Vec3{0, -1, 0}, Box(10, 1, 10));
        Actor* body = Add(true, Vec3{0, 0.5f, 0}, Box(0.5f, 0.5f, 0.5f));
        Step(20);
        Shape* shape = nullptr;
        body->getShapes(&shape, 1, 0);
        Shape* extra = nullptr;
        if (c.change == kNewGeometry)
            shape->setGeometry(Ball(0.25f));
        else if (c.change == kSecondShapeComesAndGoes)
        {
            Pose beside;
            beside.p = Vec3{0.75f, 0, 0};
            extra = physics->createShape(Ball(0.25f), nullptr, 0, kShapeSimulation);
            extra->setLocalPose(beside);
            body->attachShape(*extra);
            Step(5);
            body->detachShape(*extra);
        }
        else
        {
            Pose up;
            up.p = Vec3{0, 0.3f, 0};
            shape->setLocalPose(up);
        }
        Step(60);
        EXPECT_NEAR(body->getGlobalPose().p.y, c.restingY, 0.05f) << int(c.change);
        ReleaseScene();
        if (extra != nullptr)
            extra->release();
    }
}

// A row of balls on one floor: every pair is found once, persists once a
// step, and only the removed ball's pair is lost.
TEST_F(BulletKitTest, EveryPairOfARowIsReportedOncePerStep)
{
    MakeScene(2);
    Add(false, Vec3{0, -1, 0}, Box(20, 1, 20), 540u << 8);
    const int kBalls = 12;
    std::vector<Actor*> balls;
    std::vector<const Shape*> ballShapes;
    for (int i = 0; i < kBalls; ++i)
    {
        balls.push_back(Add(true, Vec3{float(i) * 1.5f - 9, 0.45f, 0}, Ball(0.5f), 540u << 8));
        Shape* s = nullptr;
        balls.back()->getShapes(&s, 1, 0);
        ballShapes.push_back(s);
    }
    auto countOf = [&](uint32_t events, const Shape* ball)
    {
        return std::count_if(receiver.reports.begin(), receiver.reports.end(),
                             [&](const Report& r)
                             { return r.events == events && (r.shapes[0] == ball || r.shapes[1] == ball); });
    };
    receiver.reports.clear();
    Step(1);
    for (const Shape* ball : ballShapes)
        EXPECT_EQ(countOf(4, ball), 1);
    receiver.reports.clear();
    Step(1);
    EXPECT_EQ(receiver.reports.size(), size_t(kBalls));
    for (const Shape* ball : ballShapes)
        EXPECT_EQ(countOf(8, ball), 1);
    Pose away;
    away.p = Vec3{0, 30, 0};
    balls[5]->setGlobalPose(away, true);
    receiver.reports.clear();
    Step(1);
    for (int i = 0; i < kBalls; ++i)
    {
        EXPECT_EQ(countOf(16, ballShapes[size_t(i)]), i == 5 ? 1 : 0) << i;
        EXPECT_EQ(countOf(8, ballShapes[size_t(i)]), i == 5 ? 0 : 1) << i;
    }
}

// An actor without shapes has no pairs; the shape it gets later collides.
TEST_F(BulletKitTest, AnActorWithoutShapesCollidesOnceItGetsOne)
{
    MakeScene(2);
    Add(false, Vec3{0, -1, 0}, Box(10, 1, 10), 540u << 8);
    Pose pose;
    pose.p = Vec3{0, 0, 0};
    Actor* body = physics->createRigidDynamic(pose);
    body->setActorFlags(kActorDisableGravity);
    scene->addActor(*body);
    actors.push_back(body);
    receiver.reports.clear();
    Step(5);
    EXPECT_TRUE(receiver.reports.empty());
    Shape* shape = physics->createShape(Ball(0.5f), nullptr, 0, kShapeSimulation);
    FilterData data;
    data.word0 = 540u << 8;
    data.word2 = 2;
    shape->setSimulationFilterData(data);
    body->setActorFlags(0);
    body->attachShape(*shape);
    Step(40);
    EXPECT_NEAR(body->getGlobalPose().p.y, 0.5f, 0.05f);
    ASSERT_FALSE(receiver.reports.empty());
    EXPECT_EQ(receiver.reports[0].events, 4u);
}

// The contact points are read on as many threads as there are workers, up
// to a few, each into a buffer of its own kept from step to step: whichever
// thread read which manifold, every step reports the same pairs, in the
// same order, with the same points, as when the stepping thread reads them
// all.
TEST_F(BulletKitTest, ContactReportsOfAPileAreTheSameOnNoneOneTwoAndEightWorkers)
{
    const uint32_t asked = 540u << 8; // found, persists, lost, with points
    // Reports come in the order of the pairs' keys, which are addresses:
    // each step's are compared by the actors' and shapes' places instead.
    struct Seen
    {
        int step;
        int actors[2], shapes[2];
        uint32_t events, points;
        std::vector<Vec3> normals;
        bool operator<(const Seen& o) const
        {
            return std::tie(step, actors[0], actors[1], shapes[0], shapes[1]) <
                   std::tie(o.step, o.actors[0], o.actors[1], o.shapes[0], o.shapes[1]);
        }
    };
    std::vector<std::vector<Seen>> runs;
    for (int workers : {0, 1, 2, 8})
    {
        MakeScene(workers);
        std::vector<const Actor*> made;
        made.push_back(Add(false, Vec3{0, -1, 0}, Box(20, 1, 20), asked));
        // Boxes dropped onto each other, and some bodies of two shapes.
        for (int i = 0; i < 90; ++i)
        {
            const Vec3 at{float(i % 6) * 0.9f - 2.5f, 0.6f + float(i / 36) * 1.1f, float(i / 6 % 6) * 0.9f - 2.5f};
            Actor* body = Add(true, at, Box(0.4f, 0.4f, 0.4f), asked);
            if (i % 7 == 0)
                Attach(*body, Ball(0.3f), Vec3{0, 0.6f, 0}, asked);
            made.push_back(body);
        }
        auto indexOf = [&](const Actor* a) { return int(std::find(made.begin(), made.end(), a) - made.begin()); };
        receiver.reports.clear();
        std::vector<Seen>& seen = runs.emplace_back();
        for (int step = 0; step < 30; ++step)
        {
            Step(1);
            for (const Report& r : receiver.reports)
            {
                const int first = indexOf(r.actors[0]), second = indexOf(r.actors[1]);
                const int shapes[2] = {r.shapes[0] == FirstShape(*made[size_t(first)]) ? 0 : 1,
                                       r.shapes[1] == FirstShape(*made[size_t(second)]) ? 0 : 1};
                Seen one{step, {first, second}, {shapes[0], shapes[1]}, r.events, r.points, r.normals};
                // The header's order is the keys' too: the lower place first,
                // the normals turned with it.
                if (first > second)
                {
                    std::swap(one.actors[0], one.actors[1]);
                    std::swap(one.shapes[0], one.shapes[1]);
                    for (Vec3& n : one.normals)
                        n = Vec3{-n.x, -n.y, -n.z};
                }
                seen.push_back(one);
            }
            receiver.reports.clear();
        }
        std::sort(seen.begin(), seen.end());
        size_t withPoints = 0;
        for (const Seen& s : seen)
            withPoints += s.points > 0 ? 1 : 0;
        // Enough pairs that every helper gets chunks of manifolds to read.
        EXPECT_GT(withPoints, 1000u) << workers;
    }
    for (size_t run = 1; run < runs.size(); ++run)
    {
        ASSERT_EQ(runs[run].size(), runs[0].size()) << run;
        for (size_t i = 0; i < runs[0].size(); ++i)
        {
            const Seen& a = runs[0][i];
            const Seen& b = runs[run][i];
            ASSERT_EQ(a.step, b.step) << run << " " << i;
            ASSERT_EQ(a.shapes[0], b.shapes[0]) << run << " " << i;
            ASSERT_EQ(a.shapes[1], b.shapes[1]) << run << " " << i;
            ASSERT_EQ(a.events, b.events) << run << " " << i;
            ASSERT_EQ(a.points, b.points) << run << " " << i;
            ASSERT_EQ(a.actors[0], b.actors[0]) << run << " " << i;
            ASSERT_EQ(a.actors[1], b.actors[1]) << run << " " << i;
            ASSERT_EQ(a.normals.size(), b.normals.size()) << run << " " << i;
            for (size_t n = 0; n < a.normals.size(); ++n)
                ASSERT_EQ(std::memcmp(&a.normals[n], &b.normals[n], sizeof(Vec3)), 0) << run << " " << i;
        }
    }
}

// The points are read only for pairs whose reports carry them: a pile whose
// pairs ask for found, persists and lost has the same reports, step by
// step, whether or not they also ask for the points, and the same poses;
// only the points differ, none without asking and, with asking, one to four
// touching points in every report of a touch. Pairs of bodies of one shape
// each are read apart from those of more.
TEST_F(BulletKitTest, APilesReportsAreTheSameWhetherOrNotTheyAskForTheirPoints)
{
    struct Seen
    {
        int step;
        int actors[2], shapes[2];
        uint32_t events, points;
        bool operator<(const Seen& o) const
        {
            return std::tie(step, actors[0], actors[1], shapes[0], shapes[1], events) <
                   std::tie(o.step, o.actors[0], o.actors[1], o.shapes[0], o.shapes[1], o.events);
        }
    };
    struct Run
    {
        std::vector<Seen> seen;
        std::vector<Pose> poses;
    };
    for (int workers : {0, 2})
    {
        std::vector<Run> runs;
        for (uint32_t asked : {28u << 8, 540u << 8})
        {
            MakeScene(workers);
            std::vector<const Actor*> made;
            made.push_back(Add(false, Vec3{0, -1, 0}, Box(20, 1, 20), asked));
            for (int i = 0; i < 60; ++i)
            {
                const Vec3 at{float(i % 5) * 0.9f - 2, 0.6f + float(i / 25) * 1.1f, float(i / 5 % 5) * 0.9f - 2};
                Actor* body = Add(true, at, Box(0.4f, 0.4f, 0.4f), asked);
                if (i % 4 == 0)
                    Attach(*body, Ball(0.3f), Vec3{0, 0.6f, 0}, asked);
                made.push_back(body);
            }
            auto indexOf = [&](const Actor* a) { return int(std::find(made.begin(), made.end(), a) - made.begin()); };
            Run& run = runs.emplace_back();
            receiver.reports.clear();
            for (int step = 0; step < 40; ++step)
            {
                Step(1);
                for (const Report& r : receiver.reports)
                {
                    const int first = indexOf(r.actors[0]), second = indexOf(r.actors[1]);
                    Seen one{step,
                             {first, second},
                             {r.shapes[0] == FirstShape(*made[size_t(first)]) ? 0 : 1,
                              r.shapes[1] == FirstShape(*made[size_t(second)]) ? 0 : 1},
                             r.events,
                             r.points};
                    if (first > second)
                    {
                        std::swap(one.actors[0], one.actors[1]);
                        std::swap(one.shapes[0], one.shapes[1]);
                    }
                    run.seen.push_back(one);
                    if (asked & (512u << 8))
                    {
                        EXPECT_EQ(r.points > 0, r.events != 16) << workers << " " << step << " " << r.events;
                        // Touching points only, a manifold's at most.
                        EXPECT_LE(r.points, 4u) << workers << " " << step;
                        for (float separation : r.separations)
                            EXPECT_LE(separation, 0.0f) << workers << " " << step;
                    }
                    else
                    {
                        EXPECT_EQ(r.points, 0u) << workers << " " << step;
                    }
                }
                receiver.reports.clear();
            }
            for (const Actor* a : made)
                run.poses.push_back(a->getGlobalPose());
            std::sort(run.seen.begin(), run.seen.end());
        }
        // Both kinds of pile: solid pairs with every event, and pairs of
        // the bodies' second shapes.
        EXPECT_GT(runs[0].seen.size(), 1000u) << workers;
        EXPECT_TRUE(std::any_of(runs[0].seen.begin(), runs[0].seen.end(),
                                [](const Seen& s) { return s.shapes[0] == 1 || s.shapes[1] == 1; }))
            << workers;
        ASSERT_EQ(runs[0].seen.size(), runs[1].seen.size()) << workers;
        for (size_t i = 0; i < runs[0].seen.size(); ++i)
        {
            const Seen& a = runs[0].seen[i];
            const Seen& b = runs[1].seen[i];
            ASSERT_FALSE(a < b || b < a) << workers << " " << i;
        }
        ASSERT_EQ(runs[0].poses.size(), runs[1].poses.size());
        for (size_t i = 0; i < runs[0].poses.size(); ++i)
            EXPECT_EQ(std::memcmp(&runs[0].poses[i], &runs[1].poses[i], sizeof(Pose)), 0) << workers << " " << i;
    }
}

// A settled scene's pairs that report no points every step are carried
// from step to step without reading their manifolds. Whatever happens to
// the sleeping bodies (one lifted away without waking, one hit and woken,
// one removed, all woken), the found and lost reports come as they do for
// pairs whose points are read every step, and pairs that ask for persists
// without points get them every step, as those read get them.
TEST_F(BulletKitTest, SleepingPairsReportAsIfTheirManifoldsWereReadEveryStep)
{
    struct Seen
    {
        int step;
        int actors[2], shapes[2];
        uint32_t events, points, headerFlags;
        bool operator<(const Seen& o) const
        {
            return std::tie(step, actors[0], actors[1], shapes[0], shapes[1], events) <
                   std::tie(o.step, o.actors[0], o.actors[1], o.shapes[0], o.shapes[1], o.events);
        }
        bool operator==(const Seen& o) const
        {
            return !(*this < o) && !(o < *this) && points == o.points && headerFlags == o.headerFlags;
        }
    };
    struct Run
    {
        std::vector<Seen> seen;
        std::vector<Pose> poses;
        bool slept = false;
        int persistsWhileAsleep = 0;
    };
    // Read every step (persists with points); carried with their points
    // read only when found; carried with persists but no points.
    const uint32_t kRead = 540u << 8, kFoundAndLost = 532u << 8, kPersistsBare = 28u << 8;
    std::map<uint32_t, Run> runs;
    for (uint32_t asked : {kRead, kFoundAndLost, kPersistsBare})
    {
        MakeScene(2);
        std::vector<const Actor*> made;
        made.push_back(Add(false, Vec3{0, -1, 0}, Box(20, 1, 20), asked));
        std::vector<Actor*> boxes;
        for (int i = 0; i < 24; ++i)
        {
            Actor* box =
                Add(true, Vec3{float(i % 6) * 1.5f - 4, 0.42f, float(i / 6) * 1.5f - 3}, Box(0.4f, 0.4f, 0.4f), asked);
            // Bodies of two shapes are sorted out per point.
            if (i % 5 == 0)
                Attach(*box, Ball(0.2f), Vec3{0.5f, -0.2f, 0}, asked);
            boxes.push_back(box);
            made.push_back(box);
        }
        // A box resting on another: a sleeping pair of two bodies.
        made.push_back(Add(true, Vec3{-4, 1.25f, -3}, Box(0.4f, 0.4f, 0.4f), asked));
        Run& run = runs[asked];
        int step = 0;
        auto indexOf = [&](const Actor* a) { return int(std::find(made.begin(), made.end(), a) - made.begin()); };
        auto steps = [&](int count)
        {
            for (int i = 0; i < count; ++i, ++step)
            {
                receiver.reports.clear();
                Step(1);
                for (const Report& r : receiver.reports)
                {
                    const int first = indexOf(r.actors[0]), second = indexOf(r.actors[1]);
                    auto shapeIndex = [&](int actor, const Shape* shape)
                    { return actor < int(made.size()) && shape == FirstShape(*made[size_t(actor)]) ? 0 : 1; };
                    Seen one{
                        step,     {first, second}, {shapeIndex(first, r.shapes[0]), shapeIndex(second, r.shapes[1])},
                        r.events, r.points,        r.headerFlags};
                    // The header's order is the keys': the lower place first,
                    // with its removed bit.
                    if (first > second)
                    {
                        std::swap(one.actors[0], one.actors[1]);
                        std::swap(one.shapes[0], one.shapes[1]);
                        one.headerFlags = ((one.headerFlags & 1u) << 1) | ((one.headerFlags & 2u) >> 1);
                    }
                    run.seen.push_back(one);
                    if (r.events == 8 && boxes[0]->isSleeping() && (r.actors[0] == boxes[0] || r.actors[1] == boxes[0]))
                        ++run.persistsWhileAsleep;
                }
            }
        };
        steps(160);
        run.slept = boxes[0]->isSleeping() && boxes[9]->isSleeping() && boxes[17]->isSleeping();
        // Lifted away asleep: the pair goes once the broad phase notices.
        Pose away;
        away.p = Vec3{30, 20, 0};
        boxes[3]->setGlobalPose(away, false);
        steps(20);
        // Hit and woken by a falling ball.
        made.push_back(Add(true, Vec3{float(7 % 6) * 1.5f - 4, 2, float(7 / 6) * 1.5f - 3}, Ball(0.3f), asked));
        steps(40);
        // Removed while asleep.
        scene->removeActor(*boxes[17]);
        steps(2);
        scene->addActor(*boxes[17]);
        steps(10);
        for (Actor* box : boxes)
            box->wakeUp();
        steps(10);
        for (const Actor* a : made)
            run.poses.push_back(a->getGlobalPose());
        std::sort(run.seen.begin(), run.seen.end());
    }
    const Run& read = runs[kRead];
    ASSERT_TRUE(read.slept);
    EXPECT_GT(read.persistsWhileAsleep, 100);
    auto without = [](const std::vector<Seen>& seen, uint32_t events)
    {
        std::vector<Seen> kept;
        for (const Seen& s : seen)
            if (s.events != events)
                kept.push_back(s);
        return kept;
    };
    auto bare = [](std::vector<Seen> seen)
    {
        for (Seen& s : seen)
            s.points = 0;
        return seen;
    };
    for (uint32_t asked : {kFoundAndLost, kPersistsBare})
    {
        const Run& run = runs[asked];
        EXPECT_TRUE(run.slept) << asked;
        const std::vector<Seen> expected = asked == kFoundAndLost ? without(read.seen, 8) : bare(read.seen);
        ASSERT_EQ(run.seen.size(), expected.size()) << asked;
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_TRUE(run.seen[i] == expected[i])
                << asked << " step " << expected[i].step << " events " << expected[i].events << " actors "
                << expected[i].actors[0] << " " << expected[i].actors[1];
        ASSERT_EQ(run.poses.size(), read.poses.size());
        for (size_t i = 0; i < read.poses.size(); ++i)
            EXPECT_EQ(std::memcmp(&run.poses[i], &read.poses[i], sizeof(Pose)), 0) << asked << " " << i;
    }
    EXPECT_EQ(runs[kPersistsBare].persistsWhileAsleep, read.persistsWhileAsleep);
}

// A body that falls asleep while it moves (its sleep threshold far above
// its speed) may meet another in the very step it falls asleep, whose
// narrow phase still ran: that touch is found, as it is when every
// manifold is read every step, whichever step the two meet in.
TEST_F(BulletKitTest, ATouchMadeInTheStepABodyFallsAsleepIsFound)
{
    const uint32_t kRead = 540u << 8, kFoundAndLost = 532u << 8;
    // The body moves 0.02 a step and falls asleep about 100 steps in: the
    // gaps make it meet the wall from some steps before that to some after.
    for (int meetingStep = 90; meetingStep <= 112; ++meetingStep)
    {
        std::vector<std::pair<int, uint32_t>> found[2];
        bool slept[2] = {false, false};
        for (int run = 0; run < 2; ++run)
        {
            const uint32_t asked = run == 0 ? kRead : kFoundAndLost;
            MakeScene(0);
            const float gap = 0.02f * float(meetingStep) - 0.01f;
            Add(false, Vec3{0.5f + gap + 0.5f, 0, 0}, Box(0.5f, 2, 2), asked);
            Actor* body = Add(true, Vec3{0, 0, 0}, Box(0.5f, 0.5f, 0.5f), asked);
            body->setActorFlags(kActorDisableGravity);
            body->setSleepThreshold(50);
            body->setLinearVelocity(Vec3{1, 0, 0}, true);
            receiver.reports.clear();
            for (int step = 0; step < 130; ++step)
            {
                Step(1);
                for (const Report& r : receiver.reports)
                    if (r.events != 8)
                        found[run].emplace_back(step, r.events);
                receiver.reports.clear();
            }
            slept[run] = body->isSleeping();
        }
        EXPECT_TRUE(slept[0] && slept[1]) << meetingStep;
        EXPECT_EQ(found[1], found[0]) << meetingStep;
    }
}

// A resting body whose shape comes to ask for persists gets them from the
// next step, and loses them once it stops asking.
TEST_F(BulletKitTest, ASleepingPairStartsAndStopsPersistingAsItsShapeAsks)
{
    MakeScene(2);
    const uint32_t kFoundAndLost = 532u << 8, kWithPersists = 540u << 8;
    Add(false, Vec3{0, -1, 0}, Box(10, 1, 10), kFoundAndLost);
    Actor* box = Add(true, Vec3{0, 0.42f, 0}, Box(0.4f, 0.4f, 0.4f), kFoundAndLost);
    Step(160);
    ASSERT_TRUE(box->isSleeping());
    auto ask = [&](uint32_t word0)
    {
        FilterData data;
        data.word0 = word0;
        data.word2 = 2;
        FirstShape(*box)->setSimulationFilterData(data);
    };
    struct Change
    {
        uint32_t word0;
        std::vector<uint32_t> events;
    } changes[] = {{kWithPersists, {8, 8, 8}}, {kFoundAndLost, {}}, {kWithPersists, {8, 8, 8}}};
    for (const Change& c : changes)
    {
        ask(c.word0);
        receiver.reports.clear();
        Step(3);
        std::vector<uint32_t> events;
        for (const Report& r : receiver.reports)
        {
            events.push_back(r.events);
            EXPECT_GT(r.points, 0u);
        }
        EXPECT_EQ(events, c.events) << c.word0;
        EXPECT_TRUE(box->isSleeping()) << c.word0;
    }
}

// Bullet moves only the bodies that were not static as they entered its
// world, and a kinematic body has no mass, so counts as static there: a
// body made kinematic before it entered, or after, still falls once it is
// let go.
TEST_F(BulletKitTest, BodiesLetGoAfterBeingKinematicFallWhenEverTheyBecameKinematic)
{
    enum When
    {
        kBeforeTheScene,
        kBeforeTheFirstStep,
        kAfterSteps
    };
    for (When when : {kBeforeTheScene, kBeforeTheFirstStep, kAfterSteps})
    {
        MakeScene(1);
        Actor* body = Make(true, Vec3{0, 5, 0}, Box(0.5f, 0.5f, 0.5f));
        if (when == kBeforeTheScene)
            body->setBodyFlags(kBodyKinematic);
        scene->addActor(*body);
        if (when == kBeforeTheFirstStep)
            body->setBodyFlags(kBodyKinematic);
        float held = 5;
        Step(3);
        if (when == kAfterSteps)
        {
            held = body->getGlobalPose().p.y;
            body->setBodyFlags(kBodyKinematic);
            Step(3);
        }
        EXPECT_FLOAT_EQ(body->getGlobalPose().p.y, held) << when;
        body->setBodyFlags(0);
        Step(10);
        // About g t^2 / 2 in 0.2 s.
        EXPECT_LT(body->getGlobalPose().p.y, held - 0.1f) << when;
    }
}

// Bodies enter Bullet's broad phase at the next step, where they then
// stand with the shapes they then have: a scene's load adds them first,
// poses and shapes them after. Those that stand apart never meet, those
// that overlap do, and one removed before the step leaves no trace.
TEST_F(BulletKitTest, BodiesAddedBeforeTheirPosesAndShapesMeetOnlyWhereTheyStand)
{
    const uint32_t asked = 540u << 8;
    MakeScene(2);
    std::vector<Actor*> bodies;
    for (int i = 0; i < 12; ++i)
    {
        Actor* body = physics->createRigidDynamic(Pose());
        body->setActorFlags(kActorDisableGravity);
        scene->addActor(*body);
        bodies.push_back(body);
    }
    for (size_t i = 0; i < bodies.size(); ++i)
    {
        Shape* shape = physics->createShape(Ball(0.5f), nullptr, 0, kShapeSimulation);
        FilterData data;
        data.word0 = asked;
        data.word2 = 2;
        shape->setSimulationFilterData(data);
        bodies[i]->attachShape(*shape);
        Pose pose;
        // Three apart on a line, but the last two overlap.
        pose.p = Vec3{i + 1 < bodies.size() ? float(i) * 3 : float(i - 1) * 3 + 0.5f, 0, 0};
        bodies[i]->setGlobalPose(pose, true);
    }
    Actor* gone = bodies[4];
    scene->removeActor(*gone);
    Shape* goneShape = FirstShape(*gone);
    gone->release();
    goneShape->release();
    bodies.erase(bodies.begin() + 4);
    for (Actor* body : bodies)
        actors.push_back(body);
    receiver.reports.clear();
    Step(1);
    ASSERT_EQ(receiver.reports.size(), 1u);
    EXPECT_EQ(receiver.reports[0].events, 4u);
    const Actor* met[2] = {receiver.reports[0].actors[0], receiver.reports[0].actors[1]};
    EXPECT_TRUE((met[0] == bodies[9] && met[1] == bodies[10]) || (met[0] == bodies[10] && met[1] == bodies[9]));
    EXPECT_EQ(scene->getNbActors(kListDynamic), 11u);
}

// A dispatcher that runs each task at once and notes, between run() and
// release(), the references left on the step's completion task.
class InlineDispatcher : public CpuDispatcher
{
public:
    void submitTask(Task& task) override
    {
        task.run();
        if (watched != nullptr)
            referencesBetweenRunAndRelease.push_back(watched->getReference());
        task.release();
    }
    uint32_t getWorkerCount() const override { return 0; }

    const CountedTask* watched = nullptr;
    std::vector<int32_t> referencesBetweenRunAndRelease;
};

class NoteCompletion : public CountedTask
{
public:
    void run() override { ++runs; }
    const char* getName() const override { return "Completion"; }
    int runs = 0;
};

TEST_F(BulletKitTest, AStepRunsOnTheCallingThreadAndLeavesTheCallersReference)
{
    // The scene may be released as soon as its step is finished, so no task
    // of the step may be left to the dispatcher once its reference is gone:
    // the step itself runs in simulate, and with no workers to help it hands
    // the dispatcher nothing.
    InlineDispatcher dispatcher;
    NoteCompletion completion;
    SceneDesc desc;
    desc.cpuDispatcher = &dispatcher;
    desc.filterShader = &PhysicsFilterShader;
    Scene* own = physics->createScene(desc);
    completion.setup(nullptr);
    dispatcher.watched = &completion;
    own->simulate(0.02f, &completion);
    // The step's own reference is gone; the engine's is left.
    EXPECT_TRUE(dispatcher.referencesBetweenRunAndRelease.empty());
    EXPECT_EQ(completion.getReference(), 1);
    EXPECT_EQ(completion.runs, 0);
    completion.removeReference();
    EXPECT_EQ(completion.runs, 1);
    own->fetchResults(true);
    own->release();
}
} // namespace
