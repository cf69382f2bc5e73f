using QueltEngine;

namespace ScriptingTests
{
    // The cursor as a game sets it; what it reads back as text.
    public static class CursorCalls
    {
        public static void Set(Texture texture, float x, float y, int mode)
        {
            Cursor.SetCursor(texture, new Vector2(x, y), (CursorMode)mode);
        }

        // Writes each value, then reads the visibility and lock back.
        public static string SetVisibleAndLock(bool visible, int lockMode)
        {
            Cursor.visible = visible;
            Cursor.lockState = (CursorLockMode)lockMode;
            return (Cursor.visible ? "visible" : "hidden") + "|" + Cursor.lockState;
        }
    }
}
