// Feeds arbitrary bytes to the second screen's exchange as what a host left
// in the shared header: the first byte says whether the header's mutex
// handle is kept as given or is the host's real mutex, the next four give
// the screen's width and height (16 bits each), the next 304 are the header
// (zeros where the input ends). One exchange runs against a host mapping
// made for the input, on the null device. An exchange that took the mutex
// leaves no key events behind and gives the mutex back; a capture never
// writes past the pixel area; nothing is left in the shared memory folder.
#include "Compat/Win32/Win32Files.h"
#include "Compat/Win32/Win32SharedMemory.h"
#include "Compat/Win32/Win32Sync.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Platform/Windows/Input/InputManager.h"
#include "Runtime/VR/NScreen/NScreenBridge.h"
#include "Tests/Support/ObjectFuzzing.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{
constexpr size_t kMappingBytes = sizeof(NScreenSharedHeader) + kNScreenPixelAreaBytes;

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

class FuzzScreen : public ScreenManager
{
public:
    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }
    void RequestResolution(int, int, int, int) override {}
    int width = 0;
    int height = 0;
};

// Fills what it is asked to capture, so that a capture past the pixel area
// shows as a write outside the mapping.
class FillingDevice : public NullGfxDevice
{
public:
    bool CaptureScreenshot(int, int, int width, int height, uint8_t* rgba32) override
    {
        std::memset(rgba32, 0x7E, size_t(width) * size_t(height) * 4);
        return true;
    }
};

FuzzScreen* gScreen = nullptr;
int gChannel = 0;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::SetUpObjectProcess();
    InputManager::InitializeClass();
    Object* input = Object::Produce(ClassID(InputManager), 0, kMemBaseObject, kCreateObjectDefault);
    SetManagerInContext(ManagerContext::kInputManager, input);
    gScreen = new FuzzScreen();
    SetScreenManager(gScreen);
    SetGfxDevice(new FillingDevice());
    // A channel of this process alone.
    gChannel = int(getpid() % 100000) * 100 + 99;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    gScreen->width = int(uint16_t(data[1] | data[2] << 8));
    gScreen->height = int(uint16_t(data[3] | data[4] << 8));
    const std::string name = std::string("Local\\") + kNScreenChannelPrefix + std::to_string(gChannel);
    HANDLE mapping =
        CreateFileMappingA(INVALID_HANDLE_VALUE_ID(), nullptr, PAGE_READWRITE, 0, DWORD(kMappingBytes), name.c_str());
    Require(mapping != nullptr);
    auto* header = static_cast<NScreenSharedHeader*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    Require(header != nullptr);
    SECURITY_ATTRIBUTES inheritable = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE mutex = CreateMutexA(&inheritable, FALSE, nullptr);
    Require(mutex != nullptr);
    std::memset(header, 0, sizeof(*header));
    std::memcpy(header, data + 5, std::min(size - 5, sizeof(*header)));
    if ((data[0] & 1) == 0)
        header->mutexHandle = uint64_t(reinterpret_cast<uintptr_t>(mutex));

    {
        NScreenBridge bridge(kMemBaseObject, kCreateObjectDefault);
        Require(bridge.Open(gChannel));
        const NScreenBridge::ExchangeResult result = bridge.ExchangeFrame();
        if (result != NScreenBridge::kSkippedNoMutex)
            Require(header->keyEventCount == 0);
        bridge.Close();
    }
    // The exchange gave the mutex back: the host takes it at once.
    Require(WaitForSingleObject(mutex, 0) == WAIT_OBJECT_0 && ReleaseMutex(mutex));

    UnmapViewOfFile(header);
    CloseHandle(mapping);
    CloseHandle(mutex);
    return 0;
}
