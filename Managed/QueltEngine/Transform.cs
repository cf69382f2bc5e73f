using System;
using System.Collections;
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public enum RotationOrder
    {
        XYZ = 0, XZY = 1, YZX = 2, YXZ = 3, ZXY = 4, ZYX = 5,
    }

    public partial class Transform : IEnumerable
    {
        public Vector3 position
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)] get { Vector3 v; INTERNAL_get_position(out v); return v; }
            set { INTERNAL_set_position(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_position(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_position(ref Vector3 value);

        public Vector3 localPosition
        {
            get { Vector3 v; INTERNAL_get_localPosition(out v); return v; }
            set { INTERNAL_set_localPosition(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_localPosition(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_localPosition(ref Vector3 value);

        public Quaternion rotation
        {
            get { Quaternion q; INTERNAL_get_rotation(out q); return q; }
            set { INTERNAL_set_rotation(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_rotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_rotation(ref Quaternion value);

        public Quaternion localRotation
        {
            get { Quaternion q; INTERNAL_get_localRotation(out q); return q; }
            set { INTERNAL_set_localRotation(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_localRotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_localRotation(ref Quaternion value);

        public Vector3 localScale
        {
            get { Vector3 v; INTERNAL_get_localScale(out v); return v; }
            set { INTERNAL_set_localScale(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_localScale(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_localScale(ref Vector3 value);

        public Vector3 lossyScale { get { Vector3 v; INTERNAL_get_lossyScale(out v); return v; } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_lossyScale(out Vector3 value);

        public Vector3 localEulerAngles
        {
            get { Vector3 v; INTERNAL_get_localEulerAngles(out v); return v; }
            set { INTERNAL_set_localEulerAngles(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_localEulerAngles(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_localEulerAngles(ref Vector3 value);

        internal Vector3 GetLocalEulerAngles(RotationOrder order)
        {
            Vector3 v; INTERNAL_CALL_GetLocalEulerAngles(this, order, out v); return v;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetLocalEulerAngles(Transform self, RotationOrder order, out Vector3 value);

        internal void SetLocalEulerAngles(Vector3 euler, RotationOrder order)
        {
            INTERNAL_CALL_SetLocalEulerAngles(this, ref euler, order);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetLocalEulerAngles(Transform self, ref Vector3 euler, RotationOrder order);

        public Matrix4x4 worldToLocalMatrix { get { Matrix4x4 m; INTERNAL_get_worldToLocalMatrix(out m); return m; } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_worldToLocalMatrix(out Matrix4x4 value);
        public Matrix4x4 localToWorldMatrix { get { Matrix4x4 m; INTERNAL_get_localToWorldMatrix(out m); return m; } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_localToWorldMatrix(out Matrix4x4 value);

        public Vector3 TransformDirection(Vector3 d) { Vector3 r; INTERNAL_CALL_TransformDirection(this, ref d, out r); return r; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_TransformDirection(Transform self, ref Vector3 d, out Vector3 r);
        public Vector3 InverseTransformDirection(Vector3 d) { Vector3 r; INTERNAL_CALL_InverseTransformDirection(this, ref d, out r); return r; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_InverseTransformDirection(Transform self, ref Vector3 d, out Vector3 r);
        public Vector3 TransformVector(Vector3 v) { Vector3 r; INTERNAL_CALL_TransformVector(this, ref v, out r); return r; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_TransformVector(Transform self, ref Vector3 v, out Vector3 r);
        public Vector3 InverseTransformVector(Vector3 v) { Vector3 r; INTERNAL_CALL_InverseTransformVector(this, ref v, out r); return r; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_InverseTransformVector(Transform self, ref Vector3 v, out Vector3 r);
        public Vector3 TransformPoint(Vector3 p) { Vector3 r; INTERNAL_CALL_TransformPoint(this, ref p, out r); return r; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_TransformPoint(Transform self, ref Vector3 p, out Vector3 r);
        public Vector3 InverseTransformPoint(Vector3 p) { Vector3 r; INTERNAL_CALL_InverseTransformPoint(this, ref p, out r); return r; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_InverseTransformPoint(Transform self, ref Vector3 p, out Vector3 r);

        const float kDegreesToRadians = 0.017453292f;

        public void RotateAround(Vector3 axis, float angle) { INTERNAL_CALL_RotateAround(this, ref axis, angle * kDegreesToRadians); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_RotateAround(Transform self, ref Vector3 axis, float angle);
        internal void RotateAroundInternal(Vector3 axis, float angle) { INTERNAL_CALL_RotateAroundInternal(this, ref axis, angle); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_RotateAroundInternal(Transform self, ref Vector3 axis, float angle);
        public void RotateAroundLocal(Vector3 axis, float angle) { INTERNAL_CALL_RotateAroundLocal(this, ref axis, angle * kDegreesToRadians); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_RotateAroundLocal(Transform self, ref Vector3 axis, float angle);

        public void LookAt(Vector3 worldPosition, Vector3 worldUp) { INTERNAL_CALL_LookAt(this, ref worldPosition, ref worldUp); }
        public void LookAt(Vector3 worldPosition) { LookAt(worldPosition, new Vector3(0, 1, 0)); }
        public void LookAt(Transform target) { if (target != null) LookAt(target.position); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_LookAt(Transform self, ref Vector3 worldPosition, ref Vector3 worldUp);

        public Transform parent { get { return parentInternal; } set { parentInternal = value; } }
        internal extern Transform parentInternal
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public void SetParent(Transform parent) { SetParent(parent, true); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetParent(Transform parent, bool worldPositionStays);

        public extern Transform root { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int childCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern int GetChildCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Transform GetChild(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void DetachChildren();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetAsFirstSibling();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetAsLastSibling();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetSiblingIndex(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetSiblingIndex();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Transform Find(string name);
        public Transform FindChild(string name) { return Find(name); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsChildOf(Transform parent);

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
