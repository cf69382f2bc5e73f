// Transforms: position, rotation and scale, the hierarchy, and moving and
// turning in world or local space.
using System;
using System.Collections;
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public enum RotationOrder
    {
        XYZ = 0,
        XZY = 1,
        YZX = 2,
        YXZ = 3,
        ZXY = 4,
        ZYX = 5,
    }

    public partial class Transform : IEnumerable
    {
        public Vector3 position
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            get
            {
                Vector3 v;
                INTERNAL_get_position(out v);
                return v;
            }
            set { INTERNAL_set_position(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_position(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_position(ref Vector3 value);

        public Vector3 localPosition
        {
            get {
                Vector3 v;
                INTERNAL_get_localPosition(out v);
                return v;
            }
            set { INTERNAL_set_localPosition(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_localPosition(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_localPosition(ref Vector3 value);

        public Quaternion rotation
        {
            get {
                Quaternion q;
                INTERNAL_get_rotation(out q);
                return q;
            }
            set { INTERNAL_set_rotation(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_rotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_rotation(ref Quaternion value);

        public Quaternion localRotation
        {
            get {
                Quaternion q;
                INTERNAL_get_localRotation(out q);
                return q;
            }
            set { INTERNAL_set_localRotation(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_localRotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_localRotation(ref Quaternion value);

        public Vector3 localScale
        {
            get {
                Vector3 v;
                INTERNAL_get_localScale(out v);
                return v;
            }
            set { INTERNAL_set_localScale(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_localScale(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_localScale(ref Vector3 value);

        public Vector3 lossyScale
        {
            get {
                Vector3 v;
                INTERNAL_get_lossyScale(out v);
                return v;
            }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_lossyScale(out Vector3 value);

        public Vector3 localEulerAngles
        {
            get {
                Vector3 v;
                INTERNAL_get_localEulerAngles(out v);
                return v;
            }
            set { INTERNAL_set_localEulerAngles(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_localEulerAngles(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_localEulerAngles(ref Vector3 value);

        internal Vector3 GetLocalEulerAngles(RotationOrder order)
        {
            Vector3 v;
            INTERNAL_CALL_GetLocalEulerAngles(this, order, out v);
            return v;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetLocalEulerAngles(Transform self, RotationOrder order, out Vector3 value);

        internal void SetLocalEulerAngles(Vector3 euler, RotationOrder order)
        {
            INTERNAL_CALL_SetLocalEulerAngles(this, ref euler, order);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetLocalEulerAngles(Transform self, ref Vector3 euler, RotationOrder order);

        public Matrix4x4 worldToLocalMatrix
        {
            get {
                Matrix4x4 m;
                INTERNAL_get_worldToLocalMatrix(out m);
                return m;
            }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_worldToLocalMatrix(out Matrix4x4 value);
        public Matrix4x4 localToWorldMatrix
        {
            get {
                Matrix4x4 m;
                INTERNAL_get_localToWorldMatrix(out m);
                return m;
            }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_localToWorldMatrix(out Matrix4x4 value);

        public Vector3 eulerAngles
        {
            get {
                Vector3 r = Quaternion.Internal_ToEulerRad(rotation);
                return new Vector3(PositiveDegrees(r.x), PositiveDegrees(r.y), PositiveDegrees(r.z));
            }
            set { rotation = Quaternion.Euler(value); }
        }

        // Angles in [0, 360), with the same allowance as the local angles the
        // engine gives, so that a world angle reads like its local one.
        static float PositiveDegrees(float radians)
        {
            const double kTwoPi = 6.2831854820251465;
            double a = radians;
            if (a < -0.0001)
                a += kTwoPi;
            else if (a > 6.2830853)
                a -= kTwoPi;
            return (float)a * kRadiansToDegrees;
        }

        public Vector3 right
        {
            get { return TransformDirection(Vector3.right); }
            set { rotation = Quaternion.FromToRotation(Vector3.right, value); }
        }

        public Vector3 up
        {
            get { return TransformDirection(Vector3.up); }
            set { rotation = Quaternion.FromToRotation(Vector3.up, value); }
        }

        public Vector3 forward
        {
            get { return TransformDirection(Vector3.forward); }
            set { rotation = Quaternion.LookRotation(value); }
        }

        public void SetPositionAndRotation(Vector3 position, Quaternion rotation)
        {
            this.position = position;
            this.rotation = rotation;
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public Vector3 TransformDirection(Vector3 d)
        {
            Vector3 r;
            INTERNAL_CALL_TransformDirection(this, ref d, out r);
            return r;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_TransformDirection(Transform self, ref Vector3 d, out Vector3 r);
        public Vector3 InverseTransformDirection(Vector3 d)
        {
            Vector3 r;
            INTERNAL_CALL_InverseTransformDirection(this, ref d, out r);
            return r;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_InverseTransformDirection(Transform self, ref Vector3 d, out Vector3 r);
        public Vector3 TransformVector(Vector3 v)
        {
            Vector3 r;
            INTERNAL_CALL_TransformVector(this, ref v, out r);
            return r;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_TransformVector(Transform self, ref Vector3 v, out Vector3 r);
        public Vector3 InverseTransformVector(Vector3 v)
        {
            Vector3 r;
            INTERNAL_CALL_InverseTransformVector(this, ref v, out r);
            return r;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_InverseTransformVector(Transform self, ref Vector3 v, out Vector3 r);
        public Vector3 TransformPoint(Vector3 p)
        {
            Vector3 r;
            INTERNAL_CALL_TransformPoint(this, ref p, out r);
            return r;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_TransformPoint(Transform self, ref Vector3 p, out Vector3 r);
        public Vector3 InverseTransformPoint(Vector3 p)
        {
            Vector3 r;
            INTERNAL_CALL_InverseTransformPoint(this, ref p, out r);
            return r;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_InverseTransformPoint(Transform self, ref Vector3 p, out Vector3 r);

        public Vector3 TransformDirection(float x, float y, float z)
        {
            return TransformDirection(new Vector3(x, y, z));
        }
        public Vector3 InverseTransformDirection(float x, float y, float z)
        {
            return InverseTransformDirection(new Vector3(x, y, z));
        }
        public Vector3 TransformVector(float x, float y, float z) { return TransformVector(new Vector3(x, y, z)); }
        public Vector3 InverseTransformVector(float x, float y, float z)
        {
            return InverseTransformVector(new Vector3(x, y, z));
        }
        public Vector3 TransformPoint(float x, float y, float z) { return TransformPoint(new Vector3(x, y, z)); }
        public Vector3 InverseTransformPoint(float x, float y, float z)
        {
            return InverseTransformPoint(new Vector3(x, y, z));
        }

        const float kRadiansToDegrees = 57.29578f;

        // In its own space a transform moves along its rotated axes (its scale
        // does not stretch the step); relative to another transform, along that
        // one's axes, and along the world's when that one is null.
        // position += TransformDirection(translation), straight through the
        // internal calls: the runtime copies the vectors at every inlined call
        // (here too, so the space's overload comes to this one and not the
        // other way) and does not inline the position's setter.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public void Translate(Vector3 translation)
        {
            Vector3 p, d;
            INTERNAL_get_position(out p);
            INTERNAL_CALL_TransformDirection(this, ref translation, out d);
            p.x += d.x;
            p.y += d.y;
            p.z += d.z;
            INTERNAL_set_position(ref p);
        }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public void Translate(Vector3 translation, Space relativeTo)
        {
            if (relativeTo == Space.World)
                position += translation;
            else
                Translate(translation);
        }
        public void Translate(float x, float y, float z) { Translate(new Vector3(x, y, z)); }
        public void Translate(float x, float y, float z, Space relativeTo)
        {
            Translate(new Vector3(x, y, z), relativeTo);
        }
        public void Translate(Vector3 translation, Transform relativeTo)
        {
            if ((object)relativeTo != null)
                position += relativeTo.TransformDirection(translation);
            else
                position += translation;
        }
        public void Translate(float x, float y, float z, Transform relativeTo)
        {
            Translate(new Vector3(x, y, z), relativeTo);
        }

        // Euler angles in degrees, z then x then y. In its own space the turn
        // comes after the present rotation (about the local axes); in the
        // world's, before it (about the world axes).
        public void Rotate(Vector3 eulers) { Rotate(eulers, Space.Self); }
        public void Rotate(Vector3 eulers, Space relativeTo)
        {
            Quaternion turn = Quaternion.Euler(eulers);
            if (relativeTo == Space.Self)
                localRotation = localRotation * turn;
            else
                rotation = turn * rotation;
        }
        public void Rotate(float xAngle, float yAngle, float zAngle)
        {
            Rotate(new Vector3(xAngle, yAngle, zAngle), Space.Self);
        }
        public void Rotate(float xAngle, float yAngle, float zAngle, Space relativeTo)
        {
            Rotate(new Vector3(xAngle, yAngle, zAngle), relativeTo);
        }
        public void Rotate(Vector3 axis, float angle) { Rotate(axis, angle, Space.Self); }
        public void Rotate(Vector3 axis, float angle, Space relativeTo)
        {
            Vector3 worldAxis = relativeTo == Space.Self ? TransformDirection(axis) : axis;
            RotateAroundInternal(worldAxis, angle * Mathf.Deg2Rad);
        }

        // The position turns about the point and the rotation about the axis,
        // both by the angle in degrees.
        public void RotateAround(Vector3 point, Vector3 axis, float angle)
        {
            Quaternion turn = Quaternion.AngleAxis(angle, axis);
            position = point + turn * (position - point);
            RotateAroundInternal(axis, angle * Mathf.Deg2Rad);
        }

        public void RotateAround(Vector3 axis, float angle)
        {
            INTERNAL_CALL_RotateAround(this, ref axis, angle * Mathf.Deg2Rad);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_RotateAround(Transform self, ref Vector3 axis, float angle);
        internal void RotateAroundInternal(Vector3 axis, float angle)
        {
            INTERNAL_CALL_RotateAroundInternal(this, ref axis, angle);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_RotateAroundInternal(Transform self, ref Vector3 axis, float angle);
        public void RotateAroundLocal(Vector3 axis, float angle)
        {
            INTERNAL_CALL_RotateAroundLocal(this, ref axis, angle * Mathf.Deg2Rad);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_RotateAroundLocal(Transform self, ref Vector3 axis, float angle);

        public void LookAt(Vector3 worldPosition, Vector3 worldUp)
        {
            INTERNAL_CALL_LookAt(this, ref worldPosition, ref worldUp);
        }
        public void LookAt(Vector3 worldPosition) { LookAt(worldPosition, Vector3.up); }
        public void LookAt(Transform target) { LookAt(target, Vector3.up); }
        public void LookAt(Transform target, Vector3 worldUp)
        {
            if ((object)target == null)
                throw new ArgumentNullException("target");
            LookAt(target.position, worldUp);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_LookAt(Transform self, ref Vector3 worldPosition, ref Vector3 worldUp);

        public Transform parent
        {
            get { return parentInternal; }
            set { parentInternal = value; }
        }
        internal extern Transform parentInternal
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public void SetParent(Transform parent) { SetParent(parent, true); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetParent(Transform parent, bool worldPositionStays);

        public extern Transform root
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern int childCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern int GetChildCount();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Transform GetChild(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void DetachChildren();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetAsFirstSibling();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetAsLastSibling();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetSiblingIndex(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetSiblingIndex();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Transform Find(string name);
        public Transform FindChild(string name) { return Find(name); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsChildOf(Transform parent);

        public extern bool hasChanged
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public IEnumerator GetEnumerator()
        {
            for (int i = 0; i < childCount; ++i)
                yield return GetChild(i);
        }
    }
}
