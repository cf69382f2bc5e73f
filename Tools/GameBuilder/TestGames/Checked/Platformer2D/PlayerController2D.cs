using QueltEngine;

// The 2D player: dropped onto the ground, it settles, then runs right and
// jumps once when its ground check finds the ground, lands and runs into the
// wall. Everything happens in fixed steps.
public class PlayerController2D : MonoBehaviour
{
    public float runSpeed = 4f;
    public float jumpImpulse = 11f;
    public float groundCheckDistance = 0.6f;
    public int jumpStep = 80;
    public int quitStep = 200;

    Rigidbody2D body;
    int step;
    bool running;
    int jumpedAt = -1;
    float jumpTime;
    float takeOffHeight;
    Vector2 highest;
    bool apexLogged;
    int coins;

    void Awake()
    {
        body = GetComponent<Rigidbody2D>();
        // The run is the controller's alone: no friction to slow it.
        PhysicsMaterial2D slick = new PhysicsMaterial2D("Slick");
        slick.friction = 0f;
        GetComponent<Collider2D>().sharedMaterial = slick;
    }

    void Start()
    {
        Check.That("body.mass", body.mass);
        Check.That("body.gravityScale", body.gravityScale);
        Check.That("body.freezeRotation", body.freezeRotation);
        Check.That("body.isKinematic", body.isKinematic);
        Check.That("physics2d.gravity", Physics2D.gravity);

        // Rays start inside the player's own box: by default they hit it
        // right where they start.
        RaycastHit2D own = Physics2D.Raycast(body.position, Vector2.down, groundCheckDistance);
        Check.Text("ownRay.collider", own ? own.collider.name : "none");
        Check.That("ownRay.distance", own.distance);
        Physics2D.queriesStartInColliders = false;
    }

    RaycastHit2D Grounded()
    {
        return Physics2D.Raycast(body.position, Vector2.down, groundCheckDistance);
    }

    void FixedUpdate()
    {
        ++step;
        if (step == 1)
            Check.That("air.grounded", (bool)Grounded());
        if (running)
            body.velocity = new Vector2(runSpeed, body.velocity.y);

        if (step == jumpStep - 10)
        {
            // A force that is no number must leave the body as it was.
            Vector2 before = body.velocity;
            body.AddForce(new Vector2(float.NaN, 0f), ForceMode2D.Impulse);
            body.AddForce(Vector2.up * float.PositiveInfinity);
            Check.That("nanForce.velocityChange", (body.velocity - before).magnitude);
        }
        if (step == jumpStep)
            Jump();
        if (jumpedAt > 0 && step > jumpedAt && !apexLogged)
            TrackApex();
        if (step == quitStep)
        {
            Collider2D wall = GameObject.Find("Wall").GetComponent<Collider2D>();
            Check.That("end.x", body.position.x);
            Check.That("end.coins", coins);
            Check.That("end.touchingWall", body.IsTouching(wall));
            Check.That("end.touchingDefault", body.IsTouchingLayers(LayerMask.GetMask("Default")));
            Check.That("end.touchingWater", body.IsTouchingLayers(LayerMask.GetMask("Water")));
            Application.Quit();
        }
    }

    void Jump()
    {
        RaycastHit2D hit = Grounded();
        if (!hit)
        {
            Check.Text("ground.collider", "none");
            return;
        }
        Check.That("ground.distance", hit.distance);
        Check.That("ground.fraction", hit.fraction);
        Check.That("ground.point", hit.point);
        Check.That("ground.normal", hit.normal);
        Check.Text("ground.collider", hit.collider.name);
        Check.That("ground.hasRigidbody", hit.rigidbody != null);
        Check.That("rest.height", body.position.y);

        running = true;
        body.velocity = new Vector2(runSpeed, body.velocity.y);
        body.AddForce(Vector2.up * jumpImpulse, ForceMode2D.Impulse);
        Check.That("jump.velocity", body.velocity);
        jumpedAt = step;
        jumpTime = Time.fixedTime;
        takeOffHeight = body.position.y;
        highest = body.position;
    }

    // The apex is the last height before the first step that goes down.
    void TrackApex()
    {
        Vector2 p = body.position;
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

    void OnTriggerEnter2D(Collider2D other)
    {
        if (other.name.StartsWith("Coin"))
            ++coins;
    }

    void OnCollisionEnter2D(Collision2D collision)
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
            Check.Text("fall.collider", collision.collider.name);
        }
        else if (other == "Ground")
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
