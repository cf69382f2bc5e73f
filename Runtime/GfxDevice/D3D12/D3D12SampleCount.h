#pragma once
// The sample count of the back buffer: what the game asks for, lowered to
// one the device reports for the back buffer's format. Main thread.

struct GraphicsCaps;

// requested -1: the current quality level's anti-aliasing (1 without
// quality settings). linear: the sRGB back-buffer format's mask is read,
// else the plain format's. At least 1.
int ChooseD3D12SampleCount(int requested, bool linear, const GraphicsCaps& caps);
