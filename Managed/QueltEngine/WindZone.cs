// Wind zones: wind along an axis or out from a point, and the wind all active
// zones give over a box.
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public enum WindZoneMode
    {
        Directional = 0,
        Spherical = 1,
    }

    // Wind along the zone's forward axis, or away from it within a radius.
    public sealed class WindZone : Component
    {
        public extern WindZoneMode mode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float radius
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float windMain
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float windTurbulence
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float windPulseMagnitude
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float windPulseFrequency
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // The wind of every active zone summed on a box at the time since the
        // scene loaded: x, y, z the force, w the turbulence.
        public static Vector4 ComputeWindForce(Bounds bounds)
        {
            Vector4 value;
            INTERNAL_CALL_ComputeWindForce(ref bounds, out value);
            return value;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_ComputeWindForce(ref Bounds bounds, out Vector4 value);
    }
}
