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

bool GetPlayerPrefsNames(QueltStr& companyName, QueltStr& productName)
{
    const PlayerSettings* settings = GetPlayerSettings();
    if (settings == nullptr)
        return false;
    companyName = settings->GetCompanyName();
    productName = settings->GetProductName();
    return true;
}
