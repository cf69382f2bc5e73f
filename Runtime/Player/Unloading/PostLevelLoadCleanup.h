#pragma once
// The housekeeping after a single-mode level load, once the new scene is
// integrated: the registered level-loaded clean-ups, the log-once set, a full
// managed collection, the physics settings, the after-load delayed calls and
// the current quality level. Installed into the load operations' hook at
// start-up. Main thread.

void PostLevelLoadCleanup();
