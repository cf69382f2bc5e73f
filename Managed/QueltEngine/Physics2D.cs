// The 2D physics settings, bodies, colliders and the records of 2D collision
// messages. The module registers the calls; without it they are not bound.
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public class Physics2D
    {
        // The 2D world's gravity, metres per second squared.
        public static Vector2 gravity
        {
            get { Vector2 value; INTERNAL_get_gravity(out value); return value; }
            set { INTERNAL_set_gravity(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_get_gravity(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_set_gravity(ref Vector2 value);
    }

    public sealed class Rigidbody2D : Component
    {
        // The body's position and velocity in the 2D world.
        public Vector2 position
        {
            get { Vector2 value; INTERNAL_get_position(out value); return value; }
        }

        public Vector2 velocity
        {
            get { Vector2 value; INTERNAL_get_velocity(out value); return value; }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_position(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_velocity(out Vector2 value);
    }

    public class Collider2D : Behaviour
    {
    }

    public sealed class BoxCollider2D : Collider2D
    {
    }

    public sealed class CircleCollider2D : Collider2D
    {
    }

    public sealed class PhysicsMaterial2D : Object
    {
    }

    // One contact point of a 2D collision, as the engine fills it.
    public struct ContactPoint2D
    {
        internal Vector2 m_Point;
        internal Vector2 m_Normal;
        internal Collider2D m_OtherCollider;
        internal Collider2D m_Collider;

        public Vector2 point { get { return m_Point; } }
        public Vector2 normal { get { return m_Normal; } }
        public Collider2D otherCollider { get { return m_OtherCollider; } }
        public Collider2D collider { get { return m_Collider; } }
    }

    // The argument of OnCollisionEnter2D, Stay and Exit: the other side.
    public class Collision2D
    {
        internal Rigidbody2D m_Rigidbody;
        internal Collider2D m_Collider;
        internal ContactPoint2D[] m_Contacts;
        internal Vector2 m_RelativeVelocity;
        internal bool m_Enabled;

        public bool enabled { get { return m_Enabled; } }
        public Rigidbody2D rigidbody { get { return m_Rigidbody; } }
        public Collider2D collider { get { return m_Collider; } }
        public Transform transform { get { return rigidbody != null ? rigidbody.transform : collider.transform; } }
        public GameObject gameObject { get { return rigidbody != null ? rigidbody.gameObject : collider.gameObject; } }
        public ContactPoint2D[] contacts { get { return m_Contacts; } }
        public Vector2 relativeVelocity { get { return m_RelativeVelocity; } }
    }
}
