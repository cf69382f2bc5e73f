// Keyed animation for the legacy animation component and the animator, with
// the events it fires. The animation module registers the calls.
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    // One function call at a time of a clip, with its parameters. The engine
    // reads and writes these fields by name.
    public sealed class AnimationEvent
    {
        internal float m_Time;
        internal string m_FunctionName = "";
        internal string m_StringParameter = "";
        internal Object m_ObjectReferenceParameter;
        internal float m_FloatParameter;
        internal int m_IntParameter;
        internal int m_MessageOptions;
        // 0 none, 1 a legacy animation state, 2 an animator.
        internal int m_Source;
        internal AnimationState m_StateSender;
        internal AnimatorStateInfo m_AnimatorStateInfo;
        internal AnimatorClipInfo m_AnimatorClipInfo;

        public AnimationEvent() {}

        public float time
        {
            get { return m_Time; }
            set { m_Time = value; }
        }
        public string functionName
        {
            get { return m_FunctionName; }
            set { m_FunctionName = value; }
        }
        public string stringParameter
        {
            get { return m_StringParameter; }
            set { m_StringParameter = value; }
        }
        public Object objectReferenceParameter
        {
            get { return m_ObjectReferenceParameter; }
            set { m_ObjectReferenceParameter = value; }
        }
        public float floatParameter
        {
            get { return m_FloatParameter; }
            set { m_FloatParameter = value; }
        }
        public int intParameter
        {
            get { return m_IntParameter; }
            set { m_IntParameter = value; }
        }
        public SendMessageOptions messageOptions
        {
            get { return (SendMessageOptions)m_MessageOptions; }
            set { m_MessageOptions = (int)value; }
        }
        public bool isFiredByLegacy
        {
            get { return m_Source == 1; }
        }
        public bool isFiredByAnimator
        {
            get { return m_Source == 2; }
        }
        public AnimationState animationState
        {
            get { return m_StateSender; }
        }
        public AnimatorStateInfo animatorStateInfo
        {
            get { return m_AnimatorStateInfo; }
        }
        public AnimatorClipInfo animatorClipInfo
        {
            get { return m_AnimatorClipInfo; }
        }
    }

    public sealed class AnimationClip : Motion
    {
        public AnimationClip() { Internal_CreateAnimationClip(this); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateAnimationClip(AnimationClip self);

        // Poses go's hierarchy as the clip does at time (seconds).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SampleAnimation(GameObject go, float time);

        public extern float length
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        internal extern float startTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        internal extern float stopTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern float frameRate
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern WrapMode wrapMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public void ClearCurves() { INTERNAL_CALL_ClearCurves(this); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ClearCurves(AnimationClip self);
        // Legacy clips only; a null curve removes the property's curve.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetCurve(string relativePath, System.Type type, string propertyName, AnimationCurve curve);
        public void EnsureQuaternionContinuity() { INTERNAL_CALL_EnsureQuaternionContinuity(this); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_EnsureQuaternionContinuity(AnimationClip self);

        public Bounds localBounds
        {
            get {
                Bounds b;
                INTERNAL_get_localBounds(out b);
                return b;
            }
            set { INTERNAL_set_localBounds(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_localBounds(out Bounds value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_localBounds(ref Bounds value);
        public new extern bool legacy { [MethodImpl(MethodImplOptions.InternalCall)] get;
        [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
    public extern bool humanMotion
    {
        [MethodImpl(MethodImplOptions.InternalCall)] get;
    }

    public void AddEvent(AnimationEvent evt) { AddEventInternal(evt); }
    [MethodImpl(MethodImplOptions.InternalCall)]
    extern void AddEventInternal(object evt);

    public AnimationEvent[] events
    {
        get { return (AnimationEvent[])GetEventsInternal(); }
        set { SetEventsInternal(value); }
    }
    [MethodImpl(MethodImplOptions.InternalCall)] extern void SetEventsInternal(System.Array value);
    [MethodImpl(MethodImplOptions.InternalCall)]
    extern System.Array GetEventsInternal();
}
}
