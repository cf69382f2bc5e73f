// One wheel of a vehicle: every Rigidbody with wheel colliders on it or
// below it drives as one vehicle. The physics module registers the calls.
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct WheelFrictionCurve
    {
        private float m_ExtremumSlip;
        private float m_ExtremumValue;
        private float m_AsymptoteSlip;
        private float m_AsymptoteValue;
        private float m_Stiffness;
        public float extremumSlip
        {
            get { return m_ExtremumSlip; }
            set { m_ExtremumSlip = value; }
        }
        public float extremumValue
        {
            get { return m_ExtremumValue; }
            set { m_ExtremumValue = value; }
        }
        public float asymptoteSlip
        {
            get { return m_AsymptoteSlip; }
            set { m_AsymptoteSlip = value; }
        }
        public float asymptoteValue
        {
            get { return m_AsymptoteValue; }
            set { m_AsymptoteValue = value; }
        }
        public float stiffness
        {
            get { return m_Stiffness; }
            set { m_Stiffness = value; }
        }
    }

    // Filled by the engine: fifteen floats, then the collider at offset 64.
    [StructLayout(LayoutKind.Sequential)]
    public struct WheelHit
    {
        private Vector3 m_Point;
        private Vector3 m_Normal;
        private Vector3 m_ForwardDir;
        private Vector3 m_SidewaysDir;
        private float m_Force;
        private float m_ForwardSlip;
        private float m_SidewaysSlip;
        private Collider m_Collider;
        public Collider collider
        {
            get { return m_Collider; }
            set { m_Collider = value; }
        }
        public Vector3 point
        {
            get { return m_Point; }
            set { m_Point = value; }
        }
        public Vector3 normal
        {
            get { return m_Normal; }
            set { m_Normal = value; }
        }
        public Vector3 forwardDir
        {
            get { return m_ForwardDir; }
            set { m_ForwardDir = value; }
        }
        public Vector3 sidewaysDir
        {
            get { return m_SidewaysDir; }
            set { m_SidewaysDir = value; }
        }
        public float force
        {
            get { return m_Force; }
            set { m_Force = value; }
        }
        public float forwardSlip
        {
            get { return m_ForwardSlip; }
            set { m_ForwardSlip = value; }
        }
        public float sidewaysSlip
        {
            get { return m_SidewaysSlip; }
            set { m_SidewaysSlip = value; }
        }
    }

    public sealed class WheelCollider : Collider
    {
        public Vector3 center
        {
            get {
                Vector3 v;
                INTERNAL_get_center(out v);
                return v;
            }
            set { INTERNAL_set_center(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_center(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_center(ref Vector3 value);
        public extern float radius
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float suspensionDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public JointSpring suspensionSpring
        {
            get {
                JointSpring v;
                INTERNAL_get_suspensionSpring(out v);
                return v;
            }
            set { INTERNAL_set_suspensionSpring(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_suspensionSpring(out JointSpring value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_suspensionSpring(ref JointSpring value);
        public extern float forceAppPointDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float mass
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float wheelDampingRate
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public WheelFrictionCurve forwardFriction
        {
            get {
                WheelFrictionCurve v;
                INTERNAL_get_forwardFriction(out v);
                return v;
            }
            set { INTERNAL_set_forwardFriction(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_forwardFriction(out WheelFrictionCurve value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_forwardFriction(ref WheelFrictionCurve value);
        public WheelFrictionCurve sidewaysFriction
        {
            get {
                WheelFrictionCurve v;
                INTERNAL_get_sidewaysFriction(out v);
                return v;
            }
            set { INTERNAL_set_sidewaysFriction(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_sidewaysFriction(out WheelFrictionCurve value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_sidewaysFriction(ref WheelFrictionCurve value);
        public extern float motorTorque
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float brakeTorque
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float steerAngle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool isGrounded
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ConfigureVehicleSubsteps(float speedThreshold, int stepsBelowThreshold,
                                                    int stepsAboveThreshold);
        public extern float sprungMass
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool GetGroundHit(out WheelHit hit);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void GetWorldPose(out Vector3 pos, out Quaternion quat);
        public extern float rpm
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }
}
