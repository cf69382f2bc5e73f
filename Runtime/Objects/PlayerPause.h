#pragma once
// The player's pause state as the pause query reports it.

enum PlayerPause
{
    kPlayerRunning = 0,
    kPlayerPaused = 1,
    kPlayerPausedFully = 2,
};
