// Strangers who never finish the handshake, as a process for the player
// tests:
//   NetworkStorm FROM-ADDRESS SERVER-PORT SECONDS PER-SECOND
// opens PER-SECOND connections a second from new source ports of
// FROM-ADDRESS to 127.0.0.1:SERVER-PORT for SECONDS, then prints how many
// it opened from how many ports.

#include "Tests/NetworkServices/ConnectionStorm.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 5)
    {
        std::fprintf(stderr, "usage: NetworkStorm FROM-ADDRESS SERVER-PORT SECONDS PER-SECOND\n");
        return 2;
    }
    const int port = std::atoi(argv[2]);
    const double seconds = std::atof(argv[3]);
    const double rate = std::atof(argv[4]);
    // Loopback only: the storm never leaves this machine.
    if (std::strncmp(argv[1], "127.", 4) != 0)
    {
        std::fprintf(stderr, "NetworkStorm: the strangers' address must be a loopback one (127.x.y.z)\n");
        return 2;
    }
    if (port <= 0 || port > 65535 || seconds <= 0 || seconds > 120 || rate <= 0 || rate > 2000)
    {
        std::fprintf(stderr, "NetworkStorm: bad port, time or rate\n");
        return 2;
    }
    ConnectionStorm storm(argv[1], static_cast<unsigned short>(port));
    const auto start = std::chrono::steady_clock::now();
    for (;;)
    {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (elapsed >= seconds)
            break;
        const size_t due = static_cast<size_t>(elapsed * rate);
        storm.Step(due > storm.Opened() ? static_cast<unsigned>(due - storm.Opened()) : 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::printf("NetworkStorm opened %zu connections from %zu ports\n", storm.Opened(), storm.Ports());
    return 0;
}
