#pragma once
// For tests of scenes: the per-scene "RenderSettings" manager (class ID 104)
// gives level-manager adoption a registered class to work with.

#include "Runtime/Lighting/RenderSettings.h"
