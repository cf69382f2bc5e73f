using QueltEngine;

// The player: dropped onto the floor, it settles, then runs right and jumps
// once when its ground check finds the floor, lands and runs into the wall.
// Everything happens in fixed steps, so the figures do not depend on the
// frame rate.
public class PlayerController : MonoBehaviour
{
    public float runSpeed = 4f;
    public float jumpImpulse = 11f;
    public float groundCheckDistance = 0.6f;
    public int jumpStep = 80;
    public int quitStep = 200;

    Rigidbody body;
    int step;
    bool running;
    int jumpedAt = -1;
    float jumpTime;
    float takeOffHeight;
    Vector3 highest;
    bool apexLogged;
    int coins;

    void Awake()
    {
        body = GetComponent<Rigidbody>();
    }

    void Start()
    {
        Check.That("body.mass", body.mass);
        Check.Text("body.constraints", body.constraints.ToString());
        Check.That("body.useGravity", body.useGravity);
        Check.That("body.isKinematic", body.isKinematic);
        Check.Text("body.collisionDetectionMode", body.collisionDetectionMode.ToString());
        Check.Text("body.interpolation", body.interpolation.ToString());
        Check.That("physics.gravity", Physics.gravity);
        PhysicMaterial slick = GetComponent<Collider>().sharedMaterial;
        Check.Text("player.material", slick != null ? slick.name : "none");
        Check.That("player.material.friction", slick != null ? slick.dynamicFriction : -1f);
        Check.Text("player.material.combine", slick != null ? slick.frictionCombine.ToString() : "none");
    }

    bool Grounded(out RaycastHit hit)
    {
        return Physics.Raycast(transform.position, Vector3.down, out hit, groundCheckDistance);
    }

    void FixedUpdate()
    {
        ++step;
        if (step == 1)
            Check.That("air.grounded", Physics.Raycast(transform.position, Vector3.down, groundCheckDistance));
        if (running)
            body.AddForce(runSpeed - body.velocity.x, 0f, 0f, ForceMode.VelocityChange);

        if (step == jumpStep - 10)
        {
            // A force that is no number must leave the body as it was.
            Vector3 before = body.velocity;
            body.AddForce(new Vector3(float.NaN, 0f, 0f), ForceMode.Impulse);
            body.AddForce(float.PositiveInfinity, 0f, 0f);
            Check.That("nanForce.velocityChange", (body.velocity - before).magnitude);
        }
        if (step == jumpStep)
            Jump();
        if (jumpedAt > 0 && step > jumpedAt && !apexLogged)
            TrackApex();
        if (step == quitStep)
        {
            Check.That("end.x", transform.position.x);
            Check.That("end.coins", coins);
            Application.Quit();
        }
    }

    void Jump()
    {
        RaycastHit hit;
        if (!Grounded(out hit))
        {
            Check.Text("ground.collider", "none");
            return;
        }
        Check.That("ground.distance", hit.distance);
        Check.That("ground.point", hit.point);
        Check.That("ground.normal", hit.normal);
        Check.Text("ground.collider", hit.collider.name);
        Check.That("ground.hasRigidbody", hit.rigidbody != null);
        Check.That("rest.height", transform.position.y);

        running = true;
        body.AddForce(runSpeed - body.velocity.x, 0f, 0f, ForceMode.VelocityChange);
        body.AddForce(Vector3.up * jumpImpulse, ForceMode.Impulse);
        Check.That("jump.velocity", body.velocity);
        jumpedAt = step;
        jumpTime = Time.fixedTime;
        takeOffHeight = transform.position.y;
        highest = transform.position;
    }

    // The apex is the last height before the first step that goes down.
    void TrackApex()
    {
        Vector3 p = transform.position;
        if (p.y > highest.y)
        {
            highest = p;
            return;
        }
        Check.That("apex.rise", highest.y - takeOffHeight);
        Check.That("apex.height", highest.y);
        Check.That("apex.x", highest.x);
        Check.That("apex.steps", step - jumpedAt - 1);
        apexLogged = true;
    }

    void OnTriggerEnter(Collider other)
    {
        if (other.name.StartsWith("Coin"))
            ++coins;
    }

    void OnCollisionEnter(Collision collision)
    {
        string other = collision.gameObject.name;
        if (jumpedAt < 0)
        {
            Check.Text("fall.other", other);
            Check.That("fall.steps", step);
            Check.That("fall.contacts", collision.contacts.Length);
            Check.That("fall.normal", collision.contacts[0].normal);
            Check.That("fall.impactSpeed", collision.relativeVelocity.magnitude);
            Check.That("fall.hasRigidbody", collision.rigidbody != null);
            Check.Text("fall.transform", collision.transform.name);
        }
        else if (other == "Floor")
        {
            Check.That("land.steps", step - jumpedAt);
            Check.That("land.airTime", Time.fixedTime - jumpTime);
            Check.That("land.velocityX", body.velocity.x);
            Check.That("land.impactSpeed", collision.relativeVelocity.magnitude);
        }
        else
        {
            Check.Text("bump.other", other);
            Check.That("bump.steps", step - jumpedAt);
            Check.That("bump.normal", collision.contacts[0].normal);
        }
    }
}
