#pragma once
// A list of engine strings, labelled String like the strings themselves.

#include "Runtime/Core/Utilities/QueltStr.h"

#include <vector>

typedef std::vector<QueltStr, stl_allocator<QueltStr, kMemString, 16>> QueltStrArray;
