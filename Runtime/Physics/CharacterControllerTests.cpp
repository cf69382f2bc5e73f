// The character controller over the Bullet kit: the scaled capsule, the
// setter clamps and the creation checks, and moves in small scenes whose
// resting places are worked out by hand from the capsule, the skin and the
// obstacles' planes and edges (floor top at y = 0, radius 0.5, height 2, skin
// 0.08, step offset 0.3, slope limit 45 degrees unless a case says other).
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/RendererBounds.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/RootMotionRecord.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/CollisionFiltering.h"
#include "Runtime/Physics/PhysicsComponentsForTests.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/Meshes/MeshFixtures.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
std::vector<ControllerHitRecord> gHits;
std::vector<std::string> gHitNames;

void OnControllerHit(Object*, int, MessageData& data)
{
    const ControllerHitRecord& r = *reinterpret_cast<const ControllerHitRecord*>(data.value);
    gHits.push_back(r);
    gHitNames.push_back(
        r.other != nullptr && r.other->GetGameObjectPtr() != nullptr ? r.other->GetGameObject().GetName() : "none");
}

class CharacterControllerTest : public PhysicsComponentsTest
{
protected:
    static void SetUpTestSuite()
    {
        // The base's registrations with the controller hit added before the
        // table is built.
        EnsureObjectModelForTests();
        Quelt::GameObject::InitializeMessageIdentifiers();
        Quelt::GameObject::InitializeClass();
        Collider::InitializeClass();
        Rigidbody::InitializeClass();
        const int id = PhysicsMessageRecorder::GetClassIDStatic();
        for (const MessageIdentifier* m : {&kEnterContact, &kExitContact, &kStayContact})
            Quelt::GameObject::RegisterMessageHandler(id, *m, &PhysicsMessageRecorder::OnCollision,
                                                      kMessageParameterCollision);
        for (const MessageIdentifier* m : {&kEnterTrigger, &kExitTrigger, &kStayTrigger})
            Quelt::GameObject::RegisterMessageHandler(id, *m, &PhysicsMessageRecorder::OnTrigger, ClassID(Collider));
        Quelt::GameObject::RegisterMessageHandler(id, kControllerColliderHit, &OnControllerHit,
                                                  kMessageParameterControllerColliderHit);
        Quelt::GameObject::InitializeMessageHandlers();
    }
    void SetUp() override
    {
        PhysicsComponentsTest::SetUp();
        RunOnTheBulletKit();
        gHits.clear();
        gHitNames.clear();
    }

    // A static box of the given size whose centre is at position.
    Quelt::GameObject& Block(const char* name, const Vector3f& position, const Vector3f& size,
                             const Quaternionf& rotation = Quaternionf::identity())
    {
        Quelt::GameObject& go = Make(name, position);
        Transform& t = go.GetComponent<Transform>();
        t.SetRotation(rotation);
        t.SetLocalScale(size);
        Add<BoxCollider>(go);
        return go;
    }
    void Floor() { Block("Floor", Vector3f(0, -0.5f, 0), Vector3f(40, 1, 40)); }
    CharacterController& Character(const Vector3f& position, const char* name = "Character")
    {
        Quelt::GameObject& go = Make(name, position);
        CharacterController& c = Add<CharacterController>(go);
        c.SetRadius(0.5f);
        c.SetHeight(2.0f);
        return c;
    }
    static Vector3f Position(const CharacterController& c)
    {
        return c.GetGameObject().GetComponent<Transform>().GetPosition();
    }
    // The same move n times; the flags of the last.
    static int Moves(CharacterController& c, const Vector3f& d, int n)
    {
        int flags = 0;
        for (int i = 0; i < n; ++i)
            flags = c.Move(d);
        return flags;
    }
    // A ramp rising toward +x at the given angle whose face starts at floor
    // level on the line x = foot.
    void Ramp(const char* name, float foot, float degrees)
    {
        const float a = degrees * 0.017453292f;
        const Vector3f n(-std::sin(a), std::cos(a), 0), u(std::cos(a), std::sin(a), 0);
        const Vector3f centre = Vector3f(foot, 0, 0) - n * 0.5f + u * 3.0f;
        Block(name, centre, Vector3f(6, 1, 10), Quaternionf(0, 0, std::sin(a * 0.5f), std::cos(a * 0.5f)));
    }
};

TEST_F(CharacterControllerTest, TheKitCapsuleIsScaledByTheLossyScale)
{
    struct Case
    {
        Vector3f scale;
        float radius, height;
    } cases[] = {
        {{1, 1, 1}, 0.3f, 1.4f}, {{2, 1, 3}, 0.9f, 0.2f}, {{4, 1, 4}, 1.2f, 0.00001f}, {{-2, 1, 1}, 0.6f, 0.8f}};
    for (const Case& c : cases)
    {
        Quelt::GameObject& go = Make("Scaled");
        go.GetComponent<Transform>().SetLocalScale(c.scale);
        CharacterController& controller = Add<CharacterController>(go);
        // The stored defaults (adding fits the capsule to 0.5 and 2).
        controller.SetRadius(0.3f);
        controller.SetHeight(2.0f);
        float radius = 0, height = 0;
        controller.GetScaledRadiusAndHeight(radius, height);
        EXPECT_NEAR(radius, c.radius, 1e-6f);
        EXPECT_NEAR(height, c.height, 1e-6f);
        ASSERT_NE(controller.GetKitController(), nullptr);
        EXPECT_NEAR(controller.GetKitController()->getRadius(), c.radius, 1e-6f);
        EXPECT_NEAR(controller.GetKitController()->getHeight(), c.height, 1e-6f);
    }
}

TEST_F(CharacterControllerTest, SettersClampAndCreationChecksNameTheCause)
{
    CharacterController& c = Character(Vector3f(0, 5, 0));
    {
        LogCapture log;
        c.SetStepOffset(-1);
        EXPECT_EQ(c.GetStepOffset(), 0.0f);
        EXPECT_TRUE(log.Contains("Step offset can't be negative"));
        EXPECT_EQ(log.Count(), 1u);
    }
    {
        LogCapture log;
        c.SetStepOffset(5);
        EXPECT_EQ(c.GetStepOffset(), 2.0f);
        EXPECT_TRUE(log.Contains("Step offset can't be greater than the height of the character controller"));
        EXPECT_EQ(log.Count(), 1u);
    }
    c.SetSkinWidth(-1);
    EXPECT_EQ(c.GetSkinWidth(), 0.0f);
    {
        LogCapture log;
        c.SetIsTrigger(true);
        EXPECT_FALSE(c.GetIsTrigger());
        EXPECT_TRUE(log.Contains("A Character Controller cannot be a trigger."));
    }
    // A skin of 0: no controller and only the skin message.
    c.SetStepOffset(0.3f);
    {
        LogCapture log;
        c.SetCenter(Vector3f(0, 0, 0));
        EXPECT_EQ(c.GetKitController(), nullptr);
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_TRUE(log.Contains("Skin Width must be positive."));
    }
    EXPECT_EQ(c.Move(Vector3f(1, 0, 0)), 0);
    // A slope limit of 120 still makes a controller, silently, walking on all.
    Quelt::GameObject& go = Make("Steep");
    CharacterController& steep = Add<CharacterController>(go);
    {
        LogCapture log;
        steep.SetSlopeLimit(120);
        ASSERT_NE(steep.GetKitController(), nullptr);
        EXPECT_EQ(steep.GetKitController()->getSlopeLimit(), 0.0f);
        EXPECT_EQ(log.Count(), 0u);
    }
}

TEST_F(CharacterControllerTest, FallsLandsOnTheFloorAtItsSkinAndIsGrounded)
{
    Floor();
    CharacterController& c = Character(Vector3f(0, 3, 0));
    EXPECT_EQ(c.Move(Vector3f(0, -0.2f, 0)), 0);
    EXPECT_NEAR(Position(c).y, 2.8f, 1e-5f);
    EXPECT_FALSE(c.IsGrounded());
    const int flags = Moves(c, Vector3f(0, -0.2f, 0), 20);
    EXPECT_EQ(flags, 4);
    EXPECT_TRUE(c.IsGrounded());
    EXPECT_NEAR(Position(c).y, 1.08f, 0.005f);
    // A zero move touches nothing and is not grounded.
    EXPECT_EQ(c.Move(Vector3f(0, 0, 0)), 0);
    EXPECT_FALSE(c.IsGrounded());
}

TEST_F(CharacterControllerTest, SlidesAlongAWallKeepingItsSkin)
{
    Floor();
    Block("Wall", Vector3f(2, 2, 0), Vector3f(1, 4, 40));
    CharacterController& c = Character(Vector3f(0, 1.08f, 0));
    const int flags = Moves(c, Vector3f(0.1f, -0.05f, 0.1f), 30);
    EXPECT_EQ(flags, 1 | 4);
    // Face at x = 1.5, minus the radius and the skin along the normal.
    EXPECT_NEAR(Position(c).x, 0.92f, 0.005f);
    EXPECT_NEAR(Position(c).z, 3.0f, 0.005f);
    EXPECT_NEAR(Position(c).y, 1.08f, 0.005f);
}

TEST_F(CharacterControllerTest, ClimbsASlopeBelowItsLimitAndStopsAtOneAbove)
{
    Floor();
    Ramp("Gentle", 2.0f, 30.0f);
    Ramp("Steep", 2.0f, 60.0f);
    // Two lanes far apart in z: move the ramps there.
    Quelt::GameObject* gentle = m_Objects[1];
    Quelt::GameObject* steep = m_Objects[2];
    gentle->GetComponent<Transform>().SetPosition(gentle->GetComponent<Transform>().GetPosition() +
                                                  Vector3f(0, 0, -10));
    steep->GetComponent<Transform>().SetPosition(steep->GetComponent<Transform>().GetPosition() + Vector3f(0, 0, 10));
    CharacterController& up = Character(Vector3f(0, 1.08f, -10), "Up");
    CharacterController& stopped = Character(Vector3f(0, 1.08f, 10), "Stopped");
    Moves(up, Vector3f(0.1f, -0.05f, 0), 40);
    Moves(stopped, Vector3f(0.1f, -0.05f, 0), 40);
    // On the 30 degree face: the lower cap's centre 0.58 from the plane.
    const float x = Position(up).x;
    EXPECT_NEAR(x, 4.0f, 0.01f);
    const float capCentre = (0.58f + 0.5f * (x - 2.0f)) / std::cos(0.5235988f);
    EXPECT_NEAR(Position(up).y, capCentre + 0.5f, 0.01f);
    EXPECT_TRUE(up.IsGrounded());
    // At the 60 degree face's foot: the cap's centre ends between its skin
    // (0.58) and touching (0.5) from the plane, never inside.
    const float a = 1.0471976f;
    EXPECT_GE(Position(stopped).x, 2.0f - 0.58f * (1 - std::cos(a)) / std::sin(a) - 0.005f);
    EXPECT_LE(Position(stopped).x, 2.0f - (0.5f - 0.58f * std::cos(a)) / std::sin(a));
    EXPECT_NEAR(Position(stopped).y, 1.08f, 0.005f);
    EXPECT_EQ(stopped.GetCollisionFlags(), 1 | 4);
}

TEST_F(CharacterControllerTest, ClimbsAStepBelowItsStepOffsetAndNotOneAbove)
{
    Floor();
    Block("Low", Vector3f(6, 0.125f, -10), Vector3f(9, 0.25f, 4));
    Block("High", Vector3f(6, 0.2f, 10), Vector3f(9, 0.4f, 4));
    CharacterController& low = Character(Vector3f(0, 1.08f, -10), "OnLow");
    CharacterController& high = Character(Vector3f(0, 1.08f, 10), "AtHigh");
    Moves(low, Vector3f(0.1f, -0.05f, 0), 40);
    Moves(high, Vector3f(0.1f, -0.05f, 0), 40);
    EXPECT_NEAR(Position(low).x, 4.0f, 0.005f);
    EXPECT_NEAR(Position(low).y, 0.25f + 0.08f + 1.0f, 0.005f);
    EXPECT_TRUE(low.IsGrounded());
    // The 0.4 step is 0.32 above the capsule's bottom: not climbed; the cap's
    // centre (x, 0.58) stops between its skin (0.58) and touching (0.5) from
    // the step's edge (1.5, 0.4).
    EXPECT_GE(Position(high).x, 1.5f - std::sqrt(0.58f * 0.58f - 0.18f * 0.18f) - 0.005f);
    EXPECT_LE(Position(high).x, 1.5f - std::sqrt(0.5f * 0.5f - 0.18f * 0.18f));
    EXPECT_EQ(high.GetCollisionFlags(), 1 | 4);
    EXPECT_NEAR(Position(high).y, 1.08f, 0.005f);
}

TEST_F(CharacterControllerTest, ACeilingGivesTheAboveFlag)
{
    Floor();
    Block("Ceiling", Vector3f(0, 3.5f, 0), Vector3f(10, 1, 10));
    CharacterController& c = Character(Vector3f(0, 1.08f, 0));
    EXPECT_EQ(c.Move(Vector3f(0, 1.5f, 0)), 2);
    EXPECT_NEAR(Position(c).y, 3.0f - 0.08f - 1.0f, 0.005f);
    EXPECT_NEAR(c.GetVelocity().y, (1.92f - 1.08f) * 50.0f, 0.3f);
}

TEST_F(CharacterControllerTest, SimpleMoveFallsWithGravityAndKeepsTheLastGroundedSpeedInTheAir)
{
    Floor();
    CharacterController& c = Character(Vector3f(0, 1.2f, 0));
    // dt is 0.02 without a time manager; gravity -9.81.
    for (int i = 0; i < 12; ++i)
        c.SimpleMove(Vector3f(0, 0, 0));
    EXPECT_TRUE(c.IsGrounded());
    EXPECT_NEAR(Position(c).y, 1.08f, 0.005f);
    // Landing resets the vertical speed; each grounded move adds one step.
    EXPECT_NEAR(c.GetVerticalSpeed(), 0.0f, 1e-6f);
    EXPECT_TRUE(c.SimpleMove(Vector3f(5, 123, 0)));
    EXPECT_NEAR(Position(c).x, 0.1f, 0.002f);
    // Moved into the air by script: the vertical speed starts again at 0.
    c.GetGameObject().GetComponent<Transform>().SetPosition(Vector3f(0.1f, 30, 0));
    EXPECT_EQ(c.GetVerticalSpeed(), 0.0f);
    // The last move was grounded, so this speed is taken; the two after it
    // keep it, whatever they are given.
    EXPECT_FALSE(c.SimpleMove(Vector3f(-7, 0, 9)));
    EXPECT_FALSE(c.SimpleMove(Vector3f(0, 0, -3)));
    EXPECT_FALSE(c.SimpleMove(Vector3f(100, 0, 0)));
    EXPECT_NEAR(Position(c).x, 0.1f - 3 * 7 * 0.02f, 1e-4f);
    EXPECT_NEAR(Position(c).z, 3 * 9 * 0.02f, 1e-4f);
    // Three steps of gravity: 0.1962, 0.3924 and 0.5886 per second, 0.02 each.
    EXPECT_NEAR(Position(c).y, 30.0f - 0.02f * (0.1962f + 0.3924f + 0.5886f), 1e-4f);
}

TEST_F(CharacterControllerTest, HitsAreRecordedOnlyWithAHandlerAndChildCollidersNeverBlock)
{
    Floor();
    Block("Wall", Vector3f(2, 2, 0), Vector3f(1, 4, 40));
    CharacterController& c = Character(Vector3f(0, 1.08f, 0));
    // A child collider in the way would stop it at once.
    Quelt::GameObject& child = Make("Child", Vector3f(0.8f, 1.08f, 0), &c.GetGameObject());
    Add<BoxCollider>(child);
    Moves(c, Vector3f(0.1f, -0.05f, 0), 3);
    EXPECT_TRUE(gHits.empty());
    EXPECT_NEAR(Position(c).x, 0.3f, 1e-4f);
    Recorder(c.GetGameObject());
    Moves(c, Vector3f(0.1f, -0.05f, 0), 10);
    // Every move lands on the floor; the moves that reach the wall hit it.
    ASSERT_FALSE(gHits.empty());
    int floors = 0, walls = 0;
    for (size_t i = 0; i < gHits.size(); ++i)
    {
        if (gHitNames[i] == "Floor")
        {
            ++floors;
            EXPECT_NEAR(gHits[i].normal.y, 1.0f, 1e-3f);
            EXPECT_NEAR(gHits[i].moveDirection.y, -1.0f, 1e-6f);
        }
        else if (gHitNames[i] == "Wall")
        {
            ++walls;
            EXPECT_NEAR(gHits[i].normal.x, -1.0f, 1e-3f);
            EXPECT_NEAR(gHits[i].point.x, 1.5f, 0.01f);
            EXPECT_NEAR(gHits[i].moveDirection.x, 1.0f, 1e-6f);
            EXPECT_NEAR(gHits[i].moveLength, 0.1f, 1e-6f);
        }
        else
            ADD_FAILURE() << gHitNames[i];
    }
    EXPECT_EQ(floors, 10);
    // The wall stops it at 0.92: reached in the move from 0.9.
    EXPECT_EQ(walls, 4);
    EXPECT_NEAR(Position(c).x, 0.92f, 0.005f);
}

// A stored controller at a version and slope limit.
struct StoredController
{
    int version = 1;
    float slope = 60;
    float radius = 0.3f;
    static const char* GetTypeString() { return "CharacterController"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(slope, "m_SlopeLimit");
        transfer.Transfer(radius, "m_Radius");
    }
};

TEST_F(CharacterControllerTest, OldDataLowersSteepSlopeLimitsTo45)
{
    struct Case
    {
        int version;
        float slope, expected;
    } cases[] = {{1, 60, 45}, {1, 30, 30}, {2, 60, 60}};
    for (const Case& c : cases)
    {
        CharacterController* controller = static_cast<CharacterController*>(
            Object::Produce(ClassID(CharacterController), 0, kMemBaseObject, kCreateObjectDefault));
        controller->Reset();
        StoredController stored;
        stored.version = c.version;
        stored.slope = c.slope;
        TypeTree tree(kMemTypeTree);
        std::vector<uint8_t> bytes;
        BuildStoredForm(stored, tree, bytes);
        ReadObjectBytesTolerantly(tree, bytes, *controller);
        EXPECT_EQ(controller->GetSlopeLimit(), c.expected) << c.version << " " << c.slope;
        DestroySingleObject(controller);
    }
}

TEST_F(CharacterControllerTest, SizesAtNoNumberOrHugeAreRefusedOrClampedAndNeverReachTheSweeps)
{
    Floor();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float radius, height;
        bool kept;
    } cases[] = {{nan, 2, true},     {0.5f, nan, true}, {-5, 2, true},       {inf, 2, false},
                 {0.5f, inf, false}, {1e30f, 2, false}, {0.5f, 1e30f, false}};
    float z = -18;
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message() << k.radius << " " << k.height);
        CharacterController& c = Character(Vector3f(0, 3, z));
        z += 5;
        LogCapture log;
        c.SetRadius(k.radius);
        c.SetHeight(k.height);
        EXPECT_EQ(c.GetKitController() != nullptr, k.kept);
        EXPECT_EQ(log.Contains("Character Controller radius and height must be finite numbers below 100000."), !k.kept);
        c.Move(Vector3f(0.1f, -0.5f, 0));
        const Vector3f p = Position(c);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        // Made anew from the stored sizes: refused again.
        c.SetCenter(Vector3f(0, 0, 0));
        if (!k.kept)
        {
            EXPECT_EQ(c.GetKitController(), nullptr);
        }
    }
    // A centre or a displacement at no number moves nothing.
    CharacterController& c = Character(Vector3f(0, 3, 20));
    EXPECT_EQ(c.Move(Vector3f(nan, 0, 0)), 0);
    EXPECT_EQ(Position(c).y, 3.0f);
    c.SetCenter(Vector3f(nan, 0, 0));
    EXPECT_EQ(c.GetKitController(), nullptr);
    EXPECT_EQ(c.Move(Vector3f(1, 0, 0)), 0);
}

TEST_F(CharacterControllerTest, DetectCollisionsSetsTheNoContactsBitButMovesStillCollide)
{
    Floor();
    CharacterController& c = Character(Vector3f(0, 3, 0));
    ASSERT_NE(c.GetShape(), nullptr);
    EXPECT_EQ(c.GetShape()->getSimulationFilterData().word2 & 16u, 0u);
    c.SetDetectCollisions(false);
    EXPECT_FALSE(c.GetDetectCollisions());
    EXPECT_EQ(c.GetShape()->getSimulationFilterData().word2 & 16u, 16u);
    // Recreated by a centre change, the bit stays.
    c.SetCenter(Vector3f(0, 0, 0));
    ASSERT_NE(c.GetShape(), nullptr);
    EXPECT_EQ(c.GetShape()->getSimulationFilterData().word2 & 16u, 16u);
    EXPECT_EQ(Moves(c, Vector3f(0, -0.5f, 0), 10), 4);
    EXPECT_NEAR(Position(c).y, 1.08f, 0.005f);
    // The shape names the controller for the filter and the queries.
    EXPECT_EQ(ColliderFromFilterData(c.GetShape()->getQueryFilterData()), static_cast<const void*>(&c));
    c.SetDetectCollisions(true);
    EXPECT_EQ(c.GetShape()->getSimulationFilterData().word2 & 16u, 0u);
}

TEST_F(CharacterControllerTest, RootMotionMovesWithGravityByItsWeightAndTakesTheRotation)
{
    CharacterController& c = Character(Vector3f(0, 10, 0));
    // In the air, dt 0.02: full gravity weight drops by dt * dt * -9.81.
    RootMotionRecord record{Vector3f(0.5f, 0.3f, 0), Quaternionf(0, 0.70710677f, 0, 0.70710677f), 1.0f, false};
    c.ApplyRootMotion(record);
    EXPECT_TRUE(record.handled);
    EXPECT_NEAR(Position(c).x, 0.5f, 1e-5f);
    EXPECT_NEAR(Position(c).y, 10.0f - 0.02f * 0.02f * 9.81f, 1e-5f);
    EXPECT_NEAR(c.GetGameObject().GetComponent<Transform>().GetRotation().y, 0.70710677f, 1e-6f);
    // Weight 0 keeps the record's own vertical motion; the rotation did not
    // move the controller.
    record.gravityWeight = -3.0f;
    record.handled = false;
    c.ApplyRootMotion(record);
    EXPECT_NEAR(Position(c).y, 10.0f - 0.02f * 0.02f * 9.81f + 0.3f, 1e-4f);
    EXPECT_NEAR(Position(c).x, 1.0f, 1e-5f);
    // A disabled controller leaves it to the animator.
    c.SetEnabled(false);
    record.handled = false;
    c.ApplyRootMotion(record);
    EXPECT_FALSE(record.handled);
}

TEST_F(CharacterControllerTest, ControllersBlockEachOtherUnlessTheirLayersIgnoreEachOther)
{
    Floor();
    CharacterController& a = Character(Vector3f(0, 1.08f, 0), "A");
    Character(Vector3f(2.5f, 1.08f, 0), "B");
    Block("Gate", Vector3f(6, 2, 0), Vector3f(1, 4, 10));
    Recorder(a.GetGameObject());
    Moves(a, Vector3f(0.1f, -0.05f, 0), 20);
    // Two radii and the skin short of the other's axis.
    EXPECT_NEAR(Position(a).x, 2.5f - 1.0f - 0.08f, 0.005f);
    EXPECT_EQ(std::count(gHitNames.begin(), gHitNames.end(), "B"), 6);
    // Layers 0 and 9 ignore each other: B and the gate on layer 9 let A by.
    manager->IgnoreLayerCollision(0, 9, true);
    m_Objects[2]->SetLayer(9);
    m_Objects[3]->SetLayer(9);
    gHitNames.clear();
    Moves(a, Vector3f(0.1f, -0.05f, 0), 50);
    EXPECT_NEAR(Position(a).x, 1.42f + 5.0f, 0.005f);
    EXPECT_EQ(std::count(gHitNames.begin(), gHitNames.end(), "B"), 0);
    EXPECT_EQ(std::count(gHitNames.begin(), gHitNames.end(), "Gate"), 0);
}

TEST_F(CharacterControllerTest, AddedBesideARendererTheCapsuleFitsItsBoundsAndKeepsItsCentre)
{
    Mesh* cube = MakeCubeMesh();
    Quelt::GameObject& go = Make("Boxy", Vector3f(0, 20, 0));
    MeshFilter& filter = Add<MeshFilter>(go);
    AddComponentByName(go, "MeshRenderer", nullptr);
    filter.SetSharedMesh(PPtr<Mesh>(cube->GetInstanceID()));
    AABB local;
    ASSERT_TRUE(CalculateLocalAABB(go, local));
    CharacterController& c = Add<CharacterController>(go);
    EXPECT_EQ(c.GetRadius(),
              std::max(local.GetCenter().x + local.GetExtent().x, local.GetCenter().z + local.GetExtent().z));
    EXPECT_EQ(c.GetHeight(), 2.0f * (local.GetCenter().y + local.GetExtent().y));
    EXPECT_EQ(c.GetCenter().y, 0.0f);
    // Without a renderer: 0.5 and 2.
    CharacterController& bare = Add<CharacterController>(Make("Bare"));
    EXPECT_EQ(bare.GetRadius(), 0.5f);
    EXPECT_EQ(bare.GetHeight(), 2.0f);
    DestroyObjectHighLevel(&go);
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), &go));
    DestroySingleObject(cube);
}
} // namespace
