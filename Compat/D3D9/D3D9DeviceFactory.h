#pragma once
// The device maker behind IDirect3D9::CreateDevice (D3D9Device.cpp).

#include "Compat/D3D9/D3D9.h"

// D3DERR_INVALIDCALL for an unknown adapter, a bad device type or bad
// parameters; D3DERR_NOTAVAILABLE when the Direct3D 11 layer has no device.
HRESULT CreateD3D9Device(IDirect3D9* owner, bool adapterKnown, UINT deviceType, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device);
