#pragma once
// "icmp.dll": ICMP echo requests. IcmpCreateFile takes an unprivileged ICMP
// socket, else a raw one where the process may open it, else fails; no
// other way is tried. Each handle belongs to one thread at a time.

#include "Compat/Win32/Win32Types.h"

typedef uint32_t IPAddr; // IPv4, network byte order

struct IP_OPTION_INFORMATION
{
    uint8_t Ttl;
    uint8_t Tos;
    uint8_t Flags;
    uint8_t OptionsSize;
    uint8_t* OptionsData;
};

struct ICMP_ECHO_REPLY
{
    IPAddr Address;
    uint32_t Status;
    uint32_t RoundTripTime;
    uint16_t DataSize;
    uint16_t Reserved;
    void* Data;
    IP_OPTION_INFORMATION Options;
};

constexpr DWORD IP_SUCCESS = 0;
constexpr DWORD IP_BUF_TOO_SMALL = 11001;
constexpr DWORD IP_REQ_TIMED_OUT = 11010;
constexpr DWORD IP_GENERAL_FAILURE = 11050;

// INVALID_HANDLE_VALUE_ID() when no ICMP socket can be had.
HANDLE IcmpCreateFile();
BOOL IcmpCloseHandle(HANDLE handle);
// Sends one echo request and waits up to timeout ms for its reply. Returns
// the number of replies in replyBuffer (0 or 1; 0 sets the last error to
// IP_REQ_TIMED_OUT, IP_BUF_TOO_SMALL or IP_GENERAL_FAILURE). The reply's data
// follows the reply record, cut to what the buffer holds.
DWORD IcmpSendEcho(HANDLE handle, IPAddr destination, void* requestData, WORD requestSize,
                   IP_OPTION_INFORMATION* requestOptions, void* replyBuffer, DWORD replySize, DWORD timeout);

// Tests: which socket kinds IcmpCreateFile may try (both by default).
void SetIcmpSocketKindsForTests(bool datagram, bool raw);
