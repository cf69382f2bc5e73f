#include "Runtime/Platform/Windows/ShellPlayerSettings.h"

bool GetForceSingleInstanceSetting()
{
    return false;
}

QueltStr GetProductNameSetting()
{
    return QueltStr();
}
