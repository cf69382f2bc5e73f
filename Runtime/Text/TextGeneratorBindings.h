#pragma once
// The internal calls of the managed TextGenerator, registered by the text
// module.

#include "Runtime/Text/FontBindings.h"

// Ends with a null row.
const TextInternalCallRow* GetTextGeneratorInternalCalls();
void RegisterTextGeneratorInternalCalls();
