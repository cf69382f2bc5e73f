// Cloth simulated over the mesh of a SkinnedMeshRenderer. The physics module
// registers the calls.
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    // How far a particle may leave its skinned position, and go behind it.
    [StructLayout(LayoutKind.Sequential)]
    public struct ClothSkinningCoefficient
    {
        public float maxDistance;
        public float collisionSphereDistance;
    }

    // One sphere, or a capsule between two spheres.
    [StructLayout(LayoutKind.Sequential)]
    public struct ClothSphereColliderPair
    {
        private SphereCollider m_First;
        private SphereCollider m_Second;
        public ClothSphereColliderPair(SphereCollider a)
        {
            m_First = a;
            m_Second = null;
        }
        public ClothSphereColliderPair(SphereCollider a, SphereCollider b)
        {
            m_First = a;
            m_Second = b;
        }
        public SphereCollider first
        {
            get { return m_First; }
            set { m_First = value; }
        }
        public SphereCollider second
        {
            get { return m_Second; }
            set { m_Second = value; }
        }
    }

    public sealed class Cloth : Behaviour
    {
        public extern float sleepThreshold
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float bendingStiffness
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float stretchingStiffness
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float damping
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public Vector3 externalAcceleration
        {
            get {
                Vector3 v;
                INTERNAL_get_externalAcceleration(out v);
                return v;
            }
            set { INTERNAL_set_externalAcceleration(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_externalAcceleration(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_externalAcceleration(ref Vector3 value);
        public Vector3 randomAcceleration
        {
            get {
                Vector3 v;
                INTERNAL_get_randomAcceleration(out v);
                return v;
            }
            set { INTERNAL_set_randomAcceleration(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_randomAcceleration(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_randomAcceleration(ref Vector3 value);
        public extern bool useGravity
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool selfCollision
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public new extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get;
        [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
    public extern Vector3[] vertices
    {
        [MethodImpl(MethodImplOptions.InternalCall)] get;
    }
    public extern Vector3[] normals
    {
        [MethodImpl(MethodImplOptions.InternalCall)] get;
    }
    public extern float friction
    {
        [MethodImpl(MethodImplOptions.InternalCall)] get;
        [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
    public extern float collisionMassScale
    {
        [MethodImpl(MethodImplOptions.InternalCall)] get;
        [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
    public extern float useContinuousCollision
    {
        [MethodImpl(MethodImplOptions.InternalCall)] get;
        [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
    public extern float useVirtualParticles
    {
        [MethodImpl(MethodImplOptions.InternalCall)] get;
        [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
    public void ClearTransformMotion() { INTERNAL_CALL_ClearTransformMotion(this); }
    [MethodImpl(MethodImplOptions.InternalCall)]
    private static extern void INTERNAL_CALL_ClearTransformMotion(Cloth self);
    public extern ClothSkinningCoefficient[] coefficients
    {
        [MethodImpl(MethodImplOptions.InternalCall)] get;
        [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
    public extern float worldVelocityScale
    {
        [MethodImpl(MethodImplOptions.InternalCall)] get;
        [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
    public extern float worldAccelerationScale
    {
        [MethodImpl(MethodImplOptions.InternalCall)] get;
        [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
    [MethodImpl(MethodImplOptions.InternalCall)]
    public extern void SetEnabledFading(bool enabled, float interpolationTime);
    public void SetEnabledFading(bool enabled) { SetEnabledFading(enabled, 0.5f); }
    public extern uint solverFrequency
    {
        [MethodImpl(MethodImplOptions.InternalCall)] get;
        [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
    public extern CapsuleCollider[] capsuleColliders
    {
        [MethodImpl(MethodImplOptions.InternalCall)] get;
        [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
    public extern ClothSphereColliderPair[] sphereColliders
    {
        [MethodImpl(MethodImplOptions.InternalCall)] get;
        [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
}
}
