/*
 * Checks what the physics module registers and how its IPhysics object comes and goes. One test
 * looks up class records by ID; the call tests walk row tables that end in a null name and compare
 * names, order and counts. Two of them read the same seven tables together, so a row added to one
 * table changes both the total and the per-class map. The last test replaces the global interface
 * and shuts physics down, then puts both back for later tests.
 */
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Physics/PhysicsKitForTests.h"
#include "Runtime/Physics/PhysicsModuleRegistration.h"
#include "Runtime/Physics/PhysicsComponentBindings.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/WheelCollider.h"
#include "Runtime/Physics/PhysicsQueryBindings.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace
{
TEST(PhysicsModule, TheModuleRegistersItsClassesWithTheirBases)
{
    // Runs before the lookups below, which read the object model's class records.
    EnsureObjectModelForTests();
    struct Case
    {
        // The base is the direct parent's class ID: MeshCollider (64) expects 56, which is the
        // Collider row of this same table.
        int id, base;
        const char* name;
        bool isAbstract;
    } cases[] = {{54, 2, "Rigidbody", false},        {55, 6, "PhysicsManager", false},
                 {56, 2, "Collider", true},          {64, 56, "MeshCollider", false},
                 {65, 56, "BoxCollider", false},     {134, 130, "PhysicMaterial", false},
                 {135, 56, "SphereCollider", false}, {136, 56, "CapsuleCollider", false}};
    for (const Case& c : cases)
    {
        const Object::RTTI* rtti = Object::ClassIDToRTTI(c.id);
        // An ASSERT, not an EXPECT, because a missing class must end the test before the null
        // record is dereferenced.
        ASSERT_NE(rtti, nullptr) << c.name;
        EXPECT_STREQ(rtti->className, c.name);
        ASSERT_NE(rtti->base, nullptr);
        EXPECT_EQ(rtti->base->classID, c.base);
        EXPECT_EQ(rtti->isAbstract, c.isAbstract);
    }
}

TEST(PhysicsModule, TheScriptCallsAreTheNameListsRows)
{
    std::vector<std::string> names;
    for (const PhysicsInternalCallRow* row = GetPhysicsInternalCalls(); row->name != nullptr; ++row)
    {
        names.push_back(row->name);
        EXPECT_NE(row->function, nullptr);
    }
    // Vector equality compares position by position, so a reordered table fails as well as a
    // missing row. These 2 names and the 24 below make the 26 rows that the total in a later test
    // counts.
    std::vector<std::string> expected{"QueltEngine.Physics::INTERNAL_get_gravity",
                                      "QueltEngine.Physics::INTERNAL_set_gravity"};
    for (const char* row : {"QueltEngine.Rigidbody::INTERNAL_get_velocity",
                            "QueltEngine.Rigidbody::INTERNAL_set_velocity",
                            "QueltEngine.Rigidbody::get_mass",
                            "QueltEngine.Rigidbody::set_mass",
                            "QueltEngine.Rigidbody::get_useGravity",
                            "QueltEngine.Rigidbody::set_useGravity",
                            "QueltEngine.Rigidbody::get_isKinematic",
                            "QueltEngine.Rigidbody::set_isKinematic",
                            "QueltEngine.Rigidbody::INTERNAL_CALL_AddForce",
                            "QueltEngine.Collider::get_enabled",
                            "QueltEngine.Collider::set_enabled",
                            "QueltEngine.Collider::get_isTrigger",
                            "QueltEngine.Collider::set_isTrigger",
                            "QueltEngine.Collider::get_attachedRigidbody",
                            "QueltEngine.BoxCollider::INTERNAL_get_size",
                            "QueltEngine.BoxCollider::INTERNAL_set_size",
                            "QueltEngine.SphereCollider::get_radius",
                            "QueltEngine.SphereCollider::set_radius",
                            "QueltEngine.CapsuleCollider::get_radius",
                            "QueltEngine.CapsuleCollider::set_radius",
                            "QueltEngine.CapsuleCollider::get_height",
                            "QueltEngine.CapsuleCollider::set_height",
                            "QueltEngine.CapsuleCollider::get_direction",
                            "QueltEngine.CapsuleCollider::set_direction"})
        expected.push_back(row);
    EXPECT_EQ(names, expected);
}

TEST(PhysicsModule, TheQueryCallsAreRegisteredUnderTheirManagedNames)
{
    std::vector<std::string> names;
    for (const PhysicsInternalCallRow* row = GetPhysicsQueryInternalCalls(); row->name != nullptr; ++row)
    {
        names.push_back(row->name);
        EXPECT_NE(row->function, nullptr);
    }
    // Has to stop the test on a wrong size, since the fixed indexes below, up to 28, would read
    // past the end of a shorter list.
    ASSERT_EQ(names.size(), 49u);
    EXPECT_EQ(names.front(), "QueltEngine.Physics::get_queriesHitTriggers");
    // The fixed positions pin the order of the table at a few points without listing all 49 names.
    EXPECT_EQ(names[2], "QueltEngine.Physics::INTERNAL_CALL_Internal_Raycast");
    EXPECT_EQ(names[24], "QueltEngine.Collider::INTERNAL_CALL_Internal_Raycast");
    EXPECT_EQ(names[28], "QueltEngine.MeshCollider::set_convex");
    EXPECT_EQ(names.back(), "QueltEngine.ContactPoint::ColliderFromInstanceId");
}

TEST(PhysicsModule, TheComponentCallsHaveFunctionsAndNoNameTwice)
{
    std::vector<std::string> names;
    for (const PhysicsInternalCallRow* table :
         {GetPhysicsInternalCalls(), GetPhysicsQueryInternalCalls(), GetPhysicsComponentInternalCalls(),
          GetConstantForceInternalCalls(), GetCharacterControllerInternalCalls(), GetWheelColliderInternalCalls(),
          GetClothInternalCalls()})
        for (const PhysicsInternalCallRow* row = table; row->name != nullptr; ++row)
        {
            EXPECT_NE(row->function, nullptr) << row->name;
            names.push_back(row->name);
        }
    // One term per table, in the order of the loop above, 260 in all. A new row needs its own
    // table's term raised.
    EXPECT_EQ(names.size(), 26u + 49u + 86u + 8u + 19u + 30u + 42u);
    std::sort(names.begin(), names.end());
    // Sorting puts equal names side by side, so adjacent_find returns the end only when no name
    // occurs twice, whether within one table or across two.
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

// Per managed class, the calls registered so far against the full table:
// classes still missing keep their rows for the modules that build them.
TEST(PhysicsModule, EachClassRegistersTheCallsBuiltSoFar)
{
    std::map<std::string, int> counts;
    for (const PhysicsInternalCallRow* table :
         {GetPhysicsInternalCalls(), GetPhysicsQueryInternalCalls(), GetPhysicsComponentInternalCalls(),
          GetConstantForceInternalCalls(), GetCharacterControllerInternalCalls(), GetWheelColliderInternalCalls(),
          GetClothInternalCalls()})
        for (const PhysicsInternalCallRow* row = table; row->name != nullptr; ++row)
        {
            const std::string name = row->name;
            // Counts by the part before the double colon:
            // "QueltEngine.Physics::INTERNAL_get_gravity" adds one to "QueltEngine.Physics".
            ++counts[name.substr(0, name.find("::"))];
        }
    // Map equality checks keys and values, so a class that is missing or new fails as surely as a
    // wrong count. The counts add up to the same 260 as the table sizes above.
    const std::map<std::string, int> expected = {
        {"QueltEngine.Physics", 42},        {"QueltEngine.ContactPoint", 1},    {"QueltEngine.Rigidbody", 68},
        {"QueltEngine.Collider", 14},       {"QueltEngine.BoxCollider", 4},     {"QueltEngine.SphereCollider", 4},
        {"QueltEngine.MeshCollider", 4},    {"QueltEngine.CapsuleCollider", 8}, {"QueltEngine.RaycastHit", 1},
        {"QueltEngine.PhysicMaterial", 15}, {"QueltEngine.ConstantForce", 8},   {"QueltEngine.CharacterController", 19},
        {"QueltEngine.WheelCollider", 30},  {"QueltEngine.Cloth", 42},
    };
    EXPECT_EQ(counts, expected);
}

class PhysicsInterfaceTest : public RecordingKitTest
{
};

TEST_F(PhysicsInterfaceTest, TheInterfaceLivesFromSetUpToCleanUpAndReadsTheStoredGravity)
{
    IPhysics* before = GetIPhysics();
    // Cleared first, so that the non-null pointer found below can only come from CreateIPhysics.
    SetIPhysics(nullptr);
    CreateIPhysics();
    IPhysics* physics = GetIPhysics();
    ASSERT_NE(physics, nullptr);
    PhysicsManager& m = MakeManager();
    m.SetGravity(Vector3f(0, -5, 0));
    // Physics is shut down before gravity is read, so the -5 has to come from the value the
    // manager stores and not from a live scene.
    CleanupPhysics();
    float gravity[3] = {};
    physics->GetGravity(gravity);
    EXPECT_EQ(gravity[1], -5.0f);
    DestroyIPhysics();
    EXPECT_EQ(GetIPhysics(), nullptr);
    // Puts back the interface found at the start and restarts physics after the CleanupPhysics
    // above, so that later tests in the process find both.
    SetIPhysics(before);
    InitializePhysics();
}
} // namespace
