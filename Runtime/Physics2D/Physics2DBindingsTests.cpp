// The Physics2D and collider calls as scripts make them, under the embedded
// runtime with the engine and test assemblies.
#include "Runtime/Mono/ScriptBehavioursForTests.h"
#include "Runtime/Mono/ScriptingArguments.h"
#include "Runtime/Physics2D/Effectors2D.h"
#include "Runtime/Physics2D/Joints2D.h"
#include "Runtime/Physics2D/Physics2DScripting.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"
#include "Tests/Support/LogCapture.h"

#include <cstddef>
#include <sstream>
#include <vector>
#include "Runtime/Physics2D/Rigidbody2D.h"

namespace physics2d_bindings_tests
{
// Gives each test its own physics manager and settings object in place of the process-wide ones,
// then puts the earlier settings back. Objects made by a test are listed in m_Made and destroyed
// at the end. The tests call script methods that return their findings as one line of text, and
// compare it with the expected line or with the native components.
class Physics2DBindingsTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        // The base class may skip the test. Returning here leaves m_Physics false, so TearDown
        // knows that nothing below was set up.
        if (IsSkipped())
            return;
        Collider2D::InitializeClass();
        // Taken before the context is changed, as this is the only record of what has to be
        // restored.
        m_SavedSettings = GetManagerPtrFromContext(ManagerContext::kPhysics2DSettings);
        // Class cleanup comes before the manager is destroyed, and class initialization after a
        // new one is created. TearDown takes things down in the same order.
        Physics2DSettings::CleanupClass();
        DestroyPhysicsManager2D();
        CreatePhysicsManager2D();
        Physics2DSettings::InitializeClass();
        m_Settings = static_cast<Physics2DSettings*>(
            Object::Produce(ClassID(Physics2DSettings), 0, kMemBaseObject, kCreateObjectDefault));
        m_Settings->Reset();
        // Registered before AwakeFromLoad, so that code looking up the settings during that call
        // already finds this object.
        SetManagerInContext(ManagerContext::kPhysics2DSettings, m_Settings);
        m_Settings->AwakeFromLoad(kAwakeDefault);
        RegisterPhysics2DInternalCalls();
        // Set last, once there is a complete setup for TearDown to undo.
        m_Physics = true;
    }
    void TearDown() override
    {
        if (m_Physics)
        {
            // The objects go first, while the manager and settings their components worked with
            // still exist.
            for (Quelt::GameObject* go : m_Made)
                DestroyObjectHighLevel(go);
            // The old settings return to the context before the test's own are destroyed, so the
            // context never refers to a deleted object.
            SetManagerInContext(ManagerContext::kPhysics2DSettings, m_SavedSettings);
            DestroySingleObject(m_Settings);
            Physics2DSettings::CleanupClass();
            DestroyPhysicsManager2D();
        }
        // Runs for skipped tests too, matching the base SetUp that ran before the skip was seen.
        ScriptBehaviourTest::TearDown();
    }
    // Makes a named object with one collider, added by its script-visible type name. The position
    // is set before the component is added, so the collider starts out in its final place.
    // TearDown destroys the object, so the returned reference must not be used after that.
    template <class T> T& Collider(const char* name, const char* type, const Vector3f& position)
    {
        Quelt::GameObject& go = CreateGameObject(name);
        m_Made.push_back(&go);
        go.GetComponent<Transform>().SetPosition(position);
        QueltStr error;
        EXPECT_NE(AddComponentByName(go, type, &error), nullptr) << error.c_str();
        return *go.QueryComponent<T>();
    }
    // Expects that no exception leaves the script method. Tests about errors therefore rely on the
    // script catching them and returning their names and messages as text. A null result becomes
    // "<null>" so that it shows up in the comparison.
    static std::string Call(const char* method, const ScriptingArguments& arguments = ScriptingArguments())
    {
        MonoException* exception = nullptr;
        MonoObject* result = CallTestMethod("Physics2DScripts", method, arguments, &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result != nullptr ? TestString(result) : std::string("<null>");
    }
    static std::string CallJoints(const char* method, const ScriptingArguments& arguments)
    {
        MonoException* exception = nullptr;
        MonoObject* result = CallTestMethod("Joints2DScripts", method, arguments, &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result != nullptr ? TestString(result) : std::string("<null>");
    }
    static ScriptingArguments With(Object* a, Object* b = nullptr)
    {
        ScriptingArguments arguments;
        arguments.AddObject(Scripting::ScriptingWrapperFor(a));
        // A missing second object adds no argument at all, rather than a null one, so the list
        // fits script methods with a single parameter.
        if (b != nullptr)
            arguments.AddObject(Scripting::ScriptingWrapperFor(b));
        return arguments;
    }
    bool IsSkipped() const { return ::testing::Test::IsSkipped(); }

    Physics2DSettings* m_Settings = nullptr;
    Object* m_SavedSettings = nullptr;
    // Every entry must still be alive at TearDown; a test that destroys an object itself has to
    // take it off the list first.
    std::vector<Quelt::GameObject*> m_Made;
    bool m_Physics = false;
};

TEST_F(Physics2DBindingsTest, PathCallsRaiseForBadIndicesBeforeLookingAtTheCollider)
{
    PolygonCollider2D& polygon = Collider<PolygonCollider2D>("Polygon", "PolygonCollider2D", Vector3f(0, 0, 0));
    PolygonCollider2D& gone = Collider<PolygonCollider2D>("Gone", "PolygonCollider2D", Vector3f(0, 0, 0));
    // The wrappers are collected while both colliders exist, so the script later holds a reference
    // whose native object has gone.
    ScriptingArguments arguments = With(&polygon, &gone);
    // Removes "Gone", which works only because it was the last object made.
    m_Made.pop_back();
    DestroyObjectHighLevel(&gone.GetGameObject());
    // A new polygon collider starts with the pentagon of its smart reset.
    ASSERT_EQ(polygon.GetPathCount(), 1);
    // With a single path, index 0 is the only valid one: 1 is the first past the end, and -1 has a
    // message of its own. The NullReferenceException stands for the destroyed collider.
    EXPECT_EQ(Call("PathErrors", arguments),
              "ArgumentException: Path -1 does not exist; negative path index is invalid.|"
              "ArgumentException: Path 1 does not exist.|"
              "ArgumentException: Path -1 does not exist; negative path index is invalid.|"
              "NullReferenceException: ");
    EXPECT_EQ(Call("Paths", With(&polygon)), "1 3 1 1 0");
}

TEST_F(Physics2DBindingsTest, PrimitivesAndEdgePointsLogTheirErrorsAndKeepTheShape)
{
    PolygonCollider2D& polygon = Collider<PolygonCollider2D>("Polygon", "PolygonCollider2D", Vector3f(0, 0, 0));
    EdgeCollider2D& edge = Collider<EdgeCollider2D>("Edge", "EdgeCollider2D", Vector3f(0, 0, 0));
    // The rows share one polygon and depend on their order. The two refused calls must leave the 5
    // points it started with, and only the last row, with 6 sides and a positive scale, replaces
    // them.
    struct Case
    {
        int sides;
        float scale;
        const char* logged;
        size_t points;
    } cases[] = {
        {2, 1.0f, "Cannot create a 2D polygon primitive collider with less than two sides.", 5},
        {6, 0.0f, "Cannot create a 2D polygon primitive collider with an axis scale less than or equal to zero.", 5},
        {6, 1.0f, nullptr, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sides);
        // A new capture for each row, so a message from an earlier row cannot satisfy this one.
        LogCapture log;
        ScriptingArguments arguments = With(&polygon);
        arguments.AddInt(c.sides);
        arguments.AddFloat(c.scale);
        Call("Primitive", arguments);
        if (c.logged != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.logged));
        }
        ASSERT_EQ(polygon.GetPathCount(), 1);
        EXPECT_EQ(polygon.GetPolygon().GetPath(0).size(), c.points);
    }
    EXPECT_GE(polygon.GetShapeCount(), 1);
    // Both counts must be refused, leaving the edge with its two points and its one shape.
    for (int count : {1, -1})
    {
        LogCapture log;
        ScriptingArguments arguments = With(&edge);
        arguments.AddInt(count);
        Call("EdgePoints", arguments);
        EXPECT_TRUE(log.Contains("Invalid points assigned to 2D edge collider.")) << count;
        EXPECT_EQ(edge.GetPoints().size(), 2u);
        EXPECT_EQ(edge.GetShapeCount(), 1);
    }
}

TEST_F(Physics2DBindingsTest, CastsFillTheirResultsWithWrappersThatSurviveCollections)
{
    ScriptingArguments boxes;
    // The box centres fall at x = 2, 5 and 8, and the expected 1.5 lies half a unit before the
    // first. The temporary name string lives until the end of the whole statement, so its c_str
    // stays valid during the call to Collider.
    for (int i = 0; i < 3; ++i)
        boxes.AddObject(Scripting::ScriptingWrapperFor(&Collider<BoxCollider2D>(
            ("Box" + std::to_string(i)).c_str(), "BoxCollider2D", Vector3f(2.0f + 3.0f * i, 0, 0))));
    EXPECT_EQ(Call("Casts", boxes), "2 Box0 Box1 1.5 | Box0 0.015 miss 0 | 3 Box2 0 | 1 Box0 null | 0 1");
    EXPECT_EQ(Call("Settings"), "1 1 False");
}

TEST_F(Physics2DBindingsTest, ABodysCallsReadAndWriteItsMotionAndSettings)
{
    Quelt::GameObject& go = CreateGameObject("Body");
    m_Made.push_back(&go);
    QueltStr error;
    // Asserted rather than expected, because the body is fetched and passed to the script below.
    ASSERT_NE(AddComponentByName(go, "Rigidbody2D", &error), nullptr) << error.c_str();
    ASSERT_NE(AddComponentByName(go, "CircleCollider2D", &error), nullptr) << error.c_str();
    // The mass clamps to its limit; the body's frame turned by 90 degrees
    // takes (1, 0) to (1, 3).
    EXPECT_EQ(Call("Body", With(go.QueryComponent<Rigidbody2D>())), "1000000 2 90 0 4 False 1 3 True True 2 True");
}

TEST_F(Physics2DBindingsTest, JointEffectorAndColliderCallsStoreRefuseAndClampAsTheirComponentsDo)
{
    // Adds the components in the order listed, which lets each joint below find its Rigidbody2D
    // already present.
    auto make = [&](const char* name, std::initializer_list<const char*> components) -> Quelt::GameObject&
    {
        Quelt::GameObject& go = CreateGameObject(name);
        m_Made.push_back(&go);
        for (const char* component : components)
        {
            QueltStr error;
            EXPECT_NE(AddComponentByName(go, component, &error), nullptr) << component << ": " << error.c_str();
        }
        return go;
    };
    Quelt::GameObject& held = make("Held", {"Rigidbody2D", "TargetJoint2D"});
    Quelt::GameObject& other = make("Other", {"Rigidbody2D"});
    Quelt::GameObject& hinged = make("Hinged", {"Rigidbody2D", "HingeJoint2D"});
    Quelt::GameObject& gone = make("Gone", {"Rigidbody2D", "HingeJoint2D"});
    // The script method takes these by position, so the order of the four additions is part of the
    // call.
    ScriptingArguments joints;
    joints.AddObject(Scripting::ScriptingWrapperFor(held.QueryComponent<TargetJoint2D>()));
    joints.AddObject(Scripting::ScriptingWrapperFor(other.QueryComponent<Rigidbody2D>()));
    joints.AddObject(Scripting::ScriptingWrapperFor(hinged.QueryComponent<HingeJoint2D>()));
    joints.AddObject(Scripting::ScriptingWrapperFor(gone.QueryComponent<HingeJoint2D>()));
    // "Gone" has to be the last object made so far; otherwise this would drop a live object from
    // the cleanup list.
    m_Made.pop_back();
    DestroyObjectHighLevel(&gone);
    LogCapture log;
    // Refused connected body; the motor's negative torque clamped to 0, the
    // limits kept unordered; NaN and infinite input keep the old values.
    EXPECT_EQ(CallJoints("Joints", joints), "True 90 0 True 30 -30 True True 0 0 NullReferenceException");
    EXPECT_TRUE(log.Contains("The connected body for the 'TargetJoint2D' type cannot be set."));
    // Instance ID 0 means no body is referenced, which shows that the refused assignment stored
    // nothing besides logging its message.
    EXPECT_EQ(held.QueryComponent<TargetJoint2D>()->GetConnectedRigidBody().GetInstanceID(), 0);

    Quelt::GameObject& source = make("Source", {"PointEffector2D"});
    Quelt::GameObject& belt = make("Belt", {"SurfaceEffector2D"});
    EXPECT_EQ(CallJoints("Effectors",
                         With(source.QueryComponent<PointEffector2D>(), belt.QueryComponent<SurfaceEffector2D>())),
              "7 3 -1 True True False 1");
    // The force mode is kept as the raw number 7, agreeing with the first value in the script's
    // text.
    EXPECT_EQ(source.QueryComponent<PointEffector2D>()->GetForceMode(), 7);

    Quelt::GameObject& shapes = make("Shapes", {"BoxCollider2D", "CircleCollider2D"});
    BoxCollider2D& box = *shapes.QueryComponent<BoxCollider2D>();
    const std::string result = CallJoints("Colliders", With(&box, shapes.QueryComponent<CircleCollider2D>()));
    // Asserted because the lines below read through the material pointer.
    ASSERT_NE(box.GetMaterial().Get(), nullptr);
    EXPECT_STREQ(box.GetMaterial()->GetName(), "Ice");
    // Exact comparison works here, as 100000, 0.5 and 3 are all represented exactly in a float.
    EXPECT_EQ(box.GetMaterial()->GetFriction(), 100000.0f);
    float friction = 0.0f, bounciness = 0.0f;
    box.GetMaterialValues(friction, bounciness);
    EXPECT_EQ(bounciness, 0.5f);
    EXPECT_EQ(box.GetSize().y, 3.0f);
    EXPECT_TRUE(box.GetIsTrigger());
    // The bounds are the collider's own, six floats copied.
    const AABB bounds = box.GetBounds();
    // The expected text is built from the native bounds, so the comparison shows that script and
    // engine agree whatever small margin the bounds contain.
    std::ostringstream expected;
    expected << "3 1 0.25 True True 100000 " << bounds.GetCenter().x << " " << bounds.GetExtent().y << " False False";
    EXPECT_EQ(result, expected.str());
    // Agreement alone would not reveal a wrong box, so the values are checked as well. The y
    // extent is half the height of 3, that is 1.5, within 0.02.
    EXPECT_NEAR(bounds.GetCenter().x, 1.0f, 0.02f);
    EXPECT_NEAR(bounds.GetExtent().y, 1.5f, 0.02f);
}

TEST_F(Physics2DBindingsTest, TheJointRecordsHaveTheNativeLayout)
{
    // Mono counts a field's offset from the start of the boxed object, whose header is two
    // pointers long. On a 64-bit build a native offset of 4 is therefore expected as 20.
    const size_t header = 2 * sizeof(void*);
    struct Field
    {
        const char* name;
        size_t offset;
    };
    // One entry per struct shared with scripts, its names being the managed ones. A field added to
    // a native struct needs a line here to have its offset checked.
    struct Record
    {
        const char* name;
        size_t size;
        std::vector<Field> fields;
    } records[] = {
        {"JointMotor2D",
         sizeof(JointMotor2D),
         {{"m_MotorSpeed", offsetof(JointMotor2D, m_MotorSpeed)},
          {"m_MaximumMotorForce", offsetof(JointMotor2D, m_MaximumMotorForce)}}},
        {"JointAngleLimits2D",
         sizeof(JointAngleLimits2D),
         {{"m_LowerAngle", offsetof(JointAngleLimits2D, m_LowerAngle)},
          {"m_UpperAngle", offsetof(JointAngleLimits2D, m_UpperAngle)}}},
        {"JointTranslationLimits2D",
         sizeof(JointTranslationLimits2D),
         {{"m_LowerTranslation", offsetof(JointTranslationLimits2D, m_LowerTranslation)},
          {"m_UpperTranslation", offsetof(JointTranslationLimits2D, m_UpperTranslation)}}},
        {"JointSuspension2D",
         sizeof(JointSuspension2D),
         {{"m_DampingRatio", offsetof(JointSuspension2D, m_DampingRatio)},
          {"m_Frequency", offsetof(JointSuspension2D, m_Frequency)},
          {"m_Angle", offsetof(JointSuspension2D, m_Angle)}}},
    };
    for (const Record& r : records)
    {
        SCOPED_TRACE(r.name);
        MonoClass* klass = Scripting::FindClassOptional("QueltEngine.dll", "QueltEngine", r.name);
        // A missing class ends the whole test, so the records after it are not looked at.
        ASSERT_NE(klass, nullptr);
        // Array elements are stored without the object header, so this size is compared directly.
        // It also catches an extra managed field that enlarges the struct but is not listed in the
        // table.
        EXPECT_EQ(size_t(Scripting::GetArrayElementSize(klass)), r.size);
        for (const Field& f : r.fields)
        {
            MonoClassField* field = Scripting::FindFieldByName(klass, f.name);
            ASSERT_NE(field, nullptr) << f.name;
            EXPECT_EQ(size_t(Scripting::GetFieldOffset(field)), f.offset + header) << f.name;
        }
    }
}
} // namespace physics2d_bindings_tests

// Mono keeps runtime-lifetime allocations it never frees; the leak check at
// exit would report them in every process that starts it.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer finds this function by its unmangled name, hence the extern "C". Each line of
    // the string is one suppression, so a further entry would follow the newline.
    return "leak:libmonosgen-2.0.so\n";
}
