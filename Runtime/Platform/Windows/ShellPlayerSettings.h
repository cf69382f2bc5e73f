#pragma once
// The player settings the shell reads, in one place: whether only one
// player may run, and the product name that titles the batch-mode window.
// Neither is set before the global managers are loaded. Main thread.

#include "Runtime/Core/Utilities/QueltStr.h"

bool GetForceSingleInstanceSetting();
QueltStr GetProductNameSetting();
