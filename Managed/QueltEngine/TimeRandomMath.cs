using System;
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public sealed class Time
    {
        public static extern float time { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern float timeSinceLevelLoad { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern float deltaTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern float smoothDeltaTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern float fixedTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern float unscaledTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern float unscaledDeltaTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern float fixedDeltaTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern float maximumDeltaTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern float timeScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int frameCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int renderedFrameCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern float realtimeSinceStartup { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int captureFramerate
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public sealed class Random
    {
        public static extern int seed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern float value { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float Range(float min, float max);
        public static int Range(int min, int max) { return RandomRangeInt(min, max); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int RandomRangeInt(int min, int max);

        public static Vector3 onUnitSphere { get { Vector3 v; INTERNAL_get_onUnitSphere(out v); return v; } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_onUnitSphere(out Vector3 value);
        public static Vector3 insideUnitSphere { get { Vector3 v; INTERNAL_get_insideUnitSphere(out v); return v; } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_insideUnitSphere(out Vector3 value);
        public static Vector2 insideUnitCircle { get { Vector2 v; GetRandomUnitCircle(out v); return v; } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetRandomUnitCircle(out Vector2 value);
        public static Quaternion rotation { get { Quaternion q; INTERNAL_get_rotation(out q); return q; } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_rotation(out Quaternion value);
        public static Quaternion rotationUniform { get { Quaternion q; INTERNAL_get_rotationUniform(out q); return q; } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_rotationUniform(out Quaternion value);
    }

    public struct Mathf
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int ClosestPowerOfTwo(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int NextPowerOfTwo(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsPowerOfTwo(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GammaToLinearSpace(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float LinearToGammaSpace(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float PerlinNoise(float x, float y);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern ushort FloatToHalf(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float HalfToFloat(ushort value);
    }

    public partial struct Quaternion
    {
        public static Quaternion identity { get { return new Quaternion(0, 0, 0, 1); } }

        public static Quaternion AngleAxis(float angle, Vector3 axis) { Quaternion q; INTERNAL_CALL_AngleAxis(angle, ref axis, out q); return q; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_AngleAxis(float angle, ref Vector3 axis, out Quaternion value);
        public static Quaternion AxisAngle(Vector3 axis, float angle) { Quaternion q; INTERNAL_CALL_AxisAngle(ref axis, angle, out q); return q; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_AxisAngle(ref Vector3 axis, float angle, out Quaternion value);
        public static Quaternion Inverse(Quaternion rotation) { Quaternion q; INTERNAL_CALL_Inverse(ref rotation, out q); return q; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Inverse(ref Quaternion rotation, out Quaternion value);
        public static Quaternion LookRotation(Vector3 forward, Vector3 upwards) { Quaternion q; INTERNAL_CALL_LookRotation(ref forward, ref upwards, out q); return q; }
        public static Quaternion LookRotation(Vector3 forward) { return LookRotation(forward, new Vector3(0, 1, 0)); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_LookRotation(ref Vector3 forward, ref Vector3 upwards, out Quaternion value);
        internal static Vector3 Internal_ToEulerRad(Quaternion rotation) { Vector3 v; INTERNAL_CALL_Internal_ToEulerRad(ref rotation, out v); return v; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_ToEulerRad(ref Quaternion rotation, out Vector3 value);
        internal static Quaternion Internal_FromEulerRad(Vector3 euler) { Quaternion q; INTERNAL_CALL_Internal_FromEulerRad(ref euler, out q); return q; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_FromEulerRad(ref Vector3 euler, out Quaternion value);
        public static Quaternion FromToRotation(Vector3 from, Vector3 to) { Quaternion q; INTERNAL_CALL_FromToRotation(ref from, ref to, out q); return q; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_FromToRotation(ref Vector3 from, ref Vector3 to, out Quaternion value);
        public static Quaternion Slerp(Quaternion a, Quaternion b, float t) { Quaternion q; INTERNAL_CALL_Slerp(ref a, ref b, t, out q); return q; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Slerp(ref Quaternion a, ref Quaternion b, float t, out Quaternion value);
        public static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t) { Quaternion q; INTERNAL_CALL_SlerpUnclamped(ref a, ref b, t, out q); return q; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SlerpUnclamped(ref Quaternion a, ref Quaternion b, float t, out Quaternion value);
        public static Quaternion Lerp(Quaternion a, Quaternion b, float t) { Quaternion q; INTERNAL_CALL_Lerp(ref a, ref b, t, out q); return q; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Lerp(ref Quaternion a, ref Quaternion b, float t, out Quaternion value);
        public static Quaternion LerpUnclamped(Quaternion a, Quaternion b, float t) { Quaternion q; INTERNAL_CALL_LerpUnclamped(ref a, ref b, t, out q); return q; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_LerpUnclamped(ref Quaternion a, ref Quaternion b, float t, out Quaternion value);
        public void ToAngleAxis(out float angle, out Vector3 axis) { angle = INTERNAL_CALL_Internal_ToAxisAngleRad(ref this, out axis) * 57.29578f; }
        internal static float Internal_ToAxisAngleRad(Quaternion q, out Vector3 axis) { return INTERNAL_CALL_Internal_ToAxisAngleRad(ref q, out axis); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float INTERNAL_CALL_Internal_ToAxisAngleRad(ref Quaternion q, out Vector3 axis);
    }

    public struct Ray
    {
        private Vector3 m_Origin;
        private Vector3 m_Direction;

        public Ray(Vector3 origin, Vector3 direction) { m_Origin = origin; m_Direction = direction; }
        public Vector3 origin { get { return m_Origin; } set { m_Origin = value; } }
        public Vector3 direction { get { return m_Direction; } set { m_Direction = value; } }
    }

    public partial struct Vector3
    {
        public static Vector3 Slerp(Vector3 a, Vector3 b, float t) { Vector3 v; INTERNAL_CALL_Slerp(ref a, ref b, t, out v); return v; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Slerp(ref Vector3 a, ref Vector3 b, float t, out Vector3 value);
        public static Vector3 SlerpUnclamped(Vector3 a, Vector3 b, float t) { Vector3 v; INTERNAL_CALL_SlerpUnclamped(ref a, ref b, t, out v); return v; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SlerpUnclamped(ref Vector3 a, ref Vector3 b, float t, out Vector3 value);
        public static void OrthoNormalize(ref Vector3 normal, ref Vector3 tangent) { INTERNAL_CALL_Internal_OrthoNormalize2(ref normal, ref tangent); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_OrthoNormalize2(ref Vector3 a, ref Vector3 b);
        public static void OrthoNormalize(ref Vector3 normal, ref Vector3 tangent, ref Vector3 binormal) { INTERNAL_CALL_Internal_OrthoNormalize3(ref normal, ref tangent, ref binormal); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_OrthoNormalize3(ref Vector3 a, ref Vector3 b, ref Vector3 c);
        public static Vector3 RotateTowards(Vector3 current, Vector3 target, float maxRadiansDelta, float maxMagnitudeDelta)
        {
            Vector3 v; INTERNAL_CALL_RotateTowards(ref current, ref target, maxRadiansDelta, maxMagnitudeDelta, out v); return v;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_RotateTowards(ref Vector3 current, ref Vector3 target, float maxRadiansDelta, float maxMagnitudeDelta, out Vector3 value);
    }

    public partial struct Matrix4x4
    {
        public static Matrix4x4 Inverse(Matrix4x4 m) { Matrix4x4 r; INTERNAL_CALL_Inverse(ref m, out r); return r; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Inverse(ref Matrix4x4 m, out Matrix4x4 value);
        public static bool Invert(Matrix4x4 m, out Matrix4x4 result) { return INTERNAL_CALL_Invert(ref m, out result); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_Invert(ref Matrix4x4 m, out Matrix4x4 value);
        public static Matrix4x4 Transpose(Matrix4x4 m) { Matrix4x4 r; INTERNAL_CALL_Transpose(ref m, out r); return r; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Transpose(ref Matrix4x4 m, out Matrix4x4 value);
        public Matrix4x4 inverse { get { return Inverse(this); } }
        public Matrix4x4 transpose { get { return Transpose(this); } }
        public extern bool isIdentity { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static float Determinant(Matrix4x4 m) { return INTERNAL_CALL_Determinant(ref m); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float INTERNAL_CALL_Determinant(ref Matrix4x4 m);
        public float determinant { get { return Determinant(this); } }
        public static Matrix4x4 TRS(Vector3 pos, Quaternion q, Vector3 s) { Matrix4x4 r; INTERNAL_CALL_TRS(ref pos, ref q, ref s, out r); return r; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_TRS(ref Vector3 pos, ref Quaternion q, ref Vector3 s, out Matrix4x4 value);
        public static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar)
        {
            Matrix4x4 r; INTERNAL_CALL_Ortho(left, right, bottom, top, zNear, zFar, out r); return r;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Ortho(float left, float right, float bottom, float top, float zNear, float zFar, out Matrix4x4 value);
        public static Matrix4x4 Perspective(float fov, float aspect, float zNear, float zFar)
        {
            Matrix4x4 r; INTERNAL_CALL_Perspective(fov, aspect, zNear, zFar, out r); return r;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Perspective(float fov, float aspect, float zNear, float zFar, out Matrix4x4 value);
    }

    public partial struct Bounds
    {
        public bool Contains(Vector3 point) { return Internal_Contains(this, point); }
        static bool Internal_Contains(Bounds bounds, Vector3 point) { return INTERNAL_CALL_Internal_Contains(ref bounds, ref point); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_Internal_Contains(ref Bounds bounds, ref Vector3 point);
        public float SqrDistance(Vector3 point) { return INTERNAL_CALL_Internal_SqrDistance(ref this, ref point); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float INTERNAL_CALL_Internal_SqrDistance(ref Bounds bounds, ref Vector3 point);
        public bool IntersectRay(Ray ray) { float distance; return INTERNAL_CALL_Internal_IntersectRay(ref ray, ref this, out distance); }
        public bool IntersectRay(Ray ray, out float distance) { return INTERNAL_CALL_Internal_IntersectRay(ref ray, ref this, out distance); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_Internal_IntersectRay(ref Ray ray, ref Bounds bounds, out float distance);
        public Vector3 ClosestPoint(Vector3 point) { Vector3 v; INTERNAL_CALL_Internal_GetClosestPoint(ref this, ref point, out v); return v; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_GetClosestPoint(ref Bounds bounds, ref Vector3 point, out Vector3 value);
    }

    public partial class AnimationCurve
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float Evaluate(float time);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int AddKey(float time, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RemoveKey(int index);
        public int AddKey(Keyframe key) { return INTERNAL_CALL_AddKey_Internal(this, ref key); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_AddKey_Internal(AnimationCurve self, ref Keyframe key);
        public int MoveKey(int index, Keyframe key) { return INTERNAL_CALL_MoveKey(this, index, ref key); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_MoveKey(AnimationCurve self, int index, ref Keyframe key);
        public Keyframe this[int index] { get { Keyframe k; INTERNAL_CALL_GetKey_Internal(this, index, out k); return k; } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetKey_Internal(AnimationCurve self, int index, out Keyframe key);
        public Keyframe[] keys { get { return GetKeys(); } set { SetKeys(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern Keyframe[] GetKeys();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetKeys(Keyframe[] keys);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SmoothTangents(int index, float weight);
        public extern int length { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern WrapMode preWrapMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern WrapMode postWrapMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public enum WrapMode
    {
        Once = 1, Loop = 2, PingPong = 4, Default = 0, ClampForever = 8, Clamp = 1,
    }
}
