using QueltEngine;

// A directional wind zone turned to blow along +X pushes the leaves, whose
// system takes external forces at half strength; the calm system beside
// them takes none. One particle each, emitted at rest, watched for a
// second of frames of exactly 1/50 s (one particle step each).
public class WindWatcher : MonoBehaviour
{
    public int emitFrame = 2;
    public int steps = 50;

    ParticleSystem leaves;
    ParticleSystem calm;
    int frame;
    Vector3 leavesStart;
    Vector3 calmStart;

    void Awake()
    {
        Time.captureFramerate = 50;
        leaves = GameObject.Find("Leaves").GetComponent<ParticleSystem>();
        calm = GameObject.Find("Calm").GetComponent<ParticleSystem>();
    }

    static ParticleSystem.Particle First(ParticleSystem system)
    {
        ParticleSystem.Particle[] all = new ParticleSystem.Particle[1];
        system.GetParticles(all);
        return all[0];
    }

    void LateUpdate()
    {
        if (frame == emitFrame)
        {
            WindZone wind = FindObjectOfType<WindZone>();
            Check.That("wind.windMain", wind.windMain);
            Check.Text("wind.mode", wind.mode.ToString());
            Check.That("wind.forward", wind.transform.forward);

            ParticleSystem.ExternalForcesModule forces = leaves.externalForces;
            Check.That("leaves.externalForces.enabled", forces.enabled);
            Check.That("leaves.described.multiplier", forces.multiplier);
            forces.multiplier = 0.5f;
            Check.That("leaves.multiplier", leaves.externalForces.multiplier);
            Check.That("calm.externalForces.enabled", calm.externalForces.enabled);

            leaves.Emit(1);
            calm.Emit(1);
            leavesStart = First(leaves).position;
            calmStart = First(calm).position;
            Check.That("leaves.start", leavesStart);
        }
        else if (frame == emitFrame + steps)
        {
            Check.That("frame.deltaTime", Time.deltaTime);
            ParticleSystem.Particle leaf = First(leaves);
            Check.That("leaves.particleCount", leaves.particleCount);
            Check.That("leaves.drift", leaf.position - leavesStart);
            Check.That("leaves.velocity", leaf.velocity);
            ParticleSystem.Particle still = First(calm);
            Check.That("calm.drift", still.position - calmStart);
            Check.That("calm.velocity", still.velocity);
            Application.Quit();
        }
        ++frame;
    }
}
