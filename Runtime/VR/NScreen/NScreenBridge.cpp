/*
 * Connects the player's frame loop to a host process through a shared memory channel. Module
 * registration hands over a setup and a clean-up function; setup creates one bridge object,
 * remembers its instance ID and installs a frame hook and a quit callback, which both look the
 * bridge up again on each call. Each frame the hook leads to an exchange that takes the host's
 * mutex, sends pixels out or requests a new size, reads the host's input in and releases the
 * mutex. The shared header is both input and reply: consumed key events and resets are cleared in
 * it before the release.
 */
#include "Runtime/VR/NScreen/NScreenBridge.h"

#include "Compat/Win32/Win32SharedMemory.h"
#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ModuleManager.h"
#include "Runtime/Platform/Windows/Input/InputManager.h"
#include "Runtime/Platform/Windows/Input/KeyCodes.h"
#include "Runtime/Platform/Windows/Input/RawInputBackend.h"
#include "Runtime/Platform/Windows/Input/TouchTracker.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

#include <algorithm>
#include <cstring>

namespace
{
// The bridge by its instance ID: the engine's clean-up destroys every object
// before the modules clean up, and a destroyed bridge resolves to null.
int32_t gBridgeID = 0;
// Mouse position of the last completed exchange, from which the next delta is taken. It belongs to
// the process, not to a bridge, so closing or reopening a channel keeps it.
float gPreviousMouse[2] = {0.0f, 0.0f};

constexpr int kFirstMouseButtonKey = 323;
constexpr int kKeyPressedEvent = 4;
constexpr int kKeyReleasedEvent = 5;

// The fourth byte of every pixel to 255, four pixels at a time (the
// stand-in's platform is little-endian: the fourth byte is the top byte of
// each pixel's word).
void SetOpaqueAlpha(uint8_t* rgba, size_t pixels)
{
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "alpha is the top byte of a pixel word");
    typedef uint32_t Pixels4 __attribute__((vector_size(16)));
    const Pixels4 alpha = {0xff000000u, 0xff000000u, 0xff000000u, 0xff000000u};
    size_t i = 0;
    for (; i + 4 <= pixels; i += 4)
    {
        Pixels4 words;
        // Copying through memcpy lets the pass work on a byte pointer of any alignment.
        std::memcpy(&words, rgba + i * 4, sizeof(words));
        words |= alpha;
        std::memcpy(rgba + i * 4, &words, sizeof(words));
    }
    // The zero to three pixels left over: with 7 pixels the loop above handles 0 to 3 and this one
    // 4 to 6.
    for (; i < pixels; ++i)
        rgba[i * 4 + 3] = 255;
}

void ApplyKey(InputManager& input, int code, bool down)
{
    // Codes outside the input manager's range are dropped.
    if (code >= 0 && code < kKeyCodeCount)
        input.SetKeyState(code, down);
}

void NScreenFrameUpdate()
{
    if (NScreenBridge* bridge = GetNScreenBridge())
        bridge->Update();
}

// Quitting gives up the channel but keeps the object; with the channel back at -1, later frame
// updates do nothing until the clean-up destroys it.
void NScreenPlayerQuit()
{
    if (NScreenBridge* bridge = GetNScreenBridge())
        bridge->Close();
}

void RegisterNScreenClasses(ClassRegistrationContext&)
{
    RegisterInitializeClassCallback(ClassID(NScreenBridge), &NScreenBridge::RegisterClass, nullptr, nullptr, nullptr);
}

void RegisterNScreenInternalCalls() {}
} // namespace

NScreenBridge::NScreenBridge(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}

NScreenBridge::~NScreenBridge()
{
    Close();
}

// When opening fails, the channel number and the memory object stay set. Update's header check
// then prevents an exchange, and the next Close or Open frees the object.
bool NScreenBridge::Open(int channel)
{
    Close();
    m_Channel = channel;
    m_ToldOversized = false;
    const QueltStr name = QueltStr(kNScreenChannelPrefix) + IntToString(channel);
    m_SharedMem = new NScreenSharedMem(name, kNScreenPixelAreaBytes, false);
    return m_SharedMem->Open();
}

// May be called repeatedly: Open, the quit callback, the clean-up and the destructor all come
// through here, and the null check makes later calls harmless.
void NScreenBridge::Close()
{
    m_Channel = -1;
    if (m_SharedMem != nullptr)
    {
        m_SharedMem->Close();
        delete m_SharedMem;
        m_SharedMem = nullptr;
    }
}

void NScreenBridge::Update()
{
    if (m_Channel >= 0 && m_SharedMem != nullptr && m_SharedMem->GetHeader() != nullptr)
        ExchangeFrame();
}

NScreenBridge::ExchangeResult NScreenBridge::ExchangeFrame()
{
    NScreenSharedHeader& header = *m_SharedMem->GetHeader();
    ScreenManager& screen = GetScreenManager();
    const int width = screen.GetWidth();
    const int height = screen.GetHeight();

    // The handle is only a value to the stand-in: one that names no mutex
    // of this user fails the wait, and a host that holds the mutex too long
    // costs this frame's exchange, not the player.
    const HANDLE mutex = reinterpret_cast<HANDLE>(uintptr_t(header.mutexHandle));
    const DWORD waited = WaitForSingleObject(mutex, kNScreenMutexTimeoutMs);
    // An abandoned mutex is still owned by the waiter, so it counts as success and must reach the
    // release at the end. Returning here leaves the header, the pixels and the previous mouse
    // position as they were.
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED)
        return kSkippedNoMutex;

    ExchangeResult result = kExchanged;
    // A size mismatch skips only the capture; the host's input below is still applied in the same
    // exchange.
    if (header.width != width || header.height != height)
    {
        screen.RequestResolution(header.width, header.height, 0, 0);
        result = kResized;
    }
    else if (IsGfxDeviceCreated() && GetGfxDevice().IsValidState())
    {
        // Computed in 64 bits with negative sizes taken as 0. For example, 1281 x 720 needs
        // 3688320 bytes and is refused by an area of 3686400, which 1280 x 720 fills exactly.
        const uint64_t pixels = uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0));
        if (pixels * 4 > m_SharedMem->GetPixelAreaBytes())
            result = kSkippedOversized;
        else if (pixels > 0)
        {
            uint8_t* area = m_SharedMem->GetPixels();
            GetGfxDevice().CaptureScreenshot(0, 0, width, height, area);
            SetOpaqueAlpha(area, size_t(pixels));
        }
    }
    // Told once per channel, not every frame.
    if (result == kSkippedOversized && !m_ToldOversized)
        printf_console("NScreenBridge: a %d x %d capture does not fit the shared pixel area\n", width, height);
    m_ToldOversized = m_ToldOversized || result == kSkippedOversized;

    InputManager* input = GetInputManagerPtr();
    if (input != nullptr)
    {
        // The button is the host's word: added in 64 bits, so that no value
        // of it overflows.
        const int64_t buttonKey = int64_t(kFirstMouseButtonKey) + header.mouseButton;
        // Action 0 presses and 1 releases; other values change nothing. Button 1 maps to key 324.
        // Only the upper bound is tested before the cast, as a negative sum still fits an int and
        // ApplyKey drops it.
        if ((header.mouseButtonAction == 0 || header.mouseButtonAction == 1) && buttonKey < kKeyCodeCount)
            ApplyKey(*input, int(buttonKey), header.mouseButtonAction == 0);
        // The count is also the host's word: capping it keeps the loop inside the header's arrays,
        // and a negative count runs no iteration.
        const int count = std::min(header.keyEventCount, kNScreenKeyEventSlots);
        for (int i = 0; i < count; ++i)
        {
            if (header.eventTypes[i] == kKeyPressedEvent)
                ApplyKey(*input, header.keyCodes[i], true);
            else if (header.eventTypes[i] == kKeyReleasedEvent)
                ApplyKey(*input, header.keyCodes[i], false);
        }
    }
    // Marks the events as taken, even without an input manager, so that the next exchange does not
    // apply them again.
    header.keyEventCount = 0;

    const float mouse[2] = {float(header.mouseX), float(header.mouseY)};
    if (input != nullptr)
    {
        input->SetMousePosition(mouse[0], mouse[1]);
        input->SetMouseDelta(mouse[0] - gPreviousMouse[0], mouse[1] - gPreviousMouse[1], 0.0f, 0.0f);
    }
    // Stored even without an input manager, so one that appears later gets no jump. Positions 30
    // and then 35 give a delta of 5.
    gPreviousMouse[0] = mouse[0];
    gPreviousMouse[1] = mouse[1];

    // Runs after the input above, so a reset also wipes the keys this exchange has just applied.
    // Action 2 is one the button test ignores, which stops the old button action from being
    // repeated next frame.
    if (header.resetRequest != 0)
    {
        ResetInputAxes();
        if (input != nullptr)
            input->Reset();
        header.mouseButtonAction = 2;
        header.keyEventCount = 0;
        header.resetRequest = 0;
    }
    QueueMouseEventsFromMouseButtons(0);
    ReleaseMutex(mutex);
    return result;
}

NScreenBridge* GetNScreenBridge()
{
    return gBridgeID != 0 ? static_cast<NScreenBridge*>(Object::IDToPointer(gBridgeID)) : nullptr;
}

void NScreenSetup()
{
    if (!HasARGV("nscreenid"))
        return;
    // A value that is not a number gives channel 0. A negative one is stored too, but Update never
    // exchanges on it.
    const int channel = StringToInt(GetFirstValueForARGV("nscreenid"));
    Object* object = Object::Produce(ClassID(NScreenBridge), 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return;
    NScreenBridge* bridge = static_cast<NScreenBridge*>(object);
    gBridgeID = bridge->GetInstanceID();
    bridge->Reset();
    bridge->AwakeFromLoad(kAwakeCreatedFromCode);
    bridge->SetHideFlags(61);
    bridge->Open(channel);
    gPlayerLoopCallbacks.NScreenUpdate = &NScreenFrameUpdate;
    GlobalCallbacks::Get().playerQuit.Register(&NScreenPlayerQuit);
}

void NScreenCleanup()
{
    GlobalCallbacks::Get().playerQuit.Unregister(&NScreenPlayerQuit);
    // Cleared only if it is still this module's function, so a hook set by other code survives.
    if (gPlayerLoopCallbacks.NScreenUpdate == &NScreenFrameUpdate)
        gPlayerLoopCallbacks.NScreenUpdate = nullptr;
    if (NScreenBridge* bridge = GetNScreenBridge())
    {
        bridge->Close();
        DestroySingleObject(bridge);
    }
    // Forgets the ID even when the object was already gone, so later lookups return null without
    // asking the object system.
    gBridgeID = 0;
}

void ResetNScreenMouseForTests()
{
    gPreviousMouse[0] = gPreviousMouse[1] = 0.0f;
}

void RegisterModule_NScreen()
{
    ModuleManager& manager = ModuleManager::Get();
    manager.AddRegisterClassesCallback(&RegisterNScreenClasses);
    manager.AddRegisterICallsCallback(&RegisterNScreenInternalCalls);
    manager.AddSetupCallback(&NScreenSetup);
    manager.AddCleanupAllModulesCallback(&NScreenCleanup);
}
