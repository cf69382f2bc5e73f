using System;
using QueltEngine;

// Sets the particle modules from script and logs what reads back; turns
// world collisions on against the floor, then logs every collision message
// with its events and, each frame, every particle's position; quits after
// 150 frames of 1/64 s.
public class ParticleCollisionLogger : MonoBehaviour
{
    ParticleSystem system;
    int frame;
    bool loggedCollider;

    static string F(float v) { return v.ToString("R"); }
    static int B(float v) { return (int)Math.Round(v * 255.0f); }

    void Start()
    {
        Time.captureFramerate = 64;
        system = GetComponent<ParticleSystem>();

        ParticleSystem.SizeOverLifetimeModule size = system.sizeOverLifetime;
        size.size = new ParticleSystem.MinMaxCurve(-2.0f, 1.0f);
        ParticleSystem.MinMaxCurve c = size.size;
        Debug.Log("curve3 " + (int)c.mode + " " + F(c.constantMin) + " " + F(c.constantMax));
        size.size = new ParticleSystem.MinMaxCurve(0.0f, 0.0f);
        c = size.size;
        Debug.Log("curve0s " + (int)c.mode + " " + F(c.constantMin) + " " + F(c.constantMax));
        size.size = new ParticleSystem.MinMaxCurve(0.5f);
        size.enabled = true;
        c = size.size;
        Debug.Log("size " + size.enabled + " " + (int)c.mode + " " + F(c.constantMax));

        system.simulationSpace = ParticleSystemSimulationSpace.Custom;
        system.startColor = new Color(2.0f, -1.0f, 0.5f, 1.0f);
        Color sc = system.startColor;
        Debug.Log("system " + (int)system.simulationSpace + " " + B(sc.r) + " " + B(sc.g) + " " + B(sc.b) + " " + B(sc.a) +
                  " " + F(system.startSize) + " " + system.loop);
        ParticleSystem.ColorOverLifetimeModule colour = system.colorOverLifetime;
        colour.color = new ParticleSystem.MinMaxGradient(new Color(1.0f, 0.5f, 0.0f, 1.0f));
        colour.enabled = true;
        ParticleSystem.MinMaxGradient g = colour.color;
        Debug.Log("gradient " + (int)g.mode + " " + B(g.colorMax.r) + " " + B(g.colorMax.g) + " " + B(g.colorMax.b));

        ParticleSystem.EmissionModule emission = system.emission;
        ParticleSystem.Burst[] six = new ParticleSystem.Burst[6];
        for (int i = 0; i < 6; ++i)
            six[i] = new ParticleSystem.Burst(0.5f * i, (ushort)(i + 1), (ushort)(i + 2));
        emission.SetBursts(six, -1);
        ParticleSystem.Burst[] two = new ParticleSystem.Burst[2];
        int read = emission.GetBursts(two);
        Debug.Log("bursts " + emission.burstCount + " " + read + " " + F(two[1].time) + " " + two[1].minCount + " " +
                  two[1].maxCount);
        emission.SetBursts(null, 0);

        ParticleSystem.TextureSheetAnimationModule sheet = system.textureSheetAnimation;
        sheet.numTilesX = 0;
        sheet.cycleCount = 3;
        Debug.Log("sheet " + sheet.numTilesX + " " + sheet.cycleCount);

        ParticleSystem.ShapeModule shape = system.shape;
        shape.shapeType = ParticleSystemShapeType.Box; // box, aimed along +Z: the particles only fall
        shape.box = new Vector3(2.0f, 0.5f, 2.0f);
        Vector3 box = shape.box;
        Debug.Log("shape " + (int)shape.shapeType + " " + F(box.x) + " " + F(box.y) + " " + F(box.z));

        ParticleSystem.CollisionModule collision = system.collision;
        Transform plane = GameObject.Find("Plane").transform;
        collision.SetPlane(9, plane);
        Debug.Log("plane " + (collision.GetPlane(5) == plane) + " " + (collision.GetPlane(-1) == null) + " " +
                  collision.maxPlaneCount);
        collision.enabled = true;
        collision.type = ParticleSystemCollisionType.World; // world
        collision.bounce = new ParticleSystem.MinMaxCurve(0.5f);
        collision.sendCollisionMessages = true;
        Debug.Log("collision " + collision.enabled + " " + (int)collision.type + " " + F(collision.bounce.constantMax));

        ParticleSystem.SubEmittersModule sub = system.subEmitters;
        sub.death1 = GameObject.Find("Spare").GetComponent<ParticleSystem>();
        Debug.Log("sub " + (sub.death1 != null) + " " + (sub.death0 == null));
        sub.death1 = null;

        ParticleSystem spare = GameObject.Find("Spare").GetComponent<ParticleSystem>();
        ParticleSystem.EmitParams emit = new ParticleSystem.EmitParams();
        emit.position = new Vector3(0.0f, 9.0f, 0.0f);
        emit.startSize = 3.0f;
        spare.Emit(emit, 3);
        spare.Emit(0);
        ParticleSystem.Particle[] emitted = new ParticleSystem.Particle[4];
        int made = spare.GetParticles(emitted);
        Debug.Log("emit " + made + " " + F(emitted[2].position.y) + " " + F(emitted[2].size) + " " + spare.IsAlive());
        ParticleSystem.CollisionModule gone = spare.collision;
        QueltEngine.Object.DestroyImmediate(spare, false);
        gone.enabled = true;
        Debug.Log("destroyed setter silent " + gone.enabled);
        try
        {
            gone.SetPlane(0, plane);
            Debug.Log("destroyed plane accepted");
        }
        catch (NullReferenceException)
        {
            Debug.Log("destroyed plane refused");
        }
    }

    void OnParticleCollision(GameObject other)
    {
        ParticleCollisionEvent[] events = new ParticleCollisionEvent[system.GetSafeCollisionEventSize()];
        int n = system.GetCollisionEvents(other, events);
        if (n > 0 && !loggedCollider)
        {
            loggedCollider = true;
            Component c = events[0].collider;
            Debug.Log("collider " + (c != null ? c.gameObject.name : "none") + " " +
                      (events[0].colliderComponent == c));
        }
        for (int i = 0; i < n; ++i)
            Debug.Log("event " + other.name + " " + F(events[i].intersection.y) + " " + F(events[i].normal.y) + " " +
                      F(events[i].velocity.y));
    }

    void Update()
    {
        ++frame;
        ParticleSystem.Particle[] particles = new ParticleSystem.Particle[system.particleCount];
        int n = system.GetParticles(particles);
        for (int i = 0; i < n; ++i)
            Debug.Log("particle " + frame + " " + F(particles[i].position.x) + " " + F(particles[i].position.y) + " " +
                      F(particles[i].position.z));
        if (frame == 150)
        {
            for (int i = 0; i < n; ++i)
                Debug.Log("drawn " + F(system.GetCurrentSize(particles[i])));
            if (n > 0)
            {
                Color32 c = system.GetCurrentColor(particles[0]);
                Debug.Log("drawn colour " + c.r + " " + c.g + " " + c.b + " " + c.a);
            }
            Debug.Log("done " + n);
            Application.Quit();
        }
    }
}
