// Keyframes and the curve calls: the curve itself is native.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct Keyframe
    {
        private float m_Time;
        private float m_Value;
        private float m_InTangent;
        private float m_OutTangent;

        public Keyframe(float time, float value)
        {
            m_Time = time;
            m_Value = value;
            m_InTangent = 0;
            m_OutTangent = 0;
        }

        public Keyframe(float time, float value, float inTangent, float outTangent)
        {
            m_Time = time;
            m_Value = value;
            m_InTangent = inTangent;
            m_OutTangent = outTangent;
        }

        public float time
        {
            get { return m_Time; }
            set { m_Time = value; }
        }
        public float value
        {
            get { return m_Value; }
            set { m_Value = value; }
        }
        public float inTangent
        {
            get { return m_InTangent; }
            set { m_InTangent = value; }
        }
        public float outTangent
        {
            get { return m_OutTangent; }
            set { m_OutTangent = value; }
        }
    }

    public partial class AnimationCurve
    {
        // A straight line between two keys, both tangents of each key the
        // line's slope; equal times give the one start key.
        public static AnimationCurve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd)
        {
            if (timeStart == timeEnd)
                return new AnimationCurve(new Keyframe(timeStart, valueStart));
            float slope = (valueEnd - valueStart) / (timeEnd - timeStart);
            return new AnimationCurve(new Keyframe(timeStart, valueStart, slope, slope),
                                      new Keyframe(timeEnd, valueEnd, slope, slope));
        }

        // Flat at both ends: the values ease in and out.
        public static AnimationCurve EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd)
        {
            if (timeStart == timeEnd)
                return new AnimationCurve(new Keyframe(timeStart, valueStart));
            return new AnimationCurve(new Keyframe(timeStart, valueStart, 0f, 0f),
                                      new Keyframe(timeEnd, valueEnd, 0f, 0f));
        }

        public static AnimationCurve Constant(float timeStart, float timeEnd, float value)
        {
            return new AnimationCurve(new Keyframe(timeStart, value, 0f, 0f), new Keyframe(timeEnd, value, 0f, 0f));
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float Evaluate(float time);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int AddKey(float time, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RemoveKey(int index);
        public int AddKey(Keyframe key) { return INTERNAL_CALL_AddKey_Internal(this, ref key); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_AddKey_Internal(AnimationCurve self, ref Keyframe key);
        public int MoveKey(int index, Keyframe key) { return INTERNAL_CALL_MoveKey(this, index, ref key); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_MoveKey(AnimationCurve self, int index, ref Keyframe key);
        public Keyframe this[int index]
        {
            get
            {
                Keyframe k;
                INTERNAL_CALL_GetKey_Internal(this, index, out k);
                return k;
            }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetKey_Internal(AnimationCurve self, int index, out Keyframe key);
        public Keyframe[] keys
        {
            get { return GetKeys(); }
            set { SetKeys(value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern Keyframe[] GetKeys();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetKeys(Keyframe[] keys);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SmoothTangents(int index, float weight);
        public extern int length
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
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
        Once = 1,
        Loop = 2,
        PingPong = 4,
        Default = 0,
        ClampForever = 8,
        Clamp = 1,
    }
}
