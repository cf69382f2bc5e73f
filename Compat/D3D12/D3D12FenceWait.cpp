#include "Compat/D3D12/D3D12FenceWait.h"

#include <thread>

namespace
{
// Far beyond a submission's usual wait on the software device (a fraction
// of a millisecond, 0.2 s at worst under load), and short next to the
// callers' time-outs.
constexpr std::chrono::milliseconds kStalledFor(250);
} // namespace

bool WaitForD3D12Fence(ID3D12Fence* fence, uint64_t value, ID3D12CommandQueue* queue,
                       const std::function<uint64_t()>& latest, std::chrono::milliseconds timeout, uint64_t* completed)
{
    using Clock = std::chrono::steady_clock;
    uint64_t done = fence->GetCompletedValue();
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + timeout;
    Clock::time_point moved = start;
    uint64_t seen = done;
    // Spin briefly (most waits end within microseconds), then sleep between
    // polls.
    for (int spin = 0; done < value; ++spin)
    {
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            break;
        if (done != seen)
        {
            seen = done;
            moved = now;
        }
        else if (now - moved >= kStalledFor && queue != nullptr)
        {
            // Only work already signalled: the value not yet signalled is
            // the signalling thread's to send.
            const uint64_t last = latest();
            if (last >= value)
                queue->Signal(fence, last);
            moved = now;
        }
        if (spin < 64)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        done = fence->GetCompletedValue();
    }
    if (completed != nullptr)
        *completed = done;
    return done >= value;
}
