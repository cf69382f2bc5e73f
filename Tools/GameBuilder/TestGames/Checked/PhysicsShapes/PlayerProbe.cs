using QueltEngine;

// A player body: a solid capsule that must land and rest on the floor
// although a trigger child hangs below it. After it has settled it is
// lifted clear at once, which ends its child's overlap with the floor.
public class PlayerProbe : MonoBehaviour
{
    public int liftStep = 100;
    Rigidbody body;
    int step;
    bool entered;

    void Awake()
    {
        body = GetComponent<Rigidbody>();
    }

    void FixedUpdate()
    {
        ++step;
        if (step == liftStep)
        {
            Check.That("player.rest.y", transform.position.y);
            Check.That("player.rest.speed", body.velocity.magnitude);
            body.position = transform.position + new Vector3(0f, 2f, 0f);
            body.velocity = Vector3.zero;
        }
    }

    // The body's game object hears its child trigger's messages too.
    void OnTriggerEnter(Collider other)
    {
        if (entered)
            return;
        entered = true;
        Check.Text("player.heard.enter", other.name);
    }
}
