#pragma once
// The internal calls of "QueltEngine.Cursor": the cursor texture through
// the shell's cursor service, visibility and lock through the screen
// manager. Static; main thread.

#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Mono/ScriptingTypes.h"

namespace CursorICalls
{
// texture: a Texture wrapper or null; a destroyed one counts as null.
void INTERNAL_CALL_SetCursor(ScriptingObjectPtr texture, const Vector2f* hotspot, int cursorMode);
bool get_visible();
void set_visible(bool value);
int get_lockState();
void set_lockState(int value);
} // namespace CursorICalls
