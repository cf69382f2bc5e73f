// The particle system component and its particle record. The particle
// module registers the calls; without it they are not bound.
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    public sealed partial class ParticleSystem : Component
    {
        // 112 bytes, laid out as the engine stores a script particle.
        [StructLayout(LayoutKind.Sequential)]
        public partial struct Particle
        {
            private Vector3 m_Position;
            private Vector3 m_Velocity;
            private Vector3 m_AnimatedVelocity;
            private Vector3 m_EmitterVelocity;
            private Vector3 m_AxisOfRotation;
            private Vector3 m_Rotation;
            private Vector3 m_AngularVelocity;
            private float m_Size;
            private Color32 m_Color;
            private uint m_RandomSeed;
            private float m_Lifetime;
            private float m_StartLifetime;
            private float m_EmitAccumulator0;
            private float m_EmitAccumulator1;

            public Vector3 position { get { return m_Position; } set { m_Position = value; } }
            public Vector3 velocity { get { return m_Velocity; } set { m_Velocity = value; } }
            public float lifetime { get { return m_Lifetime; } set { m_Lifetime = value; } }
            public float startLifetime { get { return m_StartLifetime; } set { m_StartLifetime = value; } }
            public float size { get { return m_Size; } set { m_Size = value; } }
            public Color32 color { get { return m_Color; } set { m_Color = value; } }
            public uint randomSeed { get { return m_RandomSeed; } set { m_RandomSeed = value; } }
            public float rotation { get { return m_Rotation.z; } set { m_Rotation.z = value; } }
            public float angularVelocity { get { return m_AngularVelocity.z; } set { m_AngularVelocity.z = value; } }
        }

        public void Play() { Internal_Play(); }
        public void Stop() { Internal_Stop(); }
        public void Pause() { Internal_Pause(); }
        public void Clear() { Internal_Clear(); }
        public void Emit(int count) { INTERNAL_CALL_Emit(count); }
        public void Simulate(float t, bool restart = true) { Internal_Simulate(t, restart); }
        public int GetParticles(Particle[] particles) { return Internal_GetParticles(particles); }
        public void SetParticles(Particle[] particles, int size) { Internal_SetParticles(particles, size); }

        public extern bool isPlaying { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isStopped { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isPaused { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int particleCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float time { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern void Internal_Play();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void Internal_Stop();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void Internal_Pause();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void Internal_Clear();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_CALL_Emit(int count);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void Internal_Simulate(float t, bool restart);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern int Internal_GetParticles(Particle[] particles);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void Internal_SetParticles(Particle[] particles, int size);
    }
}
