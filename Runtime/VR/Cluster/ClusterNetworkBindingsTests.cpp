/*
 * Checks the script call table against the name list and calls the bound functions directly, first
 * with no renderer registered and then with a fake one in the slot.
 */
#include "Runtime/VR/Cluster/ClusterNetworkBindings.h"

#include "Runtime/Objects/ModuleInterfaces.h"
#include "Tests/Support/NameListRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ClusterNetworkBindings
{
// The header does not declare these functions, so they are repeated here and must be kept equal to
// the definitions by hand.
bool ClusterNetwork_get_isMasterOfCluster();
bool ClusterNetwork_get_isDisconnected();
int ClusterNetwork_get_nodeIndex();
void ClusterNetwork_set_nodeIndex(int index);
} // namespace ClusterNetworkBindings

namespace ClusterNetworkBindingsTests
{
using namespace ClusterNetworkBindings;

// It is neither master nor disconnected, so its disconnected answer differs from the one given
// without a renderer.
class FakeCluster : public IClusterRenderer
{
public:
    void InitializeCluster() override {}
    void SynchronizeFrame() override {}
    bool IsMasterOfCluster() const override { return false; }
    bool IsDisconnected() const override { return false; }
    void Shutdown() override {}
    int GetNodeIndex() const override { return m_Node; }
    void SetNodeIndex(int index) override { m_Node = index; }
    int m_Node = 2;
};

TEST(ClusterNetworkBindings, TheScriptCallsAreTheNameListsRows)
{
    size_t count = 0;
    const Scripting::InternalCallBinding* rows = GetClusterNetworkInternalCalls(count);
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i)
        names.push_back(rows[i].name);
    // Compares order as well as names, so a row moved in the table fails too.
    EXPECT_EQ(names, NameListRowsOfModule("ClusterRenderer"));
    EXPECT_EQ(names.size(), 4u);
}

TEST(ClusterNetworkBindings, WithoutARendererALoneNodeOtherwiseTheRenderersAnswers)
{
    IClusterRenderer* saved = GetIClusterRenderer();
    SetIClusterRenderer(nullptr);
    EXPECT_FALSE(ClusterNetwork_get_isMasterOfCluster());
    EXPECT_TRUE(ClusterNetwork_get_isDisconnected());
    EXPECT_EQ(ClusterNetwork_get_nodeIndex(), -1);
    // With no renderer the index is dropped, not kept for a later one.
    ClusterNetwork_set_nodeIndex(5);
    EXPECT_EQ(ClusterNetwork_get_nodeIndex(), -1);

    FakeCluster slave;
    SetIClusterRenderer(&slave);
    EXPECT_FALSE(ClusterNetwork_get_isMasterOfCluster());
    EXPECT_FALSE(ClusterNetwork_get_isDisconnected());
    EXPECT_EQ(ClusterNetwork_get_nodeIndex(), 2);
    ClusterNetwork_set_nodeIndex(5);
    EXPECT_EQ(slave.m_Node, 5);
    // The fake lives on this stack frame, so the slot must be put back before the test returns.
    SetIClusterRenderer(saved);
}
} // namespace ClusterNetworkBindingsTests
