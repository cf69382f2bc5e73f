#pragma once
// The engine string: a standard string whose memory is labelled String.
// Value type; no shared state, so any thread may use its own instances.

#include "Runtime/Core/Allocator/STLAllocator.h"

#include <string>

typedef std::basic_string<char, std::char_traits<char>, stl_allocator<char, kMemString, 16>> QueltStr;
