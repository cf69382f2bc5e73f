// Small scenes stepped over the Bullet kit through the physics manager's
// fixed step: settling, contact and trigger messages, constraints, kinematic
// targets and the write-back order.
#include "Runtime/Physics/PhysicsComponentsForTests.h"
#include "Tests/Support/LogCapture.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
class BulletScenesTest : public PhysicsComponentsTest
{
protected:
    void SetUp() override
    {
        PhysicsComponentsTest::SetUp();
        RunOnTheBulletKit();
    }

    // A static floor whose top is at y = 0.5, as the game's floor.
    BoxCollider& Floor()
    {
        Quelt::GameObject& floor = Make("Floor");
        floor.GetComponent<Transform>().SetLocalScale(Vector3f(10, 1, 10));
        return Add<BoxCollider>(floor);
    }
    Rigidbody& FallingBox(const char* name, float y, uint32_t supported)
    {
        Quelt::GameObject& box = Make(name, Vector3f(0, y, 0));
        Rigidbody& body = Add<Rigidbody>(box);
        Add<BoxCollider>(box);
        Recorder(box, supported);
        return body;
    }
    float Y(const Rigidbody& body) { return body.GetGameObject().GetComponent<Transform>().GetPosition().y; }
    // Steps and returns the message lines of each step.
    std::vector<std::vector<std::string>> Steps(int count)
    {
        std::vector<std::vector<std::string>> steps;
        for (int i = 0; i < count; ++i)
        {
            gPhysicsMessages.clear();
            manager->FixedStep();
            steps.push_back(gPhysicsMessages);
        }
        return steps;
    }
    static int CountLines(const std::vector<std::vector<std::string>>& steps, const std::string& line)
    {
        int n = 0;
        for (const auto& step : steps)
            n += int(std::count(step.begin(), step.end(), line));
        return n;
    }
};

TEST_F(BulletScenesTest, ABoxSettlesOnAStaticBox)
{
    Floor();
    Rigidbody& body = FallingBox("Box", 3.0f, 0);
    float last = Y(body);
    bool fell = false;
    for (int i = 0; i < 150; ++i)
    {
        manager->FixedStep();
        fell = fell || Y(body) < last;
        last = Y(body);
    }
    EXPECT_TRUE(fell);
    EXPECT_NEAR(Y(body), 1.0f, 0.02f);
}

TEST_F(BulletScenesTest, EnterOnceThenStaysOnlyWithAStayHandlerThenExitOnceAfterLiftOff)
{
    for (uint32_t supported : {kSupportsCollisionEnterExit, kSupportsCollisionStay | kSupportsCollisionEnterExit})
    {
        const bool stays = (supported & kSupportsCollisionStay) != 0;
        Floor();
        Rigidbody& body = FallingBox("Box", 1.6f, supported);
        auto landing = Steps(100);
        EXPECT_EQ(CountLines(landing, "Box OnCollisionEnter Floor"), 1) << stays;
        EXPECT_EQ(CountLines(landing, "Box OnCollisionExit Floor"), 0) << stays;
        const int stayCount = CountLines(landing, "Box OnCollisionStay Floor");
        if (stays)
        {
            // Every step after the enter reports the stay while the box rests.
            EXPECT_GE(stayCount, 60);
            EXPECT_EQ(CountLines({landing.back()}, "Box OnCollisionStay Floor"), 1);
        }
        else
            EXPECT_EQ(stayCount, 0);
        body.MovePosition(Vector3f(0, 20, 0));
        auto lifted = Steps(3);
        EXPECT_EQ(CountLines(lifted, "Box OnCollisionExit Floor"), 1) << stays;
        EXPECT_EQ(CountLines(lifted, "Box OnCollisionEnter Floor"), 0) << stays;
        for (Quelt::GameObject* go : m_Objects)
            DestroyObjectHighLevel(go);
        m_Objects.clear();
    }
}

// Asleep on the floor, a box with a stay handler still gets a stay every
// step; one without gets its first stays in the steps after it gains a
// handler; either gets its exit once lifted off.
TEST_F(BulletScenesTest, ASleepingBoxStaysWhileItAsksAndExitsOnceLiftedOff)
{
    for (bool staysFromTheStart : {true, false})
    {
        Floor();
        Rigidbody& body = FallingBox("Box", 1.6f,
                                     staysFromTheStart ? kSupportsCollisionStay | kSupportsCollisionEnterExit
                                                       : kSupportsCollisionEnterExit);
        Steps(200);
        ASSERT_TRUE(body.IsSleeping()) << staysFromTheStart;
        auto asleep = Steps(5);
        EXPECT_EQ(CountLines(asleep, "Box OnCollisionStay Floor"), staysFromTheStart ? 5 : 0);
        if (!staysFromTheStart)
        {
            body.GetGameObject().GetComponent<PhysicsMessageRecorder>().SetSupported(kSupportsCollisionStay |
                                                                                     kSupportsCollisionEnterExit);
            Steps(1);
            auto asking = Steps(5);
            EXPECT_EQ(CountLines(asking, "Box OnCollisionStay Floor"), 5);
            EXPECT_TRUE(body.IsSleeping());
        }
        body.MovePosition(Vector3f(0, 20, 0));
        auto lifted = Steps(3);
        EXPECT_EQ(CountLines(lifted, "Box OnCollisionExit Floor"), 1) << staysFromTheStart;
        EXPECT_EQ(CountLines(lifted, "Box OnCollisionEnter Floor"), 0) << staysFromTheStart;
        for (Quelt::GameObject* go : m_Objects)
            DestroyObjectHighLevel(go);
        m_Objects.clear();
    }
}

TEST_F(BulletScenesTest, ContactsCarryImpulsesAndTheBodySeesItsVelocityNegated)
{
    Floor();
    Rigidbody& body = FallingBox("Box", 1.6f, kSupportsCollisionStay);
    int enterStep = -1;
    Vector3f atImpact;
    for (int i = 0; i < 60 && enterStep < 0; ++i)
    {
        gPhysicsCollisions.clear();
        gPhysicsMessages.clear();
        atImpact = body.GetVelocity();
        manager->FixedStep();
        if (std::count(gPhysicsMessages.begin(), gPhysicsMessages.end(), "Box OnCollisionEnter Floor") == 1)
            enterStep = i;
    }
    ASSERT_GE(enterStep, 0);
    ASSERT_EQ(gPhysicsCollisions.size(), 1u);
    const ScriptCollisionValues& seen = gPhysicsCollisions[0];
    EXPECT_EQ(seen.collider->GetGameObject().GetName(), std::string("Floor"));
    EXPECT_EQ(seen.rigidbody, nullptr);
    EXPECT_FALSE(seen.contacts.empty());
    EXPECT_LE(seen.contacts.size(), 16u);
    EXPECT_GT(Magnitude(seen.impulse), 0.0f);
    // The velocity it hit the floor with, not what the solver left of it.
    EXPECT_LT(atImpact.y, -1.0f);
    EXPECT_EQ(seen.relativeVelocity, -atImpact);
    EXPECT_GT(body.GetVelocity().y, 0.5f * atImpact.y);
    // The normal the box sees points from the floor into the box.
    for (const ScriptCollisionValues::Contact& c : seen.contacts)
        EXPECT_NEAR(c.normal.y, 1.0f, 1e-3f);
}

// Whichever side was made first (Bullet and the kit each order a pair in
// their own way), a collision's normals point at the receiver, away from the
// surface it hit.
TEST_F(BulletScenesTest, EachSideOfAContactSeesTheNormalPointingAtItself)
{
    for (const bool floorFirst : {true, false})
    {
        Rigidbody* body = nullptr;
        if (!floorFirst)
            body = &FallingBox("Box", 1.2f, kSupportsCollisionEnterExit);
        Recorder(Floor().GetGameObject(), kSupportsCollisionEnterExit);
        if (floorFirst)
            body = &FallingBox("Box", 1.2f, kSupportsCollisionEnterExit);
        body->SetVelocity(Vector3f(0, -3, 0));
        gPhysicsCollisions.clear();
        Vector3f atImpact;
        for (int i = 0; i < 20 && gPhysicsCollisions.empty(); ++i)
        {
            atImpact = body->GetVelocity();
            manager->FixedStep();
        }
        ASSERT_EQ(gPhysicsCollisions.size(), 2u) << floorFirst;
        for (const ScriptCollisionValues& seen : gPhysicsCollisions)
        {
            const bool box = seen.collider->GetGameObject().GetName() == std::string("Floor");
            ASSERT_FALSE(seen.contacts.empty());
            for (const ScriptCollisionValues::Contact& c : seen.contacts)
                EXPECT_NEAR(c.normal.y, box ? 1.0f : -1.0f, 1e-3f) << floorFirst << box;
            // Each sees the other's velocity minus its own.
            EXPECT_EQ(seen.relativeVelocity, box ? -atImpact : atImpact) << floorFirst << box;
        }
        for (Quelt::GameObject* go : m_Objects)
            DestroyObjectHighLevel(go);
        m_Objects.clear();
    }
}

TEST_F(BulletScenesTest, ATriggersFirstStayComesTheStepAfterItsEnter)
{
    Quelt::GameObject& zone = Make("Zone");
    zone.GetComponent<Transform>().SetLocalScale(Vector3f(4, 1, 4));
    BoxCollider& trigger = Add<BoxCollider>(zone);
    trigger.SetIsTrigger(true);
    Recorder(zone, kSupportsTriggerStay);
    FallingBox("Box", 1.0f, 0);
    auto steps = Steps(80);
    int enter = -1, firstStay = -1, exits = 0, enters = 0;
    for (int i = 0; i < int(steps.size()); ++i)
        for (const std::string& line : steps[i])
        {
            if (line == "Zone OnTriggerEnter Box")
            {
                enter = enter < 0 ? i : enter;
                ++enters;
            }
            if (line == "Zone OnTriggerStay Box" && firstStay < 0)
                firstStay = i;
            if (line == "Zone OnTriggerExit Box")
                ++exits;
        }
    EXPECT_EQ(enters, 1);
    ASSERT_GE(enter, 0);
    EXPECT_EQ(firstStay, enter + 1);
    // The box falls through the zone and leaves it.
    EXPECT_EQ(exits, 1);
}

// Triggers are per shape: a body's solid box rests on the floor (its
// centre at 0.5 + 0.5) while its trigger child, which reaches below it,
// overlaps the floor; the child, its body and the floor hear the enter, and
// lifting the body clear brings the exit in that very step.
TEST_F(BulletScenesTest, ABodysTriggerChildReportsWhileTheBodyRestsOnTheFloor)
{
    Recorder(Floor().GetGameObject());
    Rigidbody& body = FallingBox("Player", 3.0f, 0);
    Quelt::GameObject& feet = Make("Feet", Vector3f(0, 0, 0), &body.GetGameObject());
    feet.GetComponent<Transform>().SetLocalPosition(Vector3f(0, -0.5f, 0));
    BoxCollider& sensor = Add<BoxCollider>(feet);
    sensor.SetSize(Vector3f(0.4f, 0.4f, 0.4f));
    sensor.SetIsTrigger(true);
    Recorder(feet);
    const auto settling = Steps(120);
    EXPECT_NEAR(Y(body), 1.0f, 2e-3f);
    EXPECT_EQ(CountLines(settling, "Feet OnTriggerEnter Floor"), 1);
    EXPECT_EQ(CountLines(settling, "Player OnTriggerEnter Floor"), 1);
    EXPECT_EQ(CountLines(settling, "Floor OnTriggerEnter Feet"), 1);
    EXPECT_EQ(CountLines(settling, "Feet OnTriggerExit Floor"), 0);
    // The trigger child counts for nothing in the body's mass: a unit box's
    // m / 6.
    const Vector3f tensor = body.GetInertiaTensor();
    EXPECT_NEAR(tensor.x, body.GetMass() / 6.0f, 1e-5f);
    EXPECT_NEAR(tensor.y, body.GetMass() / 6.0f, 1e-5f);
    body.SetPosition(Vector3f(0, 4, 0));
    const auto lifted = Steps(1);
    EXPECT_EQ(CountLines(lifted, "Feet OnTriggerExit Floor"), 1);
    EXPECT_EQ(CountLines(lifted, "Player OnTriggerExit Floor"), 1);
}

// Ignore lists are per collider, so per shape of a compound: a keel a metre
// below a body's box, ignoring the floor, passes into it, and the box comes
// to rest on the floor instead (its centre 0.5 above the top at 0.5).
TEST_F(BulletScenesTest, ACompoundsChildIgnoringTheFloorPassesWhileItsSiblingRests)
{
    BoxCollider& floor = Floor();
    for (const bool ignored : {false, true})
    {
        SCOPED_TRACE(ignored ? "keel ignores the floor" : "keel collides");
        Quelt::GameObject& go = Make("Boat", Vector3f(ignored ? 3.0f : -3.0f, 3, 0));
        Rigidbody& body = Add<Rigidbody>(go);
        body.SetConstraints(112);
        Add<BoxCollider>(go);
        Quelt::GameObject& keel = Make("Keel", Vector3f(0, 0, 0), &go);
        keel.GetComponent<Transform>().SetLocalPosition(Vector3f(0, -1, 0));
        BoxCollider& keelBox = Add<BoxCollider>(keel);
        keelBox.SetSize(Vector3f(0.4f, 0.4f, 0.4f));
        manager->IgnoreCollision(keelBox, floor, ignored);
        Steps(150);
        // Resting on the box's bottom, or on the keel's (1 + 0.2 below).
        EXPECT_NEAR(Y(body), 0.5f + (ignored ? 0.5f : 1.2f), 2e-3f);
    }
}

TEST_F(BulletScenesTest, AZeroInertiaComponentLocksAFrozenRotation)
{
    Quelt::GameObject& go = Make("Spinner", Vector3f(0, 10, 0));
    Rigidbody& body = Add<Rigidbody>(go);
    Add<BoxCollider>(go);
    body.SetUseGravity(false);
    body.SetConstraints(kFreezeRotationZ);
    body.AddTorque(Vector3f(1, 0, 1), kScriptImpulse);
    Steps(5);
    const Vector3f w = body.GetAngularVelocity();
    EXPECT_GT(std::fabs(w.x), 0.5f);
    EXPECT_NEAR(w.z, 0.0f, 1e-4f);
}

TEST_F(BulletScenesTest, AKinematicBodyFollowsItsTargetAndTheStepWritesThePose)
{
    Quelt::GameObject& go = Make("Mover", Vector3f(0, 2, 0));
    Rigidbody& body = Add<Rigidbody>(go);
    Add<BoxCollider>(go);
    body.SetIsKinematic(true);
    body.MovePosition(Vector3f(3, 2, 0));
    Steps(1);
    EXPECT_NEAR(go.GetComponent<Transform>().GetPosition().x, 3.0f, 1e-4f);
    EXPECT_NEAR(go.GetComponent<Transform>().GetPosition().y, 2.0f, 1e-4f);
}

TEST_F(BulletScenesTest, AbsurdSizesMassesAndCentresNeverPutANaNIntoTheStep)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float huge = 3e38f;
    struct Case
    {
        const char* what;
        float mass, size, radius;
        Vector3f center;
    } cases[] = {{"huge box", 1e9f, huge, 0.5f, Vector3f(0, 0, 0)},
                 {"huge sphere", 1e9f, 1.0f, huge, Vector3f(0, 0, 0)},
                 {"nan mass and size", nan, nan, nan, Vector3f(0, 0, 0)},
                 {"nan centre", 1.0f, 1.0f, 0.5f, Vector3f(nan, 0, huge)},
                 {"tiny", 0.0f, 0.0f, 0.0f, Vector3f(0, 0, 0)}};
    for (const Case& c : cases)
    {
        Floor();
        Quelt::GameObject& go = Make("Body", Vector3f(0, 3, 0));
        Rigidbody& body = Add<Rigidbody>(go);
        body.SetMass(c.mass);
        BoxCollider& box = Add<BoxCollider>(go);
        box.SetSize(Vector3f(c.size, c.size, c.size));
        box.SetCenter(c.center);
        SphereCollider& sphere = Add<SphereCollider>(go);
        sphere.SetRadius(c.radius);
        Steps(5);
        const Vector3f p = go.GetComponent<Transform>().GetPosition();
        EXPECT_TRUE(IsFinite(p)) << c.what;
        EXPECT_TRUE(IsFinite(body.GetVelocity())) << c.what;
        EXPECT_TRUE(std::isfinite(static_cast<const PhysicsKit::Shape*>(box.GetShape())->getGeometry().halfExtents.x))
            << c.what;
        for (Quelt::GameObject* object : m_Objects)
            DestroyObjectHighLevel(object);
        m_Objects.clear();
    }
}

TEST_F(BulletScenesTest, ANestedBodyIsWrittenAfterItsParent)
{
    Quelt::GameObject& parent = Make("Parent", Vector3f(0, 5, 0));
    Rigidbody& parentBody = Add<Rigidbody>(parent);
    Add<BoxCollider>(parent);
    Quelt::GameObject& child = Make("Child", Vector3f(3, 5, 0), &parent);
    Rigidbody& childBody = Add<Rigidbody>(child);
    Add<BoxCollider>(child);
    // The child falls, the parent is pushed sideways: had the parent been
    // written last it would carry the child's transform away from its body.
    parentBody.SetUseGravity(false);
    parentBody.SetVelocity(Vector3f(5, 0, 0));
    Steps(10);
    const Vector3f childPosition = child.GetComponent<Transform>().GetPosition();
    const Vector3f childBodyPosition = childBody.GetPosition();
    EXPECT_NEAR(childPosition.x, childBodyPosition.x, 1e-4f);
    EXPECT_NEAR(childPosition.y, childBodyPosition.y, 1e-4f);
    EXPECT_LT(childPosition.y, 5.0f);
    EXPECT_GT(parent.GetComponent<Transform>().GetPosition().x, 0.5f);
}

// A collider of radius 2.26e11 (held at 1e10) on a body, or one far off its
// body, turned the body's pose into NaN within a few steps, with no word: a
// shape reaching past 1e5 from its moving body is refused with a message,
// and the body falls on without it.
TEST_F(BulletScenesTest, AColliderReachingTooFarFromItsBodyIsRefusedWithAMessage)
{
    struct Case
    {
        const char* what;
        int kind; // 0 sphere, 1 box, 2 capsule
        float size;
        Vector3f center;
        bool refused;
    } cases[] = {
        {"sphere of radius 2.26e11", 0, 2.26e11f, Vector3f(0, 0, 0), true},
        {"box of size 1e6", 1, 1e6f, Vector3f(0, 0, 0), true},
        {"capsule of radius 1e10", 2, 1e10f, Vector3f(0, 0, 0), true},
        {"small sphere 3.8e15 off the body", 0, 0.5f, Vector3f(3.8e15f, 0, 0), true},
        {"sphere of radius 1000", 0, 1000.0f, Vector3f(0, 0, 0), false},
        {"box of size 2 at 100", 1, 2.0f, Vector3f(100, 0, 0), false},
    };
    for (const Case& c : cases)
    {
        Quelt::GameObject& go = Make("Body", Vector3f(0, 3, 0));
        Add<Rigidbody>(go);
        LogCapture log;
        Collider* collider = nullptr;
        if (c.kind == 0)
        {
            SphereCollider& sphere = Add<SphereCollider>(go);
            sphere.SetCenter(c.center);
            sphere.SetRadius(c.size);
            sphere.Create(nullptr);
            collider = &sphere;
        }
        else if (c.kind == 1)
        {
            BoxCollider& box = Add<BoxCollider>(go);
            box.SetCenter(c.center);
            box.SetSize(Vector3f(c.size, c.size, c.size));
            box.Create(nullptr);
            collider = &box;
        }
        else
        {
            CapsuleCollider& capsule = Add<CapsuleCollider>(go);
            capsule.SetCenter(c.center);
            capsule.SetRadius(c.size);
            capsule.Create(nullptr);
            collider = &capsule;
        }
        EXPECT_EQ(collider->GetShape() == nullptr, c.refused) << c.what;
        EXPECT_EQ(log.Contains("from its Rigidbody, past the 100000 a moving body can simulate; the collider makes "
                               "no shape"),
                  c.refused)
            << c.what;
        Steps(10);
        const Vector3f p = go.GetComponent<Transform>().GetPosition();
        EXPECT_TRUE(IsFinite(p)) << c.what;
        EXPECT_LT(p.y, 3.0f) << c.what;
        for (Quelt::GameObject* object : m_Objects)
            DestroyObjectHighLevel(object);
        m_Objects.clear();
    }
}
} // namespace
