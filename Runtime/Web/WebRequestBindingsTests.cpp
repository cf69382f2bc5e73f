/*
 * Checks that the binding table holds exactly the script calls of the module's name list, in the
 * same order, each with a function behind it.
 */
#include "Runtime/Web/WebRequestBindings.h"
#include "Tests/Support/NameListRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(WebRequestBindings, TheScriptCallsAreTheNameListsRows)
{
    const std::vector<std::string> expected = NameListRowsOfModule("QueltWebRequest");
    // An empty list would mean that nothing was compared.
    ASSERT_FALSE(expected.empty());
    std::vector<std::string> names;
    for (const WebRequestInternalCallRow* row = GetWebRequestInternalCalls(); row->name != nullptr; ++row)
    {
        names.push_back(row->name);
        EXPECT_NE(row->function, nullptr) << row->name;
    }
    EXPECT_EQ(names, expected);
    EXPECT_FALSE(names.empty());
}
