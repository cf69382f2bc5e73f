using QueltEngine;

// Fixes the frame step at 1/64 s, turns the emitter on once that step holds,
// and after 30 particle frames freezes it and logs the particle count and
// every particle's position, so that frame 30 stays on screen.
public class LegacyParticlePainter : MonoBehaviour
{
    ParticleEmitter emitter;
    int frame;
    int played = -1;

    void Start()
    {
        Time.captureFramerate = 64;
        emitter = GetComponent<ParticleEmitter>();
        ParticleRenderer r = GetComponent<ParticleRenderer>();
        Debug.Log("renderer " + (int)r.particleRenderMode + " " + r.maxParticleSize.ToString("R"));
    }

    void Update()
    {
        ++frame;
        if (frame == 2)
        {
            emitter.emit = true;
            played = 0;
            return;
        }
        if (played < 0)
            return;
        ++played;
        if (played == 30)
        {
            emitter.enabled = false;
            Particle[] particles = emitter.particles;
            Debug.Log("count " + particles.Length);
            for (int i = 0; i < particles.Length; ++i)
                Debug.Log("particle " + i + " " + particles[i].position.x.ToString("R") + " " +
                          particles[i].position.y.ToString("R") + " " + particles[i].position.z.ToString("R"));
            Debug.Log("Particles drawn");
        }
    }
}
