// Hands arbitrary bytes to the input back-end as one raw input packet, the
// way WM_INPUT delivers them. Short headers, short mouse records, sizes that
// lie and oversized packets must be refused with a message; none may read
// past the packet or allocate more than the refusal limit.
#include "Compat/Win32/Win32Input.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Platform/Windows/Input/RawInputBackend.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static RawInputBackend* backend = []
    {
        InitializeMainThreadMemory();
        InitVirtualKeyTable();
        return new RawInputBackend();
    }();
    // The back-end outlives the inputs: each starts with nothing summed or
    // queued (as after a deactivation), so that the checks below see this
    // packet alone and the key queue does not grow from run to run.
    backend->SetActive(false);
    const HRAWINPUT packet = QueueRawInputPacket(data, size);
    backend->OnRawInput(nullptr, WM_INPUT, 0, packet);
    // A refused packet stays with the stand-in; drop it, as the system does
    // once the message is handled.
    UINT left = 0;
    if (GetRawInputData(packet, RID_INPUT, nullptr, &left, sizeof(RAWINPUTHEADER)) == 0 && left != 0)
        ResetInputStateForTests();
    // Sums stay finite whatever the counts: at most one notch per packet.
    const float wheel = backend->GetWheel(1);
    if (wheel > float(size) + 1.0f || wheel < -float(size) - 1.0f)
        __builtin_trap();
    return 0;
}
