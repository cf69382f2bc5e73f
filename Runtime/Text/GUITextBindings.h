#pragma once
// The internal calls of the managed GUIText, registered by the text module.

#include "Runtime/Text/FontBindings.h"

// Ends with a null row.
const TextInternalCallRow* GetGUITextInternalCalls();
void RegisterGUITextInternalCalls();
