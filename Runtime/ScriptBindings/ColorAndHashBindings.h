#pragma once
// The internal calls of "QueltEngine.Hash128" (hash text both ways) and
// "QueltEngine.ColorUtility" (HTML colour texts). Static, pure; main thread
// like every script call.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

namespace Hash128ICalls
{
void INTERNAL_CALL_Parse(ScriptingStringPtr text, Hash128* out);
ScriptingStringPtr Internal_Hash128ToString(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3);
} // namespace Hash128ICalls

namespace ColorUtilityICalls
{
bool DoTryParseHtmlColor(ScriptingStringPtr text, ColorRGBA32* out);
} // namespace ColorUtilityICalls
