#pragma once
// The internal calls of the managed TextMesh, registered by the text module.

#include "Runtime/Text/FontBindings.h"

// Ends with a null row.
const TextInternalCallRow* GetTextMeshInternalCalls();
void RegisterTextMeshInternalCalls();
