using QueltEngine;

// A box let go on the slope: its speed after half a second and after one
// second of physics steps, and the acceleration between the two. The last
// box to log ends the game.
public class SlopeBox : MonoBehaviour
{
    static int logged;
    Rigidbody body;
    int steps;
    float halfway;

    void Start()
    {
        body = GetComponent<Rigidbody>();
        PhysicMaterial material = GetComponent<BoxCollider>().sharedMaterial;
        Check.That(name + ".staticFriction", material.staticFriction);
        Check.That(name + ".dynamicFriction", material.dynamicFriction);
    }

    // Each FixedUpdate comes before its step: the 26th sees 25 steps done.
    void FixedUpdate()
    {
        ++steps;
        if (steps == 26)
            halfway = body.velocity.magnitude;
        if (steps != 51)
            return;
        float speed = body.velocity.magnitude;
        Check.That(name + ".speed", speed);
        Check.That(name + ".acceleration", (speed - halfway) / 0.5f);
        if (++logged == 3)
            Application.Quit();
    }
}
