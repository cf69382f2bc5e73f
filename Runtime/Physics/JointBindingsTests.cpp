// The joints' script calls: one row for each managed call, under the
// managed class's name, none twice and none without a function.
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Physics/JointBindings.h"
#include "Runtime/Physics/PhysicsComponentBindings.h"
#include "Runtime/Physics/PhysicsModuleRegistration.h"
#include "Runtime/Physics/PhysicsQueryBindings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace
{
// Checks two tables of the physics module against expected values written out here: the
// null-terminated rows of script calls, and the runtime type records found by class ID. The first
// test walks the joint rows, tallies them per managed class, then adds the names of three other
// physics tables to look for duplicates across all four. The second sets up the object model,
// looks up six class IDs and compares name, base and abstractness.
TEST(JointBindings, EachJointClassHasItsCallsOnceWithAFunction)
{
    std::map<std::string, int> counts;
    std::vector<std::string> names;
    for (const PhysicsInternalCallRow* row = GetJointInternalCalls(); row->name != nullptr; ++row)
    {
        EXPECT_NE(row->function, nullptr) << row->name;
        const std::string name = row->name;
        // The text before the first "::" is the tally key: "QueltEngine.Joint::get_connectedBody"
        // counts for "QueltEngine.Joint".
        const size_t split = name.find("::");
        ASSERT_NE(split, std::string::npos) << name;
        ++counts[name.substr(0, split)];
        names.push_back(name);
    }
    // Checked before the other tables are appended below, so it counts joint rows alone: 18 + 14 +
    // 10 + 20 + 62 = 124.
    EXPECT_EQ(names.size(), 124u);
    const std::map<std::string, int> expected = {{"QueltEngine.Joint", 18},
                                                 {"QueltEngine.HingeJoint", 14},
                                                 {"QueltEngine.SpringJoint", 10},
                                                 {"QueltEngine.CharacterJoint", 20},
                                                 {"QueltEngine.ConfigurableJoint", 62}};
    EXPECT_EQ(counts, expected);
    // No name of the other physics tables either.
    for (const PhysicsInternalCallRow* table :
         {GetPhysicsInternalCalls(), GetPhysicsQueryInternalCalls(), GetPhysicsComponentInternalCalls()})
        for (const PhysicsInternalCallRow* row = table; row->name != nullptr; ++row)
            names.push_back(row->name);
    // Both adjacent_find, which sees only neighbouring duplicates, and binary_search need sorted
    // names.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    for (const char* row :
         {"QueltEngine.Joint::get_connectedBody", "QueltEngine.HingeJoint::get_angle",
          "QueltEngine.CharacterJoint::INTERNAL_set_swingAxis",
          "QueltEngine.ConfigurableJoint::INTERNAL_set_secondaryAxis", "QueltEngine.ConfigurableJoint::set_swapBodies"})
        EXPECT_TRUE(std::binary_search(names.begin(), names.end(), std::string(row))) << row;
}
TEST(JointClasses, TheModuleRegistersTheJointsUnderTheAbstractJoint)
{
    EnsureObjectModelForTests();
    struct Case
    {
        int id, base;
        const char* name;
        bool isAbstract;
    } cases[] = {{57, 2, "Joint", true},          {59, 57, "HingeJoint", false},
                 {138, 57, "FixedJoint", false},  {144, 57, "CharacterJoint", false},
                 {145, 57, "SpringJoint", false}, {153, 57, "ConfigurableJoint", false}};
    for (const Case& c : cases)
    {
        const Object::RTTI* rtti = Object::ClassIDToRTTI(c.id);
        // An assertion, because the record is dereferenced right after.
        ASSERT_NE(rtti, nullptr) << c.name;
        EXPECT_STREQ(rtti->className, c.name);
        ASSERT_NE(rtti->base, nullptr);
        EXPECT_EQ(rtti->base->classID, c.base);
        EXPECT_EQ(rtti->isAbstract, c.isAbstract);
    }
}
} // namespace
