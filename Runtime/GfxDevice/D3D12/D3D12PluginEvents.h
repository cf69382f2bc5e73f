#pragma once
// The native plug-ins' device events in plain types: the plug-in layer's
// header brings the Win32 stand-in's types, which cannot meet vkd3d's.

// kind: 0 initialise, 1 shut down; for renderer 18.
void NotifyPluginsOfD3D12Device(void* device, int kind);
