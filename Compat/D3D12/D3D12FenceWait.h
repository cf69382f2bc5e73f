#pragma once
// Waiting on a fence that a queue signals. vkd3d's fence thread can miss a
// finished submission and leave the fence short of it until something more
// is signalled on the queue (seen under load on the software Vulkan device,
// about once in 20,000 waits of a busy process); a wait that sees no
// progress for a while signals the queue's latest value again, which wakes
// that thread. The latest value comes after every submission before it, so
// the fence never passes work not yet done. Thread that owns the queue.

#include "Compat/D3D12/D3D12.h"

#include <chrono>
#include <cstdint>
#include <functional>

// Polls `fence` until it reaches `value` or `timeout` passes: true when it
// did. `latest` answers the last value signalled on `queue` so far (another
// thread may be signalling); `completed`, when given, receives the value
// last read.
bool WaitForD3D12Fence(ID3D12Fence* fence, uint64_t value, ID3D12CommandQueue* queue,
                       const std::function<uint64_t()>& latest, std::chrono::milliseconds timeout,
                       uint64_t* completed = nullptr);
