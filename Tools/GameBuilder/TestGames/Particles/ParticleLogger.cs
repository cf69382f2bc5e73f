using QueltEngine;

// Fixes the frame step at 1/64 s, restarts the system once that step holds,
// logs each frame's delta time while it plays, and after 120 particle frames
// logs the particle count and every particle's position; then quits.
public class ParticleLogger : MonoBehaviour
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
        if (played > 0 || frame == 2)
            Debug.Log("dt " + Time.deltaTime.ToString("R"));
        if (played == 120)
        {
            Debug.Log("count " + system.particleCount);
            ParticleSystem.Particle[] particles = new ParticleSystem.Particle[system.particleCount];
            int n = system.GetParticles(particles);
            for (int i = 0; i < n; ++i)
                Debug.Log("particle " + i + " " + particles[i].position.x.ToString("R") + " " +
                          particles[i].position.y.ToString("R") + " " + particles[i].position.z.ToString("R"));
            Application.Quit();
        }
        ++played;
    }
}
