using QueltEngine;

// Fixes the frame step at 1/64 s, restarts the system once that step holds,
// and after 30 particle frames pauses it and logs its renderer's settings,
// the particle count and every particle's position, so that frame 30 stays
// on screen.
public class ParticlePainter : MonoBehaviour
{
    ParticleSystem system;
    int frame;
    int played = -1;

    void Start()
    {
        Time.captureFramerate = 64;
        system = GetComponent<ParticleSystem>();
        system.Stop();
        system.Clear();
        ParticleSystemRenderer r = GetComponent<ParticleSystemRenderer>();
        r.renderMode = ParticleSystemRenderMode.Billboard;
        r.sortMode = ParticleSystemSortMode.None;
        r.maxParticleSize = 1.0f;
        r.lengthScale = 2.0f;
        Debug.Log("renderer " + r.renderMode + " " + r.sortMode + " " + r.maxParticleSize.ToString("R") + " " +
                  r.lengthScale.ToString("R") + " mesh " + (r.mesh == null ? "none" : r.mesh.name));
    }

    void Update()
    {
        ++frame;
        if (frame == 2)
        {
            system.Play();
            played = 0;
        }
        if (played < 0)
            return;
        if (played == 30)
        {
            system.Pause();
            Debug.Log("count " + system.particleCount);
            ParticleSystem.Particle[] particles = new ParticleSystem.Particle[system.particleCount];
            int n = system.GetParticles(particles);
            for (int i = 0; i < n; ++i)
                Debug.Log("particle " + i + " " + particles[i].position.x.ToString("R") + " " +
                          particles[i].position.y.ToString("R") + " " + particles[i].position.z.ToString("R") +
                          " rotation " + particles[i].rotation.ToString("R") + " size " + particles[i].size.ToString("R"));
            Debug.Log("Particles drawn");
        }
        ++played;
    }
}
