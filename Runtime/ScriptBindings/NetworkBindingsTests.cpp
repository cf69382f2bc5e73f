/*
 * Drives the network bindings mostly from the script side: a managed test class makes the calls
 * and returns its findings as one string joined by bars, which is compared whole. The fixture
 * supplies a network manager in the context slot the bindings use. The stream test also calls the
 * bindings directly, because making and clearing a stream is the native caller's task.
 */
#include "Runtime/ScriptBindings/NetworkBindings.h"

#include "Compat/RakNet/BitStream.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/StatePacker.h"
#include "Runtime/Mono/ScriptBehavioursForTests.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Scripts on a network manager in slot 13, as a game's are.
class NetworkBindingsTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        // The base may skip or fail, and returning from it does not stop this function. Leaving
        // here keeps m_Network null, which TearDown checks for.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_Network = Make<NetworkManager>();
        ASSERT_NE(m_Network, nullptr);
        // Reset comes before the manager enters the slot, so no binding can reach it earlier.
        m_Network->Reset();
        SetManagerInContext(ManagerContext::kNetworkManager, m_Network);
    }
    void TearDown() override
    {
        // Ends the session while the manager is still in its slot. The slot is emptied next, and
        // the base goes last, mirroring SetUp.
        if (m_Network != nullptr)
            m_Network->Disconnect(0, true);
        SetManagerInContext(ManagerContext::kNetworkManager, nullptr);
        ScriptBehaviourTest::TearDown();
    }
    static std::string Call(const char* method, const ScriptingArguments& arguments = {})
    {
        return TestString(CallTestMethod("NetworkCalls", method, arguments));
    }

    NetworkManager* m_Network = nullptr;
};
} // namespace

TEST_F(NetworkBindingsTest, AServersSessionReadsBackThroughTheScriptAPI)
{
    ScriptingArguments port;
    port.AddInt(0);
    // The server's batch 0 gives IDs from 1; both are its own.
    EXPECT_EQ(Call("StartServer", port), "0|Server|True|False|0|0|door|AllocatedID: 1|AllocatedID: 2|True|0|False|"
                                         "True|AllocatedID: 0|100");
    // Capturing starts after the server run, so the expected message can only come from Refusals.
    LogCapture log;
    EXPECT_EQ(Call("Refusals"), "-4|-2");
    EXPECT_TRUE(log.Contains("Empty host IP list given in Connect"));
}

TEST_F(NetworkBindingsTest, AViewKeepsItsGroupInRangeAndIsFoundByItsID)
{
    ASSERT_EQ(m_Network->InitializeServer(2, 0, false), 0);
    Quelt::GameObject& go = CreateGameObjectWithComponents("Viewed", "Transform", "NetworkView", nullptr);
    ScriptingArguments arguments;
    arguments.AddObject(Scripting::ScriptingWrapperFor(go.QueryComponent<NetworkView>()));
    LogCapture log;
    // No player 0 entry on a server: scope fails.
    EXPECT_EQ(Call("View", arguments), "7|AllocatedID: 1|True|ReliableDeltaCompressed|True|False");
    EXPECT_TRUE(log.Contains("Groups must be between 0 and 31."));
    DestroyObjectHighLevel(&go);
}

// What one stream writes the other reads back; a stream kept past its pass
// raises.
TEST_F(NetworkBindingsTest, BitStreamsCarryEveryKindAndRefuseAfterTheirPass)
{
    RakNet::BitStream bits;
    StatePacker writer(bits, false);
    ScriptingObjectPtr writing = NetworkICalls::NewScriptingBitStream(writer);
    ScriptingArguments out;
    out.AddObject(writing);
    EXPECT_EQ(Call("Write", out), "True|False");

    int five = 5;
    NetworkICalls::BitStream_Serializeb(writing, &five);
    EXPECT_EQ(five, 1) << "a non-zero int goes as true and comes back 1";

    // Reads the same bits from their start. The extra boolean written above lies behind the values
    // of Write, so it does not disturb what Read expects.
    StatePacker reader(bits, true);
    ScriptingObjectPtr reading = NetworkICalls::NewScriptingBitStream(reader);
    ScriptingArguments in;
    in.AddObject(reading);
    EXPECT_EQ(Call("Read", in), "True|True|q|-1234|77777|0.25|1,2,3|1|héllo");

    NetworkICalls::SetScriptingBitStreamPacker(reading, nullptr);
    EXPECT_EQ(Call("AfterItsPass", in), "CHECK_PTR");
}
