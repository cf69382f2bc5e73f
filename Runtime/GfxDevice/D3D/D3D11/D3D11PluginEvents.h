#pragma once
// The native plug-ins' device events for the Direct3D 11 device, in plain
// types (the plug-in interface's Win32 stand-in types never meet vkd3d's
// in one source file).

// kind 0: the device was made; 1: it goes.
void NotifyPluginsOfD3D11Device(void* device, int kind);
