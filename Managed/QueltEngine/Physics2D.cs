// The 2D physics settings, bodies, colliders and the records of 2D collision
// messages. The module registers the calls; without it they are not bound.
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    // How a force given to a 2D body acts: over the fixed step, or at once.
    public enum ForceMode2D
    {
        Force = 0,
        Impulse = 1,
    }

    // Motions a 2D body's constraints freeze, as bits.
    [System.Flags]
    public enum RigidbodyConstraints2D
    {
        None = 0,
        FreezePositionX = 1,
        FreezePositionY = 2,
        FreezePosition = 3,
        FreezeRotation = 4,
        FreezeAll = 7,
    }

    public enum RigidbodyInterpolation2D
    {
        None = 0,
        Interpolate = 1,
        Extrapolate = 2,
    }

    public enum RigidbodySleepMode2D
    {
        NeverSleep = 0,
        StartAwake = 1,
        StartAsleep = 2,
    }

    public enum CollisionDetectionMode2D
    {
        None = 0,
        Discrete = 0,
        Continuous = 1,
    }

    public partial class Physics2D
    {
        // The 2D world's gravity, metres per second squared.
        public static Vector2 gravity
        {
            get {
                Vector2 value;
                INTERNAL_get_gravity(out value);
                return value;
            }
            set { INTERNAL_set_gravity(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_get_gravity(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_set_gravity(ref Vector2 value);
    }

    public sealed class Rigidbody2D : Component
    {
        public Vector2 position
        {
            get {
                Vector2 value;
                INTERNAL_get_position(out value);
                return value;
            }
            set { INTERNAL_set_position(ref value); }
        }
        public Vector2 velocity
        {
            get {
                Vector2 value;
                INTERNAL_get_velocity(out value);
                return value;
            }
            set { INTERNAL_set_velocity(ref value); }
        }
        public Vector2 centerOfMass
        {
            get {
                Vector2 value;
                INTERNAL_get_centerOfMass(out value);
                return value;
            }
            set { INTERNAL_set_centerOfMass(ref value); }
        }
        public Vector2 worldCenterOfMass
        {
            get {
                Vector2 value;
                INTERNAL_get_worldCenterOfMass(out value);
                return value;
            }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_position(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_velocity(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_centerOfMass(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_centerOfMass(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_worldCenterOfMass(out Vector2 value);
        public extern float rotation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float angularVelocity
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool useAutoMass
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float mass
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float inertia
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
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
        public extern float gravityScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool isKinematic
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool freezeRotation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool fixedAngle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern RigidbodyConstraints2D constraints
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool simulated
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern RigidbodyInterpolation2D interpolation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern RigidbodySleepMode2D sleepMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern CollisionDetectionMode2D collisionDetectionMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsSleeping();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsAwake();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Sleep();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void WakeUp();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsTouching(Collider2D collider);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsTouchingLayers(int layerMask);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void AddTorque(float torque, ForceMode2D mode);
        public void MovePosition(Vector2 position) { INTERNAL_CALL_MovePosition(this, ref position); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_MovePosition(Rigidbody2D self, ref Vector2 position);
        public void MoveRotation(float angle) { INTERNAL_CALL_MoveRotation(this, angle); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_MoveRotation(Rigidbody2D self, float angle);
        public void AddForce(Vector2 force, ForceMode2D mode = ForceMode2D.Force)
        {
            INTERNAL_CALL_AddForce(this, ref force, mode);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_AddForce(Rigidbody2D self, ref Vector2 force, ForceMode2D mode);
        public void AddRelativeForce(Vector2 relativeForce, ForceMode2D mode = ForceMode2D.Force)
        {
            INTERNAL_CALL_AddRelativeForce(this, ref relativeForce, mode);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_AddRelativeForce(Rigidbody2D self, ref Vector2 relativeForce,
                                                                  ForceMode2D mode);
        public void AddForceAtPosition(Vector2 force, Vector2 position, ForceMode2D mode = ForceMode2D.Force)
        {
            INTERNAL_CALL_AddForceAtPosition(this, ref force, ref position, mode);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_AddForceAtPosition(Rigidbody2D self, ref Vector2 force,
                                                                    ref Vector2 position, ForceMode2D mode);
        public Vector2 GetPoint(Vector2 value)
        {
            Vector2 result;
            INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPoint(this, ref value, out result);
            return result;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void
        INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPoint(Rigidbody2D self, ref Vector2 value, out Vector2 result);
        public Vector2 GetRelativePoint(Vector2 value)
        {
            Vector2 result;
            INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePoint(this, ref value, out result);
            return result;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePoint(Rigidbody2D self,
                                                                                              ref Vector2 value,
                                                                                              out Vector2 result);
        public Vector2 GetVector(Vector2 value)
        {
            Vector2 result;
            INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetVector(this, ref value, out result);
            return result;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void
        INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetVector(Rigidbody2D self, ref Vector2 value, out Vector2 result);
        public Vector2 GetRelativeVector(Vector2 value)
        {
            Vector2 result;
            INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativeVector(this, ref value, out result);
            return result;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativeVector(Rigidbody2D self,
                                                                                               ref Vector2 value,
                                                                                               out Vector2 result);
        public Vector2 GetPointVelocity(Vector2 value)
        {
            Vector2 result;
            INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPointVelocity(this, ref value, out result);
            return result;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPointVelocity(Rigidbody2D self,
                                                                                              ref Vector2 value,
                                                                                              out Vector2 result);
        public Vector2 GetRelativePointVelocity(Vector2 value)
        {
            Vector2 result;
            INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePointVelocity(this, ref value, out result);
            return result;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void
        INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePointVelocity(Rigidbody2D self, ref Vector2 value,
                                                                           out Vector2 result);
        public void AddTorque(float torque) { AddTorque(torque, ForceMode2D.Force); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_position(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_velocity(out Vector2 value);
    }

    public partial class Collider2D : Behaviour
    {
        // The body the collider's shapes live on (its own or an ancestor's).
        public extern Rigidbody2D attachedRigidbody
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        // 0, or 1 when no shape could be made, 2 when some pieces were dropped.
        public extern int errorState
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern int shapeCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public bool OverlapPoint(Vector2 point) { return INTERNAL_CALL_OverlapPoint(this, ref point); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool INTERNAL_CALL_OverlapPoint(Collider2D self, ref Vector2 point);
    }

    public sealed partial class EdgeCollider2D : Collider2D
    {
        public extern int edgeCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern int pointCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern Vector2[] points
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public sealed class PolygonCollider2D : Collider2D
    {
        public extern Vector2[] points
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int pathCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetTotalPointCount();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Vector2[] GetPath(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetPath(int index, Vector2[] points);
        public void CreatePrimitive(int sides) { CreatePrimitive(sides, new Vector2(1f, 1f), new Vector2(0f, 0f)); }
        public void CreatePrimitive(int sides, Vector2 scale) { CreatePrimitive(sides, scale, new Vector2(0f, 0f)); }
        public void CreatePrimitive(int sides, Vector2 scale, Vector2 offset)
        {
            INTERNAL_CALL_CreatePrimitive(this, sides, ref scale, ref offset);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_CreatePrimitive(PolygonCollider2D self, int sides, ref Vector2 scale,
                                                                 ref Vector2 offset);
    }

    public sealed partial class BoxCollider2D : Collider2D
    {
    }

    public sealed partial class CircleCollider2D : Collider2D
    {
    }

    public sealed partial class PhysicsMaterial2D : Object
    {
    }

    // One contact point of a 2D collision, as the engine fills it.
    public struct ContactPoint2D
    {
        internal Vector2 m_Point;
        internal Vector2 m_Normal;
        internal Collider2D m_OtherCollider;
        internal Collider2D m_Collider;

        public Vector2 point
        {
            get { return m_Point; }
        }
        public Vector2 normal
        {
            get { return m_Normal; }
        }
        public Collider2D otherCollider
        {
            get { return m_OtherCollider; }
        }
        public Collider2D collider
        {
            get { return m_Collider; }
        }
    }

    // The argument of OnCollisionEnter2D, Stay and Exit: the other side.
    public class Collision2D
    {
        internal Rigidbody2D m_Rigidbody;
        internal Collider2D m_Collider;
        internal ContactPoint2D[] m_Contacts;
        internal Vector2 m_RelativeVelocity;
        internal bool m_Enabled;

        public bool enabled
        {
            get { return m_Enabled; }
        }
        public Rigidbody2D rigidbody
        {
            get { return m_Rigidbody; }
        }
        public Collider2D collider
        {
            get { return m_Collider; }
        }
        public Transform transform
        {
            get { return rigidbody != null ? rigidbody.transform : collider.transform; }
        }
        public GameObject gameObject
        {
            get { return rigidbody != null ? rigidbody.gameObject : collider.gameObject; }
        }
        public ContactPoint2D[] contacts
        {
            get { return m_Contacts; }
        }
        public Vector2 relativeVelocity
        {
            get { return m_RelativeVelocity; }
        }
    }
}
