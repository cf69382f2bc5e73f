using QueltEngine;

// Two systems emit from one mesh of two triangles, a big one and a small
// one: the first from its corners, the second from its surface. Every
// particle is counted by where it was born, relative to its emitter.
public class MeshEmitterCounter : MonoBehaviour
{
    public int count = 2000;

    int frame;

    static readonly Vector3[] corners =
    {
        new Vector3(0, 0, 0), new Vector3(4, 0, 0), new Vector3(0, 2, 0),
        new Vector3(10, 0, 0), new Vector3(11, 0, 0), new Vector3(10, 2, 0),
    };

    static ParticleSystem.Particle[] Emitted(ParticleSystem system, int n)
    {
        system.Emit(n);
        ParticleSystem.Particle[] all = new ParticleSystem.Particle[system.particleCount];
        system.GetParticles(all);
        return all;
    }

    // Inside (or on) the triangle a, b, c of the plane z = 0.
    static bool Inside(Vector3 p, Vector3 a, Vector3 b, Vector3 c)
    {
        float d1 = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        float d2 = (c.x - b.x) * (p.y - b.y) - (c.y - b.y) * (p.x - b.x);
        float d3 = (a.x - c.x) * (p.y - c.y) - (a.y - c.y) * (p.x - c.x);
        const float e = 1e-4f;
        bool negative = d1 < -e || d2 < -e || d3 < -e;
        bool positive = d1 > e || d2 > e || d3 > e;
        return !(negative && positive) && Mathf.Abs(p.z) < e;
    }

    void Corners()
    {
        ParticleSystem system = GameObject.Find("Corners").GetComponent<ParticleSystem>();
        Check.Text("corners.shapeType", system.shape.shapeType.ToString());
        Check.Text("corners.meshShapeType", system.shape.meshShapeType.ToString());
        ParticleSystem.Particle[] all = Emitted(system, count);
        Check.That("corners.particleCount", all.Length);
        int onCorner = 0;
        int onBig = 0;
        foreach (ParticleSystem.Particle p in all)
        {
            Vector3 local = p.position - system.transform.position;
            for (int i = 0; i < corners.Length; ++i)
                if ((local - corners[i]).magnitude < 1e-4f)
                {
                    ++onCorner;
                    if (i < 3)
                        ++onBig;
                    break;
                }
        }
        Check.That("corners.onCorner", onCorner);
        Check.That("corners.shareOnBig", (float)onBig / all.Length);
        Check.That("corners.velocity", all[0].velocity);
    }

    void Surface()
    {
        ParticleSystem system = GameObject.Find("Surface").GetComponent<ParticleSystem>();
        ParticleSystem.Particle[] all = Emitted(system, count);
        int inside = 0;
        int onBig = 0;
        Vector3 bigSum = Vector3.zero;
        foreach (ParticleSystem.Particle p in all)
        {
            Vector3 local = p.position - system.transform.position;
            if (Inside(local, corners[0], corners[1], corners[2]))
            {
                ++inside;
                ++onBig;
                bigSum += local;
            }
            else if (Inside(local, corners[3], corners[4], corners[5]))
                ++inside;
        }
        Check.That("surface.inside", inside);
        Check.That("surface.shareOnBig", (float)onBig / all.Length);
        Check.That("surface.bigMean", bigSum / Mathf.Max(onBig, 1));
        Check.That("surface.velocity", all[all.Length - 1].velocity);
    }

    void LateUpdate()
    {
        if (++frame == 2)
        {
            Corners();
            Surface();
            Application.Quit();
        }
    }
}
