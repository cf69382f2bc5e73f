#include "Runtime/Web/WebRequestBindings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

TEST(WebRequestBindings, TheScriptCallsAreTheNameListsRows)
{
    std::ifstream list(QUELT_SOURCE_DIR "/Runtime/ScriptBindings/InternalCallNames.txt");
    ASSERT_TRUE(list.is_open());
    std::vector<std::string> expected;
    std::string line;
    while (std::getline(list, line))
    {
        std::istringstream words(line);
        std::string kind, module, klass, method;
        if (words >> kind >> module >> klass >> method && kind == "module" && module == "QueltWebRequest")
            expected.push_back(klass + "::" + method);
    }
    std::vector<std::string> names;
    for (const WebRequestInternalCallRow* row = GetWebRequestInternalCalls(); row->name != nullptr; ++row)
    {
        names.push_back(row->name);
        EXPECT_NE(row->function, nullptr) << row->name;
    }
    EXPECT_EQ(names, expected);
    EXPECT_FALSE(names.empty());
}
