/*
 * Converts hash and HTML colour texts between managed strings and native values for scripts,
 * keeping no state and leaving the text rules to the core helpers.
 */
#include "Runtime/ScriptBindings/ColorAndHashBindings.h"

#include "Runtime/Core/Math/ColorNames.h"
#include "Runtime/Mono/BindingConventions.h"

namespace Hash128ICalls
{
void INTERNAL_CALL_Parse(ScriptingStringPtr text, Hash128* out)
{
    const Hash128 hash = HexStringToHash128(ScriptBindings::Utf8(text));
    if (out != nullptr)
        *out = hash;
}

ScriptingStringPtr Internal_Hash128ToString(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3)
{
    return ScriptBindings::NewString(Hash128FromWordsToString(w0, w1, w2, w3).c_str());
}
} // namespace Hash128ICalls

namespace ColorUtilityICalls
{
bool DoTryParseHtmlColor(ScriptingStringPtr text, ColorRGBA32* out)
{
    const QueltStr utf8 = ScriptBindings::Utf8(text);
    ColorRGBA32 color;
    const bool parsed = ParseHtmlColor(std::string_view(utf8.c_str(), utf8.size()), color);
    // Written on failure too, so the caller's colour is replaced even when false is returned; the
    // tests expect opaque white then.
    if (out != nullptr)
        *out = color;
    return parsed;
}
} // namespace ColorUtilityICalls
