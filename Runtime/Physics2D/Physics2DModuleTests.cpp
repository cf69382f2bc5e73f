/*
 * Checks what the 2D physics module offers to the rest of the engine: the class hierarchy in the
 * run-time type information, the table of script calls, and the manager behind the IPhysics2D
 * interface. The first two tests only read registered data. The last one replaces the process-wide
 * interface pointer and puts the earlier one back.
 */
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ModuleManager.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Physics2D/Physics2DScripting.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Tests/Support/NameListRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
TEST(Physics2DModule, TheModuleRegistersItsClassesWithTheirBases)
{
    EnsureObjectModelForTests();
    // Each row holds a class ID, the ID of its direct base, the name and the abstract flag. The
    // row 58, 53 says that CircleCollider2D has ID 58 and derives from 53, which is Collider2D.
    struct Case
    {
        int id, base;
        const char* name;
        bool isAbstract;
    } cases[] = {{19, 6, "Physics2DSettings", false},
                 {50, 2, "Rigidbody2D", false},
                 {62, 130, "PhysicsMaterial2D", false},
                 {53, 8, "Collider2D", true},
                 {58, 53, "CircleCollider2D", false},
                 {61, 53, "BoxCollider2D", false},
                 {60, 53, "PolygonCollider2D", false},
                 {68, 53, "EdgeCollider2D", false},
                 {246, 8, "PhysicsUpdateBehaviour2D", true},
                 {247, 246, "ConstantForce2D", false},
                 {230, 8, "Joint2D", true},
                 {229, 230, "AnchoredJoint2D", true},
                 {231, 229, "SpringJoint2D", false},
                 {232, 229, "DistanceJoint2D", false},
                 {233, 229, "HingeJoint2D", false},
                 {234, 229, "SliderJoint2D", false},
                 {235, 229, "WheelJoint2D", false},
                 {255, 229, "FixedJoint2D", false},
                 {256, 229, "FrictionJoint2D", false},
                 {254, 230, "RelativeJoint2D", false},
                 {257, 230, "TargetJoint2D", false},
                 {248, 8, "Effector2D", true},
                 {249, 248, "AreaEffector2D", false},
                 {250, 248, "PointEffector2D", false},
                 {251, 248, "PlatformEffector2D", false},
                 {252, 248, "SurfaceEffector2D", false},
                 {253, 248, "BuoyancyEffector2D", false}};
    for (const Case& c : cases)
    {
        const Object::RTTI* rtti = Object::ClassIDToRTTI(c.id);
        // An assertion rather than an expectation, because the lines below dereference the
        // pointer. The same holds for the base.
        ASSERT_NE(rtti, nullptr) << c.name;
        EXPECT_STREQ(rtti->className, c.name);
        ASSERT_NE(rtti->base, nullptr);
        EXPECT_EQ(rtti->base->classID, c.base) << c.name;
        EXPECT_EQ(rtti->isAbstract, c.isAbstract) << c.name;
    }
}

TEST(Physics2DModule, TheScriptCallsAreTheNameListsRows)
{
    // The module's rows of the checked-in name list, in their order.
    const std::vector<std::string> expected = NameListRowsOfModule("Physics2D");
    ASSERT_FALSE(expected.empty());
    std::vector<std::string> names;
    // The table has no length; a row with a null name ends it.
    for (const Physics2DInternalCallRow* row = GetPhysics2DInternalCalls(); row->name != nullptr; ++row)
    {
        names.push_back(row->name);
        EXPECT_NE(row->function, nullptr);
    }
    EXPECT_EQ(names, expected);
    // The fixed count catches a row that vanished from the table and the name list alike, which
    // the comparison above would miss. Adding a script call means changing this number too.
    EXPECT_EQ(names.size(), 344u);
}

TEST(Physics2DModule, SetUpInstallsTheManagerAndCleanUpRemovesIt)
{
    EnsureObjectModelForTests();
    // The current interface is kept and the pointer cleared, so a non-null result below can only
    // come from CreatePhysicsManager2D.
    IPhysics2D* before = GetIPhysics2D();
    SetIPhysics2D(nullptr);
    CreatePhysicsManager2D();
    IPhysics2D* physics = GetIPhysics2D();
    ASSERT_NE(physics, nullptr);
    EXPECT_NE(dynamic_cast<PhysicsManager2D*>(physics), nullptr);
    // A ray that crosses no depths meets nothing.
    RaycastHit2D hit = {};
    EXPECT_FALSE(physics->IntersectRay(Ray(), 10.0f, ~0u, hit));
    // The hit is still all zeros after the miss, so it names no collider and no game object.
    EXPECT_EQ(physics->GetHitGameObject(hit), nullptr);
    EXPECT_EQ(physics->ConvertCollision2D(nullptr), nullptr);
    DestroyPhysicsManager2D();
    EXPECT_EQ(GetIPhysics2D(), nullptr);
    SetIPhysics2D(before);
}
} // namespace
