#include "Runtime/LegacyNetworking/NetworkManagerForTests.h"
#include "Runtime/LegacyNetworking/NetworkPing.h"

#include "Compat/Win32/Win32Files.h"
#include "Tests/Support/StdoutCapture.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace
{
// Seams for the ICMP library: a reply of 7 ms, no reply, no handle.
DWORD FakeReply(HANDLE, IPAddr, void*, WORD, IP_OPTION_INFORMATION*, void* reply, DWORD, DWORD)
{
    static_cast<ICMP_ECHO_REPLY*>(reply)->RoundTripTime = 7;
    return 1;
}
DWORD FakeSilence(HANDLE, IPAddr, void*, WORD, IP_OPTION_INFORMATION*, void*, DWORD, DWORD)
{
    return 0;
}
HANDLE FakeCreate()
{
    return reinterpret_cast<HANDLE>(intptr_t(1));
}
HANDLE FakeNoSocket()
{
    return INVALID_HANDLE_VALUE_ID();
}
BOOL FakeClose(HANDLE)
{
    return TRUE;
}

struct UseIcmp
{
    explicit UseIcmp(const IcmpFunctions* f) { SetIcmpFunctionsForTests(f); }
    ~UseIcmp() { SetIcmpFunctionsForTests(nullptr); }
};

// Runs one ping on this thread and returns what it printed.
std::string RunOne(Ping* ping)
{
    ping->Retain(); // the thread's reference, which PerformPing releases
    return CaptureStdout([&] { PerformPing(ping); });
}
} // namespace

TEST(NetworkPing, RepliesTimeOutsAndMissingSocketsOrCalls)
{
    struct Case
    {
        IcmpFunctions functions;
        bool done;
        int time;
        const char* printed;
    };
    const Case cases[] = {
        {{FakeCreate, FakeClose, FakeReply}, true, 7, ""},
        {{FakeCreate, FakeClose, FakeSilence},
         false,
         -1,
         "Ping: Error performing ICMP transmission. Possibly because of a timeout"},
        {{FakeNoSocket, FakeClose, FakeReply}, false, -1, "Ping: Error creating icmp handle"},
        {{FakeCreate, FakeClose, nullptr}, false, -1, "Failed to get proc addr info for ICMP functions."},
    };
    for (const Case& c : cases)
    {
        UseIcmp use(&c.functions);
        Ping* ping = new Ping("127.0.0.1");
        std::string printed = RunOne(ping);
        EXPECT_EQ(ping->GetIsDone(), c.done) << c.printed;
        EXPECT_EQ(ping->GetTime(), c.time) << c.printed;
        EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        ping->Release();
    }
}

TEST(NetworkPing, WithoutAnyIcmpSocketTheLibraryFailsToCreateAHandle)
{
    SetIcmpSocketKindsForTests(false, false);
    Ping* ping = new Ping("127.0.0.1");
    std::string printed = RunOne(ping);
    SetIcmpSocketKindsForTests(true, true);
    EXPECT_NE(printed.find("Ping: Error creating icmp handle"), std::string::npos) << printed;
    EXPECT_FALSE(ping->GetIsDone());
    ping->Release();
}

// Pings run on the manager's ping thread (a std::thread), one at a time.
TEST(NetworkPing, TheLoopbackAnswersThroughTheManagersPingThreadOneAtATime)
{
    HANDLE probe = IcmpCreateFile();
    if (probe == INVALID_HANDLE_VALUE_ID())
        GTEST_SKIP() << "this machine gives the process no ICMP socket";
    IcmpCloseHandle(probe);

    ScopedNetworkManager scoped;
    NetworkManager& manager = *scoped;
    Ping* first = new Ping("127.0.0.1");
    Ping* second = new Ping("127.0.0.1");
    manager.PingWrapper(first);
    manager.PingWrapper(second);
    // The second waits in the queue while the first runs: whenever the second
    // is seen done, the first, read after it, is done too. (A loopback answer
    // takes microseconds, so both may be done at the first look.)
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!(first->GetIsDone() && second->GetIsDone()) && std::chrono::steady_clock::now() < deadline)
    {
        const bool secondDone = second->GetIsDone();
        const bool firstDone = first->GetIsDone();
        if (secondDone)
        {
            EXPECT_TRUE(firstDone);
        }
        manager.NetworkUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(first->GetIsDone());
    EXPECT_TRUE(second->GetIsDone());
    EXPECT_GE(first->GetTime(), 0);
    EXPECT_EQ(first->GetIP(), "127.0.0.1");
    first->Release();
    second->Release();
}
