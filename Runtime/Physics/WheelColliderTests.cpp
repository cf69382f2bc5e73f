// Wheel colliders and the vehicle registry. The friction curve and the tire
// model against values worked by hand; the registry's totals, numbers and
// tags; and cars over the Bullet kit whose resting height, sprung masses,
// wheel spin and speed are worked out from the springs, the masses and the
// torques (floor top at y = 0, wheel radius 0.5, suspension distance 0.3,
// target 0.5, spring 35000 unless a case says other).
#include "Runtime/Physics/CollisionFiltering.h"
#include "Runtime/Physics/PhysicsComponentsForTests.h"
#include "Runtime/Physics/Vehicles.h"
#include "Runtime/Physics/WheelCollider.h"
#include "Tests/Support/LogCapture.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float kG = 9.81f;

TEST(WheelFrictionCurve, TheDefaultForwardCurveRisesToItsExtremumAndFallsToItsAsymptote)
{
    WheelFrictionCurve forward; // 0.4, 1, 0.8, 0.5, 1
    const struct
    {
        float slip, value;
    } cases[] = {{0.0f, 0.0f}, {0.2f, 0.625f}, {0.4f, 1.0f},     {0.6f, 0.75f},
                 {0.8f, 0.5f}, {3.0f, 0.5f},   {-0.2f, -0.625f}, {-0.6f, -0.75f}};
    for (const auto& c : cases)
        EXPECT_NEAR(forward.Evaluate(c.slip), c.value, 1e-6f) << c.slip;
}

TEST(WheelFrictionCurve, TheTireForceScalesTheCurvesByTheLoadAndSharesGripPastTheFrictionCircle)
{
    WheelFrictionCurve curves[2];
    curves[1].m_ExtremumSlip = 0.2f, curves[1].m_ExtremumValue = 1.0f, curves[1].m_AsymptoteSlip = 0.5f,
    curves[1].m_AsymptoteValue = 0.75f;
    const struct
    {
        const char* what;
        float longSlip, latSlip, stiffnessForward;
        float longForce, latForce; // load 1000
    } cases[] = {
        // f = 0.625, g = 0: inside the circle (k = 0.39).
        {"forward only", 0.2f, 0.0f, 1.0f, 625.0f, 0.0f},
        // f = g = 0.625: k = 0.78, still inside; lateral against the slip.
        {"both inside", 0.2f, 0.1f, 1.0f, 625.0f, -625.0f},
        // f = g = 1: k = 2, both divided by the square root of 2.
        {"both at the extremum", 0.4f, 0.2f, 1.0f, 707.10678f, -707.10678f},
        {"the forward stiffness scales", 0.2f, 0.0f, 2.0f, 1250.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        curves[0].m_Stiffness = c.stiffnessForward;
        float torque = 1, longForce = 1, latForce = 1, align = 1;
        ComputeWheelTireForce(curves, 1, c.longSlip, c.latSlip, 0, 0, 0.5f, 2.0f, 1000, 1, 1000, kG, 1 / kG, torque,
                              longForce, latForce, align);
        EXPECT_NEAR(longForce, c.longForce, 0.05f) << c.what;
        EXPECT_NEAR(latForce, c.latForce, 0.05f) << c.what;
        EXPECT_NEAR(torque, -0.5f * c.longForce, 0.05f) << c.what;
        EXPECT_EQ(align, 0.0f) << c.what;
    }
    // A curve without an extremum takes no part in the circle (no division by 0).
    curves[0].m_Stiffness = 1;
    curves[1].m_ExtremumValue = 0;
    float torque, longForce, latForce, align;
    ComputeWheelTireForce(curves, 1, 0.4f, 0.1f, 0, 0, 0.5f, 2.0f, 1000, 1, 1000, kG, 1 / kG, torque, longForce,
                          latForce, align);
    EXPECT_TRUE(std::isfinite(latForce));
    EXPECT_NEAR(longForce, 1000.0f, 0.05f);
}

TEST(VehicleKit, SprungMassesBalanceTheBodyAboutItsCentreOfMass)
{
    using PhysicsKit::Vec3;
    float m[4];
    // A rectangle: a quarter each.
    const Vec3 square[4] = {{-1, 0, 1.5f}, {1, 0, 1.5f}, {-1, 0, -1.5f}, {1, 0, -1.5f}};
    PhysicsKit::VehicleComputeSprungMasses(4, square, Vec3{}, 1000, 1, m);
    for (float v : m)
        EXPECT_NEAR(v, 250.0f, 0.01f);
    // Front axle 1 ahead, rear 3 behind: the front carries 3/4.
    const Vec3 shifted[4] = {{-1, 0, 1}, {1, 0, 1}, {-1, 0, -3}, {1, 0, -3}};
    PhysicsKit::VehicleComputeSprungMasses(4, shifted, Vec3{}, 1000, 1, m);
    EXPECT_NEAR(m[0], 375.0f, 0.01f);
    EXPECT_NEAR(m[2], 125.0f, 0.01f);
    // Two wheels on a line; one wheel carries all.
    const Vec3 line[2] = {{0, 0, 1}, {0, 0, -3}};
    PhysicsKit::VehicleComputeSprungMasses(2, line, Vec3{}, 800, 1, m);
    EXPECT_NEAR(m[0], 600.0f, 0.01f);
    EXPECT_NEAR(m[1], 200.0f, 0.01f);
    PhysicsKit::VehicleComputeSprungMasses(1, line, Vec3{}, 800, 1, m);
    EXPECT_NEAR(m[0], 800.0f, 0.01f);
}

// The registry over the recording kit's scene, with vehicles that have no
// actor (the step casts no ray for them).
class VehicleRegistryTest : public RecordingKitTest
{
protected:
    PhysicsKit::VehicleNoDrive* Vehicle(uint32_t wheels)
    {
        PhysicsKit::VehicleNoDrive* v = PhysicsKit::VehicleNoDrive::allocate(wheels);
        m_Results.emplace_back(wheels);
        m_Number.push_back(RegisterVehicle(v, wheels, m_Results.back().data()));
        return v;
    }
    static uint32_t Tag(const PhysicsKit::VehicleNoDrive& v)
    {
        return v.mWheelsSimData.getSceneQueryFilterData(0).word2 >> 16;
    }
    std::vector<std::vector<PhysicsKit::WheelQueryResult>> m_Results;
    std::vector<int> m_Number;
};

TEST_F(VehicleRegistryTest, TotalsRoundUpToFourAndFallBackWhenVehiclesLeave)
{
    ASSERT_EQ(GetVehicleCount(), 0u);
    PhysicsKit::VehicleNoDrive* four = Vehicle(4);
    EXPECT_EQ(GetVehicleWheelTotal(), 4u);
    PhysicsKit::VehicleNoDrive* three = Vehicle(3);
    EXPECT_EQ(GetVehicleWheelTotal(), 8u);
    EXPECT_EQ(m_Number[1], 1);
    UnregisterVehicle(1);
    three->release();
    EXPECT_EQ(GetVehicleWheelTotal(), 4u);
    UnregisterVehicle(0);
    four->release();
    EXPECT_EQ(GetVehicleWheelTotal(), 0u);
    EXPECT_EQ(GetVehicleCount(), 0u);
}

TEST_F(VehicleRegistryTest, TheLastVehicleTakesAFreedNumberAndItsTagAtTheNextStep)
{
    PhysicsKit::VehicleNoDrive* a = Vehicle(4);
    Vehicle(4);
    PhysicsKit::VehicleNoDrive* c = Vehicle(4);
    StepVehicles(0.02f);
    EXPECT_EQ(Tag(*c), 3u);
    UnregisterVehicle(0);
    a->release();
    EXPECT_EQ(GetVehicle(0), c);
    EXPECT_EQ(Tag(*c), 3u); // not before the step
    StepVehicles(0.02f);
    EXPECT_EQ(Tag(*c), 1u);
    // Only the low half of word 2 is the shape's own.
    PhysicsKit::FilterData data = c->mWheelsSimData.getSceneQueryFilterData(1);
    data.word2 = 0x12345u;
    c->mWheelsSimData.setSceneQueryFilterData(1, data);
    MarkVehicleDirty(0);
    StepVehicles(0.02f);
    EXPECT_EQ(c->mWheelsSimData.getSceneQueryFilterData(1).word2, (1u << 16) | 0x2345u);
}

TEST_F(VehicleRegistryTest, TheRaycastBufferGrowsWithThirtyTwoSpareOnceTheWheelsOutnumberIt)
{
    EXPECT_EQ(GetVehicleRaycastCapacity(), 128u);
    for (int i = 0; i < 32; ++i)
        Vehicle(4);
    StepVehicles(0.02f);
    EXPECT_EQ(GetVehicleRaycastCapacity(), 128u);
    Vehicle(4); // 132 wheels
    EXPECT_EQ(GetVehicleRaycastCapacity(), 128u);
    StepVehicles(0.02f);
    EXPECT_EQ(GetVehicleRaycastCapacity(), 164u);
}

// Cars over the Bullet kit.
class WheelColliderTest : public PhysicsComponentsTest
{
protected:
    static void SetUpTestSuite()
    {
        PhysicsComponentsTest::SetUpTestSuite();
        WheelCollider::InitializeClass();
        Quelt::GameObject::InitializeMessageHandlers();
    }
    void SetUp() override
    {
        PhysicsComponentsTest::SetUp();
        RunOnTheBulletKit();
    }
    void Floor()
    {
        Quelt::GameObject& go = Make("Floor", Vector3f(0, -0.5f, 0));
        go.GetComponent<Transform>().SetLocalScale(Vector3f(200, 1, 200));
        Add<BoxCollider>(go);
    }
    // A body of the mass with a small box and a wheel at each corner
    // (x = +-1, z = +-1.5, at the body's height).
    Rigidbody& Car(const Vector3f& position, float mass, std::vector<WheelCollider*>& wheels)
    {
        Quelt::GameObject& go = Make("Car", position);
        Rigidbody& body = Add<Rigidbody>(go);
        Quelt::GameObject& box = Make("Box", position, &go);
        box.GetComponent<Transform>().SetLocalScale(Vector3f(1.6f, 0.4f, 3.0f));
        Add<BoxCollider>(box);
        body.SetMass(mass);
        for (const Vector3f& at :
             {Vector3f(-1, 0, 1.5f), Vector3f(1, 0, 1.5f), Vector3f(-1, 0, -1.5f), Vector3f(1, 0, -1.5f)})
            wheels.push_back(&Wheel(go, at));
        return body;
    }
    WheelCollider& Wheel(Quelt::GameObject& parent, const Vector3f& local)
    {
        Quelt::GameObject& go = Make("Wheel", Vector3f(0, 0, 0), &parent);
        go.GetComponent<Transform>().SetLocalPosition(local);
        return Add<WheelCollider>(go);
    }
    void Steps(int n)
    {
        for (int i = 0; i < n; ++i)
            manager->FixedStep();
    }
    static float Height(const Rigidbody& body)
    {
        return body.GetGameObject().GetComponent<Transform>().GetPosition().y;
    }
};

TEST_F(WheelColliderTest, ACarSettlesWhereItsSpringsCarryTheSprungMassesOnTheFloor)
{
    Floor();
    std::vector<WheelCollider*> wheels;
    Rigidbody& car = Car(Vector3f(0, 0.75f, 0), 1000, wheels);
    for (WheelCollider* w : wheels)
        EXPECT_NEAR(w->GetSprungMass(), 250.0f, 0.01f);
    Steps(99);
    // The spring's target is the rest position as a fraction t of the
    // suspension distance: the car rests at R + (1 - t) D whatever the
    // spring's strength (this once asserted R + D - m g / k, a spring whose
    // free length was full droop).
    EXPECT_NEAR(Height(car), 0.5f + (1.0f - 0.5f) * 0.3f, 0.003f);
    EXPECT_NEAR(car.GetVelocity().y, 0.0f, 0.01f);
    for (WheelCollider* w : wheels)
    {
        EXPECT_TRUE(w->IsGrounded());
        WheelGroundHit hit;
        ASSERT_TRUE(w->GetGroundHit(hit));
        EXPECT_NEAR(hit.force, 250.0f * kG, 250.0f * kG * 0.01f);
        // Bullet's box answers rays within its margin of the face.
        EXPECT_NEAR(hit.point.y, 0.0f, 2e-3f);
        EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
        EXPECT_NEAR(hit.forwardDir.z, 1.0f, 1e-3f);
        EXPECT_NEAR(hit.sidewaysDir.x, 1.0f, 1e-3f);
        ASSERT_NE(hit.collider, nullptr);
        EXPECT_EQ(hit.collider->GetGameObject().GetName(), std::string("Floor"));
        // The wheel's centre rests a radius above the floor.
        Vector3f position;
        Quaternionf rotation;
        w->GetWorldPose(position, rotation);
        EXPECT_NEAR(position.y, 0.5f, 0.003f);
    }
}

TEST_F(WheelColliderTest, TheSpringsTargetIsTheRestPositionWhateverItsStrength)
{
    struct Case
    {
        float target, spring, distance;
    } cases[] = {
        {0.5f, 35000, 0.3f}, {0.2f, 35000, 0.3f}, {0.8f, 35000, 0.3f}, {0.5f, 90000, 0.3f}, {0.5f, 35000, 0.5f}};
    // One car on a floor of its own each, far apart.
    std::vector<Rigidbody*> cars;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const float x = 300.0f * float(i);
        Quelt::GameObject& floor = Make("Floor", Vector3f(x, -0.5f, 0));
        floor.GetComponent<Transform>().SetLocalScale(Vector3f(200, 1, 200));
        Add<BoxCollider>(floor);
        std::vector<WheelCollider*> wheels;
        cars.push_back(&Car(Vector3f(x, 0.75f, 0), 1000, wheels));
        for (WheelCollider* w : wheels)
        {
            JointSpring spring = w->GetSuspensionSpring();
            spring.spring = cases[i].spring;
            spring.targetPosition = cases[i].target;
            w->SetSuspensionSpring(spring);
            w->SetSuspensionDistance(cases[i].distance);
        }
    }
    Steps(150);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "target " << c.target << " spring " << c.spring << " distance "
                                        << c.distance);
        EXPECT_NEAR(Height(*cars[i]), 0.5f + (1.0f - c.target) * c.distance, 0.005f);
        EXPECT_NEAR(cars[i]->GetVelocity().y, 0.0f, 0.01f);
    }
}

TEST_F(WheelColliderTest, MotorTorqueSpeedsTheCarUpAndTheWheelsRollWithIt)
{
    Floor();
    std::vector<WheelCollider*> wheels;
    Rigidbody& car = Car(Vector3f(0, 0.75f, 0), 1000, wheels);
    Steps(100);
    for (WheelCollider* w : wheels)
        w->SetMotorTorque(250);
    // Four wheels of radius 0.5 push with 4 x 250 / 0.5 = 2000 N against the
    // body and the wheels' inertia (4 x 2.5 / 0.25 = 40 kg more): 1.92 m/s^2.
    float last = 0;
    for (int second = 1; second <= 2; ++second)
    {
        Steps(50);
        const float speed = car.GetVelocity().z;
        EXPECT_GT(speed, last);
        EXPECT_NEAR(speed, 1.923f * float(second), 0.15f * float(second));
        last = speed;
    }
    // Rolling with a small slip: rpm near v / R / 2 pi x 60.
    const float rolling = last / 0.5f / 6.2831855f * 60.0f;
    EXPECT_NEAR(wheels[0]->GetRpm(), rolling, rolling * 0.1f);
    EXPECT_NEAR(car.GetVelocity().x, 0.0f, 0.01f);
    WheelGroundHit hit;
    ASSERT_TRUE(wheels[0]->GetGroundHit(hit));
    EXPECT_GT(hit.forwardSlip, 0.0f);
}

TEST_F(WheelColliderTest, AWheelInTheAirSpinsUpUnderDriveTorqueAgainstItsDampingAndBrakesToAStop)
{
    std::vector<WheelCollider*> wheels;
    Rigidbody& car = Car(Vector3f(0, 50, 0), 1000, wheels);
    car.SetUseGravity(false);
    WheelCollider& w = *wheels[0];
    w.SetMass(1);             // moment of inertia 0.5 x 1 x 0.5^2 = 0.125
    w.SetWheelDampingRate(0); // stored as 0.001
    EXPECT_EQ(w.GetWheelDampingRate(), 0.001f);
    w.SetMotorTorque(5);
    Steps(50);
    EXPECT_FALSE(w.IsGrounded());
    // omega = T / c (1 - exp(-c t / I)) after t = 1.
    const float omega = 5.0f / 0.001f * (1.0f - std::exp(-0.001f * 1.0f / 0.125f));
    EXPECT_NEAR(w.GetRpm(), omega / 6.2831855f * 60.0f, 0.5f);
    // 10 N m brakes 80 rad/s^2: stopped within half a second, not reversed.
    w.SetMotorTorque(0);
    w.SetBrakeTorque(10);
    Steps(50);
    EXPECT_EQ(w.GetRpm(), 0.0f);
    EXPECT_EQ(w.GetBrakeTorque(), 10.0f);
}

TEST_F(WheelColliderTest, SlotsAreReusedTheTwentyFirstWheelIsRefusedAndAddingResetsTorques)
{
    std::vector<WheelCollider*> wheels;
    Rigidbody& car = Car(Vector3f(0, 50, 0), 1000, wheels);
    ASSERT_NE(car.GetVehicle(), nullptr);
    EXPECT_EQ(car.GetVehicle()->getNbWheels(), 4u);
    EXPECT_EQ(GetVehicleCount(), 1u);
    EXPECT_EQ(GetVehicleWheelTotal(), 4u);
    // Steer clamps, tiny angles are none.
    const struct
    {
        float set, get;
    } steer[] = {{30, 30}, {400, 360}, {-500, -360}, {0.000001f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& s : steer)
    {
        wheels[0]->SetSteerAngle(s.set);
        EXPECT_NEAR(wheels[0]->GetSteerAngle(), s.get, 1e-3f) << s.set;
    }
    wheels[1]->SetMass(0);
    EXPECT_EQ(wheels[1]->GetMass(), 0.00001f);

    // A removed wheel leaves a disabled slot; the next wheel takes it.
    wheels[2]->SetEnabled(false);
    EXPECT_EQ(wheels[2]->GetWheelIndex(), -1);
    EXPECT_EQ(car.GetVehicle()->getNbWheels(), 4u);
    EXPECT_TRUE(car.GetVehicle()->mWheelsSimData.getIsWheelDisabled(2));
    WheelCollider& again = Wheel(car.GetGameObject(), Vector3f(0, 0, 3));
    EXPECT_EQ(again.GetWheelIndex(), 2);
    EXPECT_EQ(car.GetVehicle()->getNbWheels(), 4u);

    // Sub-steps: refused without all three above 0; a new wheel brings back 5, 5, 1.
    {
        LogCapture log;
        wheels[0]->ConfigureVehicleSubsteps(5, 0, 15);
        EXPECT_TRUE(log.Contains("Invalid configuration of vehicle substeps."));
    }
    wheels[0]->ConfigureVehicleSubsteps(5, 12, 15);
    EXPECT_EQ(car.GetVehicle()->mWheelsSimData.mLowForwardSpeedSubStepCount, 12u);
    wheels[0]->SetMotorTorque(100);
    wheels[1]->SetBrakeTorque(50);
    wheels[3]->SetSteerAngle(20);
    WheelCollider& fifth = Wheel(car.GetGameObject(), Vector3f(0, 0, -3));
    EXPECT_EQ(fifth.GetWheelIndex(), 4);
    EXPECT_EQ(car.GetVehicle()->getNbWheels(), 5u);
    EXPECT_EQ(car.GetVehicle()->mWheelsSimData.mLowForwardSpeedSubStepCount, 5u);
    EXPECT_EQ(car.GetVehicle()->mWheelsSimData.mHighForwardSpeedSubStepCount, 1u);
    EXPECT_EQ(wheels[0]->GetMotorTorque(), 0.0f);
    EXPECT_EQ(wheels[1]->GetBrakeTorque(), 0.0f);
    EXPECT_EQ(wheels[3]->GetSteerAngle(), 0.0f);
    EXPECT_EQ(GetVehicleCount(), 1u);
    // (4 + 5 + 3) rounded down, then less the old 4: 8.
    EXPECT_EQ(GetVehicleWheelTotal(), 8u);
    EXPECT_EQ(car.GetVehicleIndex(), 0);

    for (int i = 5; i < 20; ++i)
        Wheel(car.GetGameObject(), Vector3f(0, 0, float(i)));
    EXPECT_EQ(car.GetVehicle()->getNbWheels(), 20u);
    LogCapture log;
    WheelCollider& extra = Wheel(car.GetGameObject(), Vector3f(0, 0, 30));
    EXPECT_TRUE(log.Contains("Could not create wheel collider.  Maximum number of wheels per actor is 20."));
    EXPECT_EQ(extra.GetWheelIndex(), -1);
    EXPECT_EQ(car.GetVehicle()->getNbWheels(), 20u);
}

TEST_F(WheelColliderTest, WithoutABodyTheWheelWarnsAndAnswersItsOutsideValues)
{
    LogCapture log;
    Quelt::GameObject& go = Make("Lone", Vector3f(0, 1, 0));
    WheelCollider& w = Add<WheelCollider>(go);
    EXPECT_TRUE(log.Contains("WheelCollider requires an attached Rigidbody to function."));
    w.SetMotorTorque(100);
    EXPECT_EQ(w.GetMotorTorque(), 0.0f);
    EXPECT_FALSE(w.IsGrounded());
    WheelGroundHit hit;
    hit.force = 7;
    EXPECT_FALSE(w.GetGroundHit(hit));
    EXPECT_EQ(hit.force, 7.0f);
    Vector3f position(1, 2, 3);
    Quaternionf rotation = Quaternionf::identity();
    w.GetWorldPose(position, rotation);
    EXPECT_EQ(position, Vector3f(1, 2, 3));
    EXPECT_EQ(w.GetRpm(), 0.0f);
    EXPECT_EQ(w.GetSprungMass(), 0.0f);
}

TEST_F(WheelColliderTest, TheYScaleSizesTheWheelAndItsTravel)
{
    Quelt::GameObject& go = Make("Car", Vector3f(0, 50, 0));
    Rigidbody& body = Add<Rigidbody>(go);
    Quelt::GameObject& wheelObject = Make("Wheel", Vector3f(0, 50, 0), &go);
    wheelObject.GetComponent<Transform>().SetLocalScale(Vector3f(1, 2, 1));
    WheelCollider& w = Add<WheelCollider>(wheelObject);
    ASSERT_NE(body.GetVehicle(), nullptr);
    const PhysicsKit::VehicleWheelsSimData& data = body.GetVehicle()->mWheelsSimData;
    EXPECT_FLOAT_EQ(data.getWheelData(0).radius, 1.0f);
    EXPECT_FLOAT_EQ(data.getSuspensionData(0).maxCompression + data.getSuspensionData(0).maxDroop, 0.6f);
    // Rest 0.3 below the centre, force point a radius further down.
    EXPECT_NEAR(data.getWheelCentreOffset(0).y, -0.3f, 1e-5f);
    EXPECT_NEAR(data.getSuspForceAppPointOffset(0).y, -1.3f, 1e-5f);
    EXPECT_EQ(w.GetWheelIndex(), 0);
}

TEST_F(WheelColliderTest, AWheelOnADestroyedColliderIsInTheAirUntilTheNextRaycast)
{
    Quelt::GameObject& ground = Make("Ground", Vector3f(0, -0.5f, 0));
    ground.GetComponent<Transform>().SetLocalScale(Vector3f(50, 1, 50));
    BoxCollider& box = Add<BoxCollider>(ground);
    std::vector<WheelCollider*> wheels;
    Car(Vector3f(0, 0.75f, 0), 1000, wheels);
    Steps(5);
    ASSERT_TRUE(wheels[0]->IsGrounded());
    box.SetEnabled(false);
    EXPECT_FALSE(wheels[0]->IsGrounded());
    WheelGroundHit hit;
    EXPECT_FALSE(wheels[0]->GetGroundHit(hit));
}

TEST_F(WheelColliderTest, ValuesAtNoNumberNeverReachTheBodysMotion)
{
    Floor();
    std::vector<WheelCollider*> wheels;
    Rigidbody& car = Car(Vector3f(0, 0.75f, 0), 1000, wheels);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    JointSpring spring;
    spring.spring = nan;
    spring.damper = nan;
    spring.targetPosition = 0.5f;
    wheels[0]->SetSuspensionSpring(spring);
    wheels[1]->SetRadius(nan);
    wheels[2]->SetMotorTorque(std::numeric_limits<float>::infinity());
    Steps(20);
    const Vector3f v = car.GetVelocity();
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    EXPECT_TRUE(std::isfinite(Height(car)));
}
TEST_F(WheelColliderTest, StoredValuesAtNoNumberOrHugeMakeNoWheel)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        void (*spoil)(WheelCollider&, float);
        float value;
    } cases[] = {
        {"radius at no number", [](WheelCollider& w, float v) { w.SetRadius(v); }, nan},
        {"huge radius", [](WheelCollider& w, float v) { w.SetRadius(v); }, 1e30f},
        {"infinite suspension distance", [](WheelCollider& w, float v) { w.SetSuspensionDistance(v); }, inf},
        {"spring at no number",
         [](WheelCollider& w, float v)
         {
             JointSpring s = w.GetSuspensionSpring();
             s.spring = v;
             w.SetSuspensionSpring(s);
         },
         nan},
        {"target at no number",
         [](WheelCollider& w, float v)
         {
             JointSpring s = w.GetSuspensionSpring();
             s.targetPosition = v;
             w.SetSuspensionSpring(s);
             w.CheckConsistency();
         },
         nan},
        {"huge wheel mass", [](WheelCollider& w, float v) { w.SetMass(v); }, 1e30f},
        {"infinite friction extremum",
         [](WheelCollider& w, float v)
         {
             WheelFrictionCurve c = w.GetForwardFriction();
             c.m_ExtremumValue = v;
             w.SetForwardFriction(c);
         },
         inf},
    };
    float x = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Quelt::GameObject& go = Make(c.what, Vector3f(x += 5, 50, 0));
        Rigidbody& body = Add<Rigidbody>(go);
        WheelCollider& w = Add<WheelCollider>(go);
        ASSERT_EQ(w.GetWheelIndex(), 0);
        c.spoil(w, c.value);
        LogCapture log;
        // As after loading: the wheel is made anew from what it stores.
        w.Create(nullptr);
        EXPECT_TRUE(
            log.Contains("WheelCollider settings must be finite numbers, sizes below 100000: no wheel is made."));
        EXPECT_EQ(w.GetWheelIndex(), -1);
        EXPECT_EQ(body.GetVehicle(), nullptr);
    }
    EXPECT_EQ(GetVehicleCount(), 0u);
    Steps(2);
}

TEST_F(WheelColliderTest, TheCarsOwnShapesNeverStopItsRaysAndNewShapesTakeItsTag)
{
    Floor();
    std::vector<WheelCollider*> wheels;
    Rigidbody& car = Car(Vector3f(0, 0.75f, 0), 1000, wheels);
    // A wide roof across every wheel's ray, added after the wheels.
    Quelt::GameObject& roof = Make("Roof", Vector3f(0, 1.0f, 0), &car.GetGameObject());
    roof.GetComponent<Transform>().SetLocalScale(Vector3f(3, 0.1f, 4));
    BoxCollider& box = Add<BoxCollider>(roof);
    car.SetMass(1000);
    Steps(100);
    EXPECT_EQ(box.GetShape()->getQueryFilterData().word2 >> 16, uint32_t(car.GetVehicleIndex() + 1));
    // At rest where the springs' target puts it: R + (1 - t) D.
    EXPECT_NEAR(Height(car), 0.5f + (1.0f - 0.5f) * 0.3f, 0.003f);
    WheelGroundHit hit;
    ASSERT_TRUE(wheels[0]->GetGroundHit(hit));
    EXPECT_EQ(hit.collider->GetGameObject().GetName(), std::string("Floor"));
}

TEST_F(WheelColliderTest, MassChangesShareOutAgainAndALeavingVehicleRenumbersTheLast)
{
    std::vector<WheelCollider*> first, second;
    Rigidbody& a = Car(Vector3f(0, 50, 0), 1000, first);
    Rigidbody& b = Car(Vector3f(10, 50, 0), 1000, second);
    EXPECT_EQ(a.GetVehicleIndex(), 0);
    EXPECT_EQ(b.GetVehicleIndex(), 1);
    b.SetMass(2000);
    for (WheelCollider* w : second)
        EXPECT_NEAR(w->GetSprungMass(), 500.0f, 0.01f);
    // Moving a wheel's centre forward shifts the share toward it.
    second[0]->SetCenter(Vector3f(0, 0, 0)); // its own object stays at the corner
    EXPECT_NEAR(second[0]->GetSprungMass() + second[1]->GetSprungMass() + second[2]->GetSprungMass() +
                    second[3]->GetSprungMass(),
                2000.0f, 0.1f);
    for (WheelCollider* w : first)
        w->SetEnabled(false);
    EXPECT_EQ(a.GetVehicle(), nullptr);
    EXPECT_EQ(a.GetVehicleIndex(), -1);
    EXPECT_EQ(GetVehicleCount(), 1u);
    EXPECT_EQ(b.GetVehicleIndex(), 0);
    EXPECT_EQ(GetVehicle(0), b.GetVehicle());
    Steps(1);
    EXPECT_EQ(b.GetVehicle()->mWheelsSimData.getSceneQueryFilterData(0).word2 >> 16, 1u);
    // The body's own colliders carry the new tag too.
    PhysicsKit::Shape* shapes[4];
    ASSERT_GE(b.GetActor()->getShapes(shapes, 4, 0), 1u);
    EXPECT_EQ(shapes[0]->getQueryFilterData().word2 >> 16, 1u);
}
TEST_F(WheelColliderTest, SteeredFrontWheelsTurnTheCarRightAndBrakesStopIt)
{
    Floor();
    std::vector<WheelCollider*> wheels;
    Rigidbody& car = Car(Vector3f(0, 0.75f, 0), 1000, wheels);
    Steps(50);
    for (WheelCollider* w : wheels)
        w->SetMotorTorque(250);
    Steps(100);
    for (WheelCollider* w : wheels)
        w->SetMotorTorque(0);
    // A positive angle turns the front wheels' forward (0, 0, 1) toward +x.
    wheels[0]->SetSteerAngle(15);
    wheels[1]->SetSteerAngle(15);
    Steps(50);
    EXPECT_GT(car.GetVelocity().x, 0.2f);
    EXPECT_GT(car.GetAngularVelocity().y, 0.1f);
    Vector3f position;
    Quaternionf rotation;
    wheels[0]->GetWorldPose(position, rotation);
    // The wheel's axle (its x axis, which the spin keeps) turns with the
    // steer and the car's yaw: (cos a, 0, -sin a) for a turn to the right.
    const Vector3f axle = RotateVectorByQuat(rotation, Vector3f(1, 0, 0));
    EXPECT_LT(axle.z, -0.2f);
    EXPECT_NEAR(axle.y, 0.0f, 0.05f);
    for (WheelCollider* w : wheels)
    {
        w->SetSteerAngle(0);
        w->SetBrakeTorque(1500);
    }
    Steps(150);
    EXPECT_NEAR(Magnitude(car.GetVelocity()), 0.0f, 0.05f);
    EXPECT_EQ(wheels[2]->GetRpm(), 0.0f);
}

TEST_F(WheelColliderTest, ALayerChangeReachesTheWheelsRayFilter)
{
    std::vector<WheelCollider*> wheels;
    Rigidbody& car = Car(Vector3f(0, 50, 0), 1000, wheels);
    const PhysicsKit::VehicleWheelsSimData& data = car.GetVehicle()->mWheelsSimData;
    EXPECT_EQ(data.getSceneQueryFilterData(1).word0, 0u);
    EXPECT_EQ(ColliderFromFilterData(data.getSceneQueryFilterData(1)), wheels[1]);
    wheels[1]->GetGameObject().SetLayer(9);
    EXPECT_EQ(data.getSceneQueryFilterData(1).word0, 9u);
    EXPECT_EQ(data.getSceneQueryFilterData(0).word0, 0u);
}
} // namespace
