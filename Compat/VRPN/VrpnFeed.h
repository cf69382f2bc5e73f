#pragma once
// Where the stand-in's servers and reports come from. A server is reachable
// once it is named; a report waits for a device ("device" at "server") and
// is handed to that device's remotes at their main-loop run number `loop`
// or the first run after it (0: the next run). Tests queue reports
// directly; a player reads them once from the report file that the
// environment variable QUELT_VRPN_FEED names. Main thread only.
//
// The report file, one entry a line, "#" starting a comment:
//   server <server>
//   analog <loop> <device>@<server> <channel 0> [<channel 1> ...]   (1 to 128)
//   button <loop> <device>@<server> <button> <state>
//   tracker <loop> <device>@<server> <sensor> <px> <py> <pz> <qx> <qy> <qz> <qw>

#include "Compat/VRPN/VrpnRemotes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VrpnFeed
{
// Limits of a report file: its size, its lines and its reports.
constexpr size_t kMaxFileBytes = 1u << 20;
constexpr size_t kMaxLineBytes = 4096;
constexpr size_t kMaxReports = 16384;

void SetServerReachable(const std::string& server, bool reachable);
bool IsServerReachable(const std::string& server);

void QueueAnalog(const std::string& device, const std::string& server, const vrpn_ANALOGCB& report, uint64_t loop = 0);
void QueueButton(const std::string& device, const std::string& server, const vrpn_BUTTONCB& report, uint64_t loop = 0);
void QueueTracker(const std::string& device, const std::string& server, const vrpn_TRACKERCB& report,
                  uint64_t loop = 0);

// The reports due at main-loop run `loop`, removed from the feed, in the
// order they were queued.
std::vector<vrpn_ANALOGCB> TakeAnalog(const std::string& device, const std::string& server, uint64_t loop);
std::vector<vrpn_BUTTONCB> TakeButton(const std::string& device, const std::string& server, uint64_t loop);
std::vector<vrpn_TRACKERCB> TakeTracker(const std::string& device, const std::string& server, uint64_t loop);

// Reads a report file's text whole: either every entry is taken, or none
// and `error` says which line is wrong and why.
bool LoadFeedText(const char* text, size_t length, std::string& error);
// Reads the file QUELT_VRPN_FEED names, once per process (after Reset, once
// again); a file that can not be read or taken is logged as an error.
void LoadFeedFromEnvironmentOnce();

// Forgets every server and report.
void Reset();
} // namespace VrpnFeed
