#pragma once
// The Direct3D devices' windows for displays beyond the first, over the
// display table: the hooks the Direct3D 11 device asks for a display's
// entry and window (D3D11SecondaryDisplays.h), and the Direct3D 9 device's
// display unit (D3D9SecondaryDisplays over the table's entries, their
// windows and the application instance). Windows get the class
// "QueltWndClass" and the title "Quelt Secondary Display" and are recorded
// in the table. Main thread, or the thread that owns the device.

#include "Runtime/GfxDevice/D3D/D3D11/D3D11SecondaryDisplays.h"

#include <memory>

class D3D9DisplayUnit;
class GfxDeviceD3D9;

D3D11SecondaryDisplayHooks MakeD3D11SecondaryDisplayHooks();
// The unit for `device`, one record per display of the table; the device
// forwards its display operations, presents, resets and end to it.
std::unique_ptr<D3D9DisplayUnit> MakeD3D9SecondaryDisplayUnit(GfxDeviceD3D9& device);
// Installs the Direct3D 11 hooks, and the Direct3D 9 factory's device hook
// (SetD3D9DeviceMadeHook) so that each Direct3D 9 device it makes gets its
// display unit (the shell keeps the unit until the next device). Installing
// again changes nothing.
void InstallD3DSecondaryDisplays();
