#pragma once
// The player settings the shell reads, in one place: whether only one
// player may run, and the product name that titles the batch-mode window.
// Until the settings manager is part of this player, a game has neither
// option set. Main thread, after the global managers are loaded.

#include "Runtime/Core/Utilities/QueltStr.h"

bool GetForceSingleInstanceSetting();
QueltStr GetProductNameSetting();
