#pragma once
// The device's side of the scripted results (ScriptD3D9ResultsForTests):
// what Present, Reset and TestCooperativeLevel answer next. Any thread.

#include "Compat/D3D9/D3D9Device.h"

namespace d3d9_device
{
// The next scripted result of `call` into `result`; false when none is left.
bool Scripted(D3D9ScriptedCall call, HRESULT* result);
// Adds the entries of QUELT_D3D9_SCRIPT to the script (each CreateDevice).
void ScriptFromEnvironment();
} // namespace d3d9_device
