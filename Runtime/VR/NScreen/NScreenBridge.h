#pragma once
// NScreenBridge (class 280): the player's end of the second screen. With
// "nscreenid" on the command line the module makes one bridge, which opens
// its channel and each frame, holding the channel's mutex, either asks for
// the window size the host wants or captures the screen into the shared
// pixel area, then applies the mouse and key input the host left in the
// header. It serializes nothing. Main thread only.

#include "Runtime/Objects/Object.h"
#include "Runtime/VR/NScreen/NScreenSharedMem.h"

#include <cstdint>

// How long an exchange waits for the host's mutex before it skips the
// frame.
constexpr uint32_t kNScreenMutexTimeoutMs = 100;

class NScreenBridge : public Object
{
    QUELT_DECLARE_OBJECT_CLASS(NScreenBridge, Object, ClassID(NScreenBridge), "NScreenBridge")
public:
    NScreenBridge(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NScreenBridge() override;

    bool Open(int channel);
    void Close();
    // The exchange, when a channel is open.
    void Update();

    // What one exchange did.
    enum ExchangeResult
    {
        kExchanged,
        kResized,
        kSkippedNoMutex,
        kSkippedOversized,
    };
    ExchangeResult ExchangeFrame();

    int GetChannel() const { return m_Channel; }
    NScreenSharedMem* GetSharedMem() const { return m_SharedMem; }

private:
    int m_Channel = -1;
    NScreenSharedMem* m_SharedMem = nullptr;
    bool m_ToldOversized = false;
};

// The module's bridge, null without "nscreenid".
NScreenBridge* GetNScreenBridge();
void NScreenSetup();
void NScreenCleanup();
// The previous mouse position back to (0, 0) (tests).
void ResetNScreenMouseForTests();
