#include "Runtime/VR/NScreen/NScreenBridge.h"

#include "Compat/Win32/Win32Files.h"
#include "Compat/Win32/Win32SharedMemory.h"
#include "Compat/Win32/Win32Sync.h"
#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Platform/Windows/Input/InputManager.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace NScreenBridgeTests
{
constexpr size_t kMappingBytes = sizeof(NScreenSharedHeader) + kNScreenPixelAreaBytes;

// A screen of a size the test sets, recording resolution requests.
class TestScreen : public ScreenManager
{
public:
    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }
    void RequestResolution(int w, int h, int fullscreen, int refreshRate) override
    {
        requested = {w, h, fullscreen, refreshRate};
    }
    int width = 4;
    int height = 2;
    struct Request
    {
        int width = -1, height = -1, fullscreen = -1, refreshRate = -1;
    } requested;
};

// Captures a known pattern: byte i of the rectangle is i mod 251, alpha
// included, so that the bridge's alpha pass shows.
class PatternDevice : public NullGfxDevice
{
public:
    bool CaptureScreenshot(int, int, int width, int height, uint8_t* rgba32) override
    {
        ++captures;
        for (size_t i = 0; i < size_t(width) * size_t(height) * 4; ++i)
            rgba32[i] = uint8_t(i % 251);
        return true;
    }
    int captures = 0;
};

// The host's side of a channel: the mapping made with the Windows calls as
// a host would, and a mutex that the player can wait on.
struct Host
{
    explicit Host(int channel)
    {
        name = std::string("Local\\") + kNScreenChannelPrefix + std::to_string(channel);
        mapping = CreateFileMappingA(INVALID_HANDLE_VALUE_ID(), nullptr, PAGE_READWRITE, 0, DWORD(kMappingBytes),
                                     name.c_str());
        if (mapping != nullptr)
            header = static_cast<NScreenSharedHeader*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        SECURITY_ATTRIBUTES inheritable = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        mutex = CreateMutexA(&inheritable, FALSE, nullptr);
        if (header != nullptr)
        {
            std::memset(header, 0, sizeof(*header));
            header->mutexHandle = uint64_t(reinterpret_cast<uintptr_t>(mutex));
        }
    }
    ~Host()
    {
        if (header != nullptr)
            UnmapViewOfFile(header);
        if (mapping != nullptr)
            CloseHandle(mapping);
        if (mutex != nullptr)
            CloseHandle(mutex);
    }
    uint8_t* Pixels() const { return reinterpret_cast<uint8_t*>(header) + sizeof(NScreenSharedHeader); }

    std::string name;
    HANDLE mapping = nullptr;
    HANDLE mutex = nullptr;
    NScreenSharedHeader* header = nullptr;
};

// Channel numbers of this process, so that parallel test runs do not meet.
int NextChannel()
{
    static int next = 0;
    return int(getpid() % 100000) * 100 + next++;
}

class NScreenBridgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        InputManager::InitializeClass();
        m_SavedInput = GetManagerPtrFromContext(ManagerContext::kInputManager);
        m_Input =
            static_cast<InputManager*>(Object::Produce(ClassID(InputManager), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInContext(ManagerContext::kInputManager, m_Input);
        SetScreenManager(&m_Screen);
        SetGfxDevice(&m_Device);
        ResetNScreenMouseForTests();
        m_Bridge = new NScreenBridge(kMemBaseObject, kCreateObjectDefault);
    }
    void TearDown() override
    {
        delete m_Bridge;
        SetGfxDevice(nullptr);
        SetScreenManager(nullptr);
        SetManagerInContext(ManagerContext::kInputManager, m_SavedInput);
        DestroySingleObject(m_Input);
    }
    // A host on a fresh channel whose header asks for the screen's size,
    // and the bridge opened on it.
    void OpenAgainstHost(Host& host, int channel)
    {
        ASSERT_NE(host.header, nullptr);
        host.header->width = m_Screen.width;
        host.header->height = m_Screen.height;
        host.header->mouseButtonAction = 2;
        ASSERT_TRUE(m_Bridge->Open(channel));
    }

    Object* m_SavedInput = nullptr;
    InputManager* m_Input = nullptr;
    TestScreen m_Screen;
    PatternDevice m_Device;
    NScreenBridge* m_Bridge = nullptr;
};

TEST_F(NScreenBridgeTest, AnExchangeCapturesTheScreenWithOpaqueAlphaAndAppliesTheHostsInput)
{
    const int channel = NextChannel();
    Host host(channel);
    OpenAgainstHost(host, channel);
    NScreenSharedHeader& h = *host.header;
    h.mouseX = 30;
    h.mouseY = 12;
    h.mouseButton = 1;
    h.mouseButtonAction = 0;
    h.keyEventCount = 3;
    const int codes[3] = {97, 98, 99};
    const int types[3] = {4, 5, 7};
    for (int i = 0; i < 3; ++i)
    {
        h.keyCodes[i] = codes[i];
        h.eventTypes[i] = types[i];
    }
    m_Input->SetKeyState(98, true);
    std::memset(host.Pixels(), 0xEE, 64);

    EXPECT_EQ(NScreenBridge::kExchanged, m_Bridge->ExchangeFrame());
    EXPECT_EQ(1, m_Device.captures);
    for (int i = 0; i < 4 * 2 * 4; ++i)
        EXPECT_EQ(i % 4 == 3 ? 255 : i % 251, host.Pixels()[i]) << "byte " << i;
    EXPECT_EQ(0xEE, host.Pixels()[32]) << "nothing past width x height pixels is written";
    EXPECT_TRUE(m_Input->GetKey(324)) << "action 0 on button 1 presses key 324";
    EXPECT_TRUE(m_Input->GetKeyDown(97));
    EXPECT_TRUE(m_Input->GetKeyUp(98));
    EXPECT_FALSE(m_Input->GetKey(99)) << "type 7 is ignored";
    EXPECT_EQ(0, h.keyEventCount);
    EXPECT_EQ(30.0f, m_Input->GetMousePosition(0));
    EXPECT_EQ(30.0f, m_Input->GetMouseDelta(0)) << "the first delta is the position itself";
    EXPECT_EQ(12.0f, m_Input->GetMouseDelta(1));

    h.mouseX = 35;
    h.mouseButtonAction = 2;
    m_Bridge->Update();
    EXPECT_EQ(5.0f, m_Input->GetMouseDelta(0));
    EXPECT_TRUE(m_Input->GetKey(324)) << "action 2 changes no key";

    // The player released the mutex: the host can take it at once.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(host.mutex, 0));
    EXPECT_TRUE(ReleaseMutex(host.mutex));
}

// Captures a frame of colour bytes from a pattern and one alpha for every
// pixel, as a device whose frame carries its own alpha would.
class AlphaSourceDevice : public NullGfxDevice
{
public:
    bool CaptureScreenshot(int, int, int width, int height, uint8_t* rgba32) override
    {
        for (size_t i = 0; i < size_t(width) * size_t(height) * 4; ++i)
            rgba32[i] = i % 4 == 3 ? sourceAlpha : uint8_t((i * 7 + 3) % 256);
        return true;
    }
    uint8_t sourceAlpha = 0;
};

TEST_F(NScreenBridgeTest, TheHostSeesTheCapturesColourWithOpaqueAlphaForEverySizeAndSourceAlpha)
{
    // Pixel counts below, at and past a multiple of four, so that every
    // remainder of the pass's four-pixel steps is crossed, up to the full area.
    const struct
    {
        int width, height;
    } sizes[] = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {3, 3}, {7, 13}, {33, 2}, {640, 480}, {1280, 720}};
    const uint8_t alphas[] = {0, 128, 255};
    AlphaSourceDevice device;
    SetGfxDevice(&device);
    const int channel = NextChannel();
    Host host(channel);
    OpenAgainstHost(host, channel);
    for (const auto& size : sizes)
        for (const uint8_t alpha : alphas)
        {
            SCOPED_TRACE(testing::Message() << size.width << " x " << size.height << ", source alpha " << int(alpha));
            m_Screen.width = size.width;
            m_Screen.height = size.height;
            host.header->width = size.width;
            host.header->height = size.height;
            device.sourceAlpha = alpha;
            std::memset(host.Pixels(), 0xC5, kNScreenPixelAreaBytes);
            ASSERT_EQ(NScreenBridge::kExchanged, m_Bridge->ExchangeFrame());
            const size_t bytes = size_t(size.width) * size_t(size.height) * 4;
            size_t wrong = 0, firstWrong = 0;
            for (size_t i = 0; i < kNScreenPixelAreaBytes; ++i)
            {
                const uint8_t expected = i >= bytes ? 0xC5 : i % 4 == 3 ? 255 : uint8_t((i * 7 + 3) % 256);
                if (host.Pixels()[i] != expected && wrong++ == 0)
                    firstWrong = i;
            }
            EXPECT_EQ(0u, wrong) << "first wrong byte " << firstWrong << " of " << bytes;
        }
    SetGfxDevice(&m_Device);
}

TEST_F(NScreenBridgeTest, ASizeMismatchRequestsTheHostsSizeAndAResetClearsInput)
{
    const int channel = NextChannel();
    Host host(channel);
    OpenAgainstHost(host, channel);
    NScreenSharedHeader& h = *host.header;
    h.width = 0;
    h.height = 0;
    EXPECT_EQ(NScreenBridge::kResized, m_Bridge->ExchangeFrame());
    EXPECT_EQ(0, m_Screen.requested.width);
    EXPECT_EQ(0, m_Screen.requested.height);
    EXPECT_EQ(0, m_Screen.requested.fullscreen);
    EXPECT_EQ(0, m_Screen.requested.refreshRate);
    EXPECT_EQ(0, m_Device.captures);

    h.width = m_Screen.width;
    h.height = m_Screen.height;
    m_Input->SetKeyState(97, true);
    h.resetRequest = 1;
    h.keyEventCount = 5;
    h.mouseButtonAction = 7;
    EXPECT_EQ(NScreenBridge::kExchanged, m_Bridge->ExchangeFrame());
    EXPECT_FALSE(m_Input->GetKey(97));
    EXPECT_EQ(2, h.mouseButtonAction);
    EXPECT_EQ(0, h.keyEventCount);
    EXPECT_EQ(0, h.resetRequest);
}

// Counts the host may write: those past the 32 slots are clamped, negative
// ones process nothing; every count is 0 afterwards.
TEST_F(NScreenBridgeTest, KeyEventCountsAreClampedToTheThirtyTwoSlots)
{
    const int channel = NextChannel();
    Host host(channel);
    OpenAgainstHost(host, channel);
    NScreenSharedHeader& h = *host.header;
    // Whatever lies after the event types must never be read as an event.
    h.padding = 4;
    for (int count : {-3, 33, 1000000, 0x7fffffff})
    {
        m_Input->ResetInputAxes();
        for (int i = 0; i < kNScreenKeyEventSlots; ++i)
        {
            h.keyCodes[i] = 10 + i;
            h.eventTypes[i] = 4;
        }
        h.keyEventCount = count;
        EXPECT_EQ(NScreenBridge::kExchanged, m_Bridge->ExchangeFrame());
        EXPECT_EQ(0, h.keyEventCount);
        for (int i = 0; i < kNScreenKeyEventSlots; ++i)
            EXPECT_EQ(count > 0, m_Input->GetKey(10 + i)) << "count " << count << " slot " << i;
        // Past the arrays, the padding would read as a press of key 4.
        EXPECT_FALSE(m_Input->GetKey(4)) << "count " << count;
    }
    // Codes outside the input manager's range are dropped.
    h.keyEventCount = 2;
    h.keyCodes[0] = -1;
    h.keyCodes[1] = 100000;
    h.mouseButton = 1 << 20;
    h.mouseButtonAction = 0;
    EXPECT_EQ(NScreenBridge::kExchanged, m_Bridge->ExchangeFrame());
}

TEST_F(NScreenBridgeTest, ACaptureLargerThanThePixelAreaIsRefused)
{
    const int channel = NextChannel();
    Host host(channel);
    m_Screen.width = 1281;
    m_Screen.height = 720;
    OpenAgainstHost(host, channel);
    host.Pixels()[kNScreenPixelAreaBytes - 1] = 0x11;
    EXPECT_EQ(NScreenBridge::kSkippedOversized, m_Bridge->ExchangeFrame());
    EXPECT_EQ(0, m_Device.captures);
    EXPECT_EQ(0x11, host.Pixels()[kNScreenPixelAreaBytes - 1]);

    // Exactly the area's size is captured whole.
    m_Screen.width = 1280;
    host.header->width = 1280;
    EXPECT_EQ(NScreenBridge::kExchanged, m_Bridge->ExchangeFrame());
    EXPECT_EQ(255, host.Pixels()[kNScreenPixelAreaBytes - 1]);
}

// A host that holds its mutex and never lets go, or a handle that names no
// mutex of this user: the wait ends after its time-out, the frame is
// skipped and nothing the host wrote is touched.
TEST_F(NScreenBridgeTest, AnExchangeWithoutTheMutexIsSkippedAfterABoundedWait)
{
    const int channel = NextChannel();
    Host host(channel);
    OpenAgainstHost(host, channel);
    host.header->keyEventCount = 1;
    host.header->keyCodes[0] = 97;
    host.header->eventTypes[0] = 4;

    std::atomic<bool> held{false}, done{false};
    std::thread silentHost(
        [&]
        {
            WaitForSingleObject(host.mutex, INFINITE);
            held = true;
            while (!done)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ReleaseMutex(host.mutex);
        });
    while (!held)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(NScreenBridge::kSkippedNoMutex, m_Bridge->ExchangeFrame());
    const auto waited = std::chrono::steady_clock::now() - start;
    done = true;
    silentHost.join();
    EXPECT_GE(waited, std::chrono::milliseconds(kNScreenMutexTimeoutMs - 10));
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_EQ(1, host.header->keyEventCount);
    EXPECT_FALSE(m_Input->GetKey(97));
    EXPECT_EQ(0, m_Device.captures);

    // Handles the host may write that name no mutex of this user: a stale
    // pointer-like value, zero, all ones, a tagged number with no object.
    for (uint64_t value : {uint64_t(0), uint64_t(0x7ffd12345678), ~uint64_t(0), uint64_t(0x514d580012345678)})
    {
        host.header->mutexHandle = value;
        EXPECT_EQ(NScreenBridge::kSkippedNoMutex, m_Bridge->ExchangeFrame()) << std::hex << value;
    }
    EXPECT_EQ(1, host.header->keyEventCount);
}

TEST_F(NScreenBridgeTest, TheBridgeOpensItsOwnerOnlyChannelOrAFittingOneAndClosesIt)
{
    // No host yet: the bridge makes the channel, mode 0600, all zero; the
    // zero handle means no exchange.
    const int channel = NextChannel();
    ASSERT_TRUE(m_Bridge->Open(channel));
    EXPECT_EQ(channel, m_Bridge->GetChannel());
    const std::string object =
        "/quelt-" + std::to_string(geteuid()) + "-map-" + kNScreenChannelPrefix + std::to_string(channel);
    const int fd = shm_open(object.c_str(), O_RDONLY, 0);
    ASSERT_NE(fd, -1);
    struct stat info;
    ASSERT_EQ(0, fstat(fd, &info));
    close(fd);
    EXPECT_EQ(0600u, info.st_mode & 0777);
    EXPECT_EQ(off_t(kMappingBytes), info.st_size);
    EXPECT_EQ(NScreenBridge::kSkippedNoMutex, m_Bridge->ExchangeFrame());
    m_Bridge->Close();
    EXPECT_EQ(-1, m_Bridge->GetChannel());
    EXPECT_EQ(nullptr, m_Bridge->GetSharedMem());
    EXPECT_EQ(-1, shm_open(object.c_str(), O_RDONLY, 0)) << "the creator's close removes the name";
    m_Bridge->Update();
}

// Channels the player must not use: too small for the header and pixels,
// readable by others, another user's.
TEST_F(NScreenBridgeTest, AMappingOfTheWrongSizeOrOwnerIsRefused)
{
    struct Case
    {
        const char* what;
        off_t size;
        mode_t mode;
        bool otherOwner;
    };
    const Case cases[] = {
        {"a mapping one byte short", off_t(kMappingBytes - 1), 0600, false},
        {"a header-only mapping", off_t(sizeof(NScreenSharedHeader)), 0600, false},
        {"a mapping others may read", off_t(kMappingBytes), 0644, false},
        {"another user's mapping", off_t(kMappingBytes), 0600, true},
    };
    for (const Case& c : cases)
    {
        if (c.otherOwner && geteuid() != 0)
            continue; // only root can hand an object to another user
        const int channel = NextChannel();
        const std::string object =
            "/quelt-" + std::to_string(geteuid()) + "-map-" + kNScreenChannelPrefix + std::to_string(channel);
        const int fd = shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_NE(fd, -1) << c.what;
        ASSERT_EQ(0, ftruncate(fd, c.size));
        ASSERT_EQ(0, fchmod(fd, c.mode));
        if (c.otherOwner)
        {
            ASSERT_EQ(0, fchown(fd, 65534, 65534));
        }
        close(fd);
        EXPECT_FALSE(m_Bridge->Open(channel)) << c.what;
        m_Bridge->Update(); // nothing is mapped: no exchange, no crash
        m_Bridge->Close();
        shm_unlink(object.c_str());
    }
}

// A host in a process of its own: it makes the channel and its mutex, holds
// the mutex while it writes its input, lets go, and after the player's
// exchange checks the capture and that its key events were taken.
TEST_F(NScreenBridgeTest, AHostProcessSeesTheCaptureAndItsKeyEventsTaken)
{
    const int channel = NextChannel();
    int ready[2], done[2];
    ASSERT_EQ(0, pipe(ready));
    ASSERT_EQ(0, pipe(done));
    const int width = m_Screen.width, height = m_Screen.height;
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0)
    {
        alarm(20); // never outlives a stuck parent
        int failures = 0;
        {
            Host host(channel);
            if (host.header == nullptr || WaitForSingleObject(host.mutex, 1000) != WAIT_OBJECT_0)
                _exit(10);
            host.header->width = width;
            host.header->height = height;
            host.header->mouseButtonAction = 2;
            host.header->keyEventCount = 1;
            host.header->keyCodes[0] = 120;
            host.header->eventTypes[0] = 4;
            const char byte = 'r';
            if (write(ready[1], &byte, 1) != 1)
                _exit(11);
            // The player's wait starts now and ends once this lets go.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            ReleaseMutex(host.mutex);
            char go = 0;
            if (read(done[0], &go, 1) != 1 || WaitForSingleObject(host.mutex, 1000) != WAIT_OBJECT_0)
                _exit(12);
            const uint8_t* pixels = host.Pixels();
            for (int i = 0; i < width * height * 4; ++i)
                failures += i % 4 == 3 ? pixels[i] != 255 : pixels[i] != i % 251;
            failures += host.header->keyEventCount != 0;
            ReleaseMutex(host.mutex);
        }
        _exit(failures == 0 ? 0 : 13);
    }
    char byte = 0;
    ASSERT_EQ(1, read(ready[0], &byte, 1));
    ASSERT_TRUE(m_Bridge->Open(channel));
    EXPECT_EQ(NScreenBridge::kExchanged, m_Bridge->ExchangeFrame());
    EXPECT_TRUE(m_Input->GetKeyDown(120));
    ASSERT_EQ(1, write(done[1], "d", 1));
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    m_Bridge->Close();
    for (int fd : {ready[0], ready[1], done[0], done[1]})
        close(fd);
}

// The module's setup with "nscreenid" and a value that is not a number:
// a hidden bridge on channel 0 and the frame hook; quitting closes the
// bridge and the clean-up destroys it and takes the hook away.
TEST_F(NScreenBridgeTest, SetupOpensTheCommandLinesChannelAndQuitAndCleanupCloseIt)
{
    if (Object::ClassIDToRTTI(ClassID(NScreenBridge)) == nullptr)
        NScreenBridge::RegisterClass();
    std::vector<const char*> saved;
    for (int i = 0; i < GetArgc(); ++i)
        saved.push_back(GetArgvAt(i));
    const char* const args[] = {"player", "-nscreenid", "abc"};
    SetupArgv(3, args);
    NScreenSetup();
    NScreenBridge* bridge = GetNScreenBridge();
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(0, bridge->GetChannel());
    EXPECT_EQ(61, bridge->GetHideFlags());
    ASSERT_NE(bridge->GetSharedMem(), nullptr);
    EXPECT_EQ(std::string("Local\\") + kNScreenChannelPrefix + "0", bridge->GetSharedMem()->GetName().c_str());
    EXPECT_NE(gPlayerLoopCallbacks.NScreenUpdate, nullptr);
    gPlayerLoopCallbacks.NScreenUpdate(); // a fresh channel: no mutex, no exchange
    GlobalCallbacks::Get().playerQuit.Invoke();
    EXPECT_EQ(-1, bridge->GetChannel());
    EXPECT_EQ(nullptr, bridge->GetSharedMem());
    NScreenCleanup();
    EXPECT_EQ(nullptr, GetNScreenBridge());
    EXPECT_EQ(nullptr, gPlayerLoopCallbacks.NScreenUpdate);
    // The engine's clean-up destroys every object before the modules clean
    // up: the module's clean-up finds its bridge gone and touches nothing.
    NScreenSetup();
    ASSERT_NE(GetNScreenBridge(), nullptr);
    DestroySingleObject(GetNScreenBridge());
    EXPECT_EQ(nullptr, GetNScreenBridge());
    NScreenCleanup();
    SetupArgv(int(saved.size()), saved.data());
    // Without the option nothing is made.
    NScreenSetup();
    EXPECT_EQ(nullptr, GetNScreenBridge());
}

TEST(NScreenSharedMutex, AnAbandonedMutexPassesToTheNextWaiterAndOnlyTheOwnerReleases)
{
    SECURITY_ATTRIBUTES inheritable = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE mutex = CreateMutexA(&inheritable, FALSE, nullptr);
    ASSERT_NE(mutex, nullptr);
    EXPECT_FALSE(ReleaseMutex(mutex));
    std::thread dying([&] { EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mutex, INFINITE)); });
    dying.join();
    EXPECT_EQ(WAIT_ABANDONED, WaitForSingleObject(mutex, 1000));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mutex, 0)) << "recursive, as on Windows";
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(CloseHandle(mutex));
    EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(mutex, 0)) << "a closed mutex's value names nothing";
}
} // namespace NScreenBridgeTests
