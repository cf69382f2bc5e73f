#pragma once
// The internal calls of "QueltEngine.PlayerPrefs": the installed
// preferences store by key, keys and texts as UTF-8 (a null string counts as
// empty). Values are written at once, so Save has nothing to do. Static; main
// thread.

#include "Runtime/Mono/ScriptingTypes.h"

namespace PlayerPrefsICalls
{
bool TrySetInt(ScriptingStringPtr key, int value);
bool TrySetFloat(ScriptingStringPtr key, float value);
bool TrySetSetString(ScriptingStringPtr key, ScriptingStringPtr value);
int GetInt(ScriptingStringPtr key, int defaultValue);
float GetFloat(ScriptingStringPtr key, float defaultValue);
ScriptingStringPtr GetString(ScriptingStringPtr key, ScriptingStringPtr defaultValue);
bool HasKey(ScriptingStringPtr key);
void DeleteKey(ScriptingStringPtr key);
void DeleteAll();
void Save();
} // namespace PlayerPrefsICalls
