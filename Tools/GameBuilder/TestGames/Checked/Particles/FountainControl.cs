using System;
using System.Collections.Generic;
using QueltEngine;

// Sets the fountain up from script (main settings, emission, a sphere
// shape, world space), plays it, pauses and resumes it, stops its emission
// and lets the particles die out, plays it again and stops it with a clear,
// emits a handful by hand and moves away from them, then simulates it. The
// sparks below it follow the calls made with children, and stay out of one
// made without. Frames are exactly 1/64 s; every look is after the frame's
// particle step.
public class FountainControl : MonoBehaviour
{
    public float lifetime = 0.515f;
    public float speed = 2f;
    public float rate = 20f;
    public float radius = 1f;

    ParticleSystem fountain;
    ParticleSystem sparks;
    int frame;
    int pausedCount;
    Vector3 firstAtEmit;
    readonly List<string> warnings = new List<string>();

    void Awake()
    {
        Time.captureFramerate = 64;
        Time.fixedDeltaTime = 0.02f;
        fountain = GetComponent<ParticleSystem>();
        sparks = transform.Find("Sparks").GetComponent<ParticleSystem>();
        Application.logMessageReceived += Collect;
    }

    void OnDestroy()
    {
        Application.logMessageReceived -= Collect;
    }

    void Collect(string message, string stackTrace, LogType type)
    {
        if (type == LogType.Warning || type == LogType.Error)
            warnings.Add(message);
    }

    void SetUp()
    {
        ParticleSystem.MainModule main = fountain.main;
        Check.That("setup.duration", main.duration);
        Check.That("setup.loop", main.loop);
        Check.That("setup.description.startLifetime", main.startLifetime.constant);
        Check.Text("setup.description.simulationSpace", main.simulationSpace.ToString());
        Check.Text("setup.description.shapeType", fountain.shape.shapeType.ToString());
        main.startLifetime = lifetime;
        main.startSpeed = speed;
        main.maxParticles = 500;
        main.simulationSpace = ParticleSystemSimulationSpace.World;
        main.gravityModifier = 0f;
        Check.That("main.startLifetime", main.startLifetime.constant);
        Check.That("main.startSpeed", main.startSpeedMultiplier);
        Check.That("main.maxParticles", main.maxParticles);
        Check.Text("main.simulationSpace", main.simulationSpace.ToString());
        Check.Text("main.startLifetime.mode", main.startLifetime.mode.ToString());

        ParticleSystem.EmissionModule emission = fountain.emission;
        emission.rateOverTime = rate;
        Check.That("emission.rateOverTime", emission.rateOverTime.constant);
        Check.Text("emission.type", emission.type.ToString());
        Check.That("emission.rateOverDistance", emission.rateOverDistance.constant);

        ParticleSystem.ShapeModule shape = fountain.shape;
        shape.shapeType = ParticleSystemShapeType.Sphere;
        shape.radius = radius;
        Check.Text("shape.shapeType", shape.shapeType.ToString());
        Check.That("shape.radius", shape.radius);
    }

    void Look(string at)
    {
        Look(at, fountain);
    }

    static void Look(string at, ParticleSystem system)
    {
        Check.That(at + ".particleCount", system.particleCount);
        Check.That(at + ".isPlaying", system.isPlaying);
        Check.That(at + ".isEmitting", system.isEmitting);
        Check.That(at + ".isStopped", system.isStopped);
        Check.That(at + ".isPaused", system.isPaused);
    }

    void LateUpdate()
    {
        switch (frame)
        {
        case 0:
            SetUp();
            Look("idle");
            // Without its children, and back.
            fountain.Play(false);
            Check.That("alone.isPlaying", fountain.isPlaying);
            Check.That("alone.sparks.isPlaying", sparks.isPlaying);
            fountain.Stop(false, ParticleSystemStopBehavior.StopEmittingAndClear);
            break;
        case 1:
            fountain.Play();
            Look("play");
            Look("sparks.play", sparks);
            break;
        case 20:
            Look("rising");
            Look("sparks.rising", sparks);
            break;
        case 30:
            fountain.Pause();
            pausedCount = fountain.particleCount;
            Look("pause");
            Look("sparks.pause", sparks);
            break;
        case 35:
            Check.That("pause.held", fountain.particleCount == pausedCount);
            fountain.Play();
            Look("resume");
            break;
        case 60:
            Look("steady");
            fountain.Stop(true, ParticleSystemStopBehavior.StopEmitting);
            Look("stop");
            Look("sparks.stop", sparks);
            break;
        case 75:
            Look("fading");
            Look("sparks.fading", sparks);
            break;
        case 100:
            Look("fadedOut");
            fountain.Play();
            break;
        case 120:
            Look("replay");
            Look("sparks.replay", sparks);
            fountain.Stop(true, ParticleSystemStopBehavior.StopEmittingAndClear);
            Look("clear");
            Look("sparks.clear", sparks);
            break;
        case 121:
            fountain.Emit(10);
            Look("emit");
            firstAtEmit = Particles()[0].position;
            Check.That("emit.aroundEmitter", (firstAtEmit - transform.position).magnitude <= radius + 1e-4f);
            // World space: the particles stay where they are.
            transform.position += new Vector3(10f, 0f, 0f);
            break;
        case 122:
            Emitted();
            break;
        case 123:
            fountain.Simulate(0.25f);
            Look("simulate");
            Check.That("simulate.time", fountain.time);
            break;
        case 124:
            fountain.Simulate(0.3f, true, false);
            Look("simulateOn");
            Check.That("simulateOn.time", fountain.time);
            BadInput();
            Application.Quit();
            break;
        }
        ++frame;
    }

    ParticleSystem.Particle[] Particles()
    {
        ParticleSystem.Particle[] all = new ParticleSystem.Particle[fountain.particleCount];
        fountain.GetParticles(all);
        return all;
    }

    void Emitted()
    {
        Look("emitted");
        ParticleSystem.Particle[] all = new ParticleSystem.Particle[32];
        Check.That("emitted.GetParticles", fountain.GetParticles(all));
        ParticleSystem.Particle first = all[0];
        Check.That("emitted.lifetime", first.lifetime);
        Check.That("emitted.startLifetime", first.startLifetime);
        Check.That("emitted.speed", first.velocity.magnitude);
        Vector3 moved = first.position - firstAtEmit - first.velocity * Time.deltaTime;
        Check.That("emitted.stayed", moved.magnitude);
        // Out of a sphere: along the radius it started on.
        Vector3 offset = first.position - (transform.position - new Vector3(10f, 0f, 0f));
        Check.That("emitted.radial", Vector3.Cross(offset.normalized, first.velocity.normalized).magnitude);

        ParticleSystem.Particle[] three = new ParticleSystem.Particle[10];
        Check.That("emitted.GetParticles.size", fountain.GetParticles(three, 3));
        fountain.SetParticles(all, 4);
        Check.That("emitted.SetParticles", fountain.particleCount);
    }

    void BadInput()
    {
        try
        {
            fountain.GetParticles(null);
            Check.Text("bad.GetParticles", "no exception");
        }
        catch (ArgumentNullException e)
        {
            Check.Text("bad.GetParticles", e.GetType().Name + " " + e.ParamName);
        }
        warnings.Clear();
        ParticleSystem.MainModule main = fountain.main;
        main.startLifetime = new ParticleSystem.MinMaxCurve(0.2f, 0.6f);
        Check.Text("bad.range.warning", warnings.Count > 0 ? warnings[0] : "none");
        Check.That("bad.range.startLifetime", main.startLifetime.constant);
    }
}
