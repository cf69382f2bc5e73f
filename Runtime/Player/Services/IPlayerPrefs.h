#pragma once
// The player preferences store as the player runtime sees it. The platform
// shell installs the registry-backed store; until then an in-memory store
// that lives for the process answers. Main thread only.

#include "Runtime/Core/Utilities/QueltStr.h"

class IPlayerPrefs
{
public:
    virtual ~IPlayerPrefs() {}
    // The stored integer of the key, defaultValue when absent.
    virtual int GetInt(const QueltStr& key, int defaultValue) = 0;
    virtual void SetInt(const QueltStr& key, int value) = 0;
};

// Never null: the in-memory store when nothing else is installed.
IPlayerPrefs& GetPlayerPrefs();
// Null puts the in-memory store back.
void SetPlayerPrefs(IPlayerPrefs* prefs);

// The call sites' names for the installed store.
namespace PlayerPrefs
{
int GetInt(const QueltStr& key, int defaultValue = 0);
void SetInt(const QueltStr& key, int value);
} // namespace PlayerPrefs
