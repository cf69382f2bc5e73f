#pragma once
// The player settings values that the player runtime's own managers consult
// before the player settings manager is written. The player settings install
// the real answers; until then the defaults of a game without the options
// answer. Main thread only.

class IPlayerSettingsValues
{
public:
    virtual ~IPlayerSettingsValues() {}
    // The stored bool "virtualRealitySupported".
    virtual bool GetVirtualRealitySupported() const = 0;
};

// Never null: the defaults when nothing else is installed.
IPlayerSettingsValues& GetPlayerSettingsValues();
// Null puts the defaults back.
void SetPlayerSettingsValues(IPlayerSettingsValues* values);
