// The particle system component and its particle record. The particle
// module registers the calls; without it they are not bound.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    public enum ParticleSystemStopBehavior
    {
        StopEmittingAndClear = 0,
        StopEmitting = 1
    }

    public enum ParticleSystemSimulationSpace
    {
        Local = 0,
        World = 1,
        // Kept by the engine as world space.
        Custom = 2
    }

    public enum ParticleSystemScalingMode
    {
        Hierarchy = 0,
        Local = 1,
        Shape = 2
    }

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

            public Vector3 position
            {
                get { return m_Position; }
                set { m_Position = value; }
            }
            public Vector3 velocity
            {
                get { return m_Velocity; }
                set { m_Velocity = value; }
            }
            public float lifetime
            {
                get { return m_Lifetime; }
                set { m_Lifetime = value; }
            }
            public float startLifetime
            {
                get { return m_StartLifetime; }
                set { m_StartLifetime = value; }
            }
            public float size
            {
                get { return m_Size; }
                set { m_Size = value; }
            }
            public Color32 color
            {
                get { return m_Color; }
                set { m_Color = value; }
            }
            public uint randomSeed
            {
                get { return m_RandomSeed; }
                set { m_RandomSeed = value; }
            }
            public float rotation
            {
                get { return m_Rotation.z; }
                set { m_Rotation.z = value; }
            }
            public float angularVelocity
            {
                get { return m_AngularVelocity.z; }
                set { m_AngularVelocity.z = value; }
            }
        }

        // ---- playing: each call reaches the system and, with children, every
        // particle system below it ----
        public void Play() { Play(true); }
        public void Play(bool withChildren)
        {
            foreach (ParticleSystem system in Systems(withChildren))
            {
                system.Internal_Play();
                system.m_StopEmitting = false;
            }
        }
        public void Stop() { Stop(true, ParticleSystemStopBehavior.StopEmitting); }
        public void Stop(bool withChildren) { Stop(withChildren, ParticleSystemStopBehavior.StopEmitting); }
        public void Stop(bool withChildren, ParticleSystemStopBehavior stopBehavior)
        {
            foreach (ParticleSystem system in Systems(withChildren))
            {
                system.Internal_Stop();
                system.m_StopEmitting = true;
                if (stopBehavior == ParticleSystemStopBehavior.StopEmittingAndClear)
                    system.Internal_Clear();
            }
        }
        public void Pause() { Pause(true); }
        public void Pause(bool withChildren)
        {
            foreach (ParticleSystem system in Systems(withChildren))
                system.Internal_Pause();
        }
        public void Clear() { Clear(true); }
        public void Clear(bool withChildren)
        {
            foreach (ParticleSystem system in Systems(withChildren))
                system.Internal_Clear();
        }
        public bool IsAlive() { return IsAlive(true); }
        public bool IsAlive(bool withChildren)
        {
            foreach (ParticleSystem system in Systems(withChildren))
                if (system.Internal_IsAlive())
                    return true;
            return false;
        }

        // Leaves the system paused t seconds on. The engine always steps by
        // the fixed time step: fixedTimeStep is taken for the callers' sake.
        public void Simulate(float t) { Simulate(t, true, true, true); }
        public void Simulate(float t, bool withChildren) { Simulate(t, withChildren, true, true); }
        public void Simulate(float t, bool withChildren, bool restart) { Simulate(t, withChildren, restart, true); }
        public void Simulate(float t, bool withChildren, bool restart, bool fixedTimeStep)
        {
            foreach (ParticleSystem system in Systems(withChildren))
            {
                system.Internal_Simulate(t, restart);
                if (restart)
                    system.m_StopEmitting = false;
            }
        }

        // Particles from the start settings and the shape; the system plays
        // them without emitting more.
        public void Emit(int count)
        {
            INTERNAL_CALL_Emit(count);
            if (count > 0 && gameObject.activeInHierarchy)
                m_StopEmitting = true;
        }

        public int GetParticles(Particle[] particles)
        {
            if (particles == null)
                throw new ArgumentNullException("particles");
            return Internal_GetParticles(particles);
        }
        // At most size particles, from the first.
        public int GetParticles(Particle[] particles, int size)
        {
            if (particles == null)
                throw new ArgumentNullException("particles");
            if (size < 0 || size >= particles.Length)
                return Internal_GetParticles(particles);
            Particle[] first = new Particle[size];
            int n = Internal_GetParticles(first);
            Array.Copy(first, particles, n);
            return n;
        }
        // At most size particles from the one at offset on, into particles[0...].
        public int GetParticles(Particle[] particles, int size, int offset)
        {
            if (particles == null)
                throw new ArgumentNullException("particles");
            if (offset < 0)
                throw new ArgumentOutOfRangeException("offset", "offset must not be negative");
            if (offset == 0)
                return GetParticles(particles, size);
            Particle[] all = new Particle[particleCount];
            int n = Internal_GetParticles(all) - offset;
            if (n <= 0)
                return 0;
            if (size >= 0)
                n = Math.Min(n, size);
            n = Math.Min(n, particles.Length);
            Array.Copy(all, offset, particles, 0, n);
            return n;
        }
        // The system's particles become the array's (all of it, or the first size).
        public void SetParticles(Particle[] particles)
        {
            if (particles == null)
                throw new ArgumentNullException("particles");
            Internal_SetParticles(particles, particles.Length);
        }
        public void SetParticles(Particle[] particles, int size)
        {
            if (particles == null)
                throw new ArgumentNullException("particles");
            Internal_SetParticles(particles, size);
        }
        // Replaces the particles from offset on with the first size of the array.
        public void SetParticles(Particle[] particles, int size, int offset)
        {
            if (particles == null)
                throw new ArgumentNullException("particles");
            if (offset < 0)
                throw new ArgumentOutOfRangeException("offset", "offset must not be negative");
            if (size < 0 || size > particles.Length)
                size = particles.Length;
            if (offset == 0 && size >= particleCount)
            {
                Internal_SetParticles(particles, size);
                return;
            }
            Particle[] all = new Particle[particleCount];
            int n = Internal_GetParticles(all);
            offset = Math.Min(offset, n);
            int count = Math.Max(n, offset + size);
            Particle[] merged = new Particle[count];
            Array.Copy(all, merged, n);
            Array.Copy(particles, 0, merged, offset, size);
            Internal_SetParticles(merged, count);
        }

        // Whether the system makes new particles: playing, not stopped (nor
        // only playing particles it was given by Emit) and not past the end of
        // a single cycle. The engine keeps no such flag for scripts: it
        // follows the calls above.
        public bool isEmitting
        {
            get { return isPlaying && !m_StopEmitting && (loop || time < duration); }
        }

        bool m_StopEmitting;

        // The system alone, or it and every system below it (itself first).
        ParticleSystem[] Systems(bool withChildren)
        {
            if (!withChildren || transform.childCount == 0)
                return new ParticleSystem[] { this };
            return gameObject.GetComponentsInChildren<ParticleSystem>(true);
        }

        public extern bool isPlaying
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern bool isStopped
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern bool isPaused
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern int particleCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern float time
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Internal_Play();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Internal_Stop();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Internal_Pause();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Internal_Clear();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_CALL_Emit(int count);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Internal_Simulate(float t, bool restart);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern int Internal_GetParticles(Particle[] particles);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Internal_SetParticles(Particle[] particles, int size);
    }
}
