// The rectangle transform of user-interface objects.
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    // Which values of a rect transform another object drives.
    public enum DrivenTransformProperties
    {
        None = 0
    }

    // The transform of a user-interface object: a rectangle laid out inside
    // the parent's by anchors, an anchored position, a size delta and a pivot.
    public sealed class RectTransform : Transform
    {
        public Rect rect
        {
            get {
                Rect value;
                INTERNAL_get_rect(out value);
                return value;
            }
        }
        public Vector2 anchorMin
        {
            get {
                Vector2 value;
                INTERNAL_get_anchorMin(out value);
                return value;
            }
            set { INTERNAL_set_anchorMin(ref value); }
        }
        public Vector2 anchorMax
        {
            get {
                Vector2 value;
                INTERNAL_get_anchorMax(out value);
                return value;
            }
            set { INTERNAL_set_anchorMax(ref value); }
        }
        public Vector2 anchoredPosition
        {
            get {
                Vector2 value;
                INTERNAL_get_anchoredPosition(out value);
                return value;
            }
            set { INTERNAL_set_anchoredPosition(ref value); }
        }
        public Vector2 sizeDelta
        {
            get {
                Vector2 value;
                INTERNAL_get_sizeDelta(out value);
                return value;
            }
            set { INTERNAL_set_sizeDelta(ref value); }
        }
        public Vector2 pivot
        {
            get {
                Vector2 value;
                INTERNAL_get_pivot(out value);
                return value;
            }
            set { INTERNAL_set_pivot(ref value); }
        }

        public extern Object drivenByObject
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern DrivenTransformProperties drivenProperties
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        static void SendReapplyDrivenProperties() {}

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_rect(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_anchorMin(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_anchorMin(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_anchorMax(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_anchorMax(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_anchoredPosition(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_anchoredPosition(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_sizeDelta(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_sizeDelta(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_pivot(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_pivot(ref Vector2 value);
    }
}
