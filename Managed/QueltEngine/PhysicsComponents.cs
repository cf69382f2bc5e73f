// The 3D physics components and the argument of the collision messages. The
// physics module registers the calls; without it they are not bound.
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public enum ForceMode
    {
        Force = 0,
        Acceleration = 5,
        Impulse = 1,
        VelocityChange = 2,
    }

    public enum RigidbodyConstraints
    {
        None = 0,
        FreezePositionX = 2,
        FreezePositionY = 4,
        FreezePositionZ = 8,
        FreezeRotationX = 16,
        FreezeRotationY = 32,
        FreezeRotationZ = 64,
        FreezePosition = 14,
        FreezeRotation = 112,
        FreezeAll = 126,
    }

    public enum CollisionDetectionMode
    {
        Discrete = 0,
        Continuous = 1,
        ContinuousDynamic = 2,
    }

    public enum RigidbodyInterpolation
    {
        None = 0,
        Interpolate = 1,
        Extrapolate = 2,
    }

    public sealed class Rigidbody : Component
    {
        public extern float drag
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float angularDrag
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float maxDepenetrationVelocity
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float sleepThreshold
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float maxAngularVelocity
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float sleepVelocity
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float sleepAngularVelocity
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool freezeRotation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool detectCollisions
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool useConeFriction
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern RigidbodyConstraints constraints
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern CollisionDetectionMode collisionDetectionMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern RigidbodyInterpolation interpolation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int solverIterationCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public Vector3 angularVelocity
        {
            get {
                Vector3 v;
                INTERNAL_get_angularVelocity(out v);
                return v;
            }
            set { INTERNAL_set_angularVelocity(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_angularVelocity(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_angularVelocity(out Vector3 value);
        public Vector3 centerOfMass
        {
            get {
                Vector3 v;
                INTERNAL_get_centerOfMass(out v);
                return v;
            }
            set { INTERNAL_set_centerOfMass(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_centerOfMass(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_centerOfMass(out Vector3 value);
        public Vector3 inertiaTensor
        {
            get {
                Vector3 v;
                INTERNAL_get_inertiaTensor(out v);
                return v;
            }
            set { INTERNAL_set_inertiaTensor(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_inertiaTensor(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_inertiaTensor(out Vector3 value);
        public Vector3 position
        {
            get {
                Vector3 v;
                INTERNAL_get_position(out v);
                return v;
            }
            set { INTERNAL_set_position(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_position(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_position(out Vector3 value);
        public Vector3 worldCenterOfMass
        {
            get {
                Vector3 v;
                INTERNAL_get_worldCenterOfMass(out v);
                return v;
            }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_worldCenterOfMass(out Vector3 value);
        public Quaternion inertiaTensorRotation
        {
            get {
                Quaternion v;
                INTERNAL_get_inertiaTensorRotation(out v);
                return v;
            }
            set { INTERNAL_set_inertiaTensorRotation(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_inertiaTensorRotation(ref Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_inertiaTensorRotation(out Quaternion value);
        public Quaternion rotation
        {
            get {
                Quaternion v;
                INTERNAL_get_rotation(out v);
                return v;
            }
            set { INTERNAL_set_rotation(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_rotation(ref Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_rotation(out Quaternion value);
        public void AddRelativeForce(Vector3 value, ForceMode mode = ForceMode.Force)
        {
            INTERNAL_CALL_AddRelativeForce(this, ref value, mode);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_AddRelativeForce(Rigidbody self, ref Vector3 value, ForceMode mode);
        public void AddTorque(Vector3 value, ForceMode mode = ForceMode.Force)
        {
            INTERNAL_CALL_AddTorque(this, ref value, mode);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_AddTorque(Rigidbody self, ref Vector3 value, ForceMode mode);
        public void AddRelativeTorque(Vector3 value, ForceMode mode = ForceMode.Force)
        {
            INTERNAL_CALL_AddRelativeTorque(this, ref value, mode);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_AddRelativeTorque(Rigidbody self, ref Vector3 value, ForceMode mode);
        public void AddForceAtPosition(Vector3 force, Vector3 position, ForceMode mode = ForceMode.Force)
        {
            INTERNAL_CALL_AddForceAtPosition(this, ref force, ref position, mode);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_AddForceAtPosition(Rigidbody self, ref Vector3 force,
                                                                    ref Vector3 position, ForceMode mode);
        public void AddExplosionForce(float explosionForce, Vector3 explosionPosition, float explosionRadius,
                                      float upwardsModifier = 0.0f, ForceMode mode = ForceMode.Force)
        {
            INTERNAL_CALL_AddExplosionForce(this, explosionForce, ref explosionPosition, explosionRadius,
                                            upwardsModifier, mode);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_AddExplosionForce(Rigidbody self, float explosionForce,
                                                                   ref Vector3 explosionPosition, float explosionRadius,
                                                                   float upwardsModifier, ForceMode mode);
        public void SetDensity(float density) { INTERNAL_CALL_SetDensity(this, density); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SetDensity(Rigidbody self, float density);
        public Vector3 ClosestPointOnBounds(Vector3 position)
        {
            Vector3 v;
            INTERNAL_CALL_ClosestPointOnBounds(this, ref position, out v);
            return v;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_ClosestPointOnBounds(Rigidbody self, ref Vector3 position,
                                                                      out Vector3 closest);
        public Vector3 GetPointVelocity(Vector3 point)
        {
            Vector3 v;
            INTERNAL_CALL_GetPointVelocity(this, ref point, out v);
            return v;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_GetPointVelocity(Rigidbody self, ref Vector3 point, out Vector3 value);
        public Vector3 GetRelativePointVelocity(Vector3 point)
        {
            Vector3 v;
            INTERNAL_CALL_GetRelativePointVelocity(this, ref point, out v);
            return v;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_GetRelativePointVelocity(Rigidbody self, ref Vector3 point,
                                                                          out Vector3 value);
        public void MovePosition(Vector3 position) { INTERNAL_CALL_MovePosition(this, ref position); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_MovePosition(Rigidbody self, ref Vector3 position);
        public void MoveRotation(Quaternion rot) { INTERNAL_CALL_MoveRotation(this, ref rot); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_MoveRotation(Rigidbody self, ref Quaternion rotation);
        public void Sleep() { INTERNAL_CALL_Sleep(this); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Sleep(Rigidbody self);
        public void WakeUp() { INTERNAL_CALL_WakeUp(this); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_WakeUp(Rigidbody self);
        public void ResetCenterOfMass() { INTERNAL_CALL_ResetCenterOfMass(this); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_ResetCenterOfMass(Rigidbody self);
        public void ResetInertiaTensor() { INTERNAL_CALL_ResetInertiaTensor(this); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_ResetInertiaTensor(Rigidbody self);
        public bool IsSleeping() { return INTERNAL_CALL_IsSleeping(this); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool INTERNAL_CALL_IsSleeping(Rigidbody self);

        public Vector3 velocity
        {
            get {
                Vector3 value;
                INTERNAL_get_velocity(out value);
                return value;
            }
            set { INTERNAL_set_velocity(ref value); }
        }
        public extern float mass
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool useGravity
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool isKinematic
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public void AddForce(Vector3 force, ForceMode mode = ForceMode.Force)
        {
            INTERNAL_CALL_AddForce(this, ref force, mode);
        }
        public void AddForce(float x, float y, float z, ForceMode mode = ForceMode.Force)
        {
            AddForce(new Vector3(x, y, z), mode);
        }
        public void AddRelativeForce(float x, float y, float z, ForceMode mode = ForceMode.Force)
        {
            AddRelativeForce(new Vector3(x, y, z), mode);
        }
        public void AddTorque(float x, float y, float z, ForceMode mode = ForceMode.Force)
        {
            AddTorque(new Vector3(x, y, z), mode);
        }
        public void AddRelativeTorque(float x, float y, float z, ForceMode mode = ForceMode.Force)
        {
            AddRelativeTorque(new Vector3(x, y, z), mode);
        }

        public bool SweepTest(Vector3 direction, out RaycastHit hitInfo, float maxDistance = float.PositiveInfinity,
                              QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            hitInfo = new RaycastHit();
            return INTERNAL_CALL_SweepTest(this, ref direction, out hitInfo, maxDistance, queryTriggerInteraction);
        }
        public RaycastHit[] SweepTestAll(
            Vector3 direction, float maxDistance = float.PositiveInfinity,
            QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_SweepTestAll(this, ref direction, maxDistance, queryTriggerInteraction);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool INTERNAL_CALL_SweepTest(Rigidbody self, ref Vector3 direction,
                                                           out RaycastHit hitInfo, float maxDistance,
                                                           QueryTriggerInteraction queryTriggerInteraction);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern RaycastHit[] INTERNAL_CALL_SweepTestAll(Rigidbody self, ref Vector3 direction,
                                                                      float maxDistance,
                                                                      QueryTriggerInteraction queryTriggerInteraction);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_velocity(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_velocity(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_AddForce(Rigidbody self, ref Vector3 force, ForceMode mode);
    }

    public class Collider : Component
    {
        public extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool isTrigger
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern Rigidbody attachedRigidbody
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern float contactOffset
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // The referenced asset; null means the scene's default material.
        public extern PhysicMaterial sharedMaterial
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // The collider's own copy, made on first read.
        public extern PhysicMaterial material
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public Bounds bounds
        {
            get {
                Bounds v;
                INTERNAL_get_bounds(out v);
                return v;
            }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_bounds(out Bounds value);
        public Vector3 ClosestPointOnBounds(Vector3 position)
        {
            Vector3 v;
            INTERNAL_CALL_ClosestPointOnBounds(this, ref position, out v);
            return v;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_ClosestPointOnBounds(Collider self, ref Vector3 position,
                                                                      out Vector3 closest);

        public bool Raycast(Ray ray, out RaycastHit hitInfo, float maxDistance)
        {
            hitInfo = new RaycastHit();
            return INTERNAL_CALL_Internal_Raycast(this, ref ray, out hitInfo, maxDistance);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool INTERNAL_CALL_Internal_Raycast(Collider self, ref Ray ray, out RaycastHit hitInfo,
                                                                  float maxDistance);
    }

    public enum PhysicMaterialCombine
    {
        Average = 0,
        Minimum = 2,
        Multiply = 1,
        Maximum = 3,
    }

    // A surface's friction and bounciness, and how two surfaces combine them.
    public sealed class PhysicMaterial : Object
    {
        public PhysicMaterial() { Internal_CreateDynamicsMaterial(this, null); }
        public PhysicMaterial(string name) { Internal_CreateDynamicsMaterial(this, name); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_CreateDynamicsMaterial(PhysicMaterial material, string name);

        public extern float dynamicFriction
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float staticFriction
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float bounciness
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern PhysicMaterialCombine frictionCombine
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern PhysicMaterialCombine bounceCombine
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // Kept for old scripts: always 0, writes are ignored.
        public extern float dynamicFriction2
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float staticFriction2
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public sealed class BoxCollider : Collider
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
        private extern void INTERNAL_set_center(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_center(out Vector3 value);
        public Vector3 size
        {
            get {
                Vector3 value;
                INTERNAL_get_size(out value);
                return value;
            }
            set { INTERNAL_set_size(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_size(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_size(ref Vector3 value);
    }

    public sealed class MeshCollider : Collider
    {
        public extern Mesh sharedMesh
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool convex
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public sealed class SphereCollider : Collider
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
        private extern void INTERNAL_set_center(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_center(out Vector3 value);
        public extern float radius
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public sealed class CapsuleCollider : Collider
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
        private extern void INTERNAL_set_center(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_center(out Vector3 value);
        public extern float radius
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float height
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int direction
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    // One point of a contact, as the receiving collider sees it.
    public struct ContactPoint
    {
        internal Vector3 m_Point;
        internal Vector3 m_Normal;
        internal int m_ThisColliderInstanceID;
        internal int m_OtherColliderInstanceID;

        public Vector3 point
        {
            get { return m_Point; }
        }
        public Vector3 normal
        {
            get { return m_Normal; }
        }
        public Collider thisCollider
        {
            get { return ColliderFromInstanceId(m_ThisColliderInstanceID); }
        }
        public Collider otherCollider
        {
            get { return ColliderFromInstanceId(m_OtherColliderInstanceID); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Collider ColliderFromInstanceId(int instanceID);
    }

    // The argument of the 3D collision messages, filled by the engine in
    // this field order.
    public class Collision
    {
        internal Vector3 m_Impulse;
        internal Vector3 m_RelativeVelocity;
        internal Rigidbody m_Rigidbody;
        internal Collider m_Collider;
        internal ContactPoint[] m_Contacts;

        public Vector3 relativeVelocity
        {
            get { return m_RelativeVelocity; }
        }
        public Vector3 impulse
        {
            get { return m_Impulse; }
        }
        public Rigidbody rigidbody
        {
            get { return m_Rigidbody; }
        }
        public Collider collider
        {
            get { return m_Collider; }
        }
        public ContactPoint[] contacts
        {
            get { return m_Contacts; }
        }
        public int contactCount
        {
            get { return m_Contacts != null ? m_Contacts.Length : 0; }
        }
        public ContactPoint GetContact(int index) { return m_Contacts[index]; }
        public GameObject gameObject
        {
            get { return m_Rigidbody != null ? m_Rigidbody.gameObject : m_Collider.gameObject; }
        }
        public Transform transform
        {
            get { return m_Rigidbody != null ? m_Rigidbody.transform : m_Collider.transform; }
        }
    }
}
