#pragma once
// The player settings the shell reads, in one place: whether only one
// player may run, the product name that titles the batch-mode window, and
// the company and product names the preferences are stored under.
// Neither is set before the global managers are loaded. Main thread.

#include "Runtime/Core/Utilities/QueltStr.h"

bool GetForceSingleInstanceSetting();
QueltStr GetProductNameSetting();
// False while no player settings are loaded.
bool GetPlayerPrefsNames(QueltStr& companyName, QueltStr& productName);
