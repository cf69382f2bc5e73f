#pragma once
// Tests of remote procedure calls, instantiation and state: scripts with RPC
// methods on objects with a network view, and up to three network managers
// in one process. Each manager takes slot 13 while its views are made and
// while it runs its update, as it would in its own player. Main thread.

#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/Mono/ScriptBehavioursForTests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace NetworkSessionTesting
{
// Scripts with RPC methods on objects with a network view, and up to three
// network managers in one process: each takes slot 13 while its views are
// made and while it runs its update, as it would in its own player.
class NetworkSessionTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (NetworkManager*& m : m_Peers)
        {
            m = Make<NetworkManager>();
            ASSERT_NE(m, nullptr);
            m->Reset();
            m->SetMessageSink([](NetworkMessage, int) {});
            for (const char* name : {"TakeInt", "TakeIntString", "TakeBytes", "TakeAll", "Hello", "Throws"})
                m->RegisterRPCName(name);
        }
        Use(0);
        TakeLog();
    }
    void TearDown() override
    {
        for (NetworkManager* m : m_Peers)
            if (m != nullptr)
            {
                Use(m);
                m->Disconnect(0, true);
            }
        SetManagerInContext(ManagerContext::kNetworkManager, nullptr);
        ScriptBehaviourTest::TearDown();
    }
    void Use(NetworkManager* m) { SetManagerInContext(ManagerContext::kNetworkManager, m); }
    void Use(int peer) { Use(m_Peers[peer]); }
    NetworkManager& Peer(int i) { return *m_Peers[i]; }

public:
    static ScriptingArrayPtr Args(const char* which)
    {
        ScriptingArguments a;
        a.AddString(which);
        return reinterpret_cast<ScriptingArrayPtr>(CallTestMethod("RPCArguments", "Make", a));
    }
    static std::string TakeLog() { return TestString(CallTestMethod("RPCArguments", "TakeLog")); }

protected:
    // An object with the scripts and a view on the peer of slot 13.
    NetworkView& MakeView(const char* name, std::vector<const char*> scripts, const char* side = "")
    {
        Quelt::GameObject& go = MakeObject(name, scripts);
        NetworkView* view =
            static_cast<NetworkView*>(AddComponentWithRequirements(go, ClassID(NetworkView), nullptr, nullptr));
        EXPECT_NE(view, nullptr);
        if (!scripts.empty() && std::string(scripts[0]) == "RPCReceiver")
            SetObjectField(BehaviourOf(go), "side",
                           reinterpret_cast<ScriptingObjectPtr>(Scripting::NewManagedString(side)));
        return *view;
    }

    // Every peer's update until done holds; false after 5 seconds.
    bool Until(const std::function<bool()>& done)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (m_EachUpdate)
                m_EachUpdate();
            for (NetworkManager* m : m_Peers)
            {
                Use(m);
                m->NetworkUpdate();
            }
            // Destruction waits for the delayed calls of a frame.
            Frame(0.001);
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Runs the updates for a while, for messages that must not arrive.
    void SettleShort()
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        Until([&] { return std::chrono::steady_clock::now() > until; });
    }

    int StartServer()
    {
        Use(0);
        EXPECT_EQ(Peer(0).InitializeServer(4, 0, false), 0);
        return Peer(0).GetLocalPort();
    }
    void Connect(int client, int port)
    {
        Use(client);
        ASSERT_EQ(Peer(client).ConnectToSingleIP("127.0.0.1", port, 0, ""), 0);
        ASSERT_TRUE(Until([&] { return Peer(client).IsClient(); }));
    }

    NetworkManager* m_Peers[3] = {};
    // Runs before the peers' updates in Until (a test server of ours).
    std::function<void()> m_EachUpdate;
};

} // namespace NetworkSessionTesting
