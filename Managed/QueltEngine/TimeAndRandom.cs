// The clock and the random generator.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    public sealed class Time
    {
        public static extern float time
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern float timeSinceLevelLoad
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern float deltaTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern float smoothDeltaTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern float fixedTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern float unscaledTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern float unscaledDeltaTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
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
        public static extern int frameCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern int renderedFrameCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern float realtimeSinceStartup
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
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
        public static extern float value
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float Range(float min, float max);
        public static int Range(int min, int max) { return RandomRangeInt(min, max); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int RandomRangeInt(int min, int max);

        // Restarts the generator: the same seed gives the same draws again.
        public static void InitState(int seed) { Random.seed = seed; }

        // A colour from ranges of hue, saturation, value and alpha (each from
        // 0 to 1), drawn in that order: four draws of value.
        public static Color ColorHSV() { return ColorHSV(0f, 1f, 0f, 1f, 0f, 1f, 1f, 1f); }
        public static Color ColorHSV(float hueMin, float hueMax)
        {
            return ColorHSV(hueMin, hueMax, 0f, 1f, 0f, 1f, 1f, 1f);
        }
        public static Color ColorHSV(float hueMin, float hueMax, float saturationMin, float saturationMax)
        {
            return ColorHSV(hueMin, hueMax, saturationMin, saturationMax, 0f, 1f, 1f, 1f);
        }
        public static Color ColorHSV(float hueMin, float hueMax, float saturationMin, float saturationMax,
                                     float valueMin, float valueMax)
        {
            return ColorHSV(hueMin, hueMax, saturationMin, saturationMax, valueMin, valueMax, 1f, 1f);
        }
        public static Color ColorHSV(float hueMin, float hueMax, float saturationMin, float saturationMax,
                                     float valueMin, float valueMax, float alphaMin, float alphaMax)
        {
            float h = Mathf.LerpUnclamped(hueMin, hueMax, value);
            float s = Mathf.LerpUnclamped(saturationMin, saturationMax, value);
            float v = Mathf.LerpUnclamped(valueMin, valueMax, value);
            Color color = Color.HSVToRGB(h, s, v, true);
            color.a = Mathf.LerpUnclamped(alphaMin, alphaMax, value);
            return color;
        }

        public static Vector3 onUnitSphere
        {
            get {
                Vector3 v;
                INTERNAL_get_onUnitSphere(out v);
                return v;
            }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_onUnitSphere(out Vector3 value);
        public static Vector3 insideUnitSphere
        {
            get {
                Vector3 v;
                INTERNAL_get_insideUnitSphere(out v);
                return v;
            }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void
        INTERNAL_get_insideUnitSphere(out Vector3 value);
        public static Vector2 insideUnitCircle
        {
            get {
                Vector2 v;
                GetRandomUnitCircle(out v);
                return v;
            }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetRandomUnitCircle(out Vector2 value);
        public static Quaternion rotation
        {
            get {
                Quaternion q;
                INTERNAL_get_rotation(out q);
                return q;
            }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_rotation(out Quaternion value);
        public static Quaternion rotationUniform
        {
            get {
                Quaternion q;
                INTERNAL_get_rotationUniform(out q);
                return q;
            }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void
        INTERNAL_get_rotationUniform(out Quaternion value);
    }
}
