#pragma once
// The second-screen channel: one named page-file mapping that a host
// process on this machine shares with the player, a 304-byte header and a
// pixel area behind it, and the mutex whose handle the host writes into the
// header. The mapping is the user's alone (the stand-in's shared memory,
// Compat/Win32/Win32SharedMemory.h). Main thread.

#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstddef>
#include <cstdint>

// The header as both sides lay it out; all integers little-endian.
struct NScreenSharedHeader
{
    int32_t width;
    int32_t height;
    uint32_t reserved;
    int32_t resetRequest;
    int32_t mouseX;
    int32_t mouseY;
    int32_t mouseButton;
    int32_t mouseButtonAction;
    int32_t keyEventCount;
    int32_t keyCodes[32];
    int32_t eventTypes[32];
    uint32_t padding;
    uint64_t mutexHandle;
};
static_assert(sizeof(NScreenSharedHeader) == 304, "the header is 304 bytes");
static_assert(offsetof(NScreenSharedHeader, keyEventCount) == 32, "the key event count at 32");
static_assert(offsetof(NScreenSharedHeader, keyCodes) == 36, "the key codes at 36");
static_assert(offsetof(NScreenSharedHeader, eventTypes) == 164, "the event types at 164");
static_assert(offsetof(NScreenSharedHeader, mutexHandle) == 296, "the mutex handle at 296");

constexpr int kNScreenKeyEventSlots = 32;
// Room for 1280 x 720 pixels of 4 bytes.
constexpr size_t kNScreenPixelAreaBytes = 3686400;
constexpr char kNScreenChannelPrefix[] = "QueltRemoteGameNScreen";

class NScreenSharedMem
{
public:
    NScreenSharedMem(const QueltStr& name, size_t pixelAreaBytes, bool createsMutex);
    ~NScreenSharedMem();
    NScreenSharedMem(const NScreenSharedMem&) = delete;
    NScreenSharedMem& operator=(const NScreenSharedMem&) = delete;

    // Creates or opens the mapping and maps it whole; on failure one
    // console line and false.
    bool Open();
    void Close();
    // An unnamed mutex that the host's process can wait on, its handle in
    // the header; this side owns it.
    void CreateSharedMutex();

    NScreenSharedHeader* GetHeader() const { return m_Header; }
    uint8_t* GetPixels() const { return m_Pixels; }
    size_t GetPixelAreaBytes() const { return m_MappingSize - sizeof(NScreenSharedHeader); }
    const QueltStr& GetName() const { return m_Name; }

private:
    void* m_Mapping = nullptr;
    size_t m_MappingSize;
    QueltStr m_Name;
    bool m_CreatesMutex;
    NScreenSharedHeader* m_Header = nullptr;
    uint8_t* m_Pixels = nullptr;
};
