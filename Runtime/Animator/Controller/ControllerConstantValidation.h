#pragma once
// The check a controller makes of its compiled constant before using it:
// controllers arrive in bundles, and the evaluation takes every index and
// count of the constant as stored. Any thread; reads only.

#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstdint>

namespace animator
{
struct ControllerConstant;

// Empty when every index and count lies inside the array it names (state
// machines, motion sets, default states, destinations, blend trees, child
// nodes, clips among clipCount) and the blend trees hold no cycle;
// otherwise what is wrong.
QueltStr ValidateControllerConstant(const ControllerConstant& constant, uint32_t clipCount);
} // namespace animator
