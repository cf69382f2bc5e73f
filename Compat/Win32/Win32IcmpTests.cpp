/*
 * Checks the echo calls from three sides: lookup by name in the loaded library, the refusals, and
 * a real round trip over the loopback. Where the process can have no ICMP socket, the parts that
 * need one are skipped rather than failed.
 */
#include "Compat/Win32/Win32Icmp.h"

#include "Compat/Win32/Win32Error.h"
#include "Compat/Win32/Win32Files.h"
#include "Compat/Win32/Win32Module.h"

#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>

TEST(Win32Icmp, IcmpDllOffersItsThreeCallsByName)
{
    HMODULE icmp = LoadLibraryW(u"ICMP.dll");
    ASSERT_NE(icmp, nullptr);
    EXPECT_EQ(GetProcAddress(icmp, "IcmpCreateFile"), reinterpret_cast<FARPROC>(&IcmpCreateFile));
    EXPECT_EQ(GetProcAddress(icmp, "IcmpCloseHandle"), reinterpret_cast<FARPROC>(&IcmpCloseHandle));
    EXPECT_EQ(GetProcAddress(icmp, "IcmpSendEcho"), reinterpret_cast<FARPROC>(&IcmpSendEcho));
    // A name the library lacks gives null and sets the last error, which is read straight
    // afterwards before another call can change it.
    EXPECT_EQ(GetProcAddress(icmp, "IcmpSendEcho2"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    EXPECT_TRUE(FreeLibrary(icmp));
}

TEST(Win32Icmp, NoSocketNoHandleAndSmallBuffersAreRefused)
{
    SetIcmpSocketKindsForTests(false, false);
    EXPECT_EQ(IcmpCreateFile(), INVALID_HANDLE_VALUE_ID());
    // Both kinds are allowed again at once, because the switches are process-wide and the code
    // below opens a real socket.
    SetIcmpSocketKindsForTests(true, true);
    EXPECT_FALSE(IcmpCloseHandle(INVALID_HANDLE_VALUE_ID()));

    HANDLE handle = IcmpCreateFile();
    if (handle == INVALID_HANDLE_VALUE_ID())
        GTEST_SKIP() << "this machine gives the process no ICMP socket";
    char data[8] = {};
    // Four bytes past the record is under the minimum of 8, so the call is refused before a packet
    // is sent.
    unsigned char reply[sizeof(ICMP_ECHO_REPLY) + 4];
    EXPECT_EQ(IcmpSendEcho(handle, htonl(INADDR_LOOPBACK), data, 8, nullptr, reply, sizeof(reply), 100), 0u);
    EXPECT_EQ(GetLastError(), IP_BUF_TOO_SMALL);
    EXPECT_TRUE(IcmpCloseHandle(handle));
}

TEST(Win32Icmp, TheLoopbackEchoesTheDataCutToTheReplyBuffer)
{
    HANDLE handle = IcmpCreateFile();
    if (handle == INVALID_HANDLE_VALUE_ID())
        GTEST_SKIP() << "this machine gives the process no ICMP socket";
    char data[56];
    std::memset(data, 'X', sizeof(data));
    // Aligned because the reply record is written at the start of the buffer and read there in
    // place.
    alignas(ICMP_ECHO_REPLY) unsigned char reply[96];
    ASSERT_EQ(IcmpSendEcho(handle, htonl(INADDR_LOOPBACK), data, sizeof(data), nullptr, reply, sizeof(reply), 1000),
              1u);
    const ICMP_ECHO_REPLY* r = reinterpret_cast<const ICMP_ECHO_REPLY*>(reply);
    EXPECT_EQ(r->Status, IP_SUCCESS);
    EXPECT_EQ(r->Address, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(r->DataSize, sizeof(reply) - sizeof(ICMP_ECHO_REPLY));
    EXPECT_EQ(std::memcmp(r->Data, data, r->DataSize), 0);
    EXPECT_TRUE(IcmpCloseHandle(handle));
}
