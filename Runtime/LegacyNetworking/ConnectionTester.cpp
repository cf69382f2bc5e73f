/*
 * Runs one reachability test at a time and is polled for its result. RunTest starts the peer,
 * connects to the tester and notes in m_RunningTest which test is under way; Update then hands
 * incoming packets to HandleReply, which sends the request once the connection is accepted and
 * later turns the answer into m_Status. A result shuts the peer down, while m_Status stays
 * readable afterwards. RunTest and Update share m_StartTime, which serves both the limit on a
 * running test and the wait after an error.
 */
#include "Runtime/LegacyNetworking/ConnectionTester.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/LegacyNetworking/NetworkFormat.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkUtilities.h"

#include <chrono>

namespace
{
// Seconds. Limits a running test in Update, and is also how long RunTest keeps answering with a
// stored error.
constexpr double kTestTimeout = 60.0;
}

ConnectionTester::ConnectionTester(const RakNet::SystemAddress& tester) : m_Address(tester)
{
    m_Peer = RakNet::RakNetworkFactory::GetRakPeerInterface();
    // Detection works over this same peer, so its result comes in through Update like the tester's
    // other messages.
    m_Detection.Attach(m_Peer);
    m_StartTime = Now();
}

ConnectionTester::~ConnectionTester()
{
    RakNet::RakNetworkFactory::DestroyRakPeerInterface(m_Peer);
}

double ConnectionTester::Now() const
{
    if (m_Clock)
        return m_Clock();
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Clearing the stored status also ends the wait after an error, so a new tester can be tried at
// once.
void ConnectionTester::SetAddress(const RakNet::SystemAddress& tester)
{
    m_Address = tester;
    m_Status = kTestUndetermined;
    m_RunningTest = 0;
    m_Peer->Shutdown(200, 0, RakNet::LOW_PRIORITY);
}

// Success has no message of its own in HandleReply; it is reported through this call. With
// m_RunningTest at 0, Update goes on returning the status set here.
void ConnectionTester::ReportConnectable()
{
    m_Status = kPublicIPIsConnectable;
    m_RunningTest = 0;
    m_Peer->Shutdown(200, 0, RakNet::LOW_PRIORITY);
}

// Leaves m_Status alone, so the caller sets the result itself.
void ConnectionTester::Finish()
{
    m_RunningTest = 0;
    m_Peer->Shutdown(200, 0, RakNet::LOW_PRIORITY);
}

int ConnectionTester::RunTest(NetworkManager& manager, bool natTest)
{
    for (;;)
    {
        // The wait counts from the start of the failed test, not from its failure. A test started
        // at 500 still gives the error at 530; at 561 the status is cleared and the loop goes
        // round once more to the check for a running test.
        if (m_Status == kTestError)
        {
            if (Now() - m_StartTime <= kTestTimeout)
                return kTestError;
            m_Status = kTestUndetermined;
            m_StartTime = Now();
            continue;
        }
        if (m_RunningTest > 0)
            return kTestUndetermined;
        break;
    }
    // The previous result shut the peer down, so a new test has to start it again. Port 0 lets the
    // system pick a free one.
    if (!m_Peer->IsActive())
    {
        RakNet::SocketDescriptor sd(0, nullptr);
        if (!m_Peer->Startup(2, 1, &sd, 1))
        {
            ErrorString("Failed to initialize network connection before NAT test.");
            return kTestError;
        }
    }
    m_StartTime = Now();
    const std::string tester = m_Address.ToString(false);
    // A machine without a public address gets the NAT test even when natTest is false.
    if (HavePublicAddress() && !natTest)
    {
        manager.LogInfo("Starting public address connection test.");
        if (!manager.IsServer())
        {
            m_Status = kPublicIPNoServerStarted;
            m_RunningTest = 0;
            m_Peer->Shutdown(200, 0, RakNet::LOW_PRIORITY);
            return m_Status;
        }
        if (!m_Peer->Connect(tester.c_str(), m_Address.port, nullptr, 0, m_ConnectAttempts, m_ConnectIntervalMs))
        {
            ErrorString("Failed to connect the connection tester.");
            return kTestError;
        }
        // 2 is the public address test, 1 the NAT test and 0 none. SendTestRequest picks its
        // request by this value.
        m_RunningTest = 2;
        m_Status = kTestUndetermined;
        return kTestUndetermined;
    }
    if (!m_Peer->IsConnected(m_Address))
    {
        manager.LogInfo(NetworkFormat("Connecting to connection tester at %s", m_Address.ToString().c_str()));
        if (!m_Peer->Connect(tester.c_str(), m_Address.port, nullptr, 0, m_ConnectAttempts, m_ConnectIntervalMs))
        {
            ErrorString("Failed to connect to connection tester during NAT test.");
            return kTestError;
        }
    }
    m_RunningTest = 1;
    m_Status = kTestUndetermined;
    return kTestUndetermined;
}

void ConnectionTester::SendTestRequest(NetworkManager& manager)
{
    if (m_RunningTest == 1)
    {
        manager.LogInfo("Starting NAT connection test.");
        m_Detection.DetectNATType(m_Address);
        return;
    }
    // The public address request is the byte 253 followed by the game server's port as 32 bits.
    RakNet::BitStream out;
    out.Write<unsigned char>(253);
    out.Write<uint32_t>(static_cast<uint32_t>(manager.GetLocalPort()));
    m_Peer->Send(&out, RakNet::HIGH_PRIORITY, RakNet::RELIABLE, 0, m_Address, false);
    manager.LogInfo(
        NetworkFormat("Connection Tester requesting test on external IP and port %d", manager.GetLocalPort()));
}

void ConnectionTester::HandleReply(NetworkManager& manager, const RakNet::Packet& packet)
{
    const unsigned char id = packet.length > 0 ? packet.data[0] : 0;
    const std::string from = packet.systemAddress.ToString();
    switch (id)
    {
    case RakNet::ID_ALREADY_CONNECTED:
        manager.LogInfo("Already connected to connection tester, attempting to trigger new test.");
        SendTestRequest(manager);
        break;
    case RakNet::ID_CONNECTION_REQUEST_ACCEPTED:
        SendTestRequest(manager);
        break;
    case RakNet::ID_CONNECTION_ATTEMPT_FAILED:
        manager.LogInfo(NetworkFormat("Failed to connect to connection tester at %s", from.c_str()));
        m_Status = kTestError;
        Finish();
        break;
    case RakNet::ID_NO_FREE_INCOMING_CONNECTIONS:
        manager.LogError("The connection tester is not accepting new connections, test finished.");
        m_Status = kTestError;
        Finish();
        break;
    case RakNet::ID_DISCONNECTION_NOTIFICATION:
        manager.LogInfo("Disconnected from connection tester.");
        m_Status = kTestError;
        Finish();
        break;
    case RakNet::ID_CONNECTION_LOST:
        manager.LogError("Lost connection to connection tester.");
        m_Status = kTestError;
        Finish();
        break;
    case RakNet::ID_CONNECTION_BANNED:
        manager.LogInfo("The connection tester has banned this connection.");
        m_Status = kTestError;
        Finish();
        break;
    case RakNet::ID_NAT_TYPE_DETECTION_RESULT:
    {
        // Indexed by the type byte, so the order matters: type 3 gives
        // kLimitedNATPunchthroughPortRestricted.
        static const int kStatusOfType[] = {kPublicIPIsConnectable, kNATpunchthroughFullCone,
                                            kNATpunchthroughAddressRestrictedCone,
                                            kLimitedNATPunchthroughPortRestricted, kLimitedNATPunchthroughSymmetric};
        // A missing type byte becomes 255, which fails the range check below and ends as
        // kTestError, just as a type of 9 does.
        const unsigned type = packet.length > 1 ? packet.data[1] : 255u;
        if (type < 5)
            m_Status = kStatusOfType[type];
        else
        {
            m_Status = kTestError;
            manager.LogError("Connection Tester returned invalid NAT type.");
        }
        Finish();
        break;
    }
    case 254:
        m_Status = kPublicIPPortBlocked;
        Finish();
        break;
    // An unknown message does not end the test; it runs on until an answer or the timeout.
    default:
        manager.LogInfo(
            NetworkFormat("Received invalid message type %d from connection tester at %s", int(id), from.c_str()));
        break;
    }
}

int ConnectionTester::Update(NetworkManager& manager)
{
    if (m_RunningTest > 0 && Now() - m_StartTime > kTestTimeout)
    {
        LogString("Timeout during connection test");
        m_RunningTest = 0;
        return kTestError;
    }
    if (!m_Peer->IsActive() || m_RunningTest == 0)
        return m_Status;
    while (RakNet::Packet* packet = m_Peer->Receive())
    {
        HandleReply(manager, *packet);
        m_Peer->DeallocatePacket(packet);
        // HandleReply may have finished the test and shut the peer down, in which case there is
        // nothing more to receive.
        if (!m_Peer->IsActive())
            break;
    }
    return m_Status;
}
