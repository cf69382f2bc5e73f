// The legacy screen-space GUI: its elements, the GUI texture, and the camera
// layer that draws them and picks the one under a point.
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    // An element of the legacy screen-space GUI, placed by its transform in
    // normalised screen space.
    public class GUIElement : Behaviour
    {
        // Left and bottom edges inside, right and top edges outside.
        public bool HitTest(Vector3 screenPosition, Camera camera = null)
        {
            Vector2 point = new Vector2(screenPosition.x, screenPosition.y);
            return INTERNAL_CALL_HitTest(this, ref point, camera);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool INTERNAL_CALL_HitTest(GUIElement self, ref Vector2 screenPosition, Camera camera);

        public Rect GetScreenRect(Camera camera = null)
        {
            Rect value;
            INTERNAL_CALL_GetScreenRect(this, camera, out value);
            return value;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_GetScreenRect(GUIElement self, Camera camera, out Rect value);
    }

    public sealed class GUITexture : GUIElement
    {
        public Color color
        {
            get {
                Color value;
                INTERNAL_get_color(out value);
                return value;
            }
            set { INTERNAL_set_color(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_color(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_color(ref Color value);

        public extern Texture texture
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public Rect pixelInset
        {
            get {
                Rect value;
                INTERNAL_get_pixelInset(out value);
                return value;
            }
            set { INTERNAL_set_pixelInset(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_pixelInset(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_pixelInset(ref Rect value);

        // A copy of the borders (changing it changes nothing); set takes
        // effect at the next draw.
        public extern RectOffset border
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    // Draws the GUI elements for its camera and finds the one under a point.
    public sealed class GUILayer : Behaviour
    {
        public GUIElement HitTest(Vector3 screenPosition)
        {
            Vector2 point = new Vector2(screenPosition.x, screenPosition.y);
            return INTERNAL_CALL_HitTest(this, ref point);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern GUIElement INTERNAL_CALL_HitTest(GUILayer self, ref Vector2 screenPosition);
    }
}
