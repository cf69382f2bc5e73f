/*
 * Hands script calls on to PlayerPrefs, with managed strings turned into UTF-8 by Text on the way
 * in and back into a managed string by GetString. The setters return the store's own result, so a
 * failed write reaches the caller as false, and no state is kept here.
 */
#include "Runtime/ScriptBindings/PlayerPrefsBindings.h"

#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Player/Services/IPlayerPrefs.h"

namespace PlayerPrefsICalls
{
namespace
{
QueltStr Text(ScriptingStringPtr string)
{
    return ICallString(string).AsUTF8();
}
} // namespace

bool TrySetInt(ScriptingStringPtr key, int value)
{
    return PlayerPrefs::SetInt(Text(key), value);
}
bool TrySetFloat(ScriptingStringPtr key, float value)
{
    return PlayerPrefs::SetFloat(Text(key), value);
}
bool TrySetSetString(ScriptingStringPtr key, ScriptingStringPtr value)
{
    return PlayerPrefs::SetString(Text(key), Text(value));
}
int GetInt(ScriptingStringPtr key, int defaultValue)
{
    return PlayerPrefs::GetInt(Text(key), defaultValue);
}
float GetFloat(ScriptingStringPtr key, float defaultValue)
{
    return PlayerPrefs::GetFloat(Text(key), defaultValue);
}
ScriptingStringPtr GetString(ScriptingStringPtr key, ScriptingStringPtr defaultValue)
{
    // The default makes the same trip through UTF-8, so a missing key gives a new managed string
    // with the default's text, not the caller's own string object.
    const QueltStr value = PlayerPrefs::GetString(Text(key), Text(defaultValue));
    return Scripting::NewManagedStringFromBuffer(value.c_str(), value.size());
}
bool HasKey(ScriptingStringPtr key)
{
    return PlayerPrefs::HasKey(Text(key));
}
void DeleteKey(ScriptingStringPtr key)
{
    PlayerPrefs::DeleteKey(Text(key));
}
void DeleteAll()
{
    PlayerPrefs::DeleteAll();
}
void Save() {}
} // namespace PlayerPrefsICalls
