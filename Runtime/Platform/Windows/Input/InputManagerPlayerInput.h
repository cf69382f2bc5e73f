#pragma once
// The input manager behind the player loop's input service. Installed by
// the input manager's class start-up, removed by its clean-up. Main thread.

void InstallInputManagerPlayerInput();
void RemoveInputManagerPlayerInput();
