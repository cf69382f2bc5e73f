#pragma once
// Sets the test or benchmark process up the way the player's early start-up
// does (main thread, memory, the start-up registry), before any test runs.
void InitializeProcessForTests();
