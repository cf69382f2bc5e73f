// Levels of detail: a group's levels, how they fade, and which one shows.
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public enum LODFadeMode
    {
        None = 0,
        CrossFade = 1,
        SpeedTree = 2,
    }

    // One level of detail: shown while the group covers more than the height
    // (a fraction of the screen), cross-fading over the given part of its
    // range.
    public struct LOD
    {
        public float screenRelativeTransitionHeight;
        public float fadeTransitionWidth;
        public Renderer[] renderers;

        public LOD(float screenRelativeTransitionHeight, Renderer[] renderers)
        {
            this.screenRelativeTransitionHeight = screenRelativeTransitionHeight;
            this.fadeTransitionWidth = 0.0f;
            this.renderers = renderers;
        }
    }

    // Levels of detail of an object's renderers, chosen per camera by the
    // object's size on screen.
    public class LODGroup : Component
    {
        // Seconds; 0 or less throws ArgumentException.
        public static extern float crossFadeAnimationDuration
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public Vector3 localReferencePoint
        {
            get {
                Vector3 value;
                INTERNAL_get_localReferencePoint(out value);
                return value;
            }
            set { INTERNAL_set_localReferencePoint(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_localReferencePoint(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_localReferencePoint(ref Vector3 value);

        public extern float size
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern LODFadeMode fadeMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool animateCrossFading
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int lodCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RecalculateBounds();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern LOD[] GetLODs();
        // At most 8, heights falling from the first; then the bounds are
        // recalculated.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetLODs(LOD[] lods);
        // -1 ends the forcing.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ForceLOD(int index);
    }
}
