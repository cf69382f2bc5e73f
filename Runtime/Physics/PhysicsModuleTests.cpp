#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Physics/PhysicsKitForTests.h"
#include "Runtime/Physics/PhysicsModuleRegistration.h"

#include <string>
#include <vector>

namespace
{
TEST(PhysicsModule, TheModuleRegistersItsClassesWithTheirBases)
{
    EnsureObjectModelForTests();
    struct Case
    {
        int id, base;
        const char* name;
        bool isAbstract;
    } cases[] = {{55, 6, "PhysicsManager", false}, {134, 130, "PhysicMaterial", false}};
    for (const Case& c : cases)
    {
        const Object::RTTI* rtti = Object::ClassIDToRTTI(c.id);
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
    EXPECT_EQ(names, (std::vector<std::string>{"QueltEngine.Physics::INTERNAL_get_gravity",
                                               "QueltEngine.Physics::INTERNAL_set_gravity"}));
}

class PhysicsInterfaceTest : public RecordingKitTest
{
};

TEST_F(PhysicsInterfaceTest, TheInterfaceLivesFromSetUpToCleanUpAndReadsTheStoredGravity)
{
    IPhysics* before = GetIPhysics();
    SetIPhysics(nullptr);
    CreateIPhysics();
    IPhysics* physics = GetIPhysics();
    ASSERT_NE(physics, nullptr);
    PhysicsManager& m = MakeManager();
    m.SetGravity(Vector3f(0, -5, 0));
    CleanupPhysics();
    float gravity[3] = {};
    physics->GetGravity(gravity);
    EXPECT_EQ(gravity[1], -5.0f);
    DestroyIPhysics();
    EXPECT_EQ(GetIPhysics(), nullptr);
    SetIPhysics(before);
    InitializePhysics();
}
} // namespace
