/*
 * Forwards each cursor call to the hardware cursor service or the screen manager and keeps no
 * state of its own.
 */
#include "Runtime/ScriptBindings/CursorBindings.h"

#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Player/Services/IHardwareCursor.h"

namespace CursorICalls
{
void INTERNAL_CALL_SetCursor(ScriptingObjectPtr texture, const Vector2f* hotspot, int cursorMode)
{
    // A null texture is still forwarded, and the mode goes on unchecked.
    GetHardwareCursor().SetCursorFromTexture(ScriptBindings::ObjectArgument<Object>(texture), *hotspot, cursorMode);
}

bool get_visible()
{
    return GetScreenManager().GetShowCursor();
}

void set_visible(bool value)
{
    GetScreenManager().SetShowCursor(value);
}

int get_lockState()
{
    return GetScreenManager().GetCursorLockState();
}

void set_lockState(int value)
{
    GetScreenManager().SetCursorLockState(value);
}
} // namespace CursorICalls
