#pragma once
// The outputs of the display layout in plain types, for the DXGI of the
// Direct3D 12 device, whose Windows types (vkd3d's) cannot meet the Win32
// stand-in's in one source file.

#include <vector>

struct DxgiOutputFacts
{
    int device; // the display device's number, from 0
    int left, top, right, bottom;
};

// The layout's attached monitors, in device order, as EnumOutputs lists them.
std::vector<DxgiOutputFacts> GetDxgiOutputFactsOfLayout();
