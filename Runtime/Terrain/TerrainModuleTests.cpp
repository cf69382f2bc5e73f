// The terrain module's entry: the terrain data class with its base, and the
// script calls it registers, which are the name list's rows of the module.
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Terrain/TerrainBindings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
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

TEST(TerrainModule, TheScriptCallsAreTheNameListsRows)
{
    std::ifstream list(QUELT_SOURCE_DIR "/Runtime/ScriptBindings/InternalCallNames.txt");
    ASSERT_TRUE(list.is_open());
    std::vector<std::string> expected;
    std::string line;
    while (std::getline(list, line))
    {
        std::istringstream words(line);
        std::string kind, module, klass, method;
        if (words >> kind >> module >> klass >> method && kind == "module" && module == "Terrain")
            expected.push_back(klass + "::" + method);
    }
    std::vector<std::string> names;
    for (const TerrainInternalCallRow* table : {GetTerrainComponentInternalCalls(), GetTerrainInternalCalls()})
        for (const TerrainInternalCallRow* row = table; row->name != nullptr; ++row)
        {
            names.push_back(row->name);
            EXPECT_NE(row->function, nullptr);
        }
    EXPECT_EQ(names, expected);
    EXPECT_EQ(names.size(), 59u + 49u);
}
} // namespace
