// The terrain module's entry: the terrain data class with its base, and the
// script calls it registers, which are the name list's rows of the module.
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Terrain/TerrainBindings.h"
#include "Runtime/Terrain/TreeBindings.h"
#include "Tests/Support/NameListRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
TEST(TerrainModule, TheModuleRegistersTerrainDataAsANamedObject)
{
    EnsureObjectModelForTests();
    const Object::RTTI* rtti = Object::ClassIDToRTTI(156);
    ASSERT_NE(rtti, nullptr);
    EXPECT_STREQ(rtti->className, "TerrainData");
    ASSERT_NE(rtti->base, nullptr);
    EXPECT_EQ(rtti->base->classID, 130);
    EXPECT_FALSE(rtti->isAbstract);
    EXPECT_FALSE(rtti->isSealed);
}

TEST(TerrainModule, TheModuleRegistersTreeAsASealedComponent)
{
    EnsureObjectModelForTests();
    const Object::RTTI* rtti = Object::ClassIDToRTTI(193);
    ASSERT_NE(rtti, nullptr);
    EXPECT_STREQ(rtti->className, "Tree");
    ASSERT_NE(rtti->base, nullptr);
    EXPECT_EQ(rtti->base->classID, 2);
    EXPECT_FALSE(rtti->isAbstract);
    EXPECT_TRUE(rtti->isSealed);
}

TEST(TerrainModule, TheScriptCallsAreTheNameListsRows)
{
    const std::vector<std::string> expected = NameListRowsOfModule("Terrain");
    ASSERT_FALSE(expected.empty());
    // The tree's calls register first, then the terrain component's, then
    // the terrain data's.
    std::vector<std::string> names;
    for (const TerrainInternalCallRow* table :
         {GetTreeInternalCalls(), GetTerrainComponentInternalCalls(), GetTerrainInternalCalls()})
        for (const TerrainInternalCallRow* row = table; row->name != nullptr; ++row)
        {
            names.push_back(row->name);
            EXPECT_NE(row->function, nullptr);
        }
    EXPECT_EQ(names, expected);
    EXPECT_EQ(names.size(), 3u + 59u + 49u + 21u);
}
} // namespace
