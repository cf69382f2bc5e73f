// A behaviour that pushes its game object's Rigidbody by the same forces in
// every fixed step. The physics module registers the calls.
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public sealed class ConstantForce : Behaviour
    {
        public Vector3 force
        {
            get {
                Vector3 v;
                INTERNAL_get_force(out v);
                return v;
            }
            set { INTERNAL_set_force(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_force(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_force(ref Vector3 value);
        public Vector3 relativeForce
        {
            get {
                Vector3 v;
                INTERNAL_get_relativeForce(out v);
                return v;
            }
            set { INTERNAL_set_relativeForce(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_relativeForce(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_relativeForce(ref Vector3 value);
        public Vector3 torque
        {
            get {
                Vector3 v;
                INTERNAL_get_torque(out v);
                return v;
            }
            set { INTERNAL_set_torque(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_torque(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_torque(ref Vector3 value);
        public Vector3 relativeTorque
        {
            get {
                Vector3 v;
                INTERNAL_get_relativeTorque(out v);
                return v;
            }
            set { INTERNAL_set_relativeTorque(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_relativeTorque(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_relativeTorque(ref Vector3 value);
    }
}
