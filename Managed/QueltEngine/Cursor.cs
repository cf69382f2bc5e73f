// The mouse cursor: its image, how it is shown and where it may go.
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    // How a cursor texture is shown: as the system's cursor, or drawn by the
    // engine at the mouse position.
    public enum CursorMode
    {
        Auto = 0,
        ForceSoftware = 1,
    }

    // Where the cursor may go: anywhere, held at the centre of the game
    // window, or kept inside it.
    public enum CursorLockMode
    {
        None = 0,
        Locked = 1,
        Confined = 2,
    }

    // The mouse cursor over the game window.
    public sealed class Cursor
    {
        // A null texture puts the default cursor back. The hotspot is in the
        // texture's pixels from its top-left corner.
        public static void SetCursor(Texture texture, Vector2 hotspot, CursorMode cursorMode)
        {
            INTERNAL_CALL_SetCursor(texture, ref hotspot, cursorMode);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetCursor(Texture texture, ref Vector2 hotspot, CursorMode cursorMode);

        public static extern bool visible
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern CursorLockMode lockState
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
