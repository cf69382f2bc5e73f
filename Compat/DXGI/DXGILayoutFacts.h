#pragma once
// The outputs of the display layout in plain types, for the DXGI of the
// Direct3D 12 device, whose Windows types (vkd3d's) cannot meet the Win32
// stand-in's in one source file.

#include <vector>

struct DxgiOutputFacts
{
    int device; // the display device's number, from 0
    int left, top, right, bottom;
    // The current mode's refresh rate, numerator / denominator (0 / 1 when
    // the display gives none).
    int refreshNumerator = 0, refreshDenominator = 1;
    bool primary = false;
};

// The layout's attached monitors, in device order, as EnumOutputs lists them.
std::vector<DxgiOutputFacts> GetDxgiOutputFactsOfLayout();
// The refresh period in seconds that a present's sync interval counts: the
// primary output's current mode (the first output's without a primary), at
// 60 Hz when the layout gives no rate.
double GetDxgiRefreshPeriodOfLayout();
