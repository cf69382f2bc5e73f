#pragma once
// Text utilities of the OpenGL program path: a program's source holds each
// stage between "#ifdef <STAGE>" and its "#endif". Pure functions: any thread.

#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstddef>

// The bodies of every "#ifdef symbol" block (nested #if blocks included),
// joined in order; outRest, when given, gets the text without those blocks.
// A text without the directive gives an empty result and the whole text as
// the rest.
QueltStr ExtractPreprocessorBlock(const QueltStr& text, const char* symbol, QueltStr* outRest = nullptr);

// Whether a uniform names element 0 of an array ("[0]" at the end of a name
// of 4 characters or more, in outIsElementZero), or the array size exceeds 1.
bool IsArrayElementZeroName(const char* name, size_t length, int arraySize, bool& outIsElementZero);
