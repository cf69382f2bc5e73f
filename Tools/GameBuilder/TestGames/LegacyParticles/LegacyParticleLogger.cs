using QueltEngine;
using QueltEngine.SceneManagement;

// Fixes the frame step at 1/64 s; once it holds, emits one particle of its
// own and turns the emitter on. Logs the particle count every frame, and
// after 60 particle frames its own particle as read back and every
// particle's velocity; then writes the particles back with that one dead and
// logs the count again. The first time it loads the scene again, the second
// time it quits.
public class LegacyParticleLogger : MonoBehaviour
{
    static int s_Loads;
    int load;
    ParticleEmitter emitter;
    int frame;
    int played = -1;

    void Start()
    {
        Time.captureFramerate = 64;
        emitter = GetComponent<ParticleEmitter>();
        load = ++s_Loads;
    }

    void Update()
    {
        ++frame;
        if (frame == 2)
        {
            emitter.Emit(new Vector3(0f, 10f, 0f), new Vector3(1f, 0f, 0f), 0.5f, 5f, new Color(1f, 1f, 1f, 1f));
            emitter.emit = true;
            played = 0;
            return;
        }
        if (played < 0)
            return;
        ++played;
        Debug.Log("dt " + Time.deltaTime.ToString("R"));
        Debug.Log("count " + played + " " + emitter.particleCount);
        if (played == 60)
        {
            Particle[] p = emitter.particles;
            Particle mine = p[0];
            Debug.Log("mine " + mine.energy.ToString("R") + " " + mine.position.x.ToString("R") + " " +
                      mine.position.y.ToString("R") + " " + mine.velocity.y.ToString("R") + " " +
                      ((int)(mine.color.a * 255f + 0.5f)));
            for (int i = 0; i < p.Length; ++i)
                Debug.Log("load " + load + " velocity " + i + " " + p[i].velocity.x.ToString("R") + " " +
                          p[i].velocity.y.ToString("R") + " " + p[i].velocity.z.ToString("R"));
            p[0].energy = 0f;
            emitter.particles = p;
            Debug.Log("written " + emitter.particleCount + " of " + p.Length);
            if (load == 1)
                SceneManager.LoadScene(0);
            else
                Application.Quit();
        }
    }
}
