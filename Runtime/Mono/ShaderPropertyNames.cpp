/*
 * Makes an interned name from a managed string by one of two routes, a copy on the stack or the
 * runtime's own conversion. Both must hand Init the same UTF-8 bytes, or one property would get
 * two names.
 */
#include "Runtime/Mono/ShaderPropertyNames.h"

#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
// Beyond this the text is converted rather than copied.
constexpr int32_t kStackPropertyNameUnits = 255;
} // namespace

ShaderLang::FastPropertyName PropertyNameFromScriptString(const ICallString& name)
{
    ShaderLang::FastPropertyName result;
    if (name.IsNull())
        return result;
    const int32_t length = Scripting::GetStringLength(name.str);
    const char16_t* units = Scripting::GetStringChars(name.str);
    bool ascii = length >= 0 && length <= kStackPropertyNameUnits;
    // Below 128 a UTF-16 unit and its UTF-8 byte have the same value, so narrowing each unit is
    // the whole conversion.
    for (int32_t i = 0; ascii && i < length; ++i)
        ascii = units[i] < 128;
    if (ascii)
    {
        char buffer[kStackPropertyNameUnits + 1];
        for (int32_t i = 0; i < length; ++i)
            buffer[i] = char(units[i]);
        buffer[length] = '\0';
        result.Init(buffer);
        return result;
    }
    char* text = gMono.mono_string_to_utf8(name.str);
    // A string the runtime cannot convert names nothing.
    if (text == nullptr)
        return result;
    result.Init(text);
    // The converted text is the caller's to free, and only once Init has read it.
    gMono.g_free(text);
    return result;
}
