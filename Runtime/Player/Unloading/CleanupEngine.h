#pragma once
// The engine's shut-down after an accepted quit, and its object teardown.
// Runs once; after it only the shell's own shut-down remains. Main thread.

// Tells the device that shut-down begins, destroys every object, cleans up
// the classes and the modules, frees what graphics start-up made, and stops
// the engine's threads.
void CleanupEngine();

// Scene game objects first (those not marked to survive, then the rest),
// with the script-facing checks; then, under the object lock, every object
// that is not a manager, the managers of context slots 26 to 1, and last
// whatever is left, the player settings among it.
void DestroyAllObjects();
