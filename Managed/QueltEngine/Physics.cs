// The 3D physics settings and queries of the scene. The module registers the
// calls; without it they are not bound.
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public class Physics
    {
        // The scene's gravity, metres per second squared.
        public static Vector3 gravity
        {
            get { Vector3 value; INTERNAL_get_gravity(out value); return value; }
            set { INTERNAL_set_gravity(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_get_gravity(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_set_gravity(ref Vector3 value);
    }
}
