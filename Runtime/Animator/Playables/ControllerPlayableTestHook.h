#pragma once
// Testing: with QUELT_TEST_PLAY_CONTROLLERS set to "<bool parameter>:<frame>",
// every animator controller that is loaded gets a controller playable of
// its own, stepped in the director's animator pass of every frame (state
// machines, then the behaviours' enter, update and exit messages, without
// an animator); once the time manager's frame count passes <frame>, the bool
// parameter is set on each. The animator component runs controller
// playables in the player; until it exists, this runs them in test games.
// Main thread.

#include <cstdint>

class AnimatorControllerPlayable;

// The environment's setting, or false when it is absent or malformed.
bool ReadControllerPlayableTestHookSetting(const char* text, char* parameter, size_t parameterSize, int32_t& frame);
void InstallControllerPlayableTestHook();
void RemoveControllerPlayableTestHook();

// The state machine behaviour messages of mask (1 | 2 | 4 after the state
// machines ran) to each layer's source and destination states; true when a
// behaviour ran.
bool DispatchControllerStateMessages(AnimatorControllerPlayable& playable, int32_t mask);
