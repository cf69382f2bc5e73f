#pragma once
// Asks an outside tester server whether this machine is reachable (the
// public address test) or what address translation it sits behind (the NAT
// test), over a peer of its own. Owned by the network manager, which runs
// its update each frame. Main thread only.

#include "Compat/RakNet/NatTypeDetection.h"
#include "Compat/RakNet/RakPeer.h"

#include <functional>

class NetworkManager;

// Results returned to scripts.
enum ConnectionTesterStatus
{
    kTestError = -2,
    kTestUndetermined = -1,
    kPublicIPIsConnectable = 2,
    kPublicIPPortBlocked = 3,
    kPublicIPNoServerStarted = 4,
    kLimitedNATPunchthroughPortRestricted = 5,
    kLimitedNATPunchthroughSymmetric = 6,
    kNATpunchthroughFullCone = 7,
    kNATpunchthroughAddressRestrictedCone = 8,
};

class ConnectionTester
{
public:
    explicit ConnectionTester(const RakNet::SystemAddress& tester);
    ~ConnectionTester();
    ConnectionTester(const ConnectionTester&) = delete;
    ConnectionTester& operator=(const ConnectionTester&) = delete;

    int RunTest(NetworkManager& manager, bool natTest);
    int Update(NetworkManager& manager);
    void SetAddress(const RakNet::SystemAddress& tester);
    const RakNet::SystemAddress& GetAddress() const { return m_Address; }
    int GetStatus() const { return m_Status; }
    // The tester reached the game server: the public address test passed.
    void ReportConnectable();
    // One message of the tester's (Update takes each from the peer; the
    // fuzzer hands them over itself).
    void HandleReply(NetworkManager& manager, const RakNet::Packet& packet);

    // Stand-in for the wall clock (seconds).
    void SetClockForTests(std::function<double()> clock) { m_Clock = std::move(clock); }
    // Stand-in for the attempts to reach the tester (twelve, half a second
    // apart), which run on the real clock.
    void SetConnectAttemptsForTests(unsigned count, unsigned intervalMs)
    {
        m_ConnectAttempts = count;
        m_ConnectIntervalMs = intervalMs;
    }

private:
    double Now() const;
    void Finish();
    void SendTestRequest(NetworkManager& manager);

    int m_Status = kTestUndetermined;
    int m_RunningTest = 0;
    RakNet::RakPeerInterface* m_Peer = nullptr;
    RakNet::NatTypeDetectionClient m_Detection;
    RakNet::SystemAddress m_Address;
    double m_StartTime = 0;
    std::function<double()> m_Clock;
    unsigned m_ConnectAttempts = 12;
    unsigned m_ConnectIntervalMs = 500;
};
