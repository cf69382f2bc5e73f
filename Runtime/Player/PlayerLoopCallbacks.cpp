#include "Runtime/Player/PlayerLoopCallbacks.h"

// Zero-initialised before any module's set-up runs.
PlayerLookCallbacks gPlayerLoopCallbacks;
