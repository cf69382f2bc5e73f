using QueltEngine;

// Charges by the crates, set off in the first fixed step: one in front of
// crate A, one in front of crate B that also lifts it, both too far from
// crate C to reach it.
public class Demolition : MonoBehaviour
{
    public float force = 20f;
    public float radius = 2f;
    bool fired;

    void FixedUpdate()
    {
        if (fired)
            return;
        fired = true;
        Rigidbody a = GameObject.Find("CrateA").GetComponent<Rigidbody>();
        Rigidbody b = GameObject.Find("CrateB").GetComponent<Rigidbody>();
        Rigidbody c = GameObject.Find("CrateC").GetComponent<Rigidbody>();
        Check.That("crate.inertiaTensor", a.inertiaTensor);

        Vector3 front = new Vector3(-6f, 1f, 6f);
        foreach (Rigidbody crate in new[] { a, b, c })
            crate.AddExplosionForce(force, front, radius, 0f, ForceMode.Impulse);
        Vector3 lift = new Vector3(-9f, 1f, 6f);
        foreach (Rigidbody crate in new[] { a, b, c })
            crate.AddExplosionForce(force, lift, radius, 1f, ForceMode.Impulse);

        Check.That("blastA.velocity", a.velocity);
        Check.That("blastA.direction", a.velocity.normalized);
        Check.That("blastA.angularVelocity", a.angularVelocity);
        Check.That("blastB.velocity", b.velocity);
        Check.That("blastB.direction", b.velocity.normalized);
        Check.That("blastB.angularVelocity", b.angularVelocity);
        Check.That("blastC.velocity", c.velocity);

        c.Sleep();
        Check.That("crateC.asleep", c.IsSleeping());
        c.WakeUp();
        Check.That("crateC.woken", c.IsSleeping());

        // A charge that is nowhere leaves the crate as it was.
        Vector3 before = a.velocity;
        a.AddExplosionForce(force, new Vector3(float.NaN, 0f, 0f), radius, 0f, ForceMode.Impulse);
        a.AddExplosionForce(float.NaN, front, radius, 0f, ForceMode.Impulse);
        Check.That("blastNaN.velocityChange", (a.velocity - before).magnitude);
    }
}
