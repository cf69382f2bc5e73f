#pragma once
// The player preferences store as the player runtime sees it: 32-bit
// integers, floats and strings by key. The platform shell installs the
// registry-backed store at start-up; until then, and in tests, an in-memory
// store that lives for the process answers. Main thread only.

#include "Runtime/Core/Utilities/QueltStr.h"

class IPlayerPrefs
{
public:
    virtual ~IPlayerPrefs() {}
    // Whether the value was stored.
    virtual bool SetInt(const QueltStr& key, int value) = 0;
    virtual bool SetFloat(const QueltStr& key, float value) = 0;
    virtual bool SetString(const QueltStr& key, const QueltStr& value) = 0;
    // Write the stored value, or defaultValue, to out; true when a stored
    // value was used. An integer never answers a float read, nor a float an
    // integer read.
    virtual bool TryGetInt(const QueltStr& key, int defaultValue, int& out) = 0;
    virtual bool TryGetFloat(const QueltStr& key, float defaultValue, float& out) = 0;
    // The stored text, or a copy of defaultValue.
    virtual QueltStr GetString(const QueltStr& key, const QueltStr& defaultValue) = 0;
    // Whether a value of any kind is stored under the key.
    virtual bool HasKey(const QueltStr& key) = 0;
    virtual void DeleteKey(const QueltStr& key) = 0;
    // Removes every preference of this game.
    virtual void DeleteAll() = 0;

    int GetInt(const QueltStr& key, int defaultValue)
    {
        int value = defaultValue;
        TryGetInt(key, defaultValue, value);
        return value;
    }
    float GetFloat(const QueltStr& key, float defaultValue)
    {
        float value = defaultValue;
        TryGetFloat(key, defaultValue, value);
        return value;
    }
};

// Never null: the in-memory store when nothing else is installed.
IPlayerPrefs& GetPlayerPrefs();
// Null puts the in-memory store back.
void SetPlayerPrefs(IPlayerPrefs* prefs);

// The call sites' names for the installed store.
namespace PlayerPrefs
{
bool SetInt(const QueltStr& key, int value);
bool SetFloat(const QueltStr& key, float value);
bool SetString(const QueltStr& key, const QueltStr& value);
int GetInt(const QueltStr& key, int defaultValue = 0);
float GetFloat(const QueltStr& key, float defaultValue = 0.0f);
QueltStr GetString(const QueltStr& key, const QueltStr& defaultValue = QueltStr());
bool TryGetInt(const QueltStr& key, int defaultValue, int& out);
bool TryGetFloat(const QueltStr& key, float defaultValue, float& out);
bool HasKey(const QueltStr& key);
void DeleteKey(const QueltStr& key);
void DeleteAll();
} // namespace PlayerPrefs
