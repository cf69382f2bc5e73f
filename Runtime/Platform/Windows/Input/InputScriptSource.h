#pragma once
// What scripts read of the live input: the input manager's state and the
// input back-end's touches, handed to the script bindings, which sit below
// the shell. Installed by the input manager's class start-up, removed by its
// clean-up. Main thread.

void InstallInputScriptSource();
void RemoveInputScriptSource();
