#include "Runtime/Transport/TransportBindings.h"
#include "Tests/Support/NameListRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
TEST(TransportModule, TheScriptCallsAreTheNameListsRows)
{
    // The module's rows of the checked-in name list, in their order.
    const std::vector<std::string> expected = NameListRowsOfModule("QNET");
    ASSERT_FALSE(expected.empty());
    size_t count = 0;
    const Scripting::InternalCallBinding* rows = GetTransportInternalCalls(count);
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i)
    {
        names.push_back(rows[i].name);
        EXPECT_NE(rows[i].function, nullptr);
    }
    EXPECT_EQ(names, expected);
    EXPECT_EQ(names.size(), 83u);
    // Registration order: the simulator configuration, the three
    // configuration wrappers, then NetworkTransport.
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "QueltEngine.Networking.ConnectionSimulatorConfig::.ctor");
    EXPECT_EQ(names.back(), "QueltEngine.Networking.NetworkTransport::ReceiveRelayEventFromHost");
}
} // namespace
