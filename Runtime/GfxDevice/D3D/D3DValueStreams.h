#pragma once
// The most bytes a value stream prepared for the parameters can hold (each
// list's entries with the largest value and its end, the texture bindings
// with their count, the buffer pairs with their end): streams come without
// their size and are read within it.

#include <cstddef>

class GpuProgramParameters;

size_t GetValueStreamBound(const GpuProgramParameters& params);
