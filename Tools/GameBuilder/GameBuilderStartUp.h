#pragma once
// Brings up the share of the engine the game builder needs (classes, their
// initialisation, message identifiers and handlers, the manager context), in
// the order of the player's start-up, once per process. The caller has set
// up the main thread's memory and run the start-up registry. Main thread.

void StartEngineForGameBuilder();
