/*
 * Checks that the table of ClusterInput script calls has the names the shared name list gives for
 * that module, in the same order, eleven in all.
 */
#include "Runtime/VR/Cluster/ClusterInputBindings.h"

#include "Tests/Support/NameListRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ClusterInputBindings, TheScriptCallsAreTheNameListsRows)
{
    size_t count = 0;
    const Scripting::InternalCallBinding* rows = GetClusterInputInternalCalls(count);
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i)
        names.push_back(rows[i].name);
    EXPECT_EQ(names, NameListRowsOfModule("ClusterInput"));
    EXPECT_EQ(names.size(), 11u);
}
