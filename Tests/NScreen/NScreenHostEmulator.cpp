// A second-screen host in a process of its own, as the tests stand it in:
// it makes the channel (the mapping and the mutex whose handle it writes
// into the header), starts the player with -nscreenid naming the channel,
// and drives it through the exchange step by step, holding the mutex only
// while it reads or writes:
//   1. it asks for WIDTH x HEIGHT; every capture it sees has alpha 255 in
//      every fourth byte (the game's camera clears to alpha 0), nothing past
//      WIDTH x HEIGHT x 4 written, and one capture holds the camera's colour
//      R G B (within 3) in every pixel;
//   2. it presses x, then writes a count of 1000 with y pressed in slot 31
//      (the last one the player may read); both are taken (the count 0);
//   3. it asks for a reset: the player clears it and the mouse action;
//   4. it asks for 1600 x 900, more than the pixel area holds: for 3 s of
//      exchanges the area stays unwritten;
//   5. it presses q, and the player must end with 0 within 30 s.
// Each step has its own deadline; the whole run ends after 120 s at most.
// Prints "host: ..." lines; exit code 0 when every check held.
//   quelt_nscreen_host WIDTH HEIGHT R G B PLAYER [ARGUMENT...]

#include "Compat/Win32/Win32Files.h"
#include "Compat/Win32/Win32SharedMemory.h"
#include "Compat/Win32/Win32Sync.h"
#include "Runtime/VR/NScreen/NScreenSharedMem.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr size_t kMappingBytes = sizeof(NScreenSharedHeader) + kNScreenPixelAreaBytes;
constexpr int kPressed = 4;
constexpr int kKeyX = 120, kKeyY = 121, kKeyQ = 113;

pid_t gPlayer = -1;

[[noreturn]] void Fail(const std::string& what)
{
    std::printf("host: FAIL %s\n", what.c_str());
    std::fflush(stdout);
    if (gPlayer > 0)
        kill(gPlayer, SIGKILL);
    std::exit(1);
}

struct Channel
{
    NScreenSharedHeader* header = nullptr;
    HANDLE mapping = nullptr;
    HANDLE mutex = nullptr;
    uint8_t* Pixels() const { return reinterpret_cast<uint8_t*>(header) + sizeof(NScreenSharedHeader); }

    // Runs the step with the mutex held; false when the player holds it
    // past a second.
    bool Locked(const std::function<void(NScreenSharedHeader&)>& step) const
    {
        const DWORD waited = WaitForSingleObject(mutex, 1000);
        if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED)
            return false;
        step(*header);
        ReleaseMutex(mutex);
        return true;
    }
};

// Polls the step under the mutex every 10 ms until it answers true or the
// seconds are up.
bool Until(const Channel& channel, double seconds, const std::function<bool(NScreenSharedHeader&)>& step)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        bool done = false;
        if (!channel.Locked([&](NScreenSharedHeader& header) { done = step(header); }))
            Fail("the player held the mutex for more than a second");
        if (done)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Writes key events and waits until an exchange took them.
void SendKeys(const Channel& channel, int count, const std::vector<std::pair<int, int>>& slots, const char* what)
{
    if (!channel.Locked(
            [&](NScreenSharedHeader& header)
            {
                for (int i = 0; i < kNScreenKeyEventSlots; ++i)
                {
                    header.keyCodes[i] = 0;
                    header.eventTypes[i] = 0;
                }
                for (const auto& slot : slots)
                {
                    header.keyCodes[slot.first] = slot.second;
                    header.eventTypes[slot.first] = kPressed;
                }
                header.keyEventCount = count;
            }))
        Fail(std::string("could not write ") + what);
    if (!Until(channel, 20, [](NScreenSharedHeader& header) { return header.keyEventCount == 0; }))
        Fail(std::string(what) + " was never taken");
    std::printf("host: %s taken\n", what);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 7)
    {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT R G B PLAYER [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    alarm(120);
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    const int colour[3] = {std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5])};
    if (width <= 0 || height <= 0 || size_t(width) * size_t(height) * 4 + 4096 > kNScreenPixelAreaBytes)
        Fail("the asked size must leave room in the pixel area");
    const size_t captured = size_t(width) * size_t(height) * 4;

    const int number = 700000 + int(getpid() % 100000);
    const std::string name = std::string("Local\\") + kNScreenChannelPrefix + std::to_string(number);
    Channel channel;
    channel.mapping =
        CreateFileMappingA(INVALID_HANDLE_VALUE_ID(), nullptr, PAGE_READWRITE, 0, DWORD(kMappingBytes), name.c_str());
    if (channel.mapping == nullptr)
        Fail("could not make the mapping " + name);
    channel.header = static_cast<NScreenSharedHeader*>(MapViewOfFile(channel.mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    SECURITY_ATTRIBUTES inheritable = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    channel.mutex = CreateMutexA(&inheritable, FALSE, nullptr);
    if (channel.header == nullptr || channel.mutex == nullptr)
        Fail("could not map the channel or make its mutex");
    std::memset(channel.header, 0, kMappingBytes);
    channel.header->width = width;
    channel.header->height = height;
    channel.header->mouseButtonAction = 2;
    channel.header->mutexHandle = uint64_t(reinterpret_cast<uintptr_t>(channel.mutex));

    std::vector<std::string> arguments(argv + 6, argv + argc);
    arguments.push_back("-nscreenid");
    arguments.push_back(std::to_string(number));
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    gPlayer = fork();
    if (gPlayer == -1)
        Fail("could not start the player");
    if (gPlayer == 0)
    {
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    std::printf("host: channel %d, player %d\n", number, int(gPlayer));

    // 1. Captures: opaque, inside their rectangle, and one of the camera's
    // colour. The area is cleared after each look, so that each capture is
    // a fresh one.
    int captures = 0;
    bool coloured = false;
    const uint8_t* pixels = channel.Pixels();
    const bool seen = Until(channel, 30,
                            [&](NScreenSharedHeader&)
                            {
                                if (pixels[3] != 255)
                                    return false;
                                ++captures;
                                size_t matching = 0;
                                for (size_t i = 0; i < captured; i += 4)
                                {
                                    if (pixels[i + 3] != 255)
                                        Fail("a capture's byte " + std::to_string(i + 3) + " is not 255");
                                    bool near = true;
                                    for (int c = 0; c < 3; ++c)
                                        near = near && std::abs(int(pixels[i + c]) - colour[c]) <= 3;
                                    matching += near;
                                }
                                for (size_t i = captured; i < captured + 4096; ++i)
                                    if (pixels[i] != 0)
                                        Fail("the capture wrote past its rectangle at byte " + std::to_string(i));
                                if (matching == captured / 4)
                                    coloured = true;
                                else
                                    std::printf("host: capture %d: pixel 0 is %d %d %d, %zu of %zu match\n", captures,
                                                pixels[0], pixels[1], pixels[2], matching, captured / 4);
                                std::memset(channel.Pixels(), 0, captured);
                                return coloured;
                            });
    if (!seen)
        Fail(captures == 0 ? "no capture with alpha 255 arrived" : "no capture held the camera's colour");
    std::printf("host: %d captures of %d x %d, every fourth byte 255, one of the camera's colour\n", captures, width,
                height);

    // 2. Key events: x pressed; then an oversized count, y in the last slot.
    SendKeys(channel, 1, {{0, kKeyX}}, "x pressed");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    SendKeys(channel, 1000, {{31, kKeyY}}, "a count of 1000 with y pressed in slot 31");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    // 3. A reset, with a mouse press pending.
    if (!channel.Locked(
            [](NScreenSharedHeader& header)
            {
                header.mouseButton = 0;
                header.mouseButtonAction = 0;
                header.resetRequest = 1;
            }))
        Fail("could not ask for the reset");
    if (!Until(channel, 20,
               [](NScreenSharedHeader& header)
               { return header.resetRequest == 0 && header.mouseButtonAction == 2 && header.keyEventCount == 0; }))
        Fail("the reset was not taken");
    std::printf("host: reset taken\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    // 4. An oversized request: the area, cleared with it, stays unwritten
    // while exchanges go on.
    if (!channel.Locked(
            [&](NScreenSharedHeader& header)
            {
                header.width = 1600;
                header.height = 900;
                std::memset(channel.Pixels(), 0, kNScreenPixelAreaBytes);
            }))
        Fail("could not ask for 1600 x 900");
    int exchanges = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end)
    {
        bool taken = false;
        channel.Locked(
            [&](NScreenSharedHeader& header)
            {
                taken = header.keyEventCount == 0;
                header.keyEventCount = 1; // an event of no type: only counted
                header.eventTypes[0] = 0;
                for (size_t i = 0; i < kNScreenPixelAreaBytes; i += 4096)
                    if (channel.Pixels()[i + 3] != 0)
                        Fail("a 1600 x 900 request wrote the pixel area");
            });
        exchanges += taken;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (size_t i = 0; i < kNScreenPixelAreaBytes; ++i)
        if (channel.Pixels()[i] != 0)
            Fail("a 1600 x 900 request wrote the pixel area at byte " + std::to_string(i));
    if (exchanges < 10)
        Fail("only " + std::to_string(exchanges) + " exchanges while 1600 x 900 was asked for");
    std::printf("host: 1600 x 900 asked for, %d exchanges, the pixel area unwritten\n", exchanges);

    // 5. q ends the game.
    SendKeys(channel, 1, {{0, kKeyQ}}, "q pressed");
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 3000 && ended == 0; ++i)
    {
        ended = waitpid(gPlayer, &status, WNOHANG);
        if (ended == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended != gPlayer)
        Fail("the player did not end within 30 s of q");
    gPlayer = -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Fail("the player's exit status is " + std::to_string(status));
    UnmapViewOfFile(channel.header);
    CloseHandle(channel.mapping);
    CloseHandle(channel.mutex);
    std::printf("host: OK\n");
    return 0;
}
