// Scripts that drive the legacy particle components through their script
// API; each reports what it read back as one text.
using System;
using System.Globalization;
using QueltEngine;

namespace ScriptingTests
{
    public static class LegacyParticleScripts
    {
        static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

        static string Raised(Action action)
        {
            try
            {
                action();
                return "none";
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + e.Message;
            }
        }

        public static string ColorAnimationErrors(ParticleAnimator animator)
        {
            string nullArray = Raised(() => animator.colorAnimation = null);
            string four = Raised(() => animator.colorAnimation = new Color[4]);
            Color[] keys = animator.colorAnimation;
            Color[] five = new Color[5];
            for (int i = 0; i < 5; ++i)
                five[i] = new Color(1f, 0f, 0f, i * 0.25f);
            animator.colorAnimation = five;
            Color[] back = animator.colorAnimation;
            return nullArray + "|" + four + "|" + keys.Length + " " + F(keys[0].a) + " " + F(keys[2].a) + "|" +
                   F(back[4].a) + " " + F(back[1].g);
        }

        public static string ParticlesRoundTrip(ParticleEmitter emitter)
        {
            emitter.ClearParticles();
            emitter.Emit(new Vector3(1f, 2f, 3f), new Vector3(0f, 1f, 0f), 0.5f, 2f, new Color(1f, 0f, 0f, 1f));
            emitter.Emit(new Vector3(4f, 5f, 6f), new Vector3(0f, 0f, 0f), 1f, 3f, new Color(0f, 1f, 0f, 1f), 90f, 45f);
            emitter.Emit(new Vector3(7f, 8f, 9f), new Vector3(0f, 0f, 0f), 1f, 1f, new Color(1f, 1f, 1f, 1f));
            Particle[] p = emitter.particles;
            string read = p.Length + " " + F(p[1].rotation) + " " + F(p[1].angularVelocity) + " " + F(p[0].color.r);
            p[0].position = new Vector3(-1f, -2f, -3f);
            p[2].energy = 0f;
            emitter.particles = p;
            Particle[] q = emitter.particles;
            string written = emitter.particleCount + " " + F(q[0].position.x) + " " + F(q[1].position.z);
            emitter.particles = null;
            return read + "|" + written + "|" + emitter.particleCount;
        }

        public static string EmitCountAndClamps(ParticleEmitter emitter, ParticleAnimator animator)
        {
            emitter.ClearParticles();
            emitter.Emit(5);
            emitter.Emit(-3);
            int count = emitter.particleCount;
            emitter.minEnergy = -2f;
            animator.damping = 3f;
            emitter.rndAngularVelocity = -1f;
            emitter.emitterVelocityScale = -1f;
            return count + " " + F(emitter.minEnergy) + " " + F(animator.damping) + " " +
                   F(emitter.rndAngularVelocity) + " " + F(emitter.emitterVelocityScale);
        }

        public static string RendererTiles(ParticleRenderer renderer)
        {
            renderer.uvAnimationXTile = 4;
            renderer.uvAnimationYTile = 2;
            Rect[] tiles = renderer.uvTiles;
            string nullTiles = Raised(() => renderer.uvTiles = null);
            renderer.uvAnimationXTile = -3;
            return tiles.Length + " " + F(tiles[4].y) + " " + F(tiles[1].x) + "|" + nullTiles + "|" +
                   renderer.uvAnimationXTile;
        }
    }
}

namespace ScriptingTests
{
    // Receivers of the world collider's message on the particles' object and
    // on the struck one; each call adds its side and whether it got an object.
    public class ParticleSideReceiver : MonoBehaviour
    {
        void OnParticleCollision(GameObject other)
        {
            Trace.Add("particles:" + (ReferenceEquals(other, null) ? "null" : "object"));
        }
    }

    public class StruckSideReceiver : MonoBehaviour
    {
        void OnParticleCollision(GameObject other)
        {
            Trace.Add("struck:" + (ReferenceEquals(other, null) ? "null" : "object"));
        }
    }
}
