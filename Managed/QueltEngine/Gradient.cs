// Colour gradients and their colour and alpha keys; the engine holds the
// gradient, scripts set and evaluate it.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct GradientColorKey
    {
        public Color color;
        public float time;

        public GradientColorKey(Color col, float time)
        {
            color = col;
            this.time = time;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct GradientAlphaKey
    {
        public float alpha;
        public float time;

        public GradientAlphaKey(float alpha, float time)
        {
            this.alpha = alpha;
            this.time = time;
        }
    }

    // A colour over time from up to eight colour keys and eight alpha keys.
    // Times and values are kept in 16 and 8 bits, so they read back rounded.
    [StructLayout(LayoutKind.Sequential)]
    public class Gradient
    {
        [NonSerialized]
        internal IntPtr m_Ptr;

        public Gradient() { Init(); }

        ~Gradient() { Cleanup(); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Cleanup();

        public Color Evaluate(float time)
        {
            Color value;
            INTERNAL_CALL_Evaluate(this, time, out value);
            return value;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Evaluate(Gradient self, float time, out Color value);

        // More than eight keys are refused with a logged error.
        public extern GradientColorKey[] colorKeys
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern GradientAlphaKey[] alphaKeys
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetKeys(GradientColorKey[] colorKeys, GradientAlphaKey[] alphaKeys);
    }
}
