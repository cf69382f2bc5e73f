/*
 * Exercises the socket functions on real loopback sockets, plus a hand-built interface list for
 * the broadcast rules. The socket tests bind to port 0 and ask LocalPort for the number, so they
 * need no fixed port to be free. Receives do not block, so a test waits for readability before it
 * reads a datagram it expects. Console lines are checked through CaptureStdout and log lines
 * through LogCapture. IPv6 cases are left out where ::1 cannot be bound.
 */
#include "Runtime/Transport/UdpSocket.h"

#include "Tests/Support/LogCapture.h"
#include "Tests/Support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
bool HasIPv6Loopback()
{
    // Creating an IPv6 socket can succeed where no loopback address is set up, so the helper also
    // binds to ::1. The port stays 0, so a port in use cannot spoil the answer.
    const int s = socket(AF_INET6, SOCK_DGRAM, 0);
    if (s < 0)
        return false;
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    const bool ok = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    close(s);
    return ok;
}

// Waits (at most five seconds) until the handle is readable.
bool WaitReadable(int handle)
{
    // poll gives 0 on time-out and -1 on error, so only 1, the single handle being ready, counts.
    pollfd p{handle, POLLIN, 0};
    return poll(&p, 1, 5000) == 1;
}

// The first handle stays open until the second bind has been tried; closed earlier, it would free
// the port and the bind could succeed.
TEST(UdpSocket, BindingASecondHostOnTheSamePortGivesMinusOneWithTheLine)
{
    for (const char* address : {"127.0.0.1", "::1"})
    {
        if (address[0] == ':' && !HasIPv6Loopback())
            continue;
        int family = 0;
        const int first = BindSocket(address, 0, family);
        ASSERT_NE(first, kInvalidSocket) << address;
        EXPECT_EQ(family, address[0] == ':' ? kFamilyIPv6 : kFamilyIPv4);
        const uint16_t port = LocalPort(first);
        ASSERT_NE(port, 0xFFFF);
        ASSERT_NE(port, 0);
        // Starts at a value other than kInvalidSocket, so the check below shows that BindSocket
        // really returned it.
        int second = 0;
        const std::string printed = CaptureStdout([&] { second = BindSocket(address, port, family); });
        EXPECT_EQ(second, kInvalidSocket) << address;
        // Compares the full text, so changing the wording in BindSocket breaks this test.
        EXPECT_NE(printed.find("Socket: bind failed, error: Only one usage of each socket address "
                               "(protocol/network address/port) is normally permitted.\n"),
                  std::string::npos)
            << printed;
        CloseSocketHandle(first);
    }
}

// The sender is bound as well, so its port can be read and compared with the source address the
// receiver reports.
TEST(UdpSocket, SendAndReceiveOnLoopbackAndTheSourceAddressText)
{
    int family = 0;
    const int receiverHandle = BindSocket("127.0.0.1", 0, family);
    UdpSocket* receiver = WrapUdpSocket(receiverHandle, family);
    const int senderHandle = BindSocket("127.0.0.1", 0, family);
    UdpSocket* sender = WrapUdpSocket(senderHandle, family);
    ASSERT_TRUE(receiver->IsValid());
    ASSERT_TRUE(sender->IsValid());
    uint8_t to[kSocketAddressSize];
    const int length = ResolveAddress("127.0.0.1", LocalPort(receiver->Handle()), to, sizeof(to), kFamilyIPv4);
    ASSERT_GT(length, 0);
    ASSERT_TRUE(sender->SendTo("qnet", 4, to, uint32_t(length)));
    // The receiver does not block: without this wait the read could come before the datagram and
    // give 0.
    ASSERT_TRUE(WaitReadable(receiver->Handle()));
    char buffer[16];
    uint8_t from[kSocketAddressSize];
    // Goes in as the buffer's size and comes back as the source's length, which AddressToText
    // needs.
    uint32_t fromLength = sizeof(from);
    EXPECT_EQ(receiver->ReceiveFrom(buffer, sizeof(buffer), from, fromLength), 4);
    EXPECT_EQ(std::string(buffer, 4), "qnet");
    EXPECT_EQ(std::string(AddressToText(from, fromLength).c_str()),
              "127.0.0.1:" + std::to_string(LocalPort(sender->Handle())));
    // Nothing more: 0 without a message.
    LogCapture log;
    // The last receive left the shorter source length here, so the full size is put back.
    fromLength = sizeof(from);
    EXPECT_EQ(receiver->ReceiveFrom(buffer, sizeof(buffer), from, fromLength), 0);
    EXPECT_EQ(log.Count(), 0u);
    // An empty datagram gives 0 too, with the error line.
    ASSERT_TRUE(sendto(sender->Handle(), "", 0, 0, reinterpret_cast<sockaddr*>(to), socklen_t(length)) == 0);
    // An empty datagram makes the socket readable too. This is what tells it from the empty queue
    // above, where the same return value comes without a log line.
    ASSERT_TRUE(WaitReadable(receiver->Handle()));
    fromLength = sizeof(from);
    EXPECT_EQ(receiver->ReceiveFrom(buffer, sizeof(buffer), from, fromLength), 0);
    EXPECT_TRUE(log.Contains("Socket: Cannot receive, error:"));
    // Also closes the handle that BindSocket returned, so the test does not close it itself.
    DestroyUdpSocket(receiver);
    DestroyUdpSocket(sender);
}

// Depends on BindSocket turning IPV6_V6ONLY off; with it on, the IPv4 datagram would not arrive
// and the wait would run out.
TEST(UdpSocket, AnIPv6WildcardHostReceivesFromAnIPv4Sender)
{
    if (!HasIPv6Loopback())
        GTEST_SKIP() << "no IPv6 on this machine";
    int family = 0;
    const int handle = BindSocket("::", 0, family);
    UdpSocket* host = WrapUdpSocket(handle, family);
    ASSERT_TRUE(host->IsValid());
    EXPECT_EQ(host->Family(), kFamilyIPv6);
    const int sender = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(LocalPort(host->Handle()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(sendto(sender, "v4", 2, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)), 2);
    ASSERT_TRUE(WaitReadable(host->Handle()));
    char buffer[8];
    uint8_t from[kSocketAddressSize];
    uint32_t fromLength = sizeof(from);
    EXPECT_EQ(host->ReceiveFrom(buffer, sizeof(buffer), from, fromLength), 2);
    // rfind with position 0 tests for a prefix. The port is left open because the unbound sender
    // is given one by the system on its first send.
    EXPECT_EQ(std::string(AddressToText(from, fromLength).c_str()).rfind("::ffff:127.0.0.1:", 0), 0u);
    close(sender);
    DestroyUdpSocket(host);
}

// One buffer serves both families, so each resolved address is read back before the next call
// overwrites it.
TEST(UdpSocket, AddressTextBothWays)
{
    uint8_t address[kSocketAddressSize];
    const int v4 = ResolveAddress("192.168.1.2", 7777, address, sizeof(address), kFamilyIPv4);
    ASSERT_EQ(v4, int(sizeof(sockaddr_in)));
    EXPECT_STREQ(AddressToText(address, uint32_t(v4)).c_str(), "192.168.1.2:7777");
    char host[64];
    EXPECT_EQ(AddressToHostAndPort(address, uint32_t(v4), host, sizeof(host)), 7777);
    EXPECT_STREQ(host, "192.168.1.2");
    // An IPv4 text for an IPv6 socket goes through its mapped form.
    const int v6 = ResolveAddress("10.0.0.5", 9, address, sizeof(address), kFamilyIPv6);
    // The length shows that the result is a real IPv6 address, although the text was IPv4.
    ASSERT_EQ(v6, int(sizeof(sockaddr_in6)));
    EXPECT_STREQ(AddressToText(address, uint32_t(v6)).c_str(), "::ffff:10.0.0.5:9");
    // Four failures: a text that is no address, a family that is neither 2 nor 23, a null text,
    // and an address of length 0. The null text returns before anything is printed, so the three
    // lines checked below come from the others.
    std::string printed = CaptureStdout(
        [&]
        {
            EXPECT_EQ(ResolveAddress("not.a.number", 9, address, sizeof(address), kFamilyIPv4), -1);
            EXPECT_EQ(ResolveAddress("1.2.3.4", 9, address, sizeof(address), 1), -1);
            EXPECT_EQ(ResolveAddress(nullptr, 9, address, sizeof(address), kFamilyIPv4), -1);
            EXPECT_STREQ(AddressToText(address, 0).c_str(), "xxxx:xx");
        });
    EXPECT_NE(printed.find("getaddrinfo: "), std::string::npos);
    EXPECT_NE(printed.find("invalid address {1.2.3.4} or port {9}"), std::string::npos);
    EXPECT_NE(printed.find("getnameinfo: "), std::string::npos);
    // getsockname fails on -1, which gives the error value and not a port.
    EXPECT_EQ(LocalPort(-1), 0xFFFF);
}

// Runs against the machine's own interfaces, so the number found is unknown and 0 is accepted.
TEST(UdpSocket, BroadcastAddressesAreUniqueAscendingAndNeverLoopback)
{
    uint32_t addresses[16];
    const int count = BroadcastAddresses(addresses, 16);
    ASSERT_GE(count, 0);
    for (int i = 0; i < count; ++i)
    {
        // In host order the top byte is the first part of the address; 127 would be loopback.
        EXPECT_NE(ntohl(addresses[i]) >> 24, 127u);
        if (i > 0)
        {
            // Strictly less, so this proves both the order and that no address comes twice.
            EXPECT_LT(addresses[i - 1], addresses[i]);
        }
    }
    EXPECT_EQ(BroadcastAddresses(addresses, 0), 0);
}

// One interface of the list, with its address and netmask.
struct FakeInterface
{
    sockaddr_in address{};
    sockaddr_in netmask{};
    ifaddrs entry{};

    // The entry points at this object's own address and netmask, so a copied or moved object would
    // still refer to the old one. The next entry must outlive the list's use.
    FakeInterface(const char* ip, const char* mask, unsigned flags, ifaddrs* next)
    {
        address.sin_family = netmask.sin_family = AF_INET;
        inet_pton(AF_INET, ip, &address.sin_addr);
        inet_pton(AF_INET, mask, &netmask.sin_addr);
        entry.ifa_addr = reinterpret_cast<sockaddr*>(&address);
        entry.ifa_netmask = reinterpret_cast<sockaddr*>(&netmask);
        entry.ifa_flags = flags;
        entry.ifa_next = next;
    }
};

TEST(UdpSocket, BroadcastAddressesOfAnInterfaceList)
{
    const unsigned up = IFF_UP | IFF_BROADCAST;
    // Each interface takes a pointer to the next, so the list is built from its end; this one is
    // last.
    FakeInterface loopback("127.0.0.1", "255.0.0.0", IFF_UP | IFF_LOOPBACK, nullptr);
    uint32_t out[4] = {};
    EXPECT_EQ(BroadcastAddressesOf(&loopback.entry, out, 4), 0);

    // Two adapters on one subnet, one on another, one down, one without broadcast.
    FakeInterface down("10.9.0.1", "255.255.0.0", IFF_BROADCAST, &loopback.entry);
    FakeInterface pointToPoint("10.8.0.1", "255.255.0.0", IFF_UP, &down.entry);
    FakeInterface other("10.0.0.7", "255.0.0.0", up, &pointToPoint.entry);
    FakeInterface second("192.168.1.9", "255.255.255.0", up, &other.entry);
    FakeInterface first("192.168.1.5", "255.255.255.0", up, &second.entry);
    ASSERT_EQ(BroadcastAddressesOf(&first.entry, out, 4), 2);
    char text[2][INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &out[0], text[0], sizeof(text[0]));
    inet_ntop(AF_INET, &out[1], text[1], sizeof(text[1]));
    // Ascending as stored (network order): 10.255.255.255 is 0xFFFFFF0A.
    EXPECT_STREQ(text[0], "192.168.1.255");
    EXPECT_STREQ(text[1], "10.255.255.255");
    // Two are found but only the lowest fits, and the count is what was written.
    EXPECT_EQ(BroadcastAddressesOf(&first.entry, out, 1), 1);
}

TEST(UdpSocket, ErrorTextIsPerThreadAndChecksReport)
{
    const char* mine = ErrorText(EADDRINUSE);
    std::string theirs;
    // The text is copied into a string inside the thread, because its buffer ends with the thread.
    // The pointer held in mine must still show this thread's text afterwards.
    std::thread other([&theirs] { theirs = ErrorText(ECONNREFUSED); });
    other.join();
    EXPECT_STREQ(mine, strerror(EADDRINUSE));
    EXPECT_EQ(theirs, strerror(ECONNREFUSED));
    LogCapture log;
    EXPECT_FALSE(CheckSocketResult(0, "fine", 0));
    // Stands in for a failed system call, whose code CheckSocketResult takes from errno.
    errno = EBADF;
    EXPECT_FALSE(CheckSocketResult(-1, "expected", EBADF));
    errno = EBADF;
    EXPECT_TRUE(CheckSocketResult(-1, "Cannot send", 0));
    EXPECT_TRUE(log.Contains("Socket: Cannot send, error: " + std::string(strerror(EBADF)) + "(" +
                             std::to_string(EBADF) + ")"));
}
} // namespace
