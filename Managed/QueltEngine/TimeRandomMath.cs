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
    }

    public partial struct Bounds
    {
        public bool Contains(Vector3 point) { return Internal_Contains(this, point); }
        static bool Internal_Contains(Bounds bounds, Vector3 point) { return INTERNAL_CALL_Internal_Contains(ref bounds, ref point); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_Internal_Contains(ref Bounds bounds, ref Vector3 point);
    }

    public partial class AnimationCurve
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float Evaluate(float time);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int AddKey(float time, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RemoveKey(int index);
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
