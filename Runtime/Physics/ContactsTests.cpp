/*
 * Feeds hand-made simulation reports through the physics manager's fixed step and checks which
 * messages reach the game objects, in which order and with which values. A test builds game
 * objects with colliders and recorders, queues contact, trigger or break reports on the test
 * scene, then steps the manager, whose fetch hands them to the contact receiver. Messages gather
 * in gPhysicsMessages and collision values in gPhysicsCollisions, so expectations read those
 * globals after the step. Colliders need their shape on an actor before a report can name them.
 */
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Physics/PhysicsComponentsForTests.h"
#include "Tests/Support/LogCapture.h"

QUELT_REGISTER_CORE_CLASS(PhysicsMessageRecorder, nullptr, nullptr, nullptr);

using namespace PhysicsKit;

namespace
{
class ContactsTest : public PhysicsComponentsTest
{
protected:
    // A contact report between two colliders for the next fetch: the kit's
    // normal points from a towards b; the velocities are the actors' as the
    // step began.
    void ScriptContact(Collider& a, Collider& b, uint32_t events, int points = 1, bool impulses = true,
                       Vec3 normal = Vec3{0, 1, 0}, Vec3 velocityA = Vec3(), Vec3 velocityB = Vec3())
    {
        // Each call queues a separate report holding one pair. Both colliders must already have a
        // shape attached to an actor, since GetShape() and getActor() are used unchecked.
        ScriptedContact report;
        report.header.actors[0] = a.GetShape()->getActor();
        report.header.actors[1] = b.GetShape()->getActor();
        report.header.linearVelocities[0] = velocityA;
        report.header.linearVelocities[1] = velocityB;
        for (int i = 0; i < points; ++i)
        {
            ContactPoint p;
            p.position = Vec3{float(i), 0, 0};
            p.normal = normal;
            // Every point pushes with 0.5 along the normal, so the expected impulse of a record is
            // 0.5 times the number of points kept.
            p.impulse = 0.5f;
            report.points.push_back(p);
        }
        ContactPair pair;
        pair.shapes[0] = a.GetShape();
        pair.shapes[1] = b.GetShape();
        pair.events = events;
        pair.flags = impulses ? 4u : 0u;
        pair.pointCount = uint32_t(points);
        report.pairs.push_back(pair);
        Scene().pendingContacts.push_back(report);
    }
    void ScriptTrigger(Collider& trigger, Collider& other, uint32_t status, uint32_t flags = 0)
    {
        // Status and flags go into the pair as given, so a test can report an enter, an exit or a
        // removed shape with the same helper.
        TriggerPair pair;
        pair.triggerShape = trigger.GetShape();
        pair.triggerActor = trigger.GetShape()->getActor();
        pair.otherShape = other.GetShape();
        pair.otherActor = other.GetShape()->getActor();
        pair.status = status;
        pair.flags = flags;
        Scene().pendingTriggers.push_back(pair);
    }
    std::vector<std::string> Step()
    {
        // Cleared first so that the returned copy holds this step's messages alone. The collision
        // values in gPhysicsCollisions are not cleared here.
        gPhysicsMessages.clear();
        manager->FixedStep();
        return gPhysicsMessages;
    }
    typedef std::vector<std::string> Lines;
};

TEST_F(ContactsTest, EnterGoesToBothSidesBodyFirstThenExitThenStay)
{
    // The floor has a collider but no Rigidbody, which makes it the static side. One report
    // carries found, persists and lost together, to show the order in which a single record's
    // events are sent.
    Quelt::GameObject& floor = Make("Floor");
    BoxCollider& floorBox = Add<BoxCollider>(floor);
    Recorder(floor, kSupportsCollisionEnterExit);
    Quelt::GameObject& box = Make("Box", Vector3f(0, 1, 0));
    Rigidbody& body = Add<Rigidbody>(box);
    BoxCollider& boxShape = Add<BoxCollider>(box);
    Recorder(box, kSupportsCollisionEnterExit);
    // The box met the floor at 2 m/s; the solver has nearly stopped it since.
    static_cast<RecordingActor*>(body.GetActor())->linearVelocity = Vec3{0, -0.1f, 0};

    // Box (A) onto the floor (B): the kit's normal points from the box down
    // into the floor.
    ScriptContact(boxShape, floorBox, kPairNotifyTouchFound | kPairNotifyTouchPersists | kPairNotifyTouchLost, 1, true,
                  Vec3{0, -1, 0}, Vec3{0, -2, 0}, Vec3{0, 5, 0});
    // One record gives six messages: Enter, Exit, then Stay, each to side A before side B. Stay
    // comes last although its flag stands between the other two in the report.
    EXPECT_EQ(Step(), (Lines{"Box OnCollisionEnter Floor", "Floor OnCollisionEnter Box", "Box OnCollisionExit Floor",
                             "Floor OnCollisionExit Box", "Box OnCollisionStay Floor", "Floor OnCollisionStay Box"}));
    // Body against static: the body sees the static side's velocity (none,
    // whatever the kit says of a static actor) minus its own at impact.
    ASSERT_FALSE(gPhysicsCollisions.empty());
    // Values are recorded in message order: index 0 is the box's Enter and index 1 the floor's.
    const ScriptCollisionValues& seenByBody = gPhysicsCollisions[0];
    // Zero minus (0, -2, 0) gives (0, 2, 0). Neither the 5 scripted for the floor nor the box's
    // present -0.1 may show up here.
    EXPECT_EQ(seenByBody.relativeVelocity, Vector3f(0, 2, 0));
    EXPECT_EQ(seenByBody.rigidbody, nullptr);
    EXPECT_EQ(seenByBody.collider, &floorBox);
    // The impulse follows the kit's normal, the same for both sides.
    EXPECT_EQ(seenByBody.impulse, Vector3f(0, -0.5f, 0));
    ASSERT_EQ(seenByBody.contacts.size(), 1u);
    // Each side's normal points at itself, away from what it hit: side A
    // sees the kit's normal negated, side B as stored.
    EXPECT_EQ(seenByBody.contacts[0].normal, Vector3f(0, 1, 0));
    EXPECT_EQ(seenByBody.contacts[0].thisColliderID, boxShape.GetInstanceID());
    const ScriptCollisionValues& seenByFloor = gPhysicsCollisions[1];
    EXPECT_EQ(seenByFloor.relativeVelocity, Vector3f(0, -2, 0));
    // The rigidbody is the other side's: the floor sees the box's body, while the box saw null
    // because the floor has none.
    EXPECT_EQ(seenByFloor.rigidbody, &body);
    EXPECT_EQ(seenByFloor.impulse, Vector3f(0, -0.5f, 0));
    EXPECT_EQ(seenByFloor.contacts[0].normal, Vector3f(0, -1, 0));
    EXPECT_EQ(seenByFloor.contacts[0].otherColliderID, boxShape.GetInstanceID());
    // The buffers are empty after the step.
    EXPECT_TRUE(Step().empty());
}

// Points past kMaxContactsPerRecord are dropped from the list and from the impulse as well: 16
// points of 0.5 sum to 8, where all 20 would give 10.
TEST_F(ContactsTest, TwentyContactPointsGiveSixteen)
{
    Quelt::GameObject& a = Make("A");
    BoxCollider& ca = Add<BoxCollider>(a);
    Recorder(a, kSupportsCollisionEnterExit);
    Quelt::GameObject& b = Make("B");
    BoxCollider& cb = Add<BoxCollider>(b);
    ScriptContact(ca, cb, kPairNotifyTouchFound, 20);
    Step();
    // Only A has a recorder, so the single Enter leaves one set of values although both sides are
    // addressed.
    ASSERT_EQ(gPhysicsCollisions.size(), 1u);
    EXPECT_EQ(gPhysicsCollisions[0].contacts.size(), 16u);
    EXPECT_EQ(gPhysicsCollisions[0].impulse, Vector3f(0, 8, 0));
}

// The child has no body of its own, so its collider belongs to the parent's. The message goes to
// the parent, and the child's recorder stays silent even though it supports collision messages.
TEST_F(ContactsTest, AChildColliderReportsToItsBodysGameObject)
{
    Quelt::GameObject& parent = Make("Parent");
    Add<Rigidbody>(parent);
    Recorder(parent, kSupportsCollisionEnterExit);
    Quelt::GameObject& child = Make("Child", Vector3f(0, 0, 0), &parent);
    BoxCollider& childBox = Add<BoxCollider>(child);
    Recorder(child, kSupportsCollisionEnterExit);
    Quelt::GameObject& wall = Make("Wall");
    BoxCollider& wallBox = Add<BoxCollider>(wall);
    ScriptContact(childBox, wallBox, kPairNotifyTouchFound);
    EXPECT_EQ(Step(), (Lines{"Parent OnCollisionEnter Wall"}));
}

TEST_F(ContactsTest, ReportsAboutRemovedActorsOrShapesNeverReachScripts)
{
    Quelt::GameObject& a = Make("A");
    BoxCollider& ca = Add<BoxCollider>(a);
    Recorder(a, kSupportsCollisionEnterExit);
    Quelt::GameObject& b = Make("B");
    BoxCollider& cb = Add<BoxCollider>(b);
    ScriptContact(ca, cb, kPairNotifyTouchFound);
    // The two reports test one flag each: here the header is marked, below just the pair. Either
    // mark alone must be enough to drop the contact.
    Scene().pendingContacts.back().header.flags = 1;
    ScriptContact(ca, cb, kPairNotifyTouchFound);
    Scene().pendingContacts.back().pairs[0].flags |= 2;
    EXPECT_TRUE(Step().empty());
}

TEST_F(ContactsTest, ACollidersCleanUpDropsThePendingReportsThatNameIt)
{
    Quelt::GameObject& a = Make("A");
    BoxCollider& ca = Add<BoxCollider>(a);
    Recorder(a, kSupportsCollisionEnterExit | kSupportsTriggerStay);
    Quelt::GameObject& b = Make("B");
    BoxCollider& cb = Add<BoxCollider>(b);
    // Reports arrive during the fetch; the receiver holds them until the
    // dispatch, and a collider that goes away in between takes its own.
    ScriptContact(ca, cb, kPairNotifyTouchFound);
    ScriptTrigger(cb, ca, kPairNotifyTouchFound);
    // Fetching directly fills the receiver without dispatching, which opens the gap between the
    // two that a full FixedStep would not show.
    Scene().fetchResults(true);
    EXPECT_EQ(GetContactReceiver().collisions.size(), 1u);
    EXPECT_EQ(GetContactReceiver().triggerEvents.size(), 1u);
    // The disabled collider is side B of the contact and the trigger of the trigger event, so
    // records must be searched on whichever side names it.
    cb.SetEnabled(false);
    EXPECT_TRUE(GetContactReceiver().collisions.empty());
    EXPECT_TRUE(GetContactReceiver().triggerEvents.empty());
    EXPECT_TRUE(Step().empty());
}

TEST_F(ContactsTest, ATriggersFirstStayComesTheStepAfterItsEnter)
{
    Quelt::GameObject& zone = Make("Zone");
    BoxCollider& trigger = Add<BoxCollider>(zone);
    trigger.SetIsTrigger(true);
    Recorder(zone, kSupportsTriggerStay);
    Quelt::GameObject& ball = Make("Ball");
    Add<Rigidbody>(ball);
    SphereCollider& sphere = Add<SphereCollider>(ball);
    Recorder(ball);

    ScriptTrigger(trigger, sphere, kPairNotifyTouchFound);
    // The pair is entered in the stay set during this step, yet no Stay is sent with the Enter.
    EXPECT_EQ(Step(), (Lines{"Zone OnTriggerEnter Ball", "Ball OnTriggerEnter Zone"}));
    EXPECT_EQ(manager->GetTriggerStayPairs().size(), 1u);
    // No new report is queued: Stay is produced from the remembered pair. The zone's support is
    // enough for both sides to get it.
    EXPECT_EQ(Step(), (Lines{"Zone OnTriggerStay Ball", "Ball OnTriggerStay Zone"}));
    ScriptTrigger(trigger, sphere, kPairNotifyTouchLost);
    // The step that reports the loss sends Exit without a last Stay and takes the pair out of the
    // set.
    EXPECT_EQ(Step(), (Lines{"Zone OnTriggerExit Ball", "Ball OnTriggerExit Zone"}));
    EXPECT_TRUE(manager->GetTriggerStayPairs().empty());
    EXPECT_TRUE(Step().empty());
}

// A pair that nobody wants Stay for is parked in the quiet set instead of the stay set, and has to
// move over when a recorder gains support later.
TEST_F(ContactsTest, AQuietTriggerPairStartsStayingOnceAStayHandlerAppears)
{
    Quelt::GameObject& zone = Make("Zone");
    BoxCollider& trigger = Add<BoxCollider>(zone);
    trigger.SetIsTrigger(true);
    PhysicsMessageRecorder& recorder = Recorder(zone);
    Quelt::GameObject& wall = Make("Wall");
    BoxCollider& other = Add<BoxCollider>(wall);
    ScriptTrigger(trigger, other, kPairNotifyTouchFound);
    EXPECT_EQ(Step(), (Lines{"Zone OnTriggerEnter Wall"}));
    EXPECT_TRUE(Step().empty());
    EXPECT_EQ(manager->GetQuietTriggerPairs().size(), 1u);
    recorder.SetSupported(kSupportsTriggerStay);
    EXPECT_TRUE(Step().empty()); // woken as just entered
    EXPECT_EQ(Step(), (Lines{"Zone OnTriggerStay Wall"}));
}

TEST_F(ContactsTest, ATriggerExitOfARemovedShapeUsesTheRememberedColliders)
{
    Quelt::GameObject& zone = Make("Zone");
    BoxCollider& trigger = Add<BoxCollider>(zone);
    trigger.SetIsTrigger(true);
    Recorder(zone);
    Quelt::GameObject& wall = Make("Wall");
    BoxCollider& other = Add<BoxCollider>(wall);
    ScriptTrigger(trigger, other, kPairNotifyTouchFound);
    Step();
    // The kit reports the loss with the removed flag; the map names the pair.
    TriggerPair lost;
    // The actors are left unset: the shapes alone must be enough to find the remembered pair. The
    // first exit removes that entry, so sending the same report again yields nothing.
    lost.triggerShape = trigger.GetShape();
    lost.otherShape = other.GetShape();
    lost.status = kPairNotifyTouchLost;
    lost.flags = 2;
    Scene().pendingTriggers.push_back(lost);
    EXPECT_EQ(Step(), (Lines{"Zone OnTriggerExit Wall"}));
    // Unknown removed pairs are dropped.
    Scene().pendingTriggers.push_back(lost);
    EXPECT_TRUE(Step().empty());
}

TEST_F(ContactsTest, ForgettingABodyOrColliderEmptiesItsPairs)
{
    Quelt::GameObject& zone = Make("Zone");
    BoxCollider& trigger = Add<BoxCollider>(zone);
    trigger.SetIsTrigger(true);
    Recorder(zone, kSupportsTriggerStay);
    Quelt::GameObject& ball = Make("Ball");
    Rigidbody& body = Add<Rigidbody>(ball);
    SphereCollider& sphere = Add<SphereCollider>(ball);
    ScriptTrigger(trigger, sphere, kPairNotifyTouchFound);
    Step();
    EXPECT_EQ(manager->GetTriggerStayPairs().size(), 1u);
    // Called directly, without any exit report, to show that the pair of the ball's collider goes
    // with its body.
    manager->ForgetTriggerPairsOfBody(body);
    EXPECT_TRUE(manager->GetTriggerStayPairs().empty());
    // A second found report enters the pair again, so that deactivating the ball has something to
    // remove.
    ScriptTrigger(trigger, sphere, kPairNotifyTouchFound);
    Step();
    ball.Deactivate(Quelt::kPlainDeactivate);
    EXPECT_TRUE(manager->GetTriggerStayPairs().empty());
}

TEST_F(ContactsTest, BrokenJointsOfDestroyedComponentsAreSkipped)
{
    ConstraintInfo info;
    // No component lives at this address, so the reference plays a joint already destroyed. It may
    // be compared with known joints but must not be dereferenced.
    info.externalReference = reinterpret_cast<void*>(intptr_t(123456789));
    Scene().pendingBreaks.push_back(info);
    EXPECT_TRUE(Step().empty());
}

TEST_F(ContactsTest, TheFixedStepDispatchesWithImmediateDestructionRefused)
{
    Quelt::GameObject& a = Make("A");
    BoxCollider& ca = Add<BoxCollider>(a);
    Recorder(a, kSupportsCollisionEnterExit);
    Quelt::GameObject& b = Make("B");
    BoxCollider& cb = Add<BoxCollider>(b);
    ScriptContact(ca, cb, kPairNotifyTouchFound);
    // Steps the manager directly instead of through Step(), so the message list is not cleared
    // first and must be empty when the test starts.
    manager->FixedStep();
    EXPECT_EQ(gPhysicsMessages, (Lines{"A OnCollisionEnter B"}));
}
} // namespace
