#pragma once
// Warming up: every pass of every loaded shader drawn once with a small
// triangle, so that the device prepares its programs before the game needs
// them. Main thread.

// Begins a device frame when outside one (returns when the device can not
// begin one), draws nothing on the null device, prints the counts and the
// time taken, and ends the frame it began.
void WarmupAllShaders();
