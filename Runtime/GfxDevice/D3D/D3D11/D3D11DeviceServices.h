#pragma once
// What other modules ask of the process's Direct3D 11 device, in plain
// types (their sources use the Win32 stand-in's types, which never meet
// vkd3d's in one source file). The thread that owns the device.

#include <cstdint>

// Whether the device's immediate context exists (the renderer is Direct3D 11).
bool HasD3D11ImmediateContext();
void FlushD3D11ImmediateContext();
// Flushes the context, then ends an event query and polls it while it
// reports not done: at most maxPolls polls, sleeping sleepSeconds before
// each further one; the query is released. False without a context, when
// the query cannot be made, or when the polls ran out.
bool WaitForD3D11ImmediateContext(int maxPolls, double sleepSeconds);
// The chosen adapter's LUID in its memory layout (low part, then high
// part); false without a device.
bool GetD3D11DeviceAdapterId(uint8_t (&luid)[8]);
