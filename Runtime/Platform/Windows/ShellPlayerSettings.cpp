#include "Runtime/Platform/Windows/ShellPlayerSettings.h"

#include "Runtime/Player/PlayerSettings.h"

bool GetForceSingleInstanceSetting()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr && settings->GetForceSingleInstance();
}

QueltStr GetProductNameSetting()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr ? settings->GetProductName() : QueltStr();
}
