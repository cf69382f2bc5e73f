// The module values of a particle system: small value types that read and
// write the module records of the native system through the particle
// module's calls; curves, bursts and collision events in the engine's
// layouts.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    public enum ParticleSystemCurveMode
    {
        Constant = 0,
        Curve = 1,
        TwoCurves = 2,
        TwoConstants = 3
    }

    public enum ParticleSystemGradientMode
    {
        Color = 0,
        Gradient = 1,
        TwoColors = 2,
        TwoGradients = 3
    }

    public enum ParticleSystemEmissionType
    {
        Time = 0,
        Distance = 1
    }

    public enum ParticleSystemShapeType
    {
        Sphere = 0,
        SphereShell = 1,
        Hemisphere = 2,
        HemisphereShell = 3,
        Cone = 4,
        Box = 5,
        Mesh = 6,
        ConeShell = 7,
        ConeVolume = 8,
        ConeVolumeShell = 9,
        Circle = 10,
        CircleEdge = 11,
        SingleSidedEdge = 12,
        MeshRenderer = 13,
        SkinnedMeshRenderer = 14
    }

    public enum ParticleSystemMeshShapeType
    {
        Vertex = 0,
        Edge = 1,
        Triangle = 2
    }

    public enum ParticleSystemInheritVelocityMode
    {
        Initial = 0,
        Current = 1
    }

    public enum ParticleSystemCollisionType
    {
        Planes = 0,
        World = 1
    }

    public enum ParticleSystemCollisionMode
    {
        Collision3D = 0,
        Collision2D = 1
    }

    public enum ParticleSystemCollisionQuality
    {
        High = 0,
        Medium = 1,
        Low = 2
    }

    public enum ParticleSystemAnimationType
    {
        WholeSheet = 0,
        SingleRow = 1
    }

    public sealed partial class ParticleSystem
    {
        // 32 bytes: mode, curve scalar, the two curves, the two constants.
        [StructLayout(LayoutKind.Sequential)]
        public struct MinMaxCurve
        {
            private int m_Mode;
            private float m_CurveScalar;
            private AnimationCurve m_CurveMin;
            private AnimationCurve m_CurveMax;
            private float m_ConstantMin;
            private float m_ConstantMax;

            public MinMaxCurve(float constant)
            {
                m_Mode = 0;
                m_CurveScalar = 0;
                m_CurveMin = null;
                m_CurveMax = null;
                m_ConstantMin = 0;
                m_ConstantMax = constant;
            }
            public MinMaxCurve(float multiplier, AnimationCurve curve)
            {
                m_Mode = 1;
                m_CurveScalar = multiplier;
                m_CurveMin = null;
                m_CurveMax = curve;
                m_ConstantMin = 0;
                m_ConstantMax = 0;
            }
            public MinMaxCurve(float multiplier, AnimationCurve min, AnimationCurve max)
            {
                m_Mode = 2;
                m_CurveScalar = multiplier;
                m_CurveMin = min;
                m_CurveMax = max;
                m_ConstantMin = 0;
                m_ConstantMax = 0;
            }
            public MinMaxCurve(float min, float max)
            {
                m_Mode = 3;
                m_CurveScalar = 0;
                m_CurveMin = null;
                m_CurveMax = null;
                m_ConstantMin = min;
                m_ConstantMax = max;
            }

            public ParticleSystemCurveMode mode
            {
                get { return (ParticleSystemCurveMode)m_Mode; }
                set { m_Mode = (int)value; }
            }
            public float curveScalar
            {
                get { return m_CurveScalar; }
                set { m_CurveScalar = value; }
            }
            public float curveMultiplier
            {
                get { return m_CurveScalar; }
                set { m_CurveScalar = value; }
            }
            public AnimationCurve curve
            {
                get { return m_CurveMax; }
                set { m_CurveMax = value; }
            }
            public AnimationCurve curveMin
            {
                get { return m_CurveMin; }
                set { m_CurveMin = value; }
            }
            public AnimationCurve curveMax
            {
                get { return m_CurveMax; }
                set { m_CurveMax = value; }
            }
            public float constantMin
            {
                get { return m_ConstantMin; }
                set { m_ConstantMin = value; }
            }
            public float constantMax
            {
                get { return m_ConstantMax; }
                set { m_ConstantMax = value; }
            }
            public float constant
            {
                get { return m_ConstantMax; }
                set { m_ConstantMax = value; }
            }

            // The value at a time of 0 to 1 (along the particle's life or the
            // cycle) and a place between the two bounds for the random modes.
            public float Evaluate(float time) { return Evaluate(time, 1.0f); }
            public float Evaluate(float time, float lerpFactor)
            {
                switch (mode)
                {
                case ParticleSystemCurveMode.Constant:
                    return m_ConstantMax;
                case ParticleSystemCurveMode.TwoConstants:
                    return m_ConstantMin + (m_ConstantMax - m_ConstantMin) * lerpFactor;
                case ParticleSystemCurveMode.Curve:
                    return m_CurveMax != null ? m_CurveMax.Evaluate(time) * m_CurveScalar : 0.0f;
                default:
                    float min = m_CurveMin != null ? m_CurveMin.Evaluate(time) : 0.0f;
                    float max = m_CurveMax != null ? m_CurveMax.Evaluate(time) : 0.0f;
                    return (min + (max - min) * lerpFactor) * m_CurveScalar;
                }
            }

            public static implicit operator MinMaxCurve(float constant) { return new MinMaxCurve(constant); }
        }

        // 56 bytes: mode, the two gradients, the two colours.
        [StructLayout(LayoutKind.Sequential)]
        public struct MinMaxGradient
        {
            private int m_Mode;
            private Gradient m_GradientMin;
            private Gradient m_GradientMax;
            private Color m_ColorMin;
            private Color m_ColorMax;

            public MinMaxGradient(Color color)
            {
                m_Mode = 0;
                m_GradientMin = null;
                m_GradientMax = null;
                m_ColorMin = new Color(0, 0, 0, 0);
                m_ColorMax = color;
            }
            public MinMaxGradient(Gradient gradient)
            {
                m_Mode = 1;
                m_GradientMin = null;
                m_GradientMax = gradient;
                m_ColorMin = new Color(0, 0, 0, 0);
                m_ColorMax = new Color(0, 0, 0, 0);
            }
            public MinMaxGradient(Color min, Color max)
            {
                m_Mode = 2;
                m_GradientMin = null;
                m_GradientMax = null;
                m_ColorMin = min;
                m_ColorMax = max;
            }
            public MinMaxGradient(Gradient min, Gradient max)
            {
                m_Mode = 3;
                m_GradientMin = min;
                m_GradientMax = max;
                m_ColorMin = new Color(0, 0, 0, 0);
                m_ColorMax = new Color(0, 0, 0, 0);
            }

            public ParticleSystemGradientMode mode
            {
                get { return (ParticleSystemGradientMode)m_Mode; }
                set { m_Mode = (int)value; }
            }
            public Gradient gradient
            {
                get { return m_GradientMax; }
                set { m_GradientMax = value; }
            }
            public Gradient gradientMin
            {
                get { return m_GradientMin; }
                set { m_GradientMin = value; }
            }
            public Gradient gradientMax
            {
                get { return m_GradientMax; }
                set { m_GradientMax = value; }
            }
            public Color colorMin
            {
                get { return m_ColorMin; }
                set { m_ColorMin = value; }
            }
            public Color colorMax
            {
                get { return m_ColorMax; }
                set { m_ColorMax = value; }
            }
            public Color color
            {
                get { return m_ColorMax; }
                set { m_ColorMax = value; }
            }

            public Color Evaluate(float time) { return Evaluate(time, 1.0f); }
            public Color Evaluate(float time, float lerpFactor)
            {
                switch (mode)
                {
                case ParticleSystemGradientMode.Color:
                    return m_ColorMax;
                case ParticleSystemGradientMode.Gradient:
                    return m_GradientMax != null ? m_GradientMax.Evaluate(time) : new Color(0, 0, 0, 0);
                case ParticleSystemGradientMode.TwoColors:
                    return Blend(m_ColorMin, m_ColorMax, lerpFactor);
                default:
                    Color min = m_GradientMin != null ? m_GradientMin.Evaluate(time) : new Color(0, 0, 0, 0);
                    Color max = m_GradientMax != null ? m_GradientMax.Evaluate(time) : new Color(0, 0, 0, 0);
                    return Blend(min, max, lerpFactor);
                }
            }

            static Color Blend(Color a, Color b, float t)
            {
                return new Color(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
                                 a.a + (b.a - a.a) * t);
            }

            public static implicit operator MinMaxGradient(Color color) { return new MinMaxGradient(color); }
            public static implicit operator MinMaxGradient(Gradient gradient) { return new MinMaxGradient(gradient); }
        }

        // A particle and which of its fields are set (the others come from the
        // system's start settings and shape).
        [StructLayout(LayoutKind.Sequential)]
        public struct EmitParams
        {
            private Particle m_Particle;
            private bool m_PositionSet;
            private bool m_VelocitySet;
            private bool m_AxisOfRotationSet;
            private bool m_RotationSet;
            private bool m_AngularVelocitySet;
            private bool m_StartSizeSet;
            private bool m_StartColorSet;
            private bool m_RandomSeedSet;
            private bool m_StartLifetimeSet;

            public Vector3 position
            {
                get { return m_Particle.position; }
                set {
                    m_Particle.position = value;
                    m_PositionSet = true;
                }
            }
            public Vector3 velocity
            {
                get { return m_Particle.velocity; }
                set {
                    m_Particle.velocity = value;
                    m_VelocitySet = true;
                }
            }
            public float startSize
            {
                get { return m_Particle.size; }
                set {
                    m_Particle.size = value;
                    m_StartSizeSet = true;
                }
            }
            public Color32 startColor
            {
                get { return m_Particle.color; }
                set {
                    m_Particle.color = value;
                    m_StartColorSet = true;
                }
            }
            public uint randomSeed
            {
                get { return m_Particle.randomSeed; }
                set {
                    m_Particle.randomSeed = value;
                    m_RandomSeedSet = true;
                }
            }
            public float startLifetime
            {
                get { return m_Particle.startLifetime; }
                set {
                    m_Particle.startLifetime = value;
                    m_Particle.lifetime = value;
                    m_StartLifetimeSet = true;
                }
            }
            public float rotation
            {
                get { return m_Particle.rotation; }
                set {
                    m_Particle.rotation = value;
                    m_RotationSet = true;
                }
            }
            public float angularVelocity
            {
                get { return m_Particle.angularVelocity; }
                set {
                    m_Particle.angularVelocity = value;
                    m_AngularVelocitySet = true;
                }
            }
            public void ResetPosition() { m_PositionSet = false; }
            public void ResetVelocity() { m_VelocitySet = false; }
        }

        // 8 bytes: time into the cycle, minimum and maximum count.
        [StructLayout(LayoutKind.Sequential)]
        public struct Burst
        {
            private float m_Time;
            private ushort m_MinCount;
            private ushort m_MaxCount;

            public Burst(float time, ushort count)
            {
                m_Time = time;
                m_MinCount = count;
                m_MaxCount = count;
            }
            public Burst(float time, ushort minCount, ushort maxCount)
            {
                m_Time = time;
                m_MinCount = minCount;
                m_MaxCount = maxCount;
            }
            public float time
            {
                get { return m_Time; }
                set { m_Time = value; }
            }
            public ushort minCount
            {
                get { return m_MinCount; }
                set { m_MinCount = value; }
            }
            public ushort maxCount
            {
                get { return m_MaxCount; }
                set { m_MaxCount = value; }
            }
        }

        public MainModule main
        {
            get { return new MainModule(this); }
        }
        public EmissionModule emission
        {
            get { return new EmissionModule(this); }
        }
        public ShapeModule shape
        {
            get { return new ShapeModule(this); }
        }
        public VelocityOverLifetimeModule velocityOverLifetime
        {
            get { return new VelocityOverLifetimeModule(this); }
        }
        public LimitVelocityOverLifetimeModule limitVelocityOverLifetime
        {
            get { return new LimitVelocityOverLifetimeModule(this); }
        }
        public InheritVelocityModule inheritVelocity
        {
            get { return new InheritVelocityModule(this); }
        }
        public ForceOverLifetimeModule forceOverLifetime
        {
            get { return new ForceOverLifetimeModule(this); }
        }
        public ColorOverLifetimeModule colorOverLifetime
        {
            get { return new ColorOverLifetimeModule(this); }
        }
        public ColorBySpeedModule colorBySpeed
        {
            get { return new ColorBySpeedModule(this); }
        }
        public SizeOverLifetimeModule sizeOverLifetime
        {
            get { return new SizeOverLifetimeModule(this); }
        }
        public SizeBySpeedModule sizeBySpeed
        {
            get { return new SizeBySpeedModule(this); }
        }
        public RotationOverLifetimeModule rotationOverLifetime
        {
            get { return new RotationOverLifetimeModule(this); }
        }
        public RotationBySpeedModule rotationBySpeed
        {
            get { return new RotationBySpeedModule(this); }
        }
        public ExternalForcesModule externalForces
        {
            get { return new ExternalForcesModule(this); }
        }
        public CollisionModule collision
        {
            get { return new CollisionModule(this); }
        }
        public SubEmittersModule subEmitters
        {
            get { return new SubEmittersModule(this); }
        }
        public TextureSheetAnimationModule textureSheetAnimation
        {
            get { return new TextureSheetAnimationModule(this); }
        }

        public extern float startDelay
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool loop
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool playOnAwake
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float duration
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern float playbackSpeed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool enableEmission
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float emissionRate
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float startSpeed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float startSize
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public Color startColor
        {
            get {
                Color c;
                INTERNAL_get_startColor(out c);
                return c;
            }
            set { INTERNAL_set_startColor(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_startColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_startColor(ref Color value);
        public extern float startRotation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public Vector3 startRotation3D
        {
            get {
                Vector3 v;
                INTERNAL_get_startRotation3D(out v);
                return v;
            }
            set { INTERNAL_set_startRotation3D(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_startRotation3D(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_startRotation3D(ref Vector3 value);
        public extern float startLifetime
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float gravityModifier
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int maxParticles
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern ParticleSystemSimulationSpace simulationSpace
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern ParticleSystemScalingMode scalingMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern uint randomSeed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public void Emit(Particle particle) { Internal_EmitOld(ref particle); }
        public void Emit(EmitParams emitParams, int count) { Internal_Emit(ref emitParams, count); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Internal_EmitOld(ref Particle particle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Internal_Emit(ref EmitParams emitParams, int count);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern bool Internal_IsAlive();
        public float GetCurrentSize(Particle particle) { return Particle_GetCurrentSize(this, ref particle); }
        public Color32 GetCurrentColor(Particle particle)
        {
            Color32 c;
            Particle.INTERNAL_CALL_GetCurrentColor(this, ref particle, out c);
            return c;
        }

        public int GetCollisionEvents(GameObject go, ParticleCollisionEvent[] collisionEvents)
        {
            return ParticleSystemExtensionsImpl.GetCollisionEvents(this, go, collisionEvents);
        }
        public int GetSafeCollisionEventSize() { return ParticleSystemExtensionsImpl.GetSafeCollisionEventSize(this); }

        // The number the engine keeps for a value: its constant, or the
        // multiplier of its range or curves.
        static float ScalarOf(MinMaxCurve curve)
        {
            switch (curve.mode)
            {
            case ParticleSystemCurveMode.Constant:
                return curve.constantMax;
            case ParticleSystemCurveMode.TwoConstants:
                return Math.Max(curve.constantMin, curve.constantMax);
            default:
                return curve.curveScalar;
            }
        }

        static MinMaxCurve WithScalar(MinMaxCurve curve, float scalar)
        {
            switch (curve.mode)
            {
            case ParticleSystemCurveMode.Constant:
                curve.constantMax = scalar;
                break;
            case ParticleSystemCurveMode.TwoConstants:
                float old = ScalarOf(curve);
                if (old != 0.0f)
                {
                    curve.constantMin *= scalar / old;
                    curve.constantMax *= scalar / old;
                }
                else
                    curve.constantMax = scalar;
                break;
            default:
                curve.curveScalar = scalar;
                break;
            }
            return curve;
        }

        // The main settings keep their start values as single numbers: a
        // range or curves set here give only their multiplier, with a warning.
        static float MainScalar(MinMaxCurve curve, string name)
        {
            if (curve.mode != ParticleSystemCurveMode.Constant)
                Debug.LogWarning("ParticleSystem.main." + name + " takes a constant: the " + curve.mode +
                                 " value gives only its multiplier " + ScalarOf(curve));
            return ScalarOf(curve);
        }

        public struct MainModule
        {
            private ParticleSystem m_ParticleSystem;
            internal MainModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public float duration
            {
                get { return m_ParticleSystem.duration; }
            }
            public bool loop
            {
                get { return m_ParticleSystem.loop; }
                set { m_ParticleSystem.loop = value; }
            }
            public bool playOnAwake
            {
                get { return m_ParticleSystem.playOnAwake; }
                set { m_ParticleSystem.playOnAwake = value; }
            }
            public int maxParticles
            {
                get { return m_ParticleSystem.maxParticles; }
                set { m_ParticleSystem.maxParticles = value; }
            }
            public float simulationSpeed
            {
                get { return m_ParticleSystem.playbackSpeed; }
                set { m_ParticleSystem.playbackSpeed = value; }
            }
            public ParticleSystemSimulationSpace simulationSpace
            {
                get { return m_ParticleSystem.simulationSpace; }
                set { m_ParticleSystem.simulationSpace = value; }
            }
            public ParticleSystemScalingMode scalingMode
            {
                get { return m_ParticleSystem.scalingMode; }
                set { m_ParticleSystem.scalingMode = value; }
            }

            public MinMaxCurve startDelay
            {
                get { return new MinMaxCurve(m_ParticleSystem.startDelay); }
                set { m_ParticleSystem.startDelay = MainScalar(value, "startDelay"); }
            }
            public float startDelayMultiplier
            {
                get { return m_ParticleSystem.startDelay; }
                set { m_ParticleSystem.startDelay = value; }
            }
            public MinMaxCurve startLifetime
            {
                get { return new MinMaxCurve(m_ParticleSystem.startLifetime); }
                set { m_ParticleSystem.startLifetime = MainScalar(value, "startLifetime"); }
            }
            public float startLifetimeMultiplier
            {
                get { return m_ParticleSystem.startLifetime; }
                set { m_ParticleSystem.startLifetime = value; }
            }
            public MinMaxCurve startSpeed
            {
                get { return new MinMaxCurve(m_ParticleSystem.startSpeed); }
                set { m_ParticleSystem.startSpeed = MainScalar(value, "startSpeed"); }
            }
            public float startSpeedMultiplier
            {
                get { return m_ParticleSystem.startSpeed; }
                set { m_ParticleSystem.startSpeed = value; }
            }
            public MinMaxCurve startSize
            {
                get { return new MinMaxCurve(m_ParticleSystem.startSize); }
                set { m_ParticleSystem.startSize = MainScalar(value, "startSize"); }
            }
            public float startSizeMultiplier
            {
                get { return m_ParticleSystem.startSize; }
                set { m_ParticleSystem.startSize = value; }
            }
            // In radians.
            public MinMaxCurve startRotation
            {
                get { return new MinMaxCurve(m_ParticleSystem.startRotation); }
                set { m_ParticleSystem.startRotation = MainScalar(value, "startRotation"); }
            }
            public float startRotationMultiplier
            {
                get { return m_ParticleSystem.startRotation; }
                set { m_ParticleSystem.startRotation = value; }
            }
            public MinMaxCurve gravityModifier
            {
                get { return new MinMaxCurve(m_ParticleSystem.gravityModifier); }
                set { m_ParticleSystem.gravityModifier = MainScalar(value, "gravityModifier"); }
            }
            public float gravityModifierMultiplier
            {
                get { return m_ParticleSystem.gravityModifier; }
                set { m_ParticleSystem.gravityModifier = value; }
            }
            // The colour of new particles (a single colour: a gradient or two
            // colours set here give their largest colour, with a warning).
            public MinMaxGradient startColor
            {
                get { return new MinMaxGradient(m_ParticleSystem.startColor); }
                set {
                    if (value.mode != ParticleSystemGradientMode.Color)
                        Debug.LogWarning("ParticleSystem.main.startColor takes one colour: the " + value.mode +
                                         " value gives its colour at the end");
                    m_ParticleSystem.startColor = value.Evaluate(1.0f, 1.0f);
                }
            }
        }

        public struct EmissionModule
        {
            private ParticleSystem m_ParticleSystem;
            internal EmissionModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled
            {
                get { return GetEnabled(m_ParticleSystem); }
                set { SetEnabled(m_ParticleSystem, value); }
            }
            public ParticleSystemEmissionType type
            {
                get { return (ParticleSystemEmissionType)GetType(m_ParticleSystem); }
                set { SetType(m_ParticleSystem, (int)value); }
            }
            public MinMaxCurve rate
            {
                get {
                    MinMaxCurve c = new MinMaxCurve();
                    GetRate(m_ParticleSystem, ref c);
                    return c;
                }
                set { SetRate(m_ParticleSystem, ref value); }
            }
            // The system keeps one rate, over time or over distance: setting
            // either makes it that kind; the other reads as 0.
            public MinMaxCurve rateOverTime
            {
                get { return type == ParticleSystemEmissionType.Time ? rate : new MinMaxCurve(0.0f); }
                set {
                    SetRate(m_ParticleSystem, ref value);
                    type = ParticleSystemEmissionType.Time;
                }
            }
            public float rateOverTimeMultiplier
            {
                get { return type == ParticleSystemEmissionType.Time ? ScalarOf(rate) : 0.0f; }
                set { rateOverTime = WithScalar(rate, value); }
            }
            public MinMaxCurve rateOverDistance
            {
                get { return type == ParticleSystemEmissionType.Distance ? rate : new MinMaxCurve(0.0f); }
                set {
                    SetRate(m_ParticleSystem, ref value);
                    type = ParticleSystemEmissionType.Distance;
                }
            }
            public float rateOverDistanceMultiplier
            {
                get { return type == ParticleSystemEmissionType.Distance ? ScalarOf(rate) : 0.0f; }
                set { rateOverDistance = WithScalar(rate, value); }
            }
            public int burstCount
            {
                get { return GetBurstCount(m_ParticleSystem); }
            }
            public void SetBursts(Burst[] bursts)
            {
                SetBursts(m_ParticleSystem, bursts, bursts == null ? 0 : bursts.Length);
            }
            public void SetBursts(Burst[] bursts, int size) { SetBursts(m_ParticleSystem, bursts, size); }
            public int GetBursts(Burst[] bursts) { return GetBursts(m_ParticleSystem, bursts); }

            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetType(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern int GetType(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetRate(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void GetRate(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern int GetBurstCount(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetBursts(ParticleSystem system, Burst[] bursts, int size);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern int GetBursts(ParticleSystem system, Burst[] bursts);
        }

        public struct ShapeModule
        {
            private ParticleSystem m_ParticleSystem;
            internal ShapeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled
            {
                get { return GetEnabled(m_ParticleSystem); }
                set { SetEnabled(m_ParticleSystem, value); }
            }
            public ParticleSystemShapeType shapeType
            {
                get { return (ParticleSystemShapeType)GetShapeType(m_ParticleSystem); }
                set { SetShapeType(m_ParticleSystem, (int)value); }
            }
            public bool randomDirection
            {
                get { return GetRandomDirection(m_ParticleSystem); }
                set { SetRandomDirection(m_ParticleSystem, value); }
            }
            public float radius
            {
                get { return GetRadius(m_ParticleSystem); }
                set { SetRadius(m_ParticleSystem, value); }
            }
            public float angle
            {
                get { return GetAngle(m_ParticleSystem); }
                set { SetAngle(m_ParticleSystem, value); }
            }
            public float length
            {
                get { return GetLength(m_ParticleSystem); }
                set { SetLength(m_ParticleSystem, value); }
            }
            public Vector3 box
            {
                get {
                    Vector3 v;
                    INTERNAL_CALL_GetBox(m_ParticleSystem, out v);
                    return v;
                }
                set { INTERNAL_CALL_SetBox(m_ParticleSystem, ref value); }
            }
            public ParticleSystemMeshShapeType meshShapeType
            {
                get { return (ParticleSystemMeshShapeType)GetMeshShapeType(m_ParticleSystem); }
                set { SetMeshShapeType(m_ParticleSystem, (int)value); }
            }
            public bool useMeshMaterialIndex
            {
                get { return GetUseMeshMaterialIndex(m_ParticleSystem); }
                set { SetUseMeshMaterialIndex(m_ParticleSystem, value); }
            }
            public int meshMaterialIndex
            {
                get { return GetMeshMaterialIndex(m_ParticleSystem); }
                set { SetMeshMaterialIndex(m_ParticleSystem, value); }
            }
            public bool useMeshColors
            {
                get { return GetUseMeshColors(m_ParticleSystem); }
                set { SetUseMeshColors(m_ParticleSystem, value); }
            }
            public float normalOffset
            {
                get { return GetNormalOffset(m_ParticleSystem); }
                set { SetNormalOffset(m_ParticleSystem, value); }
            }
            public float arc
            {
                get { return GetArc(m_ParticleSystem); }
                set { SetArc(m_ParticleSystem, value); }
            }

            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetShapeType(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern int GetShapeType(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetRandomDirection(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern bool GetRandomDirection(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetRadius(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern float GetRadius(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetAngle(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern float GetAngle(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetLength(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern float GetLength(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void INTERNAL_CALL_SetBox(ParticleSystem system, ref Vector3 value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void INTERNAL_CALL_GetBox(ParticleSystem system, out Vector3 value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetMeshShapeType(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern int GetMeshShapeType(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetUseMeshMaterialIndex(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern bool GetUseMeshMaterialIndex(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetMeshMaterialIndex(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern int GetMeshMaterialIndex(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetUseMeshColors(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern bool GetUseMeshColors(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetNormalOffset(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern float GetNormalOffset(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetArc(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern float GetArc(ParticleSystem system);
        }

        public struct VelocityOverLifetimeModule
        {
            private ParticleSystem m_ParticleSystem;
            internal VelocityOverLifetimeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled
            {
                get { return GetEnabled(m_ParticleSystem); }
                set { SetEnabled(m_ParticleSystem, value); }
            }
            public MinMaxCurve x
            {
                get {
                    MinMaxCurve c = new MinMaxCurve();
                    GetX(m_ParticleSystem, ref c);
                    return c;
                }
                set { SetX(m_ParticleSystem, ref value); }
            }
            public MinMaxCurve y
            {
                get {
                    MinMaxCurve c = new MinMaxCurve();
                    GetY(m_ParticleSystem, ref c);
                    return c;
                }
                set { SetY(m_ParticleSystem, ref value); }
            }
            public MinMaxCurve z
            {
                get {
                    MinMaxCurve c = new MinMaxCurve();
                    GetZ(m_ParticleSystem, ref c);
                    return c;
                }
                set { SetZ(m_ParticleSystem, ref value); }
            }
            public bool worldSpace
            {
                get { return GetWorldSpace(m_ParticleSystem); }
                set { SetWorldSpace(m_ParticleSystem, value); }
            }

            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void GetX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void GetY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void GetZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetWorldSpace(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern bool GetWorldSpace(ParticleSystem system);
        }

        public struct LimitVelocityOverLifetimeModule
        {
            private ParticleSystem m_ParticleSystem;
            internal LimitVelocityOverLifetimeModule(ParticleSystem particleSystem)
            {
                m_ParticleSystem = particleSystem;
            }
            public bool enabled
            {
                get { return GetEnabled(m_ParticleSystem); }
                set { SetEnabled(m_ParticleSystem, value); }
            }
            public MinMaxCurve limitX
            {
                get {
                    MinMaxCurve c = new MinMaxCurve();
                    GetX(m_ParticleSystem, ref c);
                    return c;
                }
                set { SetX(m_ParticleSystem, ref value); }
            }
            public MinMaxCurve limitY
            {
                get {
                    MinMaxCurve c = new MinMaxCurve();
                    GetY(m_ParticleSystem, ref c);
                    return c;
                }
                set { SetY(m_ParticleSystem, ref value); }
            }
            public MinMaxCurve limitZ
            {
                get {
                    MinMaxCurve c = new MinMaxCurve();
                    GetZ(m_ParticleSystem, ref c);
                    return c;
                }
                set { SetZ(m_ParticleSystem, ref value); }
            }
            public MinMaxCurve limit
            {
                get {
                    MinMaxCurve c = new MinMaxCurve();
                    GetMagnitude(m_ParticleSystem, ref c);
                    return c;
                }
                set { SetMagnitude(m_ParticleSystem, ref value); }
            }
            public float dampen
            {
                get { return GetDampen(m_ParticleSystem); }
                set { SetDampen(m_ParticleSystem, value); }
            }
            public bool separateAxes
            {
                get { return GetSeparateAxes(m_ParticleSystem); }
                set { SetSeparateAxes(m_ParticleSystem, value); }
            }
            public bool inWorldSpace
            {
                get { return GetWorldSpace(m_ParticleSystem); }
                set { SetWorldSpace(m_ParticleSystem, value); }
            }

            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void GetX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void GetY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void GetZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetMagnitude(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void GetMagnitude(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetDampen(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern float GetDampen(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetSeparateAxes(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern bool GetSeparateAxes(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetWorldSpace(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern bool GetWorldSpace(ParticleSystem system);
        }

        public struct InheritVelocityModule
        {
            private ParticleSystem m_ParticleSystem;
            internal InheritVelocityModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled
            {
                get { return GetEnabled(m_ParticleSystem); }
                set { SetEnabled(m_ParticleSystem, value); }
            }
            public ParticleSystemInheritVelocityMode mode
            {
                get { return (ParticleSystemInheritVelocityMode)GetMode(m_ParticleSystem); }
                set { SetMode(m_ParticleSystem, (int)value); }
            }
            public MinMaxCurve curve
            {
                get {
                    MinMaxCurve c = new MinMaxCurve();
                    GetCurve(m_ParticleSystem, ref c);
                    return c;
                }
                set { SetCurve(m_ParticleSystem, ref value); }
            }

            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetMode(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern int GetMode(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetCurve(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void GetCurve(ParticleSystem system, ref MinMaxCurve curve);
        }

        public struct ForceOverLifetimeModule
        {
            private ParticleSystem m_ParticleSystem;
            internal ForceOverLifetimeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled
            {
                get { return GetEnabled(m_ParticleSystem); }
                set { SetEnabled(m_ParticleSystem, value); }
            }
            public MinMaxCurve x
            {
                get {
                    MinMaxCurve c = new MinMaxCurve();
                    GetX(m_ParticleSystem, ref c);
                    return c;
                }
                set { SetX(m_ParticleSystem, ref value); }
            }
            public MinMaxCurve y
            {
                get {
                    MinMaxCurve c = new MinMaxCurve();
                    GetY(m_ParticleSystem, ref c);
                    return c;
                }
                set { SetY(m_ParticleSystem, ref value); }
            }
            public MinMaxCurve z
            {
                get {
                    MinMaxCurve c = new MinMaxCurve();
                    GetZ(m_ParticleSystem, ref c);
                    return c;
                }
                set { SetZ(m_ParticleSystem, ref value); }
            }
            public bool inWorldSpace
            {
                get { return GetWorldSpace(m_ParticleSystem); }
                set { SetWorldSpace(m_ParticleSystem, value); }
            }
            public bool randomized
            {
                get { return GetRandomized(m_ParticleSystem); }
                set { SetRandomized(m_ParticleSystem, value); }
            }

            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void GetX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void GetY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void GetZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetWorldSpace(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern bool GetWorldSpace(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetRandomized(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern bool GetRandomized(ParticleSystem system);
        }

        public struct ColorOverLifetimeModule
        {
            private ParticleSystem m_ParticleSystem;
            internal ColorOverLifetimeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled
            {
                get { return GetEnabled(m_ParticleSystem); }
                set { SetEnabled(m_ParticleSystem, value); }
            }
            public MinMaxGradient color
            {
                get {
                    MinMaxGradient c = new MinMaxGradient();
                    GetColor(m_ParticleSystem, ref c);
                    return c;
                }
                set { SetColor(m_ParticleSystem, ref value); }
            }

            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetColor(ParticleSystem system, ref MinMaxGradient gradient);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void GetColor(ParticleSystem system, ref MinMaxGradient gradient);
        }

        public struct ColorBySpeedModule
        {
            private ParticleSystem m_ParticleSystem;
            internal ColorBySpeedModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled
            {
                get { return GetEnabled(m_ParticleSystem); }
                set { SetEnabled(m_ParticleSystem, value); }
            }
            public MinMaxGradient color
            {
                get {
                    MinMaxGradient c = new MinMaxGradient();
                    GetColor(m_ParticleSystem, ref c);
                    return c;
                }
                set { SetColor(m_ParticleSystem, ref value); }
            }
            public Vector2 range
            {
                get {
                    Vector2 v;
                    INTERNAL_CALL_GetRange(m_ParticleSystem, out v);
                    return v;
                }
                set { INTERNAL_CALL_SetRange(m_ParticleSystem, ref value); }
            }

            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetColor(ParticleSystem system, ref MinMaxGradient gradient);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void GetColor(ParticleSystem system, ref MinMaxGradient gradient);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void INTERNAL_CALL_SetRange(ParticleSystem system, ref Vector2 value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void INTERNAL_CALL_GetRange(ParticleSystem system, out Vector2 value);
        }

        public struct SizeOverLifetimeModule
        {
            private ParticleSystem m_ParticleSystem;
            internal SizeOverLifetimeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled
            {
                get { return GetEnabled(m_ParticleSystem); }
                set { SetEnabled(m_ParticleSystem, value); }
            }
            public MinMaxCurve size
            {
                get {
                    MinMaxCurve c = new MinMaxCurve();
                    GetSize(m_ParticleSystem, ref c);
                    return c;
                }
                set { SetSize(m_ParticleSystem, ref value); }
            }

            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetSize(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void GetSize(ParticleSystem system, ref MinMaxCurve curve);
        }

        public struct SizeBySpeedModule
        {
            private ParticleSystem m_ParticleSystem;
            internal SizeBySpeedModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled
            {
                get { return GetEnabled(m_ParticleSystem); }
                set { SetEnabled(m_ParticleSystem, value); }
            }
            public MinMaxCurve size
            {
                get {
                    MinMaxCurve c = new MinMaxCurve();
                    GetSize(m_ParticleSystem, ref c);
                    return c;
                }
                set { SetSize(m_ParticleSystem, ref value); }
            }
            public Vector2 range
            {
                get {
                    Vector2 v;
                    INTERNAL_CALL_GetRange(m_ParticleSystem, out v);
                    return v;
                }
                set { INTERNAL_CALL_SetRange(m_ParticleSystem, ref value); }
            }

            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetSize(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void GetSize(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void INTERNAL_CALL_SetRange(ParticleSystem system, ref Vector2 value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void INTERNAL_CALL_GetRange(ParticleSystem system, out Vector2 value);
        }

        public struct RotationOverLifetimeModule
        {
            private ParticleSystem m_ParticleSystem;
            internal RotationOverLifetimeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled
            {
                get { return GetEnabled(m_ParticleSystem); }
                set { SetEnabled(m_ParticleSystem, value); }
            }
            public MinMaxCurve x
            {
                get {
                    MinMaxCurve c = new MinMaxCurve();
                    GetX(m_ParticleSystem, ref c);
                    return c;
                }
                set { SetX(m_ParticleSystem, ref value); }
            }
            public MinMaxCurve y
            {
                get {
                    MinMaxCurve c = new MinMaxCurve();
                    GetY(m_ParticleSystem, ref c);
                    return c;
                }
                set { SetY(m_ParticleSystem, ref value); }
            }
            public MinMaxCurve z
            {
                get {
                    MinMaxCurve c = new MinMaxCurve();
                    GetZ(m_ParticleSystem, ref c);
                    return c;
                }
                set { SetZ(m_ParticleSystem, ref value); }
            }
            public bool separateAxes
            {
                get { return GetSeparateAxes(m_ParticleSystem); }
                set { SetSeparateAxes(m_ParticleSystem, value); }
            }

            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void GetX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void GetY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void GetZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetSeparateAxes(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern bool GetSeparateAxes(ParticleSystem system);
        }

        public struct RotationBySpeedModule
        {
            private ParticleSystem m_ParticleSystem;
            internal RotationBySpeedModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled
            {
                get { return GetEnabled(m_ParticleSystem); }
                set { SetEnabled(m_ParticleSystem, value); }
            }
            public MinMaxCurve x
            {
                get {
                    MinMaxCurve c = new MinMaxCurve();
                    GetX(m_ParticleSystem, ref c);
                    return c;
                }
                set { SetX(m_ParticleSystem, ref value); }
            }
            public MinMaxCurve y
            {
                get {
                    MinMaxCurve c = new MinMaxCurve();
                    GetY(m_ParticleSystem, ref c);
                    return c;
                }
                set { SetY(m_ParticleSystem, ref value); }
            }
            public MinMaxCurve z
            {
                get {
                    MinMaxCurve c = new MinMaxCurve();
                    GetZ(m_ParticleSystem, ref c);
                    return c;
                }
                set { SetZ(m_ParticleSystem, ref value); }
            }
            public bool separateAxes
            {
                get { return GetSeparateAxes(m_ParticleSystem); }
                set { SetSeparateAxes(m_ParticleSystem, value); }
            }
            public Vector2 range
            {
                get {
                    Vector2 v;
                    INTERNAL_CALL_GetRange(m_ParticleSystem, out v);
                    return v;
                }
                set { INTERNAL_CALL_SetRange(m_ParticleSystem, ref value); }
            }

            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void GetX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void GetY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void GetZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetSeparateAxes(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern bool GetSeparateAxes(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void INTERNAL_CALL_SetRange(ParticleSystem system, ref Vector2 value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void INTERNAL_CALL_GetRange(ParticleSystem system, out Vector2 value);
        }

        public struct ExternalForcesModule
        {
            private ParticleSystem m_ParticleSystem;
            internal ExternalForcesModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled
            {
                get { return GetEnabled(m_ParticleSystem); }
                set { SetEnabled(m_ParticleSystem, value); }
            }
            public float multiplier
            {
                get { return GetMultiplier(m_ParticleSystem); }
                set { SetMultiplier(m_ParticleSystem, value); }
            }

            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern float GetMultiplier(ParticleSystem system);
        }

        public struct CollisionModule
        {
            private ParticleSystem m_ParticleSystem;
            internal CollisionModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled
            {
                get { return GetEnabled(m_ParticleSystem); }
                set { SetEnabled(m_ParticleSystem, value); }
            }
            public ParticleSystemCollisionType type
            {
                get { return (ParticleSystemCollisionType)GetType(m_ParticleSystem); }
                set { SetType(m_ParticleSystem, (int)value); }
            }
            public ParticleSystemCollisionMode mode
            {
                get { return (ParticleSystemCollisionMode)GetMode(m_ParticleSystem); }
                set { SetMode(m_ParticleSystem, (int)value); }
            }
            public MinMaxCurve dampen
            {
                get {
                    MinMaxCurve c = new MinMaxCurve();
                    GetDampen(m_ParticleSystem, ref c);
                    return c;
                }
                set { SetDampen(m_ParticleSystem, ref value); }
            }
            public MinMaxCurve bounce
            {
                get {
                    MinMaxCurve c = new MinMaxCurve();
                    GetBounce(m_ParticleSystem, ref c);
                    return c;
                }
                set { SetBounce(m_ParticleSystem, ref value); }
            }
            public MinMaxCurve lifetimeLoss
            {
                get {
                    MinMaxCurve c = new MinMaxCurve();
                    GetEnergyLoss(m_ParticleSystem, ref c);
                    return c;
                }
                set { SetEnergyLoss(m_ParticleSystem, ref value); }
            }
            public float minKillSpeed
            {
                get { return GetMinKillSpeed(m_ParticleSystem); }
                set { SetMinKillSpeed(m_ParticleSystem, value); }
            }
            public LayerMask collidesWith
            {
                get {
                    LayerMask m = new LayerMask();
                    m.value = GetCollidesWith(m_ParticleSystem);
                    return m;
                }
                set { SetCollidesWith(m_ParticleSystem, value.value); }
            }
            public bool enableDynamicColliders
            {
                get { return GetEnableDynamicColliders(m_ParticleSystem); }
                set { SetEnableDynamicColliders(m_ParticleSystem, value); }
            }
            public bool enableInteriorCollisions
            {
                get { return GetEnableInteriorCollisions(m_ParticleSystem); }
                set { SetEnableInteriorCollisions(m_ParticleSystem, value); }
            }
            public int maxCollisionShapes
            {
                get { return GetMaxCollisionShapes(m_ParticleSystem); }
                set { SetMaxCollisionShapes(m_ParticleSystem, value); }
            }
            public ParticleSystemCollisionQuality quality
            {
                get { return (ParticleSystemCollisionQuality)GetQuality(m_ParticleSystem); }
                set { SetQuality(m_ParticleSystem, (int)value); }
            }
            public float voxelSize
            {
                get { return GetVoxelSize(m_ParticleSystem); }
                set { SetVoxelSize(m_ParticleSystem, value); }
            }
            public float radiusScale
            {
                get { return GetRadiusScale(m_ParticleSystem); }
                set { SetRadiusScale(m_ParticleSystem, value); }
            }
            public bool sendCollisionMessages
            {
                get { return GetUsesCollisionMessages(m_ParticleSystem); }
                set { SetUsesCollisionMessages(m_ParticleSystem, value); }
            }
            public int maxPlaneCount
            {
                get { return GetMaxPlaneCount(); }
            }
            public void SetPlane(int index, Transform transform) { SetPlane(m_ParticleSystem, index, transform); }
            public Transform GetPlane(int index) { return GetPlane(m_ParticleSystem, index); }

            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetType(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern int GetType(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetMode(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern int GetMode(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetDampen(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void GetDampen(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetBounce(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void GetBounce(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetEnergyLoss(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void GetEnergyLoss(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetMinKillSpeed(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern float GetMinKillSpeed(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetCollidesWith(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern int GetCollidesWith(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetEnableDynamicColliders(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern bool GetEnableDynamicColliders(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetEnableInteriorCollisions(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern bool GetEnableInteriorCollisions(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetMaxCollisionShapes(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern int GetMaxCollisionShapes(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetQuality(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern int GetQuality(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetVoxelSize(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern float GetVoxelSize(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetRadiusScale(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern float GetRadiusScale(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetUsesCollisionMessages(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern bool GetUsesCollisionMessages(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetPlane(ParticleSystem system, int index, Transform transform);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern Transform GetPlane(ParticleSystem system, int index);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern int GetMaxPlaneCount();
        }

        public struct SubEmittersModule
        {
            private ParticleSystem m_ParticleSystem;
            internal SubEmittersModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled
            {
                get { return GetEnabled(m_ParticleSystem); }
                set { SetEnabled(m_ParticleSystem, value); }
            }
            public ParticleSystem birth0
            {
                get { return GetBirth(m_ParticleSystem, 0); }
                set { SetBirth(m_ParticleSystem, 0, value); }
            }
            public ParticleSystem birth1
            {
                get { return GetBirth(m_ParticleSystem, 1); }
                set { SetBirth(m_ParticleSystem, 1, value); }
            }
            public ParticleSystem collision0
            {
                get { return GetCollision(m_ParticleSystem, 0); }
                set { SetCollision(m_ParticleSystem, 0, value); }
            }
            public ParticleSystem collision1
            {
                get { return GetCollision(m_ParticleSystem, 1); }
                set { SetCollision(m_ParticleSystem, 1, value); }
            }
            public ParticleSystem death0
            {
                get { return GetDeath(m_ParticleSystem, 0); }
                set { SetDeath(m_ParticleSystem, 0, value); }
            }
            public ParticleSystem death1
            {
                get { return GetDeath(m_ParticleSystem, 1); }
                set { SetDeath(m_ParticleSystem, 1, value); }
            }

            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetBirth(ParticleSystem system, int index, ParticleSystem subEmitter);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern ParticleSystem GetBirth(ParticleSystem system, int index);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetCollision(ParticleSystem system, int index, ParticleSystem subEmitter);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern ParticleSystem GetCollision(ParticleSystem system, int index);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetDeath(ParticleSystem system, int index, ParticleSystem subEmitter);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern ParticleSystem GetDeath(ParticleSystem system, int index);
        }

        public struct TextureSheetAnimationModule
        {
            private ParticleSystem m_ParticleSystem;
            internal TextureSheetAnimationModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled
            {
                get { return GetEnabled(m_ParticleSystem); }
                set { SetEnabled(m_ParticleSystem, value); }
            }
            public int numTilesX
            {
                get { return GetNumTilesX(m_ParticleSystem); }
                set { SetNumTilesX(m_ParticleSystem, value); }
            }
            public int numTilesY
            {
                get { return GetNumTilesY(m_ParticleSystem); }
                set { SetNumTilesY(m_ParticleSystem, value); }
            }
            public ParticleSystemAnimationType animation
            {
                get { return (ParticleSystemAnimationType)GetAnimationType(m_ParticleSystem); }
                set { SetAnimationType(m_ParticleSystem, (int)value); }
            }
            public bool useRandomRow
            {
                get { return GetUseRandomRow(m_ParticleSystem); }
                set { SetUseRandomRow(m_ParticleSystem, value); }
            }
            public MinMaxCurve frameOverTime
            {
                get {
                    MinMaxCurve c = new MinMaxCurve();
                    GetFrameOverTime(m_ParticleSystem, ref c);
                    return c;
                }
                set { SetFrameOverTime(m_ParticleSystem, ref value); }
            }
            public int cycleCount
            {
                get { return GetCycleCount(m_ParticleSystem); }
                set { SetCycleCount(m_ParticleSystem, value); }
            }
            public int rowIndex
            {
                get { return GetRowIndex(m_ParticleSystem); }
                set { SetRowIndex(m_ParticleSystem, value); }
            }

            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetNumTilesX(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern int GetNumTilesX(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetNumTilesY(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern int GetNumTilesY(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetAnimationType(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern int GetAnimationType(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetUseRandomRow(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern bool GetUseRandomRow(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetFrameOverTime(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void GetFrameOverTime(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetCycleCount(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern int GetCycleCount(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void SetRowIndex(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern int GetRowIndex(ParticleSystem system);
        }
    }

    public sealed partial class ParticleSystem
    {
        static float Particle_GetCurrentSize(ParticleSystem system, ref Particle particle)
        {
            return Particle.GetCurrentSize(system, ref particle);
        }
        public partial struct Particle
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            internal static extern float GetCurrentSize(ParticleSystem system, ref Particle particle);
            [MethodImpl(MethodImplOptions.InternalCall)]
            internal static extern void INTERNAL_CALL_GetCurrentColor(ParticleSystem system, ref Particle particle,
                                                                      out Color32 color);
        }
    }

    // 40 bytes: where, the surface normal, the velocity before the bounce and
    // the collider's instance ID.
    [StructLayout(LayoutKind.Sequential)]
    public struct ParticleCollisionEvent
    {
        private Vector3 m_Intersection;
        private Vector3 m_Normal;
        private Vector3 m_Velocity;
        private int m_ColliderInstanceID;

        public Vector3 intersection
        {
            get { return m_Intersection; }
        }
        public Vector3 normal
        {
            get { return m_Normal; }
        }
        public Vector3 velocity
        {
            get { return m_Velocity; }
        }
        public int colliderInstanceID
        {
            get { return m_ColliderInstanceID; }
        }
        public Component collider
        {
            get { return InstanceIDToCollider(m_ColliderInstanceID) as Component; }
        }
        public Component colliderComponent
        {
            get { return InstanceIDToColliderComponent(m_ColliderInstanceID) as Component; }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Object InstanceIDToCollider(int instanceID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Object InstanceIDToColliderComponent(int instanceID);
    }

    internal sealed class ParticleSystemExtensionsImpl
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int GetCollisionEvents(ParticleSystem system, GameObject go,
                                                      ParticleCollisionEvent[] collisionEvents);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int GetSafeCollisionEventSize(ParticleSystem system);
    }
}
