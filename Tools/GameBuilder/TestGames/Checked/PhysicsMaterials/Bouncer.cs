using QueltEngine;

// A ball dropped onto the floor: it logs the material its collider was
// given by the scene, then how high its bottom rises after the first bounce.
public class Bouncer : MonoBehaviour
{
    Rigidbody body;
    float radius;
    bool bounced;
    bool logged;
    float highest;

    void Start()
    {
        body = GetComponent<Rigidbody>();
        SphereCollider ball = GetComponent<SphereCollider>();
        radius = ball.radius;
        PhysicMaterial material = ball.sharedMaterial;
        Check.Text(name + ".material", material != null ? material.name : "none");
        Check.That(name + ".bounciness", material != null ? material.bounciness : -1f);
        Check.Text(name + ".bounceCombine", material != null ? material.bounceCombine.ToString() : "none");
    }

    void OnCollisionEnter(Collision collision)
    {
        if (bounced)
            return;
        bounced = true;
        highest = transform.position.y - radius;
        Check.Text(name + ".hit", collision.collider.name);
    }

    void FixedUpdate()
    {
        if (!bounced || logged)
            return;
        float bottom = transform.position.y - radius;
        if (bottom > highest)
            highest = bottom;
        // Falling again, or at rest on the floor: the rebound is over.
        if (body.velocity.y < 0f || Time.fixedTime > 3f)
        {
            logged = true;
            Check.That(name + ".rebound", highest);
        }
    }
}
