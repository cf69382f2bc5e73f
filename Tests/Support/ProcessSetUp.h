#pragma once
// Sets the test or benchmark process up the way the player's early start-up
// does (main thread, memory), before any test runs.
void InitializeProcessForTests();
